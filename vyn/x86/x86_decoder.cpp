/*
 * Decodes one 32-bit x86 instruction at an address into a length, flags, branch target, registers,
 * memory operand, offsets of 4-byte fields and, unless silent, text. X86Decoder::decode clears the
 * results, tries quick_decode_ when silent and without hooks, and otherwise runs a Decoding. That
 * object collects prefixes, follows the opcode tables to one entry, decodes its operands in order,
 * and checks that the prefixes seen were used. Only then does it fill in registers and target and
 * build the text. Both routes write into the same decoder, so they must agree on what they report.
 */
#include "vyn/x86/x86_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "vyn/x86/x86_tables.h"

namespace vyn {

using namespace x86;

namespace {

// Prefix classes, as bits of the seen and used sets.
enum PrefixBit : std::uint16_t {
    // seen_ collects the prefixes that were read and used_ those the instruction gives a meaning
    // to; a bit in seen_ but not in used_ makes run() report the first byte alone.
    p_segment = 0x01, p_opsize = 0x02, p_adsize = 0x04, p_lock = 0x08,
    p_repne = 0x10, p_rep = 0x20, p_fwait = 0x40,
};

// Fourteen prefixes and one opcode byte fill the 15-byte limit of an instruction, so a fifteenth
// prefix ends the attempt.
constexpr int max_prefixes = 14;

// The name tables are indexed by the register number as encoded; among the byte registers 4 to 7
// are the high halves of 0 to 3.
const char* const reg8_names[8]  = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
const char* const reg16_names[8] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
const char* const reg32_names[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
const char* const seg_names[6]   = {"es", "cs", "ss", "ds", "fs", "gs"};
const char* const base16_names[8] = {"bx+si", "bx+di", "bp+si", "bp+di", "si", "di", "bp", "bx"};
const char* const cmp_predicates[8] = {"eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"};

// A null result also serves as the test for "not a prefix" that ends the loop in run(), so a byte
// added here needs a case there as well.
const char* prefix_name_(std::uint8_t b)
{
    switch (b) {
    case 0x26: return "es";
    case 0x2E: return "cs";
    case 0x36: return "ss";
    case 0x3E: return "ds";
    case 0x64: return "fs";
    case 0x65: return "gs";
    case 0x66: return "data16";
    case 0x67: return "addr16";
    case 0x9B: return "fwait";
    case 0xF0: return "lock";
    case 0xF2: return "repnz";
    case 0xF3: return "repz";
    }
    return nullptr;
}

enum class RegClass : std::uint8_t { r8, r16, r32, seg, cr, dr, tr, mm, xmm, st };

// A memory operand. base and index are register numbers or -1; a16 selects the 16-bit forms,
// where base holds the ModRM r/m value.
struct MemRef {
    // With a16 set, base is an index into base16_names, not a register number, and index stays -1;
    // check a16 before using either.
    std::int8_t  base = -1;
    std::int8_t  index = -1;
    std::uint8_t scale = 1;
    bool         a16 = false;
    bool         absolute = false;  // displacement only: an address operand
    std::int32_t disp = 0;
};

// target is a relative branch destination, farptr a selector with an offset, and one the literal 1
// that takes no byte of the instruction.
enum class OpType : std::uint8_t { none, reg, mem, imm, target, farptr, one };

struct Operand {
    OpType        type = OpType::none;
    RegClass      rc = RegClass::r32;
    std::uint8_t  reg = 0;
    // Zero means there is no size to show or compare, as for control, MMX and x87 registers.
    std::uint8_t  size = 0;   // bytes of a memory operand or a general register
    MemRef        mem;
    std::uint32_t value = 0;  // immediate, target, far offset
    std::uint16_t selector = 0;
};

std::uint8_t reg_size_(RegClass rc)
{
    switch (rc) {
    case RegClass::r8:  return 1;
    case RegClass::r16: return 2;
    case RegClass::seg: return 2;
    case RegClass::r32: return 4;
    default:            return 0;
    }
}

Operand reg_op_(RegClass rc, std::uint8_t reg, std::uint8_t size)
{
    Operand o;
    o.type = OpType::reg;
    o.rc = rc;
    o.reg = reg;
    o.size = size;
    return o;
}

// The format must consume exactly one unsigned long; the result is cut at 31 characters.
void appendf_(std::string& s, const char* format, unsigned long value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    s += buf;
}

void pad_to_(std::string& s, std::size_t column)
{
    if (s.size() < column) s.append(column - s.size(), ' ');
}

// One decoding: reads the bytes, resolves the maps, decodes the operands, then fills the
// decoder's results.
class Decoding {
public:
    // Good for a single decoding: nothing resets the state below, so each address needs a new
    // object.
    Decoding(X86Decoder& d, std::uint32_t address) : d_(d), address_(address) {}
    std::uint32_t run();

private:
    std::uint8_t  next_();
    std::uint32_t imm_(unsigned bytes);
    void          need_modrm_();
    void          parse_memory_();
    void          select_prefix_();
    bool          resolve_();
    void          operand_(Opnd o, Operand& out);
    void          modrm_operand_(Operand& out, RegClass rc, std::uint8_t mem_size, bool reg_allowed, bool mem_allowed);
    std::string   register_text_(const Operand& o) const;
    std::string   memory_text_(const Operand& o, bool sized, std::string& comment) const;
    std::string   address_text_(std::uint32_t address, std::string& comment) const;
    std::string   mnemonic_() const;
    void          finish_text_(std::uint32_t length, const std::string& body);
    std::uint32_t fail_();
    std::uint32_t lone_prefix_();
    void          registers_();

    X86Decoder&   d_;
    std::uint32_t address_;
    // Offsets in here are offsets from the start of the instruction, prefixes included. The array
    // exceeds 15 bytes because the length limit is tested only after decoding: 14 prefixes, 3
    // opcode bytes, ModRM, SIB, a displacement and an immediate of 4 each already make 27.
    std::uint8_t  bytes_[32] = {};
    unsigned      n_ = 0;
    // Once set it stays set, and next_ returns zeros from then on. Callers may therefore read on
    // without checking, as long as run() tests it before any result is used.
    bool          failed_ = false;

    std::uint16_t seen_ = 0, used_ = 0;
    // Index into seg_names, or -1 without an override; the last segment prefix wins.
    int           segment_ = -1;
    bool          opsize16_ = false, adsize16_ = false;
    std::uint8_t  sse_prefix_ = 0;   // the last of F3, 66, F2
    bool          sse_selected_ = false;
    std::uint8_t  opcode_ = 0;       // the last opcode byte
    int           map_ = 1;          // 1 one-byte, 2 0F, 3 0F 38, 4 0F 3A

    bool          have_modrm_ = false;
    std::uint8_t  mod_ = 0, reg_ = 0, rm_ = 0;
    MemRef        modrm_mem_;

    // The table entry reached so far; resolve_ replaces it until it describes an instruction.
    Entry         cur_{};
    bool          bad_ = false;
    bool          size_dependent_ = false; // the operand size prefix changes the instruction
    bool          modrm_memory_ = false;
    Operand       ops_[3];
    int           relative_ = -1;          // operand holding the relative target
    std::int32_t  displacement_ = 0;
};

// Every instruction byte comes through here, one per hook call, so a read never goes past the
// bytes the decoding asks for. n_ advances only on success, which lets fail_ tell whether a first
// byte was obtained.
std::uint8_t Decoding::next_()
{
    if (failed_ || n_ >= sizeof bytes_) {
        failed_ = true;
        return 0;
    }
    std::uint32_t at = address_ + n_;
    if (d_.read_hook) {
        if (d_.read_hook(d_.hook_data, &bytes_[n_], at, 1) != 0) {
            failed_ = true;
            return 0;
        }
    } else {
        std::memcpy(&bytes_[n_], reinterpret_cast<const void*>(static_cast<std::uintptr_t>(at)), 1);
    }
    return bytes_[n_++];
}

std::uint32_t Decoding::imm_(unsigned bytes)
{
    // n_ is still the offset of the field's first byte here, so the note must precede the reads.
    // In C7 05 with a 4-byte address and a 4-byte immediate, the recorded offsets are 2 and 6.
    if (bytes == 4 && d_.wide_count < sizeof d_.wide_fields) d_.wide_fields[d_.wide_count++] = std::uint8_t(n_);
    std::uint32_t v = 0;
    // Little-endian: the first byte read is the lowest.
    for (unsigned i = 0; i < bytes; ++i) v |= std::uint32_t(next_()) << (8 * i);
    return v;
}

void Decoding::need_modrm_()
{
    if (have_modrm_) return;
    // Set before parsing, so that several operands and the table walk can all ask for ModRM while
    // its bytes are consumed once.
    have_modrm_ = true;
    std::uint8_t m = next_();
    mod_ = m >> 6;
    reg_ = (m >> 3) & 7;
    rm_ = m & 7;
    // mov to and from control, debug and test registers: r/m is a register whatever mod says.
    bool register_only = map_ == 2 && (opcode_ & 0xF8) == 0x20;
    // SIB and displacement follow ModRM directly in the encoding, so they are read now, before an
    // operand can take an immediate.
    if (mod_ != 3 && !register_only) parse_memory_();
}

void Decoding::parse_memory_()
{
    MemRef& m = modrm_mem_;
    if (adsize16_) {
        m.a16 = true;
        // In the 16-bit forms, r/m 6 with mod 0 means a bare 2-byte address instead of bp.
        if (mod_ == 0 && rm_ == 6) {
            m.absolute = true;
            m.disp = static_cast<std::int32_t>(imm_(2));
            return;
        }
        m.base = static_cast<std::int8_t>(rm_);
        if (mod_ == 1) m.disp = static_cast<std::int8_t>(next_());
        if (mod_ == 2) m.disp = static_cast<std::int16_t>(imm_(2));
        return;
    }
    std::uint8_t base = rm_;
    if (rm_ == 4) {
        std::uint8_t sib = next_();
        m.scale = static_cast<std::uint8_t>(1u << (sib >> 6));
        std::uint8_t index = (sib >> 3) & 7;
        // Index 4 would be esp, which cannot be an index; the encoding means "none".
        if (index != 4) m.index = static_cast<std::int8_t>(index);
        base = sib & 7;
    }
    // Base 5 with mod 0 stands for a 4-byte displacement without a base, whether it came from
    // ModRM or SIB. It is an absolute address only when no index is present: 8B 04 8D gives ecx*4
    // plus the displacement.
    if (base == 5 && mod_ == 0) {
        m.disp = static_cast<std::int32_t>(imm_(4));
        m.absolute = m.index < 0;
        return;
    }
    m.base = static_cast<std::int8_t>(base);
    // The byte displacement is sign-extended, so FC means -4.
    if (mod_ == 1) m.disp = static_cast<std::int8_t>(next_());
    if (mod_ == 2) m.disp = static_cast<std::int32_t>(imm_(4));
}

// The mandatory prefix chose a table: it is used, and 66 no longer sizes operands.
void Decoding::select_prefix_()
{
    sse_selected_ = true;
    if (sse_prefix_ == 0x66) {
        used_ |= p_opsize;
        // A single 66 had set opsize16_ in run(); flipping it again returns the operands to 32
        // bits.
        opsize16_ = !opsize16_;
    } else if (sse_prefix_ == 0xF3) {
        used_ |= p_rep;
    } else if (sse_prefix_ == 0xF2) {
        used_ |= p_repne;
    }
}

// Follows escapes, groups, prefix tables and the x87 maps down to one entry; false when invalid.
bool Decoding::resolve_()
{
    // Each round replaces cur_ by the entry it leads to, reading opcode or ModRM bytes on the way,
    // until an instruction or an invalid entry is reached.
    for (;;) {
        switch (cur_.kind) {
        case Kind::bad:
        case Kind::prefix:
            return false;
        case Kind::op:
            return true;
        case Kind::esc0f:
            opcode_ = next_();
            map_ = 2;
            cur_ = two_byte_map[opcode_];
            break;
        case Kind::esc38:
        case Kind::esc3a: {
            bool map38 = cur_.kind == Kind::esc38;
            opcode_ = next_();
            map_ = map38 ? 3 : 4;
            cur_ = *(map38 ? three_byte_38(opcode_, sse_prefix_) : three_byte_3a(opcode_, sse_prefix_));
            if (cur_.kind == Kind::op && cur_.name && (sse_prefix_ == 0x66 || sse_prefix_ == 0xF2)) select_prefix_();
            break;
        }
        case Kind::group: {
            need_modrm_();
            const Group& g = groups[cur_.index];
            const Entry& m = mod_ == 3 && g.reg ? g.reg[reg_] : g.mem[reg_];
            Entry merged = m;
            // A member without operands of its own takes those of the group's entry, so operands
            // common to the whole group are stated once in the opcode map.
            if (m.kind == Kind::op && m.op[0] == o_none) {
                for (int i = 0; i < 3; ++i) merged.op[i] = cur_.op[i];
            }
            cur_ = merged;
            break;
        }
        case Kind::sse: {
            // A prefix that selects no form of this row is left unused, as on a plain opcode.
            const SseEntry& row = sse_maps[cur_.index];
            // Column 0 of a row is the form without a prefix, 1 is F3, 2 is 66 and 3 is F2.
            int v = sse_prefix_ == 0xF3 ? 1 : sse_prefix_ == 0x66 ? 2 : sse_prefix_ == 0xF2 ? 3 : 0;
            if (v && row.v[v].kind == Kind::bad) v = 0;
            if (v) select_prefix_();
            cur_ = row.v[v];
            break;
        }
        case Kind::mmx: {
            bool xmm = sse_prefix_ == 0x66;
            if (xmm) select_prefix_();
            // With 66 the same row describes the XMM form: the MMX operand kinds are exchanged for
            // their XMM counterparts and the other operands stay.
            for (Opnd& o : cur_.op) {
                if (!xmm) continue;
                if (o == o_Pq) o = o_Vx;
                else if (o == o_Qq || o == o_Qd) o = o_Wx;
                else if (o == o_Nq) o = o_Ux;
            }
            cur_.kind = Kind::op;
            // "none#66": the spelling of each form; an empty side is invalid.
            if (const char* hash = std::strchr(cur_.name, '#')) {
                if (!xmm) return false;
                cur_.name = hash + 1;
            }
            break;
        }
        case Kind::x87: {
            // D8 to DF become rows 0 to 7, and the ModRM reg field picks the column; D9 C1 is row
            // 1, column 0 of the register table.
            std::uint8_t escape = static_cast<std::uint8_t>(opcode_ - 0xD8);
            need_modrm_();
            cur_ = mod_ != 3 ? x87_memory[escape][reg_] : x87_register[escape][reg_];
            break;
        }
        case Kind::single: {
            need_modrm_();
            // The whole ModRM byte is put together again as the key: mod 3, reg 1, r/m 1 gives C9.
            // The list ends in an entry with key 0, which then serves for all other values.
            std::uint8_t m = static_cast<std::uint8_t>(mod_ << 6 | reg_ << 3 | rm_);
            const Single* s = singles[cur_.index];
            while (s->modrm && s->modrm != m) ++s;
            cur_ = s->entry;
            break;
        }
        }
        // A failed read yields zero bytes that could still select entries, so the walk stops here.
        if (failed_) return false;
    }
}

void Decoding::modrm_operand_(Operand& out, RegClass rc, std::uint8_t mem_size, bool reg_allowed, bool mem_allowed)
{
    need_modrm_();
    if (mod_ == 3) {
        // A disallowed form only sets bad_; the operand is still filled in, and the bytes taken
        // count towards the length reported for "(bad)".
        if (!reg_allowed) bad_ = true;
        out.type = OpType::reg;
        out.rc = rc;
        out.reg = rm_;
        out.size = reg_size_(rc);
    } else {
        if (!mem_allowed) bad_ = true;
        out.type = OpType::mem;
        out.mem = modrm_mem_;
        out.size = mem_size;
        modrm_memory_ = true;
    }
}

// Decodes one operand kind, consuming its bytes as it goes. Operands are taken in table order, so
// an entry must name a ModRM operand before an immediate unless ModRM was already read by
// resolve_.
void Decoding::operand_(Opnd o, Operand& out)
{
    const RegClass rv = opsize16_ ? RegClass::r16 : RegClass::r32;
    const std::uint8_t v = opsize16_ ? 2 : 4;
    // Records that the operand size matters, which is what makes a 66 prefix count as used. Any
    // kind that depends on opsize16_ has to call it.
    auto sized = [&] { size_dependent_ = true; };
    switch (o) {
    case o_none: break;
    case o_Eb:  modrm_operand_(out, RegClass::r8, 1, true, true); break;
    case o_Ew:  modrm_operand_(out, RegClass::r16, 2, true, true); break;
    case o_Ed:  modrm_operand_(out, RegClass::r32, 4, true, true); break;
    case o_Ev:  sized(); modrm_operand_(out, rv, v, true, true); break;
    case o_Edw: modrm_operand_(out, RegClass::r32, 2, true, true); break;
    case o_Evw: sized(); modrm_operand_(out, rv, 2, true, true); break;
    case o_Ebd: modrm_operand_(out, RegClass::r32, 1, true, true); break;
    case o_M:   modrm_operand_(out, RegClass::r32, 0, false, true); break;
    case o_Mb:  modrm_operand_(out, RegClass::r32, 1, false, true); break;
    case o_Mw:  modrm_operand_(out, RegClass::r32, 2, false, true); break;
    case o_Md:  modrm_operand_(out, RegClass::r32, 4, false, true); break;
    case o_Mq:  modrm_operand_(out, RegClass::r32, 8, false, true); break;
    case o_Mt:  modrm_operand_(out, RegClass::r32, 10, false, true); break;
    case o_Mx:  modrm_operand_(out, RegClass::r32, 16, false, true); break;
    case o_Ms:  modrm_operand_(out, RegClass::r32, 6, false, true); break;
    case o_Mp:  sized(); modrm_operand_(out, RegClass::r32, opsize16_ ? 4 : 6, false, true); break;
    case o_Mv:  sized(); modrm_operand_(out, RegClass::r32, v, false, true); break;
    case o_Rd:  modrm_operand_(out, RegClass::r32, 0, true, false); break;
    case o_Rv:  sized(); modrm_operand_(out, rv, 0, true, false); break;
    // Takes r/m as a register without looking at mod, matching the register-only case in
    // need_modrm_ where no memory operand was parsed.
    case o_Rc:
        need_modrm_();
        out.type = OpType::reg;
        out.rc = RegClass::r32;
        out.reg = rm_;
        out.size = 4;
        break;
    case o_Gb: need_modrm_(); out = reg_op_(RegClass::r8, reg_, 1); break;
    case o_Gw: need_modrm_(); out = reg_op_(RegClass::r16, reg_, 2); break;
    case o_Gd: need_modrm_(); out = reg_op_(RegClass::r32, reg_, 4); break;
    case o_Gv: sized(); need_modrm_(); out = reg_op_(rv, reg_, v); break;
    case o_Sw:
        need_modrm_();
        // Only six segment registers exist; values 6 and 7 are invalid.
        if (reg_ > 5) bad_ = true;
        out = reg_op_(RegClass::seg, reg_, 2);
        break;
    case o_Cd: need_modrm_(); out = reg_op_(RegClass::cr, reg_, 0); break;
    case o_Dd: need_modrm_(); out = reg_op_(RegClass::dr, reg_, 0); break;
    case o_Td: need_modrm_(); out = reg_op_(RegClass::tr, reg_, 0); break;
    case o_Ib:
        out.type = OpType::imm;
        out.value = next_();
        break;
    case o_Ibs: {
        sized();
        out.type = OpType::imm;
        // Sign-extended to the operand size: FF becomes FFFFFFFF, or FFFF with 16-bit operands.
        std::uint32_t x = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(next_())));
        out.value = opsize16_ ? (x & 0xFFFF) : x;
        break;
    }
    case o_Iw:
        out.type = OpType::imm;
        out.value = imm_(2);
        break;
    case o_Iz:
        sized();
        out.type = OpType::imm;
        out.value = imm_(v);
        break;
    case o_I1: out.type = OpType::one; break;
    case o_Jb:
        sized();
        out.type = OpType::target;
        displacement_ = static_cast<std::int8_t>(next_());
        break;
    case o_Jz:
        sized();
        out.type = OpType::target;
        displacement_ = opsize16_ ? static_cast<std::int16_t>(imm_(2)) : static_cast<std::int32_t>(imm_(4));
        break;
    case o_Ap:
        sized();
        out.type = OpType::farptr;
        // The offset precedes the selector in the bytes, so this order of reads must stay.
        out.value = imm_(v);
        out.selector = static_cast<std::uint16_t>(imm_(2));
        break;
    case o_Ob:
    case o_Ov:
        if (o == o_Ov) sized();
        out.type = OpType::mem;
        out.size = o == o_Ob ? 1 : v;
        out.mem.absolute = true;
        out.mem.a16 = adsize16_;
        // The width of this address follows the address size, not the operand size. No ModRM byte
        // is involved, yet it counts as a memory operand so that segment and address-size prefixes
        // are accepted.
        out.mem.disp = static_cast<std::int32_t>(imm_(adsize16_ ? 2 : 4));
        modrm_memory_ = true;
        break;
    case o_AL: case o_CL: case o_DL: case o_BL: case o_AH: case o_CH: case o_DH: case o_BH:
        // The subtraction relies on these operand kinds being declared in register number order;
        // the two register groups below do the same.
        out = reg_op_(RegClass::r8, static_cast<std::uint8_t>(o - o_AL), 1);
        break;
    case o_eAX: case o_eCX: case o_eDX: case o_eBX: case o_eSP: case o_eBP: case o_eSI: case o_eDI:
        sized();
        out = reg_op_(rv, static_cast<std::uint8_t>(o - o_eAX), v);
        break;
    case o_ES: case o_CS: case o_SS: case o_DS: case o_FS: case o_GS:
        out = reg_op_(RegClass::seg, static_cast<std::uint8_t>(o - o_ES), 2);
        break;
    case o_DX: out = reg_op_(RegClass::r16, 2, 2); break;
    case o_AX: out = reg_op_(RegClass::r16, 0, 2); break;
    case o_ST0: out = reg_op_(RegClass::st, 0, 0); break;
    case o_STi: need_modrm_(); out = reg_op_(RegClass::st, rm_, 0); break;
    case o_Pq: need_modrm_(); out = reg_op_(RegClass::mm, reg_, 0); break;
    case o_Qq: modrm_operand_(out, RegClass::mm, 8, true, true); break;
    case o_Qd: modrm_operand_(out, RegClass::mm, 4, true, true); break;
    case o_Nq: modrm_operand_(out, RegClass::mm, 0, true, false); break;
    case o_Vx: need_modrm_(); out = reg_op_(RegClass::xmm, reg_, 0); break;
    case o_Wx: modrm_operand_(out, RegClass::xmm, 16, true, true); break;
    case o_Wq: modrm_operand_(out, RegClass::xmm, 8, true, true); break;
    case o_Wd: modrm_operand_(out, RegClass::xmm, 4, true, true); break;
    case o_Ux: modrm_operand_(out, RegClass::xmm, 0, true, false); break;
    case o_MqUx: modrm_operand_(out, RegClass::xmm, 8, true, true); break;
    }
}

std::uint32_t Decoding::run()
{
    // Prefixes.
    std::uint8_t b = 0;
    for (int count = 0;; ++count) {
        b = next_();
        if (failed_) return fail_();
        if (!prefix_name_(b)) break;
        // This byte is the fifteenth prefix, so no opcode can follow within the limit.
        if (count == max_prefixes) return lone_prefix_();
        switch (b) {
        case 0x26: segment_ = 0; seen_ |= p_segment; break;
        case 0x2E: segment_ = 1; seen_ |= p_segment; break;
        case 0x36: segment_ = 2; seen_ |= p_segment; break;
        case 0x3E: segment_ = 3; seen_ |= p_segment; break;
        case 0x64: segment_ = 4; seen_ |= p_segment; break;
        case 0x65: segment_ = 5; seen_ |= p_segment; break;
        // The size prefixes toggle, so a second one cancels the first. sse_prefix_ instead keeps
        // the last of its three.
        case 0x66: opsize16_ = !opsize16_; seen_ |= p_opsize; sse_prefix_ = 0x66; break;
        case 0x67: adsize16_ = !adsize16_; seen_ |= p_adsize; break;
        case 0xF0: seen_ |= p_lock; break;
        case 0xF2: seen_ |= p_repne; sse_prefix_ = 0xF2; break;
        case 0xF3: seen_ |= p_rep; sse_prefix_ = 0xF3; break;
        case 0x9B: seen_ |= p_fwait; break;
        }
    }

    opcode_ = b;
    cur_ = one_byte_map[b];
    bad_ = !resolve_();
    if (!bad_) {
        for (int i = 0; i < 3 && cur_.op[i] != o_none; ++i) {
            operand_(cur_.op[i], ops_[i]);
            if (ops_[i].type == OpType::target) relative_ = i;
        }
        // "mem/reg" spellings with an empty side are invalid in that form.
        if (const char* slash = cur_.name ? std::strchr(cur_.name, '/') : nullptr) {
            bool reg_form = have_modrm_ && mod_ == 3;
            // A name ending in a slash has no register form, and one starting with a slash has no
            // memory form.
            if (reg_form ? slash[1] == 0 : slash == cur_.name) bad_ = true;
        }
        if (!cur_.name) bad_ = true;
    }
    if (failed_) return fail_();

    if (bad_) {
        // An invalid instruction claims all its prefixes, so it is reported as one "(bad)" over
        // the bytes read instead of being split at the first prefix.
        used_ = seen_;
    } else {
        if (size_dependent_ || (cur_.attr & at_opsize)) used_ |= p_opsize;
        if (modrm_memory_ || (cur_.attr & (at_string | at_segment))) used_ |= p_segment;
        if (modrm_memory_ || (cur_.attr & (at_string | at_adsize))) used_ |= p_adsize;
        // Any memory operand is enough for lock; whether the operation itself allows it is not
        // checked.
        if (modrm_memory_) used_ |= p_lock;
        if (cur_.attr & at_string) used_ |= p_rep | p_repne;
        if (cur_.attr & at_nowait) used_ |= p_fwait;
    }
    // Past 15 bytes no processor takes the instruction; it can only get there through prefixes.
    if ((seen_ & ~used_) || n_ > 15) return lone_prefix_();

    const std::uint32_t length = n_;
    d_.flags = bad_ ? 0 : cur_.cls;
    if (!bad_) registers_();
    if (!bad_ && relative_ >= 0) {
        // Relative to the following instruction: EB FE at 1000h gives 1000h + 2 - 2, a jump to
        // itself. Its displacement is negative, so it is not marked forward; a displacement of
        // zero is.
        std::uint32_t t = address_ + length + static_cast<std::uint32_t>(displacement_);
        if (opsize16_) t &= 0xFFFF;
        ops_[relative_].value = t;
        d_.target = t;
        if (displacement_ >= 0) d_.flags |= x86_forward;
    }

    // Silent mode skips the text but still shows the address hook each branch target, absolute
    // address and far offset. The names it returns are dropped.
    if (d_.mode & x86_silent) {
        if (d_.address_hook && !bad_) {
            std::uint32_t ignored = 0;
            for (const Operand& o : ops_) {
                if (o.type == OpType::target || (o.type == OpType::mem && o.mem.absolute))
                    d_.address_hook(d_.hook_data, o.type == OpType::target ? o.value : static_cast<std::uint32_t>(o.mem.disp) & (o.mem.a16 ? 0xFFFFu : 0xFFFFFFFFu),
                                    d_.flags & x86_far, &ignored);
                else if (o.type == OpType::farptr)
                    d_.address_hook(d_.hook_data, o.value, d_.flags & x86_far, &ignored);
            }
        }
        return length;
    }

    std::string body;
    if (bad_) {
        body = "(bad)";
    } else {
        if (used_ & seen_ & p_lock) body += "lock ";
        if ((cur_.attr & at_string) && (seen_ & (p_rep | p_repne)))
            body += bytes_[0] == 0xF2 || (seen_ & p_repne && !(seen_ & p_rep)) ? "repnz " : "repz ";
        // The toggled state picks the word, so a doubled 67 shows as addr32.
        if (used_ & seen_ & p_adsize) body += adsize16_ ? "addr16 " : "addr32 ";
        body += mnemonic_();

        bool has_reg = false;
        std::uint8_t general = 0;
        for (const Operand& o : ops_) {
            if (o.type != OpType::reg) continue;
            has_reg = true;
            // Only registers with a size are compared with the memory operand; x87, MMX and XMM
            // registers set has_reg but leave general at 0.
            if (o.size && (o.rc == RegClass::r8 || o.rc == RegClass::r16 || o.rc == RegClass::r32 || o.rc == RegClass::seg))
                general = o.size;
        }
        std::string comment, operands;
        int shown = 0;
        for (int i = 0; i < 3; ++i) {
            const Operand& o = ops_[i];
            if (o.type == OpType::none) continue;
            // Predicates 0 to 7 are already spelled in the mnemonic; a larger value stays visible
            // as an immediate.
            if (i == 2 && (cur_.attr & at_cmppred) && ops_[2].value < 8) continue;
            std::string t;
            switch (o.type) {
            case OpType::reg:    t = register_text_(o); break;
            case OpType::mem: {
                // A near indirect target's size is implied; else it shows where no register sets it.
                bool implied = (d_.flags & x86_near_indirect) || (has_reg && (!general || general == o.size));
                t = memory_text_(o, o.size && !implied, comment);
                break;
            }
            case OpType::imm:    appendf_(t, "0%lXh", o.value); break;
            case OpType::one:    t = "1"; break;
            case OpType::target: t = address_text_(o.value, comment); break;
            case OpType::farptr:
                appendf_(t, "0%lXh", o.selector);
                appendf_(t, ":0%lXh", o.value);
                break;
            case OpType::none: break;
            }
            operands += shown++ ? ", " : "";
            operands += t;
        }
        if (shown) {
            // Padding counts the mnemonic alone, not prefix words: operands start 7 columns after
            // the mnemonic does, so "mov" is followed by four spaces and "call" by three.
            pad_to_(body, body.size() + (6 - std::min<std::size_t>(6, mnemonic_().size())));
            body += ' ';
            body += operands;
        }
        body += comment;
    }
    finish_text_(length, body);
    return length;
}

std::string Decoding::mnemonic_() const
{
    const char* name = cur_.name;
    if (cur_.attr & at_cmppred) {
        // Here the table's name is just the suffix: with "ps" and immediate 1 the result is
        // cmpltps.
        std::string s = "cmp";
        if (ops_[2].value < 8) s += cmp_predicates[ops_[2].value];
        return s + name;
    }
    std::string s = name;
    std::size_t slash = s.find('/');
    if (slash != std::string::npos) s = have_modrm_ && mod_ == 3 ? s.substr(slash + 1) : s.substr(0, slash);
    std::size_t bar = s.find('|');
    // The spelling for 16-bit operands stands left of the bar, the one for 32-bit operands right
    // of it.
    if (bar != std::string::npos) s = opsize16_ ? s.substr(0, bar) : s.substr(bar + 1);
    // Drops the n of the no-wait spelling when fwait came first, turning fnstcw into fstcw; names
    // with this attribute must have the n in second place.
    if ((cur_.attr & at_nowait) && (seen_ & p_fwait)) s.erase(1, 1);
    if (s == "jecxz" && adsize16_) s = "jcxz";
    return s;
}

std::string Decoding::register_text_(const Operand& o) const
{
    std::string t;
    switch (o.rc) {
    case RegClass::r8:  return reg8_names[o.reg];
    case RegClass::r16: return reg16_names[o.reg];
    case RegClass::r32: return reg32_names[o.reg];
    case RegClass::seg: return o.reg < 6 ? seg_names[o.reg] : "?";
    case RegClass::cr:  appendf_(t, "cr%lu", o.reg); break;
    case RegClass::dr:  appendf_(t, "db%lu", o.reg); break;
    case RegClass::tr:  appendf_(t, "tr%lu", o.reg); break;
    case RegClass::mm:  appendf_(t, "mm%lu", o.reg); break;
    case RegClass::xmm: appendf_(t, "xmm%lu", o.reg); break;
    case RegClass::st:  appendf_(t, "st(%lu)", o.reg); break;
    }
    return t;
}

// Writes size word, segment and address in that order, the size word only when asked for. Absolute
// addresses go through address_text_, so that the hook can name them and add to comment.
std::string Decoding::memory_text_(const Operand& o, bool sized, std::string& comment) const
{
    std::string t;
    if (sized) {
        switch (o.size) {
        case 1:  t = "BY "; break;
        case 2:  t = "WO "; break;
        case 4:  t = "DWO "; break;
        case 6:  t = "FWO "; break;
        case 8:  t = "QWO "; break;
        case 10: t = "TBY "; break;
        case 16: t = "XWO "; break;
        }
    }
    if (segment_ >= 0) {
        t += seg_names[segment_];
        t += ':';
    }
    const MemRef& m = o.mem;
    if (m.absolute) {
        std::uint32_t a = static_cast<std::uint32_t>(m.disp) & (m.a16 ? 0xFFFFu : 0xFFFFFFFFu);
        return t + address_text_(a, comment);
    }
    t += '[';
    if (m.a16) {
        t += base16_names[m.base];
    } else {
        if (m.base >= 0) t += reg32_names[m.base];
        if (m.index >= 0) {
            if (m.base >= 0) t += '+';
            t += reg32_names[m.index];
            // The scale is written even when it is 1, as in [eax+ecx*1].
            appendf_(t, "*%lu", m.scale);
        }
    }
    if (m.disp > 0) appendf_(t, "+%lu", static_cast<unsigned long>(m.disp));
    // Negated in 64 bits because the smallest 32-bit value has no positive counterpart in its own
    // width.
    if (m.disp < 0) appendf_(t, "-%lu", static_cast<unsigned long>(-static_cast<std::int64_t>(m.disp)));
    return t + ']';
}

// Jump and call targets and absolute memory addresses, named by the hook where it can. Only a
// named near indirect operand is bracketed; an unnamed address is the bare "%08Xh".
std::string Decoding::address_text_(std::uint32_t address, std::string& comment) const
{
    const bool transfer = d_.flags & (x86_jump | x86_call);
    // 1F marks a forward transfer and 1E any other; the choice follows the flag that run() set
    // from the displacement.
    const char arrow = (d_.flags & x86_forward) ? '\x1F' : '\x1E';
    std::uint32_t offset = 0;
    const char* name = d_.address_hook ? d_.address_hook(d_.hook_data, address, d_.flags & x86_far, &offset) : nullptr;
    std::string t;
    std::string note;
    // A name hides the number, so the address moves into the comment: a forward call to 401000h,
    // four bytes past a known name, shows the name with +4 and a comment holding the arrow and
    // (401000).
    if (name) {
        t = name;
        if (offset) appendf_(t, "+%lu", offset);
        if (d_.flags & x86_near_indirect) t = "[" + t + "]";
        note = ";";
        if (transfer) (note += ' ') += arrow;
        appendf_(note, " (%lX)", address);
    } else {
        appendf_(t, "%08lXh", address);
        if (transfer) (note = "; ") += arrow;
    }
    if (!note.empty()) comment += '\t' + note;  // placed at column 40 by finish_text_
    return t;
}

void Decoding::finish_text_(std::uint32_t length, const std::string& body)
{
    // Comments were queued behind tabs: each starts at column 40 of the instruction text.
    std::string text;
    for (char c : body) {
        if (c == '\t') pad_to_(text, 40);
        else text += c;
    }
    // Passed as an argument, not as the format, because names from the hook may contain percent
    // signs.
    std::snprintf(d_.text, sizeof d_.text, "%s", text.c_str());
    if (d_.mode & x86_show_address) std::snprintf(d_.address_text, sizeof d_.address_text, "%08X", address_);
    if (d_.mode & x86_show_bytes) {
        std::string bytes;
        for (std::uint32_t i = 0; i < length && i < n_; ++i) appendf_(bytes, "%02lX", bytes_[i]);
        pad_to_(bytes, 17);
        // Sizes still equal to twice the length mean that no padding was added, so one space keeps
        // long byte lists apart from what follows: 5 bytes are padded to 17 characters, 10 bytes
        // make 20 and a space.
        if (bytes.size() == 2 * length) bytes += ' ';
        std::snprintf(d_.bytes_text, sizeof d_.bytes_text, "%s", bytes.c_str());
    }
}

// Base and index of a 16-bit memory operand by ModRM r/m: bx+si, bx+di, bp+si, bp+di, si, di, bp, bx.
constexpr std::uint8_t base16_registers[8] = {
    x86_ebx | x86_esi, x86_ebx | x86_edi, x86_ebp | x86_esi, x86_ebp | x86_edi, x86_esi, x86_edi, x86_ebp, x86_ebx,
};

// Registers of the one-byte map's instructions that name none of them: string and stack forms.
std::uint8_t implicit_registers_(std::uint8_t opcode)
{
    // Call and ret are not listed and give 0, in agreement with quick_decode_, which sets no
    // registers for them either.
    switch (opcode) {
    case 0xA4: case 0xA5: case 0xA6: case 0xA7: return x86_esi | x86_edi;   // movs, cmps
    case 0xAC: case 0xAD: case 0x6E: case 0x6F: return x86_esi;             // lods, outs
    case 0xAA: case 0xAB: case 0xAE: case 0xAF: case 0x6C: case 0x6D: return x86_edi;   // stos, scas, ins
    case 0x60: case 0x61: return 0xFF;                                     // pusha, popa
    case 0x06: case 0x07: case 0x0E: case 0x16: case 0x17: case 0x1E: case 0x1F:
    case 0x68: case 0x6A: case 0x8F: case 0x9C: case 0x9D: case 0xC8: case 0xC9:
        return x86_esp;                                                    // push, pop, enter, leave
    }
    return (opcode & 0xF0) == 0x50 ? x86_esp : 0;                          // push r, pop r
}

// Collects the registers an instruction names or implies as one bit per register number, without
// telling reads from writes. Runs after resolve_ and the operands, since it needs the map, the
// opcode and ops_.
void Decoding::registers_()
{
    std::uint8_t r = 0;
    for (const Operand& o : ops_) {
        if (o.type == OpType::reg) {
            // The high halves share the bit of their full register: ah is 4, and 4 & 3 is 0, eax.
            if (o.rc == RegClass::r8) r |= std::uint8_t(1u << (o.reg & 3));
            else if (o.rc == RegClass::r16 || o.rc == RegClass::r32) r |= std::uint8_t(1u << o.reg);
        } else if (o.type == OpType::mem && !o.mem.absolute) {
            const MemRef& m = o.mem;
            if (m.a16) {
                r |= base16_registers[m.base];
                // 16-bit addresses add their registers but leave d_.memory as decode() reset it.
                continue;
            }
            if (m.base >= 0) r |= std::uint8_t(1u << m.base);
            if (m.index >= 0) r |= std::uint8_t(1u << m.index);
            d_.memory = X86Memory{m.base, m.index, m.scale, m.disp};
        }
    }
    if (map_ == 1) {
        r |= implicit_registers_(opcode_);
        if ((cur_.attr & at_string) && (seen_ & (p_rep | p_repne))) r |= x86_ecx;
        // This opcode is a group, so the ModRM reg field tells push from the other members.
        if (opcode_ == 0xFF && reg_ == 6) r |= x86_esp;                   // push r/m
    } else if (map_ == 2 && (opcode_ & 0xF6) == 0xA0) {
        r |= x86_esp;                                                      // push fs/gs, pop fs/gs
    }
    d_.registers = r;
}

// A read failed: only the first byte is reported, if there was one.
std::uint32_t Decoding::fail_()
{
    d_.flags = x86_read_failed;
    d_.target = 0;
    // Offsets noted before the failure belong to fields that are no longer reported.
    d_.wide_count = 0;
    if (n_ == 0) {
        if (!(d_.mode & x86_silent)) finish_text_(0, "(bad)");
        // Not a length: this value tells the caller that not even the first byte could be read.
        return 0xFF;
    }
    if (!(d_.mode & x86_silent)) {
        std::string t;
        if (const char* p = prefix_name_(bytes_[0])) t = p;
        else appendf_(t, "db      0%2lXh", bytes_[0]);
        finish_text_(1, t);
    }
    return 1;
}

// A prefix the instruction does not use stands alone; decoding goes on at the next byte.
std::uint32_t Decoding::lone_prefix_()
{
    d_.flags = 0;
    d_.target = 0;
    d_.wide_count = 0;
    // Each path to this function has a prefix as its first byte, so the name is never null.
    if (!(d_.mode & x86_silent)) finish_text_(1, prefix_name_(bytes_[0]));
    return 1;
}

/*
================
quick_decode_

The commonest forms of generated code, read in silent mode without the maps' walk: 32-bit ALU,
test and mov forms on a ModRM operand and their immediate groups (83, 81, C7 /0), lea on memory,
pushes and pops, mov reg, imm32, the relative transfers and ret, with no prefix. It fills what the
full decoding does (the decoder's results are reset); 0 for any other form.
================
*/
std::uint32_t quick_decode_(X86Decoder& d, std::uint32_t address)
{
    // Memory is read directly, so the address must be readable; decode() comes here only when no
    // read hook is set. Each return of 0 happens before the decoder is written to, which leaves it
    // reset for the full decoding.
    const auto* b = reinterpret_cast<const std::uint8_t*>(address);
    std::uint8_t op = b[0];
    std::uint32_t n = 1, imm = 0;     // imm: bytes of the immediate after the ModRM operand
    std::uint8_t reg_operand = 0;     // the register the ModRM reg field names, as a register bit
    bool modrm = false;
    switch (op) {
    case 0x01: case 0x03: case 0x09: case 0x0B: case 0x11: case 0x13: case 0x19: case 0x1B:
    case 0x21: case 0x23: case 0x29: case 0x2B: case 0x31: case 0x33: case 0x39: case 0x3B:
    case 0x85: case 0x89: case 0x8B:
        modrm = true;
        // The register as a bit: for ModRM C8 the reg field is 1, giving the bit of ecx.
        reg_operand = std::uint8_t(1u << ((b[1] >> 3) & 7));
        break;
    case 0x8D:
        // lea has no register form; the full decoding reports it as invalid.
        if ((b[1] >> 6) == 3) return 0;
        modrm = true;
        reg_operand = std::uint8_t(1u << ((b[1] >> 3) & 7));
        break;
    // In the immediate groups the reg field selects the operation, so reg_operand stays 0.
    case 0x83: modrm = true, imm = 1; break;
    case 0x81: modrm = true, imm = 4; break;
    case 0xC7:
        if ((b[1] & 0x38) != 0) return 0;
        modrm = true, imm = 4;
        break;
    case 0x6A:
        d.registers = x86_esp;
        return 2;
    case 0x68:
        d.registers = x86_esp;
        d.wide_fields[d.wide_count++] = 1;
        return 5;
    case 0xC3:
        // Flags come from the same tables as in the full decoding, so both give the same class.
        d.flags = one_byte_map[op].cls;
        return 1;
    case 0xE8: case 0xE9: case 0xEB: case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75:
    case 0x76: case 0x77: case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7E: case 0x7F:
    case 0x0F: {
        std::int32_t displacement;
        if (op == 0x0F) {
            if ((b[1] & 0xF0) != 0x80) return 0;
            d.flags = two_byte_map[b[1]].cls;
            d.wide_fields[d.wide_count++] = 2;
            // The field may lie at any alignment, hence memcpy.
            std::memcpy(&displacement, b + 2, 4);
            n = 6;
        } else if (op == 0xE8 || op == 0xE9) {
            d.flags = one_byte_map[op].cls;
            d.wide_fields[d.wide_count++] = 1;
            std::memcpy(&displacement, b + 1, 4);
            n = 5;
        } else {
            d.flags = one_byte_map[op].cls;
            displacement = static_cast<std::int8_t>(b[1]);
            n = 2;
        }
        d.target = address + n + static_cast<std::uint32_t>(displacement);
        if (displacement >= 0) d.flags |= x86_forward;
        return n;
    }
    default:
        if ((op & 0xF0) == 0x50) {                           // push r, pop r
            // Push and pop involve the stack pointer as well as the named register: 53 gives esp
            // and ebx.
            d.registers = std::uint8_t(x86_esp | 1u << (op & 7));
            return 1;
        }
        if ((op & 0xF8) == 0xB8) {                           // mov r, imm32
            d.registers = std::uint8_t(1u << (op & 7));
            d.wide_fields[d.wide_count++] = 1;
            return 5;
        }
        return 0;
    }
    if (!modrm) return 0;
    std::uint8_t m = b[1], mod = m >> 6, rm = m & 7, r = reg_operand;
    n = 2;
    if (mod == 3) {
        r |= std::uint8_t(1u << rm);
    } else {
        std::int8_t base = std::int8_t(rm), index = -1;
        std::uint8_t scale = 1;
        if (rm == 4) {
            std::uint8_t sib = b[n++];
            scale = std::uint8_t(1u << (sib >> 6));
            if (((sib >> 3) & 7) != 4) index = std::int8_t((sib >> 3) & 7);
            base = std::int8_t(sib & 7);
        }
        std::int32_t disp = 0;
        if (base == 5 && mod == 0) {
            // -1 doubles as the mark for "4-byte displacement without a base" tested below; ModRM
            // and SIB themselves give only 0 to 7.
            base = -1;
        }
        if (mod == 2 || (mod == 0 && base < 0)) {
            d.wide_fields[d.wide_count++] = std::uint8_t(n);
            std::memcpy(&disp, b + n, 4);
            n += 4;
        } else if (mod == 1) {
            disp = static_cast<std::int8_t>(b[n++]);
        }
        if (base >= 0 || index >= 0) {                       // not an absolute address
            if (base >= 0) r |= std::uint8_t(1u << base);
            if (index >= 0) r |= std::uint8_t(1u << index);
            d.memory = X86Memory{base, index, scale, disp};
        }
    }
    // The immediate follows SIB and displacement, so its offset is known only now. For 81 84 24
    // the displacement lies at 3, the immediate at 7, and the length is 11.
    if (imm == 4) d.wide_fields[d.wide_count++] = std::uint8_t(n);
    d.registers = r;
    return n + imm;
}

}  // namespace

std::uint32_t X86Decoder::decode(std::uint32_t address)
{
    // The reset must come before either route: both append to wide_fields from wide_count and
    // write only the results their instruction has.
    flags = 0;
    target = 0;
    wide_count = 0;
    registers = 0;
    memory = X86Memory{};
    address_text[0] = bytes_text[0] = text[0] = 0;
    // Hooks see every read and every address operand: only the full decoding serves them.
    if ((mode & x86_silent) && !read_hook && !address_hook)
        if (std::uint32_t length = quick_decode_(*this, address)) return length;
    Decoding decoding(*this, address);
    return decoding.run();
}

// One decoder for the whole process; its results last until the next decode through it, so copy
// what must outlive that.
X86Decoder& x86_decoder()
{
    static X86Decoder decoder;
    return decoder;
}

// Returns the length only; the remaining results are read from x86_decoder().
std::uint32_t x86_decode(std::uint32_t address)
{
    return x86_decoder().decode(address);
}

}  // namespace vyn
