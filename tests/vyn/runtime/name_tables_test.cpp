// Interned names: one record per text, found again by its text however many names there are.
#include "vyn/runtime/name_tables.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tests/vyn/runtime/error_fixture.h"
#include "vyn/runtime/script_heap.h"

using namespace vyn;
using namespace vyn::test;

namespace {

class NameTables : public ErrorTest {
protected:
    void SetUp() override
    {
        ErrorTest::SetUp();
        heap_start();
        names_init();
    }
    void TearDown() override
    {
        names_free();
        ErrorTest::TearDown();
    }
};

// Far more names than the table's first buckets (it grows): each text keeps its one address.
TEST_F(NameTables, EveryTextKeepsItsRecordAsTheTableGrows)
{
    for (int round = 0; round < 2; ++round) {
        std::vector<const char*> first;
        for (int i = 0; i < 20000; ++i) first.push_back(name_intern(("k" + std::to_string(i)).c_str()));
        for (int i = 0; i < 20000; i += 7) {
            std::string text = "k" + std::to_string(i);
            ASSERT_EQ(name_intern(text.c_str()), first[std::size_t(i)]) << text;
            EXPECT_EQ(name_intern((text + "tail").c_str(), int(text.size())), first[std::size_t(i)]);
            EXPECT_TRUE(name_is_interned(first[std::size_t(i)]));
            EXPECT_EQ(std::string(first[std::size_t(i)]), text);
        }
        EXPECT_NE(name_intern("k1"), name_intern("k10"));
        // A freed table starts again from its first buckets.
        names_free();
        names_init();
    }
}

// Texts of every length up to past the hash's cut-over (each record's hash sits after its NUL),
// made again after thousands of other names grew the table: the same record, text and length.
TEST_F(NameTables, RecordsOfEveryLengthKeepTheirTextAcrossGrowth)
{
    std::vector<std::string> texts;
    std::vector<const char*> records;
    for (std::size_t n = 0; n <= 40; ++n) {
        texts.push_back(std::string(n, char('a' + n % 26)));
        records.push_back(name_intern(texts.back().c_str(), int(n)));
    }
    for (int i = 0; i < 12000; ++i) name_intern(("g" + std::to_string(i)).c_str());
    for (std::size_t n = 0; n <= 40; ++n) {
        EXPECT_EQ(std::string(records[n]), texts[n]) << n;
        EXPECT_EQ(reinterpret_cast<const InternedName*>(records[n] - 8)->length, n);
        EXPECT_EQ(name_intern(texts[n].c_str(), int(n)), records[n]) << n;
    }
}

// The hash scripts see (str_hash): fixed values, for every step of the hash (every length up to
// 21, NULs and high bytes counted up to 20 characters, a NUL ending the text past 20).
TEST_F(NameTables, HashValuesStayFixed)
{
    const struct {
        const char*   text;
        int           length;
        std::uint32_t hash;
    } cases[] = {
        {"", 0, 0x00000000u},
        {"a", 1, 0x9eba2306u},
        {"ab", 2, 0x56a5e306u},
        {"abc", 3, 0xadeb9954u},
        {"abcd", 4, 0x5852ff64u},
        {"abcde", 5, 0x6724ff32u},
        {"abcdef", 6, 0xa2eb9808u},
        {"k123456", 7, 0x6e704691u},
        {"abcdefgh", 8, 0x79662d3eu},
        {"abcdefghi", 9, 0xc1a789feu},
        {"abcdefghij", 10, 0xb40e4e67u},
        {"abcdefghijk", 11, 0xd915385au},
        {"abcdefghijkl", 12, 0x3316b1c3u},
        {"abcdefghijklm", 13, 0x6951d0f6u},
        {"abcdefghijklmn", 14, 0x1f4a31f9u},
        {"abcdefghijklmno", 15, 0xc5a1a793u},
        {"abcdefghijklmnop", 16, 0xefb1cdd4u},
        {"abcdefghijklmnopq", 17, 0x9eaff3a0u},
        {"abcdefghijklmnopqr", 18, 0xf437db77u},
        {"abcdefghijklmnopqrs", 19, 0x4f681f2eu},
        {"ab\0cd", 5, 0x310ffc1cu},
        {"\xff\x80\x01", 3, 0xf0dae113u},
        {"abcdefghijklmnopqrst", 20, 0x3aa06975u},
        {"abcdefghijklmnopqrstu", 21, 0xe71b8032u},
        {"abcdefghijklmnopqrstuvwxyz0123456789", 36, 0x8c490ceau},
        {"abcdefghijklmnopqrstuv\0wxyz", 27, 0x8f41797bu},
    };
    for (const auto& c : cases) EXPECT_EQ(name_hash(c.text, c.length), c.hash) << c.text;
}

// Texts of every length whose characters all differ, and for each the texts with one character
// changed (at every place): each a record of its own holding exactly its text, found again by
// intern and find alike.
TEST_F(NameTables, EveryCharacterOfARecordCounts)
{
    for (std::size_t n = 0; n <= 24; ++n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += char('A' + i);
        const char* record = name_intern_copy(text.data(), int(n));
        EXPECT_EQ(std::string(record), text);
        for (std::size_t at = 0; at < n; ++at) {
            std::string other = text;
            other[at] = '#';
            EXPECT_EQ(name_find_copy(other.data(), std::uint32_t(n)), nullptr) << other;
            const char* made = name_intern_copy(other.data(), int(n));
            EXPECT_NE(made, record) << other;
            EXPECT_EQ(std::string(made), other);
            EXPECT_EQ(reinterpret_cast<const InternedName*>(made - 8)->length, n);
            EXPECT_EQ(name_find_copy(other.data(), std::uint32_t(n)), made) << other;
        }
        EXPECT_EQ(name_find_copy(text.data(), std::uint32_t(n)), record) << text;
        EXPECT_EQ(name_intern(text.c_str()), record) << text;
    }
}

// A find gives the record name_intern made for the same characters, and interns nothing: texts
// near an interned one (another first, middle or last character, one more or fewer) stay missing,
// however many names grew the table meanwhile.
TEST_F(NameTables, FindGivesTheInternedRecordAndInternsNothing)
{
    const std::string texts[] = {"", "abc", "abcd", "abcdefg", "abcdefgh", std::string(21, 'q'), std::string(33, 'r') + "s",
                                 std::string(40, 'x')};
    for (int grown = 0; grown < 2; ++grown) {
        for (const std::string& text : texts) {
            const char* record = name_intern(text.c_str(), int(text.size()));
            EXPECT_EQ(name_find_copy(text.c_str(), std::uint32_t(text.size())), record) << text;
            std::vector<std::string> near = {text + "z", "z" + text};
            if (!text.empty()) {
                near.push_back(text.substr(0, text.size() - 1) + "#");
                near.push_back("#" + text.substr(1));
                near.push_back(text.substr(0, text.size() / 2) + "#" + text.substr(text.size() / 2 + 1));
            }
            for (const std::string& other : near)
                for (int twice = 0; twice < 2; ++twice)
                    EXPECT_EQ(name_find_copy(other.c_str(), std::uint32_t(other.size())), nullptr) << other;
        }
        for (int i = 0; i < 20000; ++i) name_intern(("g" + std::to_string(i)).c_str());
    }
    names_free();
    EXPECT_EQ(name_find_copy("abc", 3), nullptr);
    names_init();
}

// "ac3K" and "adta" hash alike, and so does each with the same text before and after it: records
// of one length and hash are told apart by their characters, in the first word, a later word, the
// last bytes or past 32 characters.
TEST_F(NameTables, TextsOfOneHashKeepTheirOwnRecords)
{
    const std::string long_text = "abcdefghijklmnopqrstuvwxyz0123456789";
    const struct {
        std::string before, after;
    } cases[] = {{"", ""}, {"12345678", ""}, {"12", "9"}, {"", "xyzw"}, {"1234", long_text}, {long_text, ""}};
    for (const auto& c : cases) {
        std::string a = c.before + "ac3K" + c.after, b = c.before + "adta" + c.after;
        auto size = std::uint32_t(a.size());
        ASSERT_EQ(name_hash(a.c_str(), int(size)), name_hash(b.c_str(), int(size))) << a;
        const char* first = name_intern_copy(a.c_str(), int(size));
        EXPECT_EQ(name_find_copy(b.c_str(), size), nullptr) << b;
        const char* second = name_intern_copy(b.c_str(), int(size));
        EXPECT_NE(second, first) << b;
        EXPECT_EQ(std::string(second), b);
        EXPECT_EQ(name_find_copy(a.c_str(), size), first) << a;
        EXPECT_EQ(name_find_copy(b.c_str(), size), second) << b;
        EXPECT_EQ(name_intern(a.c_str()), first) << a;
    }
}

// The in-line intern of a table's text keys against the called one: missing texts (of every length,
// of one hash, a NUL inside) made by the first met, found again by either, across growth and
// before the table is made.
TEST_F(NameTables, InLineInternGivesTheRecordsOfTheCalledOne)
{
    std::vector<std::string> texts = {"ac3K", "adta", "12ac3K9", "12adta9", std::string("k\0z", 3), std::string(22, 'n') + "ac3K"};
    for (std::size_t n = 0; n <= 40; ++n) texts.push_back(std::string(n, char('a' + n % 26)) + std::to_string(n));
    for (int round = 0; round < 4; ++round) {
        std::vector<const char*> records;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::string& t = texts[i];
            auto n = std::uint32_t(t.size());
            // Even rounds make each text in line first, odd rounds through the call.
            const char* made = (round + i) % 2 == 0 ? name_intern_text(t.data(), n) : name_intern_copy(t.data(), int(n));
            EXPECT_EQ(std::string(made, n), t) << round << " " << i;
            EXPECT_EQ(reinterpret_cast<const InternedName*>(made - 8)->length, n);
            EXPECT_EQ(name_intern_text(t.data(), n), made) << t;
            EXPECT_EQ(name_intern_copy(t.data(), int(n)), made) << t;
            records.push_back(made);
        }
        for (int i = 0; i < 9000; ++i) name_intern_text(("g" + std::to_string(i)).c_str(), std::uint32_t(std::to_string(i).size() + 1));
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(name_intern_text(texts[i].data(), std::uint32_t(texts[i].size())), records[i]) << texts[i];
            EXPECT_EQ(name_find_copy(texts[i].data(), std::uint32_t(texts[i].size())), records[i]) << texts[i];
        }
        EXPECT_NE(records[0], records[1]);
        names_free();
        if (round == 2) {
            // No table yet: the in-line intern makes it.
            const char* first = name_intern_text("abc", 3);
            EXPECT_TRUE(name_is_interned(first));
            EXPECT_EQ(name_intern("abc"), first);
            names_free();
        }
        names_init();
    }
}

}  // namespace

namespace {

// A word buffer as the lexer passes it: the word, then bytes of earlier words.
std::string word_buffer_(const std::string& word, char filler) { return word + std::string(16, filler); }

// Words from a buffer whose bytes past the word differ each time get the record name_intern_copy
// gives; words of one text and another length (a NUL inside, more or fewer characters), and more
// short words than the remembered ones, keep their own records; a new table gives its own.
TEST_F(NameTables, WordsFromABufferGetTheRecordsOfTheirText)
{
    const std::string words[] = {"", "a", std::string("a\0", 2), "ab", "abc", "abcd", "abcde", "abcdefg", "abcdefgh",
                                 "abcdefghi", "abcdefghijklmnopqrstuvwxyz", "+", "++", "+=", "Int", "return"};
    for (int table = 0; table < 2; ++table) {
        for (int round = 0; round < 3; ++round)
            for (const std::string& w : words) {
                std::string buffer = word_buffer_(w, "xyz"[round]);
                const char* record = name_intern_word(buffer.data(), int(w.size()));
                EXPECT_EQ(record, name_intern_copy(w.data(), int(w.size()))) << w;
                EXPECT_EQ(std::string(record, w.size()), w);
                EXPECT_EQ(reinterpret_cast<const InternedName*>(record - 8)->length, w.size()) << w;
            }
        std::vector<const char*> records;
        for (int i = 0; i < 3000; ++i) {
            std::string w = "w" + std::to_string(i);
            std::string buffer = word_buffer_(w, char('A' + i % 26));
            records.push_back(name_intern_word(buffer.data(), int(w.size())));
        }
        for (int i = 0; i < 3000; ++i) {
            std::string w = "w" + std::to_string(i);
            EXPECT_EQ(name_intern_word(word_buffer_(w, '#').data(), int(w.size())), records[std::size_t(i)]) << w;
            EXPECT_EQ(name_intern(w.c_str()), records[std::size_t(i)]) << w;
        }
        names_free();
        names_init();
        std::string buffer = word_buffer_("abc", 0);
        const char* fresh = name_intern_word(buffer.data(), 3);
        EXPECT_TRUE(name_is_interned(fresh));
        EXPECT_EQ(name_find_copy("abc", 3), fresh);
    }
}

}  // namespace
