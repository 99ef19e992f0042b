// Node collections and iterators.
#include "foundation/xml/iterators.h"

#include "foundation/core/exception.h"
#include "foundation/xml/com_utility.h"
#include "platform/code_page.h"

namespace orvel::xml {

using namespace orvel::platform;

namespace {

// The node at an index, or a reported failure when the index is past the end.
XmlNode item_at_(const XmlNodeList& list, uint32_t index, const char* function)
{
    // Relies on item() giving a null node for an index past the end. The test below turns that
    // into an exception, so callers always get a usable node.
    XmlNode node = list.item(index);
    if (!node) {
        // The location carries the name of the iterator method that asked, while file and line are
        // those of this helper.
        report_and_throw(SourceLocation{__FILE__, __LINE__, function},
                         ComException(E_INVALIDARG, "The position is past the end of the collection"));
    }
    return node;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// NodeListIterator, NamedNodeMapIterator
// ---------------------------------------------------------------------------------------------

bool NodeListIterator::equals_list(const NodeListIterator& other) const
{
    // begin_elems_ and end_elems_ each fetch their own list, so index and length are compared
    // instead of list identity. Compare only positions taken from the same node or selection.
    return index_ == other.index_ && list_.length() == other.list_.length();
}

XmlNode NodeListIterator::node() const
{
    return item_at_(list_, index_, "orvel::xml::NodeListIterator::node");
}

bool NamedNodeMapIterator::equals_map(const NamedNodeMapIterator& other) const
{
    return index_ == other.index_ && map_.length() == other.map_.length();
}

XmlNode NamedNodeMapIterator::node() const
{
    return item_at_(map_, index_, "orvel::xml::NamedNodeMapIterator::node");
}

// ---------------------------------------------------------------------------------------------
// ElemIteratorBase
// ---------------------------------------------------------------------------------------------

ElemIteratorBase::ElemIteratorBase(Document& document, XmlNodeList list, uint32_t index)
    : document_(&document), list_(std::move(list)), index_(index)
{
    // Moves a start index onto the first element. An index equal to the length stays where it is,
    // so an end position remains an end position.
    skip_to_element_();
}

// The cached node is left out: the copy builds its own Node on first dereference, so the two
// iterators never share one.
ElemIteratorBase::ElemIteratorBase(const ElemIteratorBase& other)
    : document_(other.document_), list_(other.list_), index_(other.index_)
{
}

ElemIteratorBase& ElemIteratorBase::operator=(const ElemIteratorBase& other)
{
    if (this != &other) {
        // The cached node belongs to the old document and position, and would otherwise be
        // returned for the new one.
        cached_.reset();
        document_ = other.document_;
        list_ = other.list_;
        index_ = other.index_;
    }
    return *this;
}

ElemIteratorBase::~ElemIteratorBase() = default;

// Stops at the first element at or after index_, or at the length when none is left. With children
// text, element, text, index 0 becomes 1; after an increment, index 2 is skipped too and 3 equals
// the end.
void ElemIteratorBase::skip_to_element_()
{
    uint32_t length = list_.length();
    while (index_ < length && list_.item(index_).type() != xml_element) ++index_;
}

bool ElemIteratorBase::equals(const ElemIteratorBase& other) const
{
    return index_ == other.index_ && list_.length() == other.list_.length();
}

// Call it only before the end: past it the index would exceed the length and no longer equal the
// end position. References from an earlier dereference die here.
void ElemIteratorBase::increment()
{
    cached_.reset();
    ++index_;
    skip_to_element_();
}

// Builds the Node on first use and hands out the same one until increment or assignment. At the
// end item_at_ throws before cached_ is set, so the cache stays empty.
Node& ElemIteratorBase::cache_elem() const
{
    if (!cached_) {
        cached_ = std::make_unique<Node>(*document_,
                                         item_at_(list_, index_, "orvel::xml::ElemIteratorBase::cache_elem"));
    }
    return *cached_;
}

// ---------------------------------------------------------------------------------------------
// AttrIterator
// ---------------------------------------------------------------------------------------------

AttrIterator::AttrIterator(Document& document, AbstractNodeIterator* position)
    : document_(&document), position_(position)
{
}

// clone() copies the position with its concrete kind, so advancing one iterator leaves the other
// in place. The source must hold a position, since it is dereferenced unchecked.
AttrIterator::AttrIterator(const AttrIterator& other)
    : document_(other.document_), position_(other.position_->clone())
{
}

AttrIterator& AttrIterator::operator=(const AttrIterator& other)
{
    if (this != &other) {
        cached_.reset();
        document_ = other.document_;
        // clone() returns a newly allocated object, which position_ now owns; the previous
        // position is deleted.
        position_.reset(other.position_->clone());
    }
    return *this;
}

// The cached node goes first, then the position.
AttrIterator::~AttrIterator()
{
    cached_.reset();
    position_.reset();
}

// The Node is made once per position, so repeated dereferences keep its cached name and value. At
// the end position_->node() throws and nothing is cached.
Node& AttrIterator::operator*() const
{
    if (!cached_) cached_ = std::make_unique<Node>(*document_, position_->node());
    return *cached_;
}

AttrIterator& AttrIterator::operator++()
{
    // Dropped before the move, or the next dereference would still return the previous attribute.
    cached_.reset();
    position_->increment();
    return *this;
}

// ---------------------------------------------------------------------------------------------
// impl
// ---------------------------------------------------------------------------------------------

namespace impl {

#define IMPL_AT(name) ::orvel::SourceLocation{__FILE__, __LINE__, "orvel::xml::impl::" name}

Position begin_elems_(const XmlNode& node)
{
    if (!node) throw_invalid_argument(IMPL_AT("begin_elems_"), "node = NULL");
    return {node.child_nodes(), 0};
}

Position end_elems_(const XmlNode& node)
{
    if (!node) throw_invalid_argument(IMPL_AT("end_elems_"), "node = NULL");
    XmlNodeList list = node.child_nodes();
    // Read before the move below: braces evaluate left to right, so asking the list inside them
    // would come after it was moved from.
    uint32_t    length = list.length();
    return {std::move(list), length};
}

Position end_attrs_(const XmlNode& node)
{
    if (!node) throw_invalid_argument(IMPL_AT("end_attrs_"), "node = NULL");
    // Only some node kinds carry attributes; the check comes before attributes() is asked for a
    // map.
    if (!node.has_attribute_map()) throw_logic_error(IMPL_AT("end_attrs_"), "Node cannot have attributes");
    XmlNodeList map = node.attributes();
    uint32_t    length = map.length();
    return {std::move(map), length};
}

// Linear search by exact, case-sensitive name. A missing name yields index == length, the same
// position as end_attrs_: with attributes "id" and "name", looking for "x" gives 2.
Position find_attr_(const XmlNode& node, const char* attr_name)
{
    if (!node) throw_invalid_argument(IMPL_AT("find_attr_"), "node = NULL");
    if (attr_name == nullptr) throw_invalid_argument(IMPL_AT("find_attr_"), "attr_name = NULL");
    if (!node.has_attribute_map()) throw_logic_error(IMPL_AT("find_attr_"), "Node cannot have attributes");
    // DOM names are UTF-8, so the ANSI argument is converted once before the loop compares it.
    auto        utf8 = utf8_from_code_page(ansi_code_page(), attr_name);
    XmlNodeList map = node.attributes();
    uint32_t    length = map.length();
    uint32_t    index = 0;
    while (index < length && map.item(index).name() != utf8.value_or("")) ++index;
    return {std::move(map), index};
}

Position select_nodes_(const XmlNode& node, const char* expression)
{
    if (!node) throw_invalid_argument(IMPL_AT("select_nodes_"), "node = NULL");
    if (expression == nullptr) throw_invalid_argument(IMPL_AT("select_nodes_"), "expression = NULL");
    auto        utf8 = utf8_from_code_page(ansi_code_page(), expression);
    XmlNodeList list;
    // The list is filled through the out-parameter, so the status is checked before its length is
    // read.
    check_dom_(node.select_nodes(utf8.value_or(""), list), IMPL_AT("select_nodes_"));
    uint32_t length = list.length();
    return {std::move(list), length};
}

}  // namespace impl

}  // namespace orvel::xml
