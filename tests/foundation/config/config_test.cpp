/*
 * Checks that typed values read from and written to an XML configuration agree across the caches,
 * the document and the saved file. The tests usually load a small text or start empty, set or get
 * keys, save, and then compare the file byte for byte or read it through a second Config, which
 * has no cached values to hide a bad write. Keys are paths in which a last step starting with @
 * names an attribute and any other names an element. Languages, encodings, failed conversions,
 * broken files, key hashing and type indexes are covered too.
 */
#include "foundation/config/config.h"
#include "foundation/core/log_channel.h"
#include "tests/foundation/probe_runner.h"
#include "tests/foundation/xml/xml_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvel;
using orvel::math::Box2;
using orvel::math::Dimensions2;
using orvel::math::Point2;
using orvel::math::Vector2;
using orvel::test::XmlFiles;
using orvel::test::expect_failure;
using orvel::test::ProbeFolder;
using orvel::test::read_file;
using orvel::test::write_file;

namespace {

// The declaration a save puts first, also used as the head of input texts. Lines end in CRLF,
// which the byte comparisons below depend on.
const std::string decl = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

// Loads a configuration from the given XML text.
void load_text(Config& config, const XmlFiles& files, const std::string& xml)
{
    // A failed ASSERT returns from this helper only; the calling test goes on with whatever the
    // configuration then holds.
    ASSERT_TRUE(config.load(files.write("config.xml", xml).c_str()));
}

}  // namespace

TEST(Config, MissingKeyReturnsAndCachesItsDefault)
{
    XmlFiles files;
    Config   config;
    EXPECT_EQ(config.get("screen/@lx", 800), 800);
    // The get above cached 800 but did not add the attribute to the document.
    EXPECT_FALSE(config.has_key("screen/@lx"));
    // A change behind the configuration's back is not seen: the default stays cached.
    xml::Document& doc = config.document();
    // Edits the document directly, bypassing the value caches, so that cache and document
    // disagree: 800 against 1024.
    xml::ElemIterator screen = doc.elem_path(doc.root(), "screen", false);
    doc.insert_attr(screen, doc.end_attrs(screen), "lx").first->set_value(int32_t(1024));
    EXPECT_TRUE(config.has_key("screen/@lx"));
    EXPECT_EQ(config.get("screen/@lx", 800), 800);
    // A set of the cached value does nothing, even though the document holds another one.
    config.set("screen/@lx", 800);
    EXPECT_EQ(doc.find_attr(screen, "lx")->int_value(), 1024);
    // Loading clears the caches.
    ASSERT_TRUE(config.save(files.path("c.xml").c_str()));
    ASSERT_TRUE(config.load(files.path("c.xml").c_str()));
    // The save wrote the document's 1024, not the cached 800, and the load dropped the cached
    // value, so the default passed here is no longer used.
    EXPECT_EQ(config.get("screen/@lx", 800), 1024);
}

TEST(Config, SetCreatesThePathUnderTheRoot)
{
    XmlFiles files;
    Config   config;
    // Two screen elements, to show that a path picks the first: both attributes set below land
    // there and the second stays empty.
    load_text(config, files, decl + "<root><screen/><screen/></root>");
    config.set("screen/@lx", 1024);
    config.set("screen/@ly", 768u);
    config.set("game/@dt", 0.025f);
    config.set("camera/limits/@max_height", -3);
    config.set("player/name", "Ivan");
    ASSERT_TRUE(config.save(files.path("out.xml").c_str()));
    // Each attribute and each element text gets a line of its own, indented two spaces per level.
    // Missing steps such as camera/limits are created in the order of the sets.
    EXPECT_EQ(files.read("out.xml"), decl + "<root>\r\n  <screen\r\n    lx=\"1024\"\r\n    ly=\"768\"/>\r\n"
                                            "  <screen/>\r\n  <game\r\n    dt=\"0.025\"/>\r\n"
                                            "  <camera>\r\n    <limits\r\n      max_height=\"-3\"/>\r\n"
                                            "  </camera>\r\n  <player>\r\n    <name>\r\n      Ivan\r\n"
                                            "    </name>\r\n  </player>\r\n</root>\r\n");
    Config again;
    ASSERT_TRUE(again.load(files.path("out.xml").c_str()));
    // Compared exactly: the short text 0.025 must convert back to the very same float.
    EXPECT_EQ(again.get("game/@dt", 0.0f), 0.025f);
    // The saved name has line breaks and indentation around it; reading strips them.
    EXPECT_EQ(again.get("player/name", ""), "Ivan");
    EXPECT_EQ(again.get_string("player/name"), "Ivan");
}

TEST(Config, UnchangedSetLeavesTheFileByteIdentical)
{
    XmlFiles files;
    Config   config;
    config.set("screen/@lx", 800);
    config.set("options/@music", true);
    config.set("title", "\xCF\xF0\xE8\xE2\xE5\xF2");
    ASSERT_TRUE(config.save(files.path("a.xml").c_str()));
    // The reference bytes; the second configuration repeats the same values and must save the same
    // text.
    std::string first = files.read("a.xml");

    Config reread;
    ASSERT_TRUE(reread.load(files.path("a.xml").c_str()));
    reread.set("screen/@lx", 800);  // not cached: written, but to the same value
    EXPECT_EQ(reread.get("options/@music", false), true);
    reread.set("options/@music", true);  // cached
    // An element text this time, in windows-1251 bytes: rewriting the same text must not change
    // its layout either.
    reread.set("title", "\xCF\xF0\xE8\xE2\xE5\xF2");
    ASSERT_TRUE(reread.save(files.path("b.xml").c_str()));
    EXPECT_EQ(files.read("b.xml"), first);
}

TEST(Config, Cp1251FileKeepsItsBytes)
{
    XmlFiles    files;
    // Already in the layout that a save produces, so the whole file can be compared byte for byte
    // at the end.
    std::string original = decl + "<root>\r\n  <menu\r\n    caption=\"\xCC\xE5\xED\xFE\"/>\r\n"
                                  "  <greeting>\r\n    \xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0\r\n"
                                  "  </greeting>\r\n</root>\r\n";
    Config config;
    load_text(config, files, original);
    EXPECT_EQ(config.get_string("menu/@caption"), "\xCC\xE5\xED\xFE");
    // The same attribute through two types: get_string gives the file's windows-1251 bytes, the
    // u16string get gives the characters converted to UTF-16, so 0xCC comes back as U+041C.
    EXPECT_EQ(config.get<std::u16string>("menu/@caption", u""), u"\u041C\u0435\u043D\u044E");
    EXPECT_EQ(config.get_string("greeting"), "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0");
    config.set("menu/@caption", "\xCC\xE5\xED\xFE");
    config.set("greeting", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0");
    ASSERT_TRUE(config.save(files.path("out.xml").c_str()));
    EXPECT_EQ(files.read("out.xml"), original);
}

// A UTF-16 configuration, either byte order, survives a set and a save: the file stays UTF-16
// (little-endian, with its mark), loads in an ordinary XML parser and gives back every value.
TEST(Config, Utf16FileSurvivesASave)
{
    XmlFiles          files;
    // The text is UTF-8 here; utf16_file turns it into UTF-16 in the byte order of each pass.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<root>\r\n  <menu caption=\""
                             "\xD0\x9C\xD0\xB5\xD0\xBD\xD1\x8E\"/>\r\n  <greeting>\xD0\x9F\xD1\x80\xD0\xB8"
                             "\xD0\xB2\xD0\xB5\xD1\x82</greeting>\r\n</root>\r\n";
    for (bool little : {true, false}) {
        std::string path = files.write("config.xml", test::utf16_file(text, little));
        Config      config;
        ASSERT_TRUE(config.load(path.c_str()));
        // One new attribute and, below, one existing attribute are changed, while greeting is left
        // alone and must come through the save untouched.
        config.set("screen/@lx", 1024);
        config.set<std::u16string>("menu/@caption", u"Меню!");
        ASSERT_TRUE(config.save(path.c_str()));
        std::string saved = files.read("config.xml");
        EXPECT_EQ(saved.substr(0, 2), "\xFF\xFE");  // UTF-16 as the document model writes it
        EXPECT_TRUE(test::plain_parser_loads(saved));

        Config again;
        ASSERT_TRUE(again.load(path.c_str()));
        EXPECT_EQ(again.get("screen/@lx", 0), 1024);
        EXPECT_EQ(again.get<std::u16string>("menu/@caption", u""), u"Меню!");
        EXPECT_EQ(again.get<std::u16string>("greeting", u""), u"Привет");
    }
}

// Loading a configuration again and again does not grow the heap.
TEST(Config, RepeatedLoadsKeepTheHeap)
{
    XmlFiles    files;
    std::string path = files.write("config.xml", decl + "<root><screen lx=\"800\"/><t>\xCF\xF0\xE8</t></root>");
    // The configuration is built and destroyed within each call, so whatever it allocates should
    // be released by the time the call returns.
    auto        load = [&] {
        Config config;
        EXPECT_TRUE(config.load(path.c_str()));
        EXPECT_EQ(config.get("screen/@lx", 0), 800);
    };
    // One load before the baseline, so that memory taken once on first use is not counted as
    // growth.
    load();
    size_t before = test::heap_in_use();
    for (int i = 0; i < 1000; ++i) load();
    // The allowance of 100 KiB over 1000 loads is about 102 bytes a load; a leak of more than that
    // per load fails the test.
    EXPECT_LT(test::heap_in_use(), before + 100 * 1024);
}

TEST(Config, PerLanguageValues)
{
    XmlFiles files;
    Config   config;
    // The title has a neutral and an English form, the first group is British English and the
    // second untagged, and the last text exists in German only.
    load_text(config, files,
              "<root><title>Neutral</title><title xml:lang=\"en\">Hello</title>"
              "<group xml:lang=\"en-GB\"><name>Colour</name></group><group><name>Plain</name></group>"
              "<only xml:lang=\"de\">Nur</only><screen lx=\"640\"/></root>");
    // Without exact, a matching language wins, then an untagged element, then whatever exists:
    // "fr" skips the en-GB group that comes first and takes Plain, and "en" still gets Nur. With
    // exact, an element in no matching language counts as missing and gives the default. "en" also
    // matches en-GB, whose tag on the group covers the name inside it. Attributes such as
    // screen/@lx are found under any language, even with exact.
    struct Case {
        const char* language;
        bool        exact;
        const char* key;
        const char* expected;
    } cases[] = {
        {"", false, "title", "Neutral"},    {"en", false, "title", "Hello"},
        {"en", true, "title", "Hello"},     {"de", false, "title", "Neutral"},
        {"de", true, "title", "default"},   {"en", false, "group/name", "Colour"},
        {"fr", false, "group/name", "Plain"}, {"de", false, "only", "Nur"},
        {"en", false, "only", "Nur"},       {"en", true, "only", "default"},
        {"en", false, "screen/@lx", "640"}, {"de", true, "screen/@lx", "640"},
    };
    // One configuration serves all the cases without a reload, so a text cached under one language
    // must not answer for the next.
    for (const Case& c : cases) {
        config.set_language(c.language, c.exact);
        EXPECT_EQ(config.get(c.key, "default"), c.expected) << c.language << " " << c.exact << " " << c.key;
    }
}

// Writes under one language never leave another language's cached value stale, and an element
// write goes to the element the same key reads.
TEST(Config, LanguageCachesFollowWrites)
{
    XmlFiles files;
    Config   config;
    load_text(config, files, "<root><title>Neutral</title><title xml:lang=\"en\">Hello</title>"
                             "<screen lx=\"640\"/></root>");
    // Reads under both languages first, so that the writes below meet values already cached.
    config.set_language("en", false);
    EXPECT_EQ(config.get_string("title"), "Hello");
    EXPECT_EQ(config.get("screen/@lx", 0), 640);
    config.set_language("", false);
    EXPECT_EQ(config.get_string("title"), "Neutral");

    // Written under the neutral language, but the attribute is shared, so the 640 cached under
    // English must give way to 800.
    config.set("screen/@lx", 800);
    config.set("title", "Plain");
    config.set_language("en", false);
    EXPECT_EQ(config.get("screen/@lx", 0), 800);
    // The neutral write went to the untagged title, so the English one keeps its text.
    EXPECT_EQ(config.get_string("title"), "Hello");
    // Changes the tagged title only; the neutral read that follows must still give Plain.
    config.set("title", "Hi");
    config.set_language("", false);
    EXPECT_EQ(config.get_string("title"), "Plain");
    EXPECT_EQ(config.get("screen/@lx", 0.0f), 800.0f);  // another table saw the write too

    ASSERT_TRUE(config.save(files.path("out.xml").c_str()));
    Config reread;
    ASSERT_TRUE(reread.load(files.path("out.xml").c_str()));
    EXPECT_EQ(reread.get_string("title"), "Plain");
    // Exact matching rules out the fallback, so Hi can only come from the element tagged as
    // English.
    reread.set_language("en", true);
    EXPECT_EQ(reread.get_string("title"), "Hi");
}

TEST(Config, IntegerMathTypes)
{
    XmlFiles files;
    Config   config;
    // The constructor takes two corners, but the text stores a corner and a size: 110 - 10 = 100
    // and 70 - 20 = 50.
    config.set("w/@box", Box2<int>(10, 20, 110, 70));
    config.set("w/@size", Dimensions2<int>(640, 480));
    config.set("w/@at", Point2<int>(-5, 7));
    config.set("w/@dir", Vector2<int>(1, -1));
    ASSERT_TRUE(config.save(files.path("m.xml").c_str()));
    EXPECT_EQ(files.read("m.xml"), decl + "<root>\r\n  <w\r\n    box=\"10; 20; 100; 50\"\r\n"
                                          "    size=\"640; 480\"\r\n    at=\"-5; 7\"\r\n    dir=\"1; -1\"/>\r\n"
                                          "</root>\r\n");
    Config reread;
    ASSERT_TRUE(reread.load(files.path("m.xml").c_str()));
    EXPECT_EQ(reread.get("w/@box", Box2<int>()), Box2<int>(10, 20, 110, 70));
    EXPECT_EQ(reread.get("w/@size", Dimensions2<int>()), Dimensions2<int>(640, 480));
    EXPECT_EQ(reread.get("w/@at", Point2<int>()), Point2<int>(-5, 7));
    EXPECT_EQ(reread.get("w/@dir", Vector2<int>()), Vector2<int>(1, -1));

    // As corners this differs from {1, 2, 4, 6}, the box that the text 1;2;3;4 stands for, so a
    // fallback cannot pass for a parsed value.
    const Box2<int> fallback(1, 2, 3, 4);
    // Semicolons or commas separate the numbers, with spaces allowed around them but not in place
    // of them, and one sign is allowed per number. The last two numbers are a size: +1;-2;+3;4
    // ends at 1 + 3 = 4 and -2 + 4 = 2. Malformed text gives the default and does not throw,
    // unlike the scalar types.
    struct Case {
        const char* text;
        Box2<int>   expected;
    } cases[] = {
        {"1;2;3;4", {1, 2, 4, 6}},       {"1, 2, 3, 4", {1, 2, 4, 6}}, {" 1 ;2 ; 3;4", {1, 2, 4, 6}},
        {"1 2 3 4", fallback},           {"1;2;3", fallback},          {"", fallback},
        {"1;x;3;4", fallback},           {"+1;-2;+3;4", {1, -2, 4, 2}}, {"1;+-2;3;4", fallback},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new key for each case, so that no box cached by an earlier case can answer.
        std::string key = "b/@k" + std::to_string(n++);
        config.set(key.c_str(), c.text);
        EXPECT_EQ(config.get(key.c_str(), fallback), c.expected) << c.text;
    }
}

TEST(Config, ScalarFailures)
{
    XmlFiles files;
    Config   config;
    load_text(config, files, "<root><o a=\"TRUE\" b=\"01\" n=\"x\"/><flags>1</flags></root>");
    EXPECT_TRUE(config.get("o/@a", false));
    expect_failure<std::domain_error>([&] { config.get("o/@b", false); }, "Invalid boolean constant");
    // Asked twice on purpose: a failed conversion must leave nothing in the cache, neither the
    // default nor a partial value, so the second get throws as well.
    expect_failure<std::domain_error>([&] { config.get("o/@b", false); }, "Invalid boolean constant");
    expect_failure<std::domain_error>([&] { config.get("o/@n", 0); }, "Cannot convert node value to VT_INT");
    expect_failure<std::domain_error>([&] { config.get("o/@n", 0u); }, "Cannot convert node value to VT_UINT");
    expect_failure<std::domain_error>([&] { config.get("o/@n", 0.0f); }, "Cannot convert node value to VT_R4");
    // The text 1 would convert, but an int can be read from an attribute only, not from an
    // element.
    expect_failure<std::runtime_error>([&] { config.get("flags", 0); },
                                       "Attempt to load value of unsupported type from an element");
    // Also an int at an element path, but the element is missing, so the default is returned
    // before the type matters.
    EXPECT_EQ(config.get("missing", 5), 5);
    expect_failure<std::runtime_error>([&] { config.set("debug/fast", true); },
                                       "Attempt to save value of unsupported type into an element");
    EXPECT_TRUE(config.has_key("debug/fast"));  // the path was made before the refusal
    expect_failure<std::runtime_error>([&] { config.get("flags", Point2<int>()); },
                                       "Attempt to load math value of unsupported type from an element");
    // Any name can get a type index, but a configuration refuses an index whose type it does not
    // handle.
    expect_failure<std::runtime_error>([&] { config.values(type_entry("no such type")); },
                                       "Attempt to read/write value of unsupported type");
    // The literal 1.0 is a double, which is not supported, unlike float. The key is missing too,
    // yet the type is refused first, so no default comes back.
    expect_failure<std::runtime_error>([&] { config.get("x", 1.0); },
                                       "Attempt to read/write value of unsupported type");
}

// A file that exists but cannot be parsed is kept, and the defaults saved later do not
// overwrite that copy.
TEST(Config, UnparseableFileIsKeptAsBad)
{
    XmlFiles          files;
    // The screen tag is never closed, so parsing fails at the end of the text.
    const std::string broken = decl + "<root>\r\n  <screen lx=\"1024\"\r\n";
    std::string       path = files.write("config.xml", broken);
    Config            config;
    EXPECT_FALSE(config.load(path.c_str()));
    ASSERT_TRUE(files.exists("config.xml.bad"));
    EXPECT_EQ(files.read("config.xml.bad"), broken);
    // After a failed load the configuration still works and answers with defaults.
    EXPECT_EQ(config.get("screen/@lx", 800), 800);
    config.set("screen/@lx", 800);
    ASSERT_TRUE(config.save(path.c_str()));
    EXPECT_EQ(files.read("config.xml.bad"), broken);
    // The save replaced the broken file itself; only the .bad copy still has the old text.
    EXPECT_NE(files.read("config.xml"), broken);

    Config fresh;
    // A missing file fails the load too, but there is nothing to keep, so no copy appears.
    EXPECT_FALSE(fresh.load(files.path("absent.xml").c_str()));
    EXPECT_FALSE(files.exists("absent.xml.bad"));
}

// The same in a program of its own, whose log is its own: the log tells where the file went.
TEST(ConfigProbe, UnparseableFileIsLogged)
{
    ProbeFolder       probe(ORVEL_CONFIG_PROBE);
    const std::string broken = "<root><screen lx=\"1024\"";
    write_file(probe.path("config.xml"), broken);
    // Status 3 means that the load failed; the probe still sets its key and saves, which gives the
    // file expected below.
    EXPECT_TRUE(probe.run({"config.xml"}).exited(3));
    EXPECT_EQ(read_file(probe.path("config.xml.bad")), broken);
    EXPECT_EQ(read_file(probe.path("config.xml")), decl + "<root>\r\n  <screen\r\n    lx=\"800\"/>\r\n</root>\r\n");
    std::string log = read_file(probe.path("config_probe.log"));
    EXPECT_NE(log.find("[orvel.config] warning: Configuration file 'config.xml' cannot be loaded ("), std::string::npos)
        << log;
    EXPECT_NE(log.find("kept as 'config.xml.bad', defaults are used"), std::string::npos) << log;

    // Puts a good file in place for a second run, which must load it and exit with 0.
    write_file(probe.path("config.xml"), decl + "<root/>");
    EXPECT_TRUE(probe.run({"config.xml"}).exited(0));
    EXPECT_FALSE(std::filesystem::exists(probe.path("config.xml.bad.bad")));
}

TEST(HashedKey, HashAndOwnership)
{
    EXPECT_EQ(HashedKey::hash_of(""), 0);
    // Each step multiplies by 5 and adds the next character: 97, then 583, then 3014.
    EXPECT_EQ(HashedKey::hash_of("abc"), (97 * 5 + 98) * 5 + 99);
    // Characters count as signed, so 0xFF adds -1 and not 255.
    EXPECT_EQ(HashedKey::hash_of("\xFF"), -1);
    // The literal is split because \x80a would be read as a single hex escape.
    EXPECT_EQ(HashedKey::hash_of("\x80" "a"), -128 * 5 + 97);
    char      text[] = "screen/@lx";
    HashedKey borrowed(text);
    HashedKey owned = borrowed.owned_copy();
    // These compare pointers, not characters: a borrowed key refers to the caller's buffer, while
    // an owned copy has storage of its own.
    EXPECT_EQ(borrowed.text(), text);
    EXPECT_NE(owned.text(), text);
    EXPECT_TRUE(owned == borrowed);
    HashedKey copy = owned;
    // Copying an owned key duplicates its text, so neither copy depends on the other's lifetime.
    EXPECT_NE(copy.text(), owned.text());
    EXPECT_TRUE(copy == owned);
    EXPECT_FALSE(HashedKey("screen/@ly") == borrowed);
}

TEST(TypeEntry, IndexesAreDenseInOrderOfRequest)
{
    // Other code may have taken indexes already, so the checks are relative to this one. A new
    // name gets the next index and a repeated name its old one.
    uint32_t first = type_entry("type entry test: first");
    EXPECT_EQ(type_entry("type entry test: second"), first + 1);
    EXPECT_EQ(type_entry("type entry test: first"), first);
    EXPECT_EQ(type_entry_of_int(), type_entry_of<int>());
    EXPECT_NE(type_entry_of_int(), type_entry_of_uint());
}

// The text each scalar type writes back, and the cache key of a per-language element.
TEST(Config, ScalarTextsWrittenBack)
{
    XmlFiles files;
    Config   config;
    config.set("v/@b", true);
    config.set("v/@f", 0.5f);
    config.set("v/@i", -7);
    // The largest 32-bit unsigned value, which would turn into -1 if it passed through a signed
    // int.
    config.set("v/@u", 4294967295u);
    config.set("v/@s", std::string("a b"));
    config.set("v/@w", std::u16string(u"w"));
    config.set("t/x", "text");
    ASSERT_TRUE(config.save(files.path("s.xml").c_str()));
    EXPECT_EQ(files.read("s.xml"), decl + "<root>\r\n  <v\r\n    b=\"true\"\r\n    f=\"0.5\"\r\n    i=\"-7\"\r\n"
                                          "    u=\"4294967295\"\r\n    s=\"a b\"\r\n    w=\"w\"/>\r\n"
                                          "  <t>\r\n    <x>\r\n      text\r\n    </x>\r\n  </t>\r\n</root>\r\n");
    Config reread;
    ASSERT_TRUE(reread.load(files.path("s.xml").c_str()));
    EXPECT_TRUE(reread.get("v/@b", false));
    EXPECT_EQ(reread.get("v/@u", 0u), 4294967295u);
    EXPECT_EQ(reread.get("v/@w", std::u16string()), u"w");
    EXPECT_EQ(reread.get_string("t/x"), "text");
    EXPECT_TRUE(reread.has_key("t/x"));
    // An element x and an attribute x under the same parent are different keys.
    EXPECT_FALSE(reread.has_key("t/@x"));
    // A language adds an XPath lang() condition to the element path; an empty language leaves the
    // path as it is.
    EXPECT_EQ(Config::lang_query("t/x", "en"), "t/x[lang(\"en\")]");
    EXPECT_EQ(Config::lang_query("t/x", ""), "t/x");
}
