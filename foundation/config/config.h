// The configuration store: one XML document read from and written to a file, with one cached
// value table per value type. Keys name an element path and, after "/@", an attribute.
#pragma once

#include "foundation/config/hashed_key.h"
#include "foundation/config/type_entry.h"
#include "foundation/config/value_serializer.h"
#include "foundation/xml/document.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

class LogChannel;

// The configuration's channel "orvel.config" (warnings).
LogChannel& config_log();

class Config {
public:
    class ValuesBase {
    public:
        virtual ~ValuesBase() = default;
        virtual void clear() = 0;
        // Drops every cached entry of the key path, under every language.
        virtual void forget(const std::string& path) = 0;
    };

    // The cached reads and writes of one value type.
    template <class T>
    class Values : public ValuesBase {
    public:
        T    get(xml::Document& document, const char* path, const std::string& language, const T& default_value,
                 bool exact);
        // False when the value is already cached and so nothing was written.
        bool set(xml::Document& document, const char* path, const std::string& language, const T& value,
                 bool exact);
        T    read(xml::Document& document, const char* path, const std::string& language, const T& default_value,
                  bool exact);
        void write(xml::Document& document, const char* path, const std::string& language, const T& value,
                   bool exact);

        void clear() override { cache_.clear(); }
        void forget(const std::string& path) override;

        virtual T    load_attr(const xml::Node& attribute, const T& default_value) = 0;
        virtual T    load_elem(const xml::Node& element, const T& default_value) = 0;
        virtual void save_attr(xml::Node& attribute, const T& value) = 0;
        virtual void save_elem(xml::Node& element, const T& value) = 0;

    private:
        HashedKeyMap<T> cache_ = HashedKeyMap<T>(100);
    };

    template <class T, class S>
    class ValuesImpl : public Values<T> {
    public:
        T    load_attr(const xml::Node& attribute, const T& d) override { return S::load_attr(attribute, d); }
        T    load_elem(const xml::Node& element, const T& d) override { return S::load_elem(element, d); }
        void save_attr(xml::Node& attribute, const T& value) override { S::save_attr(attribute, value); }
        void save_elem(xml::Node& element, const T& value) override { S::save_elem(element, value); }
    };

    Config();
    virtual ~Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    template <class T, class S = xml::ValueSerializer<T>>
    void register_values();

    // A file that exists but cannot be read as XML is kept as path + ".bad" (and logged), so
    // that a later save of the defaults does not destroy it.
    bool load(const char* path);
    bool save(const char* path);
    bool has_key(const char* path);

    ValuesBase& values(uint32_t type_index);
    void        set_language(const std::string& code, bool exact);

    template <class T>
    T get(const char* path, const T& default_value);
    std::string get(const char* path, const char* default_value);
    template <class T>
    void set(const char* path, const T& value);
    void set(const char* path, const char* value);
    std::string get_string(const char* path);

    xml::Document&     document() { return *document_; }
    const std::string& language() const { return language_; }
    bool               exact_language() const { return exact_language_; }

    // Key helpers.
    static std::string lang_query(const char* path, const std::string& language);
    static bool        is_attribute_path(const char* path);
    static void        split_attribute_path(const char* path, std::string& element_path, std::string& attribute);
    static std::optional<xml::ElemIterator> lookup_node(xml::Document& document, const char* path,
                                                        const std::string& language, bool exact);
    static std::pair<xml::AttrIterator, bool> find_attribute_(xml::Document& document, const char* path);
    static bool         find_element_(xml::Document& document, const char* path);
    static xml::ElemIterator element_query(xml::Document& document, const std::string& element_path,
                                           bool neutral);
    static xml::AttrIterator attribute_query(xml::Document& document, const std::string& element_path,
                                             const std::string& attribute);

private:
    template <class T>
    Values<T>& table_();
    void       forget_everywhere_(const char* path);

    std::unique_ptr<xml::Document>           document_;
    std::vector<std::unique_ptr<ValuesBase>> tables_;
    std::string                              language_;
    bool                                     exact_language_ = false;
    // Set while a file that could not be kept as ".bad" must not be overwritten.
    std::string                              protected_path_;
};

// ---------------------------------------------------------------------------------------------

template <class T, class S>
void Config::register_values()
{
    uint32_t index = type_entry_of<T>();
    if (tables_.size() < index + 1) tables_.resize(index + 1);
    tables_[index] = std::make_unique<ValuesImpl<T, S>>();
}

template <class T>
Config::Values<T>& Config::table_()
{
    return static_cast<Values<T>&>(values(type_entry_of<T>()));
}

template <class T>
T Config::get(const char* path, const T& default_value)
{
    return table_<T>().get(*document_, path, language_, default_value, exact_language_);
}

template <class T>
void Config::set(const char* path, const T& value)
{
    if (table_<T>().set(*document_, path, language_, value, exact_language_)) forget_everywhere_(path);
}

template <class T>
T Config::Values<T>::get(xml::Document& document, const char* path, const std::string& language,
                         const T& default_value, bool exact)
{
    std::string text = lang_query(path, language);
    HashedKey   key(text.c_str());
    auto        found = cache_.find(key);
    if (found != cache_.end()) return found->second;
    T value = read(document, path, language, default_value, exact);
    cache_.emplace(key.owned_copy(), value);
    return value;
}

// After a write every cached entry of the path is dropped (the caller drops those of the other
// tables too): the next read then sees what the document holds, under every language.
template <class T>
bool Config::Values<T>::set(xml::Document& document, const char* path, const std::string& language,
                            const T& value, bool exact)
{
    std::string text = lang_query(path, language);
    auto        found = cache_.find(HashedKey(text.c_str()));
    if (found != cache_.end() && found->second == value) return false;
    write(document, path, language, value, exact);
    return true;
}

template <class T>
T Config::Values<T>::read(xml::Document& document, const char* path, const std::string& language,
                          const T& default_value, bool exact)
{
    if (is_attribute_path(path)) {
        auto [attribute, found] = find_attribute_(document, path);
        return found ? load_attr(*attribute, default_value) : default_value;
    }
    std::optional<xml::ElemIterator> element = lookup_node(document, path, language, exact);
    return element ? load_elem(**element, default_value) : default_value;
}

// The write goes to the node the same key reads; only when there is none is the path created.
template <class T>
void Config::Values<T>::write(xml::Document& document, const char* path, const std::string& language,
                              const T& value, bool exact)
{
    if (is_attribute_path(path)) {
        auto [attribute, found] = find_attribute_(document, path);
        if (found) {
            save_attr(*attribute, value);
            return;
        }
        std::string element_path, name;
        split_attribute_path(path, element_path, name);
        xml::AttrIterator created = attribute_query(document, element_path, name);
        save_attr(*created, value);
        return;
    }
    std::optional<xml::ElemIterator> element = lookup_node(document, path, language, exact);
    if (!element) element = element_query(document, path, true);
    save_elem(**element, value);
}

template <class T>
void Config::Values<T>::forget(const std::string& path)
{
    const std::string lang_prefix = path + "[lang(\"";
    for (auto i = cache_.begin(); i != cache_.end();) {
        const char* text = i->first.text();
        if (path == text || std::string_view(text).starts_with(lang_prefix)) {
            i = cache_.erase(i);
        } else {
            ++i;
        }
    }
}

}  // namespace orvel
