// XML documents.
#include "foundation/xml/document.h"

#include "foundation/core/exception.h"
#include "foundation/core/log_channel.h"
#include "foundation/xml/com_utility.h"
#include "foundation/xml/serializer.h"
#include "platform/code_page.h"
#include "platform/files.h"

#include <fstream>
#include <sstream>
#include <strings.h>

namespace orvel::xml {

using namespace orvel::platform;

// name must be a string literal, as it is joined to the prefix at compile time. A macro is needed
// so that __LINE__ is the line of use.
#define DOCUMENT_AT(name) ::orvel::SourceLocation{__FILE__, __LINE__, "orvel::xml::Document::" name}

LogChannel& xml_log()
{
    static LogChannel channel("orvel.xml", log_error_bit);
    return channel;
}

namespace {

// Declared encoding names and their code pages, both ways.
struct EncodingName {
    const char* name;
    uint32_t    code_page;
};
// A row added here works both ways: encoding_name_ declares the name in new documents, and
// encoding() recognises it in loaded ones.
constexpr EncodingName encoding_names[] = {
    {"windows-1251", 1251},
    {"windows-1252", 1252},
    {"UTF-7", code_page_utf7},
    {"UTF-8", code_page_utf8},
};

// The name a new document declares. Code pages outside the table take "windows-" and the
// number, which names no encoding for the UTF forms; those use their own names.
std::string encoding_name_(uint32_t code_page)
{
    for (const EncodingName& e : encoding_names) {
        if (e.code_page == code_page) return e.name;
    }
    return "windows-" + std::to_string(code_page);
}

std::string empty_document_(uint32_t code_page)
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding_name_(code_page) + "\"?>\n<root/>";
}

}  // namespace

// The code page is known from the start, so encoding() returns it without looking at the
// declaration until a load calls reset_.
Document::Document(uint32_t code_page)
    : dom_(std::make_unique<XmlDom>()),
      code_page_(code_page != 0 ? code_page : ansi_code_page()),
      code_page_known_(true)
{
    if (!succeeded(dom_->load_text(empty_document_(code_page_)))) {
        throw_runtime_error(DOCUMENT_AT("Document"), "Cannot initialize XML-document contents");
    }
}

Document::~Document() = default;

bool Document::load_xml(const char* text)
{
    if (text == nullptr) return false;
    // A refused conversion returns before the DOM is touched, so the current document stays.
    auto utf8 = utf8_from_code_page(ansi_code_page(), text);
    if (!utf8) return false;
    HRESULT hr = dom_->load_text(*utf8);
    if (hr == E_XML_TOO_DEEP) log_too_deep_("text");
    return succeeded(hr);
}

bool Document::reset_()
{
    // Makes encoding() look at the next document's declaration. code_page_ keeps its value, which
    // is the answer for a document that has none.
    code_page_known_ = false;
    return succeeded(dom_->load_text(empty_document_(ansi_code_page())));
}

bool Document::load(const char* path)
{
    std::ifstream in;
    if (path != nullptr) in.open(native_path(path), std::ios::in | std::ios::binary);
    return load_(in, path != nullptr ? path : "");
}

bool Document::load(std::istream& stream) { return load_(stream, "stream"); }

bool Document::load_(std::istream& stream, const char* source)
{
    // The reset comes before the first test, so a stream that failed to open also leaves the empty
    // root and not the previous document.
    reset_();
    if (!stream) return false;
    // Parsing goes into a separate DOM, so a load that fails halfway never shows in dom_.
    auto    fresh = std::make_unique<XmlDom>();
    auto*   serializer = new Serializer(stream);
    HRESULT hr = fresh->load(*serializer);
    serializer->Release();
    if (hr == E_XML_TOO_DEEP) log_too_deep_(source);
    // Reading to the end may set the eof and fail bits in the normal course, so only bad() is
    // tested: it tells of a read error even where the parser accepted what it got.
    if (!succeeded(hr) || stream.bad()) return false;
    // The old DOM is destroyed here, so a reference taken earlier from dom() must not be used
    // after a successful load.
    dom_ = std::move(fresh);
    return true;
}

// The nesting limit turns valid documents away: the log says which, and why.
void Document::log_too_deep_(const char* source)
{
    xml_log().entry() << "XML document '" << source << "' is not loaded: its elements nest deeper "
                      << "than the limit of " << xml_depth_limit << " levels" << std::endl;
}

namespace {

// Every LF becomes CR LF, as a text-mode stream writes it; in 16-bit units for UTF-16 text.
std::string crlf_lines_(const std::string& lf)
{
    // The input is expected to have bare LF line ends, since a CR is put before each LF whatever
    // precedes it.
    Utf16Start form = utf16_start(lf);
    std::string out;
    out.reserve(lf.size() + lf.size() / 16);
    if (!form.utf16) {
        for (char c : lf) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    }
    // One CR as a 16-bit unit: bytes 0D 00 in little-endian text, 00 0D in big-endian.
    const char cr[2] = {form.little_endian ? '\r' : '\0', form.little_endian ? '\0' : '\r'};
    out.append(lf, 0, form.mark);
    // Steps by whole units from the end of the mark, so a 0A byte inside another character, such
    // as U+010A, is not taken for a line end. The test on i + 1 keeps the second byte in range.
    for (size_t i = form.mark; i + 1 < lf.size(); i += 2) {
        // The uint8_t casts stop bytes from 80 up from being sign-extended into the other half.
        // Little-endian 0A 00 gives 0x0A | 0x00 << 8, which is LF.
        char16_t unit = form.little_endian ? char16_t(uint8_t(lf[i]) | uint8_t(lf[i + 1]) << 8)
                                           : char16_t(uint8_t(lf[i]) << 8 | uint8_t(lf[i + 1]));
        if (unit == u'\n') out.append(cr, 2);
        out.append(lf, i, 2);
    }
    return out;
}

}  // namespace

// The whole document is made in memory first, so that a failed save leaves the file untouched.
bool Document::save(const char* path, int option)
{
    if (path == nullptr) return false;
    std::string text;
    if (!save_text_(text, option)) return false;
    std::string   out = crlf_lines_(text);
    std::ofstream file(native_path(path), std::ios::out | std::ios::binary | std::ios::trunc);
    file.write(out.data(), std::streamsize(out.size()));
    // Closing flushes the buffer, so a write error that shows only then still reaches the returned
    // state.
    file.close();
    return bool(file);
}

bool Document::save(std::ostream& stream, int option)
{
    std::string text;
    if (!save_text_(text, option)) return false;
    stream.write(text.data(), std::streamsize(text.size()));
    return bool(stream);
}

// The re-indented text, which must load back: a save never passes off text that cannot be read.
bool Document::save_text_(std::string& text, int option)
{
    std::ostringstream out;
    auto*              serializer = new Serializer(out, &option);
    HRESULT            hr = dom_->save(*serializer);
    serializer->Release();
    if (!succeeded(hr) || !out) return false;
    // Filled before the check that it loads back, so on false text may hold the rejected output;
    // both save forms then drop it.
    text = out.str();
    return XmlDom::loadable(text);
}

// A declaration (or any top-level processing instruction) makes the code page UTF-8 unless the
// declaration names one of the known encodings; a document without one keeps its code page.
uint32_t Document::encoding()
{
    if (code_page_known_) return code_page_;
    // Without a declaration the top level is searched for another processing instruction. If there
    // is none, code_page_known_ stays false and the next call looks again, so one added later
    // still counts.
    bool instruction = dom_->has_declaration();
    if (!instruction) {
        XmlNodeList top = dom_->document().child_nodes();
        for (uint32_t i = 0, n = top.length(); i < n && !instruction; ++i) {
            instruction = top.item(i).type() == xml_processing_instruction;
        }
    }
    if (instruction) {
        // UTF-8 stands unless a table name matches below. The comparison ignores case, so
        // "Windows-1251" selects 1251, while a missing or unlisted name leaves UTF-8.
        code_page_ = code_page_utf8;
        code_page_known_ = true;
        std::string name = dom_->declared_encoding();
        for (const EncodingName& e : encoding_names) {
            if (strcasecmp(e.name, name.c_str()) == 0) code_page_ = e.code_page;
        }
    }
    return code_page_;
}

ElemIterator Document::root()
{
    XmlNodeList top = dom_->document().child_nodes();
    for (uint32_t i = 0, n = top.length(); i < n; ++i) {
        // The index counts top-level nodes of every type, not just elements: with a comment at 0
        // and the element at 1, the iterator starts at 1.
        if (top.item(i).type() == xml_element) return ElemIterator(*this, top, i);
    }
    throw_runtime_error(SourceLocation{__FILE__, __LINE__, "orvel::xml::{anonymous}::get_root_"},
                        "XML-document has no root");
}

ElemIterator Document::elem_path(const ElemIterator& start, const char* path, bool always_create_last)
{
    ElemIterator current = start;
    if (path == nullptr) return current;
    std::string_view rest = path;
    // Each round takes one name. For "a/b" the first has name "a" and rest "b"; the second finds
    // no slash, so "b" is the last. In "a/" the slash keeps "a" from being the last, so
    // always_create_last does not touch it.
    while (!rest.empty()) {
        size_t           slash = rest.find('/');
        std::string      name(rest.substr(0, slash));
        bool             last = slash == std::string_view::npos;
        rest = last ? std::string_view() : rest.substr(slash + 1);
        if (name.empty()) break;
        ElemIterator child = begin_elems(current);
        ElemIterator end = end_elems(current);
        while (!(child == end) && child->name() != name) ++child;
        // Among children of the same name the first is followed. With always_create_last, "a/b"
        // reuses an existing "a" but appends a new "b" even beside an old one.
        if (child == end || (always_create_last && last)) child = insert_elem(current, end, name.c_str());
        current = child;
    }
    return current;
}

ElemIterator Document::begin_elems(const ElemIterator& position)
{
    impl::Position p = impl::begin_elems_(position->dom_node());
    return ElemIterator(*this, std::move(p.list), p.index);
}

ElemIterator Document::end_elems(const ElemIterator& position)
{
    impl::Position p = impl::end_elems_(position->dom_node());
    return ElemIterator(*this, std::move(p.list), p.index);
}

AttrIterator Document::end_attrs(const ElemIterator& position)
{
    impl::Position p = impl::end_attrs_(position->dom_node());
    return AttrIterator(*this, new NamedNodeMapIterator(std::move(p.list), p.index));
}

AttrIterator Document::find_attr(const ElemIterator& position, const char* name)
{
    impl::Position p = impl::find_attr_(position->dom_node(), name);
    return AttrIterator(*this, new NamedNodeMapIterator(std::move(p.list), p.index));
}

std::pair<AttrIterator, bool> Document::select_attrs(const ElemIterator& position, const char* expression)
{
    impl::Position p = impl::select_nodes_(position->dom_node(), expression);
    bool           found = p.index > 0;
    // XPath results come as a node list and not as an element's attribute map, hence the other
    // iterator type. It starts at the first match; p.index serves only for the flag.
    return {AttrIterator(*this, new NodeListIterator(std::move(p.list), 0)), found};
}

std::pair<ElemIterator, bool> Document::select_elems(const ElemIterator& position, const char* expression)
{
    impl::Position p = impl::select_nodes_(position->dom_node(), expression);
    ElemIterator   first(*this, std::move(p.list), 0);
    bool           found = !first.at_end();
    return {first, found};
}

void Document::insert_node_(const ElemIterator& parent, const ElemIterator& before, const XmlNode& new_node)
{
    XmlNode        parent_node = parent->dom_node();
    impl::Position end = impl::end_elems_(parent_node);
    // before is taken as the end when both its index and its list length equal those of the
    // parent's end. The end has no node to insert in front of, so that case appends.
    if (before.index() == end.index && before.list().length() == end.list.length()) {
        check_dom_(parent_node.append_child(new_node), DOCUMENT_AT("insert_node_"));
    } else {
        check_dom_(parent_node.insert_before(new_node, before.list().item(before.index())),
                   DOCUMENT_AT("insert_node_"));
    }
}

ElemIterator Document::insert_elem(const ElemIterator& parent, const ElemIterator& before, const char* name)
{
    auto    utf8 = utf8_from_code_page(ansi_code_page(), name != nullptr ? name : "");
    XmlNode element;
    // A null name or a refused conversion arrives here as an empty name; check_dom_ throws if the
    // DOM rejects it, before anything is inserted.
    check_dom_(dom_->create_element(utf8.value_or(""), element), DOCUMENT_AT("insert_elem"));
    insert_node_(parent, before, element);
    // Relies on the child list being live: inserting before index 2 puts the new element at 2 and
    // moves the old one to 3, so before's own index now names the new element.
    return ElemIterator(*this, before.list(), before.index());
}

std::pair<AttrIterator, bool> Document::insert_attr(const ElemIterator& element, const AttrIterator& before,
                                                    const char* name)
{
    XmlNode        node = element->dom_node();
    // An element can hold a name only once, so the search comes first. An existing attribute is
    // returned unchanged, whatever before is.
    impl::Position found = impl::find_attr_(node, name);
    if (found.index < found.list.length()) {
        return {AttrIterator(*this, new NamedNodeMapIterator(std::move(found.list), found.index)), false};
    }
    auto    utf8 = utf8_from_code_page(ansi_code_page(), name);
    XmlNode attribute;
    check_dom_(dom_->create_attribute(utf8.value_or(""), attribute), DOCUMENT_AT("insert_attr"));
    // A new attribute requires before to equal end_attrs(element). The test precedes
    // set_attribute_node, so a throw leaves the element as it was.
    if (!(before == end_attrs(element))) {
        report_and_throw(DOCUMENT_AT("insert_attr"), Exception("NOT IMPLEMENTED"));
    }
    check_dom_(node.set_attribute_node(attribute), DOCUMENT_AT("insert_attr"));
    // Searched again by name, because found was taken before the attribute was attached and cannot
    // give its position.
    return {find_attr(element, name), true};
}

}  // namespace orvel::xml
