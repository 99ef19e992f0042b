// An XML document: created with an empty root, loaded from a file or stream, queried by XPath,
// changed through nodes and iterators, and saved re-indented.
#pragma once

#include "foundation/xml/iterators.h"
#include "foundation/xml/node.h"
#include "platform/xml_dom.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>

namespace orvel {
class LogChannel;
}

namespace orvel::xml {

// The channel "orvel.xml": documents that cannot be loaded for a reason worth telling.
LogChannel& xml_log();

class Document {
public:
    // Code page 0 is the system's ANSI code page. The document starts as an empty root element
    // under a declaration that names the code page.
    explicit Document(uint32_t code_page = 0);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Loads fail for documents that nest deeper than the platform's limit, with a log entry.
    bool load_xml(const char* text);                  // ANSI text
    bool load(const char* path);
    bool load(std::istream& stream);                  // false leaves the empty root
    // Saves write the document's own encoding (UTF-16 stays UTF-16) and fail, writing nothing,
    // when the text made would not load back.
    bool save(const char* path, int option = 0);      // each line end written as CR LF
    bool save(std::ostream& stream, int option = 0);  // option 1: attributes on the tag's line

    uint32_t encoding();  // the code page of narrow values
    ElemIterator root();
    // Walks element names separated by '/' from start, appending each missing element (and,
    // with always_create_last, always the last one); an empty name ends the walk.
    ElemIterator elem_path(const ElemIterator& start, const char* path, bool always_create_last);

    // Collections of the element at a position.
    ElemIterator                  begin_elems(const ElemIterator& position);
    ElemIterator                  end_elems(const ElemIterator& position);
    AttrIterator                  end_attrs(const ElemIterator& position);
    AttrIterator                  find_attr(const ElemIterator& position, const char* name);
    std::pair<AttrIterator, bool> select_attrs(const ElemIterator& position, const char* expression);
    std::pair<ElemIterator, bool> select_elems(const ElemIterator& position, const char* expression);

    void         insert_node_(const ElemIterator& parent, const ElemIterator& before,
                              const platform::XmlNode& new_node);
    ElemIterator insert_elem(const ElemIterator& parent, const ElemIterator& before, const char* name);
    // (the attribute, true) when it was created; (the existing one, false) otherwise.
    std::pair<AttrIterator, bool> insert_attr(const ElemIterator& element, const AttrIterator& before,
                                              const char* name);

    platform::XmlDom& dom() { return *dom_; }

private:
    bool reset_();
    bool load_(std::istream& stream, const char* source);
    bool save_text_(std::string& text, int option);
    void log_too_deep_(const char* source);

    std::unique_ptr<platform::XmlDom> dom_;
    uint32_t                          code_page_;
    bool                              code_page_known_;
};

}  // namespace orvel::xml
