/*
 * Maps the numbers of the intermediate text's pre-registered words to primitive descriptors, going
 * through names. A constant list pairs numbers with names; on first need it is spread into an
 * array indexed by number. A lookup returns the descriptor cached under the number, or else finds
 * the name in the runtime's registry and caches the result. A descriptor put in by hand lands in
 * the same cache, so it takes precedence over the registry.
 */
#include "vyn/compiler/words/primitive_table.h"

#include "vyn/runtime/machine/primitive_words.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

// One row of the list below. Rows carry their number because the numbering has gaps, for example
// 61 to 63 and 117 to 127.
struct Numbered {
    int         number;
    const char* name;
};

// The pre-registered words of the intermediate text; the other numbers are empty.
const Numbered kNumbers[] = {
    {12, "_vy_IND"}, {13, "_vy_SARR_IND"}, {14, "_vy_DARR_IND"}, {15, "_vy_TBL_IND"},
    {16, "_vy_TYPED_IND"}, {17, "_vy_DEFINED"}, {18, "_vy_DOWN"}, {19, "_vy_DHAS"},
    {20, "_vy_SOWN"}, {21, "_vy_SHAS"}, {22, "_vy_OBJ_SFLD"}, {23, "_vy_OBJ_DFLD"},
    {24, "_vy_CLS_SFLD"}, {25, "_vy_CLS_DFLD"}, {26, "_vy_OBJ_SADDR"}, {27, "_vy_OBJ_DADDR"},
    {28, "_vy_CLS_SADDR"}, {29, "_vy_CLS_DADDR"}, {30, "_vy_STAT_ADDR"}, {31, "_vy_GLOB_ADDR"},
    {32, "_vy_LOC_ADDR"}, {33, "_vy_UNHIDE"}, {34, "_vy_I_TO"}, {35, "_vy_L_TO"},
    {36, "_vy_USER"}, {37, "_vy_NEW"}, {38, "_vy_NEW_STR"}, {39, "_vy_DELETE"},
    {40, "_vy_EXT_DTOR"}, {41, "_vy_METH_DADDR"}, {42, "_vy_ARR_DEF"}, {43, "_vy_EXEC_UN_AS"},
    {44, "_vy_EXEC_BIN_AS"}, {45, "_vy_THIS"}, {46, "_vy_PUT_TY_P"}, {47, "_vy_BIT_AS"},
    {48, "_vy_W08_AS"}, {49, "_vy_W16_AS"}, {50, "_vy_W32_AS"}, {51, "_vy_W64_AS"},
    {52, "_vy_STR_AS"}, {53, "_vy_STRONG_AS"}, {54, "_vy_RAW_S_AS"}, {55, "_vy_RAW_W_AS"},
    {56, "_vy_DYN_EL_AS"}, {57, "_vy_TYP_EL_AS"}, {58, "_vy_LOG_VAR_AS"}, {59, "_vy_EXEC_AS"},
    {60, "_vy_COMP_CPY"}, {64, "_vy_W08_to_W32"}, {65, "_vy_W08_to_W64"}, {66, "_vy_W08_to_FLT"},
    {67, "_vy_W08_to_DBL"}, {68, "_vy_I08_to_I32"}, {69, "_vy_I08_to_I64"}, {70, "_vy_W16_to_W32"},
    {71, "_vy_W16_to_W64"}, {72, "_vy_W16_to_FLT"}, {73, "_vy_W16_to_DBL"}, {74, "_vy_I16_to_I32"},
    {75, "_vy_I16_to_I64"}, {76, "_vy_W32_to_W08"}, {77, "_vy_W32_to_W16"}, {78, "_vy_W32_to_W64"},
    {79, "_vy_W32_to_FLT"}, {80, "_vy_W32_to_DBL"}, {81, "_vy_I32_to_I64"}, {82, "_vy_W64_to_W32"},
    {83, "_vy_W64_to_FLT"}, {84, "_vy_W64_to_DBL"}, {85, "_vy_FLT_to_W32"}, {86, "_vy_FLT_to_W64"},
    {87, "_vy_FLT_to_DBL"}, {88, "_vy_DBL_to_W32"}, {89, "_vy_DBL_to_W64"}, {90, "_vy_DBL_to_FLT"},
    {91, "_vy_I08_to_S"}, {92, "_vy_I08_to_Z"}, {93, "_vy_I16_to_S"}, {94, "_vy_I16_to_Z"},
    {95, "_vy_I32_to_S"}, {96, "_vy_I32_to_Z"}, {97, "_vy_W32_to_S"}, {98, "_vy_W32_to_Z"},
    {99, "_vy_I64_to_S"}, {100, "_vy_I64_to_Z"}, {101, "_vy_W64_to_S"}, {102, "_vy_W64_to_Z"},
    {103, "_vy_F_to_S"}, {104, "_vy_F_to_Z"}, {105, "_vy_D_to_S"}, {106, "_vy_D_to_Z"},
    {107, "_vy_C_to_Z"}, {108, "_vy_S_to_Z"}, {109, "_vy_S_to_TYP"}, {110, "_vy_S_to_FNC"},
    {111, "_vy_S_to_W08"}, {112, "_vy_S_to_W16"}, {113, "_vy_S_to_W32"}, {114, "_vy_S_to_W64"},
    {115, "_vy_S_to_FLT"}, {116, "_vy_S_to_DBL"}, {128, "_vy_BWR_W08"}, {129, "_vy_BWR_W16"},
    {130, "_vy_BWR_W32"}, {131, "_vy_BWR_W64"}, {132, "_vy_BWR_STR"}, {133, "_vy_BWR_ARR"},
    {134, "_vy_BWR_TSK"}, {135, "_vy_BRD_W08"}, {136, "_vy_BRD_W16"}, {137, "_vy_BRD_W32"},
    {138, "_vy_BRD_W64"}, {139, "_vy_BRD_STR"}, {140, "_vy_BRD_ARR"}, {141, "_vy_BRD_TSK"},
    {142, "_vy_TWR_HEX"}, {143, "_vy_TWR_DEC"}, {144, "_vy_TWR_ENDL"}, {145, "_vy_TWR_W32"},
    {146, "_vy_TWR_I32"}, {147, "_vy_TWR_W64"}, {148, "_vy_TWR_I64"}, {149, "_vy_TWR_FLT"},
    {150, "_vy_TWR_DBL"}, {151, "_vy_TWR_STR"}, {152, "_vy_TWR_BOO"}, {153, "_vy_TRD_W08"},
    {154, "_vy_TRD_I08"}, {155, "_vy_TRD_W16"}, {156, "_vy_TRD_I16"}, {157, "_vy_TRD_W32"},
    {158, "_vy_TRD_I32"}, {159, "_vy_TRD_W64"}, {160, "_vy_TRD_I64"}, {161, "_vy_TRD_FLT"},
    {162, "_vy_TRD_DBL"}, {163, "_vy_TRD_STR"}, {164, "_vy_TRD_BOO"}, {165, "_vy_TRD_BO8"},
    {166, "_vy_SWR_HEX"}, {167, "_vy_SWR_DEC"}, {168, "_vy_SWR_ENDL"}, {169, "_vy_SWR_W32"},
    {170, "_vy_SWR_I32"}, {171, "_vy_SWR_W64"}, {172, "_vy_SWR_I64"}, {173, "_vy_SWR_FLT"},
    {174, "_vy_SWR_DBL"}, {175, "_vy_SWR_STR"}, {176, "_vy_SWR_BOO"}, {192, "_vy_EXCEPT"},
    {193, "_vy_THROW"}, {194, "_vy_TYPED"}, {197, "_vy_EXIT"}, {198, "_vy_REINIT"},
    {199, "_vy_EXEC_TY_FNC"}, {200, "_vy_EXEC_FNC"}, {201, "_vy_DYN_CALL"}, {202, "_vy_NO_DTOR"},
    {203, "_vy_LOCK_RET"}, {204, "_vy_LOCK_POP"}, {205, "_vy_LOCK"}, {206, "_vy_RAW_WEAK"},
    {207, "_vy_RAW_STRONG"}, {208, "_vy_I_SWAP"}, {209, "_vy_I_DROP"}, {210, "_vy_I_DUP"},
    {211, "_vy_SUSP_TSK"}, {212, "_vy_SUSP_CHK_TSK"}, {213, "_vy_SUSP_GLOB"}, {214, "_vy_SUSP_CHK_GLOB"},
    {215, "_vy_STRONG_INCR"}, {216, "_vy_STRONG_DECR"}, {217, "_vy_LINK"}, {218, "_vy_CONS"},
    {219, "_vy_HEAD"}, {220, "_vy_HEADHEAD"}, {221, "_vy_TAIL"}, {222, "_vy_TAILTAIL"},
    {223, "_vy_TYPEOF"}, {224, "_vy_NAMEOF"}, {225, "_vy_EXEC_TEMPL"}, {226, "_vy_StrExec"},
    {227, "_vy_DELETE_VAR"}, {228, "_vy_DROPN"}, {229, "_vy_L_DROP"}, {230, "_vy_DROP3"},
    {231, "_vy_DROP4"},
};

// Null for a number without a row, which both readers below take as "empty".
const char*          g_names[PRIMITIVE_TABLE_SIZE];
// Null means not resolved yet, or not found at the last attempt; the two are not told apart.
PrimitiveDescriptor* g_found[PRIMITIVE_TABLE_SIZE];   // resolved through the registry, or set

// Spreads the rows into g_names on the first call; later calls return at once. The store has no
// range check, so every row's number must stay below PRIMITIVE_TABLE_SIZE: the last row, 231, just
// fits the size of 232, and a row 232 would need the constant raised first.
void names_fill_()
{
    static bool done = false;
    if (done) return;
    done = true;
    for (const Numbered& n : kNumbers) g_names[n.number] = n.name;
}

}  // namespace

// Works for empty numbers too, which then resolve although they have no name. Passing null clears
// the entry, so the next lookup goes back to the registry. A number out of range is ignored.
void primitive_table_set(int number, PrimitiveDescriptor* d)
{
    if (number >= 0 && number < PRIMITIVE_TABLE_SIZE) g_found[number] = d;
}

// Word code (1, 12) gives (1 - 1) x 256 + 12 = 12, hence "_vy_IND"; (2, 0) gives 256, which is
// past the table and yields null.
PrimitiveDescriptor* primitive_table_get(int number)
{
    if (number < 0 || number >= PRIMITIVE_TABLE_SIZE) return nullptr;
    // Checked before the name, so an entry that was set is returned without touching the registry.
    if (!g_found[number]) {
        names_fill_();
        if (g_names[number]) {
            primitive_words_register();
            // A failed search leaves the entry null, so the next call for this number searches
            // again.
            g_found[number] = primitive_find(g_names[number]);
        }
    }
    return g_found[number];
}

// Tells the listed name even when primitive_table_set has put another descriptor under the number.
// The string is a literal: it lives as long as the program and must not be freed.
const char* primitive_table_name(int number)
{
    names_fill_();
    return number >= 0 && number < PRIMITIVE_TABLE_SIZE ? g_names[number] : nullptr;
}

}  // namespace vyn
