// Utilities around the object model: ComException for failed calls, interface queries, the
// library's initialisation holder, and narrow/wide string conversion.
#pragma once

#include "foundation/core/exception.h"
#include "platform/com_object.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace orvel {

// A failed object-model call: its result code and the description the failing layer gave.
// Text: the description (or "unknown") followed by " (0x%08X)" with the code.
class ComException : public Exception {
public:
    explicit ComException(platform::HRESULT hr, const char* description = nullptr);
    ComException(platform::HRESULT hr, const std::string& description);

    platform::HRESULT  hr() const { return hr_; }
    const char*        description() const;  // null when none was given

protected:
    void form_message() const override;

private:
    platform::HRESULT hr_;
    std::string       description_;
    bool              has_description_;
};

// Held by the application for its whole run: initialises the XML library on its thread.
class ComInitializer {
public:
    ComInitializer();
};

// True when the object offers the interface; a null object is an invalid argument.
bool query_interface_(platform::UnknownI* object, const platform::Guid& iid, void** out);

// Wide (UTF-16) text to narrow text of a code page, and narrow text of the system's ANSI code
// page to wide text. The result is the number of characters written, or -1 (out unchanged)
// when the conversion is refused. The forms without a count take NUL-terminated input.
int narrow_from_wide(const char16_t* wide, int count, std::string& out, uint32_t code_page);
int narrow_from_wide(const char16_t* wide, std::string& out, uint32_t code_page);
int wide_from_narrow(const char* narrow, int count, std::u16string& out);
int wide_from_narrow(const char* narrow, std::u16string& out);

// Reports a failed call with the platform layer's description and throws it as a ComException.
void check_dom_(platform::HRESULT hr, SourceLocation where);

// Appends the textual form of an id: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
void append_iid_text(std::ostream& entry, const platform::Guid& iid);

}  // namespace orvel
