// How failure messages name a stream.
#include "foundation/io/stream_name.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

#include "foundation/io/file_buf.h"

namespace orvel::io {

std::string buffer_name(const std::streambuf* buffer)
{
    // typeid on a dereferenced null pointer would throw, so no buffer is answered first.
    if (!buffer) return {};
    if (auto* named = dynamic_cast<const StreamBufEx*>(buffer)) return named->name();
    const char* raw = typeid(*buffer).name();
    int         status = 0;
    char*       demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : raw;
    // The demangler allocates its result with malloc, so it is released with free, after the copy
    // into `name`; free accepts the null of a failed call.
    std::free(demangled);
    return name;
}

const ErrorInfo* buffer_error_info(const std::streambuf* buffer)
{
    // dynamic_cast of a null pointer gives null, so no buffer needs no check of its own.
    auto* named = dynamic_cast<const StreamBufEx*>(buffer);
    return named ? named->error_info() : nullptr;
}

}  // namespace orvel::io
