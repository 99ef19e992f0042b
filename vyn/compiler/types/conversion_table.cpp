// The table is built by the compiler from the rules of each family of kinds; the rows the compiler
// depends on are pinned by the tests.
#include "vyn/compiler/types/conversion_table.h"

#include <bit>
#include <cstring>

namespace vyn {

namespace {

// Answers how a value of one type kind converts to, is stored in or combines with another, from a
// 47 by 47 table computed at compile time. The entry for a pair lies at target * 47 + source.
// make_ fills it by testing families of kinds in a fixed order, with small helpers choosing the
// word codes, while io_ fills the last column with a kind's I/O words in the same 20 bytes.
// conversion_entry and io_words only read the finished constant, so callers need no set-up and no
// order of calls.
enum : int {
    K_UNDEF = 0, K_BIT = 1, K_UINT8 = 2, K_INT8 = 3, K_UINT16 = 4, K_INT16 = 5, K_UINT32 = 6,
    K_INT32 = 7, K_UINT64 = 8, K_INT64 = 9, K_UCHAR = 10, K_CHAR = 11, K_BOOL8 = 12, K_BOOL = 13,
    K_ENUM = 14, K_FLOAT = 15, K_DOUBLE = 16, K_DISCR = 17, K_UNIV = 18, K_UNIV64 = 19, K_VOID = 20,
    K_PTR = 21, K_CSTRING = 22, K_STRING = 23, K_ARRAY = 24, K_BITSET = 29, K_TYPE = 30, K_CLASS = 31,
    K_LIST = 32, K_TABLE = 33, K_TEXT_FILE = 34, K_BIN_FILE = 35, K_FNC_PTR = 36, K_METH_PTR = 37,
    K_TASK = 38, K_LOG_VAR = 39, K_ARITH = 43,
};


constexpr bool is_int_(int k) { return (k >= K_BIT && k <= K_ENUM) || k == K_DISCR; }
constexpr bool is_float_(int k) { return k == K_FLOAT || k == K_DOUBLE; }
constexpr bool is_number_(int k) { return is_int_(k) || is_float_(k); }
constexpr bool is_text_(int k) { return k == K_CSTRING || k == K_STRING; }

// Bits of an integer kind.
constexpr int width_(int k)
{
    // The default of 32 covers K_BOOL, K_ENUM and K_DISCR, but it also answers for kinds that are
    // no integers, K_DOUBLE among them. Callers therefore sort out real kinds before they ask.
    switch (k) {
    case K_BIT: case K_UINT8: case K_INT8: case K_UCHAR: case K_CHAR: case K_BOOL8: return 8;
    case K_UINT16: case K_INT16: return 16;
    case K_UINT64: case K_INT64: return 64;
    default: return 32;
    }
}
constexpr bool unsigned_(int k)
{
    // K_BOOL counts as unsigned, while K_BIT, K_BOOL8, K_ENUM and K_DISCR take the signed words.
    return k == K_UINT8 || k == K_UINT16 || k == K_UINT32 || k == K_UINT64 || k == K_UCHAR || k == K_BOOL;
}
// Kinds whose value fills two 32-bit cells, so that moving one to or from a one-cell kind needs a
// word that changes the cell count.
constexpr bool two_word_(int k) { return k == K_UINT64 || k == K_INT64 || k == K_DOUBLE || k == K_UNIV64; }

// Every pointer, string, array, class, file, function and task kind.
constexpr bool pointer_like_(int k) { return (k >= K_PTR && k <= K_BITSET) || (k >= K_CLASS && k <= K_TASK); }
// Object kinds an integer holds only by an explicit or implicit cast.
constexpr bool object_like_(int k) { return (k >= K_ARRAY && k <= K_BITSET) || k == K_CLASS || k == K_LIST || k == K_TEXT_FILE || k == K_BIN_FILE || k == K_TASK; }

constexpr std::uint32_t store_of_(int t)
{
    if (t == K_VOID) return 0;
    // A Bit variable is a byte: the bit store takes an array and an index (assignments to an
    // element of a bit array choose it).
    if (t == K_BIT) return W_W08_AS;
    // Integers are settled by width first; the two-word test below is then left with K_DOUBLE and
    // K_UNIV64.
    if (is_int_(t)) {
        int w = width_(t);
        return w == 8 ? W_W08_AS : w == 16 ? W_W16_AS : w == 64 ? W_W64_AS : W_W32_AS;
    }
    if (two_word_(t)) return W_W64_AS;
    if (t == K_STRING) return W_STR_AS;
    if (t == K_LOG_VAR) return W_LOG_VAR_AS;
    return W_W32_AS;
}

// Integer or real source to an integer target of the width.
constexpr std::uint32_t to_int_word_(int s, int target_width)
{
    if (s == K_FLOAT) return target_width == 64 ? W_FLT_W64 : W_FLT_W32;
    if (s == K_DOUBLE) return target_width == 64 ? W_DBL_W64 : W_DBL_W32;
    int w = width_(s);
    bool u = unsigned_(s);
    // Expects a source narrower than 64 bits: make_ answers equal widths itself, and a 64-bit
    // source would get the word for 32 bits here.
    if (target_width == 64) {
        if (w == 8) return u ? W_W08_W64 : W_I08_I64;
        if (w == 16) return u ? W_W16_W64 : W_I16_I64;
        return u ? W_W32_W64 : W_I32_I64;
    }
    if (w == 64) return W_W64_W32;
    // K_INT32 to K_INT16 is 32 > 16 and gives W_TO_W16. A narrower source widens by its own sign,
    // not the target's: K_UINT8 to K_INT32 gives W_W08_W32, K_INT8 gives W_I08_I32. The final 1
    // means that the value passes unchanged.
    if (w > target_width) return target_width == 8 ? W_TO_W08 : W_TO_W16;
    if (w == 8) return u ? W_W08_W32 : W_I08_I32;
    if (w == 16) return u ? W_W16_W32 : W_I16_I32;
    return 1;
}

constexpr std::uint32_t to_real_word_(int s, bool dbl)
{
    // A real source ignores dbl: make_ has already answered equal kinds, so K_FLOAT can only be
    // going to K_DOUBLE and the reverse.
    if (s == K_FLOAT) return W_FLT_DBL;
    if (s == K_DOUBLE) return W_DBL_FLT;
    int w = width_(s);
    std::uint32_t base = w == 8 ? W_W08_FLT : w == 16 ? W_W16_FLT : w == 64 ? W_W64_FLT : W_W32_FLT;
    // Relies on each DBL code following its FLT code in the header: K_INT16 to K_DOUBLE is 72 + 1
    // = 73, W_W16_DBL. Renumbering one without the other breaks this.
    return dbl ? base + 1 : base;
}

// A Univ value is one cell: to a two-word kind it widens as an Int32 does.
constexpr std::uint32_t from_univ_word_(int t)
{
    if (!two_word_(t)) return 1;
    return t == K_DOUBLE ? to_real_word_(K_INT32, true) : to_int_word_(K_INT32, 64);
}

constexpr std::uint32_t from_text_word_(int t)
{
    if (t == K_FLOAT) return W_S_FLT;
    if (t == K_DOUBLE) return W_S_DBL;
    int w = width_(t);
    return w == 8 ? W_S_W08 : w == 16 ? W_S_W16 : w == 64 ? W_S_W64 : W_S_W32;
}

// A number to a String; the CString word follows it.
constexpr std::uint32_t to_string_word_(int s)
{
    // Signedness chooses the word from 32 bits up only. Each code returned here must be followed
    // directly by its CString counterpart, because make_ adds 1: K_INT16 gives 93 for a String and
    // 94 for a CString.
    if (s == K_FLOAT) return W_F_S;
    if (s == K_DOUBLE) return W_D_S;
    int w = width_(s);
    if (w == 8) return W_I08_S;
    if (w == 16) return W_I16_S;
    if (w == 64) return unsigned_(s) ? W_W64_S : W_I64_S;
    return unsigned_(s) ? W_W32_S : W_I32_S;
}

constexpr std::uint8_t operation_(int l, int r)
{
    if (l == K_VOID || r == K_VOID || l >= CONVERSION_IO_COLUMN || r >= CONVERSION_IO_COLUMN) return OPERATION_NONE;
    // Equal kinds keep their kind before any widening: two K_INT8 operands give K_INT8, while
    // K_INT8 with K_INT16 falls through to K_INT32.
    if (l == r) return static_cast<std::uint8_t>(l);
    if (is_number_(l) && is_number_(r)) {
        if (l == K_DOUBLE || r == K_DOUBLE) return K_DOUBLE;
        if (l == K_FLOAT || r == K_FLOAT) return K_FLOAT;
        // A full-width unsigned operand makes the operation unsigned, so that a UInt32 above
        // 2147483647 compares and divides as itself against a signed value.
        bool u = unsigned_(l) && unsigned_(r);
        // K_UINT32 with K_INT64 gives K_INT64, since neither side is K_UINT64 and not both are
        // unsigned. K_UINT8 with K_UINT16 gives K_UINT32, but K_UINT8 with K_INT16 gives K_INT32.
        if (width_(l) == 64 || width_(r) == 64) return u || l == K_UINT64 || r == K_UINT64 ? K_UINT64 : K_INT64;
        return u || l == K_UINT32 || r == K_UINT32 ? K_UINT32 : K_INT32;
    }
    if (l == K_UNDEF || l == K_UNIV) return static_cast<std::uint8_t>(r);
    if (r == K_UNDEF || r == K_UNIV) return static_cast<std::uint8_t>(l);
    // Operand order matters between numbers and text, where the left side decides: K_INT32 with
    // K_STRING gives K_INT32, and the other way round K_STRING.
    if (is_number_(l) && is_text_(r)) return static_cast<std::uint8_t>(l);
    if (is_text_(l) && is_text_(r)) return K_STRING;
    if (is_text_(l) && is_number_(r)) return static_cast<std::uint8_t>(l);
    if ((l == K_PTR && is_int_(r)) || (is_int_(l) && r == K_PTR)) return K_PTR;
    return OPERATION_NONE;
}

// Leaves operation and alternate alone; make_ sets the first before calling this and the second
// after.
constexpr void set_(ConversionEntry& e, std::uint32_t compat, std::uint32_t conversion, std::uint32_t store, bool implicit = false)
{
    e.compatibility = compat;
    e.conversion = conversion;
    e.store = store;
    e.flags = implicit ? CONVERSION_IMPLICIT : 0;
}

constexpr ConversionEntry make_(int t, int s)
{
    // Starts out as a refusal, so a pair that no branch sets stays incompatible with no word and
    // no store. The operation is independent of that: K_PTR with K_INT64 combines to K_PTR
    // although the pair cannot be assigned. The first matching branch decides, so void, equal and
    // untyped kinds must stay ahead of the family rules.
    ConversionEntry e{COMPAT_INCOMPATIBLE, 0, 0, 0, operation_(t, s), 0, 0};
    std::uint32_t store = store_of_(t);
    if (t == K_VOID || s == K_VOID) {
        if (t == s) set_(e, COMPAT_EXACT, 1, 0);
    } else if (t == s) {
        set_(e, COMPAT_EXACT, 1, store);
    } else if (s == K_UNDEF || s == K_UNIV) {
        set_(e, COMPAT_UNTYPED, s == K_UNIV ? from_univ_word_(t) : 1u, store);
    } else if (t == K_UNDEF || t == K_UNIV) {
        // The target holds one cell, so a two-word number is cut down first: K_INT64 by W_W64_W32,
        // K_DOUBLE by W_DBL_W32.
        if (two_word_(s)) set_(e, COMPAT_CONVERSION, is_int_(s) ? std::uint32_t(W_W64_W32) : s == K_DOUBLE ? std::uint32_t(W_DBL_W32) : 1u, W_W32_AS);
        else set_(e, COMPAT_COMPATIBLE, 1, W_W32_AS);
    } else if (t == K_UNIV64) {
        set_(e, COMPAT_COMPATIBLE, is_int_(s) && width_(s) < 64 ? to_int_word_(s, 64) : 1u, W_W64_AS);
    } else if (t == K_LOG_VAR) {
        set_(e, COMPAT_COMPATIBLE, 1, W_LOG_VAR_AS);
    } else if (t == K_ARITH) {
        // The value is passed unconverted, so the source's size picks the store: K_DOUBLE takes
        // W_W64_AS, K_INT16 takes W_W32_AS.
        if (s >= K_BIT && s <= K_UNIV64) set_(e, COMPAT_COMPATIBLE, 1, two_word_(s) ? W_W64_AS : W_W32_AS);
    } else if (is_int_(t)) {
        int tw = width_(t);
        if (is_int_(s)) {
            int sw = width_(s);
            // Equal widths need no word, and only a change of sign is marked: K_INT32 to K_UINT32
            // is COMPAT_SAME_SIZE, K_INT32 to K_ENUM is COMPAT_COMPATIBLE. Narrowing further down
            // names a word but store 0, so K_INT32 to K_INT16 can be converted but is not
            // assignable by this entry.
            if (sw == tw) set_(e, unsigned_(s) != unsigned_(t) ? COMPAT_SAME_SIZE : COMPAT_COMPATIBLE, 1, store);
            else if (sw < tw) set_(e, COMPAT_COMPATIBLE, to_int_word_(s, tw), store);
            // A truth value fits the narrow truth kind.
            else if (t == K_BOOL8 && s == K_BOOL) set_(e, COMPAT_COMPATIBLE, to_int_word_(s, tw), store);
            else set_(e, COMPAT_CONVERSION, to_int_word_(s, tw), 0);
        } else if (is_float_(s)) {
            // As with narrowing, a real value has a conversion word but no store, while the text
            // sources below get both.
            set_(e, COMPAT_CONVERSION, to_int_word_(s, tw), 0);
        } else if (is_text_(s)) {
            set_(e, COMPAT_CONVERSION, from_text_word_(t), store, true);
        } else if (tw == 32 && s == K_PTR) {
            set_(e, COMPAT_CONVERSION, 1, store, true);
        } else if (tw == 32 && object_like_(s)) {
            // The compatibility still says no; the word, the store and the implicit flag are there
            // for a caller that allows the cast. A check of compatibility alone refuses the pair.
            set_(e, COMPAT_INCOMPATIBLE, 1, store, true);
        }
    } else if (is_float_(t)) {
        // Float to double is the one compatible pair; every other number counts as a conversion,
        // such as K_INT32 to K_DOUBLE by W_W32_DBL.
        if (is_number_(s)) set_(e, t == K_DOUBLE && s == K_FLOAT ? COMPAT_COMPATIBLE : COMPAT_CONVERSION, to_real_word_(s, t == K_DOUBLE), store);
        else if (is_text_(s)) set_(e, COMPAT_CONVERSION, from_text_word_(t), store, true);
    } else if (t == K_CSTRING) {
        // A number becomes a CString with the implicit flag set, whereas the String target below
        // leaves the flag clear.
        if (is_number_(s)) set_(e, COMPAT_CONVERSION, to_string_word_(s) + 1, store, true);
        else if (s == K_STRING) set_(e, COMPAT_COMPATIBLE, W_S_Z, store);
        else if (s == K_PTR) set_(e, COMPAT_COMPATIBLE, 1, store);
    } else if (t == K_STRING) {
        if (is_number_(s)) set_(e, COMPAT_CONVERSION, to_string_word_(s), store);
        else if (s == K_CSTRING) set_(e, COMPAT_COMPATIBLE, W_C_Z, store);
    } else if (t == K_PTR) {
        if (s == K_INT32 || s == K_UINT32) set_(e, COMPAT_CONVERSION, 1, store, true);
        else if (pointer_like_(s)) set_(e, COMPAT_COMPATIBLE, 1, store);
    } else if (t == K_TYPE) {
        if (is_text_(s)) set_(e, COMPAT_CONVERSION, W_S_TYP, store, true);
    } else if (t == K_FNC_PTR || t == K_METH_PTR) {
        // Text converts to K_FNC_PTR only; K_METH_PTR accepts no text.
        if (s == K_PTR) set_(e, COMPAT_COMPATIBLE, 1, store);
        else if (t == K_FNC_PTR && is_text_(s)) set_(e, COMPAT_CONVERSION, W_S_FNC, store, true);
    } else if (t == K_CLASS) {
        if (s == K_PTR) set_(e, COMPAT_COMPATIBLE, 1, store);
        else if (s == K_INT32 || s == K_UINT32) set_(e, COMPAT_INCOMPATIBLE, 1, store, true);
        // Strings, arrays and tables pass as they are where a universal class takes them; the
        // compatibility and the store are decided by the class rules.
        else if (is_text_(s) || (s >= K_ARRAY && s <= K_BITSET) || s == K_TABLE) set_(e, COMPAT_INCOMPATIBLE, 1, 0);
    } else if (pointer_like_(t)) {
        // What is left here are arrays, sets, lists, tables, files and tasks, which take nothing
        // but a plain pointer from another kind.
        if (s == K_PTR) set_(e, COMPAT_COMPATIBLE, 1, store);
    }
    // Runs after all branches, so both fields agree in every entry made here, refused ones
    // included.
    e.alternate = e.conversion;
    return e;
}

constexpr IoWords io_(int k)
{
    IoWords w{0, 0, 0, 0, 0};
    if (is_int_(k) || is_float_(k)) {
        int bits = is_float_(k) ? (k == K_DOUBLE ? 64 : 32) : width_(k);
        w.bin_write = bits == 8 ? 128 : bits == 16 ? 129 : bits == 64 ? 131 : 130;
        // Each binary read code lies 7 above its write code, here 128 to 131 against 135 to 138;
        // the text, array and task codes below keep the same distance.
        w.bin_read = w.bin_write + 7;
        bool u = unsigned_(k);
        if (k == K_FLOAT) { w.text_write = 149; w.text_read = 161; w.string_write = 173; }
        else if (k == K_DOUBLE) { w.text_write = 150; w.text_read = 162; w.string_write = 174; }
        else if (k == K_BOOL || k == K_BOOL8) { w.text_write = 152; w.text_read = k == K_BOOL ? 164 : 165; w.string_write = 176; }
        else if (bits == 64) { w.text_write = u ? 147 : 148; w.text_read = u ? 159 : 160; w.string_write = u ? 171 : 172; }
        else {
            // Writing as text depends on the sign alone, reading on the width too. K_INT16 ends up
            // with bin_write 129, bin_read 136, text_write 146, text_read 156 and string_write
            // 170.
            w.text_write = u ? 145 : 146;
            w.string_write = u ? 169 : 170;
            w.text_read = bits == 8 ? (u ? 153 : 154) : bits == 16 ? (u ? 155 : 156) : (u ? 157 : 158);
        }
    } else if (is_text_(k)) {
        w = {132, 139, 151, 163, 175};
    } else if (k >= K_ARRAY && k <= K_BITSET) {
        // Arrays and tasks have binary words only; their text and string fields stay 0, meaning
        // none.
        w.bin_write = 133;
        w.bin_read = 140;
    } else if (k == K_TASK) {
        w.bin_write = 134;
        w.bin_read = 141;
    }
    return w;
}

struct Table {
    ConversionEntry entries[CONVERSION_KINDS * CONVERSION_KINDS] = {};
    constexpr Table()
    {
        for (int t = 0; t < CONVERSION_KINDS; ++t) {
            for (int s = 0; s < CONVERSION_IO_COLUMN; ++s) entries[t * CONVERSION_KINDS + s] = make_(t, s);
            // The last column holds IoWords bytes in a ConversionEntry slot, which works because
            // both are 20 bytes. Read as a conversion, the slot would give meaningless fields.
            entries[t * CONVERSION_KINDS + CONVERSION_IO_COLUMN] = std::bit_cast<ConversionEntry>(io_(t));
        }
    }
};

// Built by the compiler: a run starts with the finished table.
constexpr Table kTable;

const Table& table_() { return kTable; }

// Has static lifetime, so conversion_entry can hand out a reference to it just as it does for
// table entries.
const ConversionEntry kRefused{COMPAT_INCOMPATIBLE, 0, 0, 0, OPERATION_NONE, 0, 0};

}  // namespace

const ConversionEntry& conversion_entry(int target, int source)
{
    // The bound is 46, not 47, which keeps the I/O column from being read as a conversion. The
    // reference returned stays valid for the whole run.
    if (target < 0 || source < 0 || target >= CONVERSION_IO_COLUMN || source >= CONVERSION_IO_COLUMN) return kRefused;
    return table_().entries[target * CONVERSION_KINDS + source];
}

IoWords io_words(int kind)
{
    IoWords io{0, 0, 0, 0, 0};
    // The bytes are copied out because reading the slot through an IoWords pointer would break the
    // aliasing rules. A kind out of range leaves all five words 0.
    if (kind >= 0 && kind < CONVERSION_IO_COLUMN) std::memcpy(&io, &table_().entries[kind * CONVERSION_KINDS + CONVERSION_IO_COLUMN], sizeof io);
    return io;
}

}  // namespace vyn
