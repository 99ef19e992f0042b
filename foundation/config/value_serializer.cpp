// Integer lists and refusals of the value serializers.
#include "foundation/config/value_serializer.h"

#include <cctype>
#include <charconv>

namespace orvel::xml {

void refuse_value_(const std::string& function, const char* text)
{
    throw_runtime_error(SourceLocation{__FILE__, __LINE__, function.c_str()}, text);
}

int read_int_list_(const std::string& text, int* values, int count)
{
    const char* p = text.c_str();
    const char* end = p + text.size();
    int         read = 0;
    while (read < count) {
        while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
        // One sign at most: from_chars takes no '+', and after one it would take a '-'.
        if (p < end && *p == '+' && p + 1 < end && *(p + 1) == '-') break;
        if (p < end && *p == '+') ++p;
        int  value = 0;
        auto [next, error] = std::from_chars(p, end, value);
        if (error != std::errc()) break;
        values[read++] = value;
        p = next;
        while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (p < end) ++p;  // the separator, whatever it is
    }
    return read;
}

std::string int_list_text_(const int* values, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += "; ";
        text += std::to_string(values[i]);
    }
    return text;
}

}  // namespace orvel::xml
