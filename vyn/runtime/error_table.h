// The runtime's error codes and the message texts that go with them.
#pragma once

#include <cstdint>

namespace vyn {

// One row of the built-in table: the format takes `arguments` argument words of the report.
struct ErrorRow {
    std::int32_t code;
    const char*  format;
    int          arguments;
};

const ErrorRow* error_row(int code);   // none for a code without a row

// The format and argument words that make a code's message: the table's row, else the forms of
// the codes with texts of their own, else "unknown error". args are the report's argument words
// (at least four readable); class_name is the class being declared, or none; class_record the
// class record an unknown member was looked up in, or 0 (it is named before class_name).
struct ErrorText {
    const char*   format;
    std::uint32_t args[4];
};
ErrorText error_text(int code, const std::uint32_t* args, const char* class_name, std::uint32_t class_record = 0);

}  // namespace vyn
