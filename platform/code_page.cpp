// Code-page conversions through iconv.
#include "platform/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace orvel::platform {
namespace {

constexpr char32_t replacement = 0xFFFD;

// Picks the length from the value's range: U+0416 gives 0x10 and 0x16 in its two parts, hence the
// bytes D0 96. Surrogates are not filtered here; callers replace them first.
void append_utf8_(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[i], advancing i; malformed input yields U+FFFD and advances
// by one byte, so that decoding always makes progress.
char32_t decode_utf8_(std::string_view text, size_t& i)
{
    unsigned char b = text[i];
    int      extra;
    char32_t c;
    if (b < 0x80) {
        ++i;
        return b;
    } else if (b >= 0xC2 && b <= 0xDF) {
        extra = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        extra = 2, c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3, c = b & 0x07;
    } else {
        ++i;
        return replacement;
    }
    // i + extra is the index of the sequence's last byte, so this catches a sequence cut off by
    // the end of the text before the loop reads past it.
    if (i + extra >= text.size()) {
        ++i;
        return replacement;
    }
    for (int k = 1; k <= extra; ++k) {
        unsigned char t = text[i + k];
        if ((t & 0xC0) != 0x80) {
            ++i;
            return replacement;
        }
        c = (c << 6) | (t & 0x3F);
    }
    // Smallest value that needs each number of extra bytes. E0 80 80 decodes to 0, below 0x800,
    // and is rejected as overlong.
    static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return replacement;
    }
    i += extra + 1;
    return c;
}

// Runs iconv over the whole input. On a sequence the target cannot hold, or the source does not
// define, `on_bad` is asked to append a substitute and to tell how many input bytes to skip.
template <class OnBad>
bool iconv_all_(const std::string& from, const std::string& to, std::string_view in,
                std::string& out, OnBad on_bad)
{
    // iconv_open takes the target set first, then the source.
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == iconv_t(-1)) return false;
    out.clear();
    // The buffer is emptied into out after every call, so a full one (E2BIG) just means another
    // turn of the loop.
    char   buffer[1024];
    char*  src = const_cast<char*>(in.data());
    size_t left = in.size();
    bool   flushing = false;
    for (;;) {
        char*  dst = buffer;
        size_t room = sizeof buffer;
        // Once the input is used up, a call without input makes iconv emit what a stateful set
        // such as UTF-7 still owes at the end.
        size_t r = flushing ? iconv(cd, nullptr, nullptr, &dst, &room)
                            : iconv(cd, &src, &left, &dst, &room);
        // Must come before the error check: output made ahead of a bad sequence has to precede its
        // substitute.
        out.append(buffer, dst - buffer);
        if (r != size_t(-1)) {
            if (flushing) break;
            flushing = true;
            continue;
        }
        if (errno == E2BIG) continue;
        if (flushing) break;
        // EILSEQ or EINVAL (truncated input): substitute and skip forward.
        size_t skip = on_bad(std::string_view(src, left), out);
        // A skip of 0 means "give up": the rest of the input is dropped and the next call goes on
        // to the flush. It also keeps the loop from standing still.
        if (skip == 0 || skip > left) skip = left;
        src += skip;
        left -= skip;
        // Puts the converter back into its initial state before it resumes after the skipped
        // bytes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return true;
}

}  // namespace

uint32_t ansi_code_page() { return 1251; }

std::string charset_of_code_page(uint32_t code_page)
{
    switch (code_page) {
    case code_page_utf8: return "UTF-8";
    case code_page_utf7: return "UTF-7";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    default: break;
    }
    // The last digit is the part number: 28595 gives ISO-8859-5.
    if (code_page >= 28591 && code_page <= 28599) {
        return "ISO-8859-" + std::to_string(code_page - 28590);
    }
    // Any other number gets a name without a check; whether it exists shows only when iconv_open
    // is called with it.
    return "CP" + std::to_string(code_page);
}

bool code_page_supported(uint32_t code_page)
{
    iconv_t cd = iconv_open("UTF-8", charset_of_code_page(code_page).c_str());
    if (cd == iconv_t(-1)) return false;
    iconv_close(cd);
    return true;
}

std::optional<std::string> utf8_from_code_page(uint32_t code_page, std::string_view text)
{
    // The detour through UTF-16 replaces malformed sequences with U+FFFD; iconv is not involved,
    // so this path does not return empty.
    if (code_page == code_page_utf8) return utf8_from_utf16(utf16_from_utf8(text));
    std::string out;
    bool ok = iconv_all_(charset_of_code_page(code_page), "UTF-8", text, out,
                         [](std::string_view, std::string& o) {
                             append_utf8_(o, replacement);
                             return size_t(1);
                         });
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::string> code_page_from_utf8(uint32_t code_page, std::string_view text)
{
    // After this pass the text is well-formed, so decode_utf8_ below steps over one whole
    // character: U+4E2D has no place in 1251 and its three bytes become a single '?'.
    std::string clean = utf8_from_utf16(utf16_from_utf8(text));
    if (code_page == code_page_utf8) return clean;
    std::string out;
    bool ok = iconv_all_("UTF-8", charset_of_code_page(code_page), clean, out,
                         [](std::string_view rest, std::string& o) {
                             o += '?';
                             size_t i = 0;
                             decode_utf8_(rest, i);
                             return i;
                         });
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::string> utf8_from_charset(const std::string& charset, std::string_view bytes)
{
    std::string out;
    bool        valid = true;
    bool ok = iconv_all_(charset, "UTF-8", bytes, out, [&](std::string_view, std::string&) {
        // Returning 0 ends the conversion early, but iconv_all_ still reports success, so the flag
        // is what carries the failure out.
        valid = false;
        return size_t(0);
    });
    if (!ok || !valid) return std::nullopt;
    return out;
}

std::u16string utf16_from_utf8(std::string_view text)
{
    std::u16string out;
    // Enough for the whole result: sequences of one to three bytes give one unit, four bytes give
    // two, and a bad byte gives one.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c = decode_utf8_(text, i);
        if (c >= 0x10000) {
            // Splits the 20 bits left after the subtraction: U+1F600 becomes 0xF600, then D83D and
            // DE00.
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

std::string utf8_from_utf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high half joins only with a low half right after it; the extra ++i consumes that one.
        // A surrogate without its partner falls to the next branch.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = replacement;
        }
        append_utf8_(out, c);
    }
    return out;
}

Utf16Start utf16_start(std::string_view head)
{
    if (head.size() < 2) return {};
    if (head[0] == '\xFF' && head[1] == '\xFE') return {true, true, 2};
    if (head[0] == '\xFE' && head[1] == '\xFF') return {true, false, 2};
    // Without a mark nothing may be skipped, so mark stays 0: the '<' belongs to the text.
    if (head[0] == '<' && head[1] == 0) return {true, true, 0};
    if (head[0] == 0 && head[1] == '<') return {true, false, 0};
    return {};
}

std::string utf8_from_utf16_bytes(std::string_view bytes, bool little_endian)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto first = uint8_t(bytes[i]), second = uint8_t(bytes[i + 1]);
        // The bytes 16 04 give 0x0416 in little-endian order and 0x1604 in big-endian.
        units += little_endian ? char16_t(first | second << 8) : char16_t(first << 8 | second);
    }
    return utf8_from_utf16(units);
}

std::string utf16_bytes_from_utf8(std::string_view text, bool little_endian)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    // Writes no byte-order mark; a caller that wants one has to add it.
    for (char16_t unit : utf16_from_utf8(text)) {
        char low = char(unit & 0xFF), high = char(unit >> 8);
        bytes += little_endian ? low : high;
        bytes += little_endian ? high : low;
    }
    return bytes;
}

}  // namespace orvel::platform
