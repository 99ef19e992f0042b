/*
 * Splits native C++ type names into namespace, enclosing class path and own name, and rebuilds
 * them as script names. Parsing happens once, in the constructor, against the shared set of known
 * classes; the text methods then only combine the stored parts. A class must therefore be added to
 * the set before names nested in it are parsed, as an existing TypeName does not change
 * afterwards.
 */
#include "vyn/binding/type_name.h"

#include <cstring>
#include <unordered_set>

#include "foundation/core/exception.h"

namespace vyn {

namespace {

std::unordered_set<std::string>& known_()
{
    static std::unordered_set<std::string> set(100);
    return set;
}

// The position must not exceed the length, since compare() throws beyond it; a remainder shorter
// than the word simply does not match.
bool starts_(const std::string& s, std::size_t at, const char* word)
{
    return s.compare(at, std::strlen(word), word) == 0;
}

std::string strip_kind_(const char* native)
{
    std::string s = native ? native : "";
    for (const char* k : {"class ", "struct "})
        if (starts_(s, 0, k)) return s.substr(std::strlen(k));
    return s;
}

[[noreturn]] void refuse_(const char* text)
{
    orvel::report_and_throw(orvel::SourceLocation{__FILE__, __LINE__, "TypeName"}, orvel::Exception(text));
}

}  // namespace

// Stored without its "class " or "struct " word, so that the bare qualified names built by
// parse_() match. Adding a class twice changes nothing.
void known_class_add(const char* native) { known_().insert(strip_kind_(native)); }
bool known_class(const std::string& qualified) { return known_().count(qualified) != 0; }

TypeName::TypeName(const char* native, const char* prefix) : prefix_(prefix ? prefix : "") { parse_(native); }

TypeName::TypeName(const ArgDescriptor& d, const char* prefix) : prefix_(prefix ? prefix : "")
{
    // The descriptor's flags only add to what the text showed: a "*" in the text keeps the pointer
    // flag even if the descriptor has none. With both kind flags set, enum wins.
    parse_(d.type);
    if (d.is_class) kind_ = CLASS;
    if (d.is_enum) kind_ = ENUM;
    if (d.pointer || d.reference) pointer_ = true;
    if (d.is_const) const_ = true;
}

/*
================
parse_

"const " at the start or after the name sets the const flag; "*" or "&" outside template
brackets the pointer flag; the qualification before the last "::" outside brackets splits into
the namespace part (the longest leading part that is not a known class) and the class path.
================
*/
void TypeName::parse_(const char* native)
{
    std::string s = native ? native : "";
    // Removed first because the kind word is looked for at the start: "const class X" has to
    // become "class X" before that test.
    if (starts_(s, 0, "const ")) {
        const_ = true;
        s.erase(0, 6);
    }
    if (starts_(s, 0, "class ") || starts_(s, 0, "struct ")) {
        kind_ = CLASS;
        s.erase(0, s[0] == 'c' ? 6 : 7);
    } else if (starts_(s, 0, "enum ")) {
        kind_ = ENUM;
        s.erase(0, 5);
    }
    // The depth hides separators and stars inside template arguments, so "List<a::B*>" has no
    // qualifier and is no pointer.
    int depth = 0;
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '<') ++depth;
        else if (c == '>') --depth;
        else if (depth == 0 && (c == '*' || c == '&')) pointer_ = true;
        else if (depth == 0 && c == ':' && i + 1 < s.size() && s[i + 1] == ':') last = i++;
        else if (depth == 0 && starts_(s, i, "const") && i > 0 && (s[i - 1] == ' ' || s[i - 1] == '*' || s[i - 1] == '&') &&
                 (i + 5 == s.size() || !std::isalnum(static_cast<unsigned char>(s[i + 5])))) {
            // The step back makes the loop look at the character that moved into the gap. Erasing
            // does not disturb the stored separator position, which lies further left.
            const_ = true;
            s.erase(i, 5);
            --i;
        }
    }
    std::string qualifier = last == std::string::npos ? "" : s.substr(0, last);
    name_ = last == std::string::npos ? s : s.substr(last + 2);
    while (!name_.empty() && name_.back() == ' ') name_.pop_back();
    // The namespace part ends before the first leading part that is a known class.
    std::size_t cut = qualifier.size();
    // Tries ever longer leading parts. For "game::Unit::State" with game::Unit known, "game" fails
    // and "game::Unit" matches, so the namespace is "game" and the class path "Unit". Without a
    // match the whole qualifier stays namespace; a match on the first part leaves the namespace
    // empty.
    for (std::size_t at = 0; at <= qualifier.size();) {
        std::size_t next = qualifier.find("::", at);
        std::size_t end = next == std::string::npos ? qualifier.size() : next;
        if (known_class(qualifier.substr(0, end))) {
            cut = at ? at - 2 : 0;
            break;
        }
        if (next == std::string::npos) break;
        at = next + 2;
    }
    namespace_ = qualifier.substr(0, cut);
    class_path_ = cut < qualifier.size() ? qualifier.substr(cut ? cut + 2 : 0) : "";
}

// Flattens the class path and name into one identifier: "List<class a::B,int>" becomes
// "List_a_B_int". Separators, opening brackets and commas turn into underscores, and closing
// brackets vanish.
std::string TypeName::script_name() const
{
    std::string out;
    for (std::size_t i = 0; i < class_path_.size(); ++i) {
        if (class_path_.compare(i, 2, "::") == 0) {
            out += '_';
            ++i;
        } else {
            out += class_path_[i];
        }
    }
    if (!class_path_.empty()) out += '_';
    int depth = 0;
    bool after_separator = false, pointer_dropped = false;
    for (std::size_t i = 0; i < name_.size(); ++i) {
        char c = name_[i];
        // After a separator, blanks and a const are skipped, and inside brackets the kind word
        // too, so that they do not end up in the identifier.
        if (after_separator) {
            while (name_[i] == ' ') ++i;
            if (name_.compare(i, 6, "const ") == 0) i += 6;
            if (depth > 0)
                for (const char* k : {"class ", "struct "})
                    if (name_.compare(i, std::strlen(k), k) == 0) i += std::strlen(k);
            after_separator = false;
            if (i >= name_.size()) break;
            c = name_[i];
        }
        if (i > 0 && name_[i - 1] == ' ' && name_.compare(i, 6, "const ") == 0) {
            i += 5;   // a "const " word inside template arguments
        } else if (c == ':' && i + 1 < name_.size() && name_[i + 1] == ':') {
            out += '_';
            ++i;
            after_separator = true;
        } else if (c == '<' || c == ',') {
            if (c == '<') ++depth;
            out += '_';
            after_separator = true;
        } else if (c == '>') {
            --depth;
        } else if (kind_ == CLASS && c == ' ') {
        } else if (kind_ == CLASS && (c == '*' || c == '&') && !pointer_dropped) {
            // For a class just one level of indirection is dropped, so "X*" gives "X" but "X**"
            // keeps one star. Other kinds keep their stars.
            pointer_dropped = true;
        } else {
            out += c;
        }
    }
    return out;
}

// Leaves out const, which argument_form() adds: "const class X *" is "X" as a result and "const X"
// as an argument.
std::string TypeName::result_form() const
{
    std::string out;
    if (!prefix_.empty()) out += prefix_ + " ";
    if (!namespace_.empty()) out += namespace_ + "::";
    return out + script_name();
}

std::string TypeName::argument_form() const { return (const_ ? "const " : "") + result_form(); }

std::string TypeName::parameter_text() const
{
    // The pointer flag is also set by references and by the descriptor, so only a class really
    // passed by value is refused.
    if (kind_ == CLASS && !pointer_) refuse_("Passing native class by value as a function argument is not supported.");
    return argument_form();
}

std::string TypeName::result_text() const
{
    if (kind_ == CLASS && !pointer_) refuse_("Returning native class by value as a function result is not supported.");
    return result_form();
}

}  // namespace vyn
