// The short-text way of string_new, inline for the words that make short Strings in a loop.
#pragma once

#include <cstdint>
#include <cstring>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/script_strings.h"

namespace vyn {

// Texts (and growth reserves) shorter than this share the String's block.
constexpr std::uint32_t STRING_INLINE_TEXT = 240;

// A new String of n bytes of text with its buffer in a block of its own (any length).
std::uint32_t string_new_apart(std::uint32_t n, const char* text);

// Copies n bytes, sizeof(Word) <= n <= 2 * sizeof(Word), by two overlapping moves of one Word each.
template <class Word>
[[gnu::always_inline]] inline void copy_two_words_(char* to, const char* from, std::uint32_t n)
{
    Word head, tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
}

// Copies n bytes; up to 16 without a library call.
[[gnu::always_inline]] inline void copy_short(char* to, const char* from, std::uint32_t n)
{
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        copy_two_words_<std::uint64_t>(to, from, n);
    } else if (n >= 4) {
        copy_two_words_<std::uint32_t>(to, from, n);
    } else {
        if (n >= 1) to[0] = from[0];
        if (n >= 2) to[1] = from[1];
        if (n >= 3) to[2] = from[2];
    }
}

inline constexpr char STRING_ZEROS[16] = {};

// The String of n bytes of text, n below STRING_INLINE_TEXT, with the first buffer of a reserve
// below STRING_INLINE_TEXT (kept's answers): it follows the body in the object's block until the
// String outgrows it. write(buffer) writes the text's n bytes at buffer; it may also write up to 8
// bytes in front of it (the body's place, written after it) and past the text within the
// capacity (n + reserve + 2 bytes, zeroed past the text after it, as string_reserve makes it).
template <class Write>
[[gnu::always_inline]] inline std::uint32_t string_short_written(const KeptAnswers& kept, std::uint32_t n, Write write)
{
    static_assert(sizeof(StringBody) >= 8);
    std::uint32_t area = kept.area_bits;
    if (area != 0 && area != TYPE_AREA_FUNCTION && area != TYPE_AREA_TASK) __builtin_unreachable();   // as kept answers hold it
    std::uint32_t type = kept.string_type;
    std::uint32_t capacity = n + 1 + kept.string_reserve + 1;
    if (capacity > 2 * STRING_INLINE_TEXT) __builtin_unreachable();   // n and the reserve are below STRING_INLINE_TEXT
    std::uint32_t payload = obj_alloc_words(8 + sizeof(StringBody) + capacity, area);
    obj_words(payload)[1] = type | area;
    StringBody* b = reinterpret_cast<StringBody*>(payload + 8);
    char* buffer = reinterpret_cast<char*>(b + 1);
    write(buffer);
    *b = {buffer, n, capacity, 0};
    if (capacity - n <= sizeof STRING_ZEROS) copy_short(buffer + n, STRING_ZEROS, capacity - n);
    else std::memset(buffer + n, 0, capacity - n);
    g_string_made = {payload + 8, vyn_heap_stamp};
    return payload + 8;
}

// string_new of n bytes of text, n below STRING_INLINE_TEXT (text may be none when n is 0); each
// byte of the first buffer is written once.
[[gnu::always_inline]] inline std::uint32_t string_new_short(std::uint32_t n, const char* text)
{
    const KeptAnswers& kept = kept_answers();
    if (kept.string_reserve >= STRING_INLINE_TEXT) return string_new_apart(n, text);
    return string_short_written(kept, n, [&](char* buffer) { copy_short(buffer, text, n); });
}

}  // namespace vyn
