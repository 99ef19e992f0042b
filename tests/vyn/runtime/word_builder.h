// Test-only word builder: a line of tokens becomes a word made with the word maker, run with
// run_word. A number (decimal or 0x hex, optionally signed) is pushed; any other token is looked
// up in the dictionary, hidden words included (so "$" aliases serve): the primitive of a word
// whose code is its primitive's is compiled by the compiler's word_compile (copied inline as its
// descriptor allows, else called); any other word is called. "call:NAME" calls a word that could
// be copied inline. The word ends in a ret.
//
// Needs a started machine with a current task, the heap, the code space and the primitive words
// (primitive_words_start).
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "vyn/runtime/code_space.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/primitive_words.h"
#include "vyn/runtime/machine_state.h"

namespace vyn::test {

class WordBuilder {
public:
    // The code address of the word made from the tokens; 0 when a token is unknown (error()).
    std::uint32_t build(const std::string& tokens)
    {
        error_.clear();
        std::istringstream in(tokens);
        std::vector<std::string> list;
        for (std::string t; in >> t;) list.push_back(t);
        enter_definition_area();
        code_reserve(64);
        WordRecord* w = compiler_services().word_make(name_(), 0, false);
        std::uint32_t code = w ? w->code : 0;
        for (const std::string& t : list) {
            if (!w || !emit_token_(t)) {
                code = 0;
                break;
            }
        }
        if (code) {
            code_reserve(1);
            code_emit_byte(0xC3);
        }
        leave_definition_area();
        return code;
    }

    // Builds and runs the word: the machine result (0, or the error code); -1000 when a token is
    // unknown.
    int run(const std::string& tokens)
    {
        std::uint32_t code = build(tokens);
        return code ? run_word(code) : -1000;
    }

    const std::string& error() const { return error_; }

    // The word a token names, hidden words included.
    static WordRecord* lookup(const std::string& name)
    {
        machine().flags |= MACHINE_SEE_HIDDEN;
        return word_lookup(name.c_str(), int(name.size()));
    }

    // The primitive a word stands for, when its code is the primitive's own code.
    static const PrimitiveDescriptor* primitive_of(const WordRecord* w)
    {
        const auto* d = reinterpret_cast<const PrimitiveDescriptor*>(w->action);
        if (d && (d->flags & 1)) d = reinterpret_cast<const PrimitiveDescriptor*>(d->code);
        return d && d->code == w->code ? d : nullptr;
    }

private:
    const char* name_()
    {
        name_buffer_ = "built_word_" + std::to_string(++count_);
        return name_buffer_.c_str();
    }

    static bool number_(const std::string& t, std::uint32_t* value)
    {
        char* end = nullptr;
        errno = 0;
        long long v = std::strtoll(t.c_str(), &end, 0);
        if (t.empty() || *end || errno) return false;
        *value = std::uint32_t(v);
        return true;
    }

    void emit_call_(std::uint32_t target)
    {
        code_reserve(5);
        code_emit_byte(0xE8);
        code_emit_u32(target - (here() + 4));
    }

    bool emit_token_(const std::string& t)
    {
        std::uint32_t value;
        if (number_(t, &value)) {
            code_reserve(9);
            code_emit_bytes("\x83\xEB\x04\xC7\x03", 5);   // sub ebx, 4; mov dword ptr [ebx], value
            code_emit_u32(value);
            return true;
        }
        bool forced_call = t.rfind("call:", 0) == 0;
        std::string name = forced_call ? t.substr(5) : t;
        WordRecord* w = lookup(name);
        if (!w) {
            error_ = "unknown word " + name;
            return false;
        }
        const PrimitiveDescriptor* d = primitive_of(w);
        if (d && !forced_call) compiler_services().word_compile(*d, 0);
        else emit_call_(w->code);
        return true;
    }

    std::string error_;
    std::string name_buffer_;
    int         count_ = 0;
};

}  // namespace vyn::test
