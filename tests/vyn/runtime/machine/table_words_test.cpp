// The Table class: its method words, buckets, text keys and iteration.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/vyn/runtime/machine/families_fixture.h"
#include "tests/vyn/runtime/record_builder.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/name_records.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/object_types.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/table_objects.h"

namespace vyn::test {
namespace {

// The String type that string objects carry, and the default table type.
struct Types final : BootCompilerServices {
    std::uint32_t string = 0, table = 0;
    std::uint32_t string_type() override { return string; }
    std::uint32_t cstring = 0, undef = 0;
    std::uint32_t type_named(const char* name) override
    {
        std::string n(name);
        return n == "Table" ? table : n == "CString" ? cstring : n == "Undef" ? undef : 0;
    }
};

class TableClass : public FamiliesTest {
protected:
    void SetUp() override
    {
        FamiliesTest::SetUp();
        string_ = type_new("String", KIND_STRING, TYPE_OBJECT | TYPE_CLASS | TYPE_ARRAY, 0);
        table_type_ = type_new("Table", KIND_TABLE, TYPE_OBJECT | TYPE_CLASS | TYPE_ARRAY);
        table_type_->element_type = address(type_new("Univ", KIND_UNIV));
        types_.string = address(string_);
        types_.table = address(table_type_);
        types_.cstring = address(type_new("CString", KIND_CSTRING));
        types_.undef = address(type_new("Undef", KIND_UNDEF));
        saved_ = set_compiler_services(&types_);
    }
    void TearDown() override
    {
        set_compiler_services(saved_);
        FamiliesTest::TearDown();
    }
    std::uint32_t table_new_(TypeRecord* type = nullptr) { return table_new(type ? address(type) : 0, TABLE_MIN_BUCKETS); }
    std::string t(std::uint32_t table) { return std::to_string(table); }
    static std::uint32_t buckets(std::uint32_t table) { return reinterpret_cast<const TableBody*>(table)->count; }

    Types              types_;
    CompilerServicesI* saved_ = nullptr;
    TypeRecord*        string_ = nullptr;
    TypeRecord*        table_type_ = nullptr;
};

TEST_F(TableClass, ConstructorsGiveAPowerOfTwoBuckets)
{
    const struct {
        const char* tokens;   // before the table
        std::uint32_t buckets;
    } cases[] = {
        {"0 ", 8}, {"5 ", 8}, {"8 ", 8}, {"9 ", 16}, {"100 ", 128}, {"16384 ", 16384}, {"20000 ", 16384}, {"-3 ", 8},
    };
    for (const auto& c : cases) {
        std::uint32_t table = table_new_();
        EXPECT_EQ(eval(std::string(c.tokens) + t(table) + " $TblLenCtor"), Cells{}) << c.tokens;
        EXPECT_EQ(buckets(table), c.buckets) << c.tokens;
    }
    std::uint32_t table = table_new_();
    EXPECT_EQ(eval(t(table) + " $TblStdCtor"), Cells{});
    EXPECT_EQ(buckets(table), 128u);
}

TEST_F(TableClass, AddKeepsTheFirstValueOfAKey)
{
    std::uint32_t table = table_new_();
    EXPECT_EQ(eval("10 1 " + t(table) + " $TblAdd"), Cells{0xFFFFFFFFu});
    EXPECT_EQ(eval("20 1 " + t(table) + " $TblAdd"), Cells{0});
    EXPECT_EQ(eval("30 9 " + t(table) + " $TblAdd"), Cells{0xFFFFFFFFu});
    const struct {
        std::string tokens;
        Cells result;
    } cases[] = {
        {"1 " + t(table) + " $TblFind", {10}},
        {"9 " + t(table) + " $TblFind", {30}},
        {"2 " + t(table) + " $TblFind", {0}},
        {"10 1 " + t(table) + " $TblFindEl", {0xFFFFFFFFu}},
        {"20 1 " + t(table) + " $TblFindEl", {0}},
        {"10 2 " + t(table) + " $TblFindEl", {0}},
        {t(table) + " $TblNEls", {2}},
        {"0 $TblNEls", {0}},
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.tokens), c.result) << c.tokens;
}

// Keys that fall into one bucket (the key shifted right by 3, masked by the bucket count) stay apart.
TEST_F(TableClass, KeysOfOneBucketStayApart)
{
    std::uint32_t table = table_new_();
    for (std::uint32_t key : {8u, 72u, 136u}) ASSERT_TRUE(table_add_typed(table, key, 0, key + 1, 0));
    for (std::uint32_t key : {8u, 72u, 136u}) EXPECT_EQ(eval(std::to_string(key) + " " + t(table) + " $TblFind"), Cells{key + 1});
    EXPECT_EQ(table_size(table), 3u);
}

// Two String objects with equal text are one key, and so is the same text as a C string.
TEST_F(TableClass, EqualTextsAreOneKey)
{
    TypeRecord* by_text = type_new("Int32[String]", KIND_TABLE, TYPE_OBJECT | TYPE_CLASS | TYPE_ARRAY);
    by_text->key_type = address(string_);
    by_text->element_type = address(type_new("Int32", KIND_INT32));
    std::uint32_t table = table_new_(by_text);
    std::uint32_t first = string_new(-1, "ab"), second = string_new(-1, "ab");
    ASSERT_NE(first, second);
    *reinterpret_cast<std::uint32_t*>(table_slot(table, first)) = 5;
    EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(table_slot(table, second)), 5u);
    EXPECT_EQ(table_contains(table, reinterpret_cast<std::uint32_t>("ab")), 0xFFFFFFFFu);
    EXPECT_EQ(table_size(table), 1u);
    EXPECT_FALSE(table_add_typed(table, second, 0, 9, 0));
    // Keys of a table whose key type is no text stay the objects themselves.
    std::uint32_t plain = table_new_();
    ASSERT_TRUE(table_add_typed(plain, first, 0, 1, 0));
    ASSERT_TRUE(table_add_typed(plain, second, 0, 2, 0));
    EXPECT_EQ(table_size(plain), 2u);
}

// Every form of a text becomes the one interned name of its characters: a String (also one
// whose buffer was never made), the interned name itself, a C string outside the heap. A String
// whose header says deleted is no String.
TEST_F(TableClass, TextKeysBecomeTheirInternedName)
{
    TypeRecord* by_text = type_new("Int32[String]", KIND_TABLE, TYPE_OBJECT | TYPE_CLASS | TYPE_ARRAY);
    by_text->key_type = address(string_);
    std::uint32_t table = table_new_(by_text);
    static const char outside[] = "ab";
    std::uint32_t deleted = string_new(-1, "ab");
    std::uint32_t& header = reinterpret_cast<std::uint32_t*>(deleted)[-1];
    const struct {
        const char* form;
        std::uint32_t key;
        const char* name;   // none: the key stays as it is
    } cases[] = {
        {"String", string_new(-1, "ab"), "ab"},
        {"empty String", string_new(0, nullptr), ""},
        {"interned", reinterpret_cast<std::uint32_t>(name_intern("ab")), "ab"},
        {"C string", reinterpret_cast<std::uint32_t>(outside), "ab"},
        {"small number", 7, nullptr},
    };
    for (const auto& c : cases) {
        std::uint32_t want = c.name ? reinterpret_cast<std::uint32_t>(name_intern(c.name)) : c.key;
        EXPECT_EQ(table_key(table, c.key), want) << c.form;
    }
    std::uint32_t live = table_key(table, deleted);
    header = TYPE_DELETED;
    EXPECT_NE(table_key(table, deleted), live) << "a deleted String is not read as one";
    header = address(string_);
}

TEST_F(TableClass, IterationVisitsEveryElementOnce)
{
    std::uint32_t table = table_new_();
    EXPECT_EQ(table_iter_first(table), 0u);
    EXPECT_EQ(eval("0 $TblElKey"), Cells{0});
    std::set<std::uint32_t> keys = {1, 2, 9, 64, 1000};
    for (std::uint32_t key : keys) table_add_typed(table, key, 0, key * 10, 0);
    std::set<std::uint32_t> seen;
    int steps = 0;
    for (std::uint32_t at = table_iter_first(table); at && steps < 100; at = table_iter_next(table, at), ++steps) {
        std::uint32_t key = eval(std::to_string(at) + " $TblElKey").at(0);
        EXPECT_EQ(eval(std::to_string(at) + " $TblElVal"), Cells{key * 10});
        seen.insert(key);
    }
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(seen, keys);
    table_clear(table);
    EXPECT_EQ(table_iter_first(table), 0u);
    EXPECT_EQ(eval(t(table) + " $TblNEls"), Cells{0});
}

TEST_F(TableClass, TheIndexMakesMissingElements)
{
    std::uint32_t table = table_new_();
    std::uint32_t at = table_slot(table, 7);
    ASSERT_NE(at, 0u);
    EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(at), 0u);
    *reinterpret_cast<std::uint32_t*>(at) = 42;
    EXPECT_EQ(table_slot(table, 7), at);
    EXPECT_EQ(eval("7 " + t(table) + " $TblFind"), Cells{42});
    EXPECT_EQ(table_contains(table, 8), 0u);
    EXPECT_EQ(table_contains(0, 7), 0u);
}

// A catch function that takes the error makes the report return: the access then has a cell.
TEST_F(TableClass, ANullTableIsReportedAndNeverWritten)
{
    CatchFunction saved = set_catch_function([](int, std::uint32_t) { return 0; });
    std::uint32_t at = table_slot(0, 7);
    set_catch_function(saved);
    ASSERT_GT(at, 0x100000u);
    *reinterpret_cast<std::uint32_t*>(at) = 1;
}

// Growth: the buckets double when the elements exceed twice their count, without an upper bound;
// the elements stay where they are, so an element's value address holds across a growth.
using TableGrowth = TableClass;

TEST_F(TableGrowth, BucketsDoubleWhenElementsExceedTwiceTheirCount)
{
    std::uint32_t table = table_new_();
    std::vector<std::uint32_t> slots;
    const struct {
        std::uint32_t elements, buckets;
    } steps[] = {{16, 8}, {17, 16}, {32, 16}, {33, 32}, {200, 128}};
    std::uint32_t key = 0;
    for (const auto& step : steps) {
        for (; key < step.elements; ++key) {
            slots.push_back(table_slot(table, key * 8));   // keys 8 apart: one bucket each while they last
            *reinterpret_cast<std::uint32_t*>(slots.back()) = key + 100;
        }
        EXPECT_EQ(buckets(table), step.buckets) << step.elements;
        EXPECT_EQ(table_size(table), step.elements);
    }
    for (std::uint32_t k = 0; k < key; ++k) {
        EXPECT_EQ(table_slot(table, k * 8), slots[k]) << k;
        EXPECT_EQ(eval(std::to_string(k * 8) + " " + t(table) + " $TblFind"), Cells{k + 100}) << k;
    }
}

// Keys the index word adds in machine code count towards the growth as the C adds do: even keys
// by the word, odd ones by table_slot, the buckets doubling at the same sizes.
TEST_F(TableGrowth, IndexWordAddsCountLikeOthers)
{
    std::uint32_t table = table_new_();
    const struct {
        std::uint32_t elements, buckets;
    } steps[] = {{16, 8}, {17, 16}, {32, 16}, {33, 32}, {64, 32}, {65, 64}, {700, 512}};
    std::uint32_t key = 0;
    for (const auto& step : steps) {
        for (; key < step.elements; ++key) {
            std::uint32_t at = key % 2 ? table_slot(table, key * 8) : 0;
            if (!at) {
                Cells r = eval(t(table) + " " + std::to_string(key * 8) + " [T");
                ASSERT_EQ(r.size(), 1u) << key;
                at = r[0];
            }
            *reinterpret_cast<std::uint32_t*>(at) = key + 100;
        }
        EXPECT_EQ(buckets(table), step.buckets) << step.elements;
        EXPECT_EQ(table_size(table), step.elements);
    }
    for (std::uint32_t k = 0; k < key; ++k)
        EXPECT_EQ(eval(std::to_string(k * 8) + " " + t(table) + " $TblFind"), Cells{k + 100}) << k;
}

// Past the constructors' largest count (16384), and with keys that all shared a bucket at first.
TEST_F(TableGrowth, HasNoUpperBoundAndSpreadsOneBucketsKeys)
{
    std::uint32_t table = table_new(0, TABLE_MAX_BUCKETS);
    const std::uint32_t n = 2 * TABLE_MAX_BUCKETS + 1;
    for (std::uint32_t k = 0; k < n; ++k) ASSERT_TRUE(table_add_typed(table, k * 8, 0, k, 0));
    EXPECT_EQ(buckets(table), 2 * TABLE_MAX_BUCKETS);
    std::uint32_t longest = 0;
    const auto* body = reinterpret_cast<const TableBody*>(table);
    for (std::uint32_t b = 0; b < body->count; ++b) {
        std::uint32_t length = 0;
        for (auto* e = reinterpret_cast<TableElement* const*>(body->buckets)[b]; e; e = e->next) ++length;
        longest = std::max(longest, length);
    }
    EXPECT_LE(longest, 2u);
    for (std::uint32_t k = 0; k < n; k += 97) EXPECT_EQ(table_find(table, k * 8)->value, k);

    // 40 keys of one bucket of 8 (multiples of 64): the growths spread them over the new buckets.
    std::uint32_t crowded = table_new_();
    for (std::uint32_t k = 0; k < 40; ++k) table_add_typed(crowded, k * 64, 0, k, 0);
    EXPECT_EQ(buckets(crowded), 32u);
    for (std::uint32_t k = 0; k < 40; ++k) EXPECT_EQ(table_find(crowded, k * 64)->value, k);
}

// Clearing counts the elements from zero again; a table of text keys grows as any other.
TEST_F(TableGrowth, ClearedTablesCountAgainAndTextKeysGrow)
{
    std::uint32_t table = table_new_();
    for (std::uint32_t k = 0; k < 17; ++k) table_add_typed(table, k * 8, 0, k, 0);
    ASSERT_EQ(buckets(table), 16u);
    table_clear(table);
    for (std::uint32_t k = 0; k < 32; ++k) table_add_typed(table, k * 8, 0, k, 0);
    EXPECT_EQ(buckets(table), 16u);
    EXPECT_EQ(table_size(table), 32u);

    TypeRecord* by_text = type_new("Int32[String]", KIND_TABLE, TYPE_OBJECT | TYPE_CLASS | TYPE_ARRAY);
    by_text->key_type = address(string_);
    by_text->element_type = address(type_new("Int32", KIND_INT32));
    std::uint32_t texts = table_new_(by_text);
    for (int k = 0; k < 100; ++k) {
        std::string key = "k" + std::to_string(k);
        *reinterpret_cast<std::uint32_t*>(table_slot(texts, string_new(-1, key.c_str()))) = std::uint32_t(k);
    }
    EXPECT_EQ(buckets(texts), 64u);
    for (int k = 0; k < 100; ++k) {
        std::string key = "k" + std::to_string(k);
        EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(table_slot(texts, reinterpret_cast<std::uint32_t>(key.c_str()))),
                  std::uint32_t(k));
    }
    EXPECT_EQ(table_size(texts), 100u);
}

// The bucket array of an external table type is not the table's to replace: it keeps its count.
TEST_F(TableGrowth, ExternalTablesKeepTheirBuckets)
{
    TypeRecord* external = type_new("Ext", KIND_TABLE, TYPE_OBJECT | TYPE_CLASS | TYPE_ARRAY | TYPE_EXTERN);
    std::uint32_t table = table_new_(external);
    for (std::uint32_t k = 0; k < 100; ++k) table_add_typed(table, k * 8, 0, k, 0);
    EXPECT_EQ(buckets(table), 8u);
    for (std::uint32_t k = 0; k < 100; ++k) EXPECT_EQ(table_find(table, k * 8)->value, k);
}

std::vector<std::uint32_t> keys_in_order(std::uint32_t table)
{
    std::vector<std::uint32_t> keys;
    for (std::uint32_t at = table_iter_first(table); at && keys.size() < 10000; at = table_iter_next(table, at))
        keys.push_back(table_position_key(at));
    return keys;
}

// Within its initial bucket count a table iterates as it always has: by bucket ((key >> 3) masked
// by the count), the newest element of a bucket first.
using TableIteration = TableClass;

TEST_F(TableIteration, WithinTheInitialBucketsOrderIsByBucketNewestFirst)
{
    std::uint32_t table = table_new_();
    for (std::uint32_t key : {8u, 64u, 72u, 0u, 9u, 16u}) table_add_typed(table, key, 0, 1, 0);
    EXPECT_EQ(keys_in_order(table), (std::vector<std::uint32_t>{0, 64, 9, 72, 8, 16}));

    // Filled to twice its 8 buckets, it still has 8.
    std::uint32_t full = table_new_();
    for (std::uint32_t k = 0; k < 16; ++k) table_add_typed(full, k * 8, 0, k, 0);
    EXPECT_EQ(keys_in_order(full), (std::vector<std::uint32_t>{64, 0, 72, 8, 80, 16, 88, 24, 96, 32, 104, 40, 112, 48,
                                                                120, 56}));
}

// Once grown, every element is visited once, bucket by bucket, and every key is found. Text keys
// (interned names, which lie a fixed distance apart) fill the grown buckets evenly.
TEST_F(TableIteration, AfterAGrowthEveryElementOnceInBucketOrder)
{
    std::uint32_t table = table_new_();
    for (std::uint32_t k = 0; k < 17; ++k) table_add_typed(table, k * 8, 0, k, 0);
    ASSERT_EQ(buckets(table), 16u);
    std::vector<std::uint32_t> keys = keys_in_order(table);
    std::vector<std::uint32_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::uint32_t> all;
    for (std::uint32_t k = 0; k < 17; ++k) all.push_back(k * 8);
    EXPECT_EQ(sorted, all);
    const auto* body = reinterpret_cast<const TableBody*>(table);
    std::vector<std::uint32_t> by_bucket;
    for (std::uint32_t b = 0; b < body->count; ++b)
        for (auto* e = reinterpret_cast<TableElement* const*>(body->buckets)[b]; e; e = e->next) by_bucket.push_back(e->key);
    EXPECT_EQ(keys, by_bucket);
    for (std::uint32_t k = 0; k < 17; ++k) EXPECT_EQ(table_find(table, k * 8)->value, k);
}

TEST_F(TableGrowth, GrownTablesSpreadKeysThatShareTheirLowBits)
{
    // Keys 32 apart reach one bucket in four under the initial index; grown, nearly every bucket.
    const std::uint32_t n = 4096;
    std::uint32_t table = table_new_();
    for (std::uint32_t k = 0; k < n; ++k) ASSERT_TRUE(table_add_typed(table, 0x200000 + k * 32, 0, k, 0));
    const auto* body = reinterpret_cast<const TableBody*>(table);
    ASSERT_EQ(body->count, n / 2);
    std::uint32_t used = 0, longest = 0;
    for (std::uint32_t b = 0; b < body->count; ++b) {
        std::uint32_t length = 0;
        for (auto* e = reinterpret_cast<TableElement* const*>(body->buckets)[b]; e; e = e->next) ++length;
        used += length != 0;
        longest = std::max(longest, length);
    }
    EXPECT_GT(used, body->count * 7 / 8);
    EXPECT_LE(longest, 3u);
    for (std::uint32_t k = 0; k < n; ++k) ASSERT_EQ(table_find(table, 0x200000 + k * 32)->value, k) << k;
    EXPECT_EQ(keys_in_order(table).size(), n);
}

// Elements are carved from blocks the table holds: clearing or releasing gives back all of them
// at once, leaves no cleared position valid, and a cleared table fills again.
using TableElements = TableClass;

TEST_F(TableElements, ClearAndReleaseGiveEveryElementBack)
{
    TypeRecord* of_strings = type_new("String[Int]", KIND_TABLE, TYPE_OBJECT | TYPE_CLASS | TYPE_ARRAY);
    of_strings->element_type = address(string_);
    const struct {
        TypeRecord* type;
        std::uint32_t elements;
    } cases[] = {{nullptr, 1}, {nullptr, 5}, {nullptr, 700}, {of_strings, 3}, {of_strings, 400}};
    for (const auto& c : cases) {
        std::uint32_t table = table_new_(c.type);
        std::uint32_t empty = heap_stats().in_use - block_size(reinterpret_cast<const TableBody*>(table)->buckets);
        for (int round = 0; round < 3; ++round) {
            std::vector<std::uint32_t> slots;
            for (std::uint32_t k = 0; k < c.elements; ++k) {
                slots.push_back(table_slot(table, k * 8 + 8));
                if (!c.type) *reinterpret_cast<std::uint32_t*>(slots.back()) = k + 1;
            }
            for (std::uint32_t k = 0; k < c.elements; ++k) {
                ASSERT_EQ(table_slot(table, k * 8 + 8), slots[k]) << c.elements;
                ASSERT_TRUE(table_position_valid(slots[k]));
                if (c.type) {
                    EXPECT_GT(*reinterpret_cast<std::uint32_t*>(slots[k]), 0x100000u) << "an owned String";
                }
            }
            EXPECT_EQ(table_size(table), c.elements);
            table_clear(table);
            for (std::uint32_t at : slots) ASSERT_FALSE(table_position_valid(at)) << c.elements;
            EXPECT_EQ(table_size(table), 0u);
            // The grown bucket array stays; every element block is gone (owned values go through the
            // deletion services, which this fixture leaves out).
            std::uint32_t left = heap_stats().in_use - block_size(reinterpret_cast<const TableBody*>(table)->buckets);
            if (!c.type) {
                EXPECT_EQ(left, empty) << c.elements << " round " << round;
            }
        }
        std::uint32_t filled = table_slot(table, 8);
        table_release(table);
        EXPECT_FALSE(table_position_valid(filled));
        if (!c.type) {
            EXPECT_EQ(heap_stats().in_use, empty) << c.elements;
        }
    }
}

// The class of an object from its header; texts are C strings; anything else is none.
TEST_F(TableClass, ObjectClassesComeFromTheirHeaders)
{
    std::uint32_t table = table_new_();
    static std::uint32_t outside[4] = {0, address(table_type_), 0, 0};
    std::uint32_t text = reinterpret_cast<std::uint32_t>(name_intern("abc"));
    const struct {
        std::uint32_t address;
        std::uint32_t cls;
    } cases[] = {
        {table, address(table_type_)}, {text, types_.cstring}, {0x1000, 0}, {0, 0}, {address(&outside[2]), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(obj_class(c.address), c.cls) << std::hex << c.address;
        EXPECT_EQ(obj_class_or_undef(c.address), c.cls ? c.cls : types_.undef) << std::hex << c.address;
    }
    std::uint32_t& header = reinterpret_cast<std::uint32_t*>(table)[-1];
    std::uint32_t saved = header;
    header = TYPE_DELETED;
    EXPECT_EQ(obj_class(table), 0u);
    header = saved | 0x80000001u;
    obj_set_class(table, address(string_), 0);
    EXPECT_EQ(header, address(string_) | 0x80000001u) << "the flag bits stay";
    header = saved;

    reports_.clear();
    EXPECT_NE(run_guarded([] { obj_class_checked(0x1000); }), 0);
    EXPECT_NE(run_guarded([] { obj_class_checked(address(&outside[2])); }), 0);
    ASSERT_EQ(reports_.size(), 2u);
    EXPECT_NE(reports_[0].find("incorrect object address (00001000)"), std::string::npos) << reports_[0];
    EXPECT_NE(reports_[1].find("incorrect type address ("), std::string::npos) << reports_[1];
}

// The index word on a text key, the String made last, against table_text_slot (the C way) on a
// twin table: a missing key the word adds itself in the usual case (values need no object, the
// slab has room, no growth, the name's block cut from its class's chunk) gets the records the C way
// makes; any other case is the C word's.
class TextIndex : public TableClass {
protected:
    enum class Way { ADDED, C_MISSED, C_OTHER };
    void SetUp() override
    {
        TableClass::SetUp();
        names_init();
        word_ = builder_.build("[T");
        ASSERT_NE(word_, 0u) << builder_.error();
    }
    TypeRecord* table_of_(TypeRecord* element)
    {
        TypeRecord* type = type_new("T[String]", KIND_TABLE, TYPE_OBJECT | TYPE_CLASS | TYPE_ARRAY);
        type->key_type = address(string_);
        type->element_type = address(element);
        return type;
    }
    // The word on a new String of the text: the value's address, and the way it took (a key the
    // word adds itself never reaches the C word, which clears what the word left it). in_use_: the
    // heap's bytes in use as the word starts.
    std::uint32_t index_(std::uint32_t table, const std::string& text, Way& way)
    {
        constexpr std::uint32_t kUntouched = 0xA5A5A5A5;
        std::uint32_t key = string_new(int(text.size()), text.c_str());
        vyn_table_text_miss.key = vyn_table_text_miss.length = kUntouched;
        in_use_ = heap_stats().in_use;
        vyn_saved_dp = task_.dp_top;
        push_cell(table);
        push_cell(key);
        EXPECT_EQ(run_word(word_), 0) << text;
        in_use_ = heap_stats().in_use - in_use_;
        EXPECT_EQ(depth(), 1u) << text;
        way = vyn_table_text_miss.length == kUntouched ? Way::C_OTHER
              : vyn_table_text_miss.key == kUntouched  ? Way::ADDED
                                                       : Way::C_MISSED;
        vyn_table_text_miss.key = 0;
        return stack()[0];
    }
    static const TableElement* element_(std::uint32_t value_address)
    {
        return reinterpret_cast<const TableElement*>(value_address - offsetof(TableElement, value));
    }
    // Both tables alike: bucket count, the tail's count, and bucket by bucket the elements' keys,
    // kinds, types and values (owned objects by being there).
    static void expect_twins(std::uint32_t a, std::uint32_t b)
    {
        const auto* ta = reinterpret_cast<const TableBody*>(a);
        const auto* tb = reinterpret_cast<const TableBody*>(b);
        ASSERT_EQ(ta->count, tb->count);
        const auto* ba = reinterpret_cast<TableElement* const*>(ta->buckets);
        const auto* bb = reinterpret_cast<TableElement* const*>(tb->buckets);
        EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(ba + ta->count)[0], reinterpret_cast<const std::uint32_t*>(bb + tb->count)[0]);
        for (std::uint32_t i = 0; i < ta->count; ++i) {
            const TableElement* x = ba[i];
            const TableElement* y = bb[i];
            for (; x && y; x = x->next, y = y->next) {
                EXPECT_EQ(x->key, y->key) << "bucket " << i;
                EXPECT_EQ(x->kind, y->kind);
                EXPECT_EQ(x->type, y->type);
                EXPECT_EQ(x->high, y->high);
                EXPECT_EQ(x->value == 0, y->value == 0);
            }
            EXPECT_EQ(x, y) << "bucket " << i << ": one list is longer";
        }
    }
    // A name record the word made: the names pool's plain block of the class the C way takes, its
    // bucket's, found by the C find.
    static void expect_name_record(std::uint32_t name, const std::string& text)
    {
        const std::uint32_t record = name - offsetof(InternedName, chars);
        EXPECT_EQ(name_find_copy(text.data(), std::uint32_t(text.size())), reinterpret_cast<const char*>(name)) << text;
        EXPECT_EQ(obj_pool_id(record), std::uint32_t(vyn_name_records.pool)) << text;
        EXPECT_EQ(block_header(record)->cls, heap_small_class(12 + ((std::uint32_t(text.size()) + 4) & ~3u))) << text;
        EXPECT_EQ(reinterpret_cast<const char*>(name)[text.size()], 0) << text;
    }

    std::uint32_t word_ = 0;
    std::uint32_t in_use_ = 0;
};

// Texts of 1 to 20 characters: numbers in a width (so that a text is met once), and pairs of one
// length and name hash ("ac3K" and "adta") at every offset.
std::vector<std::string> index_texts(int n)
{
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) {
        std::string digits = std::to_string(i);
        std::size_t width = std::max<std::size_t>(digits.size(), 1 + std::size_t(i) % 20);
        texts.push_back(std::string(width - digits.size(), 'k') + digits);
    }
    for (std::size_t len = 4; len <= 20; ++len)
        for (std::size_t at = 0; at + 4 <= len; ++at)
            for (const char* block : {"ac3K", "adta"}) texts.push_back(std::string(at, 'x') + block + std::string(len - at - 4, 'y'));
    return texts;
}

TEST_F(TextIndex, AddsMissingKeysAsTheCWayAcrossGrowthForEachValueKind)
{
    const struct {
        const char* kind;
        TypeRecord* element;
        bool        word_adds;   // values need no object
    } cases[] = {
        {"Int32", type_new("Int32", KIND_INT32), true},
        {"Int64", type_new("Int64", KIND_INT64, TYPE_TWO_CELLS), true},
        {"String", string_, false},
    };
    const std::vector<std::string> texts = index_texts(3000);   // past the names' growth too
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TypeRecord* type = table_of_(c.element);
        const std::uint32_t a = table_new(address(type), TABLE_MIN_BUCKETS);
        const std::uint32_t b = table_new(address(type), TABLE_MIN_BUCKETS);
        int added = 0, missed = 0;
        for (int round = 0; round < 2; ++round) {   // made, then found
            for (std::size_t i = 0; i < texts.size(); ++i) {
                const std::string& text = texts[i];
                const bool fresh = !name_find_copy(text.data(), std::uint32_t(text.size()));
                const std::uint32_t plain = pool_record(vyn_name_records.pool)->plain_count;
                const std::uint32_t names = vyn_name_records.count;
                Way way;
                const std::uint32_t at = index_(a, text, way);
                const std::uint32_t want = table_text_slot(b, string_new(int(text.size()), text.c_str()));
                ASSERT_GT(at, 0x100000u) << text;
                EXPECT_EQ(element_(at)->key, element_(want)->key) << text;
                EXPECT_EQ(element_(at)->value == 0, element_(want)->value == 0) << text;
                if (round == 0 && way == Way::ADDED) {
                    ++added;
                    EXPECT_EQ(element_(at)->kind, TABLE_ELEMENT_KIND);
                    EXPECT_EQ(element_(at)->type, address(c.element));
                    EXPECT_EQ(element_(at)->value, 0u);
                    EXPECT_EQ(element_(at)->high, 0u);
                    if (fresh) {
                        expect_name_record(element_(at)->key, text);
                        EXPECT_EQ(in_use_, block_size(element_(at)->key - offsetof(InternedName, chars))) << text;
                        EXPECT_EQ(pool_record(vyn_name_records.pool)->plain_count, plain + 1) << text;
                        EXPECT_EQ(vyn_name_records.count, names + 1) << text;
                    }
                }
                if (way == Way::C_MISSED) ++missed;
                if (round == 1) {
                    EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(at), std::uint32_t(i + 1)) << text;
                }
                *reinterpret_cast<std::uint32_t*>(at) = *reinterpret_cast<std::uint32_t*>(want) = std::uint32_t(i + 1);
            }
            expect_twins(a, b);
        }
        EXPECT_EQ(table_size(a), texts.size());
        EXPECT_GT(reinterpret_cast<const TableBody*>(a)->count, TABLE_MIN_BUCKETS);
        if (c.word_adds) {
            EXPECT_GT(added, int(texts.size()) / 2);
            EXPECT_GT(missed, 0) << "slabs and growth are the C word's";
        } else {
            EXPECT_EQ(added, 0);
        }
    }
}

// A free block of the name's class is the C way's to take again; so is a class whose chunk is cut
// to its end. The word adds keys itself again once the class's free list is empty.
TEST_F(TextIndex, FreeBlocksAndFullChunksOfTheNamesClassGoTheCWay)
{
    const std::uint32_t a = table_new(address(table_of_(type_new("Int32", KIND_INT32))), TABLE_STD_BUCKETS);
    Way way;
    index_(a, "warm0", way);   // the String type met
    const int cls = heap_small_class(16);
    const std::uint32_t freed = pool_alloc_plain(vyn_name_records.pool, 16);
    pool_free(vyn_name_records.pool, freed, false);
    std::uint32_t at = index_(a, "abc", way);
    EXPECT_EQ(way, Way::C_MISSED);
    EXPECT_EQ(element_(at)->key - offsetof(InternedName, chars), freed);
    expect_name_record(element_(at)->key, "abc");
    at = index_(a, "abd", way);
    EXPECT_EQ(way, Way::ADDED);
    expect_name_record(element_(at)->key, "abd");
    while (vyn_heap_state.cut_next[cls] != vyn_heap_state.cut_end[cls]) pool_alloc_plain(vyn_name_records.pool, 16);
    at = index_(a, "abe", way);
    EXPECT_EQ(way, Way::C_MISSED);
    expect_name_record(element_(at)->key, "abe");
    // The new chunk's blocks the C way listed free are taken before the word cuts again.
    int keys = 4;
    do {
        const std::string text = "ab" + std::to_string(keys);
        at = index_(a, text, way);
        expect_name_record(element_(at)->key, text);
    } while (way != Way::ADDED && ++keys < 4096);
    EXPECT_EQ(way, Way::ADDED);
    EXPECT_EQ(table_size(a), std::uint32_t(keys + 1));
}

}  // namespace
}  // namespace vyn::test
