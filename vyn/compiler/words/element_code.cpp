// The inline element code of fixed-count arrays, word text "[SI size count cell": the index (top
// of stack) is compared with the count and the array with the lowest valid address right in the
// compiled code, by two compares; what that refuses (a null array, an index out of range) goes
// to the checked element word, which reports it as it always did. The array is the cell's content
// when cell is not 0, else the cell below the index; an array pushed from a frame slot or a global's cell right before
// a simple index is read from there after the index instead (frame_array_index). A count of 0 compares no index (index checks
// off). A fetch or store word of the element's width, or a double element's update (+= -= *= /=,
// outside debug code), right after it is fused with the addressing: the address is known good
// there, so the access needs no check of its own. An element's value pushed right before the next
// element's code is held in EDX instead when that code leaves EDX alone (pushed_to_edx).
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "vyn/compiler/expressions/aggregates.h"
#include "vyn/compiler/words/emission_state.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/source/front_services.h"
#include "vyn/compiler/words/peephole.h"
#include "vyn/compiler/words/primitive_index.h"
#include "vyn/compiler/words/register_values.h"
#include "vyn/compiler/words/word_interpreter.h"
#include "vyn/compiler/statements/kept_tests.h"
#include "vyn/compiler/statements/statements.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/x86/x86_decoder.h"

extern "C" void _vyChk_SARR_AT(void);
extern "C" void _vyChk_SARR_BLK1(void);
extern "C" void _vyChk_SARR_BLK2(void);
extern "C" void _vyChk_SARR_BLK4(void);
extern "C" void _vyChk_SARR_BLK8(void);

namespace vyn {

namespace {

enum : unsigned { PRIM_W08_AS = 48, PRIM_W16_AS = 49, PRIM_W32_AS = 50, PRIM_W64_AS = 51 };
enum : std::uint32_t { LOW_ADDRESS = 0x100000 };

// Refused ways compiled so far (element_refused_ways).
std::uint32_t g_refused_ways = 0;

// What follows the addressing: nothing (the address is left), a fetch or a store of width bytes,
// or a double's update (v := v op S, the reg field of the x87 op: 0 add, 1 mul, 4 sub, 6 div).
struct Access {
    bool     store = false;
    unsigned width = 0;   // 0: the address itself
    int      update = -1;
};

// The next word as an unsigned number (cells and counts may not fit in 31 bits).
bool unsigned_read_(std::uint32_t* value)
{
    const char* word = nullptr;
    int n = text_word_read(&word);
    if (n <= 0 || n > 10 || word[0] < '0' || word[0] > '9') return false;
    char digits[12];
    std::memcpy(digits, word, std::size_t(n));
    digits[n] = 0;
    char* end = nullptr;
    unsigned long v = std::strtoul(digits, &end, 10);
    if (*end) return false;
    *value = std::uint32_t(v);
    return true;
}

// The fetch or store word after the operands when it accesses size bytes: consumed; else the
// read position stays and the address is left.
Access access_read_(std::uint32_t size)
{
    const char*& cursor = text_read_cursor();
    const char* saved = cursor;
    const char* word = nullptr;
    int n = text_word_read(&word);
    Access a;
    if (n == 2 && word[0] >= 1 && word[0] <= 7) {
        unsigned prim = unsigned(word[0] - 1) * 256 + static_cast<std::uint8_t>(word[1]);
        unsigned width = prim == PRIM_W08_AS ? 1 : prim == PRIM_W16_AS ? 2 : prim == PRIM_W32_AS ? 4 : prim == PRIM_W64_AS ? 8 : 0;
        if (width == size) a = {true, width};
    } else if (n > 0) {
        std::string_view w(word, std::size_t(n));
        unsigned width = w == "C@" ? 1 : w == "W@" ? 2 : w == "@" ? 4 : w == "L@" ? 8 : 0;
        if (width == size) a = {false, width};
        int update = w == "$D_+=" ? 0 : w == "$D_-=" ? 4 : w == "$D_*=" ? 1 : w == "$D_/=" ? 6 : -1;
        if (update >= 0 && size == 8 && !back_end_pragmas().debug) a = {false, 8, update};
    }
    if (!a.width) cursor = saved;
    return a;
}

void bytes_(std::initializer_list<std::uint8_t> bytes) { emit_listed(bytes); }

// The index into EAX, popped: a push just compiled is taken back (no label in between).
void index_to_eax_()
{
    EmissionState& s = emission();
    std::uint32_t h = here();
    bool pushed = s.acc == 1 && s.last && s.last_end == h && h >= s.last_start + 5 && s.label_at != h && push_ends_at(h);
    if (pushed) {
        here_set(h - 5);
        return;
    }
    if (s.acc != 1) bytes_({0x8B, 0x03});   // mov eax,[ebx]
    bytes_({0x83, 0xC3, 0x04});             // add ebx,4
}

// No inlined copy to join with; acc is what EAX holds of the top cell (0 or 1).
void nothing_cached_(int acc)
{
    EmissionState& s = emission();
    s.last = nullptr;
    s.last_end = 0;
    s.acc = acc;
    s.flt = 0;
}

// The emitter's view after code that leaves EAX on the top cell: the last bytes written are the
// store of EAX (and the push's sub when pushed), so the junction rules may take them back.
void top_in_eax_(std::uint32_t copy_start)
{
    EmissionState& s = emission();
    s.last = &emitter_primitive(EP_PUSH);
    s.last_start = copy_start;
    s.last_end = here();
    s.acc = 1;
    s.flt = 0;
}

const std::uint8_t* at_(std::uint32_t address) { return reinterpret_cast<const std::uint8_t*>(address); }

// A ModRM at p with its SIB and displacement: their length.
std::uint32_t modrm_length_(const std::uint8_t* p)
{
    std::uint8_t mod = p[0] >> 6, rm = p[0] & 7;
    if (mod == 3) return 1;
    std::uint32_t n = 1;
    if (rm == 4) {
        ++n;
        if (mod == 0 && (p[1] & 7) == 5) return n + 4;
    } else if (mod == 0 && rm == 5) {
        return n + 4;
    }
    return n + (mod == 1 ? 1 : mod == 2 ? 4 : 0);
}

// A ModRM at p addressing [ebp+disp] without index: disp.
bool frame_disp_(const std::uint8_t* p, std::int32_t* disp)
{
    std::uint8_t mod = p[0] >> 6, rm = p[0] & 7;
    const std::uint8_t* d = p + 1;
    if (rm == 4) {
        if ((p[1] & 7) != 5 || (p[1] >> 3 & 7) != 4) return false;
        ++d;
    } else if (rm != 5) {
        return false;
    }
    if (mod == 1) *disp = std::int8_t(d[0]);
    else if (mod == 2) std::memcpy(disp, d, 4);
    else return false;
    return true;
}

// A ModRM at p as an instruction's destination: whether it may write the frame slot at disp or
// ESP or EBP (or ECX, with ecx). Other frame slots, the data stack ([ebx+d]), the machine state
// ([esi+d]), array elements ([ecx+eax*s]) and globals' cells may not; anything else may.
bool may_write_(const std::uint8_t* p, std::int32_t disp, bool ecx = false)
{
    std::uint8_t mod = p[0] >> 6, rm = p[0] & 7;
    if (mod == 3) return rm == 4 || rm == 5 || (ecx && rm == 1);
    std::int32_t d = 0;
    if (frame_disp_(p, &d)) return d < disp + 4 && disp < d + 4;
    std::uint8_t base = rm, index = 4;
    if (rm == 4) {
        base = p[1] & 7;
        index = p[1] >> 3 & 7;
    }
    if (mod == 0 && base == 5) return index != 4;   // [disp32]: a global's cell
    if (index == 4) return base != 3 && base != 6;
    return !(base == 1 && index == 0);
}

/*
================
slot_kept_

The code from `from` to `to` keeps the frame slot at disp and the frame: it writes nothing that
may be the slot, moves neither ESP up nor EBP, and calls nothing but the refused way of element
code (which reports or gives the element of a live array). Its jumps may go anywhere: a way that
leaves it comes back only through a label. Only the forms element, operand and block code write
pass; anything else ends the reading. With ecx, ECX is kept too: nothing writes it, nothing is called.
================
*/
bool slot_kept_(std::uint32_t from, std::uint32_t to, std::int32_t disp, bool ecx = false)
{
    auto reg_ok = [ecx](const std::uint8_t* m) {
        std::uint8_t reg = m[0] >> 3 & 7;
        return reg != 4 && reg != 5 && !(ecx && reg == 1);
    };
    std::uint32_t i = from;
    while (i < to) {
        const std::uint8_t* p = at_(i);
        std::uint8_t op = p[0];
        std::uint32_t n = 0;
        if (op == 0x66 && (p[1] == 0x89 || p[1] == 0x8B)) {
            ++p;
            ++i;
            op = p[0];
        }
        switch (op) {
        case 0x88: case 0x89: case 0x01: case 0x09: case 0x21: case 0x29: case 0x31:   // op r/m,reg
            if (may_write_(p + 1, disp, ecx)) return false;
            n = 1 + modrm_length_(p + 1);
            break;
        case 0x8A: case 0x8B: case 0x03: case 0x0B: case 0x13: case 0x1B: case 0x23: case 0x2B: case 0x33: case 0x8D:
            if (!reg_ok(p + 1)) return false;   // reg := r/m
            n = 1 + modrm_length_(p + 1);
            break;
        case 0x38: case 0x39: case 0x3A: case 0x3B: case 0x84: case 0x85:   // compare, test
            n = 1 + modrm_length_(p + 1);
            break;
        case 0x80: case 0x83: case 0xC6: case 0xC1:   // op r/m,imm8
            if (!(op == 0x83 && (p[1] >> 3 & 7) == 7) && may_write_(p + 1, disp, ecx)) return false;
            n = 2 + modrm_length_(p + 1);
            break;
        case 0x81: case 0xC7:   // op r/m,imm32
            if (!(op == 0x81 && (p[1] >> 3 & 7) == 7) && may_write_(p + 1, disp, ecx)) return false;
            n = 5 + modrm_length_(p + 1);
            break;
        case 0xD3: case 0xD1:   // shifts
            if (may_write_(p + 1, disp, ecx)) return false;
            n = 1 + modrm_length_(p + 1);
            break;
        case 0xF7:   // not, neg; mul and div (EDX:EAX); test r/m,imm32
            if ((p[1] >> 3 & 7) == 0) n = 5 + modrm_length_(p + 1);
            else if ((p[1] >> 3 & 7) < 4 && may_write_(p + 1, disp, ecx)) return false;
            else n = 1 + modrm_length_(p + 1);
            break;
        case 0xFF:   // inc, dec
            if ((p[1] >> 3 & 7) > 1 || may_write_(p + 1, disp, ecx)) return false;
            n = 1 + modrm_length_(p + 1);
            break;
        case 0x69:
        case 0x6B:
            if (!reg_ok(p + 1)) return false;
            n = (op == 0x69 ? 5 : 2) + modrm_length_(p + 1);
            break;
        case 0x0F:
            if (p[1] >= 0x80 && p[1] <= 0x8F) {
                n = 6;   // jcc near
            } else if (p[1] >= 0x90 && p[1] <= 0x9F) {
                if (may_write_(p + 2, disp, ecx)) return false;   // setcc
                n = 2 + modrm_length_(p + 2);
            } else if (p[1] == 0xAF || p[1] == 0xB6 || p[1] == 0xB7 || p[1] == 0xBE || p[1] == 0xBF) {
                if (!reg_ok(p + 2)) return false;   // imul, movzx, movsx
                n = 2 + modrm_length_(p + 2);
            } else if (p[1] == 0x1F) {
                n = 2 + modrm_length_(p + 2);   // nop
            } else {
                return false;
            }
            break;
        case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF:   // x87
            if ((p[1] >> 6) != 3 && may_write_(p + 1, disp, ecx)) return false;
            n = 1 + modrm_length_(p + 1);
            break;
        case 0x05: case 0x0D: case 0x25: case 0x2D: case 0x35: case 0x3D: case 0x68: case 0xE9:
            n = 5;
            break;
        case 0x6A: case 0xEB:
            n = 2;
            break;
        case 0x90:   // a nop, or the nops of a jump still pending (a conditional one's ends in its jcc)
            n = placeholder_length_at(i);
            n = n ? n : 1;
            break;
        case 0x99:
            n = 1;
            break;
        case 0xE8: {
            if (ecx) return false;
            std::int32_t rel = 0;
            std::memcpy(&rel, p + 1, 4);
            if (i + 5 + std::uint32_t(rel) != reinterpret_cast<std::uint32_t>(&_vyChk_SARR_AT)) return false;
            n = 5;
            break;
        }
        default:
            if (op >= 0x70 && op <= 0x7F) n = 2;                                              // jcc short
            else if (op >= 0x40 && op <= 0x57 && (op & 7) != 4 && (op & 7) != 5 && !(ecx && (op == 0x41 || op == 0x49))) n = 1;   // inc, dec, push reg
            else if (op >= 0xB8 && op <= 0xBF && op != 0xBC && op != 0xBD && !(ecx && op == 0xB9)) n = 5;        // mov reg,imm32
            else return false;
        }
        i += n;
    }
    return i == to;
}

// The array in the frame slot at disp passed its test against null in straight code before here
// that kept the slot.
bool slot_tested_(std::int32_t disp)
{
    const EmissionState& s = emission();
    std::uint32_t h = here();
    std::uint32_t passed = s.tested_at + s.tested_length;
    return s.tested_at && s.tested_labels == s.labels - s.barriers && s.tested_disp == disp && passed <= h && h - passed <= 1024 &&
           std::memcmp(at_(s.tested_at), s.tested_code, s.tested_length) == 0 && slot_kept_(passed, h, disp);
}

// ECX holds the array of the frame slot at disp here: an element code of that slot left it there
// in straight code since, which wrote neither ECX nor the slot and called nothing.
bool ecx_holds_(std::int32_t disp)
{
    const EmissionState& s = emission();
    std::uint32_t h = here();
    constexpr std::uint32_t kept = sizeof s.ecx_code;
    return s.ecx_at && s.ecx_labels == s.labels - s.barriers && s.ecx_disp == disp && s.ecx_at <= h && h - s.ecx_at <= 1024 &&
           std::memcmp(at_(s.ecx_at - kept), s.ecx_code, kept) == 0 && slot_kept_(s.ecx_at, h, disp, true);
}

void compile_(std::uint32_t size, std::uint32_t count, std::uint32_t cell, Access a)
{
    std::uint8_t scale = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
    std::uint8_t sib = std::uint8_t(scale << 6 | 0x01);   // [ecx+eax*size]
    code_reserve(96);
    std::uint32_t reserved = here() + 96;
    // Where the index's code began, when it is a marked value pushed right here.
    const EmissionState& e = emission();
    std::uint32_t origin = e.value_count && e.values[e.value_count - 1].end == here() ? e.values[e.value_count - 1].start : 0;
    // An array in a frame slot is read after its index, as a global's cell is: never pushed.
    std::uint8_t slot[6];
    std::uint32_t slot_length = 0;
    StoredValue stored;
    bool storing = a.store && a.width <= 4;
    if (!cell && frame_array_index(slot, &slot_length, &origin, storing ? &stored : nullptr)) {
        slot[0] |= 0x08;   // reg field: ECX
        eax_load_drop_at(origin);   // regs: the index's code starts from a local EAX holds
    } else {
        slot_length = 0;
        index_to_eax_();
    }
    bool held = cell || slot_length;   // the container is not on the data stack
    std::int32_t slot_disp = 0;
    bool slot_known = slot_length && frame_disp_(slot, &slot_disp);
    bool tested = slot_known && slot_tested_(slot_disp);
    // A number stored through a global's cell with a local index: the number is the store's
    // immediate operand and never pushed.
    std::uint32_t number = 0;
    bool immediate = a.store && cell && a.width <= 4 && number_under_local_load(here(), &number);
    if (stored.number) {
        immediate = true;
        number = stored.value;
    }
    eax_reload_drop();   // regs: the index already in EAX
    // regs: a store into a global array's data indexed by a frame local that EAX holds: the refused
    // way loads the index again and moves ECX back by it, so EAX keeps the local on both ways.
    std::int32_t index_local = 0;
    bool keep = a.store && cell && eax_local_held(&index_local);
    std::uint32_t start = here();
    std::uint8_t saved[6];
    std::uint8_t saving = 0;
    std::uint8_t restore[24];
    std::uint8_t restored = 0;
    if (slot_known) {
        // The refused way leaves the element's address in ECX and 0 in EAX: ECX gets the array
        // back and EAX the offset in elements, the same address, so that ECX holds the array
        // after the element code on both ways (sub ecx,[slot]; mov eax,ecx; sar eax,scale;
        // mov ecx,[slot]).
        restore[restored++] = 0x2B;
        std::memcpy(restore + restored, slot, slot_length);
        restored = std::uint8_t(restored + slot_length);
        restore[restored++] = 0x8B;
        restore[restored++] = 0xC1;
        if (scale) {
            restore[restored++] = 0xC1;
            restore[restored++] = 0xF8;
            restore[restored++] = scale;
        }
        restore[restored++] = 0x8B;
        std::memcpy(restore + restored, slot, slot_length);
        restored = std::uint8_t(restored + slot_length);
    }
    if (keep) {
        // The refused way writes EAX into the local first: a loop may hold the local in EAX alone.
        saving = eax_frame_move(saved, 0x89, index_local);   // mov [ebp+index],eax
        restored = eax_frame_move(restore, 0x8B, index_local);   // mov eax,[ebp+index]
        if (size == 1) {
            restore[restored++] = 0x2B;   // sub ecx,eax
            restore[restored++] = 0xC8;
        } else {
            restore[restored++] = 0x6B;   // imul edx,eax,size; sub ecx,edx
            restore[restored++] = 0xD0;
            restore[restored++] = std::uint8_t(size);
            restore[restored++] = 0x2B;
            restore[restored++] = 0xCA;
        }
    }
    std::uint32_t load = 0;   // the array's load from its frame slot
    if (cell) {
        bytes_({0x8B, 0x0D});   // mov ecx,[cell]
        code_emit_u32(cell);
    } else if (slot_length) {
        if (!(slot_known && ecx_holds_(slot_disp))) {
            load = here();
            bytes_({0x8B});     // mov ecx,[ebp+disp] or [cell]
            code_emit_bytes(slot, slot_length);
        }
    } else {
        bytes_({0x8B, 0x0B});   // mov ecx,[ebx]: the container's cell
    }
    // The test: a null array and an index out of range take the refused way, by two compares that
    // leave EDX alone. An array in a slot already tested is not null; without index checks it needs
    // no test then.
    bool test = !tested || count;
    std::uint8_t index_test = count ? (count <= 0x7F ? 3 : 5) + 2 : 0;
    // Inside for loops the array's own test may go once the outermost one ends (kept_array_test).
    std::uint32_t kept = load && !tested && count && slot_known && kept_tests_allowed() ? here() : 0;
    if (!tested) {
        bytes_({0x81, 0xF9});   // cmp ecx,LOW_ADDRESS
        code_emit_u32(LOW_ADDRESS);
        if (count) bytes_({0x72, index_test});   // jb refused
        else bytes_({0x73, std::uint8_t(0x0A + saving + restored)});   // jae good
    }
    if (count) {
        if (count <= 0x7F) {
            bytes_({0x83, 0xF8, std::uint8_t(count)});   // cmp eax,count
        } else {
            bytes_({0x3D});
            code_emit_u32(count);
        }
        bytes_({0x72, std::uint8_t(0x0A + saving + restored)});   // jb good
    }
    if (test) {
        if (saving) code_emit_bytes(saved, saving);
        bytes_({0xBA});   // refused: mov edx,size; call _vyChk_SARR_AT (ECX address, EAX 0)
        ++g_refused_ways;
        code_emit_u32(size);
        bytes_({0xE8});
        code_emit_u32(reinterpret_cast<std::uint32_t>(&_vyChk_SARR_AT) - (here() + 4));
        if (restored) code_emit_bytes(restore, restored);
    }
    std::uint32_t good = here();
    if (kept) kept_array_test(load, kept, slot_disp, std::uint8_t(index_test - 2));
    EmissionState& t = emission();
    if (slot_length) t.tested_at = 0;
    if (slot_known && good - start <= sizeof t.tested_code) {
        t.tested_at = start;
        t.tested_length = std::uint8_t(good - start);
        std::memcpy(t.tested_code, at_(start), good - start);
        t.tested_labels = t.labels - t.barriers;
        t.tested_disp = slot_disp;
    }
    t.ecx_at = slot_known ? good : 0;
    if (t.ecx_at) {
        std::memcpy(t.ecx_code, at_(good - sizeof t.ecx_code), sizeof t.ecx_code);
        t.ecx_labels = t.labels - t.barriers;
        t.ecx_disp = slot_disp;
    }
    // good: the element is [ecx+eax*size]; the container's cell (stack form) is the first cell free.
    std::uint8_t value_at = held ? 0 : 4;
    if (immediate) {
        switch (a.width) {
        case 1: bytes_({0xC6, 0x04, sib, std::uint8_t(number)}); break;
        case 2: bytes_({0x66, 0xC7, 0x04, sib, std::uint8_t(number), std::uint8_t(number >> 8)}); break;
        default: bytes_({0xC7, 0x04, sib}); code_emit_u32(number); break;
        }
        if (keep) eax_kept_over(start, cell, count, good);
        nothing_cached_(0);
        return;
    }
    if (a.update >= 0) {
        // fld qword [..]; op qword [ebx+value]; fstp qword [..]; add ebx: value (and container) dropped
        bytes_({0xDD, 0x04, sib});
        if (value_at) bytes_({0xDC, std::uint8_t(0x43 | a.update << 3), value_at});
        else bytes_({0xDC, std::uint8_t(0x03 | a.update << 3)});
        bytes_({0xDD, 0x1C, sib, 0x83, 0xC3, std::uint8_t(value_at + 8)});
        nothing_cached_(0);
        return;
    }
    if (a.store) {
        // A value an element fetch pushed right before, straight code since: it is in EDX already.
        bool in_edx = !stored.local && !value_at && a.width <= 4 && pushed_to_edx(reserved - here());
        if (stored.local) {
            stored.operand[0] |= 0x10;   // mov edx,[ebp+disp]: the value's local
            bytes_({0x8B});
            code_emit_bytes(stored.operand, stored.length);
        } else if (value_at) {
            bytes_({0x8B, 0x53, value_at});   // mov edx,[ebx+value]
        } else if (!in_edx) {
            bytes_({0x8B, 0x13});
        }
        switch (a.width) {
        case 1: bytes_({0x88, 0x14, sib}); break;
        case 2: bytes_({0x66, 0x89, 0x14, sib}); break;
        default: bytes_({0x89, 0x14, sib}); break;
        }
        if (a.width == 8) bytes_({0x8B, 0x53, std::uint8_t(value_at + 4), 0x89, 0x54, sib, 0x04});
        if (!stored.local && !in_edx) bytes_({0x83, 0xC3, std::uint8_t(value_at + (a.width == 8 ? 8 : 4))});   // add ebx: value (and container) dropped
        if (keep) eax_kept_over(start, cell, count, good);
        nothing_cached_(0);
        return;
    }
    std::uint32_t fetch = here();
    switch (a.width) {
    case 0: bytes_({0x8D, 0x04, sib}); break;          // lea eax,[ecx+eax*size]
    case 1: bytes_({0x0F, 0xB6, 0x04, sib}); break;    // movzx eax,byte [..]
    case 2: bytes_({0x0F, 0xB7, 0x04, sib}); break;    // movzx eax,word [..]
    case 4: bytes_({0x8B, 0x04, sib}); break;          // mov eax,[..]
    default:
        bytes_({0x8B, 0x54, sib, 0x04, 0x8B, 0x04, sib});   // mov edx,[..+4]; mov eax,[..]
        if (held) bytes_({0x83, 0xEB, 0x08});                  // sub ebx,8
        else bytes_({0x83, 0xEB, 0x04});                       // sub ebx,4
        bytes_({0x89, 0x53, 0x04, 0x89, 0x03});                // mov [ebx+4],edx; mov [ebx],eax
        nothing_cached_(1);
        double_mark_element(held ? origin : 0);
        return;
    }
    std::uint32_t push = here();
    if (held) bytes_({0x83, 0xEB, 0x04});   // sub ebx,4
    bytes_({0x89, 0x03});                   // mov [ebx],eax
    top_in_eax_(push);
    t.pushed_at[1] = t.pushed_at[0];
    t.pushed_labels[1] = t.pushed_labels[0];
    t.pushed_at[0] = held ? push : 0;
    t.pushed_labels[0] = t.labels;
    t.fetched_at[1] = t.fetched_at[0];
    t.fetched_at[0] = held ? fetch : 0;
}

// A short jump to be aimed later: its displacement byte's position.
std::uint32_t jcc_open_(std::uint8_t opcode)
{
    bytes_({opcode, 0});
    return here() - 1;
}
void jcc_aim_(std::uint32_t at, std::uint32_t target)
{
    *reinterpret_cast<std::uint8_t*>(at) = std::uint8_t(target - (at + 1));
}
void emit_abs_(std::initializer_list<std::uint8_t> op, const void* address)
{
    code_emit_bytes(op.begin(), std::uint32_t(op.size()));
    code_emit_u32(reinterpret_cast<std::uint32_t>(address));
}

// "[DI size": ( array index -- address ) of a dynamic array. The dynamic array the element words
// addressed last (vyn_last_array, under its heap stamp and type word) at an index below its count
// whose bytes lie in its storage is addressed here, as the element word's own first test does;
// anything else calls the element word the pragmas choose with the cells it always had.
void dynamic_compile_(std::uint32_t size)
{
    const PrimitiveDescriptor* word = primitive_find("_vy_DARR_IND");
    Variants v;
    const PrimitiveDescriptor* chosen = word && variants_of(word, &v) ? variant_choose(v) : word;
    if (!chosen || !chosen->code) {
        vyn_error("incorrect inline element operands");
        return;
    }
    code_reserve(96);
    index_to_eax_();
    std::uint32_t refused[8];
    int n = 0;
    bytes_({0x8B, 0x0B});                                    // mov ecx,[ebx]: the array
    emit_abs_({0x3B, 0x0D}, &vyn_last_array.array);          // cmp ecx,[last array]
    refused[n++] = jcc_open_(0x75);
    emit_abs_({0x8B, 0x15}, &vyn_heap_stamp);                // mov edx,[stamp]
    emit_abs_({0x3B, 0x15}, &vyn_last_array.stamp);          // cmp edx,[its stamp]
    refused[n++] = jcc_open_(0x75);
    bytes_({0x8B, 0x51, 0xFC});                              // mov edx,[ecx-4]: the type word
    emit_abs_({0x3B, 0x15}, &vyn_last_array.word);
    refused[n++] = jcc_open_(0x75);
    bytes_({0x3B, 0x41, 0x04});                              // cmp eax,[ecx+4]: below the count
    refused[n++] = jcc_open_(0x73);
    if (size == 1) {
        bytes_({0x8B, 0xD0});                                // mov edx,eax
    } else {
        bytes_({0x6B, 0xD0, std::uint8_t(size)});            // imul edx,eax,size
        refused[n++] = jcc_open_(0x70);                      // jo
    }
    bytes_({0x3B, 0x51, 0x08});                              // cmp edx,[ecx+8]: within the storage
    refused[n++] = jcc_open_(0x73);
    bytes_({0x8B, 0x09, 0x85, 0xC9});                        // mov ecx,[ecx]; test ecx,ecx
    refused[n++] = jcc_open_(0x74);
    bytes_({0x01, 0xD1, 0x89, 0x0B});                        // add ecx,edx; mov [ebx],ecx
    std::uint32_t done = jcc_open_(0xEB);
    for (int i = 0; i < n; ++i) jcc_aim_(refused[i], here());
    bytes_({0x83, 0xEB, 0x08, 0xC7, 0x43, 0x04});            // sub ebx,8; mov dword [ebx+4],size
    code_emit_u32(size);
    bytes_({0x89, 0x03, 0xE8});                              // mov [ebx],eax; call the element word
    code_emit_u32(chosen->code - (here() + 4));
    jcc_aim_(done, here());
    nothing_cached_(0);
}

/*
================
table_compile_

"[TI size": ( table key -- address ) of a table whose keys are not texts: the find of _vy_TBL_IND
inline, by the same tests and the same bucket index (the tail's multiplier and shift). The first
two elements of the key's bucket are compared here; a list that ends before them is the missing
key's, whose element _vy_TBL_ADD makes (EDX the bucket), a longer one is walked on by _vy_TBL_WALK
(ECX the second element), both leaving the element to the found key's code; anything else (a null,
deleted or text-keyed table, no buckets) calls _vy_TBL_IND. Each called way gets the cells (table
key) it always had. The found key's code comes last, ending the sequence. A table in a frame slot
or a global's cell right before a simple key is read from there after the key: both are written
below the stack, where the called ways take them, and not pushed.
A fetch or store of a 4-byte element that follows is fused with every way.
================
*/
void table_compile_(std::uint32_t size)
{
    static const PrimitiveDescriptor* word = primitive_find("_vy_TBL_IND");
    static const PrimitiveDescriptor* walk = primitive_find("_vy_TBL_WALK");
    static const PrimitiveDescriptor* add = primitive_find("_vy_TBL_ADD");
    if (!word || !word->code || !walk || !walk->code || !add || !add->code) {
        vyn_error("incorrect inline element operands");
        return;
    }
    Access a = size == 4 ? access_read_(4) : Access{};
    if (a.update >= 0) a = Access{};
    code_reserve(192);
    std::uint8_t slot[6];
    std::uint32_t slot_length = 0;
    std::uint32_t origin = 0;
    StoredValue stored;
    bool held = frame_array_index(slot, &slot_length, &origin, a.store ? &stored : nullptr);
    if (!held && emission().acc != 1) bytes_({0x8B, 0x03});   // mov eax,[ebx]: the key
    std::uint8_t key_at = held ? 0xF8 : 0x00;                   // [ebx-8] or [ebx]
    std::uint8_t value_at = held ? 0 : 8;                       // a stored value's cell, when pushed
    bool pushed_value = a.store && !stored.number && !stored.local;
    stored.operand[0] |= 0x10;                                  // reg field: EDX
    if (held) {
        bytes_({0x8B});                                         // mov ecx,[slot]: the table
        slot[0] |= 0x08;
        code_emit_bytes(slot, slot_length);
        bytes_({0x89, 0x4B, 0xFC, 0x89, 0x43, key_at});         // mov [ebx-4],ecx; mov [ebx-8],eax: the cells
    } else {
        bytes_({0x8B, 0x4B, 0x04});                             // mov ecx,[ebx+4]: the table
    }
    std::uint32_t slow[4];
    int n = 0;
    bytes_({0x81, 0xF9});                                       // cmp ecx,LOW_ADDRESS
    code_emit_u32(LOW_ADDRESS);
    slow[n++] = jcc_open_(0x76);
    bytes_({0x81, 0x79, 0xFC});                                 // cmp dword [ecx-4],deleted
    code_emit_u32(TYPE_DELETED);
    slow[n++] = jcc_open_(0x74);
    bytes_({0x8B, 0x11, 0x81, 0xFA});                           // mov edx,[ecx]: the buckets; cmp edx,LOW_ADDRESS
    code_emit_u32(LOW_ADDRESS);
    slow[n++] = jcc_open_(0x76);
    bytes_({0x8B, 0x49, 0x04, 0x8D, 0x0C, 0x8A});               // mov ecx,[ecx+4]; lea ecx,[edx+ecx*4]: the tail
    bytes_({0xF6, 0x41, TBL_TAIL_MACHINE, TBL_MACHINE_FIND});   // test byte [ecx+machine],FIND
    slow[n++] = jcc_open_(0x74);
    bytes_({0xC1, 0xE8, 0x03, 0x0F, 0xAF, 0x41, TBL_TAIL_MULTIPLIER});   // shr eax,3; imul eax,[ecx+multiplier]
    bytes_({0x8B, 0x49, TBL_TAIL_SHIFT, 0xD3, 0xE8});           // mov ecx,[ecx+shift]; shr eax,cl
    bytes_({0x8D, 0x14, 0x82, 0x8B, 0x43, key_at, 0x8B, 0x0A});   // lea edx,[edx+eax*4]: the bucket; mov eax,key; mov ecx,[edx]
    bytes_({0x85, 0xC9});                                       // test ecx,ecx
    std::uint32_t missing[2];
    std::uint32_t found[2];
    missing[0] = jcc_open_(0x74);
    bytes_({0x39, 0x41, TBL_EL_KEY});                           // cmp [ecx+key],eax
    found[0] = jcc_open_(0x74);
    bytes_({0x8B, 0x49, TBL_EL_NEXT, 0x85, 0xC9});              // mov ecx,[ecx+next]; test ecx,ecx
    missing[1] = jcc_open_(0x74);
    bytes_({0x39, 0x41, TBL_EL_KEY});
    found[1] = jcc_open_(0x74);
    // The called ways take the cells (table key). _vy_TBL_WALK (a longer list) and _vy_TBL_ADD (a
    // missing key) leave the key's element in ECX with the cells kept, for the found key's code;
    // _vy_TBL_IND leaves the element's address.
    auto call_ = [&](std::uint32_t code) {
        if (held) bytes_({0x83, 0xEB, 0x08});                   // sub ebx,8
        bytes_({0xE8});
        code_emit_u32(code - (here() + 4));
    };
    call_(walk->code);
    if (held) bytes_({0x83, 0xC3, 0x08});                       // add ebx,8
    std::uint32_t walked = jcc_open_(0xEB);
    for (int i = 0; i < n; ++i) jcc_aim_(slow[i], here());
    call_(word->code);
    if (a.store) {
        bytes_({0x8B, 0x0B, 0x83, 0xC3, 0x04});                 // mov ecx,[ebx]; add ebx,4: the address
        if (stored.number) {
            bytes_({0xC7, 0x01});                               // mov dword [ecx],number
            code_emit_u32(stored.value);
        } else {
            if (stored.local) {
                bytes_({0x8B});
                code_emit_bytes(stored.operand, stored.length);
            } else {
                bytes_({0x8B, 0x13, 0x83, 0xC3, 0x04});         // mov edx,[ebx]; add ebx,4
            }
            bytes_({0x89, 0x11});                               // mov [ecx],edx
        }
    } else {
        bytes_({0x8B, 0x03});                                   // mov eax,[ebx]
        if (a.width) bytes_({0x8B, 0x00, 0x89, 0x03});          // mov eax,[eax]; mov [ebx],eax
    }
    std::uint32_t done = jcc_open_(0xEB);
    for (std::uint32_t at : missing) jcc_aim_(at, here());
    call_(add->code);
    if (held) bytes_({0x83, 0xC3, 0x08});                       // add ebx,8
    for (std::uint32_t at : found) jcc_aim_(at, here());
    jcc_aim_(walked, here());
    // Found: ECX the element.
    if (a.store) {
        if (stored.number) {
            bytes_({0xC7, 0x41, TBL_EL_VALUE});                 // mov dword [ecx+value],number
            code_emit_u32(stored.value);
        } else {
            if (stored.local) {
                bytes_({0x8B});                                 // mov edx,[local]
                code_emit_bytes(stored.operand, stored.length);
            } else {
                bytes_({0x8B, 0x53, value_at});                 // mov edx,[ebx+value]
            }
            bytes_({0x89, 0x51, TBL_EL_VALUE});                 // mov [ecx+value],edx
        }
        std::uint8_t dropped = std::uint8_t((held ? 0 : 8) + (pushed_value ? 4 : 0));
        if (dropped) bytes_({0x83, 0xC3, dropped});             // add ebx: the cells dropped
    } else {
        bytes_({std::uint8_t(a.width ? 0x8B : 0x8D), 0x41, TBL_EL_VALUE});   // mov or lea eax,[ecx+value]
        if (held) bytes_({0x83, 0xEB, 0x04});                   // sub ebx,4
        else bytes_({0x83, 0xC3, 0x04});                        // add ebx,4
        bytes_({0x89, 0x03});                                   // mov [ebx],eax
    }
    jcc_aim_(done, here());
    code_label();
    emission().acc = a.store ? 0 : 1;
}

// Outside a body: the same through the checked word at once.
void execute_(std::uint32_t size, std::uint32_t count, std::uint32_t cell)
{
    std::uint32_t index = pop_cell();
    std::uint32_t array = cell ? *reinterpret_cast<const std::uint32_t*>(cell) : pop_cell();
    push_cell(array);
    push_cell(size);
    push_cell(index);
    push_cell(count ? count : 0xFFFFFFFFu);
    if (interpret_text("[SN", 3)) abort_to_guard();
}

}  // namespace

namespace {

// One instruction of the code pushed_to_edx moves: whether it may be moved as it is (straight,
// writing no memory, using neither EBX, EDX, ESP nor writing EBP), a short conditional jump, or
// the first of the pair of a refused way (mov edx,size; call _vyChk_SARR_AT).
enum class Moved { NO, PLAIN, JCC, REFUSED };

Moved moved_form_(const X86Decoder& d, const std::uint8_t* p, std::uint32_t length)
{
    std::uint8_t op = p[0];
    if (op == 0xBA && length == 5) return Moved::REFUSED;
    if (op >= 0x70 && op <= 0x7F) return length == 2 ? Moved::JCC : Moved::NO;
    if (d.flags & (x86_jump | x86_call | x86_interrupt | x86_return | x86_far | x86_indirect)) return Moved::NO;
    if (d.registers & (x86_edx | x86_ebx | x86_esp)) return Moved::NO;
    std::uint8_t reg = length > 1 ? std::uint8_t(p[1] >> 3 & 7) : 0;
    bool reg_mode = length > 1 && (p[1] >> 6) == 3;
    std::uint8_t rm = length > 1 ? std::uint8_t(p[1] & 7) : 0;
    switch (op) {
    case 0x8B: case 0x03: case 0x0B: case 0x23: case 0x2B: case 0x33: case 0x8D: case 0x69: case 0x6B:
        return reg == 5 ? Moved::NO : Moved::PLAIN;   // reg := r/m (never ESP: in the mask)
    case 0x3B: case 0x39: case 0x85:
        return Moved::PLAIN;   // compare, test
    case 0x83: case 0x81:
        return reg == 7 || (reg_mode && rm != 5) ? Moved::PLAIN : Moved::NO;
    case 0xC1: case 0xD1:
        return reg_mode && rm != 5 ? Moved::PLAIN : Moved::NO;
    case 0xF7:   // test, not, neg of a register (mul and div use EDX)
        return (reg == 0 || ((reg == 2 || reg == 3) && reg_mode && rm != 5)) ? Moved::PLAIN : Moved::NO;
    case 0x05: case 0x0D: case 0x25: case 0x2D: case 0x35: case 0x3D: case 0x90:
        return Moved::PLAIN;
    case 0x0F:
        if (p[1] == 0xB6 || p[1] == 0xB7 || p[1] == 0xBE || p[1] == 0xBF || p[1] == 0xAF)
            return (p[2] >> 3 & 7) == 5 ? Moved::NO : Moved::PLAIN;
        return p[1] == 0x1F ? Moved::PLAIN : Moved::NO;
    default:
        if ((op >= 0x40 && op <= 0x4F) || (op >= 0xB8 && op <= 0xBF)) return (op & 7) == 5 ? Moved::NO : Moved::PLAIN;
        return Moved::NO;
    }
}

// A position of the code [from, to] moved by pushed_to_edx: its new place, or 0 when it was not
// an instruction's start.
struct MovedMap {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> at;
    std::uint32_t of(std::uint32_t old) const
    {
        for (const auto& m : at)
            if (m.first == old) return m.second;
        return 0;
    }
};

// What the emitter knew of the code moved: places in it are moved with it or forgotten.
void moved_state_(const MovedMap& map, std::uint32_t from)
{
    EmissionState& s = emission();
    if (s.tested_at >= from) {
        std::uint32_t start = map.of(s.tested_at);
        std::uint32_t good = map.of(s.tested_at + s.tested_length);
        s.tested_at = start && good && good - start <= sizeof s.tested_code ? start : 0;
        if (s.tested_at) {
            s.tested_length = std::uint8_t(good - start);
            std::memcpy(s.tested_code, at_(start), s.tested_length);
        }
    }
    if (s.ecx_at >= from) {
        s.ecx_at = map.of(s.ecx_at);
        if (s.ecx_at) std::memcpy(s.ecx_code, at_(s.ecx_at - sizeof s.ecx_code), sizeof s.ecx_code);
    }
    if (s.eax_at >= from) s.eax_at = 0;
    for (EaxSpan& k : s.eax_spans)
        if (k.start >= from) k = EaxSpan{};
    for (std::uint32_t* at : {&s.literal_start, &s.push_before_last, &s.compare_at, &s.global_call_at, &s.marker_at})
        if (*at >= from) *at = 0;
    if (s.literal_start == 0) s.literal_end = 0;
    s.pushed_at[0] = s.pushed_at[1] = 0;
    s.fetched_at[0] = s.fetched_at[1] = 0;
    s.last = nullptr;
    s.last_end = 0;
    value_marks_clear();
}

}  // namespace

namespace {

// An instruction at p (length bytes) that writes EAX without reading it: mov eax,imm32, or mov
// eax from a register other than EAX or from memory addressed without EAX.
bool eax_written_first_(const std::uint8_t* p, std::uint32_t length)
{
    if (p[0] == 0xB8) return length == 5;
    if (p[0] != 0x8B || length < 2 || (p[1] >> 3 & 7) != 0) return false;
    std::uint8_t mod = p[1] >> 6, rm = p[1] & 7;
    if (rm == 0) return false;
    if (mod == 3 || rm != 4) return true;
    std::uint8_t base = p[2] & 7, index = p[2] >> 3 & 7;
    return length >= 3 && index != 0 && base != 0;
}

// fetched_at: where the element fetch recorded with the push at from begins (0: none recorded).
bool pushed_from_to_edx_(std::uint32_t from, std::uint32_t fetched_at, std::uint32_t room)
{
    std::uint32_t end = here();
    static const std::uint8_t push[] = {0x83, 0xEB, 0x04, 0x89, 0x03};   // sub ebx,4; mov [ebx],eax
    if (end < from + sizeof push || end - from > 256 || std::memcmp(at_(from), push, sizeof push) != 0) return false;
    // The element fetch recorded right before the push (mov, movzx or lea eax,[ecx+eax*size])
    // loads EDX itself when the code read begins by writing EAX, which then no longer needs the
    // value. Only the recorded fetch is rewritten: other code may end in the same bytes.
    std::uint8_t* fetch = reinterpret_cast<std::uint8_t*>(from - 3);
    bool wide = fetched_at == from - 3 && (fetch[0] == 0x8B || fetch[0] == 0x8D);
    bool narrow = fetched_at == from - 4 && (fetch[0] == 0xB6 || fetch[0] == 0xB7) && fetch[-1] == 0x0F;
    bool fetched = fetched_at && (wide || narrow) && fetch[1] == 0x04 && (fetch[2] & 0x3F) == 0x01;
    // The new code, built aside: mov edx,eax (or the fetch into EDX); the code read, each refused
    // way keeping EDX.
    std::vector<std::uint8_t> out = {0x8B, 0xD0};
    bool fetched_to_edx = false;
    MovedMap map;
    struct Fix {
        std::uint32_t at, target;   // a field in out, the old target (a jcc's) or the absolute one (a call's)
        bool call;
    };
    std::vector<Fix> fixes;
    X86Decoder d;
    d.mode = x86_silent;
    std::uint32_t i = from + sizeof push;
    while (i < end) {
        std::uint32_t length = d.decode(i) & 0xFF;
        if (!length || length == 0xFF || (d.flags & x86_read_failed) || i + length > end) return false;
        const std::uint8_t* p = at_(i);
        if (i == from + sizeof push && fetched && eax_written_first_(p, length)) {
            out.clear();
            fetched_to_edx = true;
        }
        map.at.push_back({i, from + std::uint32_t(out.size())});
        Moved form = moved_form_(d, p, length);
        if (form == Moved::NO) return false;
        if (form == Moved::JCC) {
            std::uint32_t target = i + 2 + std::uint32_t(std::int32_t(std::int8_t(p[1])));
            if (target <= i || target > end) return false;
            out.push_back(p[0]);
            fixes.push_back({std::uint32_t(out.size()), target, false});
            out.push_back(0);
            i += 2;
            continue;
        }
        if (form == Moved::REFUSED) {
            std::int32_t rel = 0;
            if (i + 10 > end || p[5] != 0xE8) return false;
            std::memcpy(&rel, p + 6, 4);
            if (i + 10 + std::uint32_t(rel) != reinterpret_cast<std::uint32_t>(&_vyChk_SARR_AT)) return false;
            // sub ebx,4; mov [ebx],edx; mov edx,size; call; mov edx,[ebx]; add ebx,4
            const std::uint8_t keep[] = {0x83, 0xEB, 0x04, 0x89, 0x13, 0xBA, p[1], p[2], p[3], p[4], 0xE8};
            out.insert(out.end(), keep, keep + sizeof keep);
            fixes.push_back({std::uint32_t(out.size()), i + 10 + std::uint32_t(rel), true});
            const std::uint8_t back[] = {0, 0, 0, 0, 0x8B, 0x13, 0x83, 0xC3, 0x04};
            out.insert(out.end(), back, back + sizeof back);
            i += 10;
            continue;
        }
        for (std::uint32_t k = 0; k < d.wide_count; ++k) {
            std::uint32_t v;
            std::memcpy(&v, p + d.wide_fields[k], 4);
            if (v >= from && v <= end) return false;   // an address inside the code moved
        }
        out.insert(out.end(), p, p + length);
        i += length;
    }
    map.at.push_back({end, from + std::uint32_t(out.size())});
    for (const Fix& f : fixes) {
        std::uint32_t field = from + f.at;
        if (f.call) continue;
        std::int32_t rel = std::int32_t(map.of(f.target) - (field + 1));
        if (!map.of(f.target) || rel < -128 || rel > 127) return false;
        out[f.at] = std::uint8_t(rel);
    }
    std::uint32_t new_end = from + std::uint32_t(out.size());
    if (new_end > end + room) return false;
    for (const Fix& f : fixes) {
        if (!f.call) continue;
        std::uint32_t rel = f.target - (from + f.at + 4);
        std::memcpy(out.data() + f.at, &rel, 4);
    }
    if (fetched_to_edx) fetch[1] = 0x14;   // reg field: EDX
    std::memcpy(reinterpret_cast<std::uint8_t*>(from), out.data(), out.size());
    here_set(new_end);
    moved_state_(map, from + 1);
    return true;
}

}  // namespace

std::uint32_t element_refused_ways() { return g_refused_ways; }

bool element_refused_call(std::uint32_t target)
{
    return target == reinterpret_cast<std::uint32_t>(&_vyChk_SARR_AT) || target == element_refused_in_block(1) ||
           target == element_refused_in_block(2) || target == element_refused_in_block(4) || target == element_refused_in_block(8);
}

std::uint32_t element_refused_in_block(std::uint32_t size)
{
    switch (size) {
    case 1: return reinterpret_cast<std::uint32_t>(&_vyChk_SARR_BLK1);
    case 2: return reinterpret_cast<std::uint32_t>(&_vyChk_SARR_BLK2);
    case 4: return reinterpret_cast<std::uint32_t>(&_vyChk_SARR_BLK4);
    case 8: return reinterpret_cast<std::uint32_t>(&_vyChk_SARR_BLK8);
    default: return 0;
    }
}

bool pushed_to_edx(std::uint32_t room)
{
    // The latest push may be one a junction took back since: its bytes say which still stands.
    const EmissionState& s = emission();
    if (!(std::uint32_t(back_end_pragmas().optimize) & OPT_ACC)) return false;
    for (int k = 0; k < 2; ++k)
        if (s.pushed_at[k] && s.pushed_labels[k] == s.labels && pushed_from_to_edx_(s.pushed_at[k], s.fetched_at[k], room))
            return true;
    return false;
}

bool pushed_operand_fuse(const PrimitiveDescriptor* d)
{
    // ( S T -- T op S ): mov eax,[ebx]; add ebx,4; then op eax,[ebx]; mov [ebx],eax, or op [ebx],eax.
    static const std::uint8_t pop[] = {0x8B, 0x03, 0x83, 0xC3, 0x04};
    const std::uint8_t* c = at_(d->code);
    if (!d->code || d->size < 7 || std::memcmp(c, pop, sizeof pop) != 0) return false;
    const std::uint8_t* b = c + sizeof pop;
    std::uint8_t op[3] = {b[0], 0xC2, 0};   // op eax,edx
    std::uint32_t n = 2;
    if (d->size == 10 && b[0] == 0x0F && b[1] == 0xAF && b[2] == 0x03 && b[3] == 0x89 && b[4] == 0x03) {
        op[1] = 0xAF;   // imul eax,edx
        op[2] = 0xC2;
        n = 3;
    } else if (d->size == 9 && (b[0] == 0x03 || b[0] == 0x2B || b[0] == 0x23 || b[0] == 0x0B || b[0] == 0x33) && b[1] == 0x03 &&
               b[2] == 0x89 && b[3] == 0x03) {
    } else if (d->size == 7 && (b[0] == 0x01 || b[0] == 0x21 || b[0] == 0x09 || b[0] == 0x31) && b[1] == 0x03) {
        op[0] = std::uint8_t(b[0] + 2);   // the register form of add, and, or, xor
    } else {
        return false;
    }
    // T just pushed by an element fetch, in EAX; S pushed by an earlier one.
    const EmissionState& s = emission();
    std::uint32_t h = here();
    if (s.acc != 1 || s.last != &emitter_primitive(EP_PUSH) || s.last_end != h || s.label_at == h || h < s.last_start + 5 ||
        s.pushed_at[0] != h - 5)
        return false;
    code_reserve(64);
    if (here() != h) return false;
    here_set(h - 5);
    if (!pushed_to_edx(48)) {
        here_set(h);
        return false;
    }
    code_emit_bytes(op, n);
    compile_push();
    return true;
}

void element_inline_compile()
{
    std::uint32_t size = 0, count = 0, cell = 0;
    if (!unsigned_read_(&size) || !unsigned_read_(&count) || !unsigned_read_(&cell) ||
        (size != 1 && size != 2 && size != 4 && size != 8)) {
        vyn_error("incorrect inline element operands");
        return;
    }
    if (!vyn_compile_state) {
        execute_(size, count, cell);
        return;
    }
    compile_(size, count, cell, access_read_(size));
}

void FrontCompilerServices::element_inline() { element_inline_compile(); }

void FrontCompilerServices::element_inline_dynamic()
{
    std::uint32_t size = 0;
    if (!unsigned_read_(&size) || (size != 1 && size != 2 && size != 4 && size != 8)) {
        vyn_error("incorrect inline element operands");
        return;
    }
    if (!vyn_compile_state) {
        // Outside a body: the element word at once, with the cells it always had.
        std::uint32_t index = pop_cell();
        push_cell(size);
        push_cell(index);
        if (interpret_text("[D", 2)) abort_to_guard();
        return;
    }
    dynamic_compile_(size);
}

void FrontCompilerServices::element_inline_table()
{
    std::uint32_t size = 0;
    if (!unsigned_read_(&size)) {
        vyn_error("incorrect inline element operands");
        return;
    }
    if (!vyn_compile_state) {
        if (interpret_text("[T", 2)) abort_to_guard();   // outside a body: the table word at once
        return;
    }
    table_compile_(size);
}

}  // namespace vyn
