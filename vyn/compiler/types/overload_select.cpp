/*
 * Ranks the overloads of a function against a wanted signature and returns the cheapest one that
 * fits. overload_select filters the chain by name and owner, has overload_score price the
 * remaining candidates, keeps the lowest price and only then checks the winner's results. A price
 * is the worst parameter result plus an average of the counters that argument_compatibility fills,
 * so the average separates candidates whose worst result is equal.
 */
#include "vyn/compiler/types/overload_select.h"

#include "vyn/compiler/types/conversion_table.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

constexpr float kImpossible = 2147483648.0f;
// Bits 0, 5, 10 and 15 of a compatibility result are cleared, so a result made of these alone
// costs nothing.
constexpr std::uint32_t kCostMask = ~0x8421u;
constexpr int kMaxParameters = 256;

int count_(const ParameterRecord* p)
{
    int n = 0;
    for (; p && n < kMaxParameters; p = p->next) ++n;
    return n;
}

// The implicit object argument is left out of the comparison.
bool skips_this_(const FunctionRecord* f) { return f->cls && !(f->flags & FUNC_NO_THIS) && f->parameters; }

const ParameterRecord* compared_(const FunctionRecord* f) { return skips_this_(f) ? f->parameters->next : f->parameters; }

// A required type of 0 lets every owner pass, while an owner of 0 fails against a set one.
// Otherwise either may derive from the other.
bool owner_fits_(std::uint32_t owner, std::uint32_t required)
{
    if (!required || owner == required) return true;
    if (!owner) return false;
    return same_type(owner, required) || derives_from(required, owner) || derives_from(owner, required);
}

bool names_match_(const FunctionRecord* wanted, const FunctionRecord* c)
{
    // Non-empty names match by address alone, so equal texts must share one string.
    if (wanted->name == c->name) return true;
    bool empty_w = !wanted->name || !*wanted->name, empty_c = !c->name || !*c->name;
    if (empty_w && !(c->flags & FUNC_ANY_NAME)) return true;
    if (empty_c && !(wanted->flags & FUNC_ANY_NAME)) return true;
    return false;
}

}  // namespace

float overload_score(const FunctionRecord* wanted, const FunctionRecord* c, std::uint32_t* largest_out)
{
    const ParameterRecord* wp = compared_(wanted);
    const ParameterRecord* cp = compared_(c);
    int a = count_(wp), n = count_(cp);
    float penalty = 0;
    if (wanted->flags & FUNC_OPEN_ARGUMENTS) {
        // One missing parameter is tolerated: for a = 3 a candidate of 2 passes and one of 1 is
        // refused. Extra candidate parameters are not limited.
        if (n < a - 1) return kImpossible;
        penalty = 0.25f;
    } else if (c->flags & FUNC_OPEN_ARGUMENTS) {
        if (a < n - 1) return kImpossible;
        penalty = 0.25f;
    } else if (a != n) {
        return kImpossible;
    }
    MatchCounters counters{};
    std::uint32_t largest = 0;
    int compared = 0;
    for (; wp && cp && largest < 0x80000000u; wp = wp->next, cp = cp->next, ++compared) {
        // The wanted type takes the parameter side and the candidate's the argument side.
        // Derivation is checked in that direction, so swapping them changes the outcome.
        std::uint32_t r = argument_compatibility(&counters, wp->type, cp->type, cp->flags, wp->flags) & kCostMask;
        if (r > largest) largest = r;
    }
    if (largest_out) *largest_out = largest;
    if (largest >= 0x80000000u) return kImpossible;
    if (!compared) return static_cast<float>(largest);
    // Two pairs with one counted conversion add 3 / 2 = 1.5 to the largest result, or 1.75 with an
    // open argument list.
    float weighted = 4.0f * counters.untyped + 3.0f * counters.conversions + 2.0f * counters.compatible +
                     0.2f * counters.const_mismatches + counters.raw + counters.same_size;
    return static_cast<float>(largest) + penalty + weighted / static_cast<float>(compared);
}

FunctionRecord* overload_select(const FunctionRecord* wanted, FunctionRecord* first, std::uint32_t owner, std::uint32_t* best_cost)
{
    if (best_cost) *best_cost = 0;
    if (!wanted) return nullptr;
    std::uint32_t required = owner;
    if (wanted->cls && required) {
        if (!owner_fits_(wanted->cls, required)) return nullptr;
    } else if (required) {
        return nullptr;
    } else {
        required = wanted->cls;
    }
    FunctionRecord* best = nullptr;
    float best_score = kImpossible;
    std::uint32_t largest_seen = 0;
    int guard = 0;
    for (FunctionRecord* c = first; c && guard < 4096; c = c->overload, ++guard) {
        if (!names_match_(wanted, c) || !owner_fits_(c->cls, required)) continue;
        std::uint32_t largest = 0;
        float score = overload_score(wanted, c, &largest);
        if (largest > largest_seen) largest_seen = largest;
        // Strictly less, so a tie keeps the earlier candidate and an impossible score, equal to
        // the starting value, is not chosen.
        if (score < best_score) {
            best_score = score;
            best = c;
            if (score == 0) break;
        }
    }
    // Refused candidates count too, so this can be large although a fitting one was found.
    if (best_cost) *best_cost = largest_seen;
    if (!best) return nullptr;
    bool any_results = (wanted->flags | best->flags) & FUNC_ANY_RESULTS;
    if (!any_results && wanted->result_count != best->result_count) return nullptr;
    const ParameterRecord* wr = wanted->results;
    const ParameterRecord* br = best->results;
    for (; wr && br; wr = wr->next, br = br->next)
        if (argument_compatibility(nullptr, wr->type, br->type, br->flags, wr->flags) & COMPAT_INCOMPATIBLE) return nullptr;
    return best;
}

}  // namespace vyn
