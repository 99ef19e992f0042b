/*
 * Constant lookup tables that turn IA-32 opcode bytes into a mnemonic, class bits and an operand
 * list. A lookup begins at one_byte_map[opcode]; an entry either describes the instruction or
 * sends the search on through its Kind: to the 0F map, a ModRM.reg group, a row chosen by prefix,
 * a list keyed by the whole ModRM byte, or the x87 tables. One step can lead to another, as C7 F8
 * goes through groups[], g11v_reg and single_xbegin to reach xbegin. The links are enum values
 * used as array indexes, so each enum and its array must keep the same order. Nothing here is
 * written at run time.
 */
#include "vyn/x86/x86_tables.h"

namespace vyn::x86 {

namespace {

// Marks an undefined slot. It also closes most of the Single lists, where it is the answer for a
// ModRM value that no row names.
constexpr Entry X{nullptr, 0, Kind::bad, 0, 0, {}};
// Stands at the segment, operand-size, address-size, lock and repeat bytes, and also at 9B, the
// x87 wait, so that a wait can be joined to the x87 instruction after it.
constexpr Entry P{nullptr, 0, Kind::prefix, 0, 0, {}};
// Stands at D8 to DF. It names no table index: the opcode and ModRM together pick the entry from
// x87_memory or x87_register.
constexpr Entry F{nullptr, 0, Kind::x87, 0, 0, {}};

// Describes an instruction with no control-transfer class. Operands left out become o_none; a
// group member written with a name alone relies on the operands given in the G entry that led to
// it.
constexpr Entry I(const char* n, Opnd a = o_none, Opnd b = o_none, Opnd c = o_none, std::uint8_t attr = 0)
{
    return {n, 0, Kind::op, 0, attr, {a, b, c}};
}
// Fills the same fields as I, but takes the attributes before the operands, so an entry such as
// pushad, which has an attribute and no operands, need not spell out three o_none.
constexpr Entry A(const char* n, std::uint8_t attr, Opnd a = o_none, Opnd b = o_none, Opnd c = o_none)
{
    return {n, 0, Kind::op, 0, attr, {a, b, c}};
}
// cls holds X86Flag bits from the decoder header, written as numbers: 0x24 is x86_call with
// x86_relative. There is no attribute argument, so entries that need both a class and an attribute
// (iret, the loop family, jecxz) are written as braced initializers.
constexpr Entry C(const char* n, std::uint16_t cls, Opnd a = o_none, Opnd b = o_none)
{
    return {n, cls, Kind::op, 0, 0, {a, b, o_none}};
}
// g is an index into groups[]. Operands given here are shared by the members that list none: 80
// passes o_Eb and o_Ib to all eight arithmetic names of g1. F6 passes none, because test in g3b
// takes an immediate and not does not.
constexpr Entry G(std::uint8_t g, Opnd a = o_none, Opnd b = o_none, Opnd c = o_none)
{
    return {nullptr, 0, Kind::group, g, 0, {a, b, c}};
}
// s is a row of sse_maps. Used where the mandatory prefix changes the name or the operand shapes,
// or makes the opcode undefined.
constexpr Entry S(std::uint8_t s) { return {nullptr, 0, Kind::sse, s, 0, {}}; }
// Used where a 66 prefix changes nothing but the register file, so one entry serves both: 0F FC is
// paddb on MMX registers and 66 0F FC is paddb on XMM registers.
constexpr Entry M(const char* n, Opnd a, Opnd b = o_none, Opnd c = o_none)
{
    return {n, 0, Kind::mmx, 0, 0, {a, b, c}};
}
// s is an index into singles[]. Needed where the rm bits of ModRM select an instruction instead of
// a register, so that ModRM.reg alone cannot decide.
constexpr Entry ONE(std::uint8_t s) { return {nullptr, 0, Kind::single, s, 0, {}}; }
// Placed at 0F in one_byte_map; the next byte then indexes two_byte_map.
constexpr Entry E0F{nullptr, 0, Kind::esc0f, 0, 0, {}};
// Placed at 38 in two_byte_map; the third opcode byte goes to three_byte_38().
constexpr Entry E38{nullptr, 0, Kind::esc38, 0, 0, {}};
// Placed at 3A in two_byte_map; the third opcode byte goes to three_byte_3a().
constexpr Entry E3A{nullptr, 0, Kind::esc3a, 0, 0, {}};

// Indexes of groups[], in the order of its rows. g11v is last in both places, away from g11; a new
// group has to be inserted at the same position in the two lists, since the compiler does not
// compare them.
enum GroupId : std::uint8_t { g1, g1a, g2, g3b, g3v, g4, g5, g6, g7, g8, g9, g11, g12, g13, g14, g15, g16, gp, g11v };
// Indexes of singles[]. Inserting a name in the middle without moving the pointer array to match
// would silently send later entries to the wrong list.
enum SingleId : std::uint8_t { s_g7, s_d9, s_da, s_db, s_de, s_df, s_endbr, s_xabort, s_xbegin };
// Indexes of sse_maps, named after the opcode byte following 0F, except x90, which serves the
// one-byte opcode 90. The values are consecutive positions, not opcodes: x1e is 8, because eight
// rows precede it.
enum SseId : std::uint8_t {
    x10, x11, x12, x13, x14, x15, x16, x17, x1e, x28, x29, x2a, x2b, x2c, x2d, x2e, x2f,
    x50, x51, x52, x53, x54, x55, x56, x57, x58, x59, x5a, x5b, x5c, x5d, x5e, x5f,
    x6e, x6f, x70, x7c, x7d, x7e, x7f, x90, xb8, xbc, xbd, xc2, xc4, xc5, xc6,
    xd0, xd6, xd7, xe6, xe7, xf0, xf7,
};

// Class bits of conditional jumps: 0x221 is x86_short (0x200), x86_relative (0x20) and x86_jump
// (0x01). The near form drops x86_short. x86_unconditional (0x02) is absent from both, which tells
// a reader of the flags that execution may also fall through.
constexpr std::uint16_t jcc_short = 0x221, jcc_near = 0x21;

}  // namespace

// Indexed by the first opcode byte after any prefixes. A missing element would shift all later
// ones without a compile error, so keep the row labels in step. In names such as "pushaw|pushad"
// the 16-bit form comes first: 66 60 is pushaw, 60 alone is pushad. 40 to 4F are inc and dec
// because 32-bit mode has no REX prefixes. 90 goes through an sse row because F3 90 is pause. The
// unconditional jumps add 0x02 to the class: EB is 0x223, E9 is 0x23, and far EA is 0x83.
const Entry one_byte_map[256] = {
    /* 00 */ I("add", o_Eb, o_Gb), I("add", o_Ev, o_Gv), I("add", o_Gb, o_Eb), I("add", o_Gv, o_Ev),
    /* 04 */ I("add", o_AL, o_Ib), I("add", o_eAX, o_Iz), I("push", o_ES), I("pop", o_ES),
    /* 08 */ I("or", o_Eb, o_Gb), I("or", o_Ev, o_Gv), I("or", o_Gb, o_Eb), I("or", o_Gv, o_Ev),
    /* 0C */ I("or", o_AL, o_Ib), I("or", o_eAX, o_Iz), I("push", o_CS), E0F,
    /* 10 */ I("adc", o_Eb, o_Gb), I("adc", o_Ev, o_Gv), I("adc", o_Gb, o_Eb), I("adc", o_Gv, o_Ev),
    /* 14 */ I("adc", o_AL, o_Ib), I("adc", o_eAX, o_Iz), I("push", o_SS), I("pop", o_SS),
    /* 18 */ I("sbb", o_Eb, o_Gb), I("sbb", o_Ev, o_Gv), I("sbb", o_Gb, o_Eb), I("sbb", o_Gv, o_Ev),
    /* 1C */ I("sbb", o_AL, o_Ib), I("sbb", o_eAX, o_Iz), I("push", o_DS), I("pop", o_DS),
    /* 20 */ I("and", o_Eb, o_Gb), I("and", o_Ev, o_Gv), I("and", o_Gb, o_Eb), I("and", o_Gv, o_Ev),
    /* 24 */ I("and", o_AL, o_Ib), I("and", o_eAX, o_Iz), P, I("daa"),
    /* 28 */ I("sub", o_Eb, o_Gb), I("sub", o_Ev, o_Gv), I("sub", o_Gb, o_Eb), I("sub", o_Gv, o_Ev),
    /* 2C */ I("sub", o_AL, o_Ib), I("sub", o_eAX, o_Iz), P, I("das"),
    /* 30 */ I("xor", o_Eb, o_Gb), I("xor", o_Ev, o_Gv), I("xor", o_Gb, o_Eb), I("xor", o_Gv, o_Ev),
    /* 34 */ I("xor", o_AL, o_Ib), I("xor", o_eAX, o_Iz), P, I("aaa"),
    /* 38 */ I("cmp", o_Eb, o_Gb), I("cmp", o_Ev, o_Gv), I("cmp", o_Gb, o_Eb), I("cmp", o_Gv, o_Ev),
    /* 3C */ I("cmp", o_AL, o_Ib), I("cmp", o_eAX, o_Iz), P, I("aas"),
    /* 40 */ I("inc", o_eAX), I("inc", o_eCX), I("inc", o_eDX), I("inc", o_eBX),
    /* 44 */ I("inc", o_eSP), I("inc", o_eBP), I("inc", o_eSI), I("inc", o_eDI),
    /* 48 */ I("dec", o_eAX), I("dec", o_eCX), I("dec", o_eDX), I("dec", o_eBX),
    /* 4C */ I("dec", o_eSP), I("dec", o_eBP), I("dec", o_eSI), I("dec", o_eDI),
    /* 50 */ I("push", o_eAX), I("push", o_eCX), I("push", o_eDX), I("push", o_eBX),
    /* 54 */ I("push", o_eSP), I("push", o_eBP), I("push", o_eSI), I("push", o_eDI),
    /* 58 */ I("pop", o_eAX), I("pop", o_eCX), I("pop", o_eDX), I("pop", o_eBX),
    /* 5C */ I("pop", o_eSP), I("pop", o_eBP), I("pop", o_eSI), I("pop", o_eDI),
    /* 60 */ A("pushaw|pushad", at_opsize), A("popaw|popad", at_opsize), I("bound", o_Gv, o_M), I("arpl", o_Ew, o_Gw),
    /* 64 */ P, P, P, P,
    /* 68 */ I("push", o_Iz), I("imul", o_Gv, o_Ev, o_Iz), I("push", o_Ibs), I("imul", o_Gv, o_Ev, o_Ibs),
    /* 6C */ A("insb", at_string), A("insw|insd", at_string | at_opsize),
             A("outsb", at_string), A("outsw|outsd", at_string | at_opsize),
    /* 70 */ C("jo", jcc_short, o_Jb), C("jno", jcc_short, o_Jb), C("jb", jcc_short, o_Jb), C("jae", jcc_short, o_Jb),
    /* 74 */ C("je", jcc_short, o_Jb), C("jne", jcc_short, o_Jb), C("jbe", jcc_short, o_Jb), C("ja", jcc_short, o_Jb),
    /* 78 */ C("js", jcc_short, o_Jb), C("jns", jcc_short, o_Jb), C("jp", jcc_short, o_Jb), C("jnp", jcc_short, o_Jb),
    /* 7C */ C("jl", jcc_short, o_Jb), C("jge", jcc_short, o_Jb), C("jle", jcc_short, o_Jb), C("jg", jcc_short, o_Jb),
    /* 80 */ G(g1, o_Eb, o_Ib), G(g1, o_Ev, o_Iz), G(g1, o_Eb, o_Ib), G(g1, o_Ev, o_Ibs),
    /* 84 */ I("test", o_Eb, o_Gb), I("test", o_Ev, o_Gv), I("xchg", o_Eb, o_Gb), I("xchg", o_Ev, o_Gv),
    /* 88 */ I("mov", o_Eb, o_Gb), I("mov", o_Ev, o_Gv), I("mov", o_Gb, o_Eb), I("mov", o_Gv, o_Ev),
    /* 8C */ I("mov", o_Evw, o_Sw), I("lea", o_Gv, o_M), I("mov", o_Sw, o_Ew), G(g1a, o_Ev),
    /* 90 */ S(x90), I("xchg", o_eCX, o_eAX), I("xchg", o_eDX, o_eAX), I("xchg", o_eBX, o_eAX),
    /* 94 */ I("xchg", o_eSP, o_eAX), I("xchg", o_eBP, o_eAX), I("xchg", o_eSI, o_eAX), I("xchg", o_eDI, o_eAX),
    /* 98 */ A("cbw|cwde", at_opsize), A("cwd|cdq", at_opsize), C("call", 0x84, o_Ap), P,
    /* 9C */ A("pushfw|pushfd", at_opsize), A("popfw|popfd", at_opsize), I("sahf"), I("lahf"),
    /* A0 */ I("mov", o_AL, o_Ob), I("mov", o_eAX, o_Ov), I("mov", o_Ob, o_AL), I("mov", o_Ov, o_eAX),
    /* A4 */ A("movsb", at_string), A("movsw|movsd", at_string | at_opsize),
             A("cmpsb", at_string), A("cmpsw|cmpsd", at_string | at_opsize),
    /* A8 */ I("test", o_AL, o_Ib), I("test", o_eAX, o_Iz), A("stosb", at_string), A("stosw|stosd", at_string | at_opsize),
    /* AC */ A("lodsb", at_string), A("lodsw|lodsd", at_string | at_opsize),
             A("scasb", at_string), A("scasw|scasd", at_string | at_opsize),
    /* B0 */ I("mov", o_AL, o_Ib), I("mov", o_CL, o_Ib), I("mov", o_DL, o_Ib), I("mov", o_BL, o_Ib),
    /* B4 */ I("mov", o_AH, o_Ib), I("mov", o_CH, o_Ib), I("mov", o_DH, o_Ib), I("mov", o_BH, o_Ib),
    /* B8 */ I("mov", o_eAX, o_Iz), I("mov", o_eCX, o_Iz), I("mov", o_eDX, o_Iz), I("mov", o_eBX, o_Iz),
    /* BC */ I("mov", o_eSP, o_Iz), I("mov", o_eBP, o_Iz), I("mov", o_eSI, o_Iz), I("mov", o_eDI, o_Iz),
    /* C0 */ G(g2, o_Eb, o_Ib), G(g2, o_Ev, o_Ib), C("ret", 0x10, o_Iw), C("ret", 0x10),
    /* C4 */ I("les", o_Gv, o_Mp), I("lds", o_Gv, o_Mp), G(g11, o_Eb, o_Ib), G(g11v, o_Ev, o_Iz),
    /* C8 */ I("enter", o_Iw, o_Ib), I("leave"), C("retf", 0x10, o_Iw), C("retf", 0x10),
    /* CC */ C("int3", 0x08), C("int", 0x08, o_Ib), C("into", 0x08), {"iretw|iretd", 0x10, Kind::op, 0, at_opsize, {}},
    /* D0 */ G(g2, o_Eb, o_I1), G(g2, o_Ev, o_I1), G(g2, o_Eb, o_CL), G(g2, o_Ev, o_CL),
    /* D4 */ I("aam", o_Ib), I("aad", o_Ib), X, A("xlatb", at_adsize | at_segment),
    /* D8 */ F, F, F, F, F, F, F, F,
    /* E0 */ {"loopne", jcc_short, Kind::op, 0, at_adsize, {o_Jb}}, {"loope", jcc_short, Kind::op, 0, at_adsize, {o_Jb}},
             {"loop", jcc_short, Kind::op, 0, at_adsize, {o_Jb}}, {"jecxz", jcc_short, Kind::op, 0, at_adsize, {o_Jb}},
    /* E4 */ I("in", o_AL, o_Ib), I("in", o_eAX, o_Ib), I("out", o_Ib, o_AL), I("out", o_Ib, o_eAX),
    /* E8 */ C("call", 0x24, o_Jz), C("jmp", 0x23, o_Jz), C("jmp", 0x83, o_Ap), C("jmp", 0x223, o_Jb),
    /* EC */ I("in", o_AL, o_DX), I("in", o_eAX, o_DX), I("out", o_DX, o_AL), I("out", o_DX, o_eAX),
    /* F0 */ P, I("int1"), P, P,
    /* F4 */ I("hlt"), I("cmc"), G(g3b), G(g3v),
    /* F8 */ I("clc"), I("stc"), I("cli"), I("sti"),
    /* FC */ I("cld"), I("std"), G(g4), G(g5),
};

// Indexed by the byte after 0F. The low four bits give the same condition in the cmov, jcc and set
// rows as in 70 to 7F of the one-byte map: 74 and 0F 84 are je, 0F 44 is cmove, 0F 94 is sete. A
// leading "#" marks an instruction that exists only with the 66 prefix, such as punpcklqdq, which
// has no MMX form. Opcodes whose meaning depends on F3 or F2 as well must use S, not M.
const Entry two_byte_map[256] = {
    /* 00 */ G(g6), G(g7), I("lar", o_Gv, o_Ew), I("lsl", o_Gv, o_Ew),
    /* 04 */ X, I("syscall"), I("clts"), I("sysret"),
    /* 08 */ I("invd"), I("wbinvd"), X, I("ud2"),
    /* 0C */ X, G(gp), I("femms"), X,
    /* 10 */ S(x10), S(x11), S(x12), S(x13), S(x14), S(x15), S(x16), S(x17),
    /* 18 */ G(g16), I("nop", o_Ev), I("nop", o_Ev), I("nop", o_Ev),
    /* 1C */ I("nop", o_Ev), I("nop", o_Ev), S(x1e), I("nop", o_Ev),
    /* 20 */ I("mov", o_Rc, o_Cd), I("mov", o_Rc, o_Dd), I("mov", o_Cd, o_Rc), I("mov", o_Dd, o_Rc),
    /* 24 */ I("mov", o_Rc, o_Td), X, I("mov", o_Td, o_Rc), X,
    /* 28 */ S(x28), S(x29), S(x2a), S(x2b), S(x2c), S(x2d), S(x2e), S(x2f),
    /* 30 */ I("wrmsr"), I("rdtsc"), I("rdmsr"), I("rdpmc"), I("sysenter"), I("sysexit"), X, I("getsec"),
    /* 38 */ E38, X, E3A, X, X, X, X, X,
    /* 40 */ I("cmovo", o_Gv, o_Ev), I("cmovno", o_Gv, o_Ev), I("cmovb", o_Gv, o_Ev), I("cmovae", o_Gv, o_Ev),
    /* 44 */ I("cmove", o_Gv, o_Ev), I("cmovne", o_Gv, o_Ev), I("cmovbe", o_Gv, o_Ev), I("cmova", o_Gv, o_Ev),
    /* 48 */ I("cmovs", o_Gv, o_Ev), I("cmovns", o_Gv, o_Ev), I("cmovp", o_Gv, o_Ev), I("cmovnp", o_Gv, o_Ev),
    /* 4C */ I("cmovl", o_Gv, o_Ev), I("cmovge", o_Gv, o_Ev), I("cmovle", o_Gv, o_Ev), I("cmovg", o_Gv, o_Ev),
    /* 50 */ S(x50), S(x51), S(x52), S(x53), S(x54), S(x55), S(x56), S(x57),
    /* 58 */ S(x58), S(x59), S(x5a), S(x5b), S(x5c), S(x5d), S(x5e), S(x5f),
    /* 60 */ M("punpcklbw", o_Pq, o_Qd), M("punpcklwd", o_Pq, o_Qd), M("punpckldq", o_Pq, o_Qd), M("packsswb", o_Pq, o_Qq),
    /* 64 */ M("pcmpgtb", o_Pq, o_Qq), M("pcmpgtw", o_Pq, o_Qq), M("pcmpgtd", o_Pq, o_Qq), M("packuswb", o_Pq, o_Qq),
    /* 68 */ M("punpckhbw", o_Pq, o_Qq), M("punpckhwd", o_Pq, o_Qq), M("punpckhdq", o_Pq, o_Qq), M("packssdw", o_Pq, o_Qq),
    /* 6C */ M("#punpcklqdq", o_Pq, o_Qq), M("#punpckhqdq", o_Pq, o_Qq), S(x6e), S(x6f),
    /* 70 */ S(x70), G(g12), G(g13), G(g14),
    /* 74 */ M("pcmpeqb", o_Pq, o_Qq), M("pcmpeqw", o_Pq, o_Qq), M("pcmpeqd", o_Pq, o_Qq), I("emms"),
    /* 78 */ I("vmread", o_Ed, o_Gd), I("vmwrite", o_Gd, o_Ed), X, X,
    /* 7C */ S(x7c), S(x7d), S(x7e), S(x7f),
    /* 80 */ C("jo", jcc_near, o_Jz), C("jno", jcc_near, o_Jz), C("jb", jcc_near, o_Jz), C("jae", jcc_near, o_Jz),
    /* 84 */ C("je", jcc_near, o_Jz), C("jne", jcc_near, o_Jz), C("jbe", jcc_near, o_Jz), C("ja", jcc_near, o_Jz),
    /* 88 */ C("js", jcc_near, o_Jz), C("jns", jcc_near, o_Jz), C("jp", jcc_near, o_Jz), C("jnp", jcc_near, o_Jz),
    /* 8C */ C("jl", jcc_near, o_Jz), C("jge", jcc_near, o_Jz), C("jle", jcc_near, o_Jz), C("jg", jcc_near, o_Jz),
    /* 90 */ I("seto", o_Eb), I("setno", o_Eb), I("setb", o_Eb), I("setae", o_Eb),
    /* 94 */ I("sete", o_Eb), I("setne", o_Eb), I("setbe", o_Eb), I("seta", o_Eb),
    /* 98 */ I("sets", o_Eb), I("setns", o_Eb), I("setp", o_Eb), I("setnp", o_Eb),
    /* 9C */ I("setl", o_Eb), I("setge", o_Eb), I("setle", o_Eb), I("setg", o_Eb),
    /* A0 */ I("push", o_FS), I("pop", o_FS), I("cpuid"), I("bt", o_Ev, o_Gv),
    /* A4 */ I("shld", o_Ev, o_Gv, o_Ib), I("shld", o_Ev, o_Gv, o_CL), X, X,
    /* A8 */ I("push", o_GS), I("pop", o_GS), I("rsm"), I("bts", o_Ev, o_Gv),
    /* AC */ I("shrd", o_Ev, o_Gv, o_Ib), I("shrd", o_Ev, o_Gv, o_CL), G(g15), I("imul", o_Gv, o_Ev),
    /* B0 */ I("cmpxchg", o_Eb, o_Gb), I("cmpxchg", o_Ev, o_Gv), I("lss", o_Gv, o_Mp), I("btr", o_Ev, o_Gv),
    /* B4 */ I("lfs", o_Gv, o_Mp), I("lgs", o_Gv, o_Mp), I("movzx", o_Gv, o_Eb), I("movzx", o_Gv, o_Ew),
    /* B8 */ S(xb8), I("ud1", o_Gv, o_Ev), G(g8, o_Ev, o_Ib), I("btc", o_Ev, o_Gv),
    /* BC */ S(xbc), S(xbd), I("movsx", o_Gv, o_Eb), I("movsx", o_Gv, o_Ew),
    /* C0 */ I("xadd", o_Eb, o_Gb), I("xadd", o_Ev, o_Gv), S(xc2), I("movnti", o_Md, o_Gd),
    /* C4 */ S(xc4), S(xc5), S(xc6), G(g9),
    /* C8 */ I("bswap", o_eAX), I("bswap", o_eCX), I("bswap", o_eDX), I("bswap", o_eBX),
    /* CC */ I("bswap", o_eSP), I("bswap", o_eBP), I("bswap", o_eSI), I("bswap", o_eDI),
    /* D0 */ S(xd0), M("psrlw", o_Pq, o_Qq), M("psrld", o_Pq, o_Qq), M("psrlq", o_Pq, o_Qq),
    /* D4 */ M("paddq", o_Pq, o_Qq), M("pmullw", o_Pq, o_Qq), S(xd6), S(xd7),
    /* D8 */ M("psubusb", o_Pq, o_Qq), M("psubusw", o_Pq, o_Qq), M("pminub", o_Pq, o_Qq), M("pand", o_Pq, o_Qq),
    /* DC */ M("paddusb", o_Pq, o_Qq), M("paddusw", o_Pq, o_Qq), M("pmaxub", o_Pq, o_Qq), M("pandn", o_Pq, o_Qq),
    /* E0 */ M("pavgb", o_Pq, o_Qq), M("psraw", o_Pq, o_Qq), M("psrad", o_Pq, o_Qq), M("pavgw", o_Pq, o_Qq),
    /* E4 */ M("pmulhuw", o_Pq, o_Qq), M("pmulhw", o_Pq, o_Qq), S(xe6), S(xe7),
    /* E8 */ M("psubsb", o_Pq, o_Qq), M("psubsw", o_Pq, o_Qq), M("pminsw", o_Pq, o_Qq), M("por", o_Pq, o_Qq),
    /* EC */ M("paddsb", o_Pq, o_Qq), M("paddsw", o_Pq, o_Qq), M("pmaxsw", o_Pq, o_Qq), M("pxor", o_Pq, o_Qq),
    /* F0 */ S(xf0), M("psllw", o_Pq, o_Qq), M("pslld", o_Pq, o_Qq), M("psllq", o_Pq, o_Qq),
    /* F4 */ M("pmuludq", o_Pq, o_Qq), M("pmaddwd", o_Pq, o_Qq), M("psadbw", o_Pq, o_Qq), S(xf7),
    /* F8 */ M("psubb", o_Pq, o_Qq), M("psubw", o_Pq, o_Qq), M("psubd", o_Pq, o_Qq), M("psubq", o_Pq, o_Qq),
    /* FC */ M("paddb", o_Pq, o_Qq), M("paddw", o_Pq, o_Qq), M("paddd", o_Pq, o_Qq), I("ud0", o_Gv, o_Ev),
};

namespace {

// Register forms of 0F 01. smsw and lmsw really use rm as a register and are resolved here; in the
// other slots rm selects the instruction. 0F 01 D0 has reg 2 and rm 0, so it goes to single_g7 and
// becomes xgetbv, while a memory operand with reg 2 is lgdt.
constexpr Entry g7_reg[8] = {
    ONE(s_g7), ONE(s_g7), ONE(s_g7), ONE(s_g7), I("smsw", o_Rv), ONE(s_g7), I("lmsw", o_Rv), ONE(s_g7),
};
// Register forms of 0F C7. Slots 6 and 7 are unrelated to the memory forms vmptrld and vmptrst,
// and slot 1 is undefined because cmpxchg8b needs a memory operand.
constexpr Entry g9_reg[8] = {X, X, X, X, X, X, I("rdrand", o_Rv), I("rdseed", o_Rv)};
// C6 and C7 with a register operand: mov, or the TSX abort and begin (ModRM F8 only).
constexpr Entry g11b_reg[8] = {I("mov"), X, X, X, X, X, X, ONE(s_xabort)};
// Differs from g11b_reg in the last slot alone. That slot is why C6 and C7 need separate groups:
// xabort is followed by an 8-bit immediate, xbegin by a displacement.
constexpr Entry g11v_reg[8] = {I("mov"), X, X, X, X, X, X, ONE(s_xbegin)};
// Register forms of 0F AE. The fences are chosen by ModRM.reg without regard to rm, so E8 to EF
// all read as lfence; with a memory operand reg 5 is xrstor instead.
constexpr Entry g15_reg[8] = {X, X, X, X, X, I("lfence"), I("mfence"), I("sfence")};
// Shared by g16 and gp. A prefetch needs a memory address, so the same opcode with a register
// operand is named as a nop that still carries its ModRM operand.
constexpr Entry nop_reg[8] = {
    I("nop", o_Ev), I("nop", o_Ev), I("nop", o_Ev), I("nop", o_Ev),
    I("nop", o_Ev), I("nop", o_Ev), I("nop", o_Ev), I("nop", o_Ev),
};
// Shifts by an immediate exist for registers only, hence the all-X memory rows of g12, g13 and
// g14. Shifts by a register or memory count have their own opcodes, such as 0F D1 for psrlw.
constexpr Entry g12_reg[8] = {X, X, M("psrlw", o_Nq, o_Ib), X, M("psraw", o_Nq, o_Ib), X, M("psllw", o_Nq, o_Ib), X};
constexpr Entry g13_reg[8] = {X, X, M("psrld", o_Nq, o_Ib), X, M("psrad", o_Nq, o_Ib), X, M("pslld", o_Nq, o_Ib), X};
// Slots 3 and 7 shift a whole XMM register by bytes and carry "#" because they need 66: 66 0F 73
// /3 is psrldq, and 0F 73 /3 is undefined.
constexpr Entry g14_reg[8] = {X, X, M("psrlq", o_Nq, o_Ib), M("#psrldq", o_Nq, o_Ib), X, X,
                              M("psllq", o_Nq, o_Ib), M("#pslldq", o_Nq, o_Ib)};

}  // namespace

// Each row is indexed by ModRM.reg. The first eight entries serve memory operands, and register
// operands too when the pointer is null; otherwise the pointed table serves mod 3. For 83 C4 08
// the opcode gives g1 with o_Ev and o_Ibs, and ModRM C4 has mod 3, reg 0 and rm 4, so the result
// is add esp, 8. In g5 the near call is 0x504 (x86_near_indirect, x86_indirect, x86_call) but the
// far call is 0x484, with x86_far in place of x86_indirect; a test for either form should use
// x86_near_indirect.
const Group groups[] = {
    /* g1  */ {{I("add"), I("or"), I("adc"), I("sbb"), I("and"), I("sub"), I("xor"), I("cmp")}, nullptr},
    /* g1a */ {{I("pop"), X, X, X, X, X, X, X}, nullptr},
    /* g2  */ {{I("rol"), I("ror"), I("rcl"), I("rcr"), I("shl"), I("shr"), I("sal"), I("sar")}, nullptr},
    /* g3b */ {{I("test", o_Eb, o_Ib), I("test", o_Eb, o_Ib), I("not", o_Eb), I("neg", o_Eb),
                I("mul", o_Eb), I("imul", o_Eb), I("div", o_Eb), I("idiv", o_Eb)}, nullptr},
    /* g3v */ {{I("test", o_Ev, o_Iz), I("test", o_Ev, o_Iz), I("not", o_Ev), I("neg", o_Ev),
                I("mul", o_Ev), I("imul", o_Ev), I("div", o_Ev), I("idiv", o_Ev)}, nullptr},
    /* g4  */ {{I("inc", o_Eb), I("dec", o_Eb), X, X, X, X, X, X}, nullptr},
    /* g5  */ {{I("inc", o_Ev), I("dec", o_Ev), C("call", 0x504, o_Ev), C("call", 0x484, o_Mp),
                C("jmp", 0x503, o_Ev), C("jmp", 0x483, o_Mp), I("push", o_Ev), X}, nullptr},
    /* g6  */ {{I("sldt", o_Ew), I("str", o_Ew), I("lldt", o_Ew), I("ltr", o_Ew),
                I("verr", o_Ew), I("verw", o_Ew), X, X}, nullptr},
    /* g7  */ {{I("sgdt", o_Ms), I("sidt", o_Ms), I("lgdt", o_Ms), I("lidt", o_Ms),
                I("smsw", o_Ew), X, I("lmsw", o_Ew), I("invlpg", o_Mb)}, g7_reg},
    /* g8  */ {{X, X, X, X, I("bt"), I("bts"), I("btr"), I("btc")}, nullptr},
    /* g9  */ {{X, I("cmpxchg8b", o_Mq), X, I("xrstors", o_M), I("xsavec", o_M), I("xsaves", o_M),
                I("vmptrld", o_Mq), I("vmptrst", o_Mq)}, g9_reg},
    /* g11 */ {{I("mov"), X, X, X, X, X, X, X}, g11b_reg},
    /* g12 */ {{X, X, X, X, X, X, X, X}, g12_reg},
    /* g13 */ {{X, X, X, X, X, X, X, X}, g13_reg},
    /* g14 */ {{X, X, X, X, X, X, X, X}, g14_reg},
    /* g15 */ {{I("fxsave", o_M), I("fxrstor", o_M), I("ldmxcsr", o_Md), I("stmxcsr", o_Md),
                I("xsave", o_M), I("xrstor", o_M), I("xsaveopt", o_M), I("clflush", o_Mb)}, g15_reg},
    /* g16 */ {{I("prefetchnta", o_Mb), I("prefetcht0", o_Mb), I("prefetcht1", o_Mb), I("prefetcht2", o_Mb),
                I("nop", o_Ev), I("nop", o_Ev), I("nop", o_Ev), I("nop", o_Ev)}, nop_reg},
    /* gp  */ {{I("prefetch", o_Mb), I("prefetchw", o_Mb), I("nop", o_Ev), I("nop", o_Ev),
                I("nop", o_Ev), I("nop", o_Ev), I("nop", o_Ev), I("nop", o_Ev)}, nop_reg},
    /* g11v */ {{I("mov"), X, X, X, X, X, X, X}, g11v_reg},
};

namespace {

// Keyed by the whole ModRM byte. E0 to E7 and F0 to F7 are absent because g7_reg resolves smsw and
// lmsw first. The closing 0 cannot clash with a real key, since a register-form ModRM is at least
// C0; a value without a row, such as C7, ends at X.
constexpr Single single_g7[] = {
    {0xC0, I("enclv")}, {0xC1, I("vmcall")}, {0xC2, I("vmlaunch")}, {0xC3, I("vmresume")},
    {0xC4, I("vmxoff")}, {0xC5, I("pconfig")}, {0xC6, I("wrmsrns")}, {0xC8, I("monitor")},
    {0xC9, I("mwait")}, {0xCA, I("clac")}, {0xCB, I("stac")}, {0xCF, I("encls")},
    {0xD0, I("xgetbv")}, {0xD1, I("xsetbv")}, {0xD4, I("vmfunc")}, {0xD5, I("xend")},
    {0xD6, I("xtest")}, {0xD7, I("enclu")}, {0xD8, I("vmrun")}, {0xD9, I("vmmcall")},
    {0xDA, I("vmload")}, {0xDB, I("vmsave")}, {0xDC, I("stgi")}, {0xDD, I("clgi")},
    {0xDE, I("skinit")}, {0xDF, I("invlpga")}, {0xE8, I("serialize")}, {0xEE, I("rdpkru")},
    {0xEF, I("wrpkru")}, {0xF8, I("swapgs")}, {0xF9, I("rdtscp")}, {0xFA, I("monitorx")},
    {0xFB, I("mwaitx")}, {0xFC, I("clzero")}, {0xFD, I("rdpru")}, {0xFE, I("invlpgb")},
    {0xFF, I("tlbsync")}, {0, X},
};
// Covers reg 2 and reg 4 to 7 of D9 with mod 3. These instructions work on the x87 stack top
// implicitly, so they list no operands. Gaps such as E2 end at X.
constexpr Single single_d9[] = {
    {0xD0, I("fnop")}, {0xE0, I("fchs")}, {0xE1, I("fabs")}, {0xE4, I("ftst")}, {0xE5, I("fxam")},
    {0xE8, I("fld1")}, {0xE9, I("fldl2t")}, {0xEA, I("fldl2e")}, {0xEB, I("fldpi")},
    {0xEC, I("fldlg2")}, {0xED, I("fldln2")}, {0xEE, I("fldz")},
    {0xF0, I("f2xm1")}, {0xF1, I("fyl2x")}, {0xF2, I("fptan")}, {0xF3, I("fpatan")},
    {0xF4, I("fxtract")}, {0xF5, I("fprem1")}, {0xF6, I("fdecstp")}, {0xF7, I("fincstp")},
    {0xF8, I("fprem")}, {0xF9, I("fyl2xp1")}, {0xFA, I("fsqrt")}, {0xFB, I("fsincos")},
    {0xFC, I("frndint")}, {0xFD, I("fscale")}, {0xFE, I("fsin")}, {0xFF, I("fcos")}, {0, X},
};
// Of the eight rm values under DA with reg 5, E9 alone is defined.
constexpr Single single_da[] = {{0xE9, I("fucompp")}, {0, X}};
// These four control instructions do not wait for pending x87 exceptions. The waiting form is the
// same bytes after 9B: DB E3 is fninit, 9B DB E3 is finit.
constexpr Single single_db[] = {
    {0xE0, A("fneni", at_nowait)}, {0xE1, A("fndisi", at_nowait)}, {0xE2, A("fnclex", at_nowait)},
    {0xE3, A("fninit", at_nowait)}, {0xE4, I("fnsetpm")}, {0xE5, I("frstpm")}, {0, X},
};
// DE with reg 3 is defined for D9 alone, as the compare always pops ST(0) and ST(1).
constexpr Single single_de[] = {{0xD9, I("fcompp")}, {0, X}};
// Stores the status word in AX. The form that stores it in memory is DD with reg 7, in x87_memory.
constexpr Single single_df[] = {{0xE0, A("fnstsw", at_nowait, o_AX)}, {0, X}};
// Reached from F3 0F 1E. Here the closing row is a default rather than an error: ModRM values
// other than FA and FB belong to a hint nop, which keeps its operand so that any addressing bytes
// are counted.
constexpr Single single_endbr[] = {{0xFB, I("endbr32")}, {0xFA, I("endbr64")}, {0, I("nop", o_Ev)}};
// xabort has its own operand list: the immediate follows ModRM F8 directly, so C6 F8 05 is xabort
// 5 and not a move into a register.
constexpr Single single_xabort[] = {{0xF8, I("xabort", o_Ib)}, {0, X}};
// Classed as a conditional relative jump: execution normally continues with the next instruction,
// and the displacement leads to the place where an aborted transaction resumes. A walk over the
// code must follow both paths.
constexpr Single single_xbegin[] = {{0xF8, C("xbegin", jcc_near, o_Jz)}, {0, X}};

}  // namespace

// Indexed by SingleId. The lists differ in length and carry no count, so each must end with a row
// whose key is 0.
const Single* const singles[] = {single_g7,  single_d9,  single_da,     single_db,
                                 single_de,  single_df,  single_endbr,  single_xabort, single_xbegin};

// Indexed by SseId; the columns are no prefix, F3, 66, F2. F3 0F 10 takes row x10, column 1, and
// gives movss. A slash splits the name by operand form, memory before it and register after it: 0F
// 12 is movlps from memory and movhlps between registers. An empty side means that form is
// undefined, as for "/movmskps", which needs a register. The C2 row holds suffixes only, because
// its immediate chooses the comparison: with immediate 1 the "ps" entry stands for cmpltps.
const SseEntry sse_maps[] = {
    /* 10 */ {{I("movups", o_Vx, o_Wx), I("movss", o_Vx, o_Wd), I("movupd", o_Vx, o_Wx), I("movsd", o_Vx, o_Wq)}},
    /* 11 */ {{I("movups", o_Wx, o_Vx), I("movss", o_Wd, o_Vx), I("movupd", o_Wx, o_Vx), I("movsd", o_Wq, o_Vx)}},
    /* 12 */ {{I("movlps/movhlps", o_Vx, o_MqUx), I("movsldup", o_Vx, o_Wx), I("movlpd/", o_Vx, o_Mq), I("movddup", o_Vx, o_Wq)}},
    /* 13 */ {{I("movlps", o_Mq, o_Vx), X, I("movlpd", o_Mq, o_Vx), X}},
    /* 14 */ {{I("unpcklps", o_Vx, o_Wx), X, I("unpcklpd", o_Vx, o_Wx), X}},
    /* 15 */ {{I("unpckhps", o_Vx, o_Wx), X, I("unpckhpd", o_Vx, o_Wx), X}},
    /* 16 */ {{I("movhps/movlhps", o_Vx, o_MqUx), I("movshdup", o_Vx, o_Wx), I("movhpd/", o_Vx, o_Mq), X}},
    /* 17 */ {{I("movhps", o_Mq, o_Vx), X, I("movhpd", o_Mq, o_Vx), X}},
    /* 1E */ {{I("nop", o_Ev), ONE(s_endbr), I("nop", o_Ev), I("nop", o_Ev)}},
    /* 28 */ {{I("movaps", o_Vx, o_Wx), X, I("movapd", o_Vx, o_Wx), X}},
    /* 29 */ {{I("movaps", o_Wx, o_Vx), X, I("movapd", o_Wx, o_Vx), X}},
    /* 2A */ {{I("cvtpi2ps", o_Vx, o_Qq), I("cvtsi2ss", o_Vx, o_Ed), I("cvtpi2pd", o_Vx, o_Qq), I("cvtsi2sd", o_Vx, o_Ed)}},
    /* 2B */ {{I("movntps", o_Mx, o_Vx), I("movntss", o_Md, o_Vx), I("movntpd", o_Mx, o_Vx), I("movntsd", o_Mq, o_Vx)}},
    /* 2C */ {{I("cvttps2pi", o_Pq, o_Wq), I("cvttss2si", o_Gd, o_Wd), I("cvttpd2pi", o_Pq, o_Wx), I("cvttsd2si", o_Gd, o_Wq)}},
    /* 2D */ {{I("cvtps2pi", o_Pq, o_Wq), I("cvtss2si", o_Gd, o_Wd), I("cvtpd2pi", o_Pq, o_Wx), I("cvtsd2si", o_Gd, o_Wq)}},
    /* 2E */ {{I("ucomiss", o_Vx, o_Wd), X, I("ucomisd", o_Vx, o_Wq), X}},
    /* 2F */ {{I("comiss", o_Vx, o_Wd), X, I("comisd", o_Vx, o_Wq), X}},
    /* 50 */ {{I("/movmskps", o_Gd, o_Ux), X, I("/movmskpd", o_Gd, o_Ux), X}},
    /* 51 */ {{I("sqrtps", o_Vx, o_Wx), I("sqrtss", o_Vx, o_Wd), I("sqrtpd", o_Vx, o_Wx), I("sqrtsd", o_Vx, o_Wq)}},
    /* 52 */ {{I("rsqrtps", o_Vx, o_Wx), I("rsqrtss", o_Vx, o_Wd), X, X}},
    /* 53 */ {{I("rcpps", o_Vx, o_Wx), I("rcpss", o_Vx, o_Wd), X, X}},
    /* 54 */ {{I("andps", o_Vx, o_Wx), X, I("andpd", o_Vx, o_Wx), X}},
    /* 55 */ {{I("andnps", o_Vx, o_Wx), X, I("andnpd", o_Vx, o_Wx), X}},
    /* 56 */ {{I("orps", o_Vx, o_Wx), X, I("orpd", o_Vx, o_Wx), X}},
    /* 57 */ {{I("xorps", o_Vx, o_Wx), X, I("xorpd", o_Vx, o_Wx), X}},
    /* 58 */ {{I("addps", o_Vx, o_Wx), I("addss", o_Vx, o_Wd), I("addpd", o_Vx, o_Wx), I("addsd", o_Vx, o_Wq)}},
    /* 59 */ {{I("mulps", o_Vx, o_Wx), I("mulss", o_Vx, o_Wd), I("mulpd", o_Vx, o_Wx), I("mulsd", o_Vx, o_Wq)}},
    /* 5A */ {{I("cvtps2pd", o_Vx, o_Wq), I("cvtss2sd", o_Vx, o_Wd), I("cvtpd2ps", o_Vx, o_Wx), I("cvtsd2ss", o_Vx, o_Wq)}},
    /* 5B */ {{I("cvtdq2ps", o_Vx, o_Wx), I("cvttps2dq", o_Vx, o_Wx), I("cvtps2dq", o_Vx, o_Wx), X}},
    /* 5C */ {{I("subps", o_Vx, o_Wx), I("subss", o_Vx, o_Wd), I("subpd", o_Vx, o_Wx), I("subsd", o_Vx, o_Wq)}},
    /* 5D */ {{I("minps", o_Vx, o_Wx), I("minss", o_Vx, o_Wd), I("minpd", o_Vx, o_Wx), I("minsd", o_Vx, o_Wq)}},
    /* 5E */ {{I("divps", o_Vx, o_Wx), I("divss", o_Vx, o_Wd), I("divpd", o_Vx, o_Wx), I("divsd", o_Vx, o_Wq)}},
    /* 5F */ {{I("maxps", o_Vx, o_Wx), I("maxss", o_Vx, o_Wd), I("maxpd", o_Vx, o_Wx), I("maxsd", o_Vx, o_Wq)}},
    /* 6E */ {{I("movd", o_Pq, o_Ed), X, I("movd", o_Vx, o_Ed), X}},
    /* 6F */ {{I("movq", o_Pq, o_Qq), I("movdqu", o_Vx, o_Wx), I("movdqa", o_Vx, o_Wx), X}},
    /* 70 */ {{I("pshufw", o_Pq, o_Qq, o_Ib), I("pshufhw", o_Vx, o_Wx, o_Ib), I("pshufd", o_Vx, o_Wx, o_Ib),
               I("pshuflw", o_Vx, o_Wx, o_Ib)}},
    /* 7C */ {{X, X, I("haddpd", o_Vx, o_Wx), I("haddps", o_Vx, o_Wx)}},
    /* 7D */ {{X, X, I("hsubpd", o_Vx, o_Wx), I("hsubps", o_Vx, o_Wx)}},
    /* 7E */ {{I("movd", o_Ed, o_Pq), I("movq", o_Vx, o_Wq), I("movd", o_Ed, o_Vx), X}},
    /* 7F */ {{I("movq", o_Qq, o_Pq), I("movdqu", o_Wx, o_Vx), I("movdqa", o_Wx, o_Vx), X}},
    /* 90 */ {{I("nop"), I("pause"), I("nop"), X}},
    /* B8 */ {{X, I("popcnt", o_Gv, o_Ev), X, X}},
    /* BC */ {{I("bsf", o_Gv, o_Ev), I("tzcnt", o_Gv, o_Ev), I("bsf", o_Gv, o_Ev), X}},
    /* BD */ {{I("bsr", o_Gv, o_Ev), I("lzcnt", o_Gv, o_Ev), I("bsr", o_Gv, o_Ev), X}},
    /* C2 */ {{A("ps", at_cmppred, o_Vx, o_Wx, o_Ib), A("ss", at_cmppred, o_Vx, o_Wd, o_Ib),
               A("pd", at_cmppred, o_Vx, o_Wx, o_Ib), A("sd", at_cmppred, o_Vx, o_Wq, o_Ib)}},
    /* C4 */ {{I("pinsrw", o_Pq, o_Edw, o_Ib), X, I("pinsrw", o_Vx, o_Edw, o_Ib), X}},
    /* C5 */ {{I("/pextrw", o_Gd, o_Nq, o_Ib), X, I("/pextrw", o_Gd, o_Ux, o_Ib), X}},
    /* C6 */ {{I("shufps", o_Vx, o_Wx, o_Ib), X, I("shufpd", o_Vx, o_Wx, o_Ib), X}},
    /* D0 */ {{X, X, I("addsubpd", o_Vx, o_Wx), I("addsubps", o_Vx, o_Wx)}},
    /* D6 */ {{X, I("/movq2dq", o_Vx, o_Nq), I("movq", o_Wq, o_Vx), I("/movdq2q", o_Pq, o_Ux)}},
    /* D7 */ {{I("/pmovmskb", o_Gd, o_Nq), X, I("/pmovmskb", o_Gd, o_Ux), X}},
    /* E6 */ {{X, I("cvtdq2pd", o_Vx, o_Wq), I("cvttpd2dq", o_Vx, o_Wx), I("cvtpd2dq", o_Vx, o_Wx)}},
    /* E7 */ {{I("movntq/", o_Mq, o_Pq), X, I("movntdq/", o_Mx, o_Vx), X}},
    /* F0 */ {{X, X, X, I("lddqu/", o_Vx, o_Mx)}},
    /* F7 */ {{I("/maskmovq", o_Pq, o_Nq), X, I("/maskmovdqu", o_Vx, o_Ux), X}},
};

// Indexed by opcode minus D8, then by ModRM.reg, for memory operands. D9 6C 24 04 takes row 1;
// ModRM 6C has reg 5, which gives fldcw with the operand [esp+4]. The same name recurs with other
// operand sizes: fld is in the D9, DB and DD rows, so the operand and not the name tells how many
// bytes are read. The at_nowait entries have a waiting twin that starts with 9B.
const Entry x87_memory[8][8] = {
    /* D8 */ {I("fadd", o_Md), I("fmul", o_Md), I("fcom", o_Md), I("fcomp", o_Md),
              I("fsub", o_Md), I("fsubr", o_Md), I("fdiv", o_Md), I("fdivr", o_Md)},
    /* D9 */ {I("fld", o_Md), X, I("fst", o_Md), I("fstp", o_Md),
              I("fldenv", o_M), I("fldcw", o_Mw), A("fnstenv", at_nowait, o_M), A("fnstcw", at_nowait, o_Mw)},
    /* DA */ {I("fiadd", o_Md), I("fimul", o_Md), I("ficom", o_Md), I("ficomp", o_Md),
              I("fisub", o_Md), I("fisubr", o_Md), I("fidiv", o_Md), I("fidivr", o_Md)},
    /* DB */ {I("fild", o_Md), I("fisttp", o_Md), I("fist", o_Md), I("fistp", o_Md),
              X, I("fld", o_Mt), X, I("fstp", o_Mt)},
    /* DC */ {I("fadd", o_Mq), I("fmul", o_Mq), I("fcom", o_Mq), I("fcomp", o_Mq),
              I("fsub", o_Mq), I("fsubr", o_Mq), I("fdiv", o_Mq), I("fdivr", o_Mq)},
    /* DD */ {I("fld", o_Mq), I("fisttp", o_Mq), I("fst", o_Mq), I("fstp", o_Mq),
              I("frstor", o_M), X, A("fnsave", at_nowait, o_M), A("fnstsw", at_nowait, o_Mw)},
    /* DE */ {I("fiadd", o_Mw), I("fimul", o_Mw), I("ficom", o_Mw), I("ficomp", o_Mw),
              I("fisub", o_Mw), I("fisubr", o_Mw), I("fidiv", o_Mw), I("fidivr", o_Mw)},
    /* DF */ {I("fild", o_Mw), I("fisttp", o_Mw), I("fist", o_Mw), I("fistp", o_Mw),
              I("fbld", o_Mt), I("fild", o_Mq), I("fbstp", o_Mt), I("fistp", o_Mq)},
};

// Same indexing, for mod 3; rm is then a stack register or, under ONE, part of the opcode. The
// subtract and divide pairs are swapped between rows on purpose: D8 E1 is fsub st(0), st(1), but
// DC E1 is fsubr st(1), st(0), and DE follows DC. Making the rows look alike would reverse the
// operands in the text.
const Entry x87_register[8][8] = {
    /* D8 */ {I("fadd", o_ST0, o_STi), I("fmul", o_ST0, o_STi), I("fcom", o_STi), I("fcomp", o_STi),
              I("fsub", o_ST0, o_STi), I("fsubr", o_ST0, o_STi), I("fdiv", o_ST0, o_STi), I("fdivr", o_ST0, o_STi)},
    /* D9 */ {I("fld", o_STi), I("fxch", o_STi), ONE(s_d9), X, ONE(s_d9), ONE(s_d9), ONE(s_d9), ONE(s_d9)},
    /* DA */ {I("fcmovb", o_ST0, o_STi), I("fcmove", o_ST0, o_STi), I("fcmovbe", o_ST0, o_STi),
              I("fcmovu", o_ST0, o_STi), X, ONE(s_da), X, X},
    /* DB */ {I("fcmovnb", o_ST0, o_STi), I("fcmovne", o_ST0, o_STi), I("fcmovnbe", o_ST0, o_STi),
              I("fcmovnu", o_ST0, o_STi), ONE(s_db), I("fucomi", o_ST0, o_STi), I("fcomi", o_ST0, o_STi), X},
    /* DC */ {I("fadd", o_STi, o_ST0), I("fmul", o_STi, o_ST0), X, X,
              I("fsubr", o_STi, o_ST0), I("fsub", o_STi, o_ST0), I("fdivr", o_STi, o_ST0), I("fdiv", o_STi, o_ST0)},
    /* DD */ {I("ffree", o_STi), X, I("fst", o_STi), I("fstp", o_STi), I("fucom", o_STi), I("fucomp", o_STi), X, X},
    /* DE */ {I("faddp", o_STi, o_ST0), I("fmulp", o_STi, o_ST0), X, ONE(s_de),
              I("fsubrp", o_STi, o_ST0), I("fsubp", o_STi, o_ST0), I("fdivrp", o_STi, o_ST0), I("fdivp", o_STi, o_ST0)},
    /* DF */ {I("ffreep", o_STi), X, X, X, ONE(s_df), I("fucomip", o_ST0, o_STi), I("fcomip", o_ST0, o_STi), X},
};

namespace {

// One row of a sparse map. The 0F 38 and 0F 3A maps name few of their 256 opcodes, so they are
// searched as lists instead of being indexed.
struct ThreeByte {
    // The byte after 0F 38 or 0F 3A. It may occur in several rows if their prefixes differ.
    std::uint8_t opcode;
    Entry        entry;  // mmx: MMX with no prefix, XMM with 66; op: needs the prefix it lists
    // Compared for exact equality in find_(), but not consulted for mmx entries.
    std::uint8_t prefix; // 0 none or mmx, 0x66 or 0xF2 for prefixed forms
};

// F0 and F1 appear twice, as movbe without a prefix and as crc32 with F2. Row order does not
// matter to the search, except that an mmx row would hide a later row with the same opcode.
// pblendvb, blendvps and blendvpd also read XMM0 as their mask, which is not listed as an operand.
constexpr ThreeByte map_38[] = {
    {0x00, M("pshufb", o_Pq, o_Qq), 0},    {0x01, M("phaddw", o_Pq, o_Qq), 0},
    {0x02, M("phaddd", o_Pq, o_Qq), 0},    {0x03, M("phaddsw", o_Pq, o_Qq), 0},
    {0x04, M("pmaddubsw", o_Pq, o_Qq), 0}, {0x05, M("phsubw", o_Pq, o_Qq), 0},
    {0x06, M("phsubd", o_Pq, o_Qq), 0},    {0x07, M("phsubsw", o_Pq, o_Qq), 0},
    {0x08, M("psignb", o_Pq, o_Qq), 0},    {0x09, M("psignw", o_Pq, o_Qq), 0},
    {0x0A, M("psignd", o_Pq, o_Qq), 0},    {0x0B, M("pmulhrsw", o_Pq, o_Qq), 0},
    {0x10, I("pblendvb", o_Vx, o_Wx), 0x66}, {0x14, I("blendvps", o_Vx, o_Wx), 0x66},
    {0x15, I("blendvpd", o_Vx, o_Wx), 0x66}, {0x17, I("ptest", o_Vx, o_Wx), 0x66},
    {0x1C, M("pabsb", o_Pq, o_Qq), 0},     {0x1D, M("pabsw", o_Pq, o_Qq), 0},
    {0x1E, M("pabsd", o_Pq, o_Qq), 0},
    {0x20, I("pmovsxbw", o_Vx, o_Wq), 0x66}, {0x21, I("pmovsxbd", o_Vx, o_Wd), 0x66},
    {0x22, I("pmovsxbq", o_Vx, o_Wd), 0x66}, {0x23, I("pmovsxwd", o_Vx, o_Wq), 0x66},
    {0x24, I("pmovsxwq", o_Vx, o_Wd), 0x66}, {0x25, I("pmovsxdq", o_Vx, o_Wq), 0x66},
    {0x28, I("pmuldq", o_Vx, o_Wx), 0x66},   {0x29, I("pcmpeqq", o_Vx, o_Wx), 0x66},
    {0x2A, I("movntdqa", o_Vx, o_Mx), 0x66}, {0x2B, I("packusdw", o_Vx, o_Wx), 0x66},
    {0x30, I("pmovzxbw", o_Vx, o_Wq), 0x66}, {0x31, I("pmovzxbd", o_Vx, o_Wd), 0x66},
    {0x32, I("pmovzxbq", o_Vx, o_Wd), 0x66}, {0x33, I("pmovzxwd", o_Vx, o_Wq), 0x66},
    {0x34, I("pmovzxwq", o_Vx, o_Wd), 0x66}, {0x35, I("pmovzxdq", o_Vx, o_Wq), 0x66},
    {0x37, I("pcmpgtq", o_Vx, o_Wx), 0x66},  {0x38, I("pminsb", o_Vx, o_Wx), 0x66},
    {0x39, I("pminsd", o_Vx, o_Wx), 0x66},   {0x3A, I("pminuw", o_Vx, o_Wx), 0x66},
    {0x3B, I("pminud", o_Vx, o_Wx), 0x66},   {0x3C, I("pmaxsb", o_Vx, o_Wx), 0x66},
    {0x3D, I("pmaxsd", o_Vx, o_Wx), 0x66},   {0x3E, I("pmaxuw", o_Vx, o_Wx), 0x66},
    {0x3F, I("pmaxud", o_Vx, o_Wx), 0x66},   {0x40, I("pmulld", o_Vx, o_Wx), 0x66},
    {0x41, I("phminposuw", o_Vx, o_Wx), 0x66},
    {0xF0, I("movbe", o_Gv, o_Mv), 0},       {0xF1, I("movbe", o_Mv, o_Gv), 0},
    {0xF0, I("crc32", o_Gd, o_Eb), 0xF2},    {0xF1, I("crc32", o_Gd, o_Ev), 0xF2},
};

// Each row ends with o_Ib, since instructions of this map carry an immediate byte; a new row
// without it would make the instruction one byte too short. palignr is the one mmx entry, having
// both an MMX and an XMM form.
constexpr ThreeByte map_3a[] = {
    {0x08, I("roundps", o_Vx, o_Wx, o_Ib), 0x66}, {0x09, I("roundpd", o_Vx, o_Wx, o_Ib), 0x66},
    {0x0A, I("roundss", o_Vx, o_Wd, o_Ib), 0x66}, {0x0B, I("roundsd", o_Vx, o_Wq, o_Ib), 0x66},
    {0x0C, I("blendps", o_Vx, o_Wx, o_Ib), 0x66}, {0x0D, I("blendpd", o_Vx, o_Wx, o_Ib), 0x66},
    {0x0E, I("pblendw", o_Vx, o_Wx, o_Ib), 0x66}, {0x0F, M("palignr", o_Pq, o_Qq, o_Ib), 0},
    {0x14, I("pextrb", o_Ebd, o_Vx, o_Ib), 0x66}, {0x15, I("pextrw", o_Edw, o_Vx, o_Ib), 0x66},
    {0x16, I("pextrd", o_Ed, o_Vx, o_Ib), 0x66},  {0x17, I("extractps", o_Ed, o_Vx, o_Ib), 0x66},
    {0x20, I("pinsrb", o_Vx, o_Ebd, o_Ib), 0x66}, {0x21, I("insertps", o_Vx, o_Wd, o_Ib), 0x66},
    {0x22, I("pinsrd", o_Vx, o_Ed, o_Ib), 0x66},  {0x40, I("dpps", o_Vx, o_Wx, o_Ib), 0x66},
    {0x41, I("dppd", o_Vx, o_Wx, o_Ib), 0x66},    {0x42, I("mpsadbw", o_Vx, o_Wx, o_Ib), 0x66},
    {0x44, I("pclmulqdq", o_Vx, o_Wx, o_Ib), 0x66},
    {0x60, I("pcmpestrm", o_Vx, o_Wx, o_Ib), 0x66}, {0x61, I("pcmpestri", o_Vx, o_Wx, o_Ib), 0x66},
    {0x62, I("pcmpistrm", o_Vx, o_Wx, o_Ib), 0x66}, {0x63, I("pcmpistri", o_Vx, o_Wx, o_Ib), 0x66},
};

// Unknown opcodes of the three-byte maps still take a ModRM byte (and 0F 3A an immediate), so
// that their length is right even where no name is known.
constexpr Entry unnamed_38 = I(nullptr, o_Vx, o_Wx);
// The null name goes with Kind::op, not Kind::bad as in X, so the operands still describe the
// bytes to consume. Code that prints the name must allow for null.
constexpr Entry unnamed_3a = I(nullptr, o_Vx, o_Wx, o_Ib);

// Returns the first row that fits both opcode and prefix, or unnamed. Opcode F0 with prefix F2
// passes over the movbe row, whose prefix is 0, and stops at crc32. N comes from the array itself,
// so rows can be added without updating a count.
template <std::size_t N>
const Entry* find_(const ThreeByte (&map)[N], std::uint8_t opcode, std::uint8_t sse_prefix, const Entry* unnamed)
{
    // t has to be a reference: the address of its entry is returned, and a copy would be gone once
    // the function ends.
    for (const ThreeByte& t : map) {
        if (t.opcode != opcode) continue;
        // An mmx entry matches whatever the prefix is, because 66 only changes its registers.
        // Other entries need their exact prefix; on a mismatch the loop goes on, as a later row
        // may hold the same opcode with another prefix.
        if (t.entry.kind == Kind::mmx || t.prefix == sse_prefix) return &t.entry;
    }
    // Reached for an opcode without a row and for a listed opcode under the wrong prefix, such as
    // 17 (ptest) without 66.
    return unnamed;
}

}  // namespace

// Takes the opcode byte after 0F 38 and the prefix value as stored in the rows, 0 for none. The
// result is never null and points to constant data that lives as long as the program, but its name
// is null for an unlisted combination.
const Entry* three_byte_38(std::uint8_t opcode, std::uint8_t sse_prefix)
{
    return find_(map_38, opcode, sse_prefix, &unnamed_38);
}

// The counterpart for 0F 3A, with the same guarantees. Its fallback differs by the immediate: an
// unlisted opcode with ModRM C1 is measured as 0F 3A, opcode, ModRM and one more byte, five in
// all, so decoding can resume at the right place.
const Entry* three_byte_3a(std::uint8_t opcode, std::uint8_t sse_prefix)
{
    return find_(map_3a, opcode, sse_prefix, &unnamed_3a);
}

}  // namespace vyn::x86
