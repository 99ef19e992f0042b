// Tables of text keys: the lookups (`in`, find) agree with the index, which makes a missing key,
// for keys present and absent, across growth and clear, for Strings and names of every length.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using TextKeys = orvel::test::VynTextRun;

// Prints, for each String made from a text, membership, find and size before and after the index
// stores i + 1 under it, then the value read through the text as a literal name.
std::string each_text(const std::string& texts, const std::string& literals)
{
    return "String[] ks = {" + texts + "}; CString[] ls = {" + literals + "}; Int[String] t = new Int[String];"
           " for (Int i = 0; i < ks.size(); i++) { String k = str_printf(\"%s\", ks[i]);"
           " printf(\"%d %d %d \", k in t, t.find(k), t.size()); t[k] = i + 1;"
           " printf(\"%d %d %d %d|\", k in t, t.find(k), t[k], t[ls[i]]); } printf(\"%d\\n\", t.size());";
}

TEST_F(TextKeys, LookupsAgreeWithTheIndex)
{
    expect_output({
        // Empty, short, around 20 and 32 characters, long; texts the compiler has as names.
        {each_text("\"\", \"k7\", \"abcdefghijklmnopqrstu\", \"abcdefghijklmnopqrstuvwxyz0123456\","
                   " \"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH\", \"printf\", \"Int\", \"t\"",
                   "\"\", \"k7\", \"abcdefghijklmnopqrstu\", \"abcdefghijklmnopqrstuvwxyz0123456\","
                   " \"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH\", \"printf\", \"Int\", \"t\""),
         "0 0 0 -1 1 1 1|0 0 1 -1 2 2 2|0 0 2 -1 3 3 3|0 0 3 -1 4 4 4|0 0 4 -1 5 5 5|0 0 5 -1 6 6 6|"
         "0 0 6 -1 7 7 7|0 0 7 -1 8 8 8|8\n"},
        // Texts of one length and hash ("ac3K" and "adta", also within longer texts).
        {each_text("\"ac3K\", \"adta\", \"12345678ac3K\", \"12345678adta\", \"12ac3K9\", \"12adta9\","
                   " \"ac3Kabcdefghijklmnopqrstuvwxyz0123456789\", \"adtaabcdefghijklmnopqrstuvwxyz0123456789\"",
                   "\"ac3K\", \"adta\", \"12345678ac3K\", \"12345678adta\", \"12ac3K9\", \"12adta9\","
                   " \"ac3Kabcdefghijklmnopqrstuvwxyz0123456789\", \"adtaabcdefghijklmnopqrstuvwxyz0123456789\""),
         "0 0 0 -1 1 1 1|0 0 1 -1 2 2 2|0 0 2 -1 3 3 3|0 0 3 -1 4 4 4|0 0 4 -1 5 5 5|0 0 5 -1 6 6 6|"
         "0 0 6 -1 7 7 7|0 0 7 -1 8 8 8|8\n"},
        // Texts that differ only in their last, first or middle character, or in length.
        {each_text("\"abcdefgh\", \"abcdefgi\", \"bbcdefgh\", \"abcdxfgh\", \"abcdefg\", \"abcdefghi\"",
                   "\"abcdefgh\", \"abcdefgi\", \"bbcdefgh\", \"abcdxfgh\", \"abcdefg\", \"abcdefghi\""),
         "0 0 0 -1 1 1 1|0 0 1 -1 2 2 2|0 0 2 -1 3 3 3|0 0 3 -1 4 4 4|0 0 4 -1 5 5 5|0 0 5 -1 6 6 6|6\n"},
    });
}

TEST_F(TextKeys, MissingKeysAreFoundMissingAcrossGrowthAndClear)
{
    // 3000 keys grow the table; 100 more are looked up missing (the lookups make none), then read
    // through the index (which makes them). Counts the disagreements.
    const std::string fill =
        "Int[String] t = new Int[String]; for (Int i = 0; i < 3000; i++) { t[str_printf(\"k%d\", i)] = i + 1; }"
        " Int bad = 0; for (Int i = 0; i < 3100; i++) { String k = str_printf(\"k%d\", i);"
        " Int want = 0; if (i < 3000) { want = i + 1; }"
        " if ((k in t) != (want != 0)) { bad++; } if (t.find(k) != want) { bad++; } }"
        " printf(\"%d %d \", bad, t.size());"
        " for (Int i = 0; i < 3100; i++) { Int want = 0; if (i < 3000) { want = i + 1; }"
        " if (t[str_printf(\"k%d\", i)] != want) { bad++; } }"
        " printf(\"%d %d \", bad, t.size());";
    expect_output({
        {fill + " printf(\"%d\\n\", str_printf(\"k%d\", 3050) in t);", "0 3000 0 3100 -1\n"},
        // A key's String deleted: a new String of its text finds it. Cleared: every key is missing.
        {fill + " String d = str_printf(\"k%d\", 5); delete d; String e = str_printf(\"k%d\", 5);"
                " printf(\"%d %d \", e in t, t.find(e)); t.clear();"
                " printf(\"%d %d %d \", e in t, t.find(e), t.size()); t[e] = 4; printf(\"%d %d %d\\n\", e in t, t[\"k5\"], t.size());",
         "0 3000 0 3100 -1 6 0 0 0 -1 4 1\n"},
    });
}

TEST_F(TextKeys, TheStringMadeLastAndEarlierOnesAreKeysAlike)
{
    const std::string table = "Int[String] t = new Int[String]; ";
    expect_output({
        // The String made last and one made before it.
        {table + "String a = str_printf(\"k%d\", 1); String b = str_printf(\"k%d\", 2); t[a] = 1; t[b] = 2;"
                 " printf(\"%d %d %d %d\\n\", t[\"k1\"], t[\"k2\"], a in t, t.size());",
         "1 2 -1 2\n"},
        // Grown after its making: the key is its text now.
        {table + "String s = str_printf(\"k%d\", 3); s += \"x\"; t[s] = 3;"
                 " printf(\"%d %d %d\\n\", t[\"k3x\"], t.find(s), t.size());",
         "3 3 1\n"},
        // Its text stored through the name first: one element.
        {table + "String c = str_printf(\"k%d\", 4); t[\"k4\"] = 4; printf(\"%d %d %d\\n\", c in t, t[c], t.size());",
         "-1 4 1\n"},
        // Deleted: no longer a String, so not its text.
        {table + "String d = str_printf(\"k%d\", 5); delete d; t[d] = 5; printf(\"%d %d\\n\", t[\"k5\"], t.size());",
         "0 1\n"},
    });
}

TEST_F(TextKeys, NewKeysGetAValueOfTheElementType)
{
    // Each key read first through the index: an object value is made with its element (a field of it
    // is reached), other values are zero. Keys are Strings made last whose text is no name yet or a
    // name already, texts as literals, and numbers.
    auto fill = [](const std::string& table) {
        return "class P { Int x; }; " + table + " Int sum = 0; for (Int i = 0; i < 300; i++) {";
    };
    expect_output({
        {fill("P[String] m = new P[String];") + " m[str_printf(\"k%d\", i)].x += i; m[str_printf(\"%s\", \"printf\")].x += 1; m[\"Int\"].x += 2; }"
                " for (Int i = 0; i < 300; i++) { sum += m[str_printf(\"k%d\", i)].x; }"
                " printf(\"%d %d %d %d\\n\", sum, m[\"printf\"].x, m[str_printf(\"%s\", \"Int\")].x, m.size());",
         "44850 300 600 302\n"},
        {fill("P[Int] n = new P[Int];") + " n[i * 8].x += i; } for (Int i = 0; i < 300; i++) { sum += n[i * 8].x; } printf(\"%d %d\\n\", sum, n.size());",
         "44850 300\n"},
        {fill("Int[String] t = new Int[String];") + " sum += t[str_printf(\"k%d\", i)]; } printf(\"%d %d\\n\", sum, t.size());", "0 300\n"},
    });
}

// Texts of every length from 1 to 22 characters that differ from one another in one place, and
// pairs of one length and name hash ("ac3K" against "adta" at every offset of 4 to 20 characters),
// as a String[] literal.
std::string texts_of_every_length()
{
    std::string list;
    auto add = [&](const std::string& text) { list += (list.empty() ? "\"" : ", \"") + text + "\""; };
    for (std::size_t n = 1; n <= 22; ++n) {
        add(std::string(n, 'a'));
        for (std::size_t at = 0; at < n; ++at) add(std::string(at, 'a') + 'b' + std::string(n - at - 1, 'a'));
    }
    for (std::size_t n = 4; n <= 20; ++n)
        for (std::size_t at = 0; at + 4 <= n; ++at)
            for (const char* block : {"ac3K", "adta"}) add(std::string(at, 'x') + block + std::string(n - at - 4, 'y'));
    return list;
}

TEST_F(TextKeys, StringsMadeForTheIndexAgreeWithAddAndFind)
{
    // Each text keys i + 1 and the text with a "Z" after it (a text no name has yet) keys -(i + 1),
    // through the index in t and through add() in s: every key reads back through the index and
    // find, both tables hold the same elements in the same order (a sum weighted by position).
    const std::string script =
        "String[] ks = {" + texts_of_every_length() + "}; Int[String] t = new Int[String]; Int[String] s = new Int[String];"
        " for (Int i = 0; i < ks.size(); i++) { t[str_printf(\"%s\", ks[i])] = i + 1; t[str_printf(\"%sZ\", ks[i])] = -(i + 1);"
        " s.add(str_printf(\"%s\", ks[i]), i + 1); s.add(str_printf(\"%sZ\", ks[i]), -(i + 1)); }"
        " Int bad = 0; for (Int i = 0; i < ks.size(); i++) { if (t[str_printf(\"%s\", ks[i])] != i + 1) { bad++; }"
        " if (t[str_printf(\"%sZ\", ks[i])] != -(i + 1)) { bad++; } if (t.find(ks[i]) != i + 1) { bad++; }"
        " if (t[ks[i]] != i + 1) { bad++; } }"
        " Int ht = 0; Int j = 0; for (v in t) { j++; ht += j * v; } Int hs = 0; j = 0; for (v in s) { j++; hs += j * v; }"
        " printf(\"%d %d %d %d\\n\", bad, t.size() - s.size(), ht - hs, t.size());";
    expect_output({{script, "0 0 0 1162\n"}});
}

TEST_F(TextKeys, KeysTheIndexMakesAreLinkedAsAddLinksThemAcrossEveryGrowth)
{
    // 9000 texts no name has yet, keyed through the index (past the element buckets' doublings and
    // the names' own), then through add() in s; t cleared and filled again through the index with
    // the names made. Both tables iterate alike (a sum weighted by position) and read back.
    const std::string fill = "for (Int i = 0; i < 9000; i++) { t[str_printf(\"n%d\", i)] = i + 1; }";
    const std::string order = "j = 0; h = 0; for (v in t) { j++; h += j * v; }";
    const std::string script =
        "Int[String] t = new Int[String]; Int[String] s = new Int[String]; Int j = 0; Int h = 0; " + fill +
        " for (Int i = 0; i < 9000; i++) { s.add(str_printf(\"n%d\", i), i + 1); }"
        " Int hs = 0; for (v in s) { j++; hs += j * v; } " + order + " printf(\"%d %d %d \", t.size(), s.size(), h - hs);"
        " t.clear(); " + fill + " " + order +
        " Int bad = 0; for (Int i = 0; i < 9000; i++) { if (t[str_printf(\"n%d\", i)] != i + 1) { bad++; } }"
        " printf(\"%d %d %d\\n\", t.size(), h - hs, bad);";
    expect_output({{script, "9000 9000 0 9000 0 0\n"}});
}

}  // namespace
