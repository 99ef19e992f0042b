// Choosing the definition of a call: candidates walked in order, each scored by the conversion
// costs of the arguments; ties keep the earlier definition.
#include <cstring>
#include <string>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/types/conversion_table.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/expressions/member_access.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

constexpr std::uint32_t kCostMask = ~0x8421u;
constexpr std::uint32_t kUniversalClass = 0x10000000;   // class flag: members found at run time

void restore_(CallRecord& call)
{
    call.expressions = call.snapshot[0];
    call.values = call.snapshot[1];
    call.size = call.snapshot[2];
    call.hidden = call.snapshot[3];
}

bool rest_form_(const FunctionRecord* f) { return f->flags & (FN_REST32 | FN_REST64 | FN_ELLIPSIS); }

bool last_is_rest_(const FunctionRecord* f)
{
    const ParameterRecord* last = f->parameters;
    while (last && last->next) last = last->next;
    return last && (last->flags & PARAM_REST);
}

std::uint32_t argument_type_(const Operand& a) { return operand_type(&a); }

// A method's object argument: its first parameter, marked or named "this".
bool has_this_(const FunctionRecord* f)
{
    const ParameterRecord* p = f->parameters;
    return p && ((p->flags & PARAM_THIS) || (p->name && std::strcmp(p->name, "this") == 0));
}

}  // namespace

float call_cost(CallRecord& call, FunctionRecord* f)
{
    int p = parameter_count(f), k = call.hidden, u = call.values;
    int fixed = p - k;
    if (!(f->flags & FUNC_VARIADIC)) {
        // The rest is the last parameter record, except that a declared '...' has none.
        int rest = rest_form_(f) && !((f->flags & FN_ELLIPSIS) && !last_is_rest_(f)) ? 1 : 0;
        bool fits = rest_form_(f) ? u >= p - k - rest : u == p - k;
        if (rest_form_(f)) fixed = p - k - rest;
        if (!fits) {
            call.flags |= CALL_WRONG_COUNT | CALL_FAILED;
            call.recorded = f;
            return kCallImpossible;
        }
    }
    // The arguments whose values fill the fixed parameters (those missing counted one each); an
    // argument whose values run on into the rest refuses the candidate.
    bool several = call.values != call.expressions;   // some argument is a call of several results
    int fixed_arguments = several ? 0 : fixed, filled = fixed_arguments;
    if (several)
        for (; fixed_arguments < call.expressions && filled < fixed; ++fixed_arguments) filled += argument_values(call, fixed_arguments);
    if (filled > fixed && rest_form_(f)) {
        call.flags = (call.flags & ~(CALL_WRONG_COUNT | CALL_RAW_ARGUMENT)) | CALL_SPLIT_VALUES | CALL_FAILED;
        call.bad_index = fixed_arguments;
        call.recorded = f;
        return kCallImpossible;
    }
    if (filled < fixed) fixed_arguments += fixed - filled;
    MatchCounters tally{};
    std::uint32_t largest = 0;
    int scored = 0;
    const ParameterRecord* param = f->parameters;
    for (int i = 0; i < k && param; ++i) param = param->next;
    // Each argument is scored against the parameter of its first value.
    const ParameterRecord* next = param;
    for (int i = 0, at = 0; i < call.expressions && at < fixed && param; ++i, param = next) {
        int n = several ? argument_values(call, i) : 1;
        at += n;
        for (int v = 0; v < n && next; ++v) next = next->next;
        if (param->flags & PARAM_REST) break;
        Operand& a = call.arguments[i];
        if (a.flags & OPF_UNTYPED) continue;
        std::uint32_t formal = param->type;
        const TypeRecord* ft = type_record(formal);
        std::uint32_t r;
        if (ft && (ft->flags & TYPE_OBJECT) && (a.attributes & ATTR_RAW) && operand_kind(&a) != KIND_UNIV &&
            !(param->flags & ELEM_RAW) && type_kind(ft) != KIND_UNDEF) {
            call.flags |= CALL_RAW_ARGUMENT;
            r = COMPAT_INCOMPATIBLE;
        } else {
            r = argument_compatibility(&tally, formal, argument_type_(a), a.attributes, param->flags);
            ++scored;
        }
        if (r & COMPAT_INCOMPATIBLE) {
            if (!call.chosen) {
                call.flags &= ~CALL_SPLIT_VALUES;
                call.bad_index = i + 1;
                call.bad_actual = argument_type_(a);
                call.bad_formal = formal;
                call.recorded = f;
                call.flags |= CALL_FAILED;
                return kCallImpossible;
            }
        }
        r &= kCostMask;
        if (r > largest) largest = r;
    }
    float cost = static_cast<float>(largest);
    if (largest < 0x80000000u && scored) {
        float weighted = 4.0f * tally.untyped + 3.0f * tally.conversions + 2.0f * tally.compatible +
                         0.2f * tally.const_mismatches + tally.raw + tally.same_size;
        cost += weighted / static_cast<float>(scored);
    }
    cost = cost_rounded(cost);
    if (cost < call.cost) {
        call.chosen = f;
        call.cost = cost;
        call.fixed_parameters = fixed_arguments;
        call.last_fixed = fixed_arguments - 1;
        call.rest_count = rest_form_(f) ? u - fixed : -1;
    }
    return call.cost;
}

bool fill_defaults(CallRecord& call, FunctionRecord* f)
{
    if (!(f->flags & FUNC_DEFAULTS) || !f->defaults) return true;
    if (call.flags & CALL_UNKNOWN_COUNT) {
        vyn_fail(-145, call.name);
        return false;
    }
    CompilerContext& c = cctx();
    // Defaults are kept by the position of the written parameter (the object argument not counted).
    int explicit_parameters = parameter_count(f) - call.hidden;
    std::string text;
    for (int i = call.values; i < explicit_parameters && i < kCallArgumentsMax; ++i) {
        if (i < f->first_default || !f->defaults[i] || !*f->defaults[i]) continue;
        if (!text.empty()) text += ',';
        text += f->defaults[i];
    }
    if (text.empty()) return true;
    // The call's ')' was read already: it follows the defaults again, counted once more.
    text += ')';
    // Without a ')' of its own the call ended at the current token, which the defaults displace.
    if (call.flags & CALL_CLOSED) {
        if (c.token.kind == TK_SEMICOLON) text += ';';
        else if (c.token.kind == TK_COMMA) text += ',';
    }
    ++c.parens;
    insert_source(text.c_str());
    while (!c.error && c.token.kind != TK_RPAREN && c.token.kind != TK_END_OF_FILE) {
        read_argument(call);
        if (c.token.kind == TK_COMMA) next_token();
    }
    // A call without its own ')' (a function named alone, a list ended by ';') reads this one.
    if ((call.flags & CALL_CLOSED) && !c.error && c.token.kind == TK_RPAREN) next_token();
    return !c.error;
}

float try_candidate(CallRecord& call, FunctionRecord* f)
{
    if ((call.flags & CALL_UNKNOWN_COUNT) && (f->flags & FUNC_DEFAULTS)) {
        fill_defaults(call, f);
        return call.cost;
    }
    if (!(call.flags & CALL_SCORING)) return call.cost;
    if (f->flags & FUNC_NO_PARAMETERS) {
        if (!call.chosen) call.chosen = f;
        return call.cost;
    }
    restore_(call);
    if (f->flags & FUNC_NO_THIS) call.hidden = 0;
    call.last_tried = f;
    if (!fill_defaults(call, f)) return call.cost;
    bool member = call.callee->flags & 0x8;
    if (!(call.flags & CALL_INDIRECT) && (member ? !f->cls : f->cls != 0)) return call.cost;
    return call_cost(call, f);
}

namespace {

// The arguments of the chosen definition: its own defaults when a later candidate's were read.
void chosen_arguments_(CallRecord& call)
{
    FunctionRecord* f = call.chosen;
    if (!f || f == call.last_tried || !(f->flags & FUNC_DEFAULTS) || !(call.flags & CALL_SCORING)) return;
    restore_(call);
    if (f->flags & FUNC_NO_THIS) call.hidden = 0;
    call.last_tried = f;
    fill_defaults(call, f);
}

// The namespace a definition must have: a qualified call's own. An unqualified call tries, in
// turn, the current namespace's definitions, the top's, then those of imported namespaces (ns:
// the current one, tried first); a later pass wins only by a lower cost.
enum NamespacePass_ { NS_QUALIFIED_, NS_CURRENT_, NS_ENCLOSING_, NS_TOP_, NS_IMPORTED_ };

bool namespace_fits_(const FunctionRecord* f, NamespacePass_ pass, std::uint32_t ns)
{
    if (pass == NS_QUALIFIED_) return f->owner == ns;
    if (f->flags & FUNC_ANY_NAME) return false;
    if (f->cls) return pass == NS_TOP_;   // a method: its class decides, wherever the class lives
    switch (pass) {
    case NS_CURRENT_: return f->owner == ns;
    case NS_ENCLOSING_: return f->owner && f->owner != ns && namespace_encloses_current(f->owner);   // nsx
    case NS_TOP_: return f->owner == 0;
    default: return f->owner && f->owner != ns && namespace_open(f->owner);
    }
}

// The chain of the callee's word in order. In a universal class every definition is tried, those
// where only one of call and definition has a class passed over, and the walk ends below 1.
void choose_pass_(CallRecord& call, NamespacePass_ pass, std::uint32_t ns)
{
    const TypeRecord* cls = type_record(call.callee->cls);
    bool universal = cls && (cls->flags & kUniversalClass);
    int guard = 0;
    for (FunctionRecord* f = function_definitions(call.callee->word); f && guard < 4096; f = f->overload, ++guard) {
        if (universal) {
            if ((call.callee->cls != 0) != (f->cls != 0)) {
                call.flags |= CALL_PASSED_OVER;
                continue;
            }
        } else if (call.callee->cls && !types_related(f->cls, call.callee->cls) && !derives_from(call.callee->cls, f->cls)) {
            continue;
        }
        if (definition_is_template(f)) {
            if (!call.first_template) call.first_template = f;
            continue;
        }
        if (!namespace_fits_(f, pass, ns) || method_hidden(f)) continue;
        if (!call.recorded) call.recorded = f;
        try_candidate(call, f);
        if (universal ? call.cost < 1.0f : call.cost == 0.0f) break;
    }
}

void choose_walk_(CallRecord& call)
{
    // The qualifier is the namespace's identifier; definitions carry its record.
    auto* qualifier = reinterpret_cast<IdentRecord*>(call.callee->auxiliary);
    if (qualifier && qualifier->kind == TK_MODULE_ID) return choose_pass_(call, NS_QUALIFIED_, ident_meaning(qualifier));
    std::uint32_t current = call.callee->cls ? 0 : namespace_current_record();
    for (NamespacePass_ pass : {NS_CURRENT_, NS_ENCLOSING_, NS_TOP_, NS_IMPORTED_}) {
        if ((pass == NS_CURRENT_ || pass == NS_ENCLOSING_) && !current) continue;
        choose_pass_(call, pass, current);
        if (call.chosen && call.cost == 0.0f) return;
    }
}

}  // namespace

void choose_among(CallRecord& call, FunctionRecord* const* candidates, int count)
{
    for (int i = 0; i < count; ++i) {
        FunctionRecord* f = candidates[i];
        if (definition_is_template(f)) {
            if (!call.first_template) call.first_template = f;
            continue;
        }
        call.snapshot[3] = has_this_(f) ? 1 : 0;
        if (!call.recorded) call.recorded = f;
        try_candidate(call, f);
        if (call.cost == 0.0f) break;
    }
    if (const FunctionRecord* f = call.chosen) {
        call.snapshot[3] = has_this_(f) ? 1 : 0;
        call.hidden = call.snapshot[3];
    }
    chosen_arguments_(call);
}

void choose_method(CallRecord& call)
{
    if (call.given) {
        try_candidate(call, call.given);
        return;
    }
    choose_walk_(call);
    chosen_arguments_(call);
    if (call.chosen) multibased_warning(call.chosen, call.callee->cls, call.callee->attributes);
}

void multibased_warning(const FunctionRecord* chosen, std::uint32_t cls, std::uint32_t attributes)
{
    constexpr std::int32_t kWarnMultibased = 0x10;
    if (!(cctx().pragmas.warn & kWarnMultibased) || !chosen->cls || !(attributes & ATTR_RAW)) return;
    const TypeRecord* t = type_record(cls);
    if (!t || (t->flags & (TYPE_EXTERN | TYPE_MULTI_BASE)) != (TYPE_EXTERN | TYPE_MULTI_BASE) || !derives_from(chosen->cls, cls)) return;
    vyn_warning("method %'M found in base class of multibased class, expected 'this' type is %'T, actual 'this' type %'T may be incorrect",
                reinterpret_cast<std::uint32_t>(chosen), chosen->cls, cls);
}

bool call_error(CallRecord& call, FunctionRecord* f)
{
    call.flags &= ~CALL_CONVERT;
    if (!(call.flags & CALL_FAILED)) return false;
    int p = parameter_count(f) - call.hidden;
    if ((call.flags & CALL_WRONG_COUNT) && f && call.values != p) {
        vyn_fail(-148, reinterpret_cast<std::uint32_t>(f), call.values, p);
        return true;
    }
    if (call.flags & CALL_SPLIT_VALUES) {
        vyn_error("argument %d in call of function %'M: its values fall on both fixed and rest parameters", call.bad_index,
                  reinterpret_cast<std::uint32_t>(f));
        return true;
    }
    if (call.bad_index > 0) {
        if (call.flags & CALL_RAW_ARGUMENT)
            vyn_error("incorrect type of argument %d in call of function %'M: actual is 'raw %T', formal is not raw '%T'",
                      call.bad_index, reinterpret_cast<std::uint32_t>(f), call.bad_actual, call.bad_formal);
        else
            vyn_fail(-149, call.bad_index, reinterpret_cast<std::uint32_t>(f), call.bad_actual, call.bad_formal);
        return true;
    }
    if (call.flags & CALL_PASSED_OVER) return false;
    if (call.first_template) vyn_error("call of uninstantiated template function %'s", call.name);
    else vyn_error("function %'s not found or incorrect member name", call.name);
    return true;
}

}  // namespace vyn
