// Opcode maps of the IA-32 decoder: one-byte, 0F, groups, x87 escapes and the SSE prefix maps.
#pragma once

#include <cstdint>

namespace vyn::x86 {

// Operand decoders. Letters follow the opcode map: E r/m, G reg, M memory only, R/N/U register
// only (from r/m), I immediate, J relative, O absolute offset, S segment, C/D/T control, debug and
// test registers, P/Q MMX reg and r/m, V/W XMM reg and r/m. Sizes: b byte, w word, d dword,
// q qword, t ten bytes, x 16 bytes, v and z word or dword by operand size, p far pointer.
enum Opnd : std::uint8_t {
    o_none,
    o_Eb, o_Ew, o_Ed, o_Ev, o_Edw,         // Edw: dword register or word memory
    o_Ebd,                                 // dword register or byte memory
    o_Evw,                                 // register by operand size or word memory
    o_M, o_Mb, o_Mw, o_Md, o_Mq, o_Mt, o_Mx, o_Mp, o_Ms, o_Mv,
    o_Rd, o_Rv, o_Rc,                      // Rc: register whatever the mod field says (mov cr/dr)
    o_Gb, o_Gw, o_Gd, o_Gv,
    o_Sw, o_Cd, o_Dd, o_Td,
    o_Ib, o_Ibs, o_Iw, o_Iz, o_I1,
    o_Jb, o_Jz, o_Ap, o_Ob, o_Ov,
    o_AL, o_CL, o_DL, o_BL, o_AH, o_CH, o_DH, o_BH,
    o_eAX, o_eCX, o_eDX, o_eBX, o_eSP, o_eBP, o_eSI, o_eDI,
    o_ES, o_CS, o_SS, o_DS, o_FS, o_GS,
    o_DX, o_AX,
    o_ST0, o_STi,
    o_Pq, o_Qq, o_Qd, o_Nq,
    o_Vx, o_Wx, o_Wq, o_Wd, o_Ux, o_MqUx,  // MqUx: qword memory or XMM register
};

enum class Kind : std::uint8_t {
    bad,     // invalid in the map
    op,      // an instruction
    prefix,  // a prefix byte (handled before the maps are consulted)
    esc0f,   // two-byte map
    esc38,   // three-byte map 0F 38
    esc3a,   // three-byte map 0F 3A
    group,   // selected by ModRM.reg (index: group number)
    sse,     // selected by the last of F3, 66, F2 (index: SSE table number)
    mmx,     // MMX form; with 66 the XMM form ("none#66" names split the two)
    x87,     // escape D8..DF
    single,  // selected by the whole ModRM byte (index: singles table number)
};

// Attribute bits of an entry.
enum Attr : std::uint8_t {
    at_string  = 0x01, // string instruction: takes rep prefixes, a segment and the address size
    at_opsize  = 0x02, // mnemonic spelled by operand size ("cbw|cwde")
    at_adsize  = 0x04, // reads eCX or eSI/eDI by address size (loops, xlat)
    at_nowait  = 0x08, // x87 no-wait form: after fwait it is spelled without the 'n'
    at_cmppred = 0x10, // SSE compare: the immediate selects the predicate in the mnemonic
    at_segment = 0x20, // uses a segment without a ModRM memory operand (xlat)
};

// One map entry. Names may hold "mem/reg" (by ModRM.mod) and "16|32" (by operand size)
// spellings; an empty half is invalid. A group member without operands takes its opcode's.
struct Entry {
    const char*   name;
    std::uint16_t cls;    // control-transfer classification bits
    Kind          kind;
    std::uint8_t  index;
    std::uint8_t  attr;
    Opnd          op[3];
};

// Members of a group; reg (when present) replaces mem for ModRM.mod == 3.
struct Group {
    Entry        mem[8];
    const Entry* reg;
};

// Instruction selected by a whole ModRM byte; the table ends with a zero modrm and the fallback.
struct Single {
    std::uint8_t modrm;
    Entry        entry;
};

// SSE variants by mandatory prefix: none, F3, 66, F2.
struct SseEntry {
    Entry v[4];
};

extern const Entry    one_byte_map[256];
extern const Entry    two_byte_map[256];
extern const Group    groups[];
extern const SseEntry sse_maps[];
extern const Single*  const singles[];
extern const Entry    x87_memory[8][8];
extern const Entry    x87_register[8][8];

const Entry* three_byte_38(std::uint8_t opcode, std::uint8_t sse_prefix);
const Entry* three_byte_3a(std::uint8_t opcode, std::uint8_t sse_prefix);

}  // namespace vyn::x86
