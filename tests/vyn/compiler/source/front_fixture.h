// Fixture of the front-end tests: a started heap and compiler, a scratch folder as the current
// folder, errors collected under a compile guard, and token dumps (kind name and value).
#pragma once

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

#include "tests/test_files.h"
#include "tests/vyn/runtime/runtime_reset.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/source/compiler_front.h"
#include "vyn/compiler/source/lexer.h"
#include "vyn/compiler/source/macros.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/source_input.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn::test {

// Errors and warnings together, in the order reported. SetUp and restart empty it; read_all and
// dump_file do not.
inline std::vector<std::string> g_messages;

inline int front_take_message(const char* message)
{
    // The vector stores its own copy of the text, so the pointer is needed only during the call.
    g_messages.push_back(message);
    return 1;
}

// "kind name" and, for literals and identifiers, " value".
inline std::string token_describe(const Token& t)
{
    const char* name = token_kind_name(static_cast<int>(t.kind));
    std::string out = name ? name : "?";
    char value[64] = "";
    switch (t.kind) {
    // For the empty literal '' the value is 0, which ends the buffer at once, so the token reads
    // as "<lit Char> " with nothing behind the blank.
    case TK_LIT_CHAR: std::snprintf(value, sizeof value, "%c", static_cast<char>(t.value.u32)); break;
    case TK_LIT_INT16: case TK_LIT_INT32: std::snprintf(value, sizeof value, "%" PRId32, t.value.i32); break;
    case TK_LIT_UINT16: case TK_LIT_UINT32: std::snprintf(value, sizeof value, "%" PRIu32, t.value.u32); break;
    case TK_LIT_INT64: std::snprintf(value, sizeof value, "%" PRId64, t.value.i64); break;
    case TK_LIT_UINT64: std::snprintf(value, sizeof value, "%" PRIu64, t.value.u64); break;
    // Nine digits tell any two floats apart, and seventeen any two doubles, so a wrongly rounded
    // value shows; 1.5e-3F prints as 0.00150000001.
    case TK_LIT_FLOAT: std::snprintf(value, sizeof value, "%.9g", static_cast<double>(t.value.f)); break;
    case TK_LIT_DOUBLE: std::snprintf(value, sizeof value, "%.17g", t.value.d); break;
    case TK_LIT_STRING: return out + " " + (t.text ? t.text : "");
    default:
        // Operators and the other kinds fall through to the name alone, such as "..".
        if (t.kind >= TK_UNDEF && t.kind <= 247 && t.text) return out + " " + t.text;
        return out;
    }
    return out + " " + value;
}

// What a token reads as: identifiers their text, literals their value, others their name.
inline std::string token_spelling(const Token& t)
{
    if (t.kind >= TK_LIT_CHAR && t.kind <= TK_LIT_STRING) {
        std::string d = token_describe(t);
        // Cuts behind the first "> ", which ends the kind name: "<lit Int32> 5" gives "5". A later
        // "> " inside a string literal is kept.
        return d.substr(d.find("> ") + 2);
    }
    if (t.kind >= TK_UNDEF && t.kind <= 247 && t.text) return t.text;
    const char* name = token_kind_name(static_cast<int>(t.kind));
    return name ? name : "?";
}

// A stored (uncompressed) zip archive of the entries.
inline void write_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    // Both parts grow in one pass: out takes each header with its data, central the directory
    // records, which have to follow after the last entry.
    std::string out, central;
    // Low byte first, as zip requires: u32 of 0x04034B50 writes 50 4B 03 04.
    auto u16 = [](std::string& s, unsigned v) { s += char(v & 0xFF); s += char((v >> 8) & 0xFF); };
    auto u32 = [&](std::string& s, unsigned v) { u16(s, v & 0xFFFF); u16(s, v >> 16); };
    for (const auto& [name, data] : entries) {
        unsigned crc = static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        // Taken before the header is added, since the directory record must point at the header's
        // first byte.
        unsigned offset = static_cast<unsigned>(out.size());
        u32(out, 0x04034B50); u16(out, 10); u16(out, 0); u16(out, 0); u16(out, 0); u16(out, 0);
        // The size is written twice, as packed and as unpacked size, which are equal because the
        // data is stored as it is.
        u32(out, crc); u32(out, unsigned(data.size())); u32(out, unsigned(data.size()));
        u16(out, unsigned(name.size())); u16(out, 0);
        out += name + data;
        u32(central, 0x02014B50); u16(central, 20); u16(central, 10); u16(central, 0); u16(central, 0);
        u16(central, 0); u16(central, 0); u32(central, crc); u32(central, unsigned(data.size()));
        u32(central, unsigned(data.size())); u16(central, unsigned(name.size())); u16(central, 0);
        u16(central, 0); u16(central, 0); u16(central, 0); u32(central, 0); u32(central, offset);
        central += name;
    }
    // The end record names where the directory starts, so the position is taken before central is
    // appended.
    unsigned at = static_cast<unsigned>(out.size());
    out += central;
    u32(out, 0x06054B50); u16(out, 0); u16(out, 0); u16(out, unsigned(entries.size()));
    u16(out, unsigned(entries.size())); u32(out, unsigned(central.size())); u32(out, at); u16(out, 0);
    orvel::test::write_file(path, out);
}

// Each test gets its own scratch folder and a newly started front end. Readers such as dump leave
// their result in error_ and g_messages, which the test then checks.
class FrontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old folder must be known before the change, as TearDown goes back to it. A path too
        // long for old_ makes getcwd return null and stops the set-up here.
        ASSERT_EQ(getcwd(old_, sizeof old_), old_);
        ASSERT_EQ(chdir(scratch_.path.c_str()), 0);
        heap_start();
        compiler_front_start();
        cctx().in_compilation = 1;
        g_messages.clear();
        set_error_function(front_take_message);
        set_warning_function(front_take_message);
    }
    void TearDown() override
    {
        compiler_front_stop();
        errors_shutdown();
        set_error_function(nullptr);
        set_warning_function(nullptr);
        set_console_keys(nullptr);
        cctx().flags = 0;
        cctx().pragmas.release = 0;
        reset_runtime();
        // Leaves the scratch folder before scratch_ is destroyed, which happens after TearDown
        // with the fixture object.
        ASSERT_EQ(chdir(old_), 0);
    }
    // A fresh front end inside the test: the keywords again, nothing read, no messages.
    void restart()
    {
        // The heap, the message functions, the flags and the current folder stay as they are; only
        // SetUp and TearDown deal with those.
        compiler_front_stop();
        compiler_front_start();
        cctx().in_compilation = 1;
        g_messages.clear();
    }

    // Reads tokens to the end of the input; #define and #macro are carried out. Each token goes
    // through the describe function. The error code (0 when none) is kept in error_.
    std::vector<std::string> read_all(std::string (*describe)(const Token&))
    {
        // The tokens are kept in a member, so those read before an error are still there to be
        // returned when the guard comes back with its code.
        tokens_.clear();
        error_ = 0;
        ErrorGuard guard;
        if (int code = VYN_GUARD(GUARD_COMPILER, guard)) {
            error_ = code;
            return tokens_;
        }
        for (int k = next_token(); k != TK_END_OF_FILE; k = next_token()) {
            if (k == TK_DIR_DEFINE || k == TK_DIR_MACRO) {
                // The definition is carried out here and the directive gives no token, so a text
                // of definitions alone yields an empty list.
                macro_define(k == TK_DIR_MACRO ? MACRO_MULTILINE : MACRO_DEFINE);
                continue;
            }
            tokens_.push_back(describe(cctx().token));
        }
        // The guard is a local object, so a new way out of the loop must pop it before returning.
        vyn_guard_pop(GUARD_COMPILER, &guard);
        return tokens_;
    }

    std::vector<std::string> dump(const char* text)
    {
        // Nothing is reset first: the text is read in the state that earlier reads of the test
        // have left.
        source_push_text(text, nullptr, 0, nullptr);
        return read_all(token_describe);
    }

    // The spellings joined by blanks.
    std::string spell(const char* text)
    {
        source_push_text(text, nullptr, 0, nullptr);
        std::string out;
        // The blank goes before each spelling but the first, so F((1,2),3) reads "( 1 , 2 ) + 3".
        // After an error the result holds what was read up to it.
        for (const std::string& s : read_all(token_spelling)) out += (out.empty() ? "" : " ") + s;
        return out;
    }

    std::vector<std::string> dump_file(const std::string& name)
    {
        tokens_.clear();
        error_ = 0;
        ErrorGuard guard;
        if (int code = VYN_GUARD(GUARD_COMPILER, guard)) {
            error_ = code;
            return tokens_;
        }
        // Opening can fail in two ways, by an error through the guard or by a returned code, and
        // both end in error_. The code is tested before read_all, which would set error_ back to
        // 0.
        error_ = source_push(name.c_str(), 0);
        vyn_guard_pop(GUARD_COMPILER, &guard);
        if (error_) return tokens_;
        return read_all(token_describe);
    }

    // The newest message may also be a warning, as both kinds go into the same list.
    std::string last_message() const { return g_messages.empty() ? std::string() : g_messages.back(); }
    std::string file(const std::string& name) const { return scratch_ / name; }
    void write(const std::string& name, const std::string& text) const
    {
        // Missing folders in the name are made first. Tests can then open the file by its relative
        // name, because SetUp made the scratch folder the current one.
        std::filesystem::create_directories(std::filesystem::path(scratch_ / name).parent_path());
        orvel::test::write_file(scratch_ / name, text);
    }

    orvel::test::ScratchFolder scratch_;
    char old_[4096];
    std::vector<std::string> tokens_;
    int error_ = 0;
};

}  // namespace vyn::test
