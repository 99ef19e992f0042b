// Code-page conversions (through iconv) between narrow text of a Windows code page, UTF-8 and
// UTF-16, the three text forms the XML layer moves between.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::platform {

constexpr uint32_t code_page_utf7 = 65000;
constexpr uint32_t code_page_utf8 = 65001;

uint32_t    ansi_code_page();                       // the system's narrow code page: 1251
std::string charset_of_code_page(uint32_t code_page);  // iconv name ("CP1251", "UTF-8" ...)
bool        code_page_supported(uint32_t code_page);

// Narrow text of a code page to UTF-8 and back. Bytes the code page does not define become
// U+FFFD; characters it cannot hold become '?'. Empty when the code page is unknown.
std::optional<std::string> utf8_from_code_page(uint32_t code_page, std::string_view text);
std::optional<std::string> code_page_from_utf8(uint32_t code_page, std::string_view text);

// Bytes in the character set of that name (as an XML declaration names it) to UTF-8; empty when
// the set is unknown or the bytes are not valid in it.
std::optional<std::string> utf8_from_charset(const std::string& charset, std::string_view bytes);

// UTF-8 and UTF-16; malformed sequences and lone surrogates become U+FFFD.
std::u16string utf16_from_utf8(std::string_view text);
std::string    utf8_from_utf16(std::u16string_view text);

// How text that is UTF-16 begins: with a byte-order mark, or with a first character '<' whose
// other byte is 0. `utf16` is false for any other text.
struct Utf16Start {
    bool   utf16 = false;
    bool   little_endian = true;
    size_t mark = 0;  // bytes of the byte-order mark
};
Utf16Start utf16_start(std::string_view head);

// UTF-16 bytes in one byte order and UTF-8, both ways (an odd last byte is dropped).
std::string utf8_from_utf16_bytes(std::string_view bytes, bool little_endian);
std::string utf16_bytes_from_utf8(std::string_view text, bool little_endian);

}  // namespace orvel::platform
