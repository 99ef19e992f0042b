// Namespaces: the current namespace, namespace declarations and namespace-qualified names.
#pragma once

#include <cstdint>

#include "vyn/compiler/declarations/declarations.h"
#include "vyn/runtime/dictionary.h"

namespace vyn {

struct IdentRecord;

// The namespace being compiled and what a failed compilation must get back: the namespace, the
// current vocabulary and the search order.
struct NamespaceSnapshot {
    IdentRecord* current;
    Vocabulary*  vocabulary;
    Vocabulary*  order[SEARCH_ORDER_SLOTS];
};
void namespace_snapshot_take(NamespaceSnapshot& snapshot);
void namespace_snapshot_restore(const NamespaceSnapshot& snapshot);
// After a text begun at the top that ended well: a namespace it left open (`namespace N` without
// braces) closes as its '}' would; the next text starts at the top too.
void namespace_snapshot_close(const NamespaceSnapshot& snapshot);

IdentRecord*  namespace_current();          // none at the top
std::uint32_t namespace_current_record();   // its record, 0 at the top
void          namespace_set_current(IdentRecord* ns);
void          namespaces_reset();           // back to the top

// The namespace identifier of a namespace record, none for 0 or a record it did not make.
IdentRecord* namespace_ident_of(std::uint32_t record);

// Compiles as inside the namespace of a record (0: the top) while it lives, as a template's
// instance is compiled where the template was declared; the namespace, the current vocabulary
// and the search order come back at its end.
class NamespaceVisit {
public:
    explicit NamespaceVisit(std::uint32_t record);
    ~NamespaceVisit();
    NamespaceVisit(const NamespaceVisit&) = delete;
    NamespaceVisit& operator=(const NamespaceVisit&) = delete;

private:
    bool              moved_ = false;
    NamespaceSnapshot saved_{};
};

// The namespace identifier of the name (found or made, kind <module id>) with its record: a
// namespace-like type record whose scope holds its vocabulary.
IdentRecord* namespace_ident_make(const char* name);
// Frees the record of a namespace identifier (its member set and scope) before the identifier
// itself is freed.
void         namespace_record_free(IdentRecord* ns);

void compile_namespace(DeclHead& head);

// Functions a namespace owns: visible to unqualified calls inside the namespace, and everywhere
// once the namespace is imported (`using N;`). record is a namespace record, 0 the top.
bool namespace_open(std::uint32_t record);
// A namespace around the current one (not the current one itself).
bool namespace_encloses_current(std::uint32_t record);
// `using N;` / `#import`: marks the namespace of the name imported when it exists; true then.
bool namespace_import(const char* name);
bool namespace_import_ident(IdentRecord* ns);   // the same for a namespace identifier
// `N::name`: the qualifier of the next name operand (its namespace identifier), taken once.
void          namespace_qualifier_set(IdentRecord* ns);
std::uint32_t namespace_qualifier_take();
// The namespace record of a head: its namespace path, else the current namespace.
std::uint32_t namespace_record_of(IdentRecord* path);

// The namespace an identifier belongs to (a type name: its type's), 0 when none.
std::uint32_t ident_namespace_record(const IdentRecord* ident);
// The dictionary name of the word of a namespace's variable or constant: "$name$$N$" (N the
// namespace's path), so that words of the same name in other namespaces stay apart.
const char*   namespace_word_name(std::uint32_t record, const char* name);

// Reads namespace names joined by '::' or '.' from the current token; the last namespace, or
// none when the token is not a namespace. stopped: the path ended without a member; found: the
// current token is a member of the last namespace.
IdentRecord* resolve_namespace_path(bool report, bool* stopped, bool* found);
IdentRecord* resolve_namespace_path_quiet(std::uint32_t flags);
// A leading '::': the next lookup skips records that belong to a namespace; 0x800, else 0.
std::uint32_t read_global_path();

}  // namespace vyn
