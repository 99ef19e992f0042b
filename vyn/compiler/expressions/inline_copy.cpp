#include "vyn/compiler/expressions/inline_copy.h"

#include <string>

#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/script_values.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

// One piece of the copy at a byte offset: with ( destination source ) below, the piece's fetch
// from source + offset and its store to destination + offset. "$D_TOP 8 +I_ @" reads the
// destination under the source and the fetched value. Only words no local can be named after.
void piece_(std::string& text, std::uint32_t offset, const char* fetch, const char* store)
{
    std::string at = offset ? " " + std::to_string(offset) + " +I_" : std::string();
    text += " $DUP" + at + " " + fetch + " $D_TOP 8 +I_ @" + at + " " + store;
}

}  // namespace

bool inline_copy_type(std::uint32_t type)
{
    const TypeRecord* t = type_record(type);
    if (!t) return false;
    if (type_kind(t) == KIND_CLASS) return (t->flags & TYPE_INDIRECT) != TYPE_INDIRECT;
    return fixed_count_array(t);
}

const char* inline_copy_store(const char* target, std::uint32_t type, std::uint32_t source_type)
{
    std::uint32_t bytes = value_size(type, ELEM_INLINE);
    const TypeRecord* s = type_record(source_type);
    if (s && fixed_count_array(s) && s->size < bytes) bytes = s->size;
    std::string text = " $SWAP";
    std::uint32_t at = 0;
    for (; at + 4 <= bytes; at += 4) piece_(text, at, "@", "!W32");
    if (at + 2 <= bytes) piece_(text, at, "W@", "!W16"), at += 2;
    if (at < bytes) piece_(text, at, "C@", "!W08");
    text += " $DROP2";
    return word_text_append("%s%s", target, text.c_str());
}

}  // namespace vyn
