/*
 * Turns function, type and variable records into script-like text in a caller's bounded buffer,
 * makes the names of temporaries and shows the console with its banner. The public printers wrap
 * the buffer in an Out, and private helpers append pieces to it; print_type is entered again for
 * table keys and for a method's class. Record addresses pass through record_ before they are read,
 * and walks along chains have a limit, so a damaged record shortens the text. The temporaries'
 * names come from counters that temp_names_reset starts over.
 */
#include "vyn/runtime/name_printing.h"

#include <cstdio>
#include <cstring>

#include "platform/memory_probe.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/message_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/script_conversions.h"
#include "vyn/runtime/type_records.h"
#include "vyn/support/console_debugger.h"
#include "vyn/support/console_host.h"

namespace vyn {

const char* const VYN_BANNER = "VYN System. Version1.7.69 (i386 Linux)";

namespace {

// Chains of types (elements, outer classes) longer than this are damaged: printing stops.
constexpr int kMaxChain = 32;

// Turns a stored address into a record pointer, or none when the address is too low or the whole
// record cannot be read. Since 0 also gives none, loops that step with record_ end at the last
// link without a separate test.
template <class T>
const T* record_(std::uint32_t address)
{
    return address > 0x100000 && orvel::platform::memory_readable(reinterpret_cast<const void*>(address), sizeof(T))
               ? reinterpret_cast<const T*>(address)
               : nullptr;
}

const char* text_(const char* text) { return text && orvel::platform::memory_readable(text, 1) ? text : nullptr; }

// A bounded writer: the text stays terminated, and writing past the end is dropped.
struct Out {
    // The place of the terminator, where the next piece starts; the printers return it so that a
    // caller can go on writing there.
    char* p;
    char* end;
    // An empty range gets no terminator, as there is no byte to hold it.
    Out(char* cursor, char* e) : p(cursor), end(e) { if (p < end) *p = 0; }
    void put(const char* text, std::size_t n)
    {
        if (p >= end) return;
        // One byte is kept for the NUL. With 8 bytes and "abc" already written, room is 8 - 3 - 1
        // = 4, so "defgh" is cut to "defg".
        std::size_t room = static_cast<std::size_t>(end - p) - 1;
        if (n > room) n = room;
        std::memcpy(p, text, n);
        p += n;
        *p = 0;
    }
    void put(const char* text) { if (text) put(text, std::strlen(text)); }
    // Takes over the terminator returned by a printer that wrote into this same buffer through an
    // Out of its own.
    void printed(char* terminator) { p = terminator; }
};

const char* record_name_(std::uint32_t record)
{
    const TypeRecord* t = record_<TypeRecord>(record);
    return t ? text_(t->name) : nullptr;
}

// An array-like kind is not enough: the name must also have '$' as its first or second character.
// A type with any other name is printed by that name. The test of name[0] keeps an empty name from
// being read past its NUL.
bool synthetic_(const TypeRecord* t)
{
    std::uint32_t kind = type_kind(t);
    const char* name = text_(t->name);
    bool array_like = (kind >= KIND_ARRAY && kind <= KIND_BITSET) || kind == KIND_TABLE;
    return array_like && name && (name[0] == '$' || (name[0] && name[1] == '$'));
}

void nested_name_(Out& out, const TypeRecord* t);

// A namespace opened inside another names the one around it by `outer`: its qualifier is the
// whole path ("N::M::").
void qualifier_(Out& out, std::uint32_t owner, const char* separator)
{
    const char* name = record_name_(owner);
    if (!name) return;
    const TypeRecord* t = record_<TypeRecord>(owner);
    // t cannot be null here, since record_name_ has just read the same record through record_.
    if ((t->flags & TYPE_KIND_MASK) == TYPE_KIND_NAMESPACE) nested_name_(out, t);
    else out.put(name);
    out.put(separator);
}

// "Outer::Inner": the outer classes (or namespaces) from the outermost.
void nested_name_(Out& out, const TypeRecord* t)
{
    const TypeRecord* chain[kMaxChain];
    int n = 0;
    // Collects the outer types from the inside out, and the loop below prints them backwards: for
    // Inner in Mid in Top the chain is Mid, Top and the text "Top::Mid::Inner". Meeting t or a
    // type already collected means the links form a ring, and the walk ends.
    for (const TypeRecord* o = record_<TypeRecord>(t->outer); o && n < kMaxChain; o = record_<TypeRecord>(o->outer)) {
        bool loop = o == t;
        for (int i = 0; i < n && !loop; ++i) loop = chain[i] == o;
        if (loop) break;
        chain[n++] = o;
    }
    while (n > 0) {
        out.put(text_(chain[--n]->name));
        out.put("::");
    }
    out.put(text_(t->name));
}

void type_(Out& out, std::uint32_t type)
{
    const TypeRecord* t = record_<TypeRecord>(type);
    if (!t) return;
    // The synthetic array and table types down to the named element type; each level puts its
    // "[index]" group in front of the suffix of the levels below.
    char suffix[512] = "";
    // A ring of element types would otherwise repeat its groups up to the depth limit.
    const TypeRecord* seen[kMaxChain];
    int depth = 0;
    while (synthetic_(t) && depth < kMaxChain) {
        bool loop = false;
        for (int i = 0; i < depth && !loop; ++i) loop = seen[i] == t;
        if (loop) break;
        seen[depth++] = t;
        char index[256] = "";
        if (type_kind(t) == KIND_TABLE) print_type(index, index + sizeof index, t->key_type);
        char joined[512];
        // For a table with key int whose elements are arrays of float, the suffix becomes "[int]"
        // and then "[][int]", which gives "float[][int]". The text is built in a second buffer
        // because snprintf may not read from the buffer it writes.
        std::snprintf(joined, sizeof joined, "[%s]%s", index, suffix);
        std::memcpy(suffix, joined, sizeof suffix);
        const TypeRecord* element = record_<TypeRecord>(t->element_type);
        // t then stays at the synthetic type, so the groups gathered so far are printed without an
        // element name.
        if (!element) break;
        t = element;
    }
    // The owner is that of the element type reached by the loop, not of the array type the caller
    // passed.
    qualifier_(out, t->owner, "::");
    if (type_kind(t) == KIND_FNC_PTR) {
        if (const char* name = text_(t->name)) out.put(demangle_function_name(name, 0));
    } else if (!synthetic_(t)) {
        nested_name_(out, t);
    }
    out.put(suffix);
}

void parameter_(Out& out, const ParameterRecord* p)
{
    // A rest parameter prints as the dots alone; its type and qualifiers are not looked at.
    if (p->flags & PARAM_REST) {
        out.put("...");
        return;
    }
    if (p->flags & ELEM_CONST) out.put("const ");
    // At most one of these words is printed; raw wins over strong, and strong over weak.
    if (p->flags & ELEM_RAW) out.put("raw ");
    else if (p->flags & ELEM_STRONG) out.put("strong ");
    else if (p->flags & ELEM_WEAK) out.put("weak ");
    type_(out, p->type);
}

// Calls each for up to 64 entries, so a list that links back to itself still ends. The first entry
// must already have been checked, as both callers do with record_; later ones are checked here.
template <class Each>
void parameters_(const ParameterRecord* first, Each each)
{
    int n = 0;
    for (const ParameterRecord* p = first; p && n < 64; p = record_<ParameterRecord>(reinterpret_cast<std::uint32_t>(p->next)), ++n)
        each(p);
}

}  // namespace

char* print_qualifier(char* cursor, char* end, std::uint32_t owner, const char* separator)
{
    Out out(cursor, end);
    qualifier_(out, owner, separator);
    return out.p;
}

char* print_type(char* cursor, char* end, std::uint32_t type)
{
    Out out(cursor, end);
    type_(out, type);
    return out.p;
}

char* print_variable(char* cursor, char* end, std::uint32_t variable)
{
    Out out(cursor, end);
    if (const IdentRecord* v = record_<IdentRecord>(variable)) {
        qualifier_(out, v->owner, "::");
        out.put(text_(v->name));
    }
    return out.p;
}

char* print_function(char* cursor, char* end, std::uint32_t function)
{
    Out out(cursor, end);
    const FunctionRecord* f = record_<FunctionRecord>(function);
    if (!f) return out.p;
    if (f->flags & FUNC_EXTERN) out.put("extern ");
    if (f->flags & FUNC_VIRTUAL) out.put("virtual ");
    else if ((f->flags & FUNC_STATIC) || (f->cls && (f->flags & FUNC_NO_THIS))) out.put("static ");   // conf5: a static method
    const ParameterRecord* results = record_<ParameterRecord>(reinterpret_cast<std::uint32_t>(f->results));
    // A single result is printed in front of the name, while several follow the parameter list
    // after " return ". A single result whose entry cannot be read prints nothing.
    if (f->result_count == 1 && results) {
        const TypeRecord* r = record_<TypeRecord>(results->type);
        if (r && type_kind(r) == KIND_VOID) {
            out.put("void ");
        } else {
            type_(out, results->type);
            out.put(" ");
        }
    } else if (f->result_count == 0 && (f->flags & FUNC_OPEN_RESULTS)) {
        out.put("... ");
    }
    const TypeRecord* cls = record_<TypeRecord>(f->cls);
    const char* name = text_(f->name);
    // A function of a namespace is stored as "$name$$N::M$": demangled, it names its namespaces
    // already, from the outermost.
    bool owner_shown = !cls && name && std::strstr(demangle_function_name(name, 0), "::");
    // print_type writes the class's own owner. Printing the function's owner as well when the two
    // are the same would give "N::N::C::f" instead of "N::C::f".
    if ((!cls || cls->owner != f->owner) && !owner_shown) qualifier_(out, f->owner, "::");
    if (cls) {
        out.printed(print_type(out.p, out.end, f->cls));
        out.put("::");
    }
    if (name) out.put(demangle_function_name(name, f->cls));
    if (!(f->flags & FUNC_NO_PARAMETERS)) {
        out.put("(");
        int n = 0;
        // Set once a '...' entry has been printed, so that descriptor bit 0x2000 does not add a
        // second one.
        bool rest = false;
        const ParameterRecord* first = record_<ParameterRecord>(reinterpret_cast<std::uint32_t>(f->parameters));
        parameters_(first, [&](const ParameterRecord* p) {
            // Leaves before n is counted, so the next parameter gets no comma in front and a
            // method with only `this` counts as having none.
            if (p == first && parameter_is_this(p)) return;   // a script method's `this` too
            if (n++) out.put(", ");
            parameter_(out, p);
            rest = rest || (p->flags & PARAM_REST);
        });
        // conf5: a script function's '...' (descriptor bit 0x2000) has no parameter entry of its own.
        if (n && !rest && (f->flags & 0x2000)) out.put(", ...");
        else if (!n) out.put(f->flags & (FUNC_VARIADIC | 0x2000) ? "..." : "void");
        out.put(")");
    }
    if (f->result_count > 1) {
        out.put(" return ");
        int n = 0;
        parameters_(results, [&](const ParameterRecord* p) {
            if (n++) out.put(", ");
            if (p->flags & PARAM_REST) out.put("...");
            else type_(out, p->type);
        });
    }
    return out.p;
}

namespace {

std::uint32_t g_global_temporaries = 0;
std::uint32_t g_local_temporaries = 0;

// The text is built on the stack and interned, so the pointer returned outlives this call.
const char* temp_name_(const char* format, std::uint32_t n)
{
    char text[32];
    std::snprintf(text, sizeof text, format, n);
    return name_intern(text);
}

}  // namespace

const char* temp_local_name()
{
    auto* f = reinterpret_cast<FunctionRecord*>(compiler_services().current_function());
    // A reference, so the increment below lands in the function's record or in the runtime's
    // counter. A function's numbers are thus not moved by the temporaries of another.
    std::uint32_t& counter = f && record_<FunctionRecord>(reinterpret_cast<std::uint32_t>(f)) ? f->temporaries : g_local_temporaries;
    return temp_name_("L$%d", counter++);
}

const char* temp_global_name() { return temp_name_("G$%d", g_global_temporaries++); }

// Draws from the same counter as temp_global_name, so until a reset a number taken here does not
// turn up in a "G$" name.
std::uint32_t temp_global_number() { return g_global_temporaries++; }

// Clears the runtime's two counters only; those kept in function records go on from where they
// are.
void temp_names_reset() { g_global_temporaries = g_local_temporaries = 0; }

void console_show()
{
    keyboard_start(nullptr);
    // Without a console the screen layer and scrolling are left out, yet the console is still
    // marked as shown.
    if (!console_missing()) {
        screen_start(nullptr);
        console_set_autoscroll(1);   // prints past the last row scroll the program's console
    }
    set_console_shown(true);
}

void banner_show()
{
    static bool shown = false;   // once per run
    // Runs on each call, even after the banner has been printed; only the line itself is held
    // back.
    console_show();
    if (shown) return;
    shown = true;
    console_switch(1);
    console_printf("%s\n", VYN_BANNER);
}

}  // namespace vyn
