// Case mapping of single-byte texts.
#include "foundation/core/case_map.h"

namespace orvel {

// The facet maps each char on its own and in place, so the result keeps the length of text and the
// bytes of a multi-byte sequence are not treated as one character.
std::string map_case(std::string_view text, const std::locale& locale)
{
    std::string copy(text);
    if (!copy.empty())
        std::use_facet<std::ctype<char>>(locale).toupper(copy.data(), copy.data() + copy.size());
    return copy;
}

std::string to_lower_copy(std::string_view range, const std::locale& locale)
{
    // The mapping writes into this copy, so the characters behind the view stay as they are.
    std::string copy(range);
    to_lower_in_place(copy, locale);
    return copy;
}

void to_lower_in_place(std::string& text, const std::locale& locale)
{
    if (!text.empty())
        std::use_facet<std::ctype<char>>(locale).tolower(text.data(), text.data() + text.size());
}

}  // namespace orvel
