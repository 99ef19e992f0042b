// Inside the XML document model: the tree record shared by documents and node handles, the
// parser that makes trees, and the error text of the calling thread.
#pragma once

#include "platform/xml_dom.h"

#include <libxml/tree.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::platform {

// One libxml2 document, the nodes created for it that were never linked into it, and what its
// source said. Unlinked nodes belong to the tree and are freed with it, before the document
// whose dictionary their names may live in.
struct XmlTree_ {
    xmlDocPtr               doc = nullptr;
    uint32_t                generation = 0;  // raised by every change of the tree's structure
    bool                    has_declaration = false;
    std::string             declared_encoding;
    // The document type declaration as the source wrote it (UTF-8, line ends as LF); written
    // back in its place. Empty when there is none or it could not be found in the source.
    std::string             doctype_text;
    std::vector<xmlNodePtr> created;

    // Nodes leave the tree only through here: a handle may still hold them.
    void keep(xmlNodePtr n)
    {
        if (std::find(created.begin(), created.end(), n) == created.end()) created.push_back(n);
    }

    ~XmlTree_()
    {
        for (xmlNodePtr n : created) {
            if (n->parent != nullptr) continue;
            if (n->type == XML_ATTRIBUTE_NODE) {
                xmlFreeProp(reinterpret_cast<xmlAttrPtr>(n));
            } else {
                xmlFreeNode(n);
            }
        }
        if (doc != nullptr) xmlFreeDoc(doc);
    }
};

// How the bytes of a parse are to be decoded.
enum class XmlSource_ {
    bytes,    // as their byte-order mark or declaration says
    decoded,  // UTF-8 already; U+FFFD marks a byte the conversion could not decode
};

// Parses into a new tree; on failure the thread's error text says why.
HRESULT xml_parse_(std::string_view bytes, XmlSource_ source, std::shared_ptr<XmlTree_>& out);

// The thread's error text: set by a failure, read by xml_last_error.
HRESULT     xml_fail_(HRESULT hr, std::string text);
std::string& xml_error_text_();
// Routes libxml2's messages on this thread into the error text.
void xml_capture_errors_();

}  // namespace orvel::platform
