// XML document object model over libxml2: documents that parse and serialise themselves through
// byte streams, nodes, node collections and XPath 1.0 selection. Texts are UTF-8.
//
// Entities declared in the document's own subset are replaced by their text while parsing (the
// parser bounds their expansion). A reference to an external entity, which is never read, or
// to an entity declared nowhere, stays in the tree as a reference node and is written back as
// it was ("&x;").
#pragma once

#include "platform/com_object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;

namespace orvel::platform {

struct XmlTree_;
struct XmlListCursor_;
class XmlNodeList;

// Node types in the numbering of the document object model; 0 for no node.
enum XmlNodeType : int {
    xml_no_node = 0,
    xml_element = 1,
    xml_attribute = 2,
    xml_text = 3,
    xml_cdata = 4,
    xml_entity_reference = 5,
    xml_entity = 6,
    xml_processing_instruction = 7,
    xml_comment = 8,
    xml_document = 9,
    xml_document_type = 10,
    xml_document_fragment = 11,
    xml_notation = 12,
};

// A node of a document. Holding it keeps its document's tree alive.
class XmlNode {
public:
    XmlNode() = default;
    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const XmlNode& other) const { return node_ == other.node_; }

    int                        type() const;
    std::string                name() const;
    std::optional<std::string> value() const;  // none for elements, documents, document types
    HRESULT                    set_value(std::string_view value);
    std::string                text() const;   // the text of the node and its descendants
    HRESULT                    set_text(std::string_view text);

    XmlNodeList child_nodes() const;
    bool        has_attribute_map() const;     // elements only
    XmlNodeList attributes() const;            // live; empty when the node has no attribute map

    HRESULT append_child(const XmlNode& child);
    HRESULT insert_before(const XmlNode& child, const XmlNode& reference);
    HRESULT set_attribute_node(const XmlNode& attribute);
    HRESULT select_nodes(std::string_view expression, XmlNodeList& out) const;

private:
    friend class XmlDom;
    friend class XmlNodeList;
    XmlNode(std::shared_ptr<XmlTree_> tree, _xmlNode* node) : tree_(std::move(tree)), node_(node) {}

    std::shared_ptr<XmlTree_> tree_;
    _xmlNode*                 node_ = nullptr;
};

// A collection of nodes: the live children or attributes of a node, or a fixed selection.
class XmlNodeList {
public:
    uint32_t length() const;
    XmlNode  item(uint32_t index) const;  // no node beyond the end

private:
    friend class XmlNode;
    enum Kind { empty_, children_, attributes_, fixed_ };

    _xmlNode* walk_(uint32_t index) const;

    Kind                                    kind_ = empty_;
    std::shared_ptr<XmlTree_>               tree_;
    _xmlNode*                               owner_ = nullptr;
    std::shared_ptr<std::vector<_xmlNode*>> fixed_nodes_;
    std::shared_ptr<XmlListCursor_>         cursor_;  // live lists: the last position reached
};

// A document. Loading replaces its tree only on success; nodes of an older tree stay usable
// while they are held.
class XmlDom {
public:
    XmlDom();

    // Parses UTF-8 text converted from another form; a declaration in it is kept (and names the
    // encoding of later saves) but does not decide the decoding. U+FFFD stands for a byte the
    // conversion could not decode: in a name it fails the parse, as such a byte does in `load`.
    HRESULT load_text(std::string_view text);
    // Parses bytes read from the stream to its end, decoded as their byte-order mark or
    // declaration says.
    HRESULT load(SequentialStreamI& stream);
    HRESULT load_bytes(std::string_view bytes);
    // Writes the document, with its declaration when it has one, in the declared encoding; a
    // document type is written as its source wrote it.
    HRESULT save(SequentialStreamI& stream) const;
    // True when `load_bytes` would accept the bytes.
    static bool loadable(std::string_view bytes);

    XmlNode     document() const;
    bool        has_declaration() const;
    std::string declared_encoding() const;  // "" when the declaration names none

    HRESULT create_element(std::string_view name, XmlNode& out);
    HRESULT create_attribute(std::string_view name, XmlNode& out);

private:
    std::shared_ptr<XmlTree_> tree_;
};

// Loading fails with E_XML_TOO_DEEP for a document whose elements nest deeper than this. It
// guards against hostile input; files people write (configuration, skins, string tables)
// nest a few levels, and generated ones a few dozen.
constexpr uint32_t xml_depth_limit = 1024;
constexpr HRESULT  E_XML_TOO_DEEP = int32_t(0x80040200u);

// Initialises the XML library for the process; safe to call more than once.
void xml_dom_initialize();

// The description of the last failed call of this layer on the calling thread.
std::string xml_last_error();

}  // namespace orvel::platform
