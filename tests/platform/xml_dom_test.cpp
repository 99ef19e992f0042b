#include "platform/xml_dom.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvel::platform;

namespace {

// A byte stream over a string, read to its end or appended to.
class StringStream : public SequentialStreamI {
public:
    explicit StringStream(std::string bytes = {}) : bytes(std::move(bytes)) {}
    HRESULT  QueryInterface(const Guid&, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT  Read(void* buffer, uint32_t count, uint32_t* read_out) override
    {
        *read_out = uint32_t(bytes.copy(static_cast<char*>(buffer), count, at));
        at += *read_out;
        return S_OK;
    }
    HRESULT Write(const void* buffer, uint32_t count, uint32_t* written_out) override
    {
        bytes.append(static_cast<const char*>(buffer), count);
        *written_out = count;
        return S_OK;
    }
    std::string bytes;
    size_t      at = 0;
};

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
    ASSERT_EQ(dom.load_text("<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>\xD0\x96</r>"), S_OK);
    StringStream out;
    ASSERT_EQ(dom.save(out), S_OK);
    EXPECT_EQ(out.bytes, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<r>\xC6</r>\n");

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
    const std::string corpus[] = {
        "", "<r>", "<r></s>", "<?xml version=\"1.0\" encoding=\"no-such\"?><r/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xFF\xFE</r>", deep,
    };
    for (const std::string& bytes : corpus) {
        XmlDom       dom;
        StringStream in(bytes);
        EXPECT_FALSE(succeeded(dom.load(in))) << bytes.substr(0, 40);
        EXPECT_FALSE(xml_last_error().empty());
        EXPECT_EQ(dom.document().child_nodes().length(), 0u);
    }
}

// External entities are never read; internal ones are expanded only within the parser's limits.
TEST(XmlDom, EntitiesAreContained)
{
    XmlDom dom;
    if (succeeded(dom.load_text("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>"))) {
        EXPECT_EQ(root_of(dom).text().find("root"), std::string::npos);
    }
    std::string bomb = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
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
    ASSERT_EQ(root.select_nodes("t[lang(\"en\")]", found), S_OK);
    ASSERT_EQ(found.length(), 1u);
    EXPECT_EQ(found.item(0).text(), "hi");
    ASSERT_EQ(root.select_nodes("t[not(ancestor::*[@xml:lang])]", found), S_OK);
    EXPECT_EQ(found.length(), 2u);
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
    EXPECT_NE(e.append_child(root), S_OK);  // not under itself
    EXPECT_NE(e.set_value("x"), S_OK);      // elements have no value
    XmlNode unused;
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
    EXPECT_EQ(children.item(2).name(), "c");
    EXPECT_EQ(children.item(1).name(), "b");
    EXPECT_FALSE(children.item(4));
    ASSERT_EQ(root.set_text("t"), S_OK);
    EXPECT_EQ(names(), "#text");
}
