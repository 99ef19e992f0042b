// Node kinds, the code page a document's declaration selects, and the less common document
// operations.
#include "foundation/core/exception.h"
#include "foundation/xml/document.h"
#include "tests/foundation/xml/xml_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

using namespace orvel;
using namespace orvel::xml;

namespace {

NodeType kind_of(Document& doc, const char* expression)
{
    auto [found, any] = doc.select_attrs(doc.root(), expression);
    EXPECT_TRUE(any) << expression;
    return any ? found->type() : NodeType::invalid;
}

uint32_t encoding_after_load(const std::string& text, uint32_t code_page = 0)
{
    Document           doc(code_page);
    std::istringstream in(text);
    EXPECT_TRUE(doc.load(in)) << text;
    return doc.encoding();
}

}  // namespace

TEST(XmlNodeKinds, EachDomNodeHasItsKind)
{
    Document doc;
    ASSERT_TRUE(doc.load_xml("<?xml version=\"1.0\"?><!--c--><?pi d?><root a=\"1\">t<![CDATA[c]]><e/></root>"));
    EXPECT_EQ(doc.root()->type(), NodeType::element);
    EXPECT_EQ(kind_of(doc, "@a"), NodeType::attribute);
    EXPECT_EQ(kind_of(doc, "text()"), NodeType::text);
    EXPECT_EQ(kind_of(doc, "node()[2]"), NodeType::cdata);
    EXPECT_EQ(kind_of(doc, "/comment()"), NodeType::comment);
    EXPECT_EQ(kind_of(doc, "/processing-instruction()"), NodeType::processing_instruction);
    EXPECT_EQ(kind_of(doc, "/"), NodeType::document);
    EXPECT_EQ(int(NodeType::text), 11);
    EXPECT_EQ(int(NodeType::processing_instruction), 10);
}

// The first instruction makes the code page UTF-8 unless its encoding is one of the four known
// names (in any letter case); without an instruction the code page stays what it was.
TEST(XmlEncoding, DeclarationSelectsTheCodePage)
{
    struct Case {
        const char* text;
        uint32_t    code_page;
    } cases[] = {
        {"<?xml version=\"1.0\"?><root/>", 65001},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><root/>", 1252},
        {"<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?><root/>", 1251},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><root/>", 65001},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><root/>", 65001},
        {"<?style x?><root/>", 65001},
        {"<root/>", 1252},
    };
    for (const Case& c : cases) EXPECT_EQ(encoding_after_load(c.text, 1252), c.code_page) << c.text;
}

TEST(XmlEncoding, NewDocumentDeclaresItsCodePage)
{
    Document           doc(1252);
    std::ostringstream out;
    ASSERT_TRUE(doc.save(out));
    EXPECT_EQ(out.str(), "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<root/>\n");
    EXPECT_EQ(doc.encoding(), 1252u);
}

// A stream that has already failed loads nothing and leaves the empty root.
TEST(XmlDocumentLoad, FailedStreamLeavesTheEmptyRoot)
{
    Document doc;
    ASSERT_TRUE(doc.load_xml("<root><a/></root>"));
    std::istringstream in("<root><b/></root>");
    in.setstate(std::ios::failbit);
    EXPECT_FALSE(doc.load(in));
    EXPECT_EQ(doc.root()->name(), "root");
    EXPECT_TRUE(doc.begin_elems(doc.root()) == doc.end_elems(doc.root()));
}

TEST(XmlDocumentInsert, AttributesOnlyAtTheEndAndElementsAlwaysWhenAsked)
{
    Document     doc;
    ElemIterator root = doc.root();
    doc.insert_attr(root, doc.end_attrs(root), "a").first->set_value(std::string("1"));
    try {
        doc.insert_attr(root, doc.find_attr(root, "a"), "b");
        ADD_FAILURE();
    } catch (const orvel::Exception& e) {
        EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
    }
    auto [existing, created] = doc.insert_attr(root, doc.find_attr(root, "a"), "a");
    EXPECT_FALSE(created);
    EXPECT_EQ(existing->value(), "1");

    doc.elem_path(root, "x/y", true);
    doc.elem_path(root, "x/y", true);
    std::ostringstream out;
    ASSERT_TRUE(doc.save(out, 1));
    EXPECT_EQ(out.str(), "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                         "<root a=\"1\">\n  <x>\n    <y/>\n    <y/>\n  </x>\n</root>\n");
}

// A text whose inner blanks are tabs keeps them; CR and LF count as spaces.
TEST(XmlText, OnlySpacesAndLineEndsAreNormalised)
{
    Document doc;
    ASSERT_TRUE(doc.load_xml("<root><t>\n  a\t\tb \r\n\r\n c  </t></root>"));
    EXPECT_EQ(doc.begin_elems(doc.root())->text(), "a\t\tb c");
}
