// The by-name lookups behind the member words, through the compiler's class lookups, and the
// services that find the word owning a code address.
#include <cstdint>

#include "platform/memory_probe.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine/object_words.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/member_words.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_values.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/univ_call_cache.h"
#include "vyn/runtime/word_maker.h"

extern "C" {
extern std::uint32_t vyn_member_context_;
// The event a debug member word reports after the lookup, 0 for none.
std::uint32_t vyn_member_event = 0;
// The cells the method a by-name call chose leaves on the data stack, -1 for any number.
std::int32_t vyn_member_result_cells = -1;
// vyn_call_one_result's ways for none and for two cells (EAX = the method's code).
void vyn_call_no_result();
void vyn_call_low_result();
}

namespace vyn {

namespace {

enum Mode : std::uint32_t { INST_DYN, INST_ADDR, CLS_DYN, CLS_ADDR, INST_OWN, INST_HAS, INST_CALL, INST_CALL_NAMED };
enum : std::uint32_t {
    MEMBER_DONE = 0, MEMBER_UNKNOWN_WORD = 1, MEMBER_UNKNOWN_CLASS = 2,
    EVENT_METHOD = 90, EVENT_DATA = 29, EVENT_FIRST = 91, EVENT_SECOND = 52, EVENT_NONE = 92,
};
constexpr std::uint32_t reference_holder_ = OBJ_REFERENCE_HOLDER;   // header flag: the first cell holds the object
static_assert(OBJ_TYPE_DELETED == TYPE_DELETED && OBJ_TYPE_ADDRESS == TYPE_ADDRESS_MASK && MEMBER_EVENT_METHOD == EVENT_METHOD);
constexpr std::uint32_t flag_true_ = 0xFFFFFFFFu;

std::uint32_t& top_() { return *reinterpret_cast<std::uint32_t*>(vyn_saved_dp); }

bool readable_(std::uint32_t address, std::uint32_t size)
{
    return address > MACHINE_LOW_ADDRESS && orvel::platform::memory_readable(reinterpret_cast<const void*>(address), size);
}

// The object a reference holder stands for, else the object itself.
std::uint32_t receiver_(std::uint32_t object)
{
    if (readable_(object - 8, 12) && (obj_words(object - 8)[0] & reference_holder_))
        return *reinterpret_cast<const std::uint32_t*>(object);
    return object;
}

// A miss: the name goes on top for the trap's message, the object or class into the context.
std::uint32_t unknown_(std::uint32_t answer, std::uint32_t context, std::uint32_t name)
{
    vyn_member_context_ = context;
    top_() = name;
    return answer;
}

std::uint32_t object_lookup_(Mode mode, const char* name, std::uint32_t key)
{
    CompilerServicesI& c = compiler_services();
    std::uint32_t object = top_();
    if (mode == INST_DYN && !member_object_check(object, name)) {   // reported; the access yields 0
        top_() = 0;
        return MEMBER_DONE;
    }
    std::uint32_t cls = c.type_or_default(object);
    if (WordRecord* method = c.member_word(cls, name, false)) {
        vyn_member_event = EVENT_METHOD;
        if (mode == INST_ADDR) {
            top_() = method->code;
            return MEMBER_DONE;
        }
        top_() = receiver_(object);
        return method->code;
    }
    vyn_member_event = EVENT_DATA;
    std::uint32_t offset = 0;
    if (!c.data_member(cls, name, false, &offset)) {
        std::uint32_t self = member_self(cls, object, name, mode == INST_ADDR);
        if (!self) return unknown_(MEMBER_UNKNOWN_WORD, object, key);
        top_() = self;
        return MEMBER_DONE;
    }
    top_() = member_field_address(cls, object, offset);
    return MEMBER_DONE;
}

// The cells the function at the code leaves: its results' (two for a 64-bit one); -1 when it
// may leave any number or is not known.
std::int32_t result_cells_(std::uint32_t code)
{
    const WordRecord* w = code_word_find(code);
    const auto* f = w && type_record(w->data) ? reinterpret_cast<const FunctionRecord*>(w->data) : nullptr;
    if (!f || type_kind(reinterpret_cast<const TypeRecord*>(f)) != KIND_FNC_PTR || (f->flags & FUNC_ANY_RESULTS)) return -1;
    std::int32_t cells = 0;
    int n = 0;
    for (const ParameterRecord* r = f->results; r && n < 64; r = r->next, ++n) {
        std::uint32_t kind = type_kind(type_record(r->type));
        if (kind != KIND_VOID) cells += vyn_type_size(kind) == 8 ? 2 : 1;
    }
    return cells;
}

// The class of a live script object that is not an interned name, else 0: where this is the
// site's class, the object passes every check of a full lookup and the class is the one it finds.
std::uint32_t live_class_(std::uint32_t object)
{
    if (object <= MACHINE_LOW_ADDRESS + 8) return 0;
    std::uint32_t pool = obj_pool_id(object - 8);
    if (pool == HEAP_NO_POOL || names_pool_is(pool)) return 0;
    std::uint32_t word = reinterpret_cast<const std::uint32_t*>(object)[-1];
    return word == TYPE_DELETED ? 0 : word & TYPE_ADDRESS_MASK;
}

// Where a site's hit enters with EAX = the method's code, as vyn_call_one_result chooses for the
// cells the method leaves: the method itself unless its result needs fixing.
std::uint32_t hit_entry_(std::uint32_t code, std::int32_t result_cells)
{
    if (result_cells == 0) return reinterpret_cast<std::uint32_t>(&vyn_call_no_result);
    if (result_cells == 2) return reinterpret_cast<std::uint32_t>(&vyn_call_low_result);
    return code;
}

// A hit of the site's cache, ( values... object -- values... receiver ): the kept method is
// entered with the receiver on top; 0 for a miss. The object found live is kept for the call
// word's own hit test unless it is a reference holder.
std::uint32_t univ_hit_(UnivCallSite* site)
{
    std::uint32_t object = top_();
    if (site->generation != univ_calls_generation() || !site->cls || live_class_(object) != site->cls) return 0;
    const std::uint32_t* words = reinterpret_cast<const std::uint32_t*>(object);
    bool holder = words[-2] & reference_holder_;
    site->object = holder ? univ_no_receiver() : object;
    site->heap_stamp = vyn_heap_stamp;
    site->type_word = holder ? OBJ_TYPE_DELETED : words[-1];
    vyn_member_event = EVENT_METHOD;
    top_() = holder ? words[0] : object;
    vyn_member_result_cells = site->result_cells;
    return site->code;
}

// univ: ( values... type attributes... n object -- ) the method the arguments fit, entered with
// the arguments packed and the object on top; a bad object or no fitting method is reported. A
// site keeps the choice when it took the arguments as they stood.
std::uint32_t method_call_(const char* name, std::uint32_t key, UnivCallSite* site)
{
    CompilerServicesI& c = compiler_services();
    std::uint32_t object = top_();
    vyn_member_result_cells = -1;
    if (!member_object_check(object, name)) return MEMBER_DONE;
    std::uint32_t cls = c.type_or_default(object);
    if (!c.member_word(cls, name, false)) return unknown_(MEMBER_UNKNOWN_WORD, object, key);
    vyn_member_event = EVENT_METHOD;
    bool keep = false;
    std::uint32_t code = c.method_call_chosen(cls, name, receiver_(object), site ? &keep : nullptr);
    if (code > MEMBER_UNKNOWN_CLASS) vyn_member_result_cells = result_cells_(code);
    if (site && keep && code > MEMBER_UNKNOWN_CLASS) {
        univ_call_site_empty(site);
        site->cls = cls;
        site->generation = univ_calls_generation();
        site->code = code;
        site->result_cells = vyn_member_result_cells;
        site->entry = hit_entry_(code, vyn_member_result_cells);
    }
    return code;
}

std::uint32_t class_lookup_(Mode mode, const char* name, std::uint32_t key)
{
    CompilerServicesI& c = compiler_services();
    std::uint32_t cls = top_();
    if (WordRecord* method = c.member_word(cls, name, false)) {
        vyn_member_event = EVENT_METHOD;
        if (mode == CLS_ADDR) {
            top_() = method->code;
            return MEMBER_DONE;
        }
        vyn_saved_dp += 4;   // the class is dropped before the static method runs
        return method->code;
    }
    std::uint32_t address = c.class_member(cls, name);
    vyn_member_event = address || mode == CLS_DYN ? std::uint32_t(EVENT_DATA) : 0u;
    if (!address) return unknown_(MEMBER_UNKNOWN_CLASS, cls, key);
    top_() = address;
    return MEMBER_DONE;
}

// The two lookups asked in turn: own members only for INST_OWN, inherited ones too for INST_HAS.
std::uint32_t presence_(Mode mode, const char* name)
{
    CompilerServicesI& c = compiler_services();
    std::uint32_t cls = c.type_or_default(top_());
    bool own = mode == INST_OWN;
    std::uint32_t offset = 0;
    if (c.member_word(cls, name, own)) vyn_member_event = EVENT_FIRST;
    else if (c.data_member(cls, name, own, &offset)) vyn_member_event = EVENT_SECOND;
    else if (class_named(cls, name, !own)) vyn_member_event = EVENT_SECOND;   // conf5: the class's own name
    else vyn_member_event = EVENT_NONE;
    top_() = vyn_member_event == EVENT_NONE ? 0 : flag_true_;
    return MEMBER_DONE;
}

struct CodeMatch {
    std::uint32_t code;
};
int code_is_(WordRecord* word, void* context) { return word->code == static_cast<CodeMatch*>(context)->code ? 0 : 1; }

}  // namespace

int univ_call_types_read(std::uint32_t* types)
{
    CompilerServicesI& c = compiler_services();
    int n = c.read_number();
    if (n < 0 || n > kUnivCallMaxArguments) n = 0;
    for (int i = 0; i < 2 * n; ++i) types[i] = static_cast<std::uint32_t>(c.read_number());
    return n;
}

void univ_call_types_push(int n, const std::uint32_t* types)
{
    std::uint32_t object = top_();
    vyn_saved_dp -= 4 * (2 * n + 1);
    std::uint32_t* cells = reinterpret_cast<std::uint32_t*>(vyn_saved_dp);
    cells[0] = object;
    cells[1] = static_cast<std::uint32_t>(n);
    for (int i = 0; i < 2 * n; ++i) cells[2 * n + 1 - i] = types[i];
}

WordRecord* word_by_code(std::uint32_t code)
{
    CodeMatch match{code};
    return vocabularies_find_if(code_is_, &match);
}

WordRecord* word_or_method_by_code(std::uint32_t code)
{
    if (WordRecord* w = word_by_code(code)) return w;
    CodeMatch match{code};
    int count = 0;
    const std::uint32_t* classes = compiler_services().native_classes(&count);
    auto function_with_code = [](WordRecord* word, void* context) {
        return (word->flags & WORD_FUNCTION) ? code_is_(word, context) : 1;
    };
    for (int i = 0; i < count; ++i)
        if (WordRecord* w = class_find_function_if(classes[i], function_with_code, &match)) return w;
    return nullptr;
}

}  // namespace vyn

// EAX = the name record {length, characters}, ECX = the mode; the object or class on top. The
// answer: 0 done, 1 or 2 the unknown-member traps, else the code address of the method to enter.
extern "C" std::uint32_t vyn_member_lookup_(std::uint32_t key, std::uint32_t mode)
{
    using namespace vyn;
    vyn_member_event = 0;
    UnivCallSite* site = nullptr;
    if (mode == INST_CALL) {
        site = reinterpret_cast<UnivCallSite*>(key);
        key = site->key;
    }
    const char* name = readable_(key, 8) ? reinterpret_cast<const char*>(key + 4) : nullptr;
    if (!name) return unknown_(mode == CLS_DYN || mode == CLS_ADDR ? MEMBER_UNKNOWN_CLASS : MEMBER_UNKNOWN_WORD, top_(), key);
    switch (Mode(mode)) {
    case INST_DYN:
    case INST_ADDR: return object_lookup_(Mode(mode), name, key);
    case CLS_DYN:
    case CLS_ADDR: return class_lookup_(Mode(mode), name, key);
    case INST_CALL: return method_call_(name, key, site);
    case INST_CALL_NAMED: return method_call_(name, key, nullptr);
    default: return presence_(Mode(mode), name);
    }
}

// EAX = the call site's cache, ECX = the mode; the values and the object pushed: its hit, else
// the full lookup, with the arguments' types and count under the object.
extern "C" std::uint32_t vyn_univ_call_(std::uint32_t site_cell, std::uint32_t mode)
{
    auto* site = reinterpret_cast<vyn::UnivCallSite*>(site_cell);
    if (std::uint32_t code = vyn::univ_hit_(site)) return code;
    vyn::univ_call_types_push(site->arguments, site->types);
    return vyn_member_lookup_(site_cell, mode);
}
