// Positions in DOM collections, and the element and attribute iterators built on them.
#pragma once

#include "foundation/xml/node.h"
#include "platform/xml_dom.h"

#include <cstdint>
#include <memory>

namespace orvel::xml {

class Document;
class NodeListIterator;
class NamedNodeMapIterator;

// A position in a DOM collection. Equality is double dispatch: equals() asks the other iterator
// to compare itself with this one's concrete kind.
class AbstractNodeIterator {
public:
    virtual ~AbstractNodeIterator() = default;
    virtual AbstractNodeIterator* clone() const = 0;
    virtual bool equals_list(const NodeListIterator& other) const = 0;
    virtual bool equals_map(const NamedNodeMapIterator& other) const = 0;
    virtual bool equals(const AbstractNodeIterator& other) const = 0;
    virtual void increment() = 0;
    virtual platform::XmlNode node() const = 0;  // the node at the position
    virtual bool at_end() const = 0;             // past the last node
};

// A position in a node list (children or a selection). Equal to another list position when the
// indexes are equal and the lists are of the same length.
class NodeListIterator : public AbstractNodeIterator {
public:
    NodeListIterator(platform::XmlNodeList list, uint32_t index) : list_(std::move(list)), index_(index) {}
    AbstractNodeIterator* clone() const override { return new NodeListIterator(*this); }
    bool equals_list(const NodeListIterator& other) const override;
    bool equals_map(const NamedNodeMapIterator&) const override { return false; }
    bool equals(const AbstractNodeIterator& other) const override { return other.equals_list(*this); }
    void increment() override { ++index_; }
    platform::XmlNode node() const override;
    bool at_end() const override { return index_ >= list_.length(); }

private:
    platform::XmlNodeList list_;
    uint32_t              index_;
};

// A position in an attribute map.
class NamedNodeMapIterator : public AbstractNodeIterator {
public:
    NamedNodeMapIterator(platform::XmlNodeList map, uint32_t index) : map_(std::move(map)), index_(index) {}
    AbstractNodeIterator* clone() const override { return new NamedNodeMapIterator(*this); }
    bool equals_list(const NodeListIterator&) const override { return false; }
    bool equals_map(const NamedNodeMapIterator& other) const override;
    bool equals(const AbstractNodeIterator& other) const override { return other.equals_map(*this); }
    void increment() override { ++index_; }
    platform::XmlNode node() const override;
    bool at_end() const override { return index_ >= map_.length(); }

private:
    platform::XmlNodeList map_;
    uint32_t              index_;
};

// Visits only the element nodes of a list: making and incrementing it skip every other node.
// The current node is made on first dereference and kept until the position changes.
class ElemIteratorBase {
public:
    ElemIteratorBase(Document& document, platform::XmlNodeList list, uint32_t index);
    ElemIteratorBase(const ElemIteratorBase& other);
    ElemIteratorBase& operator=(const ElemIteratorBase& other);
    ~ElemIteratorBase();

    bool     equals(const ElemIteratorBase& other) const;
    void     increment();
    bool     at_end() const { return index_ >= list_.length(); }
    Node&    cache_elem() const;
    uint32_t index() const { return index_; }
    Document& document() const { return *document_; }
    const platform::XmlNodeList& list() const { return list_; }

private:
    void skip_to_element_();

    Document*                     document_;
    platform::XmlNodeList         list_;
    uint32_t                      index_;
    mutable std::unique_ptr<Node> cached_;
};

class ElemIterator : public ElemIteratorBase {
public:
    using ElemIteratorBase::ElemIteratorBase;

    Node&         operator*() const { return cache_elem(); }
    Node*         operator->() const { return &cache_elem(); }
    ElemIterator& operator++() { increment(); return *this; }
    bool operator==(const ElemIterator& other) const { return equals(other); }
};

// Visits every node of an attribute map or a selection.
class AttrIterator {
public:
    AttrIterator(Document& document, AbstractNodeIterator* position);  // takes the position
    AttrIterator(const AttrIterator& other);
    AttrIterator& operator=(const AttrIterator& other);
    ~AttrIterator();

    Node&         operator*() const;
    Node*         operator->() const { return &**this; }
    AttrIterator& operator++();
    bool operator==(const AttrIterator& other) const { return position_->equals(*other.position_); }
    bool at_end() const { return position_->at_end(); }
    Document& document() const { return *document_; }

private:
    Document*                             document_;
    std::unique_ptr<AbstractNodeIterator> position_;
    mutable std::unique_ptr<Node>         cached_;
};

namespace impl {

// A collection and an index in it.
struct Position {
    platform::XmlNodeList list;
    uint32_t              index;
};

Position begin_elems_(const platform::XmlNode& node);
Position end_elems_(const platform::XmlNode& node);
Position end_attrs_(const platform::XmlNode& node);
Position find_attr_(const platform::XmlNode& node, const char* attr_name);  // ANSI name
Position select_nodes_(const platform::XmlNode& node, const char* expression);

}  // namespace impl

}  // namespace orvel::xml
