// Binding extern declarations to native entries.
#include "vyn/compiler/externs/extern_binding.h"

#include <cstdio>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/externs/extern_words.h"
#include "vyn/runtime/machine/native_call_tables.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

std::uint32_t g_numeric_bindings = 0;   // every binding to an address gets a word of its own

std::uint32_t address_of_(const void* p) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(p)); }

bool member_(const ExternDeclaration& d) { return d.header != EXTERN_FUNCTION; }

WordRecord* not_found_(const ExternDeclaration& d)
{
    switch (d.header) {
    case EXTERN_CTOR: vyn_error("extern native constructor '%T::%s' is not found", d.cls, d.name); break;
    case EXTERN_DTOR: vyn_error("extern native destructor '%T::%s' is not found", d.cls, d.name); break;
    case EXTERN_METHOD: vyn_error("extern native method '%T::%s' is not found", d.cls, d.name); break;
    default: vyn_error("extern C function %'s\n is not found", d.name); break;
    }
    return nullptr;
}

// A raw word for the function at a native address, in the namespace's vocabulary.
WordRecord* raw_word_(ExternDeclaration& d, const char* name, std::uint32_t address)
{
    Vocabulary* saved = current_vocabulary();
    if (d.space) set_current_vocabulary(d.space);
    WordRecord* w = add_native_word(name, NATIVE_RAW, address);
    set_current_vocabulary(saved);
    return w;
}

// The descriptor and a raw word of its own: the thunk, the name and the links.
WordRecord* bind_raw_(ExternDeclaration& d, WordRecord* entry)
{
    CallThunk thunk = choose_call_thunk(d);
    native_entry_set_thunk(entry, thunk);
    if (thunk.index == NATIVE_COLUMN_COUNTED) d.descriptor->flags |= FN_PASS_SIZE;
    entry->data = address_of_(d.descriptor);
    d.descriptor->name = word_name(entry);
    d.descriptor->code = entry->code;
    d.word = entry;
    return entry;
}

}  // namespace

ExternDeclaration extern_declaration(const char* name, FunctionRecord* descriptor)
{
    ExternDeclaration d{};
    d.name = name;
    d.word_name = name;
    d.header = EXTERN_FUNCTION;
    d.descriptor = descriptor;
    d.thunk_index = -1;
    return d;
}

CallThunk choose_call_thunk(ExternDeclaration& d)
{
    const FunctionRecord* f = d.descriptor;
    std::uint32_t result = 0;
    if (f->result_count > 1) {
        if (member_(d))
            vyn_error("extern C method '%T::%s has %d return values (must be 1)", d.cls, d.name, int(f->result_count));
        else
            vyn_error("extern C function %'s has %d return values (must be 1)", d.name, int(f->result_count));
    } else if (f->result_count == 1 && f->results) {
        result = f->results->type;
    }
    CallThunk thunk = call_thunk_for(result, d.parameters, d.parameter_words, d.has_this);
    d.thunk_index = thunk.index;
    return thunk;
}

/*
================
bind_extern

An unbound raw entry becomes the function's word. An entry serving another descriptor, or a
complete word, is reached through a word of the function's own.
================
*/
WordRecord* bind_extern(ExternDeclaration& d)
{
    WordRecord* entry = find_native(d.name, member_(d) ? d.cls : 0, d.space);
    if (!entry) return not_found_(d);
    if (native_entry_raw(entry) && !entry->data) return bind_raw_(d, entry);
    if (entry->data == address_of_(d.descriptor)) {
        d.word = entry;
        return entry;
    }
    return bind_to_entry(d, entry, false);
}

WordRecord* bind_to_entry(ExternDeclaration& d, WordRecord* entry, bool renamed)
{
    if (renamed && native_entry_raw(entry)) {
        WordRecord* w = raw_word_(d, d.word_name, native_entry_address(entry));
        return w ? bind_raw_(d, w) : nullptr;
    }
    Vocabulary* saved = current_vocabulary();
    if (d.space && !member_(d)) set_current_vocabulary(d.space);
    WordRecord* w = emit_entry_jump(d.word_name, address_of_(d.descriptor), entry, d.saveable);
    set_current_vocabulary(saved);
    if (!w) return nullptr;
    d.descriptor->name = word_name(w);
    d.descriptor->code = w->code;
    d.word = w;
    return w;
}

WordRecord* renamed_entry(const ExternDeclaration& d)
{
    return d.renamed_name ? find_native(d.renamed_name, member_(d) ? d.cls : 0, d.space) : nullptr;
}

/*
================
bind_renamed

A binding to an address gets a raw word named for the function (constructors and destructors
keep their names), numbered so that every such binding has its own.
================
*/
WordRecord* bind_renamed(ExternDeclaration& d)
{
    if (d.renamed_address) {
        char name[512];
        if (d.header == EXTERN_CTOR || d.header == EXTERN_DTOR) {
            std::snprintf(name, sizeof name, "%s", d.word_name);
        } else {
            const char* cls = member_(d) && type_record(d.cls) ? type_record(d.cls)->name : nullptr;
            if (cls) std::snprintf(name, sizeof name, "$%s$$%s$%u", d.name, cls, g_numeric_bindings++);
            else std::snprintf(name, sizeof name, "$%s$%u", d.name, g_numeric_bindings++);
        }
        WordRecord* w = raw_word_(d, name_intern(name), d.renamed_address);
        return w ? bind_raw_(d, w) : nullptr;
    }
    WordRecord* entry = renamed_entry(d);
    if (!entry) {
        if (member_(d)) vyn_error("old name of renamed native method '%T::%s is not found", d.cls, d.renamed_name);
        else vyn_error("old name of renamed C function %'s is not found", d.renamed_name);
        return nullptr;
    }
    d.old_name = entry;
    if (member_(d) || d.space) return bind_to_entry(d, entry, true);
    if (native_entry_raw(entry) && !entry->data) return bind_raw_(d, entry);
    return bind_to_entry(d, entry, true);
}

}  // namespace vyn
