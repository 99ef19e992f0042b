// Identifier tables: the compiler's records of declared names (variables, types, classes,
// functions, namespaces, labels, forward references), found by the interned address of the name,
// in a stack of hash tables with kind matching and the visibility rules of class members.
#pragma once

#include <cstdint>

namespace vyn {

// An identifier record (32 bytes, cleared at creation, a block of pool 0).
struct IdentRecord {
    IdentRecord*  next;        // in the same bucket
    std::uint32_t data;        // by kind: the type record, a namespace's scope, a class's record
    std::uint32_t value;       // by kind: storage; for kinds 236 and 244 a pool-0 block it owns
    std::uint32_t owner;       // the class or namespace record it belongs to, or 0
    const char*   name;        // interned: the key
    std::uint32_t flags;       // IDENT_ bits
    std::uint16_t decl_bits;   // the storage qualifiers of its declaration (ELEM_ bits)
    std::uint8_t  kind;
    std::uint8_t  level;       // the block level at creation
    std::uint32_t position;    // in debug mode the source position record at creation, else 0
};
static_assert(sizeof(IdentRecord) == 32);

enum : std::uint32_t {
    IDENT_UNKNOWN_WORD = 0x1,        // made from an unknown word (also: lookups match variables of both kinds)
    IDENT_EVERYWHERE_A = 0x2,
    IDENT_HAS_MEMBERS  = 0x8,        // functions with several bodies, classes
    IDENT_PUBLIC       = 0x10,
    IDENT_PRIVATE      = 0x100,
    IDENT_REPORTED     = 0x200,      // reported as unused or without value
    IDENT_NO_VALUE     = 0x400,      // assigned without a value read
    IDENT_FORWARD      = 0x800,
    IDENT_DEFINITION   = 0x1000,
    IDENT_OWNS_VALUE   = 0x4000,
    IDENT_CLASS_MEMBER = 0x10000,
    IDENT_REMOVED      = 0x20000,    // unlinked at the end of its block, kept on a side list
    IDENT_HIDDEN_TYPE  = 0x40000,
    IDENT_PRIVATE_MEMBER = 0x200000,
    IDENT_CLASS_DATA   = 0x1000000,  // a class with compile data
    IDENT_BUILT_IN     = 0x2000000,  // declared by built-in declaration text
    IDENT_EVERYWHERE   = 0x4000002,  // accessible everywhere (either bit)
    IDENT_CALLER_BITS  = 0x1FFFFFFF,
    // Lookup flags beyond the record bits.
    LOOKUP_SAME_LEVEL  = 0x40000000,
    LOOKUP_VARIABLES   = 0x80000000,   // as flag bit 0: variables of both kinds match
};

enum : std::uint32_t {
    IDENT_KIND_VARIABLE    = 223,
    IDENT_KIND_VARIABLE_B  = 225,
    IDENT_KIND_228         = 228,
    IDENT_KIND_231         = 231,
    IDENT_KIND_OWNED_A     = 236,
    IDENT_KIND_CLASS       = 237,
    IDENT_KIND_241         = 241,
    IDENT_KIND_OPERATOR    = 243,
    IDENT_KIND_OWNED_B     = 244,
    IDENT_KIND_NAMESPACE   = 245,
    IDENT_KIND_METHOD      = 247,
    IDENT_KIND_ANY         = 255,
};

// A table doubles its buckets when it holds more than twice as many records; records of one name
// keep their order among themselves (the lookup takes the first that fits).
struct IdentTable {
    IdentTable*   outer;   // the table pushed before it
    std::uint32_t size;    // a power of two
    IdentRecord** buckets;
    std::uint32_t count;   // records linked in
};

// What the lookup rules read of the compiler; the compiler writes these fields. member_access
// and outer_only are cleared after every lookup.
struct IdentContext {
    std::uint32_t level = 0;           // the current block level
    std::uint32_t current_class = 0;   // the class being compiled
    std::uint32_t namespace_class = 0; // the class of the namespace being compiled
    std::uint32_t function_class = 0;  // the class of the function being compiled
    std::uint32_t access_class = 0;    // the class whose member is being resolved
    bool          member_access = false;
    bool          outer_only = false;  // records with an owner are skipped
    std::uint32_t open_namespace = 0;
    std::uint32_t access_modes = 0;    // 0x20: classes must belong to the open namespace
    bool          admit_forward = false;
    bool          ignore_hidden = false;
    bool          built_in = false;    // built-in declaration text is being compiled
    // nsx: where a record stands among the records of its name for unqualified lookups: -1 not
    // visible (a member of a namespace that is not open), 0 nothing comes before it, a higher
    // rank loses to a lower one. None: every record ranks 0.
    int (*namespace_rank)(const IdentRecord* record) = nullptr;
};
IdentContext& ident_context();

IdentTable* ident_table_push(std::uint32_t size);
IdentTable* ident_table_first(std::uint32_t size);
IdentTable* ident_table_current();
IdentTable* ident_table_local();
void        set_ident_table_local(IdentTable* table);
IdentTable* ident_table_pop();     // the current table leaves the stack (not freed); returns it
void        ident_tables_reset();  // forgets every table and the directives, freeing nothing

// Counts the changes of what the local and the current table hold (a record linked, a table
// pushed, popped, set or forgotten); never 0. While it stands, a name neither table holds stays
// missing.
std::uint32_t ident_generation();
// The generation at which neither the local nor the current table holds a record of the name,
// when the last lookup that noted a missing name (ident_find_noting) found this one; else 0.
std::uint32_t ident_missing_at(const char* name);

IdentRecord* ident_new(std::uint32_t kind, const char* name, std::uint32_t flags);
IdentRecord* ident_lookup(IdentTable* table, const char* name, std::uint32_t kind, std::uint32_t flags);
IdentRecord* ident_find(const char* name, std::uint32_t kind, std::uint32_t flags);
// ident_find while a current table stands; none without one (the lookup context left as it is).
IdentRecord* ident_find_current(const char* name, std::uint32_t kind, std::uint32_t flags);
// ident_find_current that notes a name neither table holds for ident_missing_at.
IdentRecord* ident_find_noting(const char* name, std::uint32_t kind, std::uint32_t flags);
// ident_find_current of a name that ident_missing_at gave missing_at for: none without a search
// while that generation stands (the lookup context left as the search would leave it).
IdentRecord* ident_find_current(const char* name, std::uint32_t kind, std::uint32_t flags, std::uint32_t missing_at);
IdentRecord* ident_find_or_new(const char* name, std::uint32_t kind, std::uint32_t flags);
IdentRecord* ident_find_member(const char* name, std::uint32_t type_kind);
bool         ident_remove(const char* name, std::uint32_t kind, std::uint32_t flags);
// Takes this very record out of the current table (not freed); false when it is not there.
bool         ident_unlink(IdentRecord* record);
void         ident_to_front(IdentRecord* record);
void         ident_free(IdentRecord* record);
IdentRecord* ident_for_each(int (*callback)(IdentRecord*, void*), void* argument);

// The class a record belongs to for the visibility rules.
std::uint32_t ident_class(const IdentRecord* record);

// The names a block declared, as the compiler's block record lists them (interned).
struct BlockNames {
    const char* const* names;
    int                count;
};
// Records of the block's names deeper than the current level: unlinked (private ones stay);
// block_end_remove keeps those whose flag byte is below 64 on the side list and frees the others,
// block_end_mark marks each IDENT_REMOVED and keeps it.
void block_end_remove(IdentRecord** side_list, BlockNames block);
void block_end_mark(IdentRecord** side_list, BlockNames block);
// "Unused variables" / "Variables without value" [" in function '%M'"] ":" then "\n  name" each
// and "\n", through the system output; reported records get IDENT_REPORTED.
void report_unused(std::uint32_t function, BlockNames block);
void report_unassigned(std::uint32_t function, BlockNames block);

IdentTable*  forward_table();   // none until the first note
IdentRecord* forward_note(const char* name);
void         forward_table_clear();

}  // namespace vyn
