// Parsing XML documents into trees: the declaration, entity references, the nesting limit and
// the document type as written.
#include "platform/xml_dom_tree.h"

#include "platform/code_page.h"

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <strings.h>

namespace orvel::platform {

namespace {

// What the declaration at the start of the bytes says: whether there is one, and its encoding.
// UTF-16 input is read through its low bytes, which is enough for the ASCII of a declaration.
struct Declaration_ {
    bool        present = false;
    std::string encoding;
};

Declaration_ scan_declaration_(std::string_view bytes)
{
    std::string head;
    size_t      start = 0, step = 1;
    Utf16Start  form = utf16_start(bytes);
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        start = 3;
    } else if (form.utf16) {
        start = form.mark + (form.little_endian ? 0 : 1), step = 2;
    }
    for (size_t i = start; i < bytes.size() && head.size() < 256; i += step) head += bytes[i];

    Declaration_ d;
    if (head.compare(0, 5, "<?xml") != 0 || head.size() < 6 ||
        std::strchr(" \t\r\n", head[5]) == nullptr || head[5] == 0) {
        return d;
    }
    size_t end = head.find("?>");
    if (end == std::string::npos) return d;
    d.present = true;
    std::string decl = head.substr(5, end - 5);
    size_t      at = decl.find("encoding");
    if (at == std::string::npos) return d;
    at = decl.find_first_of("\"'", at);
    if (at == std::string::npos) return d;
    size_t close = decl.find(decl[at], at + 1);
    if (close != std::string::npos) d.encoding = decl.substr(at + 1, close - at - 1);
    return d;
}

bool encoding_known_(const std::string& name)
{
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name.c_str());
    if (handler == nullptr) return false;
    xmlCharEncCloseFunc(handler);  // a handler over iconv holds two conversion descriptors
    return true;
}

// The source as UTF-8 text, decoded as the parser decoded it; none when that is not possible.
std::optional<std::string> source_text_(std::string_view bytes, XmlSource_ source,
                                        const std::string& declared)
{
    if (source == XmlSource_::decoded) return std::string(bytes);
    Utf16Start form = utf16_start(bytes);
    if (form.utf16) return utf8_from_utf16_bytes(bytes.substr(form.mark), form.little_endian);
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (declared.empty() || strcasecmp(declared.c_str(), "UTF-8") == 0) return std::string(bytes);
    return utf8_from_charset(declared, bytes);
}

size_t skip_past_(std::string_view text, size_t from, std::string_view end)
{
    size_t at = text.find(end, from);
    return at == std::string_view::npos ? text.size() : at + end.size();
}

constexpr std::string_view replacement_utf8 = "\xEF\xBF\xBD";

// The document type declaration of the prolog, as written, and whether U+FFFD stands in its
// markup. Outside literals, comments and instruction data, the parser accepts that character
// only inside a name or name token (of the document type, an entity, an element, an attribute,
// a notation or an instruction target).
struct Doctype_ {
    std::string_view text;
    bool             name_replacement = false;
};

// Found by walking the declaration, comments, instructions and blanks before it. Inside it,
// literals, comments and instruction data are skipped whole, so that no '>' or ']' in them ends
// it early and no character in them counts as markup.
Doctype_ doctype_of_(std::string_view text)
{
    size_t i = 0;
    for (;;) {
        while (i < text.size() && std::strchr(" \t\r\n", text[i]) != nullptr && text[i] != 0) ++i;
        std::string_view rest = text.substr(i);
        if (rest.substr(0, 2) == "<?") {
            i = skip_past_(text, i + 2, "?>");
        } else if (rest.substr(0, 4) == "<!--") {
            i = skip_past_(text, i + 4, "-->");
        } else if (rest.substr(0, 9) == "<!DOCTYPE") {
            break;
        } else {
            return {};
        }
    }
    Doctype_ d;
    bool     in_subset = false;
    for (size_t at = i + 9; at < text.size();) {
        std::string_view rest = text.substr(at);
        char             c = text[at];
        if (c == '"' || c == '\'') {
            at = skip_past_(text, at + 1, std::string_view(&text[at], 1));
        } else if (in_subset && rest.substr(0, 4) == "<!--") {
            at = skip_past_(text, at + 4, "-->");
        } else if (in_subset && rest.substr(0, 2) == "<?") {
            std::string_view target = rest.substr(2, rest.find_first_of(" \t\r\n?", 2) - 2);
            if (target.find(replacement_utf8) != std::string_view::npos) d.name_replacement = true;
            at = skip_past_(text, at + 2, "?>");
        } else if (c == '[') {
            in_subset = true, ++at;
        } else if (c == ']') {
            in_subset = false, ++at;
        } else if (c == '>' && !in_subset) {
            d.text = text.substr(i, at + 1 - i);
            return d;
        } else {
            if (rest.substr(0, replacement_utf8.size()) == replacement_utf8) d.name_replacement = true;
            ++at;
        }
    }
    return {};
}

// Line ends as the parser reads them: CR LF and a lone CR become LF.
std::string lf_lines_(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
    }
    return out;
}

bool holds_replacement_(const xmlChar* name)
{
    return name != nullptr &&
           std::string_view(reinterpret_cast<const char*>(name)).find(replacement_utf8) !=
               std::string_view::npos;
}

bool name_holds_replacement_(xmlNodePtr n)
{
    return holds_replacement_(n->name) || (n->ns != nullptr && holds_replacement_(n->ns->prefix));
}

// True when an element, attribute, instruction or reference of the tree has U+FFFD in its name.
bool names_hold_replacement_(xmlDocPtr doc)
{
    for (xmlNodePtr n = doc->children; n != nullptr;) {
        switch (n->type) {
        case XML_ELEMENT_NODE:
            if (name_holds_replacement_(n)) return true;
            for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) {
                if (name_holds_replacement_(reinterpret_cast<xmlNodePtr>(a))) return true;
            }
            break;
        case XML_PI_NODE:
        case XML_ENTITY_REF_NODE:
            if (holds_replacement_(n->name)) return true;
            break;
        default: break;
        }
        if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
            n = n->children;
            continue;
        }
        while (n != nullptr && n->next == nullptr) {
            n = n->parent;
            if (n == reinterpret_cast<xmlNodePtr>(doc)) n = nullptr;
        }
        if (n != nullptr) n = n->next;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Parser callbacks
// ---------------------------------------------------------------------------------------------

// What the callbacks share during one parse. The parser keeps a reference as a reference node
// only when it does not substitute entities (for an external entity, never read) or when the
// document may declare entities elsewhere (for an undeclared one). The entity lookup sets the
// flag that says so for that one reference; it is put back when the parser reports the
// reference, or at the next lookup or element, whichever comes first.
struct ParseState_ {
    bool too_deep = false;
    bool reference_in_value = false;
    int  saved_replace = -1;    // replaceEntities before an external reference, or -1
    int  saved_pe_refs = -1;    // hasPErefs before an undeclared reference, or -1
};

ParseState_& state_of_(xmlParserCtxtPtr ctxt) { return *static_cast<ParseState_*>(ctxt->_private); }

void restore_flags_(xmlParserCtxtPtr ctxt)
{
    ParseState_& s = state_of_(ctxt);
    if (s.saved_replace >= 0) ctxt->replaceEntities = s.saved_replace, s.saved_replace = -1;
    if (s.saved_pe_refs >= 0) ctxt->hasPErefs = s.saved_pe_refs, s.saved_pe_refs = -1;
}

void stop_(xmlParserCtxtPtr ctxt)
{
    ctxt->wellFormed = 0;
    xmlStopParser(ctxt);
}

xmlEntityPtr get_entity_(void* context, const xmlChar* name)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    restore_flags_(ctxt);
    xmlEntityPtr entity = xmlSAX2GetEntity(context, name);
    if (ctxt->inSubset != 0 || ctxt->instate != XML_PARSER_CONTENT) return entity;
    ParseState_& s = state_of_(ctxt);
    if (entity == nullptr) {
        // Reported as a reference when the document may declare it elsewhere.
        s.saved_pe_refs = ctxt->hasPErefs;
        ctxt->hasPErefs = 1;
    } else if (entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY) {
        s.saved_replace = ctxt->replaceEntities;
        ctxt->replaceEntities = 0;
    }
    return entity;
}

void reference_(void* context, const xmlChar* name)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    restore_flags_(ctxt);
    if (ctxt->instate == XML_PARSER_ATTRIBUTE_VALUE) {
        // An attribute value cannot hold a reference node: the value would lose it.
        state_of_(ctxt).reference_in_value = true;
        stop_(ctxt);
        return;
    }
    xmlSAX2Reference(context, name);
}

void start_element_(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri,
                    int namespaces, const xmlChar** ns, int attributes, int defaulted,
                    const xmlChar** values)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    restore_flags_(ctxt);
    if (uint32_t(ctxt->nodeNr) >= xml_depth_limit) {
        state_of_(ctxt).too_deep = true;
        stop_(ctxt);
        return;
    }
    xmlSAX2StartElementNs(context, name, prefix, uri, namespaces, ns, attributes, defaulted, values);
}

// Entities are substituted at parse time, where the parser limits their expansion (an entity
// bomb fails the parse instead of exploding later in a text read); external entities and DTDs
// are never read (see xml_dom_initialize).
constexpr int parse_options_ = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOBLANKS |
                               XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

}  // namespace

HRESULT xml_parse_(std::string_view bytes, XmlSource_ source, std::shared_ptr<XmlTree_>& out)
{
    xml_dom_initialize();
    xml_capture_errors_();
    std::string& error = xml_error_text_();
    if (bytes.size() > size_t(INT32_MAX)) return xml_fail_(E_OUTOFMEMORY, "document too large");
    Declaration_ decl = scan_declaration_(bytes);
    if (decl.present && !decl.encoding.empty() && !encoding_known_(decl.encoding)) {
        return xml_fail_(E_FAIL, "Unsupported encoding " + decl.encoding);
    }
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (ctxt == nullptr) return xml_fail_(E_OUTOFMEMORY, "out of memory");
    ParseState_ state;
    ctxt->_private = &state;
    ctxt->sax->getEntity = get_entity_;
    ctxt->sax->reference = reference_;
    ctxt->sax->startElementNs = start_element_;
    error.clear();
    const char* encoding = source == XmlSource_::decoded ? "UTF-8" : nullptr;
    xmlDocPtr   doc = xmlCtxtReadMemory(ctxt, bytes.data(), int(bytes.size()), nullptr, encoding,
                                        parse_options_);
    bool well_formed = ctxt->wellFormed != 0 && !state.too_deep && !state.reference_in_value;
    int  line = ctxt->input != nullptr ? ctxt->input->line : 0;
    if (error.empty()) error = ctxt->lastError.message != nullptr ? ctxt->lastError.message : "";
    xmlFreeParserCtxt(ctxt);
    if (doc != nullptr && well_formed && source == XmlSource_::decoded &&
        bytes.find(replacement_utf8) != std::string_view::npos &&
        (names_hold_replacement_(doc) ||
         (doc->intSubset != nullptr && doctype_of_(bytes).name_replacement))) {
        well_formed = false;
        error = "A name holds a byte that its code page does not define";
    }
    if (doc == nullptr || !well_formed) {
        if (doc != nullptr) xmlFreeDoc(doc);
        if (state.too_deep) {
            return xml_fail_(E_XML_TOO_DEEP, "Elements nest deeper than the limit of " +
                                                 std::to_string(xml_depth_limit) + " levels (line " +
                                                 std::to_string(line) + ")");
        }
        if (state.reference_in_value) {
            return xml_fail_(E_FAIL, "An attribute value refers to an entity that is not declared");
        }
        while (!error.empty() && std::strchr("\r\n ", error.back()) != nullptr) error.pop_back();
        return xml_fail_(E_FAIL, error.empty() ? "The document is not well-formed" : error);
    }
    auto tree = std::make_shared<XmlTree_>();
    tree->doc = doc;
    tree->has_declaration = decl.present;
    tree->declared_encoding = decl.encoding;
    if (doc->intSubset != nullptr) {
        if (auto text = source_text_(bytes, source, decl.encoding)) {
            tree->doctype_text = lf_lines_(std::string(doctype_of_(*text).text));
        }
    }
    out = std::move(tree);
    return S_OK;
}

}  // namespace orvel::platform
