/*
 * Pins exact results for digit generation, floating-point classification, character searches, code
 * page 866 mapping, integer conversions and intrusive lists. Most checks are direct calls with
 * literal results, picked at the edges: ties, carries, out-of-range values, empty sets and
 * overlapping buffers. The list test instead runs one chain through append, sort, reverse and
 * find, so each step depends on the one before.
 */
#include "vyn/support/list_routines.h"
#include "vyn/support/text_routines.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(TextRoutines, DecimalDigits)
{
    // The value reads as 0.DIGITS times ten to exp, with the sign left out: 12345 gives "123" and
    // 5. Rounding may carry into a new digit, so 9.96 becomes "10" with 2, meaning 10.
    int exp = 0;
    EXPECT_STREQ(digits_total(3, &exp, 12345.0), "123");
    EXPECT_EQ(exp, 5);
    EXPECT_STREQ(digits_total(2, &exp, 9.96), "10");
    EXPECT_EQ(exp, 2);
    EXPECT_STREQ(digits_total(4, &exp, 0.0), "0000");
    EXPECT_EQ(exp, 0);
    EXPECT_STREQ(digits_total(3, &exp, -0.00123), "123");
    EXPECT_EQ(exp, -2);
    EXPECT_STREQ(digits_fixed(2, &exp, 3.14159), "314");
    EXPECT_EQ(exp, 1);
    // Two decimals of 99.999 round to 100.00, so the carry yields five digits and exp 3.
    EXPECT_STREQ(digits_fixed(2, &exp, 99.999), "10000");
    EXPECT_EQ(exp, 3);
    EXPECT_STREQ(digits_total(25, &exp, 1.0 / 3), "3333333333333333100000000");   // 17 from the value
    // One hundred decimals are asked for, but the digit text stops at 30.
    EXPECT_EQ(std::strlen(digits_fixed(100, &exp, 1.0)), 30u);
}

TEST(TextRoutines, Classification)
{
    EXPECT_EQ(classify_double(-0.0), REAL_ZERO);
    EXPECT_EQ(classify_double(DBL_MAX), REAL_NORMAL);
    EXPECT_EQ(classify_double(std::numeric_limits<double>::denorm_min()), REAL_DENORMAL);
    EXPECT_EQ(classify_double(std::numeric_limits<double>::infinity()), REAL_INFINITY);
    EXPECT_EQ(classify_double(std::numeric_limits<double>::quiet_NaN()), REAL_QUIET_NAN);
    // An all-ones exponent with the top fraction bit clear and another set is a signalling NaN.
    // Passing bits avoids a floating-point load that could quieten it.
    EXPECT_EQ(classify_float_bits(0x7F800001u), REAL_SIGNALLING_NAN);
    EXPECT_EQ(classify_double_bits(0x7FF8000000000000ull), REAL_QUIET_NAN);
    EXPECT_EQ(classify_float(1.0f), REAL_NORMAL);
}

TEST(TextRoutines, CharactersAndSearches)
{
    EXPECT_FALSE(is_digit_in_base('8', 8));
    EXPECT_TRUE(is_digit_in_base('f', 16));
    EXPECT_FALSE(is_digit_in_base('g', 16));
    EXPECT_TRUE(is_digit_in_base('Z', 36));
    EXPECT_TRUE(is_upper_866(0x85));
    EXPECT_FALSE(is_upper_866(0xA5));
    const char* t = "  x";
    EXPECT_EQ(find_first_not_of(t, t + 3, " "), t + 2);
    // No character belongs to an empty set, so the first one already qualifies.
    EXPECT_EQ(find_first_not_of(t, t + 3, ""), t);
    // The end pointer is exclusive: the 'x' just past this range must not be found.
    EXPECT_EQ(find_first_not_of(t, t + 2, " "), nullptr);
    EXPECT_EQ(find_first_of(t, t + 3, "yx"), t + 2);
    EXPECT_EQ(find_first_of(t, t + 2, "x"), nullptr);
    // Lower case lies in two ranges at different distances from upper case: 0xA1 drops by 0x20,
    // 0xE1 by 0x50.
    char up[] = "ab\xA1\xE1";
    EXPECT_STREQ(upper_case_866(up), "AB\x81\x91");
}

TEST(TextRoutines, CodePageCopiesRoundTripLetters)
{
    char oem[65], ansi[65], back[65];
    // Covers the 64 codes 0xC0 to 0xFF; the arrays have one more byte for the terminator.
    for (int i = 0; i < 64; ++i) ansi[i] = static_cast<char>(0xC0 + i);
    ansi[64] = 0;
    ansi_to_oem(oem, ansi);
    oem_to_ansi(back, oem);
    EXPECT_STREQ(back, ansi);
    EXPECT_EQ(static_cast<unsigned char>(oem[0]), 0x80);
    char box[] = "\xB3\xC4\xF0";
    // Source and destination are the same buffer, so the conversion must work in place.
    oem_to_ansi(box, box);
    EXPECT_STREQ(box, "|\xC4\xB8");
}

TEST(TextRoutines, NumbersAndConversions)
{
    EXPECT_STREQ(number_right_aligned(42, 5, 10, 0), "   42");
    EXPECT_STREQ(number_right_aligned(255, 0, 16, 0x2000), "FF");
    // An excessive width is clipped to what fits in the buffer beside the terminator.
    EXPECT_EQ(std::strlen(number_right_aligned(1, 10000, 10, 0)), size_t(TEXT_BUFFER_SIZE - 1));
    int64_t v = 0;
    double_to_int64(&v, -2.7);
    EXPECT_EQ(v, -2);
    // Values out of range give the most negative integer, not a clamped maximum.
    double_to_int64(&v, 1e30);
    EXPECT_EQ(v, INT64_MIN);
    double d = 5.9;
    // The integer overwrites the double's own eight bytes, and memcpy then reads them without
    // breaking aliasing rules.
    double_to_int64_at(reinterpret_cast<int64_t*>(&d), &d);
    std::memcpy(&v, &d, sizeof v);
    EXPECT_EQ(v, 5);
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(double_round_to_int32(2.5), 2);
    EXPECT_EQ(double_round_to_int32(3.5), 4);
    EXPECT_EQ(float_to_int32(-7.9f), -7);
    EXPECT_EQ(float_to_int32(3e9f), INT32_MIN);
    // Adding 1 must carry out of the low 32 bits.
    uint64_t u = 0xFFFFFFFFull;
    u64_add(&u, 1);
    EXPECT_EQ(u, 0x100000000ull);
    u64_mul(&u, 3);
    EXPECT_EQ(u, 0x300000000ull);
    int64_from_int8(&v, -3);
    EXPECT_EQ(v, -3);
    int64_from_uint16(&v, 0xFFFF);
    EXPECT_EQ(v, 0xFFFF);
    // This needs 63 significant bits, more than a double holds, so a detour through double would
    // lose the final 1.
    int64_t big = (1ll << 62) + 1;
    EXPECT_EQ(int64_to_real(&big), static_cast<long double>(big));
    char buf[8] = "abcdef";
    // The ranges overlap by four bytes; copying forwards would smear the first 'a' over the rest.
    copy_backwards(buf + 1, buf, 5);
    EXPECT_STREQ(buf, "aabcde");
}

struct Item {
    // Must stay the first member, because the list code's node pointers are cast straight back to
    // Item.
    RxListNode link;
    int key, order;
};

int by_key(const RxListNode* a, const RxListNode* b)
{
    return reinterpret_cast<const Item*>(a)->key - reinterpret_cast<const Item*>(b)->key;
}

TEST(ListRoutines, StableSortReverseAppendFind)
{
    std::vector<Item> items;
    const int keys[] = {3, 1, 2, 1, 3, 0, 2, 1};
    for (int i = 0; i < 8; ++i) items.push_back({{nullptr}, keys[i], i});
    RxListNode* head = nullptr;
    // Linking waits until the vector is full, since growth would move the items and leave dangling
    // links.
    for (Item& it : items) list_append(&head, &it.link);
    list_merge_sort(&head, by_key);
    std::string order;
    for (RxListNode* n = head; n; n = n->next) {
        const Item* it = reinterpret_cast<const Item*>(n);
        order += std::to_string(it->key) + ":" + std::to_string(it->order) + " ";
    }
    // Equal keys keep their insertion order: key 1 appears as 1, 3, 7.
    EXPECT_EQ(order, "0:5 1:1 1:3 1:7 2:2 2:6 3:0 3:4 ");
    list_reverse(&head);
    EXPECT_EQ(reinterpret_cast<Item*>(head)->order, 4);
    EXPECT_EQ(list_find(head, &items[5].link), &items[5].link);
    Item stray{{nullptr}, 9, 9};
    EXPECT_EQ(list_find(head, &stray.link), nullptr);
}

}  // namespace
