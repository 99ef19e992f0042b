/*
 * Gives code addresses their names and prints compiled functions as assembly text. Finishing a
 * function threads its jumps first and lists it afterwards under pr_asm, so the listing shows the
 * threaded code. While listing, the decoder asks the symbol hook for names; the hook tries an
 * exact start before falling back to the function entry before the address.
 */
#include "vyn/compiler/words/code_listing.h"

#include <string>

#include "vyn/compiler/words/emission_state.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/words/primitive_index.h"
#include "vyn/runtime/machine/primitive_words.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/x86/x86_decoder.h"

namespace vyn {

namespace {

const char* symbol_hook_(void*, std::uint32_t address, std::uint32_t, std::uint32_t* offset)
{
    *offset = 0;
    if (const char* name = code_symbol_at(address)) return name;
    // A direct call's entry point inside a function: the function's name and the offset.
    std::uint32_t entry = function_entry_before(address);
    *offset = entry ? address - entry : 0;
    return entry ? code_symbol_at(entry) : nullptr;
}

// Tabs to stops of 8, cut at 99 characters.
std::string expand_(const char* text)
{
    std::string t;
    for (const char* p = text; *p && t.size() < 99; ++p) {
        if (*p == '\t') {
            // The space is added before the test, so a tab already on a stop still advances:
            // length 8 becomes 16.
            do t += ' ';
            while (t.size() % 8);
        } else {
            t += *p;
        }
    }
    // A tab met at 98 characters fills up to 104, past the loop's limit.
    if (t.size() > 99) t.resize(99);
    return t;
}

}  // namespace

const char* code_symbol_at(std::uint32_t address)
{
    if (const PrimitiveDescriptor* d = primitive_at(address)) {
        const WordRecord* owner = reinterpret_cast<const WordRecord*>(d->word);
        // The word's name applies only when its code starts exactly here; otherwise the
        // primitive's own name is tried, then the word lookup.
        if (owner && owner->code == address) return word_name(owner);
        if (const char* name = primitive_name(d)) return name;
    }
    if (const WordRecord* w = code_word_find(address)) return word_name(w);
    return nullptr;
}

void function_code_finish(const char* name, const CodeRange* ranges, int count, bool saveable, const std::vector<CodeRange>& skips)
{
    function_jumps_thread(ranges, count, saveable, skips.data(), static_cast<int>(skips.size()));
    if (back_end_pragmas().pr_asm) list_function(name, ranges, count);
}

void list_function(const char* name, const CodeRange* ranges, int count)
{
    console_printf("%s:\n", name);
    X86Decoder decoder;
    decoder.mode = x86_show_address | x86_show_bytes;
    decoder.address_hook = &symbol_hook_;
    for (int r = 0; r < count; ++r) {
        for (std::uint32_t p = ranges[r].start; p < ranges[r].end;) {
            std::uint32_t length = decoder.decode(p) & 0xFF;
            // An undecodable instruction ends this range only, as without a length the next start
            // is unknown; later ranges are still listed.
            if (length == 0 || length == 0xFF || (decoder.flags & x86_read_failed)) break;
            // Local means within the same range: a jump into another range of the function is not
            // marked.
            bool local = (decoder.flags & (x86_jump | x86_call)) && (decoder.flags & x86_relative) &&
                         decoder.target >= ranges[r].start && decoder.target < ranges[r].end;
            console_printf("%s %-22s%s%s\n", decoder.address_text, decoder.bytes_text, expand_(decoder.text).c_str(),
                           local ? " local" : "");
            p += length;
        }
    }
    console_printf("\n");
}

}  // namespace vyn
