// XML nodes: kinds, cached values and texts, typed conversions.
#include "foundation/xml/node.h"

#include "foundation/core/exception.h"
#include "foundation/xml/com_utility.h"
#include "foundation/xml/document.h"
#include "foundation/xml/number_text.h"
#include "platform/code_page.h"

#include <cstring>
#include <optional>
#include <strings.h>

namespace orvel::xml {

using namespace orvel::platform;

#define NODE_AT(name) ::orvel::SourceLocation{__FILE__, __LINE__, "orvel::xml::Node::" name}

// The caches. The value cache remembers the DOM text it was made from (`source`, none for a
// node without a value) and the code page of its narrow form; it is reused only while both
// still match, so a change made through another node is always seen.
struct Node::Record_ {
    // Keeps the document by address without owning it, so the document must outlive each Node made
    // for it.
    Record_(Document* d, XmlNode n) : document(d), dom_node(std::move(n)) {}

    Document* document;
    XmlNode   dom_node;

    // Nothing resets this flag within a record; a Node gets a fresh name only when assignment
    // gives it a new record.
    bool        name_valid = false;
    std::string name;

    bool                       value_valid = false;
    std::optional<std::string> value_source;
    uint32_t                   value_code_page = 0;
    std::u16string             wvalue;
    std::string                value;

    // Cleared by both writers, set_text and write_value_, because for some node kinds value and
    // text come from the same content.
    bool           text_valid = false;
    std::u16string wtext;
    std::string    text;
};

namespace {

// Text that cannot be converted becomes an empty string, not an error.
std::string narrow_in_(uint32_t code_page, const std::string& utf8)
{
    auto narrow = code_page_from_utf8(code_page, utf8);
    return narrow ? *narrow : std::string();
}

std::string utf8_from_ansi_(const std::string& narrow)
{
    auto utf8 = utf8_from_code_page(ansi_code_page(), narrow);
    return utf8 ? *utf8 : std::string();
}

// CR and LF become spaces, runs of spaces become one, leading and trailing spaces go; tabs stay.
std::string normalised_(const std::string& text)
{
    // Works byte by byte on UTF-8, which is sound because CR, LF and space never occur inside a
    // multi-byte sequence. For example, "  a \r\n b " gives "a b".
    std::string out;
    out.reserve(text.size());
    bool space = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') c = ' ';
        if (c == ' ') {
            space = true;
            continue;
        }
        // A run of spaces is written only when another character follows it, and never at the
        // start. That is how leading and trailing spaces vanish without a separate trim.
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

}  // namespace

Node::Node(Document& document, XmlNode dom_node) : record_(new Record_(&document, std::move(dom_node))) {}

Node::Node(const Node& other) : record_(new Record_(other.record_->document, other.record_->dom_node)) {}

Node& Node::operator=(const Node& other)
{
    // Replaces the whole record, so all caches start empty and references obtained earlier from
    // this node become invalid.
    if (this != &other) record_.reset(new Record_(other.record_->document, other.record_->dom_node));
    return *this;
}

Node::~Node() = default;

Document& Node::document() const { return *record_->document; }

const XmlNode& Node::dom_node() const { return record_->dom_node; }

NodeType Node::type() const
{
    // A null node is reported as E_POINTER before its type is asked.
    if (!record_->dom_node) check_dom_(E_POINTER, NODE_AT("type"));
    switch (record_->dom_node.type()) {
    case xml_attribute: return NodeType::attribute;
    case xml_cdata: return NodeType::cdata;
    case xml_comment: return NodeType::comment;
    case xml_document: return NodeType::document;
    case xml_document_fragment: return NodeType::document_fragment;
    case xml_element: return NodeType::element;
    case xml_entity: return NodeType::entity;
    case xml_entity_reference: return NodeType::entity_reference;
    case xml_notation: return NodeType::notation;
    case xml_processing_instruction: return NodeType::processing_instruction;
    case xml_text: return NodeType::text;
    // Kinds without a counterpart in NodeType map to invalid and do not throw.
    default: return NodeType::invalid;
    }
}

const std::string& Node::name() const
{
    Record_& r = *record_;
    if (!r.name_valid) {
        r.name = narrow_in_(ansi_code_page(), r.dom_node.name());
        r.name_valid = true;
    }
    return r.name;
}

// Fetches the DOM value on every call and rebuilds both forms, wide and narrow, only when that
// value or the document's encoding has changed. A node without a value yields empty strings.
const std::u16string& Node::wstring_value() const
{
    Record_&                   r = *record_;
    std::optional<std::string> source = r.dom_node.value();
    uint32_t                   code_page = r.document->encoding();
    // Comparing the optionals keeps "no value" apart from an empty value, though both are
    // delivered as empty strings.
    if (r.value_valid && source == r.value_source && code_page == r.value_code_page) return r.wvalue;
    if (source) {
        r.wvalue = utf16_from_utf8(*source);
        r.value = narrow_in_(code_page, *source);
    } else {
        r.wvalue.clear();
        r.value.clear();
    }
    r.value_source = std::move(source);
    r.value_code_page = code_page;
    r.value_valid = true;
    return r.wvalue;
}

const std::string& Node::value() const
{
    // Called for its side effect: it refreshes the narrow form together with the wide one.
    wstring_value();
    return record_->value;
}

namespace {

// The returned reference points into holder, so the caller must keep holder alive while it uses
// the text. A node without a value throws here, before any parsing.
const std::string& string_value_(const XmlNode& node, std::optional<std::string>& holder,
                                 SourceLocation where)
{
    holder = node.value();
    if (!holder) throw_runtime_error(where, "Unexpected node value type (VT_BSTR was expected)");
    return *holder;
}

}  // namespace

// Parses the DOM's UTF-8 value directly, bypassing the cache and its code page. A missing value is
// a runtime error, an unparsable or out-of-range one a domain error; " 12 " gives 12 and "2.6"
// gives 3.
int32_t Node::int_value() const
{
    std::optional<std::string> v;
    auto n = parse_int_text(string_value_(record_->dom_node, v, NODE_AT("int_value")));
    if (!n) throw_domain_error(NODE_AT("int_value"), "Cannot convert node value to VT_INT");
    return *n;
}

uint32_t Node::uint_value() const
{
    std::optional<std::string> v;
    auto n = parse_uint_text(string_value_(record_->dom_node, v, NODE_AT("uint_value")));
    if (!n) throw_domain_error(NODE_AT("uint_value"), "Cannot convert node value to VT_UINT");
    return *n;
}

float Node::float_value() const
{
    std::optional<std::string> v;
    auto n = parse_float_text(string_value_(record_->dom_node, v, NODE_AT("float_value")));
    if (!n) throw_domain_error(NODE_AT("float_value"), "Cannot convert node value to VT_R4");
    return *n;
}

// Accepts "1", "0" and true/false in any letter case, with no trimming, so " true" throws. Unlike
// the numeric readers, a node without a value arrives as an empty string and ends in the domain
// error.
bool Node::bool_value() const
{
    const std::string& v = value();
    if (v == "1" || strcasecmp(v.c_str(), "true") == 0) return true;
    if (v == "0" || strcasecmp(v.c_str(), "false") == 0) return false;
    throw_domain_error(NODE_AT("bool_value"), "Invalid boolean constant");
}

const std::u16string& Node::wtext() const
{
    Record_&    r = *record_;
    std::string text = normalised_(r.dom_node.text());
    std::u16string wide = utf16_from_utf8(text);
    // The stored strings are replaced only when the normalised text differs, so an unchanged text
    // keeps its buffers between calls.
    if (!r.text_valid || wide != r.wtext) {
        r.wtext = std::move(wide);
        r.text = narrow_in_(r.document->encoding(), text);
        r.text_valid = true;
    }
    return r.wtext;
}

const std::string& Node::text() const
{
    wtext();
    return record_->text;
}

// Writes only when the stored value differs: the comparison is with the DOM itself, never with
// a cache that another node's write may have made stale.
void Node::write_value_(const std::string& utf8, const char* function)
{
    Record_& r = *record_;
    // A node without a value compares unequal to every string, so writing an empty string to it
    // still reaches the DOM.
    if (r.dom_node.value() == utf8) return;
    check_dom_(r.dom_node.set_value(utf8), SourceLocation{__FILE__, __LINE__, function});
    // Reached only if check_dom_ accepted the write. Both caches go, since the new value may also
    // show up in the text.
    r.value_valid = false;
    r.text_valid = false;
}

void Node::set_value(const std::u16string& value)
{
    write_value_(utf8_from_utf16(value), "orvel::xml::Node::set_value");
}

void Node::set_value(const std::string& value)
{
    write_value_(utf8_from_ansi_(value), "orvel::xml::Node::set_value");
}

// Null is written as an empty string. This overload also keeps string literals away from
// set_value(bool), which a pointer would otherwise convert to in preference to std::string.
void Node::set_value(const char* value) { set_value(std::string(value != nullptr ? value : "")); }

// Writes the words that bool_value reads back.
void Node::set_value(bool value) { write_value_(value ? "true" : "false", "orvel::xml::Node::set_value"); }

void Node::set_value(int32_t value) { write_value_(int_text(value), "orvel::xml::Node::set_value"); }

void Node::set_value(uint32_t value) { write_value_(uint_text(value), "orvel::xml::Node::set_value"); }

void Node::set_value(float value) { write_value_(float_text(value), "orvel::xml::Node::set_value"); }

void Node::set_text(const std::u16string& text)
{
    Record_&    r = *record_;
    std::string utf8 = utf8_from_utf16(text);
    // Compares with the raw DOM text, not the normalised form wtext() returns, so a change in
    // spacing alone is still written.
    if (r.dom_node.text() == utf8) return;
    check_dom_(r.dom_node.set_text(utf8), NODE_AT("set_text"));
    r.text_valid = false;
    r.value_valid = false;
}

// Goes from ANSI through UTF-8 to UTF-16 so that the wide overload does the comparison, the write
// and the cache reset.
void Node::set_text(const std::string& text) { set_text(utf16_from_utf8(utf8_from_ansi_(text))); }

}  // namespace orvel::xml
