/*
 * Both functions read their text through string_chars: a result of zero or less gives address 0 in
 * the lookup and an empty part in the append.
 */
#include "vyn/runtime/string_code.h"

#include <string>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_strings.h"

namespace vyn {

std::uint32_t string_to_function(std::uint32_t text)
{
    const char* chars = nullptr;
    if (string_chars(text, &chars) <= 0) return 0;
    return compiler_services().function_designator(chars);
}

const char* z_add_assign(std::uint32_t variable, std::uint32_t value)
{
    if (variable <= 0x100000) {
        vyn_throw_code(VYN_ERR_NULL);
        return nullptr;
    }
    auto* cell = reinterpret_cast<std::uint32_t*>(variable);
    const char* old = nullptr;
    const char* added = nullptr;
    std::string joined;
    // The count only gates the copy, which stops at the first NUL: "ab" plus "cd" interns "abcd"
    // with length 4, and two empty parts intern "".
    if (string_chars(*cell, &old) > 0) joined = old;
    if (string_chars(value, &added) > 0) joined += added;
    const char* result = name_intern(joined.c_str(), static_cast<int>(joined.size()));
    *cell = reinterpret_cast<std::uint32_t>(result);
    return result;
}

}  // namespace vyn
