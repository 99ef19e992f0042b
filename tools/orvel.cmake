# Helpers shared by the subsystem folders.

# orvel_library(name [FLAT] DEPS lib...): one library from every source below the calling folder;
# FLAT takes only the folder's own files, leaving its subfolders to libraries of their own.
function(orvel_library name)
  cmake_parse_arguments(ARG "FLAT" "" "DEPS" ${ARGN})
  set(glob GLOB_RECURSE)
  if(ARG_FLAT)
    set(glob GLOB)
  endif()
  file(${glob} sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.S")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${ORVEL_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# orvel_test(name [FLAT] [SHARED_LOG] [EXCLUDE regex] DEPS lib...): one GoogleTest program from every
# *_test.cpp below the calling folder (FLAT: in the folder itself only; EXCLUDE: but those whose path
# matches, which another program builds); its tests are discovered through the launcher just before
# they run. SHARED_LOG: the program's tests read the log that every run of the program shares
# (beside it, or in its working folder), so they run one at a time.
function(orvel_test name)
  cmake_parse_arguments(ARG "FLAT;SHARED_LOG" "EXCLUDE" "DEPS" ${ARGN})
  set(glob GLOB_RECURSE)
  if(ARG_FLAT)
    set(glob GLOB)
  endif()
  file(${glob} sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${ORVEL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ORVEL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    ORVEL_TEST_BIN="${CMAKE_BINARY_DIR}")
  set(properties TIMEOUT 300)
  if(ARG_SHARED_LOG)
    list(APPEND properties RESOURCE_LOCK "${name}.log")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
                       PROPERTIES ${properties})
endfunction()
