// Where a failure was detected: source file, line and qualified function name.
#pragma once

#include <cstdint>
#include <source_location>

namespace orvel {

// The texts are not owned: they are literals of the reporting code. Null or empty texts and
// line 0 mean "unknown".
struct SourceLocation {
    const char* file = nullptr;
    int32_t     line = 0;
    const char* function = nullptr;

    static constexpr SourceLocation current(std::source_location here = std::source_location::current())
    {
        return {here.file_name(), static_cast<int32_t>(here.line()), here.function_name()};
    }
};

}  // namespace orvel

// The location of the code that names it.
#define ORVEL_HERE (::orvel::SourceLocation{__FILE__, __LINE__, __PRETTY_FUNCTION__})
