// Document type declarations put together from pieces, with bytes that code page 1251 leaves
// undefined and markup bytes dropped in at random: a text load either fails or gives a document
// that saves. ORVEL_FUZZ_CASES sets the number of documents (a short run by default; run by hand
// with more).
#include "foundation/xml/document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

using namespace orvel::xml;

namespace {

int fuzz_cases()
{
    const char* text = std::getenv("ORVEL_FUZZ_CASES");
    return text != nullptr ? std::atoi(text) : 1000;
}

std::string doctype(std::mt19937& random)
{
    static const char* const declarations[] = {
        "<!ENTITY e \"x\">",       "<!ENTITY % p \"y\">",          "<!ENTITY u SYSTEM \"u\" NDATA n>",
        "<!ELEMENT r (a|b)*>",     "<!ATTLIST r a (x|y) \"x\">",  "<!NOTATION n SYSTEM \"s\">",
        "<!-- comment -->",        "<?pi data?>",                  "<!ENTITY q '<a b=\"1\"/>'>",
    };
    static const char inserts[] = {'\x98', '\x98', '\x98', '"', '\'', '<', '>',
                                   ']',    '[',    '%',    ';', ' ',  '?', '-'};
    auto        below = [&](size_t n) { return size_t(random() % n); };
    std::string text = "<!DOCTYPE r";
    if (below(3) == 0) text += " SYSTEM \"r.dtd\"";
    if (below(4) != 0) {
        text += " [";
        for (size_t n = below(4); n > 0; --n) text += declarations[below(std::size(declarations))];
        text += "]";
    }
    text += ">";
    for (size_t n = 1 + below(3); n > 0; --n) {
        text.insert(2 + below(text.size() - 2), 1, inserts[below(std::size(inserts))]);
    }
    return text;
}

TEST(XmlDoctypeFuzz, WhatLoadsSaves)
{
    std::mt19937 random(44);
    int          loaded = 0;
    const int    cases = fuzz_cases();
    for (int n = 0; n < cases; ++n) {
        std::string text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + doctype(random) + "<r/>";
        Document    doc;
        if (!doc.load_xml(text.c_str())) continue;
        ++loaded;
        std::ostringstream out;
        EXPECT_TRUE(doc.save(out)) << text;
    }
    std::printf("%d documents: %d loaded\n", cases, loaded);
    EXPECT_GT(loaded, 0);
}

}  // namespace
