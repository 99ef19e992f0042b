/*
 * Holds the constant tables for basic types, macros, aliases and operator attributes, and spells
 * runtime word names. A name starts as a template with two underscores after its first character;
 * the token kind picks the template, and type kinds pick the letters that replace the underscores.
 * The public name functions check their ranges, then reach fill_ directly or through from_.
 * Composed names share one static buffer, so text that must outlast the next composed name has to
 * be copied.
 */
#include "vyn/compiler/types/type_letters.h"

#include <cstring>

namespace vyn {

namespace {

// Position equals kind only up to 41: with 42 and 44 left out, $Arith (43) sits at index 42 and
// $Error (45) at index 43. Look a kind up by its field, not by subscript.
const BasicTypeEntry kBasic[] = {
    {0, "Undef", 0x11C00000, -1, "Ud"},     {1, "Bit", 0x01C00000, -1, "Bt"},
    {2, "UInt8", 0x01C00000, -1, "U8"},     {3, "Int8", 0x01C00000, -1, "I8"},
    {4, "UInt16", 0x01C00000, -1, "Uw"},    {5, "Int16", 0x01C00000, -1, "Iw"},
    {6, "UInt32", 0x01C00000, -1, "Ui"},    {7, "Int32", 0x01C00000, -1, "Ii"},
    {8, "UInt64", 0x01C02000, -1, "Ul"},    {9, "Int64", 0x01C02000, -1, "Il"},
    {10, "UChar", 0x01C00000, -1, "Uc"},    {11, "Char", 0x01C00000, -1, "Ch"},
    {12, "Bool8", 0x01C00000, -1, "B8"},    {13, "Bool", 0x01C00000, -1, "Bo"},
    {14, "$Enum", 0x01C00000, -1, "En"},    {15, "Float", 0x01800000, -1, "Fl"},
    {16, "Double", 0x01802000, -1, "Db"},   {17, "$Discr", 0x01E00000, -1, nullptr},
    {18, "Univ", 0x11810000, -1, "Un"},     {19, "Univ64", 0x01802000, -1, "U6"},
    {20, "Void", 0, -1, "Vd"},              {21, "Ptr", 0x11010000, 18, "Pt"},
    {22, "CString", 0x03000000, 11, "Cs"},  {23, "String", 0x03010000, 11, "St"},
    {24, "Array", 0x13010000, 18, "Ar"},    {25, "TypeArray", 0x03010000, 30, "Tp"},
    {26, "Rest32", 0x03010000, 18, "Ri"},   {27, "Rest64", 0x03010000, 19, "Rl"},
    {28, "Set", 0x03010000, 18, "Se"},      {29, "BitSet", 0x03010000, 1, "Bs"},
    {30, "Type", 0x19000000, -1, "Ty"},     {31, "Any", 0x19010000, -1, "An"},
    {32, "List", 0x11010000, 18, "Li"},     {33, "Table", 0x19010000, 18, "Tb"},
    {34, "TextFile", 0x01000000, -1, "Tf"}, {35, "BinFile", 0x01000000, -1, "Bf"},
    {36, "FncPtr", 0x00804000, -1, "Fn"},   {37, "MethPtr", 0x00808000, -1, "Me"},
    {38, "Task", 0x01000000, -1, "Ts"},     {39, "LogVar", 0x10010000, 18, "Lv"},
    {40, "Left", 0, -1, nullptr},           {41, "Right", 0, -1, nullptr},
    {43, "$Arith", 0x01A00000, -1, nullptr}, {45, "$Error", 0x01800000, -1, nullptr},
};

// One character per kind, subscripted directly by kind, so the three strings must stay
// BASIC_KIND_COUNT characters long. Kind 7 (Int32) reads 'I' here, 's' in kSign and 'F' in kFloat;
// kind 16 (Double) reads 'D', '_' and 'D'.
const char kOperand[] = "ICCCHHIILLCCCIIFDIILIPZSAAPPEEPPKTIIIIIIIIIIII";
// Tells apart kinds that share an operand letter: UInt32 and Int32 are both 'I' there but give 'u'
// and 's' here.
const char kSign[]    = "suususususussss__sssuuuuuuuuuuuuuuuuuuuuuuuss_";
// Used for the math words: Int64 and UInt64 select 'D' along with Double, while Int32 selects 'F'
// along with Float.
const char kFloat[]   = "FFFFFFFFDDFFFFFFDFFDFFFFFFFDFFFFFFFFFFFFFFFFFF";

// sign says whether the second underscore takes the signedness letter. Without it one word serves
// signed and unsigned kinds, as "+I_" does for both Int32 and UInt32.
struct Template {
    const char* text;
    bool        sign;
};

// Token kinds 1..24.
const Template kOperators[] = {
    {"$__GT", true},   {"$__GE", true},   {"$__EQ", false},   {"$__NE", false},  {"$__LE", true},
    {"$__LT", true},   {"+__", false},    {"-__", false},     {"*__", false},    {"/__", true},
    {"%__", true},     {"$__NEG", false}, {"$__>>", true},    {"$__<<", false},  {"$__BOR", false},
    {"$__BAND", false}, {"$__BXOR", false}, {"$__BNOT", false}, {"$__LOR", false}, {"$__LAND", false},
    {"$__LNOT", false}, {"$__LNOT_ACC", false}, {"$__ABS", true}, {"$__IN", true},
};
// Token kinds 26..35, plain and through a typed destination.
const Template kAssign[] = {
    {"$__+=", false}, {"$__-=", false}, {"$__*=", false}, {"$__/=", true}, {"$__%=", true},
    {"$__|=", false}, {"$__&=", false}, {"$__^=", false}, {"$__>>=", true}, {"$__<<=", false},
};
// Row order must match kAssign, as both are subscripted by token kind minus 26. The two shift rows
// have no '=' before the 'T', unlike the other eight.
const Template kAssignTyped[] = {
    {"$__+=T", false}, {"$__-=T", false}, {"$__*=T", false}, {"$__/=T", true}, {"$__%=T", true},
    {"$__|=T", false}, {"$__&=T", false}, {"$__^=T", false}, {"$__>>T", true}, {"$__<<T", false},
};
// Subscripted by token kind minus TOKEN_MATH_FIRST, so the five rows must follow the token order.
const char* const kMath[] = {"$__SIN", "$__COS", "$__TAN", "$__SQRT", "$__ATAN"};
const char* const kIter[] = {"$__FIRST", "$__NEXT", "$__CONT"};
// Token kinds 39..48; "diff" is the difference word.
const char* const kFixed[] = {"-E_", "$E_AND", "+E_", "$E_DEL", "$COMP_GT", "$COMP_GE", "$COMP_EQ",
                              "$COMP_NE", "$COMP_LE", "$COMP_LT"};

// Bodies are text, numbers included. C_FNC and VYN_FNC have a single blank as their body, not an
// empty string.
const MacroEntry kMacros[] = {
    {"VYN", "1"}, {"__VYN__", "1"}, {"NDEBUG", "1"}, {"NORM", "0"}, {"ERR", "-1"},
    {"err_NOT_FOUND", "-4"}, {"err_DIV_ZERO", "-71"}, {"err_ZERO_DIV", "-71"}, {"err_NULL", "-69"},
    {"BytePtr", "UInt8Ptr"}, {"ByteList", "UInt8List"}, {"UIntPtr", "UInt32Ptr"},
    {"UIntList", "UInt32List"}, {"IntPtr", "Int32Ptr"}, {"IntList", "Int32List"}, {"Wo8", "UInt8"},
    {"Wo16", "UInt16"}, {"Wo32", "UInt32"}, {"Wo64", "UInt64"}, {"CStr", "CString"}, {"Str", "String"},
    {"str_exec", "exec"}, {"operator", "op"}, {"Head", "@"}, {"Tail", "<"}, {"C_FNC", " "},
    {"VYN_FNC", " "},
};

// The right-hand names must match names in kBasic exactly, since an alias refers to its type by
// text rather than by kind.
const AliasEntry kAliases[] = {
    {"byte", "UInt8"}, {"Byte", "UInt8"}, {"char", "Char"}, {"SChar", "Char"}, {"int", "Int32"},
    {"Int", "Int32"}, {"uint", "UInt32"}, {"UInt", "UInt32"}, {"int64", "Int64"}, {"uint64", "UInt64"},
    {"bool", "Bool"}, {"float", "Float"}, {"double", "Double"}, {"LongDouble", "Double"},
    {"TxtFile", "TextFile"}, {"Rest", "Rest32"}, {"Raw", "Univ"}, {"Class", "Any"},
};

// Synonyms carry the same value and different attributes use different single bits, so a set of
// them fits in one word by OR. postfix takes the top bit, which needs the unsigned type.
const AttributeEntry kAttributes[] = {
    {"left", 0x1}, {"right", 0x2}, {"noassoc", 0x4}, {"boolean", 0x8}, {"bool", 0x8},
    {"noderef", 0x10}, {"no_deref", 0x10}, {"drop", 0x10000}, {"no_drop", 0x20000},
    {"left_address", 0x40000}, {"left_addr", 0x40000}, {"right_address", 0x80000},
    {"right_addr", 0x80000}, {"cvt_symm", 0x100000}, {"cvt_to_left", 0x200000},
    {"cvt_to_right", 0x400000}, {"no_auto", 0x800000}, {"noauto", 0x800000}, {"nothis", 0x1000000},
    {"no_this", 0x1000000}, {"infix", 0x20000000}, {"prefix", 0x40000000}, {"postfix", 0x80000000},
};

// The longest template, "$__LNOT_ACC", has 11 characters, so it fits with its terminator.
char g_name[32];

bool in_range_(int kind) { return kind >= 0 && kind < BASIC_KIND_COUNT; }

// Fills positions 2 and 3 (indexes 1 and 2) of the template. The bytes after the template's are
// zero up to index 3 at least, so that a short template's name ends there.
const char* fill_(const char* text, char second, char third)
{
    // The bound keeps the last byte of the buffer for the terminator.
    std::size_t n = 0;
    for (; n < sizeof g_name - 1 && text[n]; ++n) g_name[n] = text[n];
    // The body runs at least once, so a long name is terminated too: "$__GT" gets its zero at
    // index 5, "+__" at index 3.
    do g_name[n] = 0;
    while (++n <= 3);
    // Written after the copy, over the underscores: "$__GT" with 'I' and 's' becomes "$IsGT".
    g_name[1] = second;
    g_name[2] = third;
    return g_name;
}

const char* from_(const Template& t, int kind)
{
    // The kind must be checked before it subscripts the letter strings. Int32 through "/__" gives
    // "/Is", UInt32 "/Iu" and Double "/D_".
    if (!in_range_(kind)) return "";
    return fill_(t.text, kOperand[kind], t.sign ? kSign[kind] : '_');
}

}  // namespace

const BasicTypeEntry* basic_type_table(int* count)
{
    *count = static_cast<int>(sizeof kBasic / sizeof kBasic[0]);
    return kBasic;
}

const BasicTypeEntry* basic_type_entry(int kind)
{
    for (const BasicTypeEntry& e : kBasic)
        if (e.kind == kind) return &e;
    return nullptr;
}

// Being in range does not imply a basic type entry: kinds 42 and 44 give letters too.
char operand_letter(int kind) { return in_range_(kind) ? kOperand[kind] : 0; }
char sign_letter(int kind) { return in_range_(kind) ? kSign[kind] : 0; }
char float_letter(int kind) { return in_range_(kind) ? kFloat[kind] : 0; }

// Tries three separate token ranges. Tokens 39 to 48 return a literal and ignore kind, so they
// work even with a kind out of range. Math words take the float letter instead of the operand
// letter: token 209 gives "$F_SIN" for Int32 and "$D_SIN" for Double.
const char* op_word_name(int token_kind, int kind)
{
    if (token_kind >= 1 && token_kind <= 24) return from_(kOperators[token_kind - 1], kind);
    if (token_kind >= 39 && token_kind <= 48) return kFixed[token_kind - 39];
    if (token_kind >= TOKEN_MATH_FIRST && token_kind <= TOKEN_MATH_LAST && in_range_(kind))
        return fill_(kMath[token_kind - TOKEN_MATH_FIRST], kFloat[kind], '_');
    return "";
}

// The right operand's letter takes the place of the signedness letter, so '+' (token 7) on Int32
// and Double gives "+ID". With a token outside 1..24 or a bad kind on either side, the result is
// that of op_word_name for the left kind.
const char* op_word_name2(int token_kind, int left_kind, int right_kind)
{
    if (token_kind < 1 || token_kind > 24 || !in_range_(left_kind) || !in_range_(right_kind)) return op_word_name(token_kind, left_kind);
    return fill_(kOperators[token_kind - 1].text, kOperand[left_kind], kOperand[right_kind]);
}

// Token 26 on Int32 gives "$I_+=", token 29 gives "$Is/=".
const char* assign_word_name(int token_kind, int kind)
{
    if (token_kind < 26 || token_kind > 35) return "";
    return from_(kAssign[token_kind - 26], kind);
}

const char* assign_word_name_typed(int token_kind, int kind)
{
    // Token 25 has no row in the table, so it is handled before the range test; Int32 gives
    // "$I_TO".
    if (token_kind == 25) return in_range_(kind) ? fill_("$__TO", kOperand[kind], '_') : "";
    if (token_kind < 26 || token_kind > 35) return "";
    return from_(kAssignTyped[token_kind - 26], kind);
}

// No signedness letter is used, so Int32 and UInt32 share their words: step 1 gives "$I_NEXT" for
// both.
const char* iter_word_name(int step, int kind)
{
    if (step < 0 || step > 2 || !in_range_(kind)) return "";
    return fill_(kIter[step], kOperand[kind], '_');
}

const MacroEntry* predefined_macro_table(int* count)
{
    *count = static_cast<int>(sizeof kMacros / sizeof kMacros[0]);
    return kMacros;
}

const AliasEntry* type_alias_table(int* count)
{
    *count = static_cast<int>(sizeof kAliases / sizeof kAliases[0]);
    return kAliases;
}

const AttributeEntry* operator_attribute_table(int* count)
{
    *count = static_cast<int>(sizeof kAttributes / sizeof kAttributes[0]);
    return kAttributes;
}

}  // namespace vyn
