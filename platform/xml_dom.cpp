// XML document object model over libxml2.
#include "platform/xml_dom.h"

#include "platform/xml_dom_tree.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <cstring>

namespace orvel::platform {

// Where a live list was last read, so that walking it in order costs one step per item. Valid
// only while the tree's generation is the one recorded.
struct XmlListCursor_ {
    // Compared with the tree's counter, which the changes to child and attribute links advance; a
    // mismatch discards the length and the position together.
    uint32_t   generation = 0;
    bool       valid = false;
    bool       has_length = false;
    uint32_t   length = 0;
    uint32_t   index = 0;
    // The node found at index by the last successful walk, or null when no walk has succeeded in
    // this generation.
    xmlNodePtr node = nullptr;
};

namespace {

// One text per thread, so a failure must be read on the thread where it happened.
thread_local std::string last_error_;

HRESULT fail_(HRESULT hr, std::string text) { return xml_fail_(hr, std::move(text)); }

const xmlChar* xc_(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Copies a string that libxml2 allocated and frees the original with xmlFree; null gives an empty
// string.
std::string take_(xmlChar* s)
{
    if (s == nullptr) return {};
    std::string out(reinterpret_cast<const char*>(s));
    xmlFree(s);
    return out;
}

std::string trimmed_message_(const char* m)
{
    std::string s = m != nullptr ? m : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// Warnings are dropped. Of several errors in one operation the last one remains, with its line
// number when libxml2 knows it.
void capture_error_(void*, xmlErrorPtr error)
{
    if (error != nullptr && error->level >= XML_ERR_ERROR) {
        last_error_ = trimmed_message_(error->message);
        if (error->line > 0) last_error_ += " (line " + std::to_string(error->line) + ")";
    }
}

void silent_generic_(void*, const char*, ...) {}

// libxml2 calls this for each external resource it wants to load; null makes that load fail, and
// the text says which one was refused.
xmlParserInputPtr refuse_external_(const char* url, const char*, xmlParserCtxtPtr)
{
    last_error_ = std::string("External resource not read: ") + (url != nullptr ? url : "");
    return nullptr;
}

// libxml2 takes -1 as a write error. A short write is treated as one too, since the rest would be
// missing from the output.
int write_to_stream_(void* context, const char* buffer, int length)
{
    auto* stream = static_cast<SequentialStreamI*>(context);
    uint32_t written = 0;
    HRESULT  hr = stream->Write(buffer, uint32_t(length), &written);
    if (!succeeded(hr) || written != uint32_t(length)) return -1;
    return length;
}

// Links by hand because xmlAddChild may merge a text node into its neighbour and free it, which
// would leave handles to the child dangling. The child must be unlinked already; its old sibling
// links are overwritten.
void link_last_(xmlNodePtr parent, xmlNodePtr child)
{
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last != nullptr) {
        parent->last->next = child;
    } else {
        parent->children = child;
    }
    parent->last = child;
}

// Empties a node without freeing its children: handles may still point at them, so each is passed
// to the tree to keep.
void unlink_children_(XmlTree_& tree, xmlNodePtr n)
{
    ++tree.generation;
    xmlNodePtr c = n->children;
    while (c != nullptr) {
        // Read first, because xmlUnlinkNode clears the sibling links.
        xmlNodePtr next = c->next;
        xmlUnlinkNode(c);
        tree.keep(c);
        c = next;
    }
    n->children = n->last = nullptr;
}

// Replaces the children of an element or attribute by one text node holding `text` as it is
// (no entity references are recognised in it).
HRESULT set_child_text_(XmlTree_& tree, xmlNodePtr n, std::string_view text)
{
    unlink_children_(tree, n);
    // Empty text is represented by having no child at all, not by an empty text node.
    if (text.empty()) return S_OK;
    xmlNodePtr t = xmlNewDocTextLen(n->doc, reinterpret_cast<const xmlChar*>(text.data()),
                                    int(text.size()));
    if (t == nullptr) return fail_(E_OUTOFMEMORY, "out of memory");
    link_last_(n, t);
    return S_OK;
}

bool holds_content_(xmlNodePtr n)
{
    switch (n->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return true;
    default: return false;
    }
}

bool can_hold_child_(xmlNodePtr parent, xmlNodePtr child)
{
    // Attributes are placed by set_attribute_node, not among the children.
    if (child->type == XML_ATTRIBUTE_NODE || child->type == XML_DOCUMENT_NODE ||
        child->type == XML_HTML_DOCUMENT_NODE || child->type == XML_NAMESPACE_DECL) {
        return false;
    }
    if (parent->type == XML_DOCUMENT_NODE || parent->type == XML_HTML_DOCUMENT_NODE) {
        // A document has one root element, so an element is refused while there is one. Text is
        // refused at this level as well.
        if (child->type == XML_ELEMENT_NODE && xmlDocGetRootElement(parent->doc) != nullptr) {
            return false;
        }
        return child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE;
    }
    return parent->type == XML_ELEMENT_NODE || parent->type == XML_DOCUMENT_FRAG_NODE;
}

// A child about to be placed must be of this document and not one of the parent's ancestors.
HRESULT check_placement_(xmlNodePtr parent, xmlNodePtr child)
{
    if (child->doc != parent->doc) return fail_(E_INVALIDARG, "The node belongs to another document");
    if (!can_hold_child_(parent, child)) {
        return fail_(E_FAIL, "This operation cannot be performed with a node of this type");
    }
    // The walk starts at the parent itself, so appending a node to itself is refused too. Without
    // it, a loop in the tree would make later walks endless.
    for (xmlNodePtr a = parent; a != nullptr; a = a->parent) {
        if (a == child) return fail_(E_FAIL, "A node cannot be inserted under itself");
    }
    // Comes after the checks, so a refused call leaves the child where it was. The callers advance
    // the generation next, because this may shorten another live list.
    if (child->parent != nullptr) xmlUnlinkNode(child);
    return S_OK;
}

}  // namespace

// Gives back hr, so that a caller can record the text and return in one statement.
HRESULT xml_fail_(HRESULT hr, std::string text)
{
    last_error_ = std::move(text);
    return hr;
}

std::string& xml_error_text_() { return last_error_; }

// libxml2's handlers are per thread: route this thread's messages into the error text.
void xml_capture_errors_()
{
    xmlSetStructuredErrorFunc(nullptr, capture_error_);
    xmlSetGenericErrorFunc(nullptr, silent_generic_);
}

// External entities and DTDs are never read. libxml2's own nesting guard is set one level beyond
// ours (xml_dom_parse.cpp), so that the one a document meets is ours, which names the limit.
void xml_dom_initialize()
{
    // The initialiser of a function-local static runs once, even when several threads arrive
    // together.
    static const bool initialized = [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuse_external_);
        xmlParserMaxDepth = xml_depth_limit + 1;
        return true;
    }();
    (void)initialized;
}

std::string xml_last_error() { return last_error_; }

// ---------------------------------------------------------------------------------------------
// XmlNode
// ---------------------------------------------------------------------------------------------

int XmlNode::type() const
{
    if (node_ == nullptr) return xml_no_node;
    switch (node_->type) {
    // These two libxml2 types are translated by hand. Other types pass through under libxml2's own
    // number as long as it does not exceed xml_notation.
    case XML_DTD_NODE: return xml_document_type;
    case XML_HTML_DOCUMENT_NODE: return xml_document;
    default: return int(node_->type) <= xml_notation ? int(node_->type) : xml_no_node;
    }
}

std::string XmlNode::name() const
{
    if (node_ == nullptr) return {};
    switch (node_->type) {
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return "#document";
    case XML_DOCUMENT_FRAG_NODE: return "#document-fragment";
    default: break;
    }
    std::string n = node_->name != nullptr ? reinterpret_cast<const char*>(node_->name) : "";
    // The type is tested before ns is read, because other libxml2 node structures need not have
    // that field. Prefix "xml" and name "lang" give "xml:lang".
    if ((node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE) &&
        node_->ns != nullptr && node_->ns->prefix != nullptr) {
        n = reinterpret_cast<const char*>(node_->ns->prefix) + (":" + n);
    }
    return n;
}

std::optional<std::string> XmlNode::value() const
{
    if (node_ == nullptr) return std::nullopt;
    // An attribute without text gives an empty string, while a node that has no value, such as an
    // element, gives nullopt.
    if (node_->type == XML_ATTRIBUTE_NODE || holds_content_(node_)) {
        return take_(xmlNodeGetContent(node_));
    }
    return std::nullopt;
}

HRESULT XmlNode::set_value(std::string_view value)
{
    if (node_ == nullptr) return fail_(E_POINTER, "no node");
    if (node_->type == XML_ATTRIBUTE_NODE) return set_child_text_(*tree_, node_, value);
    if (holds_content_(node_)) {
        // libxml2 needs a terminating NUL, which a string_view does not promise.
        std::string v(value);
        xmlNodeSetContent(node_, xc_(v.c_str()));
        return S_OK;
    }
    return fail_(E_FAIL, "This operation cannot be performed on a node of this type");
}

std::string XmlNode::text() const
{
    if (node_ == nullptr) return {};
    if (node_->type == XML_DOCUMENT_NODE) {
        // For a document the text is that of its root element, so comments and processing
        // instructions beside the root do not count. A document without a root gives an empty
        // string.
        xmlNodePtr root = xmlDocGetRootElement(node_->doc);
        return root != nullptr ? take_(xmlNodeGetContent(root)) : std::string();
    }
    return take_(xmlNodeGetContent(node_));
}

HRESULT XmlNode::set_text(std::string_view text)
{
    if (node_ == nullptr) return fail_(E_POINTER, "no node");
    switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_FRAG_NODE: return set_child_text_(*tree_, node_, text);
    default: break;
    }
    if (holds_content_(node_)) return set_value(text);
    return fail_(E_FAIL, "This operation cannot be performed on a node of this type");
}

XmlNodeList XmlNode::child_nodes() const
{
    XmlNodeList list;
    if (node_ == nullptr) return list;
    list.tree_ = tree_;
    list.owner_ = node_;
    // libxml2 stores an attribute's value as child text nodes; the list hides them and stays
    // empty.
    list.kind_ = (node_->type == XML_ATTRIBUTE_NODE || holds_content_(node_))
                     ? XmlNodeList::empty_ : XmlNodeList::children_;
    // Held by shared_ptr, so copies of the list share one reading position and one cached length.
    list.cursor_ = std::make_shared<XmlListCursor_>();
    return list;
}

bool XmlNode::has_attribute_map() const
{
    return node_ != nullptr && node_->type == XML_ELEMENT_NODE;
}

XmlNodeList XmlNode::attributes() const
{
    XmlNodeList list;
    if (!has_attribute_map()) return list;
    list.kind_ = XmlNodeList::attributes_;
    list.tree_ = tree_;
    list.owner_ = node_;
    list.cursor_ = std::make_shared<XmlListCursor_>();
    return list;
}

HRESULT XmlNode::append_child(const XmlNode& child)
{
    if (node_ == nullptr || child.node_ == nullptr) return fail_(E_POINTER, "no node");
    // Also unlinks the child from its present place, so appending a node that is already in the
    // tree moves it.
    HRESULT hr = check_placement_(node_, child.node_);
    if (!succeeded(hr)) return hr;
    ++tree_->generation;
    link_last_(node_, child.node_);
    return S_OK;
}

HRESULT XmlNode::insert_before(const XmlNode& child, const XmlNode& reference)
{
    if (!reference) return append_child(child);
    if (node_ == nullptr || child.node_ == nullptr) return fail_(E_POINTER, "no node");
    // An attribute's parent is the element as well, so the parent test alone would let it be used
    // as a place among the children.
    if (reference.node_->parent != node_ || reference.node_->type == XML_ATTRIBUTE_NODE) {
        return fail_(E_INVALIDARG, "The reference node is not a child of this node");
    }
    // Must come before check_placement_, which would unlink the reference itself and leave the
    // node linked to itself.
    if (child.node_ == reference.node_) return S_OK;
    HRESULT hr = check_placement_(node_, child.node_);
    if (!succeeded(hr)) return hr;
    ++tree_->generation;
    xmlNodePtr c = child.node_, r = reference.node_;
    c->parent = node_;
    c->next = r;
    // r->prev is read after the child was unlinked, so it is right even for the direct neighbour.
    // With children A B C, moving A before C leaves B C; then A goes between them, giving B A C.
    c->prev = r->prev;
    if (r->prev != nullptr) {
        r->prev->next = c;
    } else {
        node_->children = c;
    }
    r->prev = c;
    return S_OK;
}

HRESULT XmlNode::set_attribute_node(const XmlNode& attribute)
{
    if (node_ == nullptr || attribute.node_ == nullptr) return fail_(E_POINTER, "no node");
    if (node_->type != XML_ELEMENT_NODE || attribute.node_->type != XML_ATTRIBUTE_NODE) {
        return fail_(E_FAIL, "This operation cannot be performed with a node of this type");
    }
    auto* attr = reinterpret_cast<xmlAttrPtr>(attribute.node_);
    if (attr->doc != node_->doc) return fail_(E_INVALIDARG, "The node belongs to another document");
    // The attribute is already in place; going on would find it as its own namesake and unlink it.
    if (attr->parent == node_) return S_OK;
    if (attr->parent != nullptr) return fail_(E_FAIL, "The attribute belongs to another element");
    ++tree_->generation;
    // An attribute of the same name is replaced; the tree keeps it until it is freed.
    for (xmlAttrPtr a = node_->properties; a != nullptr; a = a->next) {
        // Namespaces are compared by pointer, so two separate declarations of the same URI count
        // as different here.
        if (xmlStrEqual(a->name, attr->name) && a->ns == attr->ns) {
            xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(a));
            tree_->keep(reinterpret_cast<xmlNodePtr>(a));
            break;
        }
    }
    // The new attribute goes to the end of the list, even when it replaces one from the middle.
    attr->parent = node_;
    attr->next = nullptr;
    attr->prev = nullptr;
    if (node_->properties == nullptr) {
        node_->properties = attr;
    } else {
        xmlAttrPtr last = node_->properties;
        while (last->next != nullptr) last = last->next;
        last->next = attr;
        attr->prev = last;
    }
    return S_OK;
}

HRESULT XmlNode::select_nodes(std::string_view expression, XmlNodeList& out) const
{
    if (node_ == nullptr) return fail_(E_POINTER, "no node");
    xml_capture_errors_();
    xmlXPathContextPtr context = xmlXPathNewContext(node_->doc);
    if (context == nullptr) return fail_(E_OUTOFMEMORY, "out of memory");
    // Relative paths start at this node; a path that begins with a slash still starts at the
    // document.
    context->node = node_;
    context->error = capture_error_;
    // Otherwise the message below could carry the text of an earlier, unrelated failure.
    last_error_.clear();
    std::string        text(expression);
    xmlXPathObjectPtr  result = xmlXPathEvalExpression(xc_(text.c_str()), context);
    xmlXPathFreeContext(context);
    if (result == nullptr) {
        // The whole message is built before fail_ overwrites last_error_, so the detail from
        // libxml2 can be part of it.
        return fail_(E_FAIL, "Invalid XPath expression '" + text + "'" +
                                 (last_error_.empty() ? "" : ": " + last_error_));
    }
    // A valid expression such as count(item) yields a number, which cannot be given as a list.
    if (result->type != XPATH_NODESET) {
        xmlXPathFreeObject(result);
        return fail_(E_FAIL, "Expression does not return a node set: '" + text + "'");
    }
    // A snapshot: unlike child and attribute lists, it does not follow later changes of the tree.
    auto nodes = std::make_shared<std::vector<_xmlNode*>>();
    if (result->nodesetval != nullptr) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlNodePtr n = result->nodesetval->nodeTab[i];
            // Namespace nodes in a result are copies that are freed with the result object, so
            // pointers to them must not be kept.
            if (n != nullptr && n->type != XML_NAMESPACE_DECL) nodes->push_back(n);
        }
    }
    xmlXPathFreeObject(result);
    out = XmlNodeList();
    out.kind_ = XmlNodeList::fixed_;
    out.tree_ = tree_;
    out.fixed_nodes_ = std::move(nodes);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// XmlNodeList
// ---------------------------------------------------------------------------------------------

uint32_t XmlNodeList::length() const
{
    switch (kind_) {
    case empty_: return 0;
    case fixed_: return uint32_t(fixed_nodes_->size());
    default: break;
    }
    XmlListCursor_& c = *cursor_;
    // The reset also clears the node and the cached length, because both belong to the older
    // generation.
    if (!c.valid || c.generation != tree_->generation) c = XmlListCursor_{tree_->generation, true};
    // Counted once per generation, so a loop that asks for the length at each step does not count
    // the list again.
    if (!c.has_length) {
        uint32_t n = 0;
        if (kind_ == children_) {
            for (xmlNodePtr k = owner_->children; k != nullptr; k = k->next) ++n;
        } else {
            for (xmlAttrPtr a = owner_->properties; a != nullptr; a = a->next) ++n;
        }
        c.length = n;
        c.has_length = true;
    }
    return c.length;
}

// The node at an index of a live list, walked from the cursor when that lies at or before it.
xmlNodePtr XmlNodeList::walk_(uint32_t index) const
{
    XmlListCursor_& c = *cursor_;
    if (!c.valid || c.generation != tree_->generation) c = XmlListCursor_{tree_->generation, true};
    xmlNodePtr n;
    uint32_t   at;
    // With the cursor at 5, item 7 costs two steps; item 3 starts again from the head, since the
    // walk goes forward only.
    if (c.node != nullptr && c.index <= index) {
        n = c.node, at = c.index;
    } else {
        // The cast works because libxml2 gives attributes and nodes the same leading fields, next
        // among them.
        n = kind_ == children_ ? owner_->children : reinterpret_cast<xmlNodePtr>(owner_->properties);
        at = 0;
    }
    for (; n != nullptr && at < index; ++at) n = n->next;
    // A walk past the end leaves the cursor at its last good place.
    if (n != nullptr) c.node = n, c.index = index;
    return n;
}

XmlNode XmlNodeList::item(uint32_t index) const
{
    xmlNodePtr found = nullptr;
    switch (kind_) {
    case empty_: break;
    case children_:
    case attributes_: found = walk_(index); break;
    case fixed_:
        if (index < fixed_nodes_->size()) found = (*fixed_nodes_)[index];
        break;
    }
    // An index past the end gives an empty node and records no error.
    if (found == nullptr) return XmlNode();
    return XmlNode(tree_, found);
}

// ---------------------------------------------------------------------------------------------
// XmlDom
// ---------------------------------------------------------------------------------------------

XmlDom::XmlDom() : tree_(std::make_shared<XmlTree_>())
{
    // Comes before the first document is made, so the parser is set up and the external loader
    // replaced by then.
    xml_dom_initialize();
    tree_->doc = xmlNewDoc(xc_("1.0"));
}

HRESULT XmlDom::load_text(std::string_view text)
{
    std::shared_ptr<XmlTree_> tree;
    HRESULT hr = xml_parse_(text, XmlSource_::decoded, tree);
    // Parsing fills a separate tree that replaces the current one on success, so a failed load
    // keeps the old document. Nodes obtained earlier share ownership of their old tree and stay
    // usable.
    if (succeeded(hr)) tree_ = std::move(tree);
    return hr;
}

HRESULT XmlDom::load(SequentialStreamI& stream)
{
    // The whole stream is gathered before parsing starts, so a read failure also leaves the
    // current document as it was.
    std::string bytes;
    char        buffer[4096];
    for (;;) {
        uint32_t got = 0;
        HRESULT  hr = stream.Read(buffer, sizeof buffer, &got);
        if (!succeeded(hr)) return fail_(hr, "The stream cannot be read");
        if (hr == S_FALSE || got == 0) break;
        bytes.append(buffer, got);
    }
    return load_bytes(bytes);
}

HRESULT XmlDom::load_bytes(std::string_view bytes)
{
    std::shared_ptr<XmlTree_> tree;
    HRESULT hr = xml_parse_(bytes, XmlSource_::bytes, tree);
    if (succeeded(hr)) tree_ = std::move(tree);
    return hr;
}

namespace {

// While it lives, the document type node of a tree is replaced among the document's children by
// a text node that is written without escaping: the declaration as its source wrote it.
class DoctypeAsWritten_ {
public:
    explicit DoctypeAsWritten_(XmlTree_& tree)
    {
        xmlDtdPtr dtd = tree.doc->intSubset;
        // Without a document type, without its source text, or with the type no longer under the
        // document, nothing is swapped and libxml2 writes the tree as it is.
        if (dtd == nullptr || tree.doctype_text.empty() || dtd->parent != tree.doc) return;
        text_ = xmlNewDocText(tree.doc, xc_(tree.doctype_text.c_str()));
        if (text_ == nullptr) return;
        // libxml2's serializer recognises this name by its address and writes such a text without
        // escaping, so the angle brackets of the declaration survive.
        text_->name = xmlStringTextNoenc;
        dtd_ = reinterpret_cast<xmlNodePtr>(dtd);
        swap_(dtd_, text_);
    }
    ~DoctypeAsWritten_()
    {
        // The swap must come before the free, because the text node's links say where the document
        // type belongs.
        if (dtd_ != nullptr) swap_(text_, dtd_);
        if (text_ != nullptr) xmlFreeNode(text_);
    }
    DoctypeAsWritten_(const DoctypeAsWritten_&) = delete;
    DoctypeAsWritten_& operator=(const DoctypeAsWritten_&) = delete;

private:
    // Puts `in` where `out` is among its siblings; `out` is left unlinked.
    static void swap_(xmlNodePtr out, xmlNodePtr in)
    {
        // Works in both directions: the first swap gives the text node its parent, and the second
        // reads it from there.
        xmlNodePtr parent = out->parent;
        in->parent = parent;
        in->prev = out->prev;
        in->next = out->next;
        if (out->prev != nullptr) out->prev->next = in; else parent->children = in;
        if (out->next != nullptr) out->next->prev = in; else parent->last = in;
        out->prev = out->next = nullptr;
        // A document type keeps its parent link: the tree refers to it as its subset.
        if (out->type != XML_DTD_NODE) out->parent = nullptr;
    }

    xmlNodePtr dtd_ = nullptr;
    xmlNodePtr text_ = nullptr;
};

}  // namespace

HRESULT XmlDom::save(SequentialStreamI& stream) const
{
    xml_capture_errors_();
    last_error_.clear();
    std::string encoding = tree_->declared_encoding;
    // A document that came without a declaration is saved without one, and no encoding name is
    // then passed on.
    if (!tree_->has_declaration) encoding.clear();
    int options = tree_->has_declaration ? 0 : XML_SAVE_NO_DECL;
    // No close callback is given, so the stream is left open for the caller.
    xmlSaveCtxtPtr ctxt = xmlSaveToIO(write_to_stream_, nullptr, &stream,
                                      encoding.empty() ? nullptr : encoding.c_str(), options);
    if (ctxt == nullptr) {
        return fail_(E_FAIL, "The document cannot be saved in the encoding '" + encoding + "'");
    }
    long written;
    {
        // The tree is altered while this block runs, although save is const, so no other thread
        // may read it meanwhile. The block ends the swap even when writing fails.
        DoctypeAsWritten_ doctype(*tree_);
        written = xmlSaveDoc(ctxt, tree_->doc);
    }
    // Closing flushes what is still buffered, so a stream failure may first show here; it also
    // frees the context. Both results therefore have to be checked.
    int closed = xmlSaveClose(ctxt);
    if (written < 0 || closed < 0) {
        return fail_(STG_E_CANTSAVE, last_error_.empty() ? "The document cannot be saved"
                                                         : last_error_);
    }
    return S_OK;
}

bool XmlDom::loadable(std::string_view bytes)
{
    // The document is really parsed and its tree dropped at the end, so this costs as much as a
    // load.
    std::shared_ptr<XmlTree_> tree;
    return succeeded(xml_parse_(bytes, XmlSource_::bytes, tree));
}

XmlNode XmlDom::document() const
{
    // libxml2 documents begin with the same fields as other nodes, which lets the document be
    // handled as one.
    return XmlNode(tree_, reinterpret_cast<xmlNodePtr>(tree_->doc));
}

bool XmlDom::has_declaration() const { return tree_->has_declaration; }

std::string XmlDom::declared_encoding() const { return tree_->declared_encoding; }

HRESULT XmlDom::create_element(std::string_view name, XmlNode& out)
{
    std::string n(name);
    // Zero means valid, and the second argument refuses surrounding blanks. A colon is allowed,
    // but no namespace is looked up for it: "a:b" becomes the plain name of an element without a
    // namespace.
    if (xmlValidateName(xc_(n.c_str()), 0) != 0) {
        return fail_(E_FAIL, "'" + n + "' is not a valid element name");
    }
    xmlNodePtr node = xmlNewDocNode(tree_->doc, nullptr, xc_(n.c_str()), nullptr);
    if (node == nullptr) return fail_(E_OUTOFMEMORY, "out of memory");
    // The new node has no parent yet, so no walk from the document would find it; the tree records
    // it here.
    tree_->created.push_back(node);
    out = XmlNode(tree_, node);
    return S_OK;
}

HRESULT XmlDom::create_attribute(std::string_view name, XmlNode& out)
{
    std::string n(name);
    if (xmlValidateName(xc_(n.c_str()), 0) != 0) {
        return fail_(E_FAIL, "'" + n + "' is not a valid attribute name");
    }
    // "xml:" names belong to the XML namespace, so that xml:lang is seen by lang().
    xmlNsPtr ns = nullptr;
    if (n.compare(0, 4, "xml:") == 0) {
        // For "xml:lang" this finds the predefined namespace and the stored name becomes "lang";
        // name() joins them again. If it is not found, the full name is kept.
        ns = xmlSearchNs(tree_->doc, reinterpret_cast<xmlNodePtr>(tree_->doc), xc_("xml"));
        if (ns != nullptr) n.erase(0, 4);
    }
    xmlAttrPtr attr = xmlNewDocProp(tree_->doc, xc_(n.c_str()), nullptr);
    if (attr == nullptr) return fail_(E_OUTOFMEMORY, "out of memory");
    attr->ns = ns;
    auto* node = reinterpret_cast<xmlNodePtr>(attr);
    tree_->created.push_back(node);
    out = XmlNode(tree_, node);
    return S_OK;
}

}  // namespace orvel::platform
