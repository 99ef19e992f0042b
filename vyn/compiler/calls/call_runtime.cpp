// What the runtime asks of the call compiler: the String type of the strings it makes, the call of
// the function chosen at run time among overloads ("$DYN_CALL") and the template called with its
// template arguments ("$EXEC_TEMPL").
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/types/conversion_table.h"
#include "vyn/compiler/source/front_services.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/words/word_interpreter.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/rest_arguments.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

constexpr std::uint32_t kCostMask = ~0x8421u;
constexpr std::uint32_t kVariableArguments = 0x3800;
constexpr float kVariablePenalty = 0.25f;

// One argument as the call left it on the data stack.
struct DynamicArgument {
    std::uint32_t type;
    std::uint32_t attributes;
    std::uint32_t cells[2];   // low, high
    int           words;
};

int kind_of_(std::uint32_t type) { return static_cast<int>(type_kind(type_record(type))); }

bool wide_(int kind) { return kind == KIND_UINT64 || kind == KIND_INT64 || kind == KIND_DOUBLE || kind == KIND_UNIV64; }

bool signed_(int kind) { return kind == KIND_INT8 || kind == KIND_INT16 || kind == KIND_INT32 || kind == KIND_CHAR; }

// The argument's value converted to the parameter's kind: small integers widen, 32-bit and 64-bit
// integers, floats and doubles convert into each other; other kinds pass as they are (false).
bool convert_(DynamicArgument& a, std::uint32_t parameter)
{
    int from = kind_of_(a.type), to = kind_of_(parameter);
    if (from == to || !number_kind(from) || !number_kind(to)) return false;
    double real = 0;
    std::int64_t whole = 0;
    bool is_real = from == KIND_FLOAT || from == KIND_DOUBLE;
    if (from == KIND_FLOAT) {
        float f;
        std::memcpy(&f, a.cells, 4);
        real = f;
    } else if (from == KIND_DOUBLE) {
        std::memcpy(&real, a.cells, 8);
    } else if (wide_(from)) {
        std::memcpy(&whole, a.cells, 8);
    } else {
        whole = signed_(from) ? static_cast<std::int64_t>(static_cast<std::int32_t>(a.cells[0])) : a.cells[0];
    }
    if (to == KIND_FLOAT) {
        float f = static_cast<float>(is_real ? real : static_cast<double>(whole));
        std::memcpy(a.cells, &f, 4);
        a.cells[1] = 0;
    } else if (to == KIND_DOUBLE) {
        double d = is_real ? real : static_cast<double>(whole);
        std::memcpy(a.cells, &d, 8);
    } else {
        std::int64_t v = is_real ? static_cast<std::int64_t>(real) : whole;
        std::memcpy(a.cells, &v, 8);
    }
    a.words = wide_(to) ? 2 : 1;
    a.type = parameter;
    return true;
}

// The parameters of a candidate from the first one after the hidden ones; the '...' marker is
// not a parameter.
std::vector<const ParameterRecord*> parameters_(const FunctionRecord* f, int hidden)
{
    std::vector<const ParameterRecord*> list;
    int skip = hidden;
    for (const ParameterRecord* p = f->parameters; p && list.size() < kCallArgumentsMax; p = p->next) {
        if (skip > 0) {
            --skip;
            continue;
        }
        list.push_back(p);
    }
    if ((f->flags & FN_ELLIPSIS) && !list.empty() && (list.back()->flags & PARAM_REST)) list.pop_back();
    return list;
}

// How many of the candidate's last parameters have default values (defaults are kept by the
// position of the written parameter, hidden ones not counted).
int defaults_after_(const FunctionRecord* f, int fixed)
{
    if (!(f->flags & FUNC_DEFAULTS) || !f->defaults || f->first_default < 0) return 0;
    return std::max(0, fixed - f->first_default);
}

// The default value of a parameter left out, computed now and converted to the parameter's type
// by its assignment to a hidden global of that type; false after the report.
bool default_argument_(const FunctionRecord* f, int index, const ParameterRecord* p, DynamicArgument& a)
{
    const char* text = f->defaults[index];
    const TypeRecord* t = type_record(p->type);
    if (!text || !*text || !t || !t->name) {
        vyn_fail(-144, f->name ? f->name : "");
        return false;
    }
    char name[32];
    std::snprintf(name, sizeof name, "$default$%08x", p->type);
    WordRecord* w = word_lookup(name);
    if (!w) {
        std::string declaration = std::string(t->name) + " " + name + ";";
        if (text_compile_apart(declaration.c_str()) || !(w = word_lookup(name))) return false;
    }
    std::string assignment = std::string(name) + " = " + text + ";";
    if (text_compile_apart(assignment.c_str())) return false;
    const auto* cell = reinterpret_cast<const std::uint32_t*>(word_data_cell(w));
    a.type = p->type;
    a.attributes = 0;
    a.words = wide_(kind_of_(p->type)) ? 2 : 1;
    a.cells[0] = cell[0];
    a.cells[1] = a.words == 2 ? cell[1] : 0;
    return true;
}

// The cost of calling the candidate with the arguments, kCallImpossible when it does not qualify.
float dynamic_cost_(const FunctionRecord* f, int hidden, const std::vector<DynamicArgument>& arguments)
{
    std::vector<const ParameterRecord*> params = parameters_(f, hidden);
    int n = static_cast<int>(arguments.size());
    bool variable = f->flags & kVariableArguments;
    int fixed = static_cast<int>(params.size());
    if ((f->flags & (FN_REST32 | FN_REST64)) && fixed > 0) --fixed;
    float penalty = 0;
    if (variable) {
        if (n < fixed) return kCallImpossible;
        penalty = kVariablePenalty;
    } else if (n < fixed - defaults_after_(f, fixed) || n > fixed) {
        return kCallImpossible;
    }
    if (n == 0) return 0;
    MatchCounters tally{};
    std::uint32_t largest = 0;
    int compared = 0;
    for (int i = 0; i < n && i < fixed; ++i, ++compared) {
        std::uint32_t r = argument_compatibility(&tally, params[i]->type, arguments[i].type, arguments[i].attributes,
                                                 params[i]->flags);
        if (r & COMPAT_INCOMPATIBLE) return kCallImpossible;
        r &= kCostMask;
        if (r > largest) largest = r;
    }
    if (largest >= 0x80000000u) return kCallImpossible;
    float cost = static_cast<float>(largest) + penalty;
    if (compared) {
        cost += (0.2f * tally.const_mismatches + tally.same_size + 2.0f * tally.compatible + 3.0f * tally.conversions +
                 4.0f * tally.untyped + tally.raw) /
                static_cast<float>(compared);
    }
    return cost;
}

void push_argument_(const DynamicArgument& a)
{
    if (a.words == 2) push_cell(a.cells[1]);
    push_cell(a.cells[0]);
}

}  // namespace

std::uint32_t FrontCompilerServices::string_type() { return builtin_type_address(KIND_STRING); }

std::uint32_t function_code(const FunctionRecord* f)
{
    if (!f) return 0;
    if (f->code) return f->code;
    if (f->word) return f->word->code;
    WordRecord* w = f->name ? word_lookup(f->name) : nullptr;
    return w ? w->code : 0;
}

namespace {

// The name of a candidate list for the report.
const char* candidates_name_(const FunctionRecord* candidates)
{
    return candidates && type_record(reinterpret_cast<std::uint32_t>(candidates)) && candidates->name ? candidates->name : "";
}

// The call of the cheapest candidate for the n arguments on the data stack ("type attributes" of
// each, first on top, then their values, first on top): the arguments packed as a compiled call
// leaves them and the code on top (1), or the report (0). as_given (when asked): the packing
// left the arguments as they stood (none converted, no default or rest values).
std::uint32_t call_chosen_(const std::vector<const FunctionRecord*>& candidates, const char* name, int hidden, int n,
                           bool* as_given = nullptr)
{
    if (n < 0 || n > kCallArgumentsMax || hidden < 0 || hidden > 1) {
        vyn_error("compatible function %'s with %d parameters not found", name, n);
        return 0;
    }
    std::vector<DynamicArgument> arguments(static_cast<std::size_t>(n));
    for (DynamicArgument& a : arguments) {
        a.attributes = pop_cell();
        a.type = pop_cell();
        a.words = wide_(kind_of_(a.type)) ? 2 : 1;
    }
    for (DynamicArgument& a : arguments) {
        a.cells[0] = pop_cell();
        a.cells[1] = a.words == 2 ? pop_cell() : 0;
    }
    const FunctionRecord* chosen = nullptr;
    float best = kCallImpossible;
    for (const FunctionRecord* f : candidates) {
        if (definition_is_template(f)) continue;
        float cost = dynamic_cost_(f, hidden, arguments);
        if (cost < best) {
            best = cost;
            chosen = f;
            if (cost == 0) break;
        }
    }
    if (!chosen) {
        vyn_error("compatible function %'s with %d parameters not found", name, n);
        return 0;
    }
    // Packed as a compiled call leaves them: rest values last to first and their cell count (for a
    // Rest32 or Rest64 parameter their array), then the fixed ones last to first, each converted
    // to its parameter's kind.
    std::vector<const ParameterRecord*> params = parameters_(chosen, hidden);
    int fixed = static_cast<int>(params.size());
    bool plain = !(chosen->flags & kVariableArguments) && n == fixed;
    // Parameters left out take their default values.
    if (!(chosen->flags & kVariableArguments))
        for (int i = n; i < fixed; ++i) {
            DynamicArgument a{};
            if (!default_argument_(chosen, i, params[static_cast<std::size_t>(i)], a)) return 0;
            arguments.push_back(a);
        }
    n = static_cast<int>(arguments.size());
    if (function_takes_rest_array(chosen->flags)) {
        const ParameterRecord* rest = rest_array_parameter(chosen);
        if (fixed > 0) --fixed;
        std::vector<std::uint32_t> cells;
        for (int i = fixed; i < n; ++i) {
            const DynamicArgument& a = arguments[static_cast<std::size_t>(i)];
            cells.insert(cells.end(), {a.cells[0], a.cells[1]});
        }
        push_cell(rest_array_new(rest ? rest->type : 0, cells.data(), n - fixed));
    } else if (chosen->flags & kVariableArguments) {
        if ((chosen->flags & (FN_REST32 | FN_REST64)) && fixed > 0) --fixed;
        int words = 0;
        for (int i = n - 1; i >= fixed; --i) {
            DynamicArgument& a = arguments[static_cast<std::size_t>(i)];
            if (kind_of_(a.type) == KIND_FLOAT) convert_(a, builtin_type_address(KIND_DOUBLE));
            push_argument_(a);
            words += a.words;
        }
        push_cell(static_cast<std::uint32_t>(words));
    }
    for (int i = std::min(fixed, n) - 1; i >= 0; --i) {
        DynamicArgument& a = arguments[static_cast<std::size_t>(i)];
        if (convert_(a, params[static_cast<std::size_t>(i)]->type)) plain = false;
        push_argument_(a);
    }
    push_cell(function_code(chosen));
    if (as_given) *as_given = plain;
    return 1;
}

// The overloads chained from the first candidate; first_only: the first alone.
std::vector<const FunctionRecord*> overloads_(const FunctionRecord* first, bool first_only)
{
    std::vector<const FunctionRecord*> list;
    for (const FunctionRecord* f = first; f && type_record(reinterpret_cast<std::uint32_t>(f)) && list.size() < 4096;
         f = f->overload) {
        list.push_back(f);
        if (first_only) break;
    }
    return list;
}

// The methods of the class named name, its own first, then its bases' (a tie keeps the nearer).
std::vector<const FunctionRecord*> methods_named_(std::uint32_t cls, const char* name)
{
    struct Walk {
        const char*                        name;
        std::vector<const FunctionRecord*> list;
    } walk{name, {}};
    class_find_function_if(cls, [](WordRecord* w, void* data) {
        auto& k = *static_cast<Walk*>(data);
        const char* own = word_name(w);
        std::size_t n = std::strlen(k.name);
        bool named = std::strcmp(own, k.name) == 0 ||
                     (own[0] == '$' && std::strncmp(own + 1, k.name, n) == 0 && own[1 + n] == '$' && own[2 + n] == '$');
        const auto* f = reinterpret_cast<const FunctionRecord*>(w->data);
        if (named && f && type_record(w->data) && parameter_is_this(f->parameters) && k.list.size() < 4096)
            k.list.push_back(f);
        return 1;
    }, &walk);
    return walk.list;
}

}  // namespace

std::uint32_t FrontCompilerServices::dynamic_call()
{
    const FunctionRecord* candidates = reinterpret_cast<const FunctionRecord*>(pop_cell());
    int hidden = static_cast<std::int32_t>(pop_cell());
    int n = static_cast<std::int32_t>(pop_cell());
    return call_chosen_(overloads_(candidates, false), candidates_name_(candidates), hidden, n);
}

// univ: ( values... type attributes... n object -- values... object code ): the method of the
// object's class that the arguments fit best, its defaults filled; 0 after the report.
std::uint32_t FrontCompilerServices::method_call_chosen(std::uint32_t cls, const char* name, std::uint32_t object,
                                                        bool* kept)
{
    pop_cell();
    int n = static_cast<std::int32_t>(pop_cell());
    if (!call_chosen_(methods_named_(cls, name), name, 1, n, kept)) return 0;
    std::uint32_t code = pop_cell();
    push_cell(object);
    return code;
}

bool FrontCompilerServices::default_argument(const FunctionRecord* f, int index, std::uint32_t cells[2], bool* wide)
{
    if (!(f->flags & FUNC_DEFAULTS) || !f->defaults || f->first_default < 0 || index < f->first_default) return false;
    std::vector<const ParameterRecord*> params = parameters_(f, parameter_is_this(f->parameters) ? 1 : 0);
    if (index >= static_cast<int>(params.size())) return false;
    DynamicArgument a{};
    if (!default_argument_(f, index, params[static_cast<std::size_t>(index)], a)) return false;
    cells[0] = a.cells[0];
    cells[1] = a.cells[1];
    *wide = a.words == 2;
    return true;
}

std::uint32_t FrontCompilerServices::template_execute()
{
    const FunctionRecord* t = reinterpret_cast<const FunctionRecord*>(pop_cell());
    int given = static_cast<std::int32_t>(pop_cell());
    bool known = t && type_record(reinterpret_cast<std::uint32_t>(t)) && definition_is_template(t);
    int wanted = known ? t->template_formal_count : 0;
    if (given != wanted || !known) {
        vyn_error("incorrect number of template arguments, is %d, must be %d", given, wanted);
        return 0;
    }
    // The template arguments are texts, the last on top; the instance is compiled once per list.
    char* texts[kCallArgumentsMax] = {};
    for (int i = given - 1; i >= 0; --i) {
        const char* chars = nullptr;
        std::uint32_t value = pop_cell();
        if (i < kCallArgumentsMax) texts[i] = const_cast<char*>(string_chars(value, &chars) >= 0 && chars ? chars : "");
    }
    pop_cell();   // the expected type
    pop_cell();   // its attributes
    int n = static_cast<std::int32_t>(pop_cell());
    IdentRecord* word = ident_lookup(name_intern(t->name), TK_FNC_ID);
    FunctionRecord* instance = word ? template_instantiate(word, t, std::min(given, kCallArgumentsMax), texts) : nullptr;
    if (!instance) return 0;
    return call_chosen_(overloads_(instance, true), candidates_name_(instance), 0, n);   // the instance alone
}

// "^": the call of the function being compiled, compiled as a call of its name would be.
void FrontCompilerServices::recurse_compile()
{
    const FunctionState* f = vyn::current_function();
    const char* name = f && f->descriptor ? f->descriptor->name : nullptr;
    std::uint32_t code = 0;
    if (!name || word_find_text(name, static_cast<int>(std::strlen(name)), &code) != 255) return CompilerServicesI::recurse_compile();
    compile_word_address(code, last_word_found());
}

}  // namespace vyn
