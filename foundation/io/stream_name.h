// How failure messages name a stream: from its buffer.
#pragma once

#include <streambuf>
#include <string>

#include "foundation/core/error_info.h"

namespace orvel::io {

// The buffer's own name (a file path) when it has one, else its class's run-time type name;
// empty for no buffer.
std::string buffer_name(const std::streambuf* buffer);
// The buffer's error detail (the cause of its last failure), or none.
const ErrorInfo* buffer_error_info(const std::streambuf* buffer);

}  // namespace orvel::io
