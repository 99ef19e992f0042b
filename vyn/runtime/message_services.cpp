#include "vyn/runtime/message_services.h"

namespace vyn {

namespace {

char* empty_(char* cursor, char* end)
{
    if (cursor < end) *cursor = 0;
    return cursor;
}

MessageServicesI g_boot;
MessageServicesI* g_current = &g_boot;

}  // namespace

char* MessageServicesI::print_function(char* cursor, char* end, std::uint32_t) { return empty_(cursor, end); }
char* MessageServicesI::print_type(char* cursor, char* end, std::uint32_t) { return empty_(cursor, end); }
char* MessageServicesI::print_variable(char* cursor, char* end, std::uint32_t) { return empty_(cursor, end); }
std::uint32_t MessageServicesI::default_type() { return 0; }
const char* MessageServicesI::function_name(std::uint32_t) { return nullptr; }
std::uint32_t MessageServicesI::function_class(std::uint32_t) { return 0; }
const char* MessageServicesI::class_name(std::uint32_t) { return nullptr; }
int MessageServicesI::string_chars(std::uint32_t, const char**) { return -1; }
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
    MessageServicesI* old = g_current;
    g_current = services ? services : &g_boot;
    return old == &g_boot ? nullptr : old;
}

}  // namespace vyn
