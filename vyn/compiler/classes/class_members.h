// The members of a class being declared: fields, static members, the inherited layout, the
// field-order checks, `using` of base constructors and the class's member function lists.
#pragma once

#include <cstdint>

#include "vyn/runtime/type_records.h"

namespace vyn {

struct DeclHead;

// What one class body has read so far. The class's own fields are kept in their own list until
// the layout is finished; then it is the bases' fields followed by them.
struct ClassBuild {
    bool          methods_seen;     // a member function was read
    bool          had_fields;       // an earlier declaration of the class had fields
    bool          inherited_done;
    std::uint32_t inherited_size;   // bytes of the bases' fields
    std::uint32_t own_size;         // bytes of the class's own fields
    MemberRecord* own_first;
    MemberRecord* own_last;
};

// The two field-order checks; false after the report.
bool check_fields_before_methods(TypeRecord* cls, ClassBuild& build);
// One member-variable declaration from its head: its declarators, fields or static members.
void compile_members(DeclHead& head, TypeRecord* cls, ClassBuild& build, bool is_static);
// The layout: the bases' fields, then the class's own; its size. Done once, before the first
// member function (whose body may reach the fields) or at the end of the body.
void finish_inherited_layout(TypeRecord* cls, ClassBuild& build);
// After `using`: the named constructors of a base join the class's imported constructors.
void import_base_constructors(TypeRecord* cls);
// The task engine's question about task classes' instance data.
void class_members_install();

}  // namespace vyn
