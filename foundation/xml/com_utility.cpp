// Object-model utilities.
#include "foundation/xml/com_utility.h"

#include "platform/code_page.h"
#include "platform/xml_dom.h"

#include <cstdio>
#include <ostream>

namespace orvel {

using namespace orvel::platform;

// ---------------------------------------------------------------------------------------------
// ComException
// ---------------------------------------------------------------------------------------------

ComException::ComException(HRESULT hr, const char* description)
    : hr_(hr), description_(description != nullptr ? description : ""),
      has_description_(description != nullptr)
{
}

// A given string counts as a description even when it is empty: description() then returns "" and
// not null, and the text has no "unknown".
ComException::ComException(HRESULT hr, const std::string& description)
    : hr_(hr), description_(description), has_description_(true)
{
}

const char* ComException::description() const
{
    return has_description_ ? description_.c_str() : nullptr;
}

void ComException::form_message() const
{
    // The cast to unsigned suits %X, so a negative result code prints as its eight hexadecimal
    // digits, -1 as 0xFFFFFFFF.
    std::snprintf(message(), message_capacity, "%s (0x%08X)",
                  has_description_ ? description_.c_str() : "unknown", unsigned(hr_));
}

// ---------------------------------------------------------------------------------------------
// Utilities
// ---------------------------------------------------------------------------------------------

ComInitializer::ComInitializer() { xml_dom_initialize(); }

bool query_interface_(UnknownI* object, const Guid& iid, void** out)
{
    if (object == nullptr) {
        throw_invalid_argument(SourceLocation{__FILE__, __LINE__, "orvel::query_interface_"},
                               "Can not call QueryInterface on null pointer.");
    }
    // The answer lands in a local first, so *out changes only on success; a success code with a
    // null pointer counts as a refusal. The reference QueryInterface added passes to the caller
    // with *out.
    void* found = nullptr;
    bool  ok = succeeded(object->QueryInterface(iid, &found)) && found != nullptr;
    if (ok && out != nullptr) *out = found;
    return ok;
}

int narrow_from_wide(const char16_t* wide, int count, std::string& out, uint32_t code_page)
{
    if (wide == nullptr || count < 0) return -1;
    // UTF-8 is the middle step between the two encodings. count is in 16-bit units, while the
    // result counts bytes: two Cyrillic letters give 2 in windows-1251 and 4 in UTF-8.
    auto narrow = code_page_from_utf8(code_page, utf8_from_utf16(std::u16string_view(wide, count)));
    if (!narrow) return -1;
    out = std::move(*narrow);
    return int(out.size());
}

int narrow_from_wide(const char16_t* wide, std::string& out, uint32_t code_page)
{
    if (wide == nullptr) return -1;
    return narrow_from_wide(wide, int(std::char_traits<char16_t>::length(wide)), out, code_page);
}

int wide_from_narrow(const char* narrow, int count, std::u16string& out)
{
    if (narrow == nullptr || count < 0) return -1;
    auto utf8 = utf8_from_code_page(ansi_code_page(), std::string_view(narrow, count));
    if (!utf8) return -1;
    // out is assigned only after the conversion was accepted. Its size is in 16-bit units, so a
    // character outside the basic plane counts as 2.
    out = utf16_from_utf8(*utf8);
    return int(out.size());
}

int wide_from_narrow(const char* narrow, std::u16string& out)
{
    if (narrow == nullptr) return -1;
    return wide_from_narrow(narrow, int(std::char_traits<char>::length(narrow)), out);
}

void check_dom_(HRESULT hr, SourceLocation where)
{
    if (succeeded(hr)) return;
    std::string description = xml_last_error();
    // An empty text is passed on as no description, so that the message reads "unknown" instead of
    // starting with a blank.
    if (description.empty()) {
        report_and_throw(where, ComException(hr));
    }
    report_and_throw(where, ComException(hr, description));
}

void append_iid_text(std::ostream& entry, const Guid& iid)
{
    // The form takes 38 characters: 32 digits, 4 hyphens and 2 braces. With the NUL that is 39,
    // which fits.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  unsigned(iid.data1), unsigned(iid.data2), unsigned(iid.data3), iid.data4[0],
                  iid.data4[1], iid.data4[2], iid.data4[3], iid.data4[4], iid.data4[5],
                  iid.data4[6], iid.data4[7]);
    entry << text;
}

}  // namespace orvel
