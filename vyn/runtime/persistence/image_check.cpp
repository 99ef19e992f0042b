#include "vyn/runtime/persistence/image_check.h"

#include "vyn/runtime/block_descriptor.h"
#include "vyn/runtime/call_release.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/persistence/code_images.h"
#include "vyn/runtime/persistence/frame_description.h"
#include "vyn/runtime/persistence/task_persistence.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"
#include "vyn/x86/x86_decoder.h"

namespace vyn::persistence {

namespace {

// A function frame from its first cell: size, caller EBP (offset from the first cell), caller
// block level, caller function, caller function area, caller block head; then arguments and
// locals, the declared results, the data level and the return address.
enum : uint32_t { FRAME_HEADER = 6, FRAME_MIN = 24 };
// A try frame: 36, enclosing try frame and EBP (offsets from its first cell), block level,
// function, function area, block head, data stack pointer, catch address.
enum : uint32_t { TRY_CELLS = 9, TRY_SIZE = 36 };
enum : uint32_t { DESCRIBED = ENTRY_FRAME_MARK | ENTRY_FUNCTION_CELL | ENTRY_CODE_IN_FUNCTION | ENTRY_CONTINUATION };

const FunctionRecord* record_(uint32_t word)
{
    return word > MACHINE_LOW_ADDRESS ? reinterpret_cast<const FunctionRecord*>(uintptr_t(word)) : nullptr;
}

bool zero_(const ImageEntry& e) { return !e.type_flags && !e.slot_flags && !e.text && !e.type; }

struct Walk {
    LoadContext&                   context;
    const TaskBlock&               block;
    const std::vector<uint32_t>&   image;
    const std::vector<ImageEntry>& entries;
    FindFunction                   find;
    std::vector<CellRole>&         roles;
    std::string&                   why;

    bool fail(const std::string& reason)
    {
        why = reason;
        return false;
    }

    // A cell of a frame that only its role explains: no description of its own.
    bool plain(uint32_t at, CellRole role)
    {
        roles[at] = role;
        return zero_(entries[at]) || fail("a frame cell described as a value");
    }

    // The call's locals, the function's own and those of its open blocks (from the block head,
    // in this run), are described with the kind of their type in this run, as the save describes
    // each of them: a damaged kind would take a number for an object or the reverse.
    bool local_kind(int64_t offset, const char* name, uint32_t type, uint32_t fp)
    {
        int64_t at = int64_t(fp) + offset / 4;
        if (offset % 4 || at < 0 || at >= int64_t(image.size()) || !name || name[0] == '$') return true;
        const TypeRecord* t = type_record(type);
        return !t || (entries[size_t(at)].type_flags & 0xFF) == type_kind(t) || fail("a local described with another kind");
    }
    bool locals(uint32_t fp, uint32_t word, uint32_t head, int32_t level)
    {
        const FunctionRecord* f = record_(word);
        int guard = 0;
        for (const LocalSlot* l = f ? f->locals : nullptr; l && guard < 4096; l = l->next, ++guard)
            if (!local_kind(l->offset, l->name, l->type, fp)) return false;
        for (uint32_t at = head; at > MACHINE_LOW_ADDRESS && guard < 8192; ++guard) {
            const auto* b = reinterpret_cast<const BlockDescriptor*>(uintptr_t(at));
            for (uint32_t i = 0; b->level <= level && i < b->count && i < 4096; ++i)
                if (!local_kind(b->offsets[i], b->names[i], b->types[i], fp)) return false;
            at = uint32_t(reinterpret_cast<uintptr_t>(b->outer));
        }
        return true;
    }

    bool data(uint32_t at)
    {
        uint32_t v = image[at];
        if (v < block.saved_dp || v > block.dp_top) return fail("a data-stack address outside the saved data stack");
        return plain(at, CELL_DATA);
    }

    // A described code address in the function (the name the frame holds): the function found,
    // the address a return point (after_call) or an instruction boundary of its body.
    bool code(uint32_t at, const char* function, bool after_call)
    {
        const ImageEntry& e = entries[at];
        if (e.slot_flags != ENTRY_CODE_IN_FUNCTION || e.type_flags) return fail("a code address without its function");
        const char* name = load_string(&context, e.text);
        if (!name || name != function) return fail("a code address of another function");
        uint32_t word = 0;
        uint32_t start = find(context, name, &word);
        if (!start) return false;
        if (!code_point(word, start, e.type, after_call))
            return fail(std::string(after_call ? "a return address is no return point of '" : "a catch address is no instruction of '") +
                        name + "'");
        roles[at] = CELL_CODE;
        return true;
    }

    // A described function cell: the name of the function, interned; null when it is not one.
    const char* function(uint32_t at, uint32_t* word)
    {
        const ImageEntry& e = entries[at];
        const char* name = e.slot_flags == ENTRY_FUNCTION_CELL && !e.type_flags ? load_string(&context, e.text) : nullptr;
        if (!name) {
            fail("a caller without its function");
            return nullptr;
        }
        if (!find(context, name, word)) return nullptr;   // the loader's message says why
        roles[at] = CELL_FUNCTION;
        return name;
    }

    // A block head cell: none, or a block of the frame's function by its number.
    bool blocks(uint32_t at, const char* name, uint32_t word, int32_t level)
    {
        const ImageEntry& e = entries[at];
        if (zero_(e)) return image[at] == 0 ? plain(at, CELL_KEPT) : fail("a block head without its block");
        roles[at] = CELL_BLOCKS;
        if (e.slot_flags != ENTRY_BLOCK_HEAD || e.type_flags || load_string(&context, e.text) != name ||
            !block_numbered(word, e.type, level))
            return fail("a block head of another function");
        return true;
    }

    // A try frame of the function whose frame pointer is fp; level: the block frames it lies under.
    bool try_frame(uint32_t at, uint32_t fp, const char* name, uint32_t word, int32_t level)
    {
        if (image[at] != TRY_SIZE || image[at + 2] % 4 || at + image[at + 2] / 4 != fp) return fail("a damaged try frame");
        if (int32_t(image[at + 3]) != level) return fail("a try frame of another block level");
        uint32_t own = 0;
        const char* owner = function(at + 4, &own);
        if (!owner || owner != name || own != word) return fail("a try frame of another function");
        for (uint32_t i : {0u, 1u, 2u, 3u})
            if (!plain(at + i, CELL_KEPT)) return false;
        return plain(at + 5, CELL_AREA) && blocks(at + 6, name, word, level) && data(at + 7) && code(at + 8, name, false);
    }
};

}  // namespace

bool code_point(uint32_t word, uint32_t code, uint32_t offset, bool after_call)
{
    const FunctionRecord* f = record_(word);
    if (!f || f->code != code || !f->code_end) return true;
    if (offset > f->code_end - f->code || (after_call && offset == 0)) return false;
    X86Decoder decoder;
    decoder.mode = x86_silent;
    for (uint32_t at = 0; at < offset;) {
        uint32_t length = decoder.decode(code + at) & 0xFF;
        if ((decoder.flags & x86_read_failed) || length == 0 || length == 0xFF) return false;
        if (at + length == offset) return !after_call || (decoder.flags & x86_call) != 0;
        at += length;
    }
    return offset == 0;
}

namespace {

const BlockDescriptor* descriptor_(uint32_t at, uint32_t word)
{
    if (at <= MACHINE_LOW_ADDRESS || !mem_valid(at) || block_payload_size(at) < sizeof(BlockDescriptor)) return nullptr;
    const auto* d = reinterpret_cast<const BlockDescriptor*>(uintptr_t(at));
    return d->function == word ? d : nullptr;
}

}  // namespace

uint32_t block_numbered(uint32_t word, uint32_t number, int32_t max_level)
{
    const FunctionRecord* f = record_(word);
    if (!f || !number || !f->code_end || f->code_end <= f->code) return 0;
    uint32_t head = 0;
    X86Decoder decoder;
    decoder.mode = x86_silent;
    for (uint32_t at = f->code; at < f->code_end && !head;) {
        uint32_t length = decoder.decode(at) & 0xFF;
        if ((decoder.flags & x86_read_failed) || length == 0 || length == 0xFF) return 0;
        for (uint32_t i = 0; i < decoder.wide_count && !head; ++i) {
            uint32_t value = *reinterpret_cast<const uint32_t*>(uintptr_t(at + decoder.wide_fields[i]));
            const BlockDescriptor* d = descriptor_(value, word);
            if (d && d->number + 1 == number) head = value;
        }
        at += length;
    }
    int32_t level = max_level + 1;
    for (uint32_t at = head, steps = 0; at; ++steps) {
        const BlockDescriptor* d = descriptor_(at, word);
        if (!d || steps > uint32_t(max_level) || d->level < 1 || d->level >= level) return 0;
        level = d->level;
        at = uint32_t(reinterpret_cast<uintptr_t>(d->outer));
    }
    return head;
}

/*
==================
image_check

The innermost function's block and try frames lie between the resume address and its frame; each
frame's return address and caller cells name the caller, whose blocks and try frames follow up to
the caller's frame, out to the frame that returns into the machine, the image's last cell.
==================
*/
bool image_check(LoadContext& context, const TaskBlock& block, const std::vector<uint32_t>& image,
                 const std::vector<ImageEntry>& entries, uint32_t word, FindFunction find, std::vector<CellRole>& roles,
                 std::string& why)
{
    const uint32_t n = uint32_t(image.size());
    roles.assign(n, CELL_SLOT);
    Walk walk{context, block, image, entries, find, roles, why};
    const FunctionRecord* innermost = record_(word);
    if (!innermost || !innermost->name || !n) return walk.fail("the suspended function is unknown");
    const char* name = name_intern(innermost->name, -1);
    roles[0] = CELL_CODE;   // the resume point, checked by the loader
    if (entries[0].slot_flags & DESCRIBED) return walk.fail("a damaged description");
    uint32_t try_at = UINT32_MAX;
    if (block.ep) {
        if (block.ep < block.rs_sp || block.ep >= block.rs_base || (block.ep - block.rs_sp) % 4)
            return walk.fail("a damaged try frame");
        try_at = (block.ep - block.rs_sp) / 4;
    }
    if (block.saved_fp % 4) return walk.fail("a damaged frame pointer");
    uint32_t fp = block.saved_fp / 4;
    int32_t level = int32_t(block.blk_lev);
    uint32_t head = block.dyn_blk_hd ? block_numbered(word, block.dyn_blk_hd, level) : 0;
    for (uint32_t pos = 1;;) {
        if (fp < FRAME_HEADER || fp - FRAME_HEADER < pos || fp > n) return walk.fail("a damaged frame chain");
        const uint32_t first = fp - FRAME_HEADER;
        // Block frames and try frames of the function, innermost first.
        struct Try { uint32_t at; int32_t above; };
        std::vector<Try> tries;
        int32_t blocks = 0;
        for (uint32_t i = pos; i < first;) {
            if (i == try_at) {
                if (first - i < TRY_CELLS) return walk.fail("a damaged try frame");
                tries.push_back({i, blocks});
                uint32_t enclosing = image[i + 1];
                if (enclosing % 4 || (enclosing && enclosing / 4 < TRY_CELLS) || enclosing / 4 > n - i) return walk.fail("a damaged try frame");
                try_at = enclosing ? i + enclosing / 4 : UINT32_MAX;
                i += TRY_CELLS;
                continue;
            }
            uint32_t size = image[i];
            if (size % 4 || size < 4 || size / 4 > first - i) return walk.fail("a damaged block frame");
            if (!walk.plain(i, CELL_KEPT)) return false;
            ++blocks;
            i += size / 4;
        }
        if (blocks != level) return walk.fail("block frames of another level");
        for (const Try& t : tries)
            if (!walk.try_frame(t.at, fp, name, word, level - t.above)) return false;
        if (!walk.locals(fp, word, head, level)) return false;
        uint32_t size = image[first];
        if (size % 4 || size < FRAME_MIN || size / 4 + 2 >= n - first) return walk.fail("a damaged function frame");
        if (entries[first].slot_flags != ENTRY_FRAME_MARK) return walk.fail("a damaged description");
        roles[first] = CELL_KEPT;
        const uint32_t results = first + size / 4, ret = results + 2;
        if (!walk.plain(first + 1, CELL_KEPT) || !walk.plain(first + 2, CELL_KEPT) || !walk.plain(first + 4, CELL_AREA) ||
            !walk.plain(results, CELL_KEPT) || !walk.data(results + 1))
            return false;
        const int32_t caller_level = int32_t(image[first + 2]);
        if (caller_level < 0 || uint32_t(caller_level) > n) return walk.fail("block frames of another level");
        if (entries[ret].slot_flags & ENTRY_CONTINUATION) {
            // Called by the machine: nothing of a caller, and nothing further out.
            if (entries[ret].slot_flags != ENTRY_CONTINUATION || !continuation_address(entries[ret].type))
                return walk.fail("a return into the machine of an unknown kind");
            if (image[first + 3] || caller_level || image[first + 5] || !zero_(entries[first + 3]) ||
                !zero_(entries[first + 5]) || ret + 1 != n || try_at != UINT32_MAX)
                return walk.fail("a damaged outermost frame");
            roles[first + 3] = roles[first + 5] = CELL_KEPT;
            roles[ret] = CELL_CONTINUATION;
            break;
        }
        uint32_t caller = 0;
        const char* caller_name = walk.function(first + 3, &caller);
        if (!caller_name) return false;
        if (!walk.code(ret, caller_name, true) || !walk.blocks(first + 5, caller_name, caller, caller_level)) return false;
        uint32_t offset = image[first + 1];
        if (offset % 4 || offset / 4 > n - first || first + offset / 4 <= ret) return walk.fail("a damaged frame chain");
        fp = first + offset / 4;
        pos = ret + 1;
        const ImageEntry& caller_blocks = entries[first + 5];
        head = caller_blocks.slot_flags == ENTRY_BLOCK_HEAD ? block_numbered(caller, caller_blocks.type, caller_level) : 0;
        word = caller;
        name = caller_name;
        level = caller_level;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const ImageEntry& e = entries[i];
        if (roles[i] != CELL_SLOT) continue;
        if (e.slot_flags & DESCRIBED) return walk.fail("a damaged description");
        // A C string's text is part of the save: one the save does not hold is damage, not NULL.
        if (e.type_flags && (e.type_flags & 0xFF) == KIND_CSTRING && e.text && !load_string(&context, e.text))
            return walk.fail("a C string whose text lies outside the save");
    }
    return true;
}

}  // namespace vyn::persistence
