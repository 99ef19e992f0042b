# Instrumented copies of libraries for the fuzz tools built by hand under AddressSanitizer: the
# library is compiled again from its own sources and settings. Extra arguments are what the copy
# links in place of the original's dependencies.
set(asan_flags -fsanitize=address -fno-omit-frame-pointer)
# GCC 12 sees a false overlap in std::string copies once they are instrumented.
set(asan_copy_flags ${asan_flags} -Wno-restrict)
function(orvel_asan_copy copy of)
  get_target_property(sources ${of} SOURCES)
  add_library(${copy} STATIC EXCLUDE_FROM_ALL ${sources})
  target_include_directories(${copy} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${copy} PRIVATE $<TARGET_PROPERTY:${of},COMPILE_OPTIONS> ${asan_copy_flags})
  target_link_options(${copy} INTERFACE $<TARGET_PROPERTY:${of},INTERFACE_LINK_OPTIONS>)
  target_link_libraries(${copy} PUBLIC ${ARGN})
endfunction()
