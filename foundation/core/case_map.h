// Case mapping of single-byte texts through a locale's character-type facet.
#pragma once

#include <locale>
#include <string>
#include <string_view>

namespace orvel {

// An upper-case copy; the key form of case-insensitive name caches.
std::string map_case(std::string_view text, const std::locale& locale);
// A lower-case copy of a character range.
std::string to_lower_copy(std::string_view range, const std::locale& locale);
void        to_lower_in_place(std::string& text, const std::locale& locale);

}  // namespace orvel
