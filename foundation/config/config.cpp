// The configuration store.
#include "foundation/config/config.h"

#include "foundation/core/log_channel.h"
#include "foundation/io/safe_write.h"
#include "platform/files.h"
#include "platform/xml_dom.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace orvel {

// Keeps one XML document and answers typed reads and writes of it by key path. A read goes through
// the table of its value type, which caches the result under the path plus language; on a miss,
// the static key helpers here turn the path into a node of the document. A write goes to the
// document through the same helpers, after which the path is dropped from the tables of the other
// types as well. Loading empties the tables first, and a file that could neither be parsed nor
// copied aside blocks saving over it until the next load.
LogChannel& config_log()
{
    static LogChannel channel("orvel.config", log_warning_bit);
    return channel;
}

Config::Config() : document_(std::make_unique<xml::Document>())
{
    // Each call fills the slot at the type's own index; a type without a slot makes values()
    // throw.
    register_values<bool>();
    register_values<float>();
    register_values<int>();
    register_values<unsigned int>();
    register_values<std::string>();
    register_values<std::u16string>();
    register_values<math::Box2<int>>();
    register_values<math::Dimensions2<int>>();
    register_values<math::Point2<int>>();
    register_values<math::Vector2<int>>();
}

Config::~Config() = default;

namespace {

// Copies a configuration file that could not be loaded to path + ".bad"; false when it cannot.
bool keep_bad_file_(const std::string& native, const std::string& bad)
{
    std::ifstream in(native, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::ofstream out(bad, std::ios::binary | std::ios::trunc);
    out << bytes.str();
    // Closing flushes the buffered bytes, so a full disk shows up in the stream state tested next.
    out.close();
    return bool(out) && !in.bad();
}

}  // namespace

bool Config::load(const char* path)
{
    // Cached values came from the previous document and would otherwise hide what the new one
    // holds.
    for (auto& table : tables_) {
        if (table) table->clear();
    }
    protected_path_.clear();
    if (document_->load(path)) return true;

    std::string native = platform::native_path(path != nullptr ? path : "");
    // A file that does not exist is an ordinary first start: nothing to keep, nothing to log.
    if (path == nullptr || !platform::path_exists(native.c_str())) return false;
    std::string reason = platform::xml_last_error();
    std::string bad = native + ".bad";
    if (keep_bad_file_(native, bad)) {
        config_log().entry() << "Configuration file '" << path << "' cannot be loaded ("
                             << (reason.empty() ? "unreadable" : reason) << "); kept as '" << bad
                             << "', defaults are used" << std::endl;
    } else {
        // Stored in native form because save() compares native paths; the next load() lifts the
        // block.
        protected_path_ = native;
        config_log().entry() << "Configuration file '" << path << "' cannot be loaded ("
                             << (reason.empty() ? "unreadable" : reason) << ") nor kept as '" << bad
                             << "'; it will not be saved over" << std::endl;
    }
    return false;
}

bool Config::save(const char* path)
{
    if (path == nullptr) return false;
    // Only the blocked file is refused; saving to another path goes ahead.
    if (!protected_path_.empty() && platform::native_path(path) == protected_path_) {
        config_log().entry() << "Configuration file '" << path
                             << "' is not saved: it could not be loaded nor kept" << std::endl;
        return false;
    }
    // Through a temporary beside the file: an interrupted save leaves the old file whole.
    try {
        io::replace_file(path, [this](const std::string& temporary) {
            // The false result becomes an exception, so the callback never returns normally with a
            // temporary that was not fully written.
            if (!document_->save(temporary.c_str())) throw io::Failure("Cannot write the configuration");
        });
    } catch (const std::exception& e) {
        config_log().entry() << "Configuration file '" << path << "' is not saved: " << e.what() << std::endl;
        return false;
    }
    return true;
}

bool Config::has_key(const char* path)
{
    return is_attribute_path(path) ? find_attribute_(*document_, path).second
                                   : find_element_(*document_, path);
}

Config::ValuesBase& Config::values(uint32_t type_index)
{
    // The table vector can have gaps: registering index 7 first makes eight slots, with 0 to 6
    // null. Both an index past the end and an empty slot therefore count as unsupported.
    if (type_index >= tables_.size() || !tables_[type_index]) {
        throw_runtime_error(SourceLocation{__FILE__, __LINE__, "orvel::Config::values"},
                            "Attempt to read/write value of unsupported type");
    }
    return *tables_[type_index];
}

// Cache keys hold the language but not the exactness, which changes what an element key reads:
// a change of exactness empties the caches.
void Config::set_language(const std::string& code, bool exact)
{
    if (code != language_) language_ = code;
    if (exact != exact_language_) {
        for (auto& table : tables_) {
            if (table) table->clear();
        }
    }
    exact_language_ = exact;
}

std::string Config::get(const char* path, const char* default_value)
{
    // A std::string cannot be built from a null pointer, so null becomes "". The explicit template
    // argument selects the typed overload rather than this one again.
    return get<std::string>(path, default_value != nullptr ? default_value : "");
}

void Config::set(const char* path, const char* value)
{
    set<std::string>(path, value != nullptr ? value : "");
}

std::string Config::get_string(const char* path) { return get<std::string>(path, std::string()); }

// One path may be cached as several types, say int and string. After a write through one of them
// the others would be stale, so set() calls this whenever it has written.
void Config::forget_everywhere_(const char* path)
{
    for (auto& table : tables_) {
        if (table) table->forget(path);
    }
}

// ---------------------------------------------------------------------------------------------
// Key helpers
// ---------------------------------------------------------------------------------------------

std::string Config::lang_query(const char* path, const std::string& language)
{
    // "ui/title" with "de" gives ui/title[lang("de")]. The text serves both as document query and
    // as cache key, and Values::forget() recognises entries by this exact prefix, so the two
    // formats must change together.
    std::string text = path;
    if (!language.empty()) text += "[lang(\"" + language + "\")]";
    return text;
}

bool Config::is_attribute_path(const char* path) { return std::strstr(path, "/@") != nullptr; }

void Config::split_attribute_path(const char* path, std::string& element_path, std::string& attribute)
{
    // "window/@width" splits at the first "/@" into "window" and "width"; without one, the whole
    // path is the element and the attribute is empty.
    const char* at = std::strstr(path, "/@");
    if (at == nullptr) {
        element_path = path;
        attribute.clear();
        return;
    }
    element_path.assign(path, at);
    attribute = at + 2;
}

std::optional<xml::ElemIterator> Config::lookup_node(xml::Document& document, const char* path,
                                                     const std::string& language, bool exact)
{
    xml::ElemIterator root = document.root();
    if (!language.empty()) {
        auto [found, any] = document.select_elems(root, lang_query(path, language).c_str());
        if (any) return found;
        // With exact set, a missing translation counts as not found and the caller's default
        // applies; otherwise the search falls through to the query without a language.
        if (exact) return std::nullopt;
    }
    std::string neutral = std::string(path) + "[not(ancestor::*[@xml:lang])]";
    auto [found, any] = document.select_elems(root, neutral.c_str());
    if (any) return found;
    return std::nullopt;
}

std::pair<xml::AttrIterator, bool> Config::find_attribute_(xml::Document& document, const char* path)
{
    // The language plays no part in finding an attribute, although the cache key still carries it.
    return document.select_attrs(document.root(), path);
}

bool Config::find_element_(xml::Document& document, const char* path)
{
    return document.select_attrs(document.root(), path).second;
}

// Walks the path from the root element, taking the first child of each name or appending one.
// A neutral walk passes over elements marked with xml:lang, so that the element it ends on is
// the one a language-neutral read finds.
xml::ElemIterator Config::element_query(xml::Document& document, const std::string& element_path, bool neutral)
{
    if (!neutral) return document.elem_path(document.root(), element_path.c_str(), false);
    xml::ElemIterator current = document.root();
    std::string_view  rest = element_path;
    while (!rest.empty()) {
        size_t      slash = rest.find('/');
        // For "ui/title" the first pass takes "ui" and leaves "title"; the second finds no slash,
        // so substr takes the remainder and the empty rest ends the loop.
        std::string name(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (name.empty()) break;
        xml::ElemIterator child = document.begin_elems(current);
        xml::ElemIterator end = document.end_elems(current);
        // Moves on while the name differs or the child carries xml:lang; of a German title
        // followed by an unmarked one, the second is taken.
        while (!(child == end) && (child->name() != name ||
                                   !(document.find_attr(child, "xml:lang") == document.end_attrs(child)))) {
            ++child;
        }
        // Reaching the end means no child fits, so a new one is appended and the walk continues
        // inside it, creating the missing levels one by one.
        if (child == end) child = document.insert_elem(current, end, name.c_str());
        current = child;
    }
    return current;
}

xml::AttrIterator Config::attribute_query(xml::Document& document, const std::string& element_path,
                                          const std::string& attribute)
{
    // Missing elements on the way are created here. Values::write() comes this far only after
    // find_attribute_() has found nothing.
    xml::ElemIterator element = element_query(document, element_path, false);
    return document.insert_attr(element, document.end_attrs(element), attribute.c_str()).first;
}

}  // namespace orvel
