/*
 * Turns a text into actions word by word: each word becomes a number or a code address, which is
 * pushed or run at once, or compiled, as vyn_compile_state says at that moment. interpret_text
 * sets the read position and runs the loop of interpret_words under a guard, so that the position
 * is restored after a failing word too. The cursor is shared: a word being run can read its
 * operands from the same text, and the loop resumes behind them.
 */
#include "vyn/compiler/words/word_interpreter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/words/peephole.h"
#include "vyn/compiler/words/primitive_index.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine/code_emitters.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn {

namespace {

constexpr std::uint32_t kLowestCode = 0x100000;
enum : std::int32_t { ERR_UNDEFINED_WORD = -109, ERR_NULL_CODE = -69 };

LocalWordHook        g_local = nullptr;
ForwardHook          g_forward = nullptr;
const char*          g_read = nullptr;
const char*          g_read_end = nullptr;
const void*          g_break = nullptr;
int                  g_status = 0;   // result of the last word run at once
// Means something only after a successful lookup: coded_find_ clears it first, but a failed
// word_find_text leaves the earlier word's record in place.
WordRecord*          g_last_found = nullptr;

[[noreturn]] void undefined_(const char* name, int length)
{
    char text[256];
    std::size_t n = std::min<std::size_t>(std::size_t(length), sizeof text - 1);
    std::memcpy(text, name, n);
    text[n] = 0;
    vyn_fail(ERR_UNDEFINED_WORD, text);
    // Taken by a catch function: the run ends here and the statement goes on after it.
    error_state().taken_later = true;
    abort_to_guard();
    std::abort();
}

// Runs a word's code at once; false when it left an error.
bool execute_(std::uint32_t code)
{
    // Addresses below kLowestCode are refused before the jump, among them the 0 that coded_find_
    // can give for a primitive without code.
    if (code < kLowestCode) {
        vyn_fail(ERR_NULL_CODE);
        abort_to_guard();
    }
    g_status = run_word(code);
    // A word run at once checks no depth: one that took cells the stack did not hold leaves it
    // past its base, where later pushes would land beyond the task's stack. A catch function that
    // takes the report ends the text's run here.
    if (g_status == 0 && stack_reset_if_past_base()) {
        vyn_fail(ERR_STACK_EMPTY);
        return false;
    }
    return g_status == 0;
}

bool search_hidden_() { return cctx().flags & CFLAG_HIDDEN; }

bool is_digit_(char c) { return c >= '0' && c <= '9'; }

// A coded word: the registered word's code address and its kind (1 immediate, 255 other).
int coded_find_(const char* word, std::uint32_t* code)
{
    // The first byte, 1 to 7, selects a block of 256 and the second the place in it: bytes 2 and 5
    // give (2 - 1) * 256 + 5 = 261. The cast keeps second bytes above 127 from counting as
    // negative.
    int number = (word[0] - 1) * 256 + static_cast<std::uint8_t>(word[1]);
    PrimitiveDescriptor* d = primitive_table_get(number);
    g_last_found = nullptr;
    if (!d) return 0;
    // Run at once as compiled: the checked or debug member when the pragmas ask for it.
    Variants v;
    if (variants_of(d, &v))
        if (const PrimitiveDescriptor* chosen = variant_choose(v); chosen && chosen != v.plain && chosen->code) {
            *code = chosen->code;
            // g_last_found stays null here, so the loop compiles the variant's address without the
            // plain word's record.
            return 255;
        }
    if (const WordRecord* w = reinterpret_cast<const WordRecord*>(d->word)) {
        g_last_found = const_cast<WordRecord*>(w);
        *code = w->code;
        return w->flags & WORD_IMMEDIATE ? 1 : 255;
    }
    const PrimitiveDescriptor* p = variants_of(d, &v) ? v.plain : d;
    *code = p ? p->code : 0;
    return 255;
}

}  // namespace

LocalWordHook set_local_word_hook(LocalWordHook hook)
{
    LocalWordHook old = g_local;
    g_local = hook;
    return old;
}

ForwardHook set_forward_hook(ForwardHook hook)
{
    ForwardHook old = g_forward;
    g_forward = hook;
    return old;
}

const void*& break_request() { return g_break; }
WordRecord* last_word_found() { return g_last_found; }


/*
================
Reading words
================
*/
namespace {

[[gnu::always_inline]] inline int word_read_(const char** word)
{
    // Blanks are the bytes up to 32 but 1 to 7, which begin a word code; a NUL ends the text.
    const char* at = g_read;
    const char* const end = g_read_end;
    std::uint8_t c = 0;
    for (; at < end; ++at) {
        c = static_cast<std::uint8_t>(*at);
        if (c > 32 || (c >= 1 && c <= 7)) break;
        if (!c) {
            g_read = end;
            return 0;
        }
    }
    g_read = at;
    if (at >= end) return 0;
    *word = at;
    if (c <= 7) {
        // Both bytes are taken whatever the second holds, since a blank or a NUL is valid there.
        g_read = at + 2;
        return 2;
    }
    const char* const first = at;
    while (at < end && static_cast<std::uint8_t>(*at) > 32) ++at;
    g_read = at;
    return int(at - first);
}

}  // namespace

int text_word_read(const char** word) { return word_read_(word); }

bool text_number_parse(const char* word, int length, std::int32_t* value)
{
    int i = 0;
    bool negative = false;
    if (i < length && word[i] == '-') {
        negative = true;
        ++i;
    }
    if (i < length && word[i] == '+') ++i;
    if (i >= length || !is_digit_(word[i])) return false;
    // Unsigned arithmetic lets large input wrap: 4294967295 becomes -1. The first non-digit ends
    // the number without failing it, so 12ab gives 12.
    std::uint32_t v = 0;
    for (; i < length && is_digit_(word[i]); ++i) v = v * 10 + std::uint32_t(word[i] - '0');
    *value = static_cast<std::int32_t>(negative ? 0u - v : v);
    return true;
}

bool text_number_read(std::int32_t* value)
{
    // The word is consumed even when it turns out to be no number.
    const char* word = nullptr;
    int length = text_word_read(&word);
    return length && text_number_parse(word, length, value);
}

int word_find_text(const char* name, int length, std::uint32_t* code)
{
    if (search_hidden_()) machine().flags |= MACHINE_SEE_HIDDEN;
    WordRecord* w = word_lookup(name, length);
    if (!w) return 0;
    g_last_found = w;
    *code = w->flags & WORD_RAW_CODE ? w->code : jump_final_target(w->code);
    // A named primitive runs as compiled code would: the variant the pragmas choose.
    Variants v;
    // The swap applies only while the address found is one of the primitive's own variants; an
    // immediate word, or one whose code leads elsewhere, keeps its address.
    if (!(w->flags & WORD_IMMEDIATE) && variants_of(reinterpret_cast<const PrimitiveDescriptor*>(w->action), &v) && v.contains(*code))
        if (const PrimitiveDescriptor* chosen = variant_choose(v); chosen && chosen != v.plain && chosen->code) *code = chosen->code;
    return w->flags & WORD_IMMEDIATE ? 1 : 255;
}

void tick_word()
{
    const char* word = nullptr;
    int length = text_word_read(&word);
    std::uint32_t code = 0;
    // Locals and numbers are not considered here: a name is sought in the dictionary, then offered
    // to the forward hook, and the end of the text counts as an undefined word.
    if (length == 2 && word[0] >= 1 && word[0] <= 7) {
        if (!coded_find_(word, &code)) undefined_(word, length);
    } else if (!length || (!word_find_text(word, length, &code) && !(g_forward && (code = g_forward(word, length))))) {
        undefined_(word, length);
    }
    push_cell(code);
}

/*
================
interpret_words
================
*/
const void* interpret_words()
{
    for (;;) {
        if (g_break) return g_break;
        const char* word = nullptr;
        int length = word_read_(&word);
        if (!length) return nullptr;

        std::uint32_t code = 0;
        std::int32_t number = 0;
        int found = 0;   // 1 immediate, 255 other, 2 number, 0 unknown
        if (word[0] >= 1 && word[0] <= 7) {
            found = coded_find_(word, &code);
        } else if (is_digit_(word[0])) {
            // A leading digit decides at once, with no lookup: a dictionary word named 2dup could
            // not be reached, as the text reads as the number 2.
            text_number_parse(word, length, &number);
            found = 2;
        } else if (search_hidden_()) {
            found = word_find_text(word, length, &code);
            if (!found && g_local && g_local(word, length)) continue;
            if (!found && text_number_parse(word, length, &number)) found = 2;
        } else {
            // A local hides a dictionary word of the same name here, while the branch above lets
            // the dictionary win. Signed numbers such as -5 are tried last in both.
            if (g_local && g_local(word, length)) continue;
            found = word_find_text(word, length, &code);
            if (!found && text_number_parse(word, length, &number)) found = 2;
        }

        if (found == 2) {
            if (!vyn_compile_state) {
                push_cell(static_cast<std::uint32_t>(number));
            } else {
                compile_number(static_cast<std::uint32_t>(number));
            }
            continue;
        }
        // A forward stub has no record, and g_last_found may still belong to an earlier word.
        const WordRecord* record = found ? g_last_found : nullptr;
        if (!found) {
            code = g_forward ? g_forward(word, length) : 0;
            if (!code) undefined_(word, length);
        }
        // Immediate words run even while compiling. The state is read anew for each word, so a
        // word run here can switch it for those that follow.
        if (!vyn_compile_state || found == 1) {
            if (!execute_(code)) return nullptr;
        } else {
            compile_word_address(code, record);
        }
    }
}

bool text_interpreting() { return g_read != nullptr; }
const char*& text_read_cursor() { return g_read; }
const char*  text_read_end() { return g_read_end; }

int interpret_text(const char* text, std::uint32_t length)
{
    // Saved so that a word run from one text can interpret another and the outer loop finds its
    // place again. g_status needs no saving: execute_ sets it anew when the outer word returns.
    const char* saved_read = g_read;
    const char* saved_end = g_read_end;
    g_read = text;
    g_read_end = text + length;
    g_status = 0;
    int code = run_guarded([] { interpret_words(); });
    if (!code) code = g_status;
    g_read = saved_read;
    g_read_end = saved_end;
    return code;
}

/*
================
Headers
================
*/
WordRecord* word_header_create(const char* name, std::uint32_t flags, bool resolve)
{
    // The 3 covers the most bytes that aligning to 4 can skip, as from 0x1001 to 0x1004.
    if (!(code_flags() & CODE_IN_PLACE)) code_reserve(51 + 3);
    code_align(4);
    return compiler_services().word_make(name, flags, resolve);
}

WordRecord* word_header_create_resolving(const char* name, std::uint32_t flags)
{
    return word_header_create(name, flags, true);
}

}  // namespace vyn
