/*
 * Turns the text of a type, or of a whole function signature, into a descriptor or a code address.
 * A function lookup settles the scope first, sends each type text through the same parser as a
 * plain type lookup, then walks the overload chain until scope, counts and types agree. Both
 * lookups depend on the one hook set in g_lookups, and a failure at any stage comes back as 0.
 */
#include "vyn/runtime/startup/api_lookups.h"

#include <cstring>
#include <string>

#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

TypeLookups g_lookups{};

// Resolves the leading "name::" prefixes as namespaces; false when one is missing. rest: what
// follows them.
bool prefixes_(std::string& text, std::uint32_t* ns)
{
    *ns = 0;
    // For "a::b::T" the first turn finds a in the global namespace, the second finds b within a,
    // and "T" is left in text.
    for (std::size_t at; (at = text.find("::")) != std::string::npos;) {
        std::string name = text.substr(0, at);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        std::size_t lead = name.find_first_not_of(' ');
        name = lead == std::string::npos ? "" : name.substr(lead);
        // An empty name, as in "::T", leaves the namespace as it is, so a leading "::" stays
        // global.
        if (name.empty()) {
            text.erase(0, at + 2);
            continue;
        }
        if (name.find(' ') != std::string::npos) break;   // "const ns::T": prefixes after const
        std::uint32_t found = g_lookups.namespace_find ? g_lookups.namespace_find(*ns, name.c_str()) : 0;
        if (!found) return false;
        *ns = found;
        text.erase(0, at + 2);
    }
    return true;
}

// Besides equal types, the universal pointer matches any pointer type, on either side. Without
// that type or the pointer test only equality counts.
bool types_match_(std::uint32_t a, std::uint32_t b)
{
    if (a == b) return true;
    bool (*ptr)(std::uint32_t) = g_lookups.is_pointer;
    std::uint32_t any = g_lookups.universal_ptr;
    return any && ptr && ((a == any && ptr(b)) || (b == any && ptr(a)));
}

}  // namespace

TypeLookups set_type_lookups(const TypeLookups& lookups)
{
    TypeLookups old = g_lookups;
    g_lookups = lookups;
    return old;
}

namespace {

// vynFindType; space: the namespace the type belongs to.
std::uint32_t find_type_(const char* text, std::uint32_t mask, bool* is_const, std::uint32_t* space)
{
    // Written before the early returns, so the caller's variable has a value even when the lookup
    // stops there.
    if (is_const) *is_const = false;
    if (!text || !g_lookups.type_find || runtime_start_if_needed()) return 0;
    std::string s(text, strnlen(text, 1022));
    std::uint32_t ns = 0;
    // "const " may stand before the prefixes or after them.
    std::size_t lead = s.find_first_not_of(' ');
    s.erase(0, lead == std::string::npos ? s.size() : lead);
    bool constant = false;
    if (s.compare(0, 6, "const ") == 0) {
        constant = true;
        s.erase(0, 6);
    }
    if (!prefixes_(s, &ns)) return 0;
    lead = s.find_first_not_of(' ');
    s.erase(0, lead == std::string::npos ? s.size() : lead);
    if (s.compare(0, 6, "const ") == 0) {
        constant = true;
        s.erase(0, 6);
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // Each "*" or "&" counts as one level and the blanks around them are dropped: "T * &" gives
    // two levels and leaves "T".
    int levels = 0;
    while (!s.empty() && (s.back() == '*' || s.back() == '&' || s.back() == ' ')) {
        if (s.back() != ' ') ++levels;
        s.pop_back();
    }
    if (is_const) *is_const = constant;
    if (s == "void") s = "Void";
    std::uint32_t found_in = 0;
    std::uint32_t type = g_lookups.type_find(ns, s.c_str(), mask, &found_in);
    // A type asked for with a prefix must come from that very namespace; without one, the type is
    // accepted wherever the hook found it.
    if (!type || (ns && found_in != ns)) return 0;
    // One pointer_type call for each level; a 0 on the way ends the loop and becomes the result.
    for (; levels > 0 && type; --levels) type = g_lookups.pointer_type ? g_lookups.pointer_type(type) : 0;
    if (space) *space = found_in;
    return type;
}

}  // namespace

/*
================
vynFindType
================
*/
std::uint32_t vynFindType(const char* text, std::uint32_t mask, bool* is_const)
{
    return find_type_(text, mask, is_const, nullptr);
}

/*
================
vynFindFnc
================
*/
std::uint32_t vynFindFnc(const FunctionSignature& sig)
{
    if (!sig.name || !g_lookups.function_find || !g_lookups.overload_read || runtime_start_if_needed()) return 0;
    int args = sig.args, results = sig.results;
    // Arguments and results share the 11 places of sig.types, types and otypes.
    if (args < 0 || results < 0 || args + results > 11) return 0;
    std::uint32_t ns = 0, cls = 0;
    std::string name = sig.name;
    if (sig.class_name) {
        // A method's scope is its class and the class's namespace.
        cls = find_type_(sig.class_name, 31, nullptr, &ns);
        if (!cls) return 0;
    } else {
        std::size_t cut = name.rfind("::");
        if (cut != std::string::npos) {
            std::string prefixes = name.substr(0, cut + 2);
            if (!prefixes_(prefixes, &ns)) return 0;
            name.erase(0, cut + 2);
        }
    }
    std::uint32_t types[11] = {};
    for (int i = 0; i < args + results; ++i)
        if (!(types[i] = vynFindType(sig.types[i]))) return 0;
    // A lone Void argument means no arguments. The result types move down one place to stay right
    // behind the arguments: {Void, T} with counts 1 and 1 becomes {T} with counts 0 and 1.
    if (args == 1 && types[0] == g_lookups.void_type) {
        args = 0;
        for (int i = 0; i < results; ++i) types[i] = types[i + 1];
    }
    for (std::uint32_t o = g_lookups.function_find(ns, cls, name.c_str()); o;
         o = g_lookups.overload_next ? g_lookups.overload_next(o) : 0) {
        std::uint32_t ons = 0, ocls = 0, code = 0, otypes[11] = {};
        int oargs = 0, oresults = 0;
        g_lookups.overload_read(o, &ons, &ocls, &oargs, &oresults, otypes, &code);
        // One result of type Void counts as none when none is asked for.
        if (results == 0 && oresults == 1 && otypes[oargs] == g_lookups.void_type) oresults = 0;
        if (ons != ns || ocls != cls || oargs != args || oresults != results) continue;
        bool same = true;
        for (int i = 0; i < args + results && same; ++i) same = types_match_(types[i], otypes[i]);
        // The first match in chain order wins, which matters when the universal pointer lets
        // several overloads match.
        if (same) return code;
    }
    return 0;
}

}  // namespace vyn
