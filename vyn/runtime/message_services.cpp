/*
 * Gives the runtime's messages their view of functions, types, variables and script strings
 * through one replaceable object. g_current starts at g_boot, whose defaults read the records
 * directly or answer that there is nothing to report. set_message_services installs another
 * implementation, and message_services hands callers whichever one is current.
 */
#include "vyn/runtime/message_services.h"

#include <cstring>

#include "platform/memory_probe.h"
#include "vyn/runtime/name_printing.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_conversions.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

// The interned name in the head that type and function records share, or none.
const char* record_name_(std::uint32_t record)
{
    const TypeRecord* t = type_record(record);
    if (!t || !orvel::platform::memory_readable(t, sizeof *t)) return nullptr;
    return t->name && orvel::platform::memory_readable(t->name, 1) ? t->name : nullptr;
}

MessageServicesI g_boot;
MessageServicesI* g_current = &g_boot;

}  // namespace

// The printers read the records as the runtime lays them out.
char* MessageServicesI::print_function(char* cursor, char* end, std::uint32_t function)
{
    // The vyn:: qualifier is needed: an unqualified call would find this member first and recurse
    // without end.
    return vyn::print_function(cursor, end, function);
}

char* MessageServicesI::print_type(char* cursor, char* end, std::uint32_t type)
{
    return vyn::print_type(cursor, end, type);
}

char* MessageServicesI::print_variable(char* cursor, char* end, std::uint32_t variable)
{
    return vyn::print_variable(cursor, end, variable);
}

std::uint32_t MessageServicesI::default_type() { return 0; }
const char* MessageServicesI::function_name(std::uint32_t function) { return record_name_(function); }
std::uint32_t MessageServicesI::function_class(std::uint32_t function)
{
    const auto* f = reinterpret_cast<const FunctionRecord*>(function);
    // The pointer is formed first but read only after both tests pass. A result of 0 stands both
    // for a function outside a class and for a record that cannot be read.
    return type_record(function) && orvel::platform::memory_readable(f, sizeof *f) ? f->cls : 0;
}
const char* MessageServicesI::class_name(std::uint32_t type) { return record_name_(type); }
// A String object (kind 23): the characters of its terminated buffer.
int MessageServicesI::string_chars(std::uint32_t value, const char** chars)
{
    // The kind is tested before the characters are asked for; on -1 from this test *chars is left
    // as it was.
    return is_string_object(value) ? vyn::string_chars(value, chars) : -1;
}
bool MessageServicesI::token_reserved() { return false; }
const char* MessageServicesI::token_text() { return nullptr; }
const char* MessageServicesI::token_kind_name() { return nullptr; }
int MessageServicesI::redefinition_level() { return 0; }
const char* MessageServicesI::coded_name(int, int) { return nullptr; }
bool MessageServicesI::native_undefined(const WordRecord*) { return false; }
bool MessageServicesI::declaration_position(const WordRecord*, const char**, int*) { return false; }
int MessageServicesI::unresolved_count() { return 0; }
UnresolvedReference MessageServicesI::unresolved(int) { return {}; }

MessageServicesI& message_services() { return *g_current; }

MessageServicesI* set_message_services(MessageServicesI* services)
{
    // Returns none when the boot implementation was current, so passing the result back here later
    // restores the earlier state in either case. Nothing is deleted: the caller still owns what it
    // installed.
    MessageServicesI* old = g_current;
    g_current = services ? services : &g_boot;
    return old == &g_boot ? nullptr : old;
}

}  // namespace vyn
