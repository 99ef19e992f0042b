/*
 * Checks the XML document by loading it from text or from a byte stream, reading or changing its
 * tree, and comparing the saved bytes. A stream load decodes by the declared encoding, while a
 * text load takes UTF-8 whatever the declaration says; saving encodes by the declaration in both
 * cases. A failed load must leave an empty document, and later loads into the same object must
 * work as if nothing had come before.
 */
#include "platform/xml_dom.h"

#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvel::platform;

namespace {

// A byte stream over a string, read to its end or appended to.
class StringStream : public SequentialStreamI {
public:
    explicit StringStream(std::string bytes = {}) : bytes(std::move(bytes)) {}
    HRESULT  QueryInterface(const Guid&, void**) override { return E_NOINTERFACE; }
    // The count is fixed and Release frees nothing, because each stream is a local variable of its
    // test.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    // Copies at most count bytes from the read position and moves it by the number copied. At the
    // end that number is 0 with S_OK, which is how the reader learns that the data is over.
    HRESULT  Read(void* buffer, uint32_t count, uint32_t* read_out) override
    {
        *read_out = uint32_t(bytes.copy(static_cast<char*>(buffer), count, at));
        at += *read_out;
        return S_OK;
    }
    // Appends without moving the read position, so a stream used for a second save has to be
    // cleared first.
    HRESULT Write(const void* buffer, uint32_t count, uint32_t* written_out) override
    {
        bytes.append(static_cast<const char*>(buffer), count);
        *written_out = count;
        return S_OK;
    }
    std::string bytes;
    size_t      at = 0;
};

// Declarations, comments and a document type can stand before the root, so the first element is
// searched for rather than taking item 0. Without an element the result is an empty node.
XmlNode root_of(const XmlDom& dom)
{
    XmlNodeList top = dom.document().child_nodes();
    for (uint32_t i = 0; i < top.length(); ++i) {
        if (top.item(i).type() == xml_element) return top.item(i);
    }
    return {};
}

}  // namespace

TEST(XmlDom, LoadsAndSavesInTheDeclaredEncoding)
{
    std::string  file = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                        "<root><a n=\"\xC0\">\xCF\xF0\xE8</a></root>\n";
    StringStream in(file);
    XmlDom       dom;
    ASSERT_EQ(dom.load(in), S_OK);
    EXPECT_TRUE(dom.has_declaration());
    EXPECT_EQ(dom.declared_encoding(), "windows-1251");
    // The bytes CF F0 E8 are three Cyrillic letters in windows-1251 and come back as the UTF-8
    // pairs D0 9F, D1 80, D0 B8. The element has text through its child but no value of its own.
    XmlNode a = root_of(dom).child_nodes().item(0);
    EXPECT_EQ(a.name(), "a");
    EXPECT_EQ(a.text(), "\xD0\x9F\xD1\x80\xD0\xB8");
    EXPECT_EQ(a.value(), std::nullopt);
    EXPECT_EQ(a.attributes().item(0).value(), "\xD0\x90");
    StringStream out;
    ASSERT_EQ(dom.save(out), S_OK);
    EXPECT_EQ(out.bytes, file);
}

TEST(XmlDom, TextLoadKeepsDeclarationForSaving)
{
    XmlDom dom;
    // D0 96 is read as UTF-8, U+0416, despite the declaration, and is saved as the single
    // windows-1251 byte C6.
    ASSERT_EQ(dom.load_text("<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>\xD0\x96</r>"), S_OK);
    StringStream out;
    ASSERT_EQ(dom.save(out), S_OK);
    EXPECT_EQ(out.bytes, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<r>\xC6</r>\n");

    // Loading again into the same object must drop the earlier declaration, or it would be written
    // in front of this root.
    ASSERT_EQ(dom.load_text("<r/>"), S_OK);
    EXPECT_FALSE(dom.has_declaration());
    out.bytes.clear();
    ASSERT_EQ(dom.save(out), S_OK);
    EXPECT_EQ(out.bytes, "<r/>\n");
}

TEST(XmlDom, MalformedInputFailsCleanly)
{
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    // In order: no content, an unclosed element, a wrong end tag, an unknown encoding, bytes that
    // are not UTF-8, and 5000 unclosed levels.
    const std::string corpus[] = {
        "", "<r>", "<r></s>", "<?xml version=\"1.0\" encoding=\"no-such\"?><r/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xFF\xFE</r>", deep,
    };
    for (const std::string& bytes : corpus) {
        XmlDom       dom;
        StringStream in(bytes);
        // Only the first 40 bytes are printed, since the deep entry is 15000 bytes long.
        EXPECT_FALSE(succeeded(dom.load(in))) << bytes.substr(0, 40);
        EXPECT_FALSE(xml_last_error().empty());
        EXPECT_EQ(dom.document().child_nodes().length(), 0u);
    }
}

// External entities are never read; internal ones are expanded only within the parser's limits.
TEST(XmlDom, EntitiesAreContained)
{
    XmlDom dom;
    // The load may fail or succeed; if it succeeds, the text must not hold \"root\", a name the
    // password file normally contains.
    if (succeeded(dom.load_text("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>"))) {
        EXPECT_EQ(root_of(dom).text().find("root"), std::string::npos);
    }
    std::string bomb = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    // Each of the ten entities b to k names the one before it ten times, so &k; would grow to
    // 10^10 copies of a's text.
    for (char c = 'b'; c <= 'k'; ++c) {
        bomb += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i) bomb += std::string("&") + char(c - 1) + ";";
        bomb += "\">";
    }
    bomb += "]><r>&k;</r>";
    EXPECT_FALSE(succeeded(dom.load_text(bomb)));
    ASSERT_EQ(dom.load_text("<!DOCTYPE r [<!ENTITY e \"v\">]><r>&e;</r>"), S_OK);
    EXPECT_EQ(root_of(dom).text(), "v");
}

TEST(XmlDom, BuildsSelectsAndKeepsHeldNodes)
{
    XmlDom dom;
    ASSERT_EQ(dom.load_text("<root><t xml:lang=\"en-GB\">hi</t><t>neutral</t></root>"), S_OK);
    XmlNode     root = root_of(dom);
    XmlNodeList found;
    // XPath's lang() also accepts a sublanguage, so \"en\" matches en-GB.
    ASSERT_EQ(root.select_nodes("t[lang(\"en\")]", found), S_OK);
    ASSERT_EQ(found.length(), 1u);
    EXPECT_EQ(found.item(0).text(), "hi");
    // The ancestor axis leaves out the node itself, so the first t is found in spite of its own
    // xml:lang.
    ASSERT_EQ(root.select_nodes("t[not(ancestor::*[@xml:lang])]", found), S_OK);
    EXPECT_EQ(found.length(), 2u);
    // One expression is incomplete, the other yields a number instead of nodes. Neither failure
    // may disturb found, which is used again below.
    EXPECT_NE(root.select_nodes("t[", found), S_OK);
    EXPECT_NE(root.select_nodes("1+1", found), S_OK);

    XmlNode text = found.item(0).child_nodes().item(0);
    ASSERT_EQ(found.item(0).set_text("a < b & c"), S_OK);
    EXPECT_EQ(text.value(), "hi");  // the replaced text node is still held

    XmlNode e, attr;
    ASSERT_EQ(dom.create_element("e", e), S_OK);
    ASSERT_EQ(root.insert_before(e, root.child_nodes().item(0)), S_OK);
    ASSERT_EQ(dom.create_attribute("k", attr), S_OK);
    ASSERT_EQ(attr.set_value("\"q\""), S_OK);
    ASSERT_EQ(e.set_attribute_node(attr), S_OK);
    // e already stands under root, so this would close a cycle.
    EXPECT_NE(e.append_child(root), S_OK);  // not under itself
    EXPECT_NE(e.set_value("x"), S_OK);      // elements have no value
    XmlNode unused;
    // Created but never inserted, so it must not appear in the saved text.
    ASSERT_EQ(dom.create_element("unused", unused), S_OK);

    StringStream out;
    ASSERT_EQ(dom.save(out), S_OK);
    EXPECT_EQ(out.bytes, "<root><e k=\"&quot;q&quot;\"/><t xml:lang=\"en-GB\">a &lt; b &amp; c</t>"
                         "<t>neutral</t></root>\n");
}

// A live list read in order, then changed, reads the changed order.
TEST(XmlDom, LiveListsFollowChanges)
{
    XmlDom dom;
    ASSERT_EQ(dom.load_text("<r><a/><b/><c/></r>"), S_OK);
    XmlNode     root = root_of(dom);
    XmlNodeList children = root.child_nodes();
    // Reads length and items afresh on each call, so it shows the list as it is now.
    auto names = [&] {
        std::string s;
        for (uint32_t i = 0; i < children.length(); ++i) s += children.item(i).name();
        return s;
    };
    EXPECT_EQ(names(), "abc");
    XmlNode x;
    ASSERT_EQ(dom.create_element("x", x), S_OK);
    ASSERT_EQ(root.insert_before(x, children.item(1)), S_OK);
    EXPECT_EQ(names(), "axbc");
    ASSERT_EQ(root.append_child(children.item(0)), S_OK);  // moves a to the end
    EXPECT_EQ(names(), "xbca");
    // Reading index 2 and then 1 goes backwards, so a position remembered from the last read must
    // not be trusted blindly.
    EXPECT_EQ(children.item(2).name(), "c");
    EXPECT_EQ(children.item(1).name(), "b");
    // Index 4 is one past the four children and gives an empty node, which tests false.
    EXPECT_FALSE(children.item(4));
    ASSERT_EQ(root.set_text("t"), S_OK);
    EXPECT_EQ(names(), "#text");
}

namespace {

// Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns a
// string.
std::string saved_text(const XmlDom& dom)
{
    StringStream out;
    EXPECT_EQ(dom.save(out), S_OK);
    return out.bytes;
}

}  // namespace

// A reference to an entity that is never read (external) or declared nowhere stays a reference
// and is written back as it was; a declared internal entity is replaced by its text.
TEST(XmlDom, UnreadEntityReferencesAreKept)
{
    struct Case {
        const char* in;
        const char* out;  // null: the load fails
    } cases[] = {
        {"<root>&x;</root>", "<root>&x;</root>\n"},
        {"<root>a&x;b<c>&x;&amp;</c></root>", "<root>a&x;b<c>&x;&amp;</c></root>\n"},
        {"<!DOCTYPE root [<!ENTITY x SYSTEM \"x.txt\"><!ENTITY e \"E\">]><root>&x;&e;<c a=\"&e;\"/></root>",
         "<!DOCTYPE root [<!ENTITY x SYSTEM \"x.txt\"><!ENTITY e \"E\">]>\n<root>&x;E<c a=\"E\"/></root>\n"},
        {"<!DOCTYPE root SYSTEM \"r.dtd\"><root>&y;</root>", "<!DOCTYPE root SYSTEM \"r.dtd\">\n<root>&y;</root>\n"},
        {"<!DOCTYPE root [<!ENTITY i \"a&x;b\">]><root>&i;</root>",
         "<!DOCTYPE root [<!ENTITY i \"a&x;b\">]>\n<root>a&x;b</root>\n"},
        // An attribute value has no place for a reference.
        {"<root a=\"&x;\"/>", nullptr},
        {"<!DOCTYPE root [<!ENTITY x SYSTEM \"x.txt\">]><root a=\"&x;\"/>", nullptr},
        {"<!DOCTYPE root SYSTEM \"r.dtd\"><root><a b=\"&y;\"/></root>", nullptr},
        {"<?xml version=\"1.0\" standalone=\"yes\"?><root>&x;</root>", nullptr},
    };
    for (const Case& c : cases) {
        XmlDom dom;
        if (c.out == nullptr) {
            EXPECT_FALSE(succeeded(dom.load_text(c.in))) << c.in;
            continue;
        }
        ASSERT_EQ(dom.load_text(c.in), S_OK) << c.in;
        EXPECT_EQ(saved_text(dom), c.out);
        // What was saved must load again, kept references included.
        EXPECT_TRUE(XmlDom::loadable(saved_text(dom))) << c.in;
    }
    XmlDom dom;
    ASSERT_EQ(dom.load_text("<root>a&x;b</root>"), S_OK);
    // The children are the text \"a\", the reference and the text \"b\", so the reference is item
    // 1; it adds nothing to the root's text.
    XmlNode ref = root_of(dom).child_nodes().item(1);
    EXPECT_EQ(ref.type(), xml_entity_reference);
    EXPECT_EQ(ref.name(), "x");
    EXPECT_EQ(root_of(dom).text(), "ab");
}

// The document type comes back as the source wrote it, whatever the parser's own layout.
TEST(XmlDom, DocumentTypeIsWrittenAsRead)
{
    // The third entry hides ]> and quotes in a comment, a processing instruction and an entity
    // value, so the end of the document type cannot be found by a plain search for ]>.
    const std::string doctypes[] = {
        "<!DOCTYPE root [<!ENTITY e \"ent\">]>",
        "<!DOCTYPE root [\n  <!ENTITY e \"ent\">\n  <!ATTLIST root a CDATA \"d\">\n]>",
        "<!DOCTYPE root SYSTEM \"r.dtd\" [<!-- ]> '\" --><?pi ]>?><!ENTITY e '>]'>]>",
        "<!DOCTYPE root PUBLIC \"-//x//y\" 'r.dtd'>",
    };
    for (const std::string& doctype : doctypes) {
        XmlDom       dom;
        StringStream in("<?xml version=\"1.0\"?>\r\n<!--c-->" + doctype + "<root>&e;</root>");
        ASSERT_EQ(dom.load(in), S_OK) << doctype;
        std::string out = saved_text(dom);
        // Only the part before the root is compared. The source has \\r\\n after the declaration
        // and no break after the comment, while the save puts each part on a line of its own.
        EXPECT_EQ(out.substr(0, out.find("<root")), "<?xml version=\"1.0\"?>\n<!--c-->\n" + doctype + "\n");
        EXPECT_TRUE(XmlDom::loadable(out)) << out;
    }
    // In UTF-16 and in a single-byte encoding alike.
    const std::string doctype = "<!DOCTYPE r [<!ENTITY e \"\xD0\x96\">]>";
    XmlDom            dom;
    // FF FE is the little-endian UTF-16 byte order mark, which has to tell the encoding as there
    // is no declaration.
    StringStream      in("\xFF\xFE" + utf16_bytes_from_utf8(doctype + "<r>&e;</r>", true));
    ASSERT_EQ(dom.load(in), S_OK);
    EXPECT_EQ(root_of(dom).text(), "\xD0\x96");
    EXPECT_EQ(saved_text(dom).substr(0, doctype.size() + 1), doctype + "\n");  // no declaration: UTF-8
    StringStream cp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><!DOCTYPE r [<!ENTITY e \"\xC6\">]><r/>");
    ASSERT_EQ(dom.load(cp1251), S_OK);
    EXPECT_EQ(saved_text(dom), "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                               "<!DOCTYPE r [<!ENTITY e \"\xC6\">]>\n<r/>\n");
}

// Elements may nest as deep as the limit; one level more fails with its own result and text,
// and a very deep document fails as soon as it passes the limit.
TEST(XmlDom, NestingLimit)
{
    auto nested = [](uint32_t depth) {
        std::string text;
        for (uint32_t i = 0; i < depth; ++i) text += "<a>";
        for (uint32_t i = 0; i < depth; ++i) text += "</a>";
        return text;
    };
    XmlDom dom;
    EXPECT_EQ(dom.load_text(nested(xml_depth_limit)), S_OK);
    EXPECT_TRUE(XmlDom::loadable(saved_text(dom)));
    EXPECT_EQ(dom.load_text(nested(xml_depth_limit + 1)), E_XML_TOO_DEEP);
    EXPECT_EQ(xml_last_error(), "Elements nest deeper than the limit of 1024 levels (line 1)");
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>\n";
    StringStream in(deep);
    EXPECT_EQ(dom.load(in), E_XML_TOO_DEEP);
    EXPECT_EQ(xml_last_error(), "Elements nest deeper than the limit of 1024 levels (line 1025)");
    EXPECT_EQ(dom.load_text("<r><b/></r>"), S_OK);  // the limit leaves nothing behind
}

// In converted text U+FFFD marks an undecodable byte: in a name it fails the load, as the byte
// does in a stream load; in text and values it stays.
TEST(XmlDom, ReplacementCharacterInANameFailsATextLoad)
{
    // EF BF BD is U+FFFD, placed in turn in an attribute name, an element name, a processing
    // instruction target, a namespace prefix and an entity name.
    const std::string bad_names[] = {
        "<root l\xEF\xBF\xBD=\"1\"/>", "<r\xEF\xBF\xBD/>", "<root><?p\xEF\xBF\xBD x?></root>",
        "<root xmlns:p\xEF\xBF\xBD=\"u\"><p\xEF\xBF\xBD:a/></root>", "<root>&x\xEF\xBF\xBD;</root>",
    };
    for (const std::string& text : bad_names) {
        XmlDom dom;
        EXPECT_FALSE(succeeded(dom.load_text(text))) << text;
        EXPECT_EQ(dom.document().child_nodes().length(), 0u);
    }
    XmlDom dom;
    ASSERT_EQ(dom.load_text("<root a=\"\xEF\xBF\xBD\">\xEF\xBF\xBD</root>"), S_OK);
    EXPECT_EQ(root_of(dom).text(), "\xEF\xBF\xBD");
    StringStream in("<root l\xEF\xBF\xBD=\"1\"/>");  // bytes as their own UTF-8: a valid name
    EXPECT_EQ(dom.load(in), S_OK);
}
