/*
 * Feeds XML text to Serializer through its stream interface and compares the re-indented output.
 * The object works in one direction, fixed by its constructor: built on an output stream it
 * accepts writes and lays the text out anew, built on an input stream it serves reads. It is
 * reference counted, so the tests create it with new and end it with Release. Malformed input is
 * checked only for bounded output, not for an exact result.
 */
#include "foundation/xml/serializer.h"
#include "platform/code_page.h"
#include "platform/xml_dom.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace orvel::xml;
using namespace orvel::platform;

namespace {

// Feeds the bytes in small pieces, as the document model does, and returns the re-indented text.
std::string reindent(const std::string& input, const int* option = nullptr)
{
    std::ostringstream out;
    // The new object starts with one reference, held here. The Release below must return 0, which
    // ends the object, so it is never deleted directly.
    auto* s = new Serializer(out, option);
    // Seven bytes cut through tags, multi-byte characters and, being an odd number, UTF-16 units,
    // so the serializer has to carry its state from one write to the next.
    for (size_t at = 0; at < input.size(); at += 7) {
        uint32_t written = 0;
        std::string piece = input.substr(at, 7);
        EXPECT_EQ(s->Write(piece.data(), uint32_t(piece.size()), &written), S_OK);
        EXPECT_EQ(written, piece.size());
    }
    EXPECT_EQ(s->Release(), 0u);
    return out.str();
}

const std::string decl = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";

}  // namespace

TEST(Serializer, ReindentsOneElementPerLine)
{
    std::string in = decl + "\n<root><screen lx=\"800\" ly=\"600\"/><a>hello</a></root>\n";
    EXPECT_EQ(reindent(in), decl + "\n"
                                   "<root>\n"
                                   "  <screen\n"
                                   "    lx=\"800\"\n"
                                   "    ly=\"600\"/>\n"
                                   "  <a>\n"
                                   "    hello\n"
                                   "  </a>\n"
                                   "</root>\n");
    // A pointer to 1 keeps attributes on the line of their tag; a null pointer, as in the call
    // above, gives each its own line.
    int inline_attributes = 1;
    EXPECT_EQ(reindent(in, &inline_attributes), decl + "\n"
                                                       "<root>\n"
                                                       "  <screen lx=\"800\" ly=\"600\"/>\n"
                                                       "  <a>\n"
                                                       "    hello\n"
                                                       "  </a>\n"
                                                       "</root>\n");
}

TEST(Serializer, LayoutCases)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"<root/>", "<root/>\n"},
        {"<a><b><c>x</c></b></a>", "<a>\n  <b>\n    <c>\n      x\n    </c>\n  </b>\n</a>\n"},
        {"<r><e v=\"a b\">a b</e></r>", "<r>\n  <e\n    v=\"a b\">\n    a b\n  </e>\n</r>\n"},
        {"<r><a/><!-- note --><b/></r>", "<r>\n  <a/>\n  <!-- note -->\n  <b/>\n</r>\n"},
        {"<!-- top --><r/>", "<!-- top -->\n<r/>\n"},
        // Text is taken whole whatever byte it starts with.
        {"<r><p>/usr/bin</p><q>\"quoted\" text</q><s>?x</s></r>",
         "<r>\n  <p>\n    /usr/bin\n  </p>\n  <q>\n    \"quoted\" text\n  </q>\n  <s>\n    ?x\n  </s>\n</r>\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(reindent(c.in), c.out) << c.in;
}

TEST(Serializer, KeepsCdataDoctypeAndInstructions)
{
    // The quoted > must not end the declaration, and inside CDATA neither the tag nor the two
    // brackets followed by a blank may be taken for markup.
    std::string in = decl + "\n<!DOCTYPE root [\n<!ENTITY e \"v>w\">\n]>\n"
                            "<?style href=\"a.css\"?>\n"
                            "<root><a><![CDATA[x < y && ]] > <b/>]]></a><?pi some data?></root>\n";
    EXPECT_EQ(reindent(in), decl + "\n"
                                   "<!DOCTYPE root [\n<!ENTITY e \"v>w\">\n]>\n"
                                   "<?style href=\"a.css\"?>\n"
                                   "<root>\n"
                                   "  <a>\n"
                                   "    <![CDATA[x < y && ]] > <b/>]]>\n"
                                   "  </a>\n"
                                   "  <?pi some data?>\n"
                                   "</root>\n");
}

// Comments and instructions of the internal subset are passed whole: quotes and brackets in
// them end nothing.
TEST(Serializer, DoctypeCommentsAndInstructionsHoldAnyByte)
{
    // The comment holds an opening bracket and a lone quote, the instruction a lone quote and a
    // closing bracket. If any of them counted, the true end of the subset would be missed or found
    // too early.
    const std::string doctype = "<!DOCTYPE root [\n<!-- a [ or \" -->\n<?pi ' ] data?>\n"
                                "<!ENTITY e \"v>w\">\n]>";
    EXPECT_EQ(reindent(decl + "\n" + doctype + "\n<root/>\n"), decl + "\n" + doctype + "\n<root/>\n");
}

// UTF-16 input is re-indented as text and written back in its own byte order, with its mark
// when it had one; a character outside the first plane survives.
TEST(Serializer, ReindentsUtf16InItsOwnForm)
{
    const std::string in = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<root a=\"\xD0\x96\">"
                           "<t>\xD0\x9F\xF0\x9F\x98\x80</t></root>";
    const std::string out = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<root\n  a=\"\xD0\x96\">\n"
                            "  <t>\n    \xD0\x9F\xF0\x9F\x98\x80\n  </t>\n</root>\n";
    for (bool little : {true, false}) {
        const std::string mark = little ? "\xFF\xFE" : "\xFE\xFF";
        EXPECT_EQ(reindent(mark + utf16_bytes_from_utf8(in, little)), mark + utf16_bytes_from_utf8(out, little));
        // Without a mark the byte order has to come from the bytes themselves: the first < is 3C
        // 00 in little-endian order and 00 3C in big-endian. No mark is added to the output.
        EXPECT_EQ(reindent(utf16_bytes_from_utf8("<r><a/></r>", little)),
                  utf16_bytes_from_utf8("<r>\n  <a/>\n</r>\n", little));
    }
    // Cut short, an odd byte, a lone surrogate: the output ends, whole units only.
    const std::string broken[] = {"\xFF\xFE", "\xFF\xFE<", "\xFF\xFE<\0r\0>", "<\0r\0>\0\x00\xD8",
                                  "\xFE\xFF\xD8\x00\0<\0r\0/\0>"};
    for (const std::string& in : broken) {
        std::string out = reindent(in);
        EXPECT_LE(out.size(), 64u);
        EXPECT_EQ(out.size() % 2, 0u);
    }
}

TEST(Serializer, CommentLineEndsBecomeLineFeeds)
{
    // CR LF and a lone CR each become one LF. The later lines of the comment are not indented,
    // since blanks added there would change its content.
    EXPECT_EQ(reindent("<r><!--a\r\nb\rc--></r>"), "<r>\n  <!--a\nb\nc-->\n</r>\n");
}

// Input the document model never writes: cut short, stray markup, very deep nesting. Each must
// end with whatever was written, never hang or recurse.
TEST(Serializer, MalformedInputEnds)
{
    const char* corpus[] = {
        "<", "<?", "<!", "<!-", "<!--x", "<![CDATA[x", "<!DOCTYPE r [", "<?pi", "<r", "<r a", "<r a=",
        "<r a=\"x", "<r>text", "</r></r></r>", "<r/></r>/>>??", "<?xml version=\"1.0\"", "?>?>",
        "<r><a></a>", "\"\"\"", "<r ?x /y =>",
    };
    for (const char* in : corpus) {
        std::string out = reindent(in);
        // No entry is longer than 19 bytes, so the bound leaves room for indentation and line ends
        // but catches output that keeps growing.
        EXPECT_LE(out.size(), 64u) << in;
    }
    std::string deep;
    for (int i = 0; i < 30000; ++i) deep += "<a>";
    std::string out = reindent(deep);
    // The first eight bytes are a tag, a line feed, two blanks and the start of the next tag,
    // which shows that indentation does begin normally.
    EXPECT_EQ(out.compare(0, 8, "<a>\n  <a"), 0);
    // Each line may cost two blanks for every level up to the limit, plus a few bytes for the tag
    // and line end. Indentation that kept growing would average about 30000 blanks a line.
    EXPECT_LT(out.size(), 30000u * (2 * xml_depth_limit + 8));  // indentation stops growing
}

TEST(Serializer, StreamResults)
{
    std::istringstream in("abcdef");
    std::ostringstream out;
    char     buffer[4];
    uint32_t n = 99;

    auto* loading = new Serializer(in);
    // Built on an input stream, the object refuses writes.
    EXPECT_EQ(loading->Write("x", 1, &n), STG_E_CANTSAVE);
    EXPECT_EQ(loading->Read(nullptr, 4, &n), STG_E_INVALIDPOINTER);
    EXPECT_EQ(loading->Read(buffer, 4, nullptr), STG_E_INVALIDPOINTER);
    // Six bytes read through a buffer of four arrive as 4, 2 and 0. Every read returns S_OK, so a
    // caller has to recognise the end by the count of 0, not by the result code.
    EXPECT_EQ(loading->Read(buffer, 4, &n), S_OK);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(loading->Read(buffer, 4, &n), S_OK);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(loading->Read(buffer, 4, &n), S_OK);
    EXPECT_EQ(n, 0u);

    void* got = nullptr;
    EXPECT_EQ(loading->QueryInterface(IID_ISequentialStream, nullptr), E_INVALIDARG);
    EXPECT_EQ(loading->QueryInterface(Guid{1, 2, 3, {}}, &got), E_NOINTERFACE);
    // A successful query adds a reference, which is why two releases follow, returning 1 and then
    // 0.
    EXPECT_EQ(loading->QueryInterface(IID_IUnknown, &got), S_OK);
    EXPECT_EQ(got, static_cast<SequentialStreamI*>(loading));
    EXPECT_EQ(loading->Release(), 1u);
    EXPECT_EQ(loading->Release(), 0u);

    auto* saving = new Serializer(out, nullptr);
    // Reading from an object built for saving gives S_FALSE, while a write with a null buffer or a
    // null count is an error.
    EXPECT_EQ(saving->Read(buffer, 4, &n), S_FALSE);
    EXPECT_EQ(saving->Write(nullptr, 1, &n), STG_E_INVALIDPOINTER);
    EXPECT_EQ(saving->Write("x", 1, nullptr), STG_E_INVALIDPOINTER);
    saving->Release();
}
