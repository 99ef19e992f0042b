// What the runtime asks of the call compiler: the String type of the strings it makes.
#include "vyn/compiler/front_services.h"
#include "vyn/compiler/type_makers.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

std::uint32_t FrontCompilerServices::string_type() { return builtin_type_address(KIND_STRING); }

}  // namespace vyn
