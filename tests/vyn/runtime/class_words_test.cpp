/*
 * Checks the lookup of member words through a class's method list and its bases, and the reading
 * of names from the compiler's input into the dictionary. SetUp builds two class records whose
 * method lists point at real dictionary words, named in the form $member$$Class$. The searches
 * start from the address of the derived record and go on to the base when the class itself has no
 * match.
 */
#include "vyn/runtime/type_records.h"

#include <cstring>
#include <gtest/gtest.h>

#include "tests/vyn/runtime/runtime_reset.h"
#include <string>
#include <vector>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"

using namespace vyn;

namespace {

// Class records laid out by hand: Shape <- Circle, Circle with its own method and a data member's
// word, Shape with a method that Circle overrides and one it does not.
class ClassWords : public ::testing::Test {
protected:
    void SetUp() override
    {
        vyn::test::reset_runtime();
        // The words made below are linked into the dictionary, so it must exist before the first
        // word_ call.
        dict_init();
        shape_ = class_("Shape");
        circle_ = class_("Circle");
        // The base is referred to by address, so shape_ has to be in its final place, the fixture
        // member, before the address is taken.
        circle_base_ = {nullptr, address_(&shape_)};
        circle_.bases = &circle_base_;
        shape_draw_ = word_("$draw$$Shape$", WORD_FUNCTION);
        shape_area_ = word_("$area$$Shape$", WORD_FUNCTION);
        circle_draw_ = word_("$draw$$Circle$", WORD_FUNCTION);
        circle_radius_ = word_("$radius$$Circle$", 0);
        // The lists are chained from entry 0 to entry 1, so a search meets area before draw, and
        // radius before draw.
        shape_methods_[1] = {nullptr, shape_draw_};
        shape_methods_[0] = {&shape_methods_[1], shape_area_};
        circle_methods_[1] = {nullptr, circle_draw_};
        circle_methods_[0] = {&circle_methods_[1], circle_radius_};
        shape_.methods = &shape_methods_[0];
        circle_.methods = &circle_methods_[0];
    }
    void TearDown() override
    {
        vyn::test::reset_runtime();
    }

    static std::uint32_t address_(const void* p) { return reinterpret_cast<std::uint32_t>(p); }
    static TypeRecord class_(const char* name)
    {
        TypeRecord t{};
        t.flags = 12 | TYPE_CLASS;
        t.name = name_intern(name);
        return t;
    }
    static WordRecord* word_(const char* name, std::uint32_t flags)
    {
        WordRecord* w = static_cast<WordRecord*>(mem_alloc_zero(sizeof(WordRecord)));
        w->flags = flags;
        // The word is linked under its name in the current vocabulary, which lets word_name find
        // the text from the record.
        dict_word_link(w, dict_name_get(name), current_vocabulary());
        return w;
    }

    // A predicate for the class searches: 0 accepts the word and -4 lets the search go on. It
    // looks for the context text anywhere in the full name, so "$draw$" accepts both
    // $draw$$Circle$ and $draw$$Shape$.
    static int suffix_(WordRecord* w, void* context)
    {
        const char* name = word_name(w);
        const char* part = static_cast<const char*>(context);
        return std::strstr(name, part) ? 0 : -4;
    }

    TypeRecord               shape_{}, circle_{};
    BaseEntry                circle_base_{};
    MethodEntry              shape_methods_[2] = {}, circle_methods_[2] = {};
    WordRecord*              shape_draw_ = nullptr;
    WordRecord*              shape_area_ = nullptr;
    WordRecord*              circle_draw_ = nullptr;
    WordRecord*              circle_radius_ = nullptr;
};

}  // namespace

TEST_F(ClassWords, ClassThenBasesAndStayingInTheClass)
{
    std::uint32_t circle = address_(&circle_);
    struct Case {
        const char* part;
        WordRecord* expected;
    };
    // Both classes have a draw, and the class's own word wins over the base's; area is found in
    // the base alone.
    for (Case c : {Case{"$draw$", circle_draw_}, Case{"$area$", shape_area_}, Case{"$radius$", circle_radius_}})
        EXPECT_EQ(class_find_if(circle, suffix_, const_cast<char*>(c.part), false), c.expected) << c.part;
    // With the last argument true the bases are not searched, so the inherited area is not found.
    EXPECT_EQ(class_find_if(circle, suffix_, const_cast<char*>("$area$"), true), nullptr);
    // An address that is no class record gives null.
    EXPECT_EQ(class_find_if(0x1000, suffix_, const_cast<char*>("$draw$"), false), nullptr);
}

TEST_F(ClassWords, FunctionWordsOnly)
{
    std::uint32_t circle = address_(&circle_);
    // radius matches by name but has no WORD_FUNCTION flag, so it is passed over.
    EXPECT_EQ(class_find_function_if(circle, suffix_, const_cast<char*>("$radius$")), nullptr);
    EXPECT_EQ(class_find_function_if(circle, suffix_, const_cast<char*>("$area$")), shape_area_);
}

TEST_F(ClassWords, MemberNamesCompareTextuallyInClassRecordsOnly)
{
    std::uint32_t circle = address_(&circle_);
    EXPECT_EQ(class_member_find(circle, "draw"), circle_draw_);
    EXPECT_EQ(class_member_find(circle, "area"), shape_area_);
    EXPECT_EQ(class_member_find(circle, "are"), nullptr);     // a prefix is not the member
    EXPECT_EQ(class_member_find(circle, "Circle"), nullptr);  // nor is the class part
    // The base stays in the list but loses its class flag, which must be enough to keep its
    // methods out of the search.
    shape_.flags &= ~TYPE_CLASS;                              // a base that is not a class record
    EXPECT_EQ(class_member_find(circle, "area"), nullptr);
}

namespace {

// A compiler whose input is a fixed list of tokens.
struct TokenCompiler final : BootCompilerServices {
    int name_read(char* buffer, int size) override
    {
        // Once the tokens are used up, the base class answers, as for a compiler without input.
        if (next >= tokens.size()) return BootCompilerServices::name_read(buffer, size);
        // A token is cut to size - 1 characters, so its terminator still fits in the buffer.
        std::string t = tokens[next++].substr(0, std::size_t(size - 1));
        std::memcpy(buffer, t.c_str(), t.size() + 1);
        return int(t.size());
    }
    std::vector<std::string> tokens;
    std::size_t              next = 0;
};

}  // namespace

TEST_F(ClassWords, NextNameReadsTheCompilersInput)
{
    TokenCompiler input;
    input.tokens = {"$draw$$Shape$", "fresh_name"};
    CompilerServicesI* saved = set_compiler_services(&input);
    // Each call takes one token, so the order matters: the known word, the new name, then the end
    // of input.
    DictName* known = dict_name_next();
    const std::uint32_t* key = dict_name_next_key();
    DictName* end = dict_name_next();
    set_compiler_services(saved);

    EXPECT_EQ(known, dict_name_of(shape_draw_));
    ASSERT_NE(key, nullptr);
    // The key is the length in its first cell and then the text: 10 for fresh_name, whose 11
    // compared bytes include the terminator.
    EXPECT_EQ(key[0], 10u);
    EXPECT_EQ(std::memcmp(key + 1, "fresh_name", 11), 0);
    EXPECT_EQ(dict_name_find("fresh_name")->count, 0u);   // made, with no word yet
    EXPECT_EQ(end, nullptr);
}
