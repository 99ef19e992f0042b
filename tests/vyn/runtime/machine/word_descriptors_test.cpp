// The families' descriptors: their flags as the tables give them, and inline copies that behave as
// calls do.
#include <map>
#include <string>

#include "tests/vyn/runtime/machine/families_fixture.h"

namespace vyn::test {
namespace {

// Holds the expected flag word of a long list of primitives and uses the list three ways: to
// compare flags, to pick the words to run as copies, and to pick those that must preserve ESI. The
// two running tests go through outcome(), which assembles a few x86 instructions on a page, runs
// them with run_word and gathers the visible effects into an Outcome. Another test goes from token
// to dictionary record to descriptor and needs no generated code. A primitive is seen by the three
// loops only if it has a row here. The map orders rows by name and keeps one row per name, so a
// repeated name would silently lose a value.
const std::map<std::string, std::uint32_t> kFlags = {
    {"_vy_I_ADD", 0x8522}, {"_vy_I_SUB", 0x8702}, {"_vy_I_MUL", 0x8702}, {"_vy_ISDIV", 0x8712},
    {"_vyChk_ISDIV", 0x28712}, {"_vyDeb_ISDIV", 0x28710}, {"_vy_ISMOD", 0x8712},
    {"_vyChk_ISMOD", 0x28712}, {"_vyDeb_ISMOD", 0x28710}, {"_vy_IUDIV", 0x8712},
    {"_vyChk_IUDIV", 0x28712}, {"_vyDeb_IUDIV", 0x8710}, {"_vy_IUMOD", 0x8712},
    {"_vyChk_IUMOD", 0x28712}, {"_vyDeb_IUMOD", 0x8710}, {"_vy_I_NEG", 0x8532}, {"_vy_ISABS", 0x8612},
    {"_vy_I_BNOT", 0x8532}, {"_vy_I_BAND", 0x8522}, {"_vy_I_BOR", 0x8522}, {"_vy_I_BXOR", 0x8522},
    {"_vy_I_SHL", 0x8702}, {"_vy_ISSHR", 0x8702}, {"_vy_IUSHR", 0x8702}, {"_vy_I_LNOT", 0x8712},
    {"_vy_I_LAND", 0x8702}, {"_vy_I_LOR", 0x8702}, {"_vy_I_EQ", 0x8702}, {"_vy_I_NE", 0x8702},
    {"_vy_ISGT", 0x8702}, {"_vy_ISGE", 0x8702}, {"_vy_ISLE", 0x8702}, {"_vy_ISLT", 0x8702},
    {"_vy_IUGT", 0x8702}, {"_vy_IUGE", 0x8702}, {"_vy_IULE", 0x8702}, {"_vy_IULT", 0x8702},
    {"_vy_ISIN", 0x8502}, {"_vy_IUIN", 0x8702}, {"_vy_SIMAX", 0x8702}, {"_vy_SIMIN", 0x8702},
    {"_vy_P_ADDPI", 0x8712}, {"_vy_P_SUBPI", 0x8702}, {"_vy_P_ADDIP", 0x8522}, {"_vy_P_SUBIP", 0x8702},
    {"_vy_P_ADDA", 0x8172}, {"_vyChk_P_ADDA", 0x18172}, {"_vyDeb_P_ADDA", 0x8170},
    {"_vy_P_SUBA", 0x8172}, {"_vyChk_P_SUBA", 0x18172}, {"_vyDeb_P_SUBA", 0x8170},
    {"_vy_P_ADDAPI", 0x8162}, {"_vy_P_SUBAPI", 0x8162}, {"_vy_LD_AX", 0x8612}, {"_vy_LD_CX", 0x8012},
    {"_vy_LD_DX", 0x8012}, {"_vy_LD_SI", 0x12}, {"_vy_ST_AX", 0x8702}, {"_vy_SUB_SP", 0x8162},
    {"_vy_ADD_SP", 0x8162}, {"_vyRtChkAccZero", 0x8202}, {"_vy_I_LNOT_ACC", 0x8702},
    {"_vy_C_ADDA", 0x8162}, {"_vyChk_C_ADDA", 0x18162}, {"_vyDeb_C_ADDA", 0x8160},
    {"_vy_H_ADDA", 0x8162}, {"_vyChk_H_ADDA", 0x18162}, {"_vyDeb_H_ADDA", 0x8160},
    {"_vy_I_ADDA", 0x8162}, {"_vyChk_I_ADDA", 0x18162}, {"_vyDeb_I_ADDA", 0x8160},
    {"_vy_C_SUBA", 0x8162}, {"_vyChk_C_SUBA", 0x18162}, {"_vyDeb_C_SUBA", 0x8160},
    {"_vy_H_SUBA", 0x8162}, {"_vyChk_H_SUBA", 0x18162}, {"_vyDeb_H_SUBA", 0x8160},
    {"_vy_I_SUBA", 0x8162}, {"_vyChk_I_SUBA", 0x18162}, {"_vyDeb_I_SUBA", 0x8160},
    {"_vy_C_MULA", 0x8162}, {"_vyChk_C_MULA", 0x18162}, {"_vyDeb_C_MULA", 0x8160},
    {"_vy_H_MULA", 0x8162}, {"_vyChk_H_MULA", 0x18162}, {"_vyDeb_H_MULA", 0x8160},
    {"_vy_I_MULA", 0x8162}, {"_vyChk_I_MULA", 0x18162}, {"_vyDeb_I_MULA", 0x8160},
    {"_vy_C_SHLA", 0x8162}, {"_vyChk_C_SHLA", 0x18162}, {"_vyDeb_C_SHLA", 0x8160},
    {"_vy_H_SHLA", 0x8162}, {"_vyChk_H_SHLA", 0x18162}, {"_vyDeb_H_SHLA", 0x8160},
    {"_vy_I_SHLA", 0x8162}, {"_vyChk_I_SHLA", 0x18162}, {"_vyDeb_I_SHLA", 0x8160},
    {"_vy_CSSHRA", 0x8162}, {"_vyChk_CSSHRA", 0x18162}, {"_vyDeb_CSSHRA", 0x8160},
    {"_vy_HSSHRA", 0x8162}, {"_vyChk_HSSHRA", 0x18162}, {"_vyDeb_HSSHRA", 0x8160},
    {"_vy_ISSHRA", 0x8162}, {"_vyChk_ISSHRA", 0x18162}, {"_vyDeb_ISSHRA", 0x8160},
    {"_vy_CUSHRA", 0x8162}, {"_vyChk_CUSHRA", 0x18162}, {"_vyDeb_CUSHRA", 0x8160},
    {"_vy_HUSHRA", 0x8162}, {"_vyChk_HUSHRA", 0x18162}, {"_vyDeb_HUSHRA", 0x8160},
    {"_vy_IUSHRA", 0x8162}, {"_vyChk_IUSHRA", 0x18162}, {"_vyDeb_IUSHRA", 0x8160},
    {"_vy_C_BANDA", 0x8172}, {"_vyChk_C_BANDA", 0x18172}, {"_vyDeb_C_BANDA", 0x8170},
    {"_vy_H_BANDA", 0x8172}, {"_vyChk_H_BANDA", 0x18172}, {"_vyDeb_H_BANDA", 0x8170},
    {"_vy_I_BANDA", 0x8172}, {"_vyChk_I_BANDA", 0x18172}, {"_vyDeb_I_BANDA", 0x8170},
    {"_vy_C_BORA", 0x8172}, {"_vyChk_C_BORA", 0x18172}, {"_vyDeb_C_BORA", 0x8170},
    {"_vy_H_BORA", 0x8172}, {"_vyChk_H_BORA", 0x18172}, {"_vyDeb_H_BORA", 0x8170},
    {"_vy_I_BORA", 0x8172}, {"_vyChk_I_BORA", 0x18172}, {"_vyDeb_I_BORA", 0x8170},
    {"_vy_C_BXORA", 0x8172}, {"_vyChk_C_BXORA", 0x18172}, {"_vyDeb_C_BXORA", 0x8170},
    {"_vy_H_BXORA", 0x8172}, {"_vyChk_H_BXORA", 0x18172}, {"_vyDeb_H_BXORA", 0x8170},
    {"_vy_I_BXORA", 0x8172}, {"_vyChk_I_BXORA", 0x18172}, {"_vyDeb_I_BXORA", 0x8170},
    {"_vy_CSDIVA", 0x8172}, {"_vyChk_CSDIVA", 0x38172}, {"_vyDeb_CSDIVA", 0x8170},
    {"_vy_HSDIVA", 0x8172}, {"_vyChk_HSDIVA", 0x38172}, {"_vyDeb_HSDIVA", 0x8170},
    {"_vy_ISDIVA", 0x8170}, {"_vyChk_ISDIVA", 0x38172}, {"_vyDeb_ISDIVA", 0x8170},
    {"_vy_CSMODA", 0x8172}, {"_vyChk_CSMODA", 0x38172}, {"_vyDeb_CSMODA", 0x8170},
    {"_vy_HSMODA", 0x8172}, {"_vyChk_HSMODA", 0x38172}, {"_vyDeb_HSMODA", 0x8170},
    {"_vy_ISMODA", 0x8172}, {"_vyChk_ISMODA", 0x38172}, {"_vyDeb_ISMODA", 0x8170},
    {"_vy_CUDIVA", 0x8172}, {"_vyChk_CUDIVA", 0x38172}, {"_vyDeb_CUDIVA", 0x8170},
    {"_vy_HUDIVA", 0x8172}, {"_vyChk_HUDIVA", 0x38172}, {"_vyDeb_HUDIVA", 0x8170},
    {"_vy_IUDIVA", 0x8172}, {"_vyChk_IUDIVA", 0x38172}, {"_vyDeb_IUDIVA", 0x8170},
    {"_vy_CUMODA", 0x8172}, {"_vyChk_CUMODA", 0x38172}, {"_vyDeb_CUMODA", 0x8170},
    {"_vy_HUMODA", 0x8172}, {"_vyChk_HUMODA", 0x38172}, {"_vyDeb_HUMODA", 0x8170},
    {"_vy_IUMODA", 0x8172}, {"_vyChk_IUMODA", 0x38172}, {"_vyDeb_IUMODA", 0x8170},
    {"_vy_F_LD", 0x8922}, {"_vy_F_ST", 0x8922}, {"_vy_D_LD", 0x9122}, {"_vy_D_ST", 0x9122},
    {"_vy_F_ADD", 0x8922}, {"_vy_F_SUB", 0x8922}, {"_vy_F_MUL", 0x8922}, {"_vy_F_DIV", 0x8922},
    {"_vy_F_NEG", 0x8922}, {"_vy_F_ABS", 0x9122}, {"_vy_F_SIN", 0x8922}, {"_vy_F_COS", 0x8922},
    {"_vy_F_TAN", 0x8922}, {"_vy_F_SQRT", 0x8922}, {"_vy_F_ATAN", 0x8922}, {"_vy_F_GT", 0x8702},
    {"_vy_F_GE", 0x8702}, {"_vy_F_EQ", 0x8702}, {"_vy_F_NE", 0x8702}, {"_vy_F_LE", 0x8702},
    {"_vy_F_LT", 0x8702}, {"_vy_F_IN", 0x8702}, {"_vy_D_ADD", 0x9122}, {"_vy_D_SUB", 0x9122},
    {"_vy_D_MUL", 0x9122}, {"_vy_D_DIV", 0x9122}, {"_vy_D_NEG", 0x9122}, {"_vy_D_ABS", 0x9122},
    {"_vy_D_SIN", 0x9122}, {"_vy_D_COS", 0x9122}, {"_vy_D_TAN", 0x9122}, {"_vy_D_SQRT", 0x9122},
    {"_vy_D_ATAN", 0x9122}, {"_vy_D_GT", 0x8702}, {"_vy_D_GE", 0x8702}, {"_vy_D_EQ", 0x8702},
    {"_vy_D_NE", 0x8702}, {"_vy_D_LE", 0x8702}, {"_vy_D_LT", 0x8702}, {"_vy_D_IN", 0x8702},
    {"_vy_SFPI", 0x9132}, {"_vy_SDPI", 0x9132}, {"_vy_F_ADDA", 0x8162}, {"_vyChk_F_ADDA", 0x18162},
    {"_vyDeb_F_ADDA", 0x8160}, {"_vy_F_SUBA", 0x8162}, {"_vyChk_F_SUBA", 0x18162},
    {"_vyDeb_F_SUBA", 0x8160}, {"_vy_F_MULA", 0x8162}, {"_vyChk_F_MULA", 0x8162},
    {"_vyDeb_F_MULA", 0x8160}, {"_vy_F_DIVA", 0x8162}, {"_vyChk_F_DIVA", 0x18162},
    {"_vyDeb_F_DIVA", 0x8160}, {"_vy_D_ADDA", 0x8162}, {"_vyChk_D_ADDA", 0x18162},
    {"_vyDeb_D_ADDA", 0x8160}, {"_vy_D_SUBA", 0x8162}, {"_vyChk_D_SUBA", 0x18162},
    {"_vyDeb_D_SUBA", 0x8160}, {"_vy_D_MULA", 0x8162}, {"_vyChk_D_MULA", 0x18162},
    {"_vyDeb_D_MULA", 0x8160}, {"_vy_D_DIVA", 0x8162}, {"_vyChk_D_DIVA", 0x18162},
    {"_vyDeb_D_DIVA", 0x8160}, {"_vy_L_ADD", 0x8522}, {"_vy_L_SUB", 0x8702}, {"_vy_L_MUL", 0x712},
    {"_vy_LSDIV", 0x110}, {"_vy_LSMOD", 0x110}, {"_vy_LUDIV", 0x710}, {"_vy_LUMOD", 0x710},
    {"_vy_L_NEG", 0x8532}, {"_vy_LSABS", 0x8532}, {"_vy_L_BNOT", 0x8532}, {"_vy_L_BAND", 0x8522},
    {"_vy_L_BOR", 0x8522}, {"_vy_L_BXOR", 0x8522}, {"_vy_L_LNOT", 0x8702}, {"_vy_L_SHL", 0x702},
    {"_vy_LSSHR", 0x712}, {"_vy_LUSHR", 0x102}, {"_vy_L_EQ", 0x8712}, {"_vy_L_NE", 0x8712},
    {"_vy_LSGT", 0x8712}, {"_vy_LSGE", 0x8712}, {"_vy_LSLE", 0x8712}, {"_vy_LSLT", 0x8712},
    {"_vy_LUGT", 0x8712}, {"_vy_LUGE", 0x8712}, {"_vy_LULE", 0x8712}, {"_vy_LULT", 0x8712},
    {"_vy_LSIN", 0x712}, {"_vy_LUIN", 0x712}, {"_vy_L_DEREF", 0x8702}, {"_vy_L_ADDA", 0x8162},
    {"_vy_L_SUBA", 0x8162}, {"_vy_L_BANDA", 0x8162}, {"_vy_L_BORA", 0x8162}, {"_vy_L_BXORA", 0x8162},
    {"_vy_L_MULA", 0x172}, {"_vy_LSDIVA", 0x172}, {"_vy_LSMODA", 0x172}, {"_vy_LUDIVA", 0x172},
    {"_vy_LUMODA", 0x172}, {"_vy_L_SHLA", 0x172}, {"_vy_LSSHRA", 0x172}, {"_vy_LUSHRA", 0x172},
    {"_vynRtLoc32Val", 0x8712}, {"_vynRtDebLoc32Val", 0x8710}, {"_vynRtLoc64Val", 0x8712},
    {"_vynRtDebLoc64Val", 0x8710}, {"_vynRtLocP", 0x8712}, {"_vynRtDebLocP", 0x8710},
    {"_vy_LD_AX_LOC", 0x8612}, {"_vyRtCmpLocAcc", 0x8202}, {"_vyRtCmpLoc32", 0x8362},
    {"_vyRt_C_TO", 0x8362}, {"_vyRtDeb_C_TO", 0x8160}, {"_vy_C_TO", 0x170}, {"_vyRt_H_TO", 0x8362},
    {"_vyRtDeb_H_TO", 0x8160}, {"_vy_H_TO", 0x170}, {"_vyRt_I_TO", 0x8362}, {"_vyRtDeb_I_TO", 0x8160},
    {"_vy_I_TO", 0x170}, {"_vyRt_L_TO", 0x8162}, {"_vyRtDeb_L_TO", 0x8160}, {"_vy_L_TO", 0x170},
    {"_vyRt_I_ADDT", 0x8162}, {"_vyRtDeb_I_ADDT", 0x8160}, {"_vy_I_ADDT", 0x170},
    {"_vyRt_I_SUBT", 0x8162}, {"_vyRtDeb_I_SUBT", 0x8160}, {"_vy_I_SUBT", 0x170},
    {"_vyRt_H_ADDT", 0x8162}, {"_vyRtDeb_H_ADDT", 0x8160}, {"_vy_H_ADDT", 0x170},
    {"_vyRt_H_SUBT", 0x8162}, {"_vyRtDeb_H_SUBT", 0x8160}, {"_vy_H_SUBT", 0x170},
    {"_vyRt_C_ADDT", 0x8162}, {"_vyRtDeb_C_ADDT", 0x8160}, {"_vy_C_ADDT", 0x170},
    {"_vyRt_C_SUBT", 0x8162}, {"_vyRtDeb_C_SUBT", 0x8160}, {"_vy_C_SUBT", 0x170},
    {"_vyRt_I_MULT", 0x8162}, {"_vyRtDeb_I_MULT", 0x8160}, {"_vy_I_MULT", 0x170},
    {"_vyRt_I_SHLT", 0x8172}, {"_vyRtDeb_I_SHLT", 0x8170}, {"_vy_I_SHLT", 0x170},
    {"_vyRt_I_BORT", 0x8162}, {"_vyRtDeb_I_BORT", 0x8160}, {"_vy_I_BORT", 0x170},
    {"_vyRt_I_BANDT", 0x8162}, {"_vyRtDeb_I_BANDT", 0x8160}, {"_vy_I_BANDT", 0x170},
    {"_vyRt_I_BXORT", 0x8162}, {"_vyRtDeb_I_BXORT", 0x8160}, {"_vy_I_BXORT", 0x170},
    {"_vyRt_ISDIVT", 0x8162}, {"_vyRtDeb_ISDIVT", 0x8160}, {"_vy_ISDIVT", 0x170},
    {"_vyRt_ISMODT", 0x8170}, {"_vyRtDeb_ISMODT", 0x8170}, {"_vy_ISMODT", 0x170},
    {"_vyRt_ISSHRT", 0x8162}, {"_vyRtDeb_ISSHRT", 0x8160}, {"_vy_ISSHRT", 0x170},
    {"_vyRt_IUDIVT", 0x8160}, {"_vyRtDeb_IUDIVT", 0x8160}, {"_vy_IUDIVT", 0x170},
    {"_vyRt_IUMODT", 0x8160}, {"_vyRtDeb_IUMODT", 0x8160}, {"_vy_IUMODT", 0x170},
    {"_vyRt_IUSHRT", 0x8172}, {"_vyRtDeb_IUSHRT", 0x8170}, {"_vy_IUSHRT", 0x170},
    {"_vyRt_L_ADDT", 0x8162}, {"_vyRtDeb_L_ADDT", 0x8160}, {"_vy_L_ADDT", 0x170},
    {"_vyRt_L_SUBT", 0x8162}, {"_vyRtDeb_L_SUBT", 0x8160}, {"_vy_L_SUBT", 0x170},
    {"_vyRt_L_BORT", 0x8162}, {"_vyRtDeb_L_BORT", 0x8160}, {"_vy_L_BORT", 0x170},
    {"_vyRt_L_BANDT", 0x8162}, {"_vyRtDeb_L_BANDT", 0x8160}, {"_vy_L_BANDT", 0x170},
    {"_vyRt_L_BXORT", 0x8162}, {"_vyRtDeb_L_BXORT", 0x8160}, {"_vy_L_BXORT", 0x170},
    {"_vyRt_L_MULT", 0x8170}, {"_vyRtDeb_L_MULT", 0x8170}, {"_vy_L_MULT", 0x170},
    {"_vyRt_L_SHLT", 0x8170}, {"_vyRtDeb_L_SHLT", 0x8170}, {"_vy_L_SHLT", 0x170},
    {"_vyRt_LSDIVT", 0x8170}, {"_vyRtDeb_LSDIVT", 0x8170}, {"_vy_LSDIVT", 0x170},
    {"_vyRt_LSMODT", 0x8170}, {"_vyRtDeb_LSMODT", 0x8170}, {"_vy_LSMODT", 0x170},
    {"_vyRt_LSSHRT", 0x8170}, {"_vyRtDeb_LSSHRT", 0x8170}, {"_vy_LSSHRT", 0x170},
    {"_vyRt_LUDIVT", 0x8170}, {"_vyRtDeb_LUDIVT", 0x8170}, {"_vy_LUDIVT", 0x170},
    {"_vyRt_LUMODT", 0x8170}, {"_vyRtDeb_LUMODT", 0x8170}, {"_vy_LUMODT", 0x170},
    {"_vyRt_LUSHRT", 0x8170}, {"_vyRtDeb_LUSHRT", 0x8170}, {"_vy_LUSHRT", 0x170},
    {"_vyRt_F_ADDT", 0x8172}, {"_vyRtDeb_F_ADDT", 0x8170}, {"_vy_F_ADDT", 0x170},
    {"_vyRt_F_SUBT", 0x8172}, {"_vyRtDeb_F_SUBT", 0x8170}, {"_vy_F_SUBT", 0x170},
    {"_vyRt_F_MULT", 0x8172}, {"_vyRtDeb_F_MULT", 0x8170}, {"_vy_F_MULT", 0x170},
    {"_vyRt_F_DIVT", 0x8172}, {"_vyRtDeb_F_DIVT", 0x8170}, {"_vy_F_DIVT", 0x170},
    {"_vyRt_D_ADDT", 0x8172}, {"_vyRtDeb_D_ADDT", 0x8170}, {"_vy_D_ADDT", 0x170},
    {"_vyRt_D_SUBT", 0x8172}, {"_vyRtDeb_D_SUBT", 0x8170}, {"_vy_D_SUBT", 0x170},
    {"_vyRt_D_MULT", 0x8172}, {"_vyRtDeb_D_MULT", 0x8170}, {"_vy_D_MULT", 0x170},
    {"_vyRt_D_DIVT", 0x8172}, {"_vyRtDeb_D_DIVT", 0x8170}, {"_vy_D_DIVT", 0x170},
    {"_vyRt_P_ADDIT", 0x8172}, {"_vyRtDeb_P_ADDIT", 0x8170}, {"_vy_P_ADDIT", 0x170},
    {"_vyRt_P_SUBIT", 0x8172}, {"_vyRtDeb_P_SUBIT", 0x8170}, {"_vy_P_SUBIT", 0x170},
    {"_vyRt_P_ADDIPT", 0x8162}, {"_vyRtDeb_P_ADDIPT", 0x8160}, {"_vy_P_ADDIPT", 0x170},
    {"_vyRt_P_SUBIPT", 0x8162}, {"_vyRtDeb_P_SUBIPT", 0x8160}, {"_vy_P_SUBIPT", 0x170},
    {"_vynRtChkRet", 0x6}, {"_vynRtPop", 0x306}, {"_vynRtPush", 0x186}, {"_vynRtDrop", 0x166},
    {"_vynRtDebEnter", 0x170}, {"_vynRtDebExit", 0x170},
    {"_vynRtDebLineP", 0x170}, {"_vynRtLstAggrBeg", 0x10}, {"_vynRtLstAggrAddEl", 0x10},
    {"_vynRtLstAggrEnd", 0x710}, {"_vynRtTblAggrBeg", 0x10}, {"_vynRtTblAggrAddEl", 0x10},
    {"_vynRtTblAggrEnd", 0x710}, {"_vynRtTypedAggrBeg", 0x10}, {"_vynRtTypedAggrAddEl", 0x10},
    {"_vynRtTypedAggrEnd", 0x710}, {"_vynRtInstStatGlobP", 0x8702}, {"_vynRtDebInstStatGlobP", 0x8170},
    {"_vynRtInstStatLocP", 0x8522}, {"_vynRtDebInstStatLocP", 0x8170}, {"_vynRtInstTskLocP", 0x8702},
    {"_vynRtDebInstTskLocP", 0x8170}, {"_vynRtDebInstStatMeth", 0x8170}, {"_vynRtDebInstStatOp", 0x8170},
    {"_vynRtInstDynP", 0x170}, {"_vynRtDebInstDynP", 0x170}, {"_vynRtInstAddrP", 0x710},
    {"_vynRtDebInstAddrP", 0x170}, {"_vynRtClsDynP", 0x170}, {"_vynRtDebClsDynP", 0x170},
    {"_vynRtClsAddrP", 0x710}, {"_vynRtDebClsAddrP", 0x710}, {"_vynRtInstOwn", 0x710},
    {"_vynRtDebInstOwn", 0x710}, {"_vynRtInstHas", 0x710}, {"_vynRtDebInstHas", 0x710},
};

// Gives null for a name that is not found, as the tests expect, so the loops assert on the pointer
// before they read through it.
const PrimitiveDescriptor* descriptor_(const std::string& name) { return primitive_find(name.c_str()); }

// What a word did: its result, the data stack, a variable it may have changed, the x87 top.
struct Outcome {
    // Zero means that the word ran to its end; the ESI test insists on it, and outcome() reads the
    // data stack only then.
    int                        result;
    // Left empty after a failed run, so two runs that fail alike are not told apart by leftover
    // cells.
    Cells                      stack;
    // A copy of the raw bytes, since the next run overwrites variable_. Comparing bytes also lets
    // a NaN equal itself, which a floating-point comparison would not.
    std::vector<std::uint8_t>  variable;
    // Shows a word that pushes or pops the x87 stack unevenly: its result and cells could be right
    // while the top has moved.
    int                        x87_top;
    // The defaulted comparison goes member by member, so a field added to this struct takes part
    // in the call-against-copy check without further work.
    bool operator==(const Outcome&) const = default;
};

// Runs one primitive at a time in a known setting. The code page, the variable and the frame
// belong to the fixture and are filled anew by each outcome() call, so a run does not depend on
// what the previous word wrote there.
class WordDescriptors : public FamiliesTest {
protected:
    // The base fixture is set up before the page is requested, and outcome() later relies on both.
    void SetUp() override
    {
        FamiliesTest::SetUp();
        // The page must hold the whole sequence: 16 bytes for a called word, or 11 bytes plus
        // d.size for a copied one, and five more when ESI is pushed.
        code_ = page_alloc(4096);
    }
    // Runs [mov eax, v; mov esi, 1] + (the copy or a call) + ret on a stack of the pattern:
    // 0 every cell v, 1 cells alternately 0 (lower address) and v, 2 the variable's address on top
    // of cells v. The variable and the frame hold v as well.
    // With push_esi, ESI is pushed after the word (sub ebx, 4; mov [ebx], esi).
    Outcome outcome(const PrimitiveDescriptor& d, std::uint32_t v, int pattern, bool copy, bool push_esi = false)
    {
        // Refilled on every run because the word may store here. Otherwise the copy would start
        // from what the call left behind, and the two outcomes would differ though the code is the
        // same.
        for (auto& cell : variable_) cell = v;
        for (auto& cell : frame_) cell = v;
        // The frame pointer is set to the middle of frame_, leaving 16 bytes below it and 16 from
        // it upwards, so small offsets of either sign stay inside the array.
        vyn_saved_fp = CodeBuffer::address(&frame_[4]);
        // The data stack grows downwards, so 12 cells of 4 bytes put the pointer 48 bytes below
        // dp_top, and cells[0], the lowest, is the top of the stack.
        vyn_saved_dp = task_.dp_top - 4 * 12;
        auto* cells = reinterpret_cast<std::uint32_t*>(vyn_saved_dp);
        // In pattern 1 a pair of cells read as a 64-bit value has 0 as its low half and v as its
        // high half, by little-endian order. With v = 0x7FF00000 the pair is the double +infinity,
        // which equal cells could not give.
        for (int i = 0; i < 12; ++i) cells[i] = pattern == 1 && i % 2 == 0 ? 0 : v;
        // Only the top cell is replaced; the other 11 still hold v. Words that take an address
        // from the top then reach variable_, where their stores can be compared.
        if (pattern == 2) cells[0] = CodeBuffer::address(&variable_[0]);
        // Writing starts at the beginning of the page each time. Bytes left by a longer earlier
        // word may remain, but they lie after the new ret.
        auto* at = reinterpret_cast<std::uint8_t*>(code_);
        *at++ = 0xB8;
        // The operand follows the opcode at an odd address, hence memcpy and not a store through a
        // wider pointer. For v = 0x7FC00000 the bytes are 00 00 C0 7F.
        std::memcpy(at, &v, 4);
        at += 4;
        // ESI gets the same known value for the call and the copy, so a word that reads it sees no
        // difference; the ESI test later looks for this 1.
        const std::uint8_t esi[] = {0xBE, 1, 0, 0, 0};
        std::memcpy(at, esi, 5);
        at += 5;
        if (copy) {
            // The bytes are moved as they are, with nothing relocated. A relative jump or call
            // that leaves the copied range would now land elsewhere, and such a word would show up
            // as an outcome that differs from the call's.
            std::memcpy(at, reinterpret_cast<const void*>(d.code), d.size);
            at += d.size;
        } else {
            *at = 0xE8;
            // A near call counts from the instruction after it, and the call is 5 bytes long. From
            // 0x1000 to 0x1800 the displacement is 0x1800 - 0x1005 = 0x7FB; for a target at 0x0F00
            // the unsigned subtraction wraps to 0xFFFFFEFB, which the processor reads as -0x105.
            std::uint32_t rel = d.code - (CodeBuffer::address(at) + 5);
            std::memcpy(at + 1, &rel, 4);
            at += 5;
        }
        // The push sits between the word and the ret, so it records ESI as the word left it,
        // before control returns to run_word and its caller.
        if (push_esi) {
            const std::uint8_t push[] = {0x83, 0xEB, 0x04, 0x89, 0x33};
            std::memcpy(at, push, sizeof push);
            at += sizeof push;
        }
        *at = 0xC3;
        Outcome o;
        // The run has to come before the other fields are filled, since they read the state that
        // it leaves behind.
        o.result = run_word(code_);
        // After a failure the stack is not compared; the result code, the variable and the x87 top
        // still are.
        o.stack = o.result ? Cells{} : stack();
        o.variable.assign(reinterpret_cast<const std::uint8_t*>(variable_),
                          reinterpret_cast<const std::uint8_t*>(variable_) + sizeof variable_);
        o.x87_top = x87_top();
        return o;
    }

    // A 32-bit address and not a pointer, in the form run_word takes; the casts between addresses
    // and integers here need a 32-bit build.
    std::uint32_t code_ = 0;
    // Sixteen bytes, so an 8-byte store at the address given in pattern 2 stays inside, and a
    // store that reaches too far into the neighbouring cells is recorded too.
    std::uint32_t variable_[4]{};
    // Eight cells, with the frame pointer at the fifth; it must stay large enough on both sides of
    // that cell for the offsets the words use.
    std::uint32_t frame_[8]{};
};

// The check goes from the list to the descriptors: a row without a primitive fails, while a
// primitive without a row goes unnoticed.
TEST_F(WordDescriptors, FlagsFollowTheTablesRowByRow)
{
    for (const auto& [name, flags] : kFlags) {
        const PrimitiveDescriptor* d = descriptor_(name);
        // Stops the test, because the following lines dereference the pointer. The flag and size
        // checks go on after a failure, so one run reports every wrong row up to a missing name.
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(d->flags, flags) << name;
        // Both inline flags lead to the code being copied by its size, so a size of 0 would turn
        // the word into nothing without any error.
        if ((flags & (PRIM_INLINE_FIT | PRIM_INLINE_ALWAYS)) && name != "_vynRtTblAggrEnd") {
            EXPECT_GT(d->size, 0u) << name;   // the table's end leaves the table as it is: no code
        }
    }
}

// Tokens reach their primitives; the compile-time words of the local forms are immediate.
TEST_F(WordDescriptors, TokensNameTheirPrimitives)
{
    // One row pairs a token as it is looked up with the primitive it must reach and with whether
    // it is immediate.
    struct Case {
        const char* token;
        const char* primitive;
        bool        immediate;
    };
    // The letters in a token need not match those of its primitive: $C_*=T reaches _vy_I_MULT and
    // $D_TO reaches _vy_L_TO. The pairs are therefore written out and not derived from the
    // spelling.
    const Case cases[] = {
        {"+H_", "_vy_I_ADD", false},      {"/Pu", "_vy_IUDIV", false},   {"$AuLE", "_vy_IULE", false},
        {"max", "_vy_SIMAX", false},      {"$I_+=PI", "_vy_P_ADDAPI", false},
        {"$Hs%=", "_vy_HSMODA", false},   {"L@", "_vy_L_DEREF", false},  {"d_PI", "_vy_SDPI", false},
        {"$D_TO", "_vy_L_TO", true},      {"$A_+=TPI", "_vy_P_ADDIT", true},
        {"$C_*=T", "_vy_I_MULT", true},   {"$DEB_ENTER", "_vynRtDebEnter", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        WordRecord* w = WordBuilder::lookup(c.token);
        // Without a record the next lines would read through null, so the test ends here; the
        // trace names the token.
        ASSERT_NE(w, nullptr);
        // The action of such a word is the address of its descriptor, not of its machine code, so
        // comparing addresses proves that the token leads to that very primitive.
        EXPECT_EQ(w->action, reinterpret_cast<std::uint32_t>(descriptor_(c.primitive)));
        // The mask is turned into a bool first, since the flag's bit need not have the value 1.
        EXPECT_EQ((w->flags & WORD_IMMEDIATE) != 0, c.immediate);
    }
}

// Names the words that the two running tests pass over whatever their flags say; their flags are
// still compared with the list. For _vynRtChkRet this matters only to the copy test, as its 0x6
// lacks the 0x8000 bit anyway.
bool called_in_context_(const std::string& name)
{
    return name == "_vy_F_LD" || name == "_vy_F_ST" || name == "_vy_D_LD" || name == "_vy_D_ST" ||
           name == "_vynRtChkRet";
}

// Each selected word runs 60 times: 10 operands by 3 stack patterns, once called and once copied.
// The call serves as the reference, so the test shows that both agree, not that the word computes
// the right value.
TEST_F(WordDescriptors, CopiesBehaveAsCalls)
{
    // The values sit at the edges: zero, one, all bits set, the largest and smallest signed 32-bit
    // integers, then a quiet NaN and both infinities as floats. The last two matter as high halves
    // in pattern 1, where they make a double NaN and a double +infinity.
    const std::uint32_t operands[] = {0,          1,          0xFFFFFFFF, 0x7FFFFFFF, 0x80000000,
                                      0x7FC00000, 0x7F800000, 0xFF800000, 0x7FF80000, 0x7FF00000};
    int words = 0;
    for (const auto& [name, flags] : kFlags) {
        // The list's flags decide the selection, not the descriptor's; the flags test is what ties
        // the two together.
        if (!(flags & (PRIM_INLINE_FIT | PRIM_INLINE_ALWAYS)) || called_in_context_(name)) continue;
        const PrimitiveDescriptor* d = descriptor_(name);
        ASSERT_NE(d, nullptr) << name;
        ++words;
        for (std::uint32_t v : operands) {
            for (int pattern = 0; pattern < 3; ++pattern) {
                // The operand appears in decimal in a failure message: 0x80000000 is shown as
                // 2147483648.
                SCOPED_TRACE(name + " " + std::to_string(v) + " pattern " + std::to_string(pattern));
                Outcome called = outcome(*d, v, pattern, false);
                Outcome copied = outcome(*d, v, pattern, true);
                // The first difference ends the whole test, so words later in name order have not
                // been tried when it fails.
                ASSERT_EQ(copied, called);
            }
        }
    }
    // Guards against an empty pass: if the inline flags changed and the filter let few words
    // through, the loop alone would still succeed.
    EXPECT_GT(words, 250);
}

// The compiler keeps its record of the slot in ESI across every word whose descriptor promises
// to leave ESI alone (0x8000): each such word, plain, checked and debug, does.
TEST_F(WordDescriptors, WordsThatKeepEsiKeepIt)
{
    int words = 0;
    for (const auto& [name, flags] : kFlags) {
        // A row with 0x8522 has the bit and is run; rows with 0x702 or 0x170 lack it and may
        // change ESI freely.
        if (!(flags & 0x8000) || called_in_context_(name)) continue;
        const PrimitiveDescriptor* d = descriptor_(name);
        ASSERT_NE(d, nullptr) << name;
        ++words;
        SCOPED_TRACE(name);
        // The variable's address on top gives storing words a valid target, and 3 is a small
        // nonzero operand, so a divisor is not zero. The word is called and not copied, with the
        // push of ESI after it.
        Outcome o = outcome(*d, 3, 2, false, true);
        // A word that failed would not have reached the push, so nothing could be said about ESI.
        ASSERT_EQ(o.result, 0);
        // Reading front() of an empty container is undefined, so this must come before the next
        // check.
        ASSERT_FALSE(o.stack.empty());
        // The front is the cell pushed last, and 1 is what ESI held before the word. Only the
        // value afterwards counts, so a word that saves ESI and restores it passes as well.
        EXPECT_EQ(o.stack.front(), 1u);
    }
    // Keeps the test from passing with hardly a word run, should the 0x8000 bit vanish from many
    // rows.
    EXPECT_GT(words, 300);
}

}  // namespace
}  // namespace vyn::test
