// Fixtures of the error and printing tests: a folder of their own for the logs, the host's
// messages collected, a compiler in the middle of a file, and script records that print.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/error_context.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/message_services.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/script_heap.h"

namespace vyn::test {

// Messages in the order they were reported. Being inline, it is one vector for all files that
// include this header; a test that counts messages in stages clears it in between.
inline std::vector<std::string> g_host;

// Installed by ErrorTest for errors and warnings alike, so both kinds arrive in g_host.
inline int host_take(const char* message)
{
    g_host.push_back(message);
    return 1;   // taken: nothing on the console
}

// Binary mode keeps line ends as they were written. A file that cannot be opened gives an empty
// string, so the comparison in the test fails instead of the read.
inline std::string read_file(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A compiler in the middle of a file, for the compile-time prefix.
class CompilingServices final : public CompilerServicesI {
public:
    // While this is true, reports start with the file and line and carry a C code:
    // "maps/intro.vy(12) : error C0115" where a run-time report has "error R0069".
    bool          compiling() override        { return true; }
    bool          function_active() override  { return false; }
    int           allocation_mode() override  { return 1; }
    std::uint32_t option_byte() override      { return 0xF0; }
    std::uint32_t warning_option() override   { return warn; }
    bool          error_reporting() override  { return reporting; }
    bool          verbose() override          { return false; }
    std::uint32_t position_record() override  { return 0; }
    bool          position(const char** file, int* line) override
    {
        *file = file_;
        *line = line_;
        return true;
    }
    const char*   current_class_name() override { return nullptr; }
    std::uint32_t current_type() override     { return type; }
    WordRecord*   word_make(const char*, std::uint32_t, bool) override { return nullptr; }
    int           compile_text(const char*) override { return 0; }
    std::uint32_t warn = 0xB20;
    // When set, the debugger is told of an error even at level 0 and for a quiet failure.
    bool          reporting = false;
    // Zero stands for no class. With a record here, a redefinition error adds the class, as in: in
    // class "Door".
    std::uint32_t type = 0;
    // No such file exists in the test's folder, so reports show no source line. A test that wants
    // one writes a file and sets its name and line here.
    const char*   file_ = "maps/intro.vy";
    int           line_ = 12;
};

// Records are heap blocks {name, class}: functions print as "f(void)" forms of their name, types
// and variables as their name. String objects are heap blocks {magic, length, characters}.
class RecordNames final : public MessageServicesI {
public:
    // Marks a block as a string object; string_chars compares it before it believes the length and
    // characters.
    static constexpr std::uint32_t kStringMagic = 0x5354524Eu;

    // Stores the pointer, not a copy, so the name has to outlive the record; string literals do.
    std::uint32_t record(const char* name, std::uint32_t cls = 0)
    {
        auto* r = static_cast<std::uint32_t*>(mem_alloc_chk(8));
        r[0] = reinterpret_cast<std::uint32_t>(name);
        r[1] = cls;
        return reinterpret_cast<std::uint32_t>(r);
    }
    std::uint32_t string(const char* text)
    {
        std::size_t n = std::strlen(text);
        // Two 4-byte fields, the characters and a NUL: "bad state" has 9 characters and takes 18
        // bytes, with the text at offset 8.
        auto* s = static_cast<std::uint32_t*>(mem_alloc_chk(8 + n + 1));
        s[0] = kStringMagic;
        s[1] = static_cast<std::uint32_t>(n);
        std::memcpy(s + 2, text, n + 1);
        return reinterpret_cast<std::uint32_t>(s);
    }
    // Reads the first field without a check, so it may only be given values made by record.
    static const char* name_of(std::uint32_t r) { return reinterpret_cast<const char*>(reinterpret_cast<std::uint32_t*>(r)[0]); }

    // The returned cursor moves on by the length snprintf reports, which is the length of the full
    // text, so the text has to fit before end.
    char* print_function(char* cursor, char* end, std::uint32_t f) override
    {
        return cursor + std::snprintf(cursor, std::size_t(end - cursor), "void %s(void)", name_of(f));
    }
    char* print_type(char* cursor, char* end, std::uint32_t t) override
    {
        return cursor + std::snprintf(cursor, std::size_t(end - cursor), "%s", name_of(t));
    }
    char* print_variable(char* cursor, char* end, std::uint32_t v) override
    {
        return cursor + std::snprintf(cursor, std::size_t(end - cursor), "%s", name_of(v));
    }
    std::uint32_t default_type() override { return universal; }
    const char*   function_name(std::uint32_t f) override { return name_of(f); }
    std::uint32_t function_class(std::uint32_t f) override { return reinterpret_cast<std::uint32_t*>(f)[1]; }
    const char*   class_name(std::uint32_t t) override { return name_of(t); }
    int string_chars(std::uint32_t value, const char** chars) override
    {
        // mem_valid has to come first: the value may be any number, and reading the magic through
        // it is only possible for a heap block. The result -1 tells the caller that this is no
        // string object, as for a plain literal.
        if (!mem_valid(value) || reinterpret_cast<std::uint32_t*>(value)[0] != kStringMagic) return -1;
        *chars = reinterpret_cast<const char*>(value + 8);
        return static_cast<int>(reinterpret_cast<std::uint32_t*>(value)[1]);
    }
    bool        token_reserved() override { return reserved; }
    const char* token_text() override { return text; }
    const char* token_kind_name() override { return kind_name; }
    int         redefinition_level() override { return redefinition; }
    const char* coded_name(int table, int index) override
    {
        // Tables count from 1 and take 256 keys apiece: table 2, index 5 is key 261. An index of
        // 256 or more would fall into the next table.
        auto it = coded.find((table - 1) * 256 + index);
        return it == coded.end() ? nullptr : it->second;
    }
    bool native_undefined(const WordRecord*) override { return false; }
    int  unresolved_count() override { return static_cast<int>(unresolved_.size()); }
    // No bounds check, so i has to stay below unresolved_count.
    UnresolvedReference unresolved(int i) override { return unresolved_[std::size_t(i)]; }

    std::uint32_t universal = 0;
    bool reserved = false;
    const char* text = nullptr;
    const char* kind_name = nullptr;
    int redefinition = 0;
    std::map<int, const char*> coded;
    std::vector<UnresolvedReference> unresolved_;
};

// Each test runs in a folder of its own, where the logs are made.
class ErrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a literal.
        char pattern[] = "/tmp/vyn_errors_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Taken before the change of folder, as TearDown needs it to get back.
        ASSERT_EQ(getcwd(old_, sizeof old_), old_);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        g_host.clear();
        set_error_function(host_take);
        set_warning_function(host_take);
        machine() = MachineState{};
    }
    void TearDown() override
    {
        // Runs first, while the heap and the test's folder still exist.
        errors_shutdown();
        heap_stop();
        set_error_function(nullptr);
        set_warning_function(nullptr);
        set_catch_function(nullptr);
        // Tests install services that are their own locals or fixture members, so the pointers
        // must not stay behind for the next test.
        set_compiler_services(nullptr);
        set_message_services(nullptr);
        error_context() = ErrorContext{};
        output_options() = 0;
        set_console_shown(false);
        set_key_reader(nullptr);
        // The process has to leave the folder before it is removed. If that fails, the ASSERT ends
        // TearDown here and nothing is deleted.
        ASSERT_EQ(chdir(old_), 0);
        std::system(("rm -rf " + dir_).c_str());
    }
    std::string dir_;
    char old_[4096];
};

}  // namespace vyn::test
