#include "vyn/runtime/persistence/code_images.h"

#include "vyn/runtime/block_descriptor.h"
#include "vyn/runtime/call_release.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/machine/primitive_words.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/persistence/task_persistence.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/x86/x86_decoder.h"

#include "platform/memory_probe.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

extern "C" char __executable_start[];
extern "C" char _end[];
extern "C" void vyn_task_term_ret(void);

namespace vyn::persistence {

namespace {

// How a 32-bit field of the code is relinked. TARGET_RELATIVE marks a rel32 field (its value is
// the target less the end of its instruction); the rest name what the field, or the target,
// is in the saving run.
enum : uint32_t {
    TARGET_SELF = 1,        // this function's code, addend from its start
    TARGET_DESCRIPTOR,      // this function's descriptor
    TARGET_WORD_CODE,       // a word's code, by the word's name
    TARGET_WORD_DATA,       // a word's data word (function records, type records)
    TARGET_WORD_VALUE,      // a word's value word
    TARGET_WORD_CELL,       // a made word's data cell
    TARGET_WORD_STORAGE,    // what a made word's data cell holds (a global's storage)
    TARGET_PRIMITIVE,       // a primitive, by its name
    TARGET_LITERAL,         // an interned text, by the text
    TARGET_NATIVE,          // the program's own code or data, addend from the terminated-task continuation
    TARGET_LINE,            // a debug line record: its source and line; addend: its code's offset
    TARGET_UNNAMED,         // an address of the saving run that nothing here names
    TARGET_BLOCK,           // one of the function's block descriptors: text is its stored copy,
                            // addend its address in the saving run
    TARGET_KIND_MASK = 0xFF,
    TARGET_RELATIVE = 0x100,
};

// The side store's records of one image: this record, one code segment (its header, then the
// bytes), the targets and the slots. The first three words are the image list's.
struct ImageRecord {
    uint32_t previous, last_segment, total_size;
    uint32_t name, targets, target_count, slots, slot_count, check;
    uint32_t saved_code, saved_descriptor;
    uint32_t kind, size, flags, result_count, temporaries, parameter_words, local_words;
    uint32_t signature;   // a side-store string: the parameter and result types
};
struct SegmentHead {
    uint32_t previous, length, saved_address;
};
struct TargetEntry {
    uint32_t at;       // offset of the field in the code
    uint32_t kind;
    uint32_t text;     // the name or text (a side-store string), 0 none
    uint32_t extra;    // relative fields: the end of the instruction, from the code's start
    uint32_t addend;
};
struct SlotEntry {
    int32_t  offset;
    uint32_t flags;
    uint32_t name;     // a side-store string
    uint32_t type;     // the name of its type, a side-store string (0: none)
};

// A block descriptor as stored: its fields, the enclosing block open at the save (its address in
// the saving run), then per slot {name string, attribute, offset}.
struct StoredBlock {
    uint32_t number, first_slot, count, total_slots;
    int32_t  level;
    uint32_t flags, cells, outer;
    uint32_t check;   // over the stored bytes with this word 0
};
struct StoredBlockSlot {
    uint32_t name, attribute;
    int32_t  offset;
};
enum : uint32_t { BLOCK_SLOTS_MAX = 4096 };

enum : uint32_t { FUNC_SAVEABLE_BIT = 0x4000000 };   // compiled under "#pragma saveable(on)"
enum : uint32_t { IMAGE_CODE_MAX = 65536, IMAGE_SLOTS_MAX = 1024, IMAGE_LIST_MAX = 4096, IMAGE_DEPTH_MAX = 64 };

std::unordered_map<const FunctionRecord*, uint32_t> g_saved;   // this save's images
// Images placed in this run, by their name and check: code, descriptor and the block descriptors
// made for them {address in the saving run, address here}.
struct Placed {
    uint32_t code, descriptor;
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
};
std::unordered_map<std::string, Placed> g_placed;
// The block descriptors of the images of the load in progress, by their saved address.
std::unordered_map<uint32_t, uint32_t> g_load_blocks;
std::unordered_map<uint32_t, uint32_t> g_block_outer;   // made descriptor: its saved enclosing block
CodeSegment* g_segments_first = nullptr;
CodeSegment* g_segments_last = nullptr;
LineRecordNames g_lines{};
// Images placed by the load in progress (nested loads of called functions), and the nesting.
std::vector<std::string> g_pending;
uint32_t                 g_depth = 0;

uint32_t cell_(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
uint32_t native_base_() { return cell_(reinterpret_cast<const void*>(&vyn_task_term_ret)); }
bool in_program_(uint32_t v) { return v >= cell_(__executable_start) && v < cell_(_end); }

// FNV-1a over the bytes, continued from hash.
uint32_t mix_(uint32_t hash, const void* bytes, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i) hash = (hash ^ b[i]) * 16777619u;
    return hash;
}

struct WordMatch {
    uint32_t    value;
    uint32_t    kind;
};

uint32_t word_field_(const WordRecord* w, uint32_t kind)
{
    switch (kind) {
    case TARGET_WORD_CODE:  return w->code;
    case TARGET_WORD_DATA:  return w->data;
    case TARGET_WORD_VALUE: return w->value;
    case TARGET_WORD_CELL:  return made_word_cell(w);
    case TARGET_WORD_STORAGE: {
        uint32_t cell = made_word_cell(w);
        if (cell <= MACHINE_LOW_ADDRESS || !orvel::platform::memory_readable(reinterpret_cast<const void*>(uintptr_t(cell)), 4)) return 0;
        return *reinterpret_cast<const uint32_t*>(uintptr_t(cell));
    }
    default: return 0;
    }
}

int word_matches_(WordRecord* w, void* context)
{
    auto* m = static_cast<WordMatch*>(context);
    for (uint32_t kind = TARGET_WORD_CODE; kind <= TARGET_WORD_STORAGE; ++kind)
        if (word_field_(w, kind) == m->value) {
            m->kind = kind;
            return 0;
        }
    return -4;
}

// The function record of a function word, none for any other word.
const FunctionRecord* function_of_word_(const WordRecord* w)
{
    if (!w || !(w->flags & WORD_FUNCTION) || w->data <= MACHINE_LOW_ADDRESS ||
        !orvel::platform::memory_readable(reinterpret_cast<const void*>(uintptr_t(w->data)), sizeof(FunctionRecord)))
        return nullptr;
    return reinterpret_cast<const FunctionRecord*>(uintptr_t(w->data));
}

const char* type_name_(uint32_t type)
{
    const TypeRecord* t = type_record(type);
    return t && t->name ? t->name : "?";
}

struct Naming {
    uint32_t    kind = 0;     // 0: a plain value, kept
    std::string text;
    uint32_t    addend = 0;
};

// A word by which this run finds the value again: the name must find that same word.
bool word_naming_(uint32_t value, Naming& out)
{
    WordMatch match{value, 0};
    WordRecord* w = vocabularies_find_if(&word_matches_, &match);
    if (!w || !*word_name(w) || word_lookup(word_name(w)) != w) return false;
    out = {match.kind, word_name(w), 0};
    return true;
}

/*
==================
name_value_

What an absolute value or a target of the function's code is in this run. Values that are no
address of this run stay; addresses that nothing names are marked unnamed (the image then loads
only where the function itself is found by name).
==================
*/
Naming name_value_(const FunctionRecord* f, uint32_t value, bool target)
{
    Naming n;
    if (value >= f->code && value < f->code_end) return {TARGET_SELF, {}, value - f->code};
    if (value == cell_(f)) return {TARGET_DESCRIPTOR, {}, 0};
    if (value <= MACHINE_LOW_ADDRESS) return target ? Naming{TARGET_UNNAMED, {}, 0} : n;
    if (in_program_(value)) {
        if (PrimitiveDescriptor* d = primitive_at(value))
            if (const char* name = primitive_name(d); name && *name) return {TARGET_PRIMITIVE, name, 0};
        if (word_naming_(value, n)) return n;
        return {TARGET_NATIVE, {}, value - native_base_()};
    }
    const HeapStats& heap = heap_stats();
    bool heap_address = value >= heap.low && value < heap.high;
    if (!heap_address && !orvel::platform::memory_readable(reinterpret_cast<const void*>(uintptr_t(value)), 1))
        return target ? Naming{TARGET_UNNAMED, {}, 0} : n;
    if (heap_address && mem_valid(value) && block_payload_size(value) >= sizeof(BlockDescriptor) &&
        reinterpret_cast<const BlockDescriptor*>(uintptr_t(value))->function == cell_(f))
        return {TARGET_BLOCK, {}, value};
    if (WordRecord* w = code_word_find(value); w && *word_name(w) && word_lookup(word_name(w)) == w)
        return {TARGET_WORD_CODE, word_name(w), 0};
    if (heap_address && name_is_interned(reinterpret_cast<const char*>(uintptr_t(value))))
        return {TARGET_LITERAL, reinterpret_cast<const char*>(uintptr_t(value)), 0};
    std::string source;
    int32_t line = 0;
    if (g_lines.name && g_lines.name(value, source, line)) {
        const auto* record = reinterpret_cast<const uint32_t*>(uintptr_t(value));   // {link, code, ...}
        return {TARGET_LINE, source + "\n" + std::to_string(line), record[1] - f->code};
    }
    if (word_naming_(value, n)) return n;
    return {TARGET_UNNAMED, {}, 0};
}

uint32_t store_(HeapImage* image, const void* bytes, uint32_t n);

// A copy of the block descriptor in the side store: its offset, 0 on failure.
uint32_t store_block_(SaveContext* context, uint32_t address)
{
    const auto* b = reinterpret_cast<const BlockDescriptor*>(uintptr_t(address));
    if (b->count > BLOCK_SLOTS_MAX) return 0;
    StoredBlock head{b->number, b->first_slot, b->count, b->total_slots, b->level, b->flags, b->cells,
                     cell_(b->outer), 0};
    std::vector<uint8_t> bytes(sizeof head + b->count * sizeof(StoredBlockSlot));
    std::memcpy(bytes.data(), &head, sizeof head);
    for (uint32_t i = 0; i < b->count; ++i) {
        StoredBlockSlot slot{b->names && b->names[i] ? save_string(context, b->names[i]) : 0,
                             b->attributes ? b->attributes[i] : 0u, b->offsets ? b->offsets[i] : 0};
        std::memcpy(bytes.data() + sizeof head + i * sizeof slot, &slot, sizeof slot);
    }
    head.check = mix_(2166136261u, bytes.data(), bytes.size());
    std::memcpy(bytes.data(), &head, sizeof head);
    return store_(context->file->image, bytes.data(), uint32_t(bytes.size()));
}

// The 32-bit fields of the function's code that need relinking, found by decoding it whole;
// false when it does not decode up to its end.
bool collect_targets_(SaveContext* context, const FunctionRecord* f, std::vector<TargetEntry>& out)
{
    X86Decoder decoder;
    decoder.mode = x86_silent;
    for (uint32_t at = f->code; at < f->code_end;) {
        uint32_t length = decoder.decode(at) & 0xFF;
        if ((decoder.flags & x86_read_failed) || length == 0 || length == 0xFF || at + length > f->code_end) return false;
        for (uint32_t i = 0; i < decoder.wide_count; ++i) {
            uint32_t field = at + decoder.wide_fields[i];
            bool relative = (decoder.flags & x86_relative) && !(decoder.flags & x86_short) && i + 1 == decoder.wide_count;
            uint32_t value = relative ? decoder.target : *reinterpret_cast<const uint32_t*>(uintptr_t(field));
            if (relative && value >= f->code && value < f->code_end) continue;   // moves with the code
            Naming n = name_value_(f, value, relative);
            if (!n.kind) continue;
            // A call of a function is relinked only to a function of the same parameters.
            if (n.kind == TARGET_WORD_CODE)
                if (const FunctionRecord* callee = function_of_word_(word_lookup(n.text.c_str())))
                    n.text += '\n' + function_signature(callee);
            bool named = !n.text.empty() || n.kind == TARGET_LITERAL;   // "" is a literal too
            uint32_t text = n.kind == TARGET_BLOCK ? store_block_(context, value)
                          : named                  ? save_string(context, n.text.c_str()) : 0;
            if ((named || n.kind == TARGET_BLOCK) && !text) return false;
            out.push_back({field - f->code, n.kind | (relative ? uint32_t(TARGET_RELATIVE) : 0u), text,
                           relative ? at + length - f->code : 0, n.addend});
        }
        at += length;
    }
    return true;
}

uint32_t check_of_(const ImageRecord& r, const void* code, const void* targets, const void* slots)
{
    ImageRecord copy = r;
    copy.previous = copy.check = 0;
    uint32_t h = mix_(2166136261u, &copy, sizeof copy);
    h = mix_(h, code, r.total_size);
    h = mix_(h, targets, r.target_count * sizeof(TargetEntry));
    return mix_(h, slots, r.slot_count * sizeof(SlotEntry));
}

uint32_t store_(HeapImage* image, const void* bytes, uint32_t n)
{
    uint32_t at = heap_alloc(image, 0, n ? n : 4);
    if (!at || (n && heap_write_at(image, at, bytes, n) != int32_t(n))) return 0;
    return at;
}

const char* string_at_(LoadContext* context, uint32_t offset) { return load_string(context, offset); }

// The primitive of the word list with the name (the name primitive_name gives), or none.
const PrimitiveDescriptor* primitive_named_(const char* name)
{
    if (!name) return nullptr;
    const PrimitiveWordList& list = primitive_word_list();
    for (int i = 0; i < list.entry_count; ++i) {
        const PrimitiveEntry& e = list.entries[i];
        const PrimitiveDescriptor* members[4] = {e.single, e.group ? e.group->member[0] : nullptr,
                                                 e.group ? e.group->member[1] : nullptr, e.group ? e.group->member[2] : nullptr};
        for (const PrimitiveDescriptor* d : members)
            if (d && primitive_name(d) && std::strcmp(primitive_name(d), name) == 0) return d;
    }
    return nullptr;
}

// A word of this run by name, its field of the kind: 0 when there is none.
uint32_t word_value_(const char* name, uint32_t kind)
{
    WordRecord* w = name ? word_lookup(name) : nullptr;
    return w ? word_field_(w, kind) : 0;
}

// The block descriptor made for the stored one (once per load for each saved address), owned by
// the placed function; its enclosing link is set from the saved one after the load (see
// code_image_blocks_link).
uint32_t load_block_(LoadContext* context, const TargetEntry& t, uint32_t descriptor)
{
    if (auto it = g_load_blocks.find(t.addend); it != g_load_blocks.end()) return it->second;
    HeapImage* image = context->file->image;
    StoredBlock head{};
    if (heap_read_at(image, t.text, &head, sizeof head) != int32_t(sizeof head) || head.count > BLOCK_SLOTS_MAX ||
        head.level < 1)
        return 0;
    std::vector<StoredBlockSlot> slots(head.count);
    if (head.count && heap_read_at(image, t.text + sizeof head, slots.data(), uint32_t(slots.size() * sizeof(StoredBlockSlot))) !=
                          int32_t(slots.size() * sizeof(StoredBlockSlot)))
        return 0;
    StoredBlock unchecked = head;
    unchecked.check = 0;
    uint32_t check = mix_(mix_(2166136261u, &unchecked, sizeof unchecked), slots.data(), slots.size() * sizeof(StoredBlockSlot));
    if (check != head.check) return 0;
    auto* b = static_cast<BlockDescriptor*>(mem_alloc_zero(sizeof(BlockDescriptor)));
    auto** names = static_cast<const char**>(mem_alloc_zero((head.count + 1) * sizeof(const char*)));
    auto* types = static_cast<uint32_t*>(mem_alloc_zero((head.count + 1) * sizeof(uint32_t)));
    auto* attributes = static_cast<uint16_t*>(mem_alloc_zero((head.count + 1) * sizeof(uint16_t)));
    auto* offsets = static_cast<int32_t*>(mem_alloc_zero((head.count + 1) * sizeof(int32_t)));
    for (uint32_t i = 0; i < head.count; ++i) {
        const char* name = slots[i].name ? load_string(context, slots[i].name) : nullptr;
        names[i] = name ? name : name_intern("$");   // a slot without a name stays hidden
        attributes[i] = uint16_t(slots[i].attribute);
        offsets[i] = slots[i].offset;
    }
    names[head.count] = name_intern("");
    b->function = descriptor;
    b->number = head.number;
    b->first_slot = head.first_slot;
    b->count = head.count;
    b->total_slots = head.total_slots;
    b->level = head.level;
    b->flags = head.flags;
    b->cells = head.cells;
    b->names = names;
    b->types = types;
    b->attributes = attributes;
    b->offsets = offsets;
    uint32_t made = cell_(b);
    g_load_blocks[t.addend] = made;
    g_block_outer[made] = head.outer;
    return made;
}

uint32_t resolve_(LoadContext* context, const ImageRecord& r, const TargetEntry& t, uint32_t code, uint32_t descriptor,
                  std::string& error)
{
    uint32_t kind = t.kind & TARGET_KIND_MASK;
    const char* text = t.text && kind != TARGET_BLOCK ? string_at_(context, t.text) : nullptr;
    uint32_t value = 0;
    switch (kind) {
    case TARGET_SELF: return t.addend < r.total_size ? code + t.addend : 0;
    case TARGET_DESCRIPTOR: return descriptor;
    case TARGET_WORD_CODE: {
        std::string name = text ? text : "";
        const char* cut = text ? std::strchr(text, '\n') : nullptr;
        if (cut) name.resize(size_t(cut - text));
        WordRecord* w = text ? word_lookup(name.c_str()) : nullptr;
        if (cut && w) {   // a function: this run's of that name must take the same parameters
            const FunctionRecord* callee = function_of_word_(w);
            if (!callee || function_signature(callee) != cut + 1) {
                error = "'" + name + "' (no longer a function of the saved parameters)";
                return 0;
            }
        }
        value = w ? word_field_(w, kind) : 0;
        text = text ? name_intern(name.c_str()) : nullptr;
        if (!value && text) {   // a saveable function this run lacks: its image, when saved
            uint32_t size = 0, ignored = 0;
            if (uint32_t image = code_image_find(context, text, &size)) {
                std::string inner;
                value = code_image_load(context, image, &ignored, inner);
                if (!value) error = std::string("'") + text + "' (" + inner + ")";
            }
        }
        break;
    }
    case TARGET_WORD_DATA: case TARGET_WORD_VALUE: case TARGET_WORD_CELL: case TARGET_WORD_STORAGE:
        value = word_value_(text, kind);
        break;
    case TARGET_PRIMITIVE:
        if (const PrimitiveDescriptor* d = primitive_named_(text)) value = d->code;
        break;
    case TARGET_LITERAL: value = text ? cell_(text) : 0; break;
    case TARGET_BLOCK:
        value = load_block_(context, t, descriptor);
        if (!value) error = "a damaged block descriptor";
        return value;
    case TARGET_NATIVE: {
        // The program's own addresses hold only where the program is the one that saved.
        const SaveRoot& root = context->file->root;
        if (root.header[HDR_TERMINATED] == native_base_()) value = native_base_() + t.addend;
        break;
    }
    case TARGET_LINE:
        if (text && g_lines.find && t.addend < r.total_size) {
            const char* cut = std::strchr(text, '\n');
            if (cut) value = g_lines.find(std::string(text, cut).c_str(), std::atoi(cut + 1), code + t.addend);
        }
        break;
    default: break;
    }
    if (!value && error.empty()) {
        const char* what = kind == TARGET_NATIVE ? "code of the program that saved it"
                         : kind == TARGET_UNNAMED ? "an address without a name"
                         : kind == TARGET_LINE ? "a debug line record" : nullptr;
        error = what ? std::string(what) : std::string("'") + (text ? text : "?") + "'";
    }
    return value;
}

// Reads and checks the image: the record, its one segment, targets and slots.
bool read_image_(HeapImage* image, uint32_t at, ImageRecord& r, std::vector<uint8_t>& code,
                 std::vector<TargetEntry>& targets, std::vector<SlotEntry>& slots)
{
    SegmentHead head{};
    if (heap_read_at(image, at, &r, sizeof r) != int32_t(sizeof r) || !r.total_size || r.total_size > IMAGE_CODE_MAX ||
        r.target_count > r.total_size / 4 + 1 || r.slot_count > IMAGE_SLOTS_MAX ||
        heap_read_at(image, r.last_segment, &head, sizeof head) != int32_t(sizeof head) || head.previous ||
        head.length != r.total_size)
        return false;
    code.resize(r.total_size);
    targets.resize(r.target_count);
    slots.resize(r.slot_count);
    if (heap_read_at(image, r.last_segment + sizeof head, code.data(), r.total_size) != int32_t(r.total_size)) return false;
    if (r.target_count && heap_read_at(image, r.targets, targets.data(), uint32_t(targets.size() * sizeof(TargetEntry))) !=
                              int32_t(targets.size() * sizeof(TargetEntry)))
        return false;
    if (r.slot_count &&
        heap_read_at(image, r.slots, slots.data(), uint32_t(slots.size() * sizeof(SlotEntry))) != int32_t(slots.size() * sizeof(SlotEntry)))
        return false;
    if (check_of_(r, code.data(), targets.data(), slots.data()) != r.check) return false;
    for (const TargetEntry& t : targets) {
        if (t.at > r.total_size || r.total_size - t.at < 4) return false;
        if ((t.kind & TARGET_RELATIVE) && (t.extra < t.at + 4 || t.extra > r.total_size)) return false;
    }
    return true;
}

// The code decodes up to its end, and every target lies on a 32-bit field of an instruction.
bool decodes_(const std::vector<uint8_t>& code, const std::vector<TargetEntry>& targets)
{
    X86Decoder decoder;
    decoder.mode = x86_silent;
    std::vector<uint8_t> field(code.size(), 0);
    const uint32_t base = cell_(code.data());
    for (uint32_t at = 0; at < code.size();) {
        uint32_t length = decoder.decode(base + at) & 0xFF;
        if ((decoder.flags & x86_read_failed) || length == 0 || length == 0xFF || at + length > code.size()) return false;
        for (uint32_t i = 0; i < decoder.wide_count; ++i) field[at + decoder.wide_fields[i]] = 1;
        at += length;
    }
    for (const TargetEntry& t : targets)
        if (!field[t.at]) return false;
    return true;
}

}  // namespace

uint32_t code_image_save(SaveContext* context, const FunctionRecord* f)
{
    if (auto it = g_saved.find(f); it != g_saved.end()) return it->second;
    g_saved[f] = 0;
    if (!f->code_end || f->code_end <= f->code || f->code_end - f->code > IMAGE_CODE_MAX || !f->name) return 0;
    std::vector<TargetEntry> targets;
    if (!collect_targets_(context, f, targets)) return 0;
    std::vector<SlotEntry> slots;
    for (const LocalSlot* s = f->locals; s && slots.size() < IMAGE_SLOTS_MAX; s = s->next)
        slots.push_back({s->offset, s->flags, s->name ? save_string(context, s->name) : 0,
                         s->type ? save_string(context, type_name_(s->type)) : 0});

    HeapImage* image = context->file->image;
    SaveRoot& root = context->file->root;
    ImageRecord r{};
    r.total_size = f->code_end - f->code;
    r.name = save_string(context, f->name);
    r.target_count = uint32_t(targets.size());
    r.slot_count = uint32_t(slots.size());
    r.saved_code = f->code;
    r.saved_descriptor = cell_(f);
    r.kind = f->kind;
    r.size = f->size;
    r.flags = f->flags;
    r.result_count = f->result_count;
    r.temporaries = f->temporaries;
    r.parameter_words = uint32_t(f->parameter_words);
    r.local_words = uint32_t(f->local_words);
    r.signature = save_string(context, function_signature(f).c_str());
    const void* code = reinterpret_cast<const void*>(uintptr_t(f->code));
    SegmentHead head{0, r.total_size, f->code};
    std::vector<uint8_t> segment(sizeof head + r.total_size);
    std::memcpy(segment.data(), &head, sizeof head);
    std::memcpy(segment.data() + sizeof head, code, r.total_size);
    r.last_segment = store_(image, segment.data(), uint32_t(segment.size()));
    r.targets = store_(image, targets.data(), uint32_t(targets.size() * sizeof(TargetEntry)));
    r.slots = store_(image, slots.data(), uint32_t(slots.size() * sizeof(SlotEntry)));
    r.previous = root.side[SIDE_IMAGES];
    r.check = check_of_(r, code, targets.data(), slots.data());
    uint32_t at = r.name && r.signature && r.last_segment && r.targets && r.slots ? store_(image, &r, sizeof r) : 0;
    if (!at) return 0;
    root.side[SIDE_IMAGES] = at;
    root.side[SIDE_TARGETS] = r.targets;
    save_root_write(context->file);
    g_saved[f] = at;
    return at;
}

void code_images_save_reset() { g_saved.clear(); }

const FunctionRecord* saveable_function_at(uint32_t code)
{
    if (code <= MACHINE_LOW_ADDRESS) return nullptr;
    const WordRecord* w = code_word_find(code);
    if (!w) {
        WordMatch match{code, 0};
        w = vocabularies_find_if(&word_matches_, &match);
        if (w && match.kind != TARGET_WORD_CODE) w = nullptr;
    }
    if (!w || !(w->flags & WORD_FUNCTION) || w->data <= MACHINE_LOW_ADDRESS ||
        !orvel::platform::memory_readable(reinterpret_cast<const void*>(uintptr_t(w->data)), sizeof(FunctionRecord)))
        return nullptr;
    const auto* f = reinterpret_cast<const FunctionRecord*>(uintptr_t(w->data));
    return f->code == code && (f->flags & FUNC_SAVEABLE_BIT) ? f : nullptr;
}

namespace {

// The first image of the list that matches, its offset, 0 when none (the walk is bounded).
template <typename F>
uint32_t image_where_(LoadContext* context, F matches)
{
    HeapImage* image = context->file->image;
    uint32_t at = context->file->root.side[SIDE_IMAGES];
    for (uint32_t step = 0; at && step < IMAGE_LIST_MAX; ++step) {
        ImageRecord r{};
        if (heap_read_at(image, at, &r, sizeof r) != int32_t(sizeof r)) return 0;
        if (matches(r)) return at;
        at = r.previous;
    }
    return 0;
}

}  // namespace

uint32_t code_image_find(LoadContext* context, const char* name, uint32_t* size)
{
    if (!name) return 0;
    return image_where_(context, [&](const ImageRecord& r) {
        const char* saved = load_string(context, r.name);
        if (!saved || std::strcmp(saved, name) != 0) return false;
        *size = r.total_size;
        return true;
    });
}

std::string code_image_name_at(LoadContext* context, uint32_t saved_code)
{
    std::string name;
    image_where_(context, [&](const ImageRecord& r) {
        const char* saved = r.saved_code == saved_code ? load_string(context, r.name) : nullptr;
        if (saved) name = saved;
        return saved != nullptr;
    });
    return name;
}

/*
==================
code_image_load

The code goes into a segment of its own, after a cell for its descriptor (the cell in front of a
function's entry); it is entered in the map before its targets are relinked, so that functions
calling each other load once.
==================
*/
uint32_t code_image_load(LoadContext* context, uint32_t at, uint32_t* descriptor, std::string& error)
{
    ImageRecord r{};
    std::vector<uint8_t> code;
    std::vector<TargetEntry> targets;
    std::vector<SlotEntry> slots;
    const char* name = nullptr;
    if (!read_image_(context->file->image, at, r, code, targets, slots) || !(name = load_string(context, r.name)) ||
        !decodes_(code, targets)) {
        error = "damaged code image";
        return 0;
    }
    std::string key = std::string(name) + '\n' + std::to_string(r.check);
    if (auto it = g_placed.find(key); it != g_placed.end()) {
        for (const auto& [saved, made] : it->second.blocks) g_load_blocks[saved] = made;
        *descriptor = it->second.descriptor;
        return it->second.code;
    }
    if (g_depth >= IMAGE_DEPTH_MAX) {
        error = "saved code of '" + std::string(name) + "' calls too deep";
        return 0;
    }
    auto* d = static_cast<FunctionRecord*>(mem_alloc_zero(sizeof(FunctionRecord)));
    code_space_grow(&g_segments_first, &g_segments_last, r.total_size + 8, CODE_SIDE);
    uint32_t start = cell_(g_segments_first + 1);
    uint32_t entry = start + 4;
    std::memcpy(reinterpret_cast<void*>(uintptr_t(start)), &d, 4);
    std::memcpy(reinterpret_cast<void*>(uintptr_t(entry)), code.data(), r.total_size);
    d->kind = r.kind;
    d->size = r.size;
    d->name = name;
    d->flags = r.flags;
    d->result_count = r.result_count;
    d->temporaries = r.temporaries;
    d->parameter_words = int32_t(r.parameter_words);
    d->local_words = int32_t(r.local_words);
    d->code = entry;
    d->code_end = entry + r.total_size;
    // The slots keep offset, flags and name; their types are the saving run's.
    const LocalSlot* chain = nullptr;
    for (size_t i = slots.size(); i-- > 0;) {
        auto* slot = static_cast<LocalSlot*>(mem_alloc_zero(sizeof(LocalSlot)));
        slot->next = chain;
        slot->flags = slots[i].flags;
        slot->offset = slots[i].offset;
        slot->name = slots[i].name ? load_string(context, slots[i].name) : nullptr;
        chain = slot;
    }
    d->locals = chain;
    g_placed[key] = {entry, cell_(d), {}};
    g_pending.push_back(key);
    ++g_depth;
    for (const TargetEntry& t : targets) {
        std::string missing;
        uint32_t value = resolve_(context, r, t, entry, cell_(d), missing);
        if (!value) {
            // Every image placed for this load may call the one that failed: none of them stays.
            if (--g_depth == 0) {
                for (const std::string& k : g_pending) g_placed.erase(k);
                g_pending.clear();
            }
            error = "cannot relink " + missing + " in the saved code of '" + name + "'";
            return 0;
        }
        if (t.kind & TARGET_RELATIVE) value -= entry + t.extra;
        std::memcpy(reinterpret_cast<void*>(uintptr_t(entry + t.at)), &value, 4);
    }
    if (--g_depth == 0) g_pending.clear();
    for (const TargetEntry& t : targets)
        if ((t.kind & TARGET_KIND_MASK) == TARGET_BLOCK) {
            uint32_t made = g_load_blocks[t.addend];
            auto outer = g_block_outer.find(made);
            auto linked = outer == g_block_outer.end() ? g_load_blocks.end() : g_load_blocks.find(outer->second);
            reinterpret_cast<BlockDescriptor*>(uintptr_t(made))->outer =
                reinterpret_cast<const BlockDescriptor*>(uintptr_t(linked == g_load_blocks.end() ? 0 : linked->second));
            g_placed[key].blocks.emplace_back(t.addend, made);
        }
    *descriptor = cell_(d);
    return entry;
}

std::string function_signature(const FunctionRecord* f)
{
    std::string text = "(";
    uint32_t n = 0;
    for (const ParameterRecord* p = f->parameters; p && n < IMAGE_SLOTS_MAX; p = p->next, ++n) {
        if (n) text += ',';
        text += type_name_(p->type);
        if (p->flags & PARAM_REST) text += "...";
    }
    text += ')';
    n = 0;
    for (const ParameterRecord* p = f->results; p && n < IMAGE_SLOTS_MAX; p = p->next, ++n) {
        text += n ? ',' : ':';
        text += type_name_(p->type);
    }
    return text;
}

/*
==================
code_image_compare

The run's function stands for the saved one only with the same parameters and results and the
same locals (names, places and types); then its code serves when it is the saved code up to the
relinked fields, else the saved code is placed.
==================
*/
int code_image_compare(LoadContext* context, uint32_t at, const FunctionRecord* run, std::string& why)
{
    ImageRecord r{};
    std::vector<uint8_t> code;
    std::vector<TargetEntry> targets;
    std::vector<SlotEntry> slots;
    if (!read_image_(context->file->image, at, r, code, targets, slots)) {
        why = "its saved code is damaged";
        return -1;
    }
    const char* signature = load_string(context, r.signature);
    if (!signature || function_signature(run) != signature) {
        why = "its parameters or results changed";
        return -1;
    }
    std::vector<const LocalSlot*> own;
    for (const LocalSlot* l = run->locals; l && own.size() <= IMAGE_SLOTS_MAX; l = l->next) own.push_back(l);
    bool same = own.size() == slots.size();
    for (size_t i = 0; same && i < slots.size(); ++i) {
        const char* name = slots[i].name ? load_string(context, slots[i].name) : nullptr;
        const char* type = slots[i].type ? load_string(context, slots[i].type) : nullptr;
        const LocalSlot* l = own[i];
        same = l->offset == slots[i].offset && (name ? l->name && std::strcmp(name, l->name) == 0 : !l->name) &&
               (type ? l->type && std::strcmp(type, type_name_(l->type)) == 0 : !l->type);
    }
    if (!same) {
        why = "its locals changed";
        return -1;
    }
    if (!run->code_end) return 1;
    if (run->code_end - run->code != r.total_size) return 0;
    std::vector<uint8_t> relinked(code.size(), 0);
    for (const TargetEntry& t : targets) std::memset(&relinked[t.at], 1, 4);
    const auto* bytes = reinterpret_cast<const uint8_t*>(uintptr_t(run->code));
    for (size_t i = 0; i < code.size(); ++i)
        if (!relinked[i] && bytes[i] != code[i]) return 0;
    return 1;
}

void code_image_blocks_begin() { g_load_blocks.clear(); }


void set_line_record_names(const LineRecordNames* names) { g_lines = names ? *names : LineRecordNames{}; }

void code_images_reset()
{
    g_saved.clear();
    g_placed.clear();
    g_load_blocks.clear();
    g_block_outer.clear();
    g_pending.clear();
    g_depth = 0;
    g_segments_first = g_segments_last = nullptr;   // the segments go with the heap
}

}  // namespace vyn::persistence
