// Creation of script objects: allocation by kind, constructor matching over a class's own and
// inherited constructors, the runs of initialisers and constructors, `new` by name, attaching
// native objects and the native service vynNew.
#include "vyn/runtime/machine/object_creation.h"

#include <cstring>

#include "platform/memory_probe.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/object_deletion.h"
#include "vyn/runtime/print_words.h"
#include "vyn/runtime/rest_arguments.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/script_values.h"
#include "vyn/runtime/value_parsing.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

// Stands for "no fit". Callers test cost < kNoMatch strictly, so a match holding exactly this
// value counts as empty.
constexpr float kNoMatch = 2147483648.0f;
constexpr int kMaxArguments = 32;
enum : std::uint32_t {
    TYPE_UNIVERSAL = 0x10000000, DESC_INITIALISER = 0x400, DESC_OPEN = 0x3800, DESC_NATIVE_THIS = 0x8000,
    DESC_PASS_COUNT = 0x10000, COUNTED_BITS = 0x8421, INDIRECT_BIT = 0x40000000,
};

// The class whose constructors are being searched or run, 0 outside that. vyn_construct ends by
// setting it to 0, so a creation nested in a constructor would lose the outer class if creating_
// did not put it back.
std::uint32_t g_constructing = 0;
// Null selects default_cost_.
ArgumentCost  g_cost = nullptr;

// The argument block as popped: per argument its type, flag word and one or two value cells.
struct Arguments {
    // 0 to kMaxArguments once pop_arguments_ is through; index 0 is the first argument, which lies
    // nearest the top of the stack.
    int           count;
    int           cells;   // value cells
    std::uint32_t types[kMaxArguments];
    std::uint32_t flags[kMaxArguments];
    std::uint32_t values[kMaxArguments][2];   // low, high
    bool          wide[kMaxArguments];
};

// One construction's choice: the cost (kNoMatch: none), the entry and the class that owns it.
struct ConstructorMatch {
    float                 cost;
    const MethodEntry*    entry;
    // The class handed to find_constructor_, even when the entry was found on one of its origins;
    // vyn_construct compares it with the bases.
    std::uint32_t         owner;
};

bool readable_(std::uint32_t address, std::uint32_t size)
{
    // The bound comes first, so null and small integers are turned down without a probe of memory.
    return address > 0x100000 && orvel::platform::memory_readable(reinterpret_cast<const void*>(address), size);
}

const TypeRecord* record_(std::uint32_t type) { return readable_(type, sizeof(TypeRecord)) ? type_record(type) : nullptr; }

bool wide_kind_(std::uint32_t kind) { return kind == KIND_UINT64 || kind == KIND_INT64 || kind == KIND_DOUBLE || kind == KIND_UNIV64; }

// Used while no other cost function is set. Equal types cost 0, and a pair that fits in neither
// way gives 0x80000000, which candidate_cost_ reads as a refusal of the whole constructor. The
// counters stay untouched.
std::uint32_t default_cost_(std::uint32_t parameter, std::uint32_t, std::uint32_t argument, std::uint32_t, std::uint32_t*)
{
    if (parameter == argument) return 0;
    const TypeRecord* p = record_(parameter);
    return p && type_kind(p) == KIND_UNIV ? 1u : 0x80000000u;
}

// Takes the block from the top down: the count, a flag word and a type for each argument, then the
// values. For an Int32 and a Double that is 1 + 4 + 3 = 8 cells.
void pop_arguments_(Arguments& a)
{
    a.count = static_cast<int>(pop_cell());
    // The check must come before the loops, since each array in Arguments has 32 places.
    if (a.count < 0 || a.count > kMaxArguments) {
        vyn_error("incorrect number of arguments (%d) in 'new'", a.count);
        a.count = 0;
        return;
    }
    a.cells = 0;
    for (int i = 0; i < a.count; ++i) {
        a.flags[i] = pop_cell();
        a.types[i] = pop_cell();
        const TypeRecord* t = record_(a.types[i]);
        a.wide[i] = t && (wide_kind_(type_kind(t)) || (t->flags & 0x2000));
        a.cells += a.wide[i] ? 2 : 1;
    }
    // The values lie below all the types, because a value's width must be known before it can be
    // popped. The low cell of a wide value is on top of its high one.
    for (int i = 0; i < a.count; ++i) {
        a.values[i][0] = pop_cell();
        a.values[i][1] = a.wide[i] ? pop_cell() : 0;
    }
}

// The parameters of a descriptor without its `this`.
const ParameterRecord* parameters_(const FunctionRecord* f)
{
    // Just the first parameter is tested, by flag or by name. Counts and indexes taken from this
    // list therefore leave out the object, which call_constructor_ pushes on its own.
    const ParameterRecord* p = f ? f->parameters : nullptr;
    if (p && ((p->flags & PARAM_THIS) || (p->name && std::strcmp(p->name, "this") == 0))) p = p->next;
    return p;
}

int parameter_count_(const FunctionRecord* f)
{
    int n = 0;
    // The limit of 256 ends the walk even on a list that loops. A listed rest parameter is counted
    // here, unlike in fixed_parameter_count_.
    for (const ParameterRecord* p = parameters_(f); p && n < 256; p = p->next) ++n;
    return n;
}

// The parameters before the rest part: a Rest32 or Rest64 parameter, or the '...' marker of a
// function that lists one (a script function's list ends at its last fixed parameter).
int fixed_parameter_count_(const FunctionRecord* f)
{
    int n = 0;
    for (const ParameterRecord* p = parameters_(f); p && n < 256 && !(p->flags & PARAM_REST); p = p->next) ++n;
    return n;
}

// The name of an entry ({length, characters}), "" when it has none.
const char* entry_name_(const MethodEntry* e) { return e->name ? reinterpret_cast<const char*>(e->name + 1) : ""; }

// A listed constructor name matches the candidate's own name, or its generated form "$" listed
// "$$" constructing class "$"...
bool listed_(const MethodEntry* candidate, const MethodEntry* list)
{
    // No list means no restriction, so each candidate passes.
    if (!list) return true;
    const char* own = entry_name_(candidate);
    const TypeRecord* c = record_(g_constructing);
    const char* cls = c && c->name ? c->name : "";
    for (const MethodEntry* l = list; l; l = l->next) {
        const char* listed = entry_name_(l);
        if (std::strcmp(own, listed) == 0) return true;
        // With "Init" listed and class "Box" (n = 4, k = 3) the name must begin "$Init$$Box$": the
        // marks are tested at 0, 5, 6 and 10, and the class name from 7. Each test runs after the
        // one before has matched, so a shorter name is not read past its end.
        std::size_t n = std::strlen(listed), k = std::strlen(cls);
        if (own[0] == '$' && std::strncmp(own + 1, listed, n) == 0 && own[1 + n] == '$' && own[2 + n] == '$' &&
            std::strncmp(own + 3 + n, cls, k) == 0 && own[3 + n + k] == '$')
            return true;
    }
    return false;
}

// Parameters from the first default on may be left out.
bool defaulted_(const FunctionRecord* f) { return (f->flags & FUNC_DEFAULTS) && f->defaults && f->first_default >= 0; }

// Rates how well the arguments fit, lower being better: the worst single argument, plus a penalty
// for an inexact count, plus an average of the weighted conversions. kNoMatch means the
// constructor cannot take them.
float candidate_cost_(const FunctionRecord* f, const Arguments& a)
{
    int params = parameter_count_(f);
    float penalty = 0;
    // Arguments past the fixed parameters of a '...' function are its rest arguments.
    int fixed = f->flags & FUNC_ELLIPSIS ? fixed_parameter_count_(f) : a.count;
    // An open function has a lower limit and no upper one: with three parameters it takes two
    // arguments or more, or, under FUNC_ELLIPSIS, at least its fixed ones.
    if (f->flags & DESC_OPEN) {
        if (a.count < (f->flags & FUNC_ELLIPSIS ? fixed : params - 1)) return kNoMatch;
        penalty = 0.25f;
    } else if (defaulted_(f)) {
        // With first_default 1 and three parameters, one to three arguments pass. The 0.25 then
        // lets a constructor of the exact count win where the arguments fit both equally well.
        if (a.count < f->first_default || a.count > params) return kNoMatch;
        penalty = 0.25f;
    } else if (a.count != params) {
        return kNoMatch;
    }
    // The penalty is dropped too when there are no arguments, so the first constructor that
    // accepts none costs 0 and ends the search in find_constructor_.
    if (!a.count) return 0;
    std::uint32_t counters[6] = {};
    std::uint32_t largest = 0;
    const ParameterRecord* p = parameters_(f);
    const ParameterRecord* last = p;
    std::uint32_t univ = compiler_services().type_named("Univ");
    for (int i = 0; i < a.count; ++i) {
        // Once the list has run out, its last parameter stands for the arguments still to come; a
        // function with no parameters at all has them rated against Univ.
        if (p) last = p;
        const ParameterRecord* param = p ? p : last;
        std::uint32_t ptype = param ? param->type : univ;
        std::uint32_t pflags = param ? param->flags : 0;
        std::uint32_t pk = type_kind(record_(ptype));
        // Rest arguments are rated against Univ, whatever type the rest parameter declares.
        if (pk == KIND_REST32 || pk == KIND_REST64 || (pflags & PARAM_REST) || i >= fixed) {
            ptype = univ;
            pflags = 0;
        }
        std::uint32_t atype = a.types[i];
        std::uint32_t ak = type_kind(record_(atype));
        // A Univ or Int32 argument whose cells are zero is given the parameter's own type, so a
        // plain 0 can be passed where an object or a text is expected.
        if ((ak == KIND_UNIV || ak == KIND_INT32) && a.values[i][0] == 0 && a.values[i][1] == 0) atype = ptype;
        std::uint32_t code = (g_cost ? g_cost : default_cost_)(ptype, pflags, atype, a.flags[i], counters);
        // One argument that does not fit rules out the constructor, however well the others match.
        if (code >= 0x80000000u) return kNoMatch;
        code &= ~COUNTED_BITS;
        if (code > largest) largest = code;
        if (p) p = p->next;
    }
    // For two arguments with a largest code of 2, a penalty of 0.25 and counters {1, 1, 0, 0, 0,
    // 0}, the weights give 0.2 + 1 = 1.2, halved to 0.6, and the cost is 2.85.
    float weighted = 0.2f * float(counters[0]) + float(counters[1]) + 2.0f * float(counters[2]) + 3.0f * float(counters[3]) +
                     4.0f * float(counters[4]) + float(counters[5]);
    return float(largest) + penalty + weighted / float(a.count);
}

// Finds the cheapest constructor of a class, looking through its own list and then along its chain
// of origins, at most 64 deep. A non-null names list admits just the constructors it mentions, and
// listed_ needs g_constructing set for that.
void find_constructor_(std::uint32_t cls, ConstructorMatch& m, const Arguments& a, const MethodEntry* names)
{
    m.cost = kNoMatch;
    m.entry = nullptr;
    m.owner = 0;
    int depth = 0;
    for (const TypeRecord* t = record_(cls); t && depth < 64; t = record_(t->origin), ++depth) {
        for (const MethodEntry* e = t->constructors; e; e = e->next) {
            const auto* f = reinterpret_cast<const FunctionRecord*>(e->descriptor);
            // Initialisers are no candidates, since run_initialisers_ runs them whatever the
            // arguments are.
            if (!(e->flags & METHOD_CONSTRUCTOR) || (e->flags & METHOD_EXCLUDED) || !f || (f->flags & DESC_INITIALISER)) continue;
            if (names && !listed_(e, names)) continue;
            float cost = candidate_cost_(f, a);
            // On equal cost the earlier entry stays. As the cost starts at kNoMatch, a constructor
            // that does not fit is not stored either.
            if (cost >= m.cost) continue;
            m.cost = cost;
            m.entry = e;
            m.owner = cls;
            // No cost is below 0, so nothing further along could replace this one.
            if (cost == 0) return;
        }
    }
}

// The bits of an integer kind, as the conversion words take them.
int integer_width_(std::uint32_t k)
{
    switch (k) {
    case KIND_BIT: case KIND_UINT8: case KIND_INT8: case KIND_UCHAR: case KIND_CHAR: case KIND_BOOL8: return 8;
    case KIND_UINT16: case KIND_INT16: return 16;
    case KIND_UINT64: case KIND_INT64: return 64;
    // Kinds not named above count as 32 bits, KIND_INT32 and KIND_BOOL among them.
    default: return 32;
    }
}

std::uint32_t text_address_(const char* name) { return reinterpret_cast<std::uint32_t>(name); }

// A number as a new String, or as an interned CString for `name`: the words a call converts with.
std::uint32_t number_text_(std::uint32_t kind, const std::uint32_t in[2], bool name)
{
    // The cells hold the bits of the number, so they are copied into a float or double and not
    // converted as integers. A float is widened so that one pair of routines serves both kinds.
    if (kind == KIND_FLOAT || kind == KIND_DOUBLE) {
        double d;
        if (kind == KIND_FLOAT) {
            float f;
            std::memcpy(&f, in, 4);
            d = f;
        } else {
            std::memcpy(&d, in, 8);
        }
        return name ? text_address_(double_to_name(d)) : double_to_string(d);
    }
    int width = integer_width_(kind);
    if (width == 64) {
        // The low cell comes first in memory, as a little-endian 64-bit value needs: cells {0, 1}
        // are 4294967296.
        std::uint64_t v;
        std::memcpy(&v, in, 8);
        if (kind == KIND_UINT64) return name ? text_address_(uint64_to_name(v)) : uint64_to_string(v);
        return name ? text_address_(int64_to_name(std::int64_t(v))) : int64_to_string(std::int64_t(v));
    }
    if (width == 32 && (kind == KIND_UINT32 || kind == KIND_BOOL)) return name ? text_address_(uint_to_name(in[0])) : uint_to_string(in[0]);
    std::int32_t v = width == 8 ? std::int8_t(in[0]) : width == 16 ? std::int16_t(in[0]) : std::int32_t(in[0]);
    return name ? text_address_(int_to_name(v)) : int_to_string(v);
}

// A text parsed as a number of the kind, cut to its width.
void text_number_(std::uint32_t kind, std::uint32_t text, std::uint32_t out[2])
{
    // Clears the high cell for the one-cell kinds; the 64-bit and double branches overwrite both.
    out[1] = 0;
    if (kind == KIND_FLOAT) {
        float f = static_cast<float>(number_parse_float(text));
        std::memcpy(out, &f, 4);
    } else if (kind == KIND_DOUBLE) {
        double d = number_parse_float(text);
        std::memcpy(out, &d, 8);
    } else if (int width = integer_width_(kind); width == 64) {
        std::int64_t v = number_parse_int64(text);
        std::memcpy(out, &v, 8);
    } else {
        std::uint32_t v = static_cast<std::uint32_t>(number_parse_int(text));
        // A text of "300" read for an 8-bit kind becomes 300 & 0xFF = 44. The bits above the width
        // are left zero, not filled with the sign.
        out[0] = width == 8 ? v & 0xFF : width == 16 ? v & 0xFFFF : v;
    }
}

// A value of one kind as another, as a call converts its arguments: numbers between their kinds,
// numbers to and from texts (String or CString), a String to a CString and back; other values
// pass unchanged.
void convert_(std::uint32_t from_type, std::uint32_t to_type, const std::uint32_t in[2], std::uint32_t out[2], bool* wide)
{
    std::uint32_t from = type_kind(record_(from_type)), to = type_kind(record_(to_type));
    // The unchanged value is the starting answer, so the early returns below need not set it. The
    // caller pushes out[1] when wide comes back true.
    out[0] = in[0];
    out[1] = in[1];
    *wide = wide_kind_(from);
    auto real = [](std::uint32_t k) { return k == KIND_FLOAT || k == KIND_DOUBLE; };
    // Relies on the order of the kind numbers: a kind placed inside either range is treated as an
    // integer here.
    auto integer = [](std::uint32_t k) { return (k >= KIND_BIT && k <= KIND_INT64) || (k >= KIND_UCHAR && k <= KIND_ENUM); };
    auto number = [&](std::uint32_t k) { return real(k) || integer(k); };
    auto text = [](std::uint32_t k) { return k == KIND_CSTRING || k == KIND_STRING; };
    if (from == to) return;
    if (number(from) && text(to)) {
        // A text is one cell, so a 64-bit or double source shrinks from two cells to one.
        out[0] = number_text_(from, in, to == KIND_CSTRING);
        out[1] = 0;
        *wide = false;
        return;
    }
    if (text(from) && number(to)) {
        text_number_(to, in[0], out);
        *wide = wide_kind_(to);
        return;
    }
    if (text(from) && text(to)) {
        // The target decides the routine: a CString comes from value_to_name, a String from
        // cstring_intern. Both results are one cell.
        out[0] = text_address_(to == KIND_CSTRING ? value_to_name(in[0]) : cstring_intern(in[0]));
        return;
    }
    // Objects and other kinds that are neither number nor text go through as they came, without a
    // check against the parameter.
    if (!number(from) || !number(to)) return;
    // All numbers pass through one wide type. Where long double has a 64-bit significand, as on
    // x87, it holds each 64-bit integer exactly, while a double would round above 2 to the 53rd.
    long double v;
    if (from == KIND_DOUBLE) {
        double d;
        std::memcpy(&d, in, 8);
        v = d;
    } else if (from == KIND_FLOAT) {
        float f;
        std::memcpy(&f, in, 4);
        v = f;
    } else if (from == KIND_INT64 || from == KIND_UINT64) {
        std::int64_t i;
        std::memcpy(&i, in, 8);
        v = from == KIND_UINT64 ? static_cast<long double>(static_cast<std::uint64_t>(i)) : static_cast<long double>(i);
    } else if (from == KIND_UINT32 || from == KIND_UINT16 || from == KIND_UINT8) {
        // Read as unsigned: 0xFFFFFFFF of KIND_UINT32 becomes 4294967295 here, while the signed
        // branch below would make it -1.
        v = in[0];
    } else {
        v = static_cast<std::int32_t>(in[0]);
    }
    *wide = wide_kind_(to);
    if (to == KIND_DOUBLE) {
        double d = static_cast<double>(v);
        std::memcpy(out, &d, 8);
    } else if (to == KIND_FLOAT) {
        float f = static_cast<float>(v);
        std::memcpy(out, &f, 4);
        out[1] = 0;
    } else if (to == KIND_INT64 || to == KIND_UINT64) {
        std::int64_t i = static_cast<std::int64_t>(v);
        std::memcpy(out, &i, 8);
    } else {
        // The step through 64 bits lets both signed and unsigned targets share this line:
        // 3000000000.0 keeps its value and -1.0 becomes 0xFFFFFFFF.
        out[0] = static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
        out[1] = 0;
    }
}

// Runs code under its own guard: an error inside the constructor has been reported; it goes on
// to the enclosing guard (the creation's).
// An error already reported goes on to the innermost guard there is.
void rethrow_(int code)
{
    vyn_guard_rethrow(code);
}

void run_code_(std::uint32_t code)
{
    // run_word answers 0 for a normal end; any other result is the error code to hand on.
    if (int result = run_word(code)) rethrow_(result);
}

// A constructor or initialiser that returns the native `this' leaves it in payload word 0.
void take_native_this_(const FunctionRecord* f, std::uint32_t object, std::uint32_t before)
{
    // The data stack grows downwards, so a pointer below the mark means the code left a cell.
    // Without DESC_NATIVE_THIS that cell stays on the stack, and vyn_construct counts it.
    if (vyn_saved_dp < before && f && (f->flags & DESC_NATIVE_THIS) && object) *reinterpret_cast<std::uint32_t*>(object) = pop_cell();
}

void run_initialisers_(std::uint32_t cls, std::uint32_t object)
{
    const TypeRecord* t = record_(cls);
    // Walks the class's own list in order, neither its bases nor its origins; vyn_construct calls
    // this once for each base and once for the class.
    for (const MethodEntry* e = t ? t->constructors : nullptr; e; e = e->next) {
        const auto* f = reinterpret_cast<const FunctionRecord*>(e->descriptor);
        if ((e->flags & METHOD_EXCLUDED) || !f || !(f->flags & DESC_INITIALISER) || !e->code) continue;
        // The mark must be taken before the object is pushed. From 0x1000, the push leads to
        // 0xFFC, and code that swaps the object for a result also ends at 0xFFC: below 0x1000, but
        // not below a mark taken after the push.
        std::uint32_t before = vyn_saved_dp;
        if (!(f->flags & FUNC_NO_THIS)) push_cell(object);
        run_code_(e->code);
        take_native_this_(f, object, before);
    }
}

// Lays out the stack for the chosen constructor, deepest first: rest arguments, defaults for the
// parameters left out, the given arguments, the object and, if asked for, the cell count. Then it
// runs the code and stores a returned native `this'.
void call_constructor_(ConstructorMatch& m, std::uint32_t object, const Arguments& a)
{
    // An empty match is normal: vyn_construct calls this for the class's own constructor even when
    // a base supplied the fit, or none was needed.
    if (!(m.cost < kNoMatch) || !m.entry) return;
    const auto* f = reinterpret_cast<const FunctionRecord*>(m.entry->descriptor);
    std::uint32_t before = vyn_saved_dp;
    const ParameterRecord* params[kMaxArguments] = {};
    const ParameterRecord* p = parameters_(f);
    for (int i = 0; i < a.count; ++i) {
        params[i] = p;
        if (p && p->next) p = p->next;
    }
    // A script constructor with '...' takes the arguments past its fixed parameters as they are,
    // under the count of their cells, as every call of such a function passes them, and drops
    // both at its exit. One with a Rest32 or Rest64 parameter takes them as one array in its place.
    bool counted = function_drops_rest_cells(f->flags);
    bool packed = function_takes_rest_array(f->flags);
    // The number of places that defaults may fill; the rest array has been pushed separately and
    // must not get one.
    int listed = packed ? fixed_parameter_count_(f) : parameter_count_(f);
    // Arguments from this index on are rest arguments. With fewer arguments than fixed parameters
    // it falls back to a.count, and there is no rest.
    int fixed = (counted || packed) && fixed_parameter_count_(f) < a.count ? fixed_parameter_count_(f) : a.count;
    int cells = 0;
    auto push_argument = [&](int i) {
        std::uint32_t out[2];
        bool wide = a.wide[i];
        // Rest arguments keep their own type and width; the others are converted to the
        // parameter's type, which may change the number of cells they take.
        if (i < fixed && params[i] && !(params[i]->flags & PARAM_REST)) convert_(a.types[i], params[i]->type, a.values[i], out, &wide);
        else out[0] = a.values[i][0], out[1] = a.values[i][1];
        // The high cell goes first, so the low one ends up on top.
        if (wide) push_cell(out[1]);
        push_cell(out[0]);
        cells += wide ? 2 : 1;
    };
    if (counted) {
        // With one fixed parameter and the arguments (Int32, Double, Int32), the rest takes 1 + 2
        // = 3 cells and a 3 is pushed above them. That count cell is itself included in cells,
        // which is then 4.
        for (int i = a.count - 1; i >= fixed; --i) push_argument(i);
        push_cell(static_cast<std::uint32_t>(cells));
        ++cells;
    }
    if (packed) {
        const ParameterRecord* rest = rest_array_parameter(f);
        // The array is pushed even when there are no arguments for it, with a null source and a
        // length of 0, because the constructor has a parameter in that place.
        push_cell(rest_array_new(rest ? rest->type : 0, fixed < a.count ? a.values[fixed] : nullptr, a.count - fixed));
        ++cells;
    }
    // Parameters left out take their default values (the last first, as arguments are pushed).
    if (defaulted_(f))
        for (int i = listed - 1; i >= a.count; --i) {
            std::uint32_t out[2] = {};
            bool wide = false;
            if (!compiler_services().default_argument(f, i, out, &wide)) return;
            if (wide) push_cell(out[1]);
            push_cell(out[0]);
            cells += wide ? 2 : 1;
        }
    // The first argument goes last: for one-cell arguments 7 and 9 the stack reads object, 7, 9
    // from the top, once the object has been pushed.
    for (int i = fixed - 1; i >= 0; --i) push_argument(i);
    bool with_this = !(f->flags & FUNC_NO_THIS);
    if (with_this) push_cell(object);
    // The object's cell is counted, the count's own cell is not.
    if (f->flags & DESC_PASS_COUNT) push_cell(static_cast<std::uint32_t>(cells + (with_this ? 1 : 0)));
    // An entry without code of its own uses that of its word. When neither has any, nothing is
    // run.
    std::uint32_t code = m.entry->code ? m.entry->code : m.entry->word ? m.entry->word->code : 0;
    if (code) run_code_(code);
    take_native_this_(f, object, before);
}

// Runs work with deletions off and the constructing class kept: both come back on every way
// out (a script throw caught outside the creation included); an error goes on to the enclosing
// guard afterwards.
struct CreationGuard {
    ErrorGuard    guard;   // first: the abandon hook gets its address
    bool          creating;
    std::uint32_t constructing;
};

void creation_restore_(const CreationGuard& g)
{
    deletion_state().creating = g.creating;
    g_constructing = g.constructing;
}

// The cast holds because guard is the first member of CreationGuard; moving it would make this
// restore from the wrong address.
void creation_abandoned_(ErrorGuard* guard) { creation_restore_(*reinterpret_cast<CreationGuard*>(guard)); }

template <class Work>
std::uint32_t creating_(Work work)
{
    DeletionState& d = deletion_state();
    // The old values must be saved before creating is set. A nested creation thus saves true and
    // leaves deletions off for the one around it.
    CreationGuard g{{}, d.creating, g_constructing};
    d.creating = true;
    ErrorGuard& guard = g.guard;
    guard.abandoned = creation_abandoned_;
    if (int code = VYN_GUARD(GUARD_RUN, guard)) {
        // State goes back before the error travels on, so the enclosing guard finds deletions and
        // the constructing class as they were before this creation.
        creation_restore_(g);
        rethrow_(code);
        return 0;
    }
    std::uint32_t result = work();
    // The guard is taken off before the state is restored and the result returned, since it lives
    // in this stack frame.
    vyn_guard_pop(GUARD_RUN, &guard);
    creation_restore_(g);
    return result;
}

std::uint32_t type_by_name_(const char* chars, int length)
{
    WordRecord* w = length >= 0 ? word_lookup(chars, length) : nullptr;
    std::uint32_t kind = w ? w->flags & WORD_KIND_MASK : 0;
    // A dictionary word of kind 11 to 19 names a type directly; any other word, or none, leaves
    // the search to the compiler's lookup.
    if (w && kind >= 11 && kind <= 19) return w->data & TYPE_ADDRESS_MASK;
    char name[256];
    // The characters come with a length and no promised end mark, so they are copied and
    // terminated. A name of 256 characters or more yields 0, the answer for an unknown type.
    if (length < 0 || length >= int(sizeof name)) return 0;
    std::memcpy(name, chars, std::size_t(length));
    name[length] = 0;
    return compiler_services().type_named(name);
}

}  // namespace

std::uint32_t constructing_class() { return g_constructing; }

// Returns the function in use before, so that a caller can put it back; null brings default_cost_
// back.
ArgumentCost set_argument_cost(ArgumentCost cost)
{
    ArgumentCost old = g_cost;
    g_cost = cost;
    return old;
}

/*
================
vyn_alloc_object
================
*/
std::uint32_t vyn_alloc_object(std::uint32_t type, std::uint32_t flags)
{
    const TypeRecord* t = record_(type);
    if (!t) {
        static const char kFormat[] = "call \"new\" with bad type address(0x%08x)\n";
        const std::uint32_t cells[3] = {reinterpret_cast<std::uint32_t>(kFormat), 1, type};
        print_word(PRINT_CONSOLE, cells, 3);
        type = compiler_services().type_named("Undef");
        t = record_(type);
    }
    // Just the two area bits of the flags are handed to the allocator.
    std::uint32_t area = flags & (TYPE_AREA_FUNCTION | TYPE_AREA_TASK);
    // Sizes are written as header plus payload: 8 bytes lie before the address an object is known
    // by, so a Double takes 8 + 8 = 16. That is why object - 8 reaches the header words.
    switch (type_kind(t)) {
    case KIND_UINT64: case KIND_INT64: case KIND_DOUBLE: case KIND_UNIV64: case KIND_TABLE:
        return new_fixed(type, 8 + 8, area);
    case KIND_PTR:
        return new_fixed(type, 8 + 4, area);
    case KIND_CLASS:
    case KIND_TASK:
        if (type_kind(t) == KIND_TASK && !(t->flags & TYPE_TASK_DATA)) return reinterpret_cast<std::uint32_t>(vynTskNew());
        // Such a class gets a plain payload of 16 bytes in place of an instance with its members;
        // for an external class, word 0 of it holds the native address.
        if (t->flags & (std::uint32_t(TYPE_EXTERN) | std::uint32_t(TYPE_UNIVERSAL))) return new_fixed(type, 8 + 16, area);
        return new_instance(type, area);
    case KIND_LIST: {
        std::uint32_t object = new_fixed(type, 8 + 16, area);
        // The list carries its element type in payload word 3, and its header is marked for
        // finalising when the elements' type is.
        reinterpret_cast<std::uint32_t*>(object)[3] = t->element_type;
        const TypeRecord* e = record_(t->element_type);
        if (e && (e->flags & TYPE_FINALISE)) obj_words(object - 8)[0] |= OBJ_FINALISE;
        return object;
    }
    case KIND_TEXT_FILE: case KIND_BIN_FILE:
        return new_fixed(type, 8 + 20, area);
    case KIND_LOG_VAR:
        return new_fixed(type, 8 + 16, area);
    default:
        if (t && (t->flags & TYPE_ARRAY)) {
            std::int32_t size = static_cast<std::int32_t>(t->size);
            // An array with a count and a positive size holds its elements in the block: a size of
            // 40 makes 48 bytes. Any other array gets a payload of 16.
            return new_fixed(type, 8 + (t->count && size > 0 ? std::uint32_t(size) : 16u), area);
        }
        return new_fixed(type, 8 + 4, area);
    }
}

/*
================
vyn_construct

The class's own constructors first; without a fit, the first base (in base-list order) whose
constructors fit, restricted by the class's `using` list. Initialisers and constructors then run
from the last base to the first, the class's own last.
================
*/
int vyn_construct(std::uint32_t object)
{
    Arguments a{};
    // The block is popped before any test, so an object that is null or not of a class still has
    // its arguments removed.
    pop_arguments_(a);
    std::uint32_t cls = object ? compiler_services().object_type(object) : 0;
    const TypeRecord* t = record_(cls);
    if (!t || !(t->flags & TYPE_CLASS)) return 0;
    // Marked after the arguments are gone, so that the difference at the end counts just what the
    // constructors left.
    std::uint32_t start = vyn_saved_dp;
    ConstructorMatch own{}, inherited{kNoMatch, nullptr, 0};
    g_constructing = 0;
    find_constructor_(cls, own, a, nullptr);
    if (!(own.cost < kNoMatch)) {
        for (const BaseEntry* b = t->bases; b; b = b->next) {
            g_constructing = b->base;
            // g_constructing is already the base here, because listed_ builds the generated names
            // from it.
            find_constructor_(b->base, inherited, a, t->imported);
            if (inherited.cost < kNoMatch) break;
        }
    }
    // Without arguments a missing constructor is no error; the initialisers alone then set up the
    // object.
    if (!(own.cost < kNoMatch) && !(inherited.cost < kNoMatch) && a.count > 0) {
        g_constructing = 0;
        vyn_error("ctor with %d parameters not found in class %'T", a.count, cls);
        return 0;
    }
    const BaseEntry* last = t->bases_last;
    for (const BaseEntry* b = last; b; b = b->previous) {
        g_constructing = b->base;
        run_initialisers_(b->base, object);
        // The inherited constructor runs right after the initialisers of the first related base
        // met on the way. Setting its cost to kNoMatch keeps it from running again for another
        // one.
        if (inherited.cost < kNoMatch && types_related(inherited.owner, b->base)) {
            call_constructor_(inherited, object, a);
            inherited.cost = kNoMatch;
        }
    }
    g_constructing = cls;
    run_initialisers_(cls, object);
    call_constructor_(own, object, a);
    int cells = static_cast<int>((start - vyn_saved_dp) / 4);
    // By now payload word 0 must hold the native address, put there by take_native_this_ or,
    // before the constructors ran, by vyn_attach.
    if (type_kind(t) == KIND_CLASS && (t->flags & TYPE_EXTERN) && *reinterpret_cast<std::uint32_t*>(object) == 0) {
        g_constructing = 0;
        vyn_error("attempt to create object of external class %'s with no external constructors defined or constructor has not returned actual `this' value",
                  t->name ? t->name : "");
    }
    g_constructing = 0;
    return cells;
}

std::uint32_t vyn_new_object(std::uint32_t type, std::uint32_t flags)
{
    return creating_([&]() -> std::uint32_t {
        std::uint32_t object = vyn_alloc_object(type, flags);
        int cells = vyn_construct(object);
        std::uint32_t result = object;
        // A cell left by the constructors becomes the result in place of the new object.
        if (cells > 0) result = pop_cell();
        const TypeRecord* t = record_(type);
        // For an external class the script gets the native address itself. The block that carried
        // it through construction is then released, unless the result is that very block.
        if (t && (t->flags & TYPE_EXTERN) && object && type_kind(t) != KIND_TASK) {
            if (cells <= 0) result = *reinterpret_cast<std::uint32_t*>(object);
            if (result != object) obj_release_block(object - 8, obj_words(object - 8)[1] & (TYPE_AREA_FUNCTION | TYPE_AREA_TASK), 3);
        }
        return result;
    });
}

std::uint32_t vyn_new_by_name(std::uint32_t name, std::uint32_t flags)
{
    const char* chars = nullptr;
    int length = string_chars(name, &chars);
    std::uint32_t type = type_by_name_(chars, length);
    if (!type) {
        // The arguments were pushed before the name was known to be wrong, so they are popped here
        // to leave the stack level.
        Arguments skipped{};
        pop_arguments_(skipped);
        char text[256] = "";
        // At most 255 characters are copied into a zeroed buffer, which keeps the text terminated
        // for the message.
        if (length > 0) std::memcpy(text, chars, std::size_t(length < 255 ? length : 255));
        vyn_error("string type name %'s in 'new' not found", text);
        return 0;
    }
    return vyn_new_object(type, flags);
}

std::uint32_t vyn_attach(std::uint32_t type, std::uint32_t native)
{
    return creating_([&]() -> std::uint32_t {
        const TypeRecord* t = record_(type);
        if (!t) return 0;
        if (!(t->flags & TYPE_EXTERN)) {
            vyn_error("attach: class or array %'s must be external", t->name ? t->name : "");
            return 0;
        }
        bool array = type_kind(t) == KIND_ARRAY || (t->flags & TYPE_ARRAY);
        std::uint32_t object = array ? new_of_type(type, area_for_new()) : new_fixed(type, 8 + 16, area_for_new());
        *reinterpret_cast<std::uint32_t*>(object) = native;
        // An array stands for the native one and nothing else; a class object keeps its count of 1.
        if (array) obj_words(object - 8)[0] = INDIRECT_BIT;
        else obj_words(object - 8)[0] |= INDIRECT_BIT;
        if (t->flags & TYPE_CLASS) {
            // A count of 0 is a complete argument block, which vyn_construct pops first. The
            // native address is stored already, so a constructor can use it.
            push_cell(0);
            vyn_construct(object);
        }
        return object;
    });
}

std::uint32_t vynNew(const char* name, std::uint32_t native)
{
    return creating_([&]() -> std::uint32_t {
        // A null name gives type 0 and ends in the same report as an unknown one.
        std::uint32_t type = name ? type_by_name_(name, int(std::strlen(name))) : 0;
        if (!type) {
            vyn_error("vynNew: type %'s not found", name ? name : "");
            return 0;
        }
        std::uint32_t object = vyn_alloc_object(type, 0);
        const TypeRecord* t = record_(type);
        // The native address is used for external types alone; for others the object is
        // constructed as usual and the argument ignored.
        if (object && t && (t->flags & TYPE_EXTERN)) {
            obj_words(object - 8)[0] = INDIRECT_BIT;
            *reinterpret_cast<std::uint32_t*>(object) = native;
        }
        push_cell(0);
        vyn_construct(object);
        return object;
    });
}

}  // namespace vyn
