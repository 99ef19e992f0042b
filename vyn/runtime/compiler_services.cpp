#include "vyn/runtime/compiler_services.h"

#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

// An idle compiler with its default options ("optimize" 0x1F0 puts 0x80 in the option byte,
// "mem_area" 1, "warn" 0xB20).
class BootCompilerServices final : public CompilerServicesI {
public:
    bool          compiling() override        { return false; }
    bool          function_active() override  { return false; }
    int           allocation_mode() override  { return 1; }
    std::uint32_t option_byte() override      { return 0xF0; }
    std::uint32_t warning_option() override   { return 0xB20; }
    bool          error_reporting() override  { return false; }
    bool          verbose() override          { return false; }
    bool          position(const char**, int*) override { return false; }
    std::uint32_t position_record() override  { return 0; }
    const char*   current_class_name() override { return nullptr; }
    std::uint32_t current_type() override     { return 0; }
    WordRecord*   word_make(const char* name, std::uint32_t flags, bool resolve_forward) override
    {
        return word_make_at_here(name, flags, resolve_forward);
    }
    int           compile_text(const char*) override { return 0; }
};

BootCompilerServices g_boot;
CompilerServicesI*   g_current = &g_boot;

}  // namespace

CompilerServicesI& compiler_services() { return *g_current; }

CompilerServicesI* set_compiler_services(CompilerServicesI* services)
{
    CompilerServicesI* old = g_current;
    g_current = services ? services : &g_boot;
    return old == &g_boot ? nullptr : old;
}

}  // namespace vyn
