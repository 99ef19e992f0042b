// A node of an XML document with cached, typed access to its name, value and text.
#pragma once

#include "platform/xml_dom.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orvel::xml {

class Document;

// The library's own numbering of node kinds.
enum class NodeType : int {
    invalid = 0,
    attribute = 1,
    cdata = 2,
    comment = 3,
    document = 4,
    document_fragment = 5,
    element = 6,
    entity = 7,
    entity_reference = 8,
    notation = 9,
    processing_instruction = 10,
    text = 11,
};

// Narrow strings are delivered in the document's code page (names in the ANSI code page) and
// stay valid until the next call of the same accessor on the same node. Copies share the DOM
// node and start with empty caches.
class Node {
public:
    Node(Document& document, platform::XmlNode dom_node);
    Node(const Node& other);
    Node& operator=(const Node& other);
    ~Node();

    NodeType              type() const;
    const std::string&    name() const;
    const std::u16string& wstring_value() const;
    const std::string&    value() const;
    int32_t               int_value() const;
    uint32_t              uint_value() const;
    float                 float_value() const;
    bool                  bool_value() const;
    const std::u16string& wtext() const;  // the text, normalised (see node.cpp)
    const std::string&    text() const;

    void set_value(const std::u16string& value);
    void set_value(const std::string& value);  // ANSI code page
    void set_value(const char* value);         // ANSI code page
    void set_value(bool value);
    void set_value(int32_t value);
    void set_value(uint32_t value);
    void set_value(float value);
    void set_text(const std::u16string& text);
    void set_text(const std::string& text);    // ANSI code page

    Document&                document() const;
    const platform::XmlNode& dom_node() const;

private:
    struct Record_;
    void write_value_(const std::string& utf8, const char* function);

    std::unique_ptr<Record_> record_;
};

}  // namespace orvel::xml
