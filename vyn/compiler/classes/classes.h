// Classes: declarations (bases, fields, static members, `using` of base constructors, member
// functions through the function step), the lists of the class record, and the class being
// declared.
#pragma once

#include <cstdint>

#include "vyn/runtime/type_records.h"

namespace vyn {

struct DeclHead;
struct IdentRecord;

// The class declaration at `class` or `struct`; the class record (none after an error).
TypeRecord* compile_class(DeclHead& head);
// The declaration loop's class step.
void        classes_install();

// The class whose body is being compiled, 0 outside class bodies.
std::uint32_t current_class_record();
// The class whose code is being compiled: the class being declared, else the class of the method
// being compiled; 0 at top level and in plain functions. Private members are found from it only.
std::uint32_t code_class_record();

// Enters the bases of base (base first, then its own bases) at the offset into the class's list;
// the offset after the base.
std::uint32_t add_base(TypeRecord* cls, std::uint32_t base, std::uint32_t offset);

// Kinds of member function entered into a class's lists.
enum MethodKind : int { METHOD_PLAIN, METHOD_OPERATOR, METHOD_CTOR, METHOD_DTOR, METHOD_INITIALISER };
// Enters a compiled member function (its descriptor, a FunctionRecord, and its code) into the list
// of its kind, after the entries already there. The function step calls it for each member
// function it compiles inside a class body.
MethodEntry* class_method_add(std::uint32_t cls, std::uint32_t descriptor, std::uint32_t code, const char* name, int kind);

// The generated name of a constructor (or destructor) without a name of its own: "$ctor$$C$N"
// ("$dtor$$C$N") with the class's running counter of such names.
const char* class_member_function_name(std::uint32_t cls, bool constructor);

// The field of the class (own or inherited) named name; its byte offset in *offset. None when
// the class has no such field.
const MemberRecord* class_field(std::uint32_t cls, const char* name, std::uint32_t* offset);

// Class templates (class_templates.cpp). At the name after `template <...> class`: the rest of
// the declaration is kept as the template's text, a member of the namespace of record ns (0: the
// top). At '<' after a template's name: the class of those arguments (compiled in the template's
// namespace from the text the first time when make is set, else only found; none after the
// report); the current token is then the one after '>'.
bool         class_template_named(const IdentRecord* name);
void         class_template_capture(IdentRecord* name, std::uint32_t ns);
IdentRecord* class_template_instance(IdentRecord* name, bool make);

// The instance data size of a class derived from Task (0: none); the task engine asks it.
std::uint32_t task_class_fields(std::uint32_t type);

}  // namespace vyn
