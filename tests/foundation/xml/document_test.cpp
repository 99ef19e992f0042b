/*
 * Drives Document through creating, loading from a file or from text, reading and changing nodes,
 * and saving to a stream or a file. Many tests change a document through the iterators and nodes
 * it hands out and then compare the exact text of a save, so a change of layout shows up in
 * several of them. Narrow strings are set in code page 1251 and read back in the document's own
 * code page. Several failure tests also check what the document or the target file is left with.
 */
#include "foundation/xml/com_utility.h"
#include "foundation/xml/document.h"
#include "platform/code_page.h"
#include "tests/foundation/io/test_objects.h"
#include "tests/foundation/xml/xml_fixture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>
#include <stdexcept>

using namespace orvel;
using namespace orvel::xml;
using orvel::test::XmlFiles;
using orvel::test::expect_failure;

namespace {

// Gives the text of a stream save, whose lines end in LF where a file save writes CR LF. Option 0
// puts each attribute on a line of its own; 1 keeps them on the line of the tag.
std::string saved(Document& doc, int option = 0)
{
    std::ostringstream out;
    EXPECT_TRUE(doc.save(out, option));
    return out.str();
}

// Ends in LF to match a stream save. Put in front of text to be loaded, the line end is only white
// space after the declaration.
const std::string decl1251 = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n";

// "Привет" in code page 1251 and in UTF-8.
const std::string hello1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
const std::string hello_utf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";

}  // namespace

TEST(XmlDocument, NewDocumentHasDeclarationAndEmptyRoot)
{
    XmlFiles files;
    Document doc;
    EXPECT_EQ(doc.encoding(), 1251u);
    EXPECT_EQ(doc.root()->name(), "root");
    EXPECT_EQ(doc.root()->type(), NodeType::element);
    EXPECT_EQ(saved(doc), decl1251 + "<root/>\n");
    // The same document goes to a file with CR LF line ends, so the expected bytes differ from the
    // stream text above only there.
    ASSERT_TRUE(doc.save(files.path("new.xml").c_str()));
    EXPECT_EQ(files.read("new.xml"), "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root/>\r\n");
}

TEST(XmlDocument, SavesTheReindentedLayout)
{
    Document     doc;
    // With false, elem_path returns an element that exists and creates one that does not, so this
    // both builds the tree and gives the place to add attributes.
    ElemIterator screen = doc.elem_path(doc.root(), "screen", false);
    doc.insert_attr(screen, doc.end_attrs(screen), "lx").first->set_value(int32_t(800));
    doc.insert_attr(screen, doc.end_attrs(screen), "ly").first->set_value(int32_t(600));
    doc.elem_path(doc.root(), "a", false)->set_text(std::string("hello"));
    // Attributes stand one step of two blanks deeper than their tag: screen is indented by 2, lx
    // and ly by 4. Text gets a line of its own, one step deeper than its element.
    EXPECT_EQ(saved(doc), decl1251 + "<root>\n  <screen\n    lx=\"800\"\n    ly=\"600\"/>\n"
                                     "  <a>\n    hello\n  </a>\n</root>\n");
    EXPECT_EQ(saved(doc, 1), decl1251 + "<root>\n  <screen lx=\"800\" ly=\"600\"/>\n"
                                        "  <a>\n    hello\n  </a>\n</root>\n");
}

TEST(XmlDocument, Utf8DocumentIsCreatedAndSaved)
{
    Document doc(65001);
    EXPECT_EQ(doc.encoding(), 65001u);
    ElemIterator e = doc.elem_path(doc.root(), "t", false);
    e->set_text(hello1251);  // narrow input is in the ANSI code page
    // Setting and reading use different code pages here: six bytes of 1251 go in and twelve bytes
    // of UTF-8 come out. Passing the result of text() back to set_text would therefore read UTF-8
    // bytes as 1251.
    EXPECT_EQ(e->text(), hello_utf8);
    EXPECT_EQ(saved(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <t>\n    " +
                              hello_utf8 + "\n  </t>\n</root>\n");
}

TEST(XmlDocument, TypedValues)
{
    Document doc;
    doc.load_xml("<root n=\"12\" f=\"1.5\" e=\"-2.5E1\" w=\" 7 \" x=\"abc\" big=\"4294967296\" neg=\"-1\" "
                 "h=\"0x10\" i=\"inf\" z=\"\"/>");
    // Returns a copy of the node behind the iterator. The name must exist, since the result of
    // find_attr is dereferenced without a comparison to the end.
    auto attr = [&](const char* name) { return *doc.find_attr(doc.root(), name); };
    EXPECT_EQ(attr("n").int_value(), 12);
    EXPECT_EQ(attr("n").uint_value(), 12u);
    EXPECT_EQ(attr("f").float_value(), 1.5f);
    EXPECT_EQ(attr("f").int_value(), 2);  // rounded, ties to even
    EXPECT_EQ(attr("e").float_value(), -25.0f);
    EXPECT_EQ(attr("w").int_value(), 7);
    // Each of these fails for its own reason: letters, 4294967296 being one more than 32 bits can
    // hold, a hexadecimal prefix, infinity and empty text. An overflow is thus an error and does
    // not wrap round to 0.
    const char* not_int[] = {"x", "big", "h", "i", "z"};
    for (const char* name : not_int) {
        expect_failure<std::domain_error>([&] { attr(name).int_value(); }, "Cannot convert node value to VT_INT");
    }
    expect_failure<std::domain_error>([&] { attr("neg").uint_value(); }, "Cannot convert node value to VT_UINT");
    expect_failure<std::domain_error>([&] { attr("x").float_value(); }, "Cannot convert node value to VT_R4");
    // An element has no value to convert, so a typed read throws a different exception type from a
    // failed conversion, while the plain value() below just gives empty text.
    expect_failure<std::runtime_error>([&] { doc.root()->int_value(); },
                                       "Unexpected node value type (VT_BSTR was expected)");
    EXPECT_EQ(doc.root()->value(), "");
}

TEST(XmlDocument, BooleanConstants)
{
    struct Case {
        const char* text;
        int         expected;  // 1 true, 0 false, -1 invalid
    } cases[] = {{"true", 1}, {"TRUE", 1}, {"True", 1}, {"1", 1},   {"false", 0}, {"FaLsE", 0},
                 {"0", 0},    {" true", -1}, {"01", -1}, {"yes", -1}, {"", -1}};
    Document doc;
    // The copied node still refers to the attribute in the document, so one node can be rewritten
    // and read for every case.
    Node     a = *doc.insert_attr(doc.root(), doc.end_attrs(doc.root()), "b").first;
    // The words match in any letter case, but the whole text has to match: a leading blank or an
    // extra zero is refused, although the integer read above accepts blanks around its digits.
    for (const Case& c : cases) {
        a.set_value(std::string(c.text));
        if (c.expected < 0) {
            expect_failure<std::domain_error>([&] { a.bool_value(); }, "Invalid boolean constant");
        } else {
            EXPECT_EQ(a.bool_value(), c.expected == 1) << c.text;
        }
    }
    a.set_value(true);
    EXPECT_EQ(a.value(), "true");
    a.set_value(false);
    EXPECT_EQ(a.value(), "false");
}

// Numbers read and write the same under a locale whose decimal separator is a comma.
TEST(XmlDocument, NumbersIgnoreTheLocale)
{
    const char* comma_locales[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "ru_RU.UTF-8", "fr_FR.UTF-8"};
    // Copied into a string because the next setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char* chosen = nullptr;
    for (const char* name : comma_locales) {
        // A locale that can be set is not enough: the separator must really be a comma, or the
        // test would pass without proving anything.
        if (std::setlocale(LC_NUMERIC, name) != nullptr && *std::localeconv()->decimal_point == ',') {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) {
        // The loop may have switched to a locale that was then rejected, and the skip leaves the
        // function, so the old locale has to be restored first.
        std::setlocale(LC_NUMERIC, previous.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    Document doc;
    doc.load_xml("<root f=\"1.5\"/>");
    Node f = *doc.find_attr(doc.root(), "f");
    float read = f.float_value();
    f.set_value(0.25f);
    std::string written = f.value();
    // Both the read and the write are done by now. Restoring the locale before the checks keeps it
    // from affecting the reporting and the tests that follow.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(read, 1.5f) << chosen;
    EXPECT_EQ(written, "0.25") << chosen;
}

TEST(XmlDocument, TextIsNormalised)
{
    Document doc;
    // Two blanks become one, CR LF becomes one space and the blank at the end goes, while the tab
    // and the single space after it stay: the result is "a b c", a tab, " d".
    doc.load_xml("<root><t>a  b\r\nc\t d </t></root>");
    ElemIterator t = doc.begin_elems(doc.root());
    EXPECT_EQ(t->text(), "a b c\t d");
    EXPECT_EQ(t->wtext(), u"a b c\t d");
}

TEST(XmlDocument, ElemPathCreatesOnlyWhatIsMissing)
{
    Document     doc;
    ElemIterator b = doc.elem_path(doc.root(), "a/b", false);
    EXPECT_EQ(b->name(), "b");
    EXPECT_EQ(saved(doc), decl1251 + "<root>\n  <a>\n    <b/>\n  </a>\n</root>\n");
    doc.elem_path(doc.root(), "a/b", false);
    // The walk stops after a, which exists already, so c is never created and the saved text stays
    // the same.
    doc.elem_path(doc.root(), "a//c", false);  // an empty name ends the walk
    EXPECT_EQ(saved(doc), decl1251 + "<root>\n  <a>\n    <b/>\n  </a>\n</root>\n");
    // With true, the last name of the path is added even though a b exists; the a before it is
    // still reused, which gives one a with two b children.
    doc.elem_path(doc.root(), "a/b", true);
    EXPECT_EQ(saved(doc), decl1251 + "<root>\n  <a>\n    <b/>\n    <b/>\n  </a>\n</root>\n");
}

TEST(XmlDocument, InsertAttrKeepsAnExistingOne)
{
    Document doc;
    doc.load_xml("<root k=\"1\"/>");
    // Asking for a name that is present returns that attribute with its value untouched and false
    // as the second member, so callers can tell whether they must fill in a value.
    auto [existing, created] = doc.insert_attr(doc.root(), doc.end_attrs(doc.root()), "k");
    EXPECT_FALSE(created);
    EXPECT_EQ(existing->value(), "1");
    auto [fresh, made] = doc.insert_attr(doc.root(), doc.end_attrs(doc.root()), "m");
    EXPECT_TRUE(made);
    EXPECT_EQ(fresh->name(), "m");
    // A new attribute can only go at the end; a position before an existing one throws.
    EXPECT_THROW(doc.insert_attr(doc.root(), doc.find_attr(doc.root(), "k"), "n"), Exception);
}

TEST(XmlDocument, IteratorsAndSelections)
{
    Document doc;
    doc.load_xml("<root><!--c--><a x=\"1\" y=\"2\"/>text<b/><a/></root>");
    std::string names;
    // The root has five children, a comment, a, text, b and a, and the iterator stops only at the
    // three elements.
    for (ElemIterator i = doc.begin_elems(doc.root()), end = doc.end_elems(doc.root()); !(i == end); ++i) {
        names += i->name();
    }
    EXPECT_EQ(names, "aba");

    ElemIterator a = doc.begin_elems(doc.root());
    std::string  attrs;
    // find_attr gives a position in the attribute list, not a lone result, so stepping on from x
    // reaches y and then the end.
    for (AttrIterator i = doc.find_attr(a, "x"), end = doc.end_attrs(a); !(i == end); ++i) {
        attrs += i->name() + "=" + i->value() + ";";
    }
    EXPECT_EQ(attrs, "x=1;y=2;");
    EXPECT_TRUE(doc.find_attr(a, "z") == doc.end_attrs(a));

    auto [sel, found] = doc.select_attrs(doc.root(), "a/@y");
    EXPECT_TRUE(found);
    EXPECT_EQ(sel->int_value(), 2);
    auto [elems, any] = doc.select_elems(doc.root(), "a");
    EXPECT_TRUE(any);
    // Two elements match: the first step moves to the second a, and the next one passes it and
    // reaches the end.
    ++elems;
    EXPECT_FALSE(elems.at_end());
    ++elems;
    EXPECT_TRUE(elems.at_end());
    EXPECT_FALSE(doc.select_elems(doc.root(), "nothing").second);
    EXPECT_FALSE(doc.select_attrs(doc.root(), "@none").second);
}

TEST(XmlDocument, ArgumentAndDomFailures)
{
    Document doc;
    doc.load_xml("<root>t</root>");
    // Taken straight from the DOM, because the element iterators skip text nodes and the impl
    // functions work on DOM nodes.
    platform::XmlNode text = doc.root()->dom_node().child_nodes().item(0);
    expect_failure<std::logic_error>([&] { impl::end_attrs_(text); }, "Node cannot have attributes");
    expect_failure<std::invalid_argument>([&] { impl::end_elems_(platform::XmlNode()); }, "node = NULL");
    expect_failure<std::invalid_argument>([&] { impl::find_attr_(doc.root()->dom_node(), nullptr); },
                                          "attr_name = NULL");
    expect_failure<std::invalid_argument>([&] { impl::select_nodes_(doc.root()->dom_node(), nullptr); },
                                          "expression = NULL");
    try {
        // The unclosed bracket makes the expression invalid. This comes out as a ComException
        // carrying the result code, not as an empty selection.
        doc.select_elems(doc.root(), "a[");
        ADD_FAILURE();
    } catch (const ComException& e) {
        EXPECT_EQ(e.hr(), platform::E_FAIL);
        // The description may vary, so only the end is compared: a blank, two brackets and the ten
        // characters of the code make 13.
        std::string what = e.what();
        EXPECT_EQ(what.substr(what.size() - 13), " (0x80004005)");
    }
    EXPECT_STREQ(ComException(platform::E_INVALIDARG).what(), "unknown (0x80070057)");
    expect_failure<std::invalid_argument>([] { query_interface_(nullptr, platform::IID_IUnknown, nullptr); },
                                          "Can not call QueryInterface on null pointer.");
    expect_failure<ComException>([&] { doc.elem_path(doc.root(), "bad name", false); },
                                 "'bad name' is not a valid element name (0x80004005)");
    // One text is not closed and the next has no root. Both fail before the current tree is
    // replaced, unlike a load from a failed stream, which leaves an empty root.
    EXPECT_FALSE(doc.load_xml("<a>"));
    EXPECT_FALSE(doc.load_xml("<!--no root--><?pi x?>"));
    EXPECT_EQ(doc.root()->text(), "t");  // a failed load_xml leaves the document as it was
}

// Two nodes on one attribute: a value cached by one never makes the other's write be skipped.
TEST(XmlDocument, CachedValueNeverSkipsAWrite)
{
    Document doc;
    doc.load_xml("<root v=\"x\"/>");
    Node first = *doc.find_attr(doc.root(), "v");
    Node second = first;
    EXPECT_EQ(first.value(), "x");
    // After this the attribute holds "y" while first has already read "x". Were first to compare
    // the new value with what it read earlier, it would skip its write and "y" would remain.
    second.set_value(std::string("y"));
    first.set_value(std::string("x"));
    EXPECT_EQ(second.value(), "x");
    EXPECT_EQ(doc.find_attr(doc.root(), "v")->value(), "x");

    ElemIterator e = doc.elem_path(doc.root(), "e", false);
    // The same check for element text: e sets "a", other sets "b", and e setting "a" again must
    // still reach the document.
    Node         other = *e;
    e->set_text(std::string("a"));
    EXPECT_EQ(other.text(), "a");
    other.set_text(std::string("b"));
    e->set_text(std::string("a"));
    EXPECT_EQ(other.text(), "a");
}

TEST(XmlDocument, Cp1251FileKeepsItsBytes)
{
    XmlFiles    files;
    // Written exactly as a save lays it out, attributes on their own lines and CR LF ends, so that
    // the bytes can be compared after loading and saving.
    std::string original = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root>\r\n  <greeting\r\n"
                           "    lang=\"" + hello1251 + "\"/>\r\n  <t>\r\n    " + hello1251 + " \xA8\r\n  </t>\r\n"
                           "</root>\r\n";
    files.write("ru.xml", original);
    Document doc;
    ASSERT_TRUE(doc.load(files.path("ru.xml").c_str()));
    EXPECT_EQ(doc.encoding(), 1251u);
    ElemIterator t = doc.elem_path(doc.root(), "t", false);
    EXPECT_EQ(t->text(), hello1251 + " \xA8");
    // Writing back what was just read sends the text through both conversions, from the document
    // to code page 1251 and back, which must lose nothing.
    t->set_text(t->text());
    Node lang = *doc.find_attr(doc.begin_elems(doc.root()), "lang");
    EXPECT_EQ(lang.value(), hello1251);
    lang.set_value(lang.value());
    ASSERT_TRUE(doc.save(files.path("out.xml").c_str()));
    EXPECT_EQ(files.read("out.xml"), original);
}

TEST(XmlDocument, DeclaredUtf8GivesNarrowUtf8)
{
    XmlFiles files;
    files.write("u.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root>" + hello_utf8 + "</root>");
    Document doc;
    ASSERT_TRUE(doc.load(files.path("u.xml").c_str()));
    EXPECT_EQ(doc.encoding(), 65001u);
    EXPECT_EQ(doc.root()->text(), hello_utf8);
    // Without a declaration the file's bytes are still read as UTF-8, but the document keeps code
    // page 1251 for narrow text, so the same word comes back as six bytes.
    files.write("none.xml", "<root>" + hello_utf8 + "</root>");
    Document plain;
    ASSERT_TRUE(plain.load(files.path("none.xml").c_str()));
    EXPECT_EQ(plain.encoding(), 1251u);  // no declaration: the code page stays
    EXPECT_EQ(plain.root()->text(), hello1251);
}

TEST(XmlDocument, MalformedFilesFailCleanly)
{
    XmlFiles    files;
    std::string deep = "<root>";
    for (int i = 0; i < 20000; ++i) deep += "<a>";
    // In order: cut off inside a value, bytes that are not valid UTF-8, an unknown encoding name,
    // 20000 unclosed levels, an empty file and a zero byte in the text. The last needs its length
    // of 14 spelled out, or the string would end at the zero.
    const std::string corpus[] = {
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root><a x=\"1",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\xC0\xC1\xFF</root>",
        "<?xml version=\"1.0\" encoding=\"klingon\"?>\n<root/>",
        deep,
        "",
        std::string("<root>\0</root>", 14),
    };
    for (const std::string& bytes : corpus) {
        files.write("bad.xml", bytes);
        Document doc;
        EXPECT_FALSE(doc.load(files.path("bad.xml").c_str())) << bytes.substr(0, 50);
        // The document is back to its default form even when the bad file declared another
        // encoding.
        EXPECT_EQ(saved(doc), decl1251 + "<root/>\n");
    }
    Document doc;
    // A missing file or folder is reported by the return value, not by an exception.
    EXPECT_FALSE(doc.load(files.path("missing.xml").c_str()));
    EXPECT_FALSE(doc.save(files.path("no/such/folder/x.xml").c_str()));
}

TEST(XmlDocument, CdataDoctypeAndInstructionsSurviveASave)
{
    XmlFiles    files;
    // Already in the layout a save produces, with an instruction both before and inside the root,
    // so the saved file has to equal the input byte for byte.
    std::string original = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                           "<!DOCTYPE root [\r\n<!ENTITY e \"v\">\r\n]>\r\n"
                           "<?style href=\"a\"?>\r\n"
                           "<root>\r\n  <s>\r\n    <![CDATA[a < b]]>\r\n  </s>\r\n  <?pi data?>\r\n"
                           "  <r>\r\n    v\r\n  </r>\r\n</root>\r\n";
    files.write("in.xml", original);
    Document doc;
    ASSERT_TRUE(doc.load(files.path("in.xml").c_str()));
    // The text of the CDATA section comes back without its markers, and the line ends and
    // indentation around it are trimmed.
    EXPECT_EQ(doc.elem_path(doc.root(), "s", false)->text(), "a < b");
    ASSERT_TRUE(doc.save(files.path("out.xml").c_str()));
    EXPECT_EQ(files.read("out.xml"), original);
}

namespace {

// "Ж" in UTF-8, as the narrow values of a UTF-16 document (code page 65001) give it.
const std::string zhe_utf8 = "\xD0\x96";

}  // namespace

// A UTF-16 file, either byte order, loads, saves and loads again with its values; the file saved
// is UTF-16 with CR LF line ends in 16-bit units.
TEST(XmlDocument, Utf16FilesSurviveASave)
{
    XmlFiles          files;
    // Composed in UTF-8 for readability and turned into UTF-16 of the wanted byte order before it
    // is written to the file.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<root name=\"" + hello_utf8 +
                             "\"><t>" + hello_utf8 + " " + zhe_utf8 + "</t></root>";
    for (bool little : {true, false}) {
        files.write("in.xml", test::utf16_file(text, little));
        Document doc;
        ASSERT_TRUE(doc.load(files.path("in.xml").c_str())) << little;
        EXPECT_EQ(doc.find_attr(doc.root(), "name")->value(), hello_utf8);
        EXPECT_EQ(doc.elem_path(doc.root(), "t", false)->wtext(), u"Привет Ж");
        ASSERT_TRUE(doc.save(files.path("out.xml").c_str()));

        std::string out = files.read("out.xml");
        // Finds out whether the saved bytes are UTF-16, their byte order and the length of the
        // mark, which is cut off before the text is converted back for comparison.
        platform::Utf16Start form = platform::utf16_start(out);
        ASSERT_TRUE(form.utf16);
        EXPECT_EQ(platform::utf8_from_utf16_bytes(out.substr(form.mark), form.little_endian),
                  "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<root\r\n  name=\"" + hello_utf8 +
                      "\">\r\n  <t>\r\n    " + hello_utf8 + " " + zhe_utf8 + "\r\n  </t>\r\n</root>\r\n");
        EXPECT_TRUE(test::plain_parser_loads(out));
        Document again;
        ASSERT_TRUE(again.load(files.path("out.xml").c_str()));
        EXPECT_EQ(again.find_attr(again.root(), "name")->wstring_value(), u"Привет");
        EXPECT_EQ(again.elem_path(again.root(), "t", false)->text(), hello_utf8 + " " + zhe_utf8);
    }
}

// A save that would write text that does not load back fails and leaves the file as it was.
TEST(XmlDocument, SaveNeverWritesWhatCannotBeRead)
{
    XmlFiles files;
    files.write("keep.xml", "<root/>");
    Document    doc;
    std::string path = "a";
    // Gives 1101 nested elements below the root, more than the limit of 1024 levels. Building such
    // a tree is allowed; only saving it is refused.
    for (int i = 0; i < 1100; ++i) path += "/a";
    doc.elem_path(doc.root(), path.c_str(), false);  // deeper than any load accepts
    std::ostringstream stream;
    EXPECT_FALSE(doc.save(stream));
    // Nothing at all reaches the stream, so the refusal comes before the first byte of output and
    // not part of the way through.
    EXPECT_EQ(stream.str(), "");
    EXPECT_FALSE(doc.save(files.path("keep.xml").c_str()));
    EXPECT_EQ(files.read("keep.xml"), "<root/>");
}

// A byte that windows-1251 leaves undefined fails a text load inside a name, as a file load
// does; in text and values it becomes U+FFFD and saves as a character reference.
TEST(XmlDocument, UndefinedByteInANameFailsTheLoad)
{
    Document doc;
    // The byte is refused in an attribute name here and in an element name below, where no
    // declaration is given and the text is still read as 1251.
    EXPECT_FALSE(doc.load_xml("<?xml version=\"1.0\" encoding=\"windows-1251\"?><root l\x98=\"1\"/>"));
    EXPECT_FALSE(doc.load_xml("<r\x98/>"));
    EXPECT_EQ(saved(doc), decl1251 + "<root/>\n");  // the document is as it was
    ASSERT_TRUE(doc.load_xml("<?xml version=\"1.0\" encoding=\"windows-1251\"?><root a=\"\x98\">\x98</root>"));
    EXPECT_EQ(doc.root()->wtext(), u"\uFFFD");
    std::string out = saved(doc);
    // U+FFFD is 65533 in decimal. Code page 1251 has no byte for it, so the save can only write it
    // as a numeric reference.
    EXPECT_NE(out.find("&#65533;"), std::string::npos) << out;
}

// A byte that windows-1251 leaves undefined fails a text load inside any name of the document
// type declaration with the error that an element name gives, and leaves the document as it was.
TEST(XmlDoctypeName, UndefinedByteFailsTheLoadAsInAnElementName)
{
    Document doc;
    ASSERT_FALSE(doc.load_xml("<r\x98/>"));
    // Kept as the reference for the loop below. It must not be empty, or comparing the later
    // errors with it would prove nothing.
    const std::string element_error = platform::xml_last_error();
    ASSERT_FALSE(element_error.empty());
    // Each entry puts the byte into a name at a different place of the declaration. The last has a
    // lone quote in a comment before the instruction: a scan that took it for the start of a
    // literal would run past the bad name.
    const std::string doctypes[] = {
        "<!DOCTYPE r\x98>",
        "<!DOCTYPE r\x98 SYSTEM \"r.dtd\">",
        "<!DOCTYPE r [<!ENTITY e\x98 \"x\">]>",
        "<!DOCTYPE r [<!ENTITY % p\x98 \"x\">]>",
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"x\" NDATA n\x98>]>",
        "<!DOCTYPE r [<!ELEMENT r (a\x98)*>]>",
        "<!DOCTYPE r [<!ATTLIST r a (x|y\x98) #IMPLIED>]>",
        "<!DOCTYPE r [<!NOTATION n\x98 SYSTEM \"x\">]>",
        "<!DOCTYPE r [<!-- ' --><?p\x98 x?>]>",
    };
    for (const std::string& doctype : doctypes) {
        EXPECT_FALSE(doc.load_xml((decl1251 + doctype + "<r/>").c_str())) << doctype;
        EXPECT_EQ(platform::xml_last_error(), element_error) << doctype;
        EXPECT_EQ(saved(doc), decl1251 + "<root/>\n");
    }
}

// In literals, comments and instruction data of the declaration the byte stays U+FFFD, and the
// document saves.
TEST(XmlDoctypeName, UndefinedByteOutsideNamesLoadsAndSaves)
{
    // The entity value looks like a tag with a bad name, but inside the literal it is only text,
    // so it must load.
    const std::string doctypes[] = {
        "<!DOCTYPE r SYSTEM \"r\x98.dtd\">",
        "<!DOCTYPE r [<!ENTITY e \"<a\x98/>\">]>",
        "<!DOCTYPE r [<!ATTLIST r a CDATA \"\x98\">]>",
        "<!DOCTYPE r [<!-- \x98 --><?p \x98?>]>",
    };
    for (const std::string& doctype : doctypes) {
        Document doc;
        EXPECT_TRUE(doc.load_xml((decl1251 + doctype + "<r/>").c_str())) << doctype;
        std::ostringstream out;
        EXPECT_TRUE(doc.save(out)) << doctype;
        // Guards against a save that succeeds by leaving the declaration out.
        EXPECT_NE(out.str().find("<!DOCTYPE r"), std::string::npos) << out.str();
    }
}

// The document type declaration keeps its line; a reference to an entity declared nowhere
// keeps its reference.
TEST(XmlDocument, DoctypeAndUnreadEntitiesSurviveASave)
{
    Document doc;
    ASSERT_TRUE(doc.load_xml("<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY e \"ent\">]><root>&e;</root>"));
    EXPECT_EQ(doc.root()->text(), "ent");
    std::string out = saved(doc);
    // The line feeds in the searched text show that the declaration stands on its own line, and
    // that its inner part is not broken up.
    EXPECT_NE(out.find("\n<!DOCTYPE root [<!ENTITY e \"ent\">]>\n<root>"), std::string::npos) << out;

    ASSERT_TRUE(doc.load_xml("<root>&x;</root>"));
    // The loaded text had no XML declaration and the save adds none, unlike the save of a new
    // document.
    EXPECT_EQ(saved(doc), "<root>\n  &x;\n</root>\n");
}

// Up to the nesting limit a document loads; beyond it the load fails and the log says why.
TEST(XmlDocument, DeepDocumentsAndTheNestingLimit)
{
    XmlFiles files;
    auto     nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "<a>";
        for (int i = 0; i < depth; ++i) text += "</a>";
        return text;
    };
    Document doc;
    files.write("1000.xml", nested(1000));
    ASSERT_TRUE(doc.load(files.path("1000.xml").c_str()));
    ASSERT_TRUE(doc.save(files.path("saved.xml").c_str()));
    EXPECT_TRUE(doc.load(files.path("saved.xml").c_str()));

    // Marks the present end of the log, so that only messages of the loads below are searched.
    size_t mark = test::log_mark();
    files.write("deep.xml", nested(100000));
    EXPECT_FALSE(doc.load(files.path("deep.xml").c_str()));
    // One level more than the limit. Text has no path, so the log names the document 'text'.
    EXPECT_FALSE(doc.load_xml(nested(1025).c_str()));
    std::string log = test::log_text(mark);
    EXPECT_NE(log.find("[orvel.xml] error: XML document '" + files.path("deep.xml") +
                       "' is not loaded: its elements nest deeper than the limit of 1024 levels"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("XML document 'text' is not loaded"), std::string::npos) << log;
}

// Loading a windows-1251 document again and again does not grow the heap.
TEST(XmlDocument, RepeatedLoadsKeepTheHeap)
{
    XmlFiles    files;
    std::string path = files.write("ru.xml", decl1251 + "<root a=\"" + hello1251 + "\">" + hello1251 + "</root>");
    auto load = [&] {
        Document doc;
        EXPECT_TRUE(doc.load(path.c_str()));
        EXPECT_TRUE(doc.load_xml(("<root>" + hello1251 + "</root>").c_str()));
    };
    // One run before measuring, so that memory taken once and kept is not counted as growth.
    load();
    size_t before = test::heap_in_use();
    for (int i = 0; i < 1000; ++i) load();
    // Over 1000 runs this allows about 102 bytes for each, so losing even a small block on every
    // load goes over the bound.
    EXPECT_LT(test::heap_in_use(), before + 100 * 1024);
}
