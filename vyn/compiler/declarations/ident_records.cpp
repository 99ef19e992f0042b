/*
 * Passes the compiler's lookups, creation and removal of identifiers on to the runtime's tables,
 * turning the int kind into the unsigned one they take. The two functions that can create a record
 * call ident_table_first beforehand; lookups do not.
 */
#include "vyn/compiler/declarations/ident_records.h"

#include "vyn/runtime/name_tables.h"

namespace vyn {

namespace {

constexpr std::uint32_t kGlobalBuckets = 1024;

}  // namespace

IdentRecord* ident_lookup(const char* name, int kind, std::uint32_t mask)
{
    return ident_find_current(name, static_cast<std::uint32_t>(kind), mask);
}

IdentRecord* ident_lookup_member(std::uint32_t cls, const char* name, int kind)
{
    IdentContext& ic = ident_context();
    // The class reaches the lookup through the shared identifier context, not as an argument. Both
    // fields are cleared before returning, or the next plain lookup would still run as a member
    // access.
    ic.member_access = true;
    ic.access_class = cls;
    IdentRecord* r = ident_lookup(name, kind);
    ic.member_access = false;
    ic.access_class = 0;
    return r;
}

IdentRecord* ident_make(const char* name, int kind, std::uint32_t flags)
{
    ident_table_first(kGlobalBuckets);
    return ident_new(static_cast<std::uint32_t>(kind), name, flags);
}

IdentRecord* ident_lookup_or_new(const char* name, int kind, std::uint32_t flags)
{
    ident_table_first(kGlobalBuckets);
    return ident_find_or_new(name, static_cast<std::uint32_t>(kind), flags);
}

void ident_drop(const char* name, int kind, std::uint32_t flags)
{
    if (ident_table_current()) ident_remove(name, static_cast<std::uint32_t>(kind), flags);
}

void ident_records_reset()
{
    ident_tables_reset();
}

const char* literal_intern(const char* text, int length)
{
    return name_intern(text, length);
}

}  // namespace vyn
