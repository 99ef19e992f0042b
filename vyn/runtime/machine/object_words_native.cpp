// Native sides of the object, class and member words. They read and write the data stack through
// the saved data-stack pointer; the member words answer their primitive with a dispatch code.
#include <cstdint>
#include <cstring>

#include "platform/memory_probe.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/machine/code_emitters.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/object_creation.h"
#include "vyn/runtime/machine/member_words.h"
#include "vyn/runtime/machine/object_words.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/machine/top_level.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/object_deletion.h"
#include "vyn/runtime/rest_arguments.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_aggregates.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/script_values.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/univ_call_cache.h"
#include "vyn/runtime/word_maker.h"

extern "C" {
// The class (unknown-member trap) or object (unknown-word trap) of a failed member lookup.
std::uint32_t vyn_member_context_ = 0;
}

namespace vyn {

namespace {

// Dispatch codes of the member words' natives; any larger value is a code address to jump to.
enum : std::uint32_t { MEMBER_DONE = 0, MEMBER_TRAP_CLASS = 1, MEMBER_TRAP_OBJECT = 2, MEMBER_EXECUTE = 3 };

std::uint32_t& top_() { return *reinterpret_cast<std::uint32_t*>(vyn_saved_dp); }

bool readable_(std::uint32_t address, std::uint32_t size)
{
    return address > 0x100000 && orvel::platform::memory_readable(reinterpret_cast<const void*>(address), size);
}

// A live script object: its two header words are those of a heap block that is not deleted.
bool object_live_(std::uint32_t object)
{
    return readable_(object - 8, 8) && obj_pool_id(object - 8) != HEAP_NO_POOL &&
           obj_words(object - 8)[1] != TYPE_DELETED;
}

bool class_record_(std::uint32_t address)
{
    if (!readable_(address, sizeof(TypeRecord))) return false;
    std::uint32_t flags = reinterpret_cast<const TypeRecord*>(address)->flags;
    return (flags & TYPE_CLASS) && (flags & TYPE_KIND_MASK) == KIND_CLASS;
}

std::uint32_t object_class_(std::uint32_t object) { return compiler_services().type_or_default(object); }
bool object_live_checked_(std::uint32_t object) { return object_live_(object); }
bool readable_checked_(std::uint32_t cls) { return readable_(cls, sizeof(TypeRecord)); }

void literal_default_(std::uint32_t value) { literal_compile(value); }
void local_compile_default_(const char* name) { local_address_compile(name); }
std::uint32_t local_address_default_(const char* name) { return top_local_address_of(name); }

ObjectWordHooks g_hooks = {literal_default_, local_compile_default_, local_address_default_};

// The next name of the input as a dictionary-name key {length, characters}; none at its end.
const std::uint32_t* name_key_() { return dict_name_next_key(); }
const char* key_chars_(const std::uint32_t* key) { return key ? reinterpret_cast<const char*>(key + 1) : ""; }
std::uint32_t key_cell_(const std::uint32_t* key) { return reinterpret_cast<std::uint32_t>(key); }

bool compiling_() { return vyn_compile_state != 0; }

// While compiling, a member word hands over to its code generator.
bool compiled_(const char* token)
{
    if (!compiling_()) return false;
    compiler_services().member_compile(token);
    return true;
}

// An object standing for another (indirect header flag) is replaced by the one its first cell holds.
std::uint32_t direct_(std::uint32_t object)
{
    if (object_live_(object) && (obj_words(object - 8)[0] & OBJ_INDIRECT)) return *reinterpret_cast<std::uint32_t*>(object);
    return object;
}

std::uint32_t trap_(std::uint32_t code, std::uint32_t context, const std::uint32_t* key)
{
    vyn_member_context_ = context;
    top_() = key_cell_(key);
    return code;
}

// ".OS" and ".OD": the member word of the class, entered after the indirect replacement; or the
// data member's address; or the trap.
std::uint32_t object_field_(std::uint32_t cls, const std::uint32_t* key, bool indirect, std::uint32_t trap,
                            std::uint32_t context)
{
    const char* name = key_chars_(key);
    if (WordRecord* w = key ? compiler_services().member_word(cls, name, false) : nullptr) {
        if (indirect) top_() = direct_(top_());
        return w->code;
    }
    std::uint32_t offset;
    if (key && compiler_services().data_member(cls, name, false, &offset)) {
        top_() = member_field_address(cls, top_(), offset);
        return MEMBER_DONE;
    }
    if (std::uint32_t self = trap == MEMBER_TRAP_OBJECT && key ? member_self(cls, top_(), name, false) : 0) {
        top_() = self;
        return MEMBER_DONE;
    }
    return trap_(trap, context, key);
}

// "&OS", "&OD": the member word's address, else the data member's address, replaces the cell.
std::uint32_t member_address_(std::uint32_t cls, std::uint32_t object, const std::uint32_t* key, std::uint32_t trap,
                              std::uint32_t context)
{
    const char* name = key_chars_(key);
    if (WordRecord* w = key ? compiler_services().member_word(cls, name, false) : nullptr) {
        top_() = w->code;
        return MEMBER_DONE;
    }
    std::uint32_t offset;
    if (key && compiler_services().data_member(cls, name, false, &offset)) {
        top_() = object + offset;
        return MEMBER_DONE;
    }
    if (std::uint32_t self = trap == MEMBER_TRAP_OBJECT && key ? member_self(cls, object, name, true) : 0) {
        top_() = self;
        return MEMBER_DONE;
    }
    return trap_(trap, context, key);
}

// ".CS", ".CD", "&CS", "&CD" on the class on top.
std::uint32_t class_field_(const std::uint32_t* key, bool address)
{
    std::uint32_t cls = top_();
    const char* name = key_chars_(key);
    if (WordRecord* w = key ? compiler_services().member_word(cls, name, false) : nullptr) {
        top_() = w->code;
        return address ? MEMBER_DONE : MEMBER_EXECUTE;
    }
    std::uint32_t found = key ? compiler_services().class_member(cls, name) : 0;
    if (!found) return trap_(MEMBER_TRAP_CLASS, cls, key);
    top_() = found;
    return MEMBER_DONE;
}

// "$SHAS", "$DHAS", "$SOWN", "$DOWN": ( object -- flag ).
void has_member_(std::uint32_t cls, const std::uint32_t* key, bool own)
{
    const char* name = key_chars_(key);
    std::uint32_t offset;
    bool has = key && (compiler_services().member_word(cls, name, own) || compiler_services().data_member(cls, name, own, &offset));
    has = has || (key && class_named(cls, name, !own));   // conf5: the class's name (has: a base's too)
    top_() = has ? 0xFFFFFFFFu : 0;
}

std::uint32_t read_class_() { return std::uint32_t(compiler_services().read_number()); }


// A variable cell that a reference word writes: -69 at or below 1 MB.
std::uint32_t* variable_(std::uint32_t address)
{
    if (address <= 0x100000) vyn_throw_code(ERR_NULL_POINTER);
    return reinterpret_cast<std::uint32_t*>(address);
}

// Whether a value of the type word's type takes two cells (a high word below the value).
bool wide_(std::uint32_t type_word)
{
    const TypeRecord* t = readable_(type_word & TYPE_ADDRESS_MASK, 4) ? type_record(type_word & TYPE_ADDRESS_MASK) : nullptr;
    return t && vyn_type_size(type_kind(t)) == 8;
}

// Pushes one or two cells of a loaded value: the high word first, so the low word ends on top.
void push_value_(int count, const std::uint32_t cells[2])
{
    if (count == 2) push_cell(cells[1]);
    push_cell(count ? cells[0] : 0);
}

// The named word of the input for "&S" and "&G"; an unknown name is the compiler's error -4.
WordRecord* named_word_(const std::uint32_t* key)
{
    WordRecord* w = key ? find_word(key) : nullptr;
    if (!w) vyn_fail(ERR_UNKNOWN_WORD, key_chars_(key));
    return w;
}

}  // namespace

// Dynamic member access reads the header before the object only when the object lies in the
// script heap: a wild address is reported, never read. False after the report (the access then
// yields 0).
bool member_object_check(std::uint32_t object, const char* name)
{
    if (object <= 0x100000 || !mem_valid(object - 8)) {
        vyn_error("access to member %'s of bad or deleted object (0x%08x)", name, object);
        return false;
    }
    std::uint32_t word = obj_words(object - 8)[1];
    if (word == TYPE_DELETED) {
        vyn_error("access to member %'s of deleted object (0x%08x)", name, object);
        return false;
    }
    if (!object_live_checked_(object) || !compiler_services().type_or_default(object)) {
        vyn_error("access to member %'s of object (0x%08x) with bad address of class (0x%08x)", name, object, word);
        return false;
    }
    return true;
}

// The address of a field at the offset: in the task's block for the fields of a task class. A task
// that is no readable record has no block: the address then stays as low as a NULL object's field,
// and the access that follows reports it.
std::uint32_t member_field_address(std::uint32_t cls, std::uint32_t object, std::uint32_t offset)
{
    const TypeRecord* t = readable_checked_(cls) ? reinterpret_cast<const TypeRecord*>(cls) : nullptr;
    bool task_local = t && (t->flags & TYPE_TASK_DATA) && type_kind(t) == KIND_TASK;
    if (!task_local) return object + offset;
    bool record = object > MACHINE_LOW_ADDRESS && readable_(object, T_EXT_BLOCK + 4);
    return (record ? task_ext_block(object) : 0) + offset;
}

std::uint32_t member_self(std::uint32_t cls, std::uint32_t object, const char* name, bool address)
{
    static std::uint32_t held = 0;   // read by the fetch that follows the lookup
    if (!class_named(cls, name, true)) return 0;
    if (address) return object;
    held = object;
    return reinterpret_cast<std::uint32_t>(&held);
}

ObjectWordHooks& object_word_hooks() { return g_hooks; }
void object_word_hooks_reset() { g_hooks = {literal_default_, local_compile_default_, local_address_default_}; }


}  // namespace vyn

using namespace vyn;

extern "C" {

// Whether a value may be run as code: not a script object, and readable. A function without a
// fixed parameter is run with no rest argument: one that drops its '...' cells finds their count
// 0 under the value, one with a Rest32 or Rest64 parameter an empty array.
std::uint32_t vyn_code_check_(std::uint32_t value)
{
    if (object_live_(value) || !readable_(value, 1)) return 0;
    const WordRecord* w = code_word_find(value);
    const auto* f = w && type_record(w->data) ? reinterpret_cast<const FunctionRecord*>(w->data) : nullptr;
    if (!f || type_kind(reinterpret_cast<const TypeRecord*>(f)) != KIND_FNC_PTR) return 1;
    const ParameterRecord* rest = rest_array_parameter(f);
    if (function_runs_with_empty_rest(f) || (rest && rest == f->parameters)) {
        std::uint32_t under = rest ? rest_array_new(rest->type, nullptr, 0) : 0;
        pop_cell();
        push_cell(under);
        push_cell(value);
    }
    return 1;
}
// ( cells... n code -- cells... [rest] code )  before $EXEC_FNC through an untyped pointer with n
// argument cells: a function that drops its '...' cells finds their count under its fixed ones,
// one with a Rest32 or Rest64 parameter its array. Given no rest argument, the count 0 or an
// empty array goes there; rest arguments through such a pointer (their order and kinds are the
// typed call's to lay out) are refused.
void vyn_rest_check_(std::uint32_t code)
{
    pop_cell();
    std::uint32_t n = pop_cell();
    push_cell(code);
    if (vyn_pending_object || !readable_(code, 1)) return;
    const WordRecord* w = code_word_find(code);
    const auto* f = w && type_record(w->data) ? reinterpret_cast<const FunctionRecord*>(w->data) : nullptr;
    if (!f || type_kind(reinterpret_cast<const TypeRecord*>(f)) != KIND_FNC_PTR) return;
    const ParameterRecord* rest = rest_array_parameter(f);
    if (!rest && !function_drops_rest_cells(f->flags)) return;
    std::uint32_t fixed = function_fixed_cells(f);
    if (n > fixed) {
        vyn_error("function %s called through an untyped pointer with '...' arguments", f->name ? f->name : "?");
        return;
    }
    if (n < fixed) return;
    std::uint32_t depth = 0;
    stack_cells(&depth);
    if (depth < fixed + 1) return;
    std::uint32_t under = rest ? rest_array_new(rest->type, nullptr, 0) : 0;
    // code, then the fixed cells, each one cell deeper; the count 0 or the array under them
    std::uint32_t* top = const_cast<std::uint32_t*>(stack_cells(&depth));
    push_cell(0);
    std::uint32_t* moved = const_cast<std::uint32_t*>(stack_cells(&depth));
    for (std::uint32_t i = 0; i <= fixed; ++i) moved[i] = top[i];
    moved[fixed + 1] = under;
}
// ( object -- object )
void vyn_strong_incr_(void) { strong_incr(top_()); }
void vyn_strong_decr_(void) { strong_decr(top_()); }
// ( object variable -- )
void vyn_strong_as_(void)
{
    std::uint32_t* variable = variable_(pop_cell());
    strong_assign(variable, pop_cell());
}
// ( object -- object )
void vyn_no_dtor_(void)
{
    if (object_live_(top_())) obj_words(top_() - 8)[0] |= OBJ_NO_DESTRUCTOR;
}
void vyn_lock_(void)
{
    std::uint32_t object = top_();
    if (!object_live_(object)) return;
    obj_keep(object - 8);   // marked locked and moved out of its area
}
// ( variable -- )
void vyn_lock_pop_(void)
{
    std::uint32_t* variable = variable_(pop_cell());
    push_cell(*variable);
    vyn_lock_();
    pop_cell();
}
// ( object -- flag )
void vyn_has_type_(void) { top_() = object_live_(top_()) ? 0xFFFFFFFFu : 0; }
// ( object -- type )
void vyn_typeof_(void) { top_() = object_class_(top_()); }
// ( flags object type -- object )
void vyn_put_type_(void)
{
    std::uint32_t type = pop_cell();
    std::uint32_t object = pop_cell();
    std::uint32_t flags = top_();
    top_() = object;
    if (object <= 0x100000 || !object_live_(object) || !readable_(type, 4)) return;
    if (!(reinterpret_cast<const TypeRecord*>(type)->flags & TYPE_OBJECT) && !(flags & 0x200)) return;
    std::uint32_t& word = obj_words(object - 8)[1];
    word = (type & TYPE_ADDRESS_MASK) | (word & ~TYPE_ADDRESS_MASK);
}
// ( class-or-object -- first base class )
void vyn_super_(void)
{
    std::uint32_t x = top_();
    if (x <= 0x100000) {
        top_() = 0;
        return;
    }
    std::uint32_t cls = class_record_(x) ? x : object_class_(x);
    top_() = compiler_services().first_base(cls);
}
// ( class cursor -- base ): the cursor cell keeps the walk's place
void vyn_first_super_(void)
{
    std::uint32_t* cursor = variable_(pop_cell());
    std::uint32_t cls = top_();
    const BaseEntry* b = readable_(cls, sizeof(TypeRecord)) ? reinterpret_cast<const TypeRecord*>(cls)->bases : nullptr;
    *cursor = reinterpret_cast<std::uint32_t>(b);
    top_() = b ? b->base : 0;
}
// ( cursor -- base )
void vyn_next_super_(void)
{
    std::uint32_t* cursor = variable_(top_());
    const BaseEntry* b = reinterpret_cast<const BaseEntry*>(*cursor);
    b = b && readable_(*cursor, sizeof *b) ? b->next : nullptr;
    *cursor = reinterpret_cast<std::uint32_t>(b);
    top_() = b ? b->base : 0;
}
// ( name -- code or 0 )
void vyn_code_(void)
{
    const char* chars = nullptr;
    int length = string_chars(top_(), &chars);
    std::uint32_t code = 0;
    if (length < 0 || !word_find(chars, length, &code)) code = 0;
    top_() = code;
}
// A name the compiler declared, other than a variable's.
bool declared_(const std::uint32_t* key)
{
    const char* name = key_chars_(key);
    const char* interned = name_find_text(name, key[0], name_hash_of(name, key[0]));
    const IdentRecord* r = interned ? ident_find(interned, 255, 0) : nullptr;
    return r && r->kind != IDENT_KIND_VARIABLE && r->kind != IDENT_KIND_VARIABLE_B;
}
// ( -- flag )
void vyn_defined_(void)
{
    const std::uint32_t* key = name_key_();
    const char* name = key_chars_(key);
    bool found = key && ((find_word(key) && !directive_find(name, int(key[0]))) || declared_(key));
    std::uint32_t flag = found ? 0xFFFFFFFFu : 0;
    if (compiling_()) g_hooks.compile_literal(flag);   // compiled instead of pushed
    else push_cell(flag);
}
// "&S", "&G": ( -- address ), or compiled as a literal
void vyn_glob_addr_(void)
{
    WordRecord* w = named_word_(name_key_());
    std::uint32_t address = word_data_cell(w);
    if (compiling_()) g_hooks.compile_literal(address);
    else push_cell(address);
}
// "&L"
void vyn_loc_addr_(void)
{
    const std::uint32_t* key = name_key_();
    if (compiling_()) g_hooks.local_address_compile(key_chars_(key));
    else push_cell(g_hooks.top_local_address(key_chars_(key)));
}
// "^"
void vyn_recurse_(void) { compiler_services().recurse_compile(); }

// Member words: EAX of the return is the dispatch code.
std::uint32_t vyn_obj_sfld_(void)
{
    if (compiled_(".OS")) return MEMBER_DONE;
    std::uint32_t flags = read_class_();
    std::uint32_t cls = read_class_();
    return object_field_(cls, name_key_(), flags & 0xC0, MEMBER_TRAP_CLASS, cls);
}
std::uint32_t vyn_obj_dfld_(void)
{
    if (compiled_(".OD")) return MEMBER_DONE;
    std::uint32_t object = top_();
    const std::uint32_t* key = name_key_();
    if (!member_object_check(object, key_chars_(key))) {
        top_() = 0;
        return MEMBER_DONE;
    }
    return object_field_(object_class_(object), key, true, MEMBER_TRAP_OBJECT, object);
}
// ".ODC": the method of the object's class that the arguments fit (univ), their count and types
// read after the name; the lookup's traps answer in the member words' order.
std::uint32_t vyn_obj_dcall_(void)
{
    if (compiled_(".ODC")) return MEMBER_DONE;
    std::uint32_t key = key_cell_(name_key_());
    std::uint32_t types[2 * kUnivCallMaxArguments];
    univ_call_types_push(univ_call_types_read(types), types);
    std::uint32_t answer = vyn_member_lookup_(key, 7);   // by name, no site
    return answer == 1 ? MEMBER_TRAP_OBJECT : answer == 2 ? MEMBER_TRAP_CLASS : answer;
}
std::uint32_t vyn_obj_saddr_(void)
{
    if (compiled_("&OS")) return MEMBER_DONE;
    std::uint32_t cls = read_class_();
    return member_address_(cls, top_(), name_key_(), MEMBER_TRAP_CLASS, cls);
}
std::uint32_t vyn_obj_daddr_(void)
{
    if (compiled_("&OD")) return MEMBER_DONE;
    std::uint32_t object = *variable_(top_());
    const std::uint32_t* key = name_key_();
    if (!member_object_check(object, key_chars_(key))) {
        top_() = 0;
        return MEMBER_DONE;
    }
    return member_address_(object_class_(object), object, key, MEMBER_TRAP_OBJECT, object);
}
std::uint32_t vyn_cls_sfld_(void)
{
    if (compiled_(".CS")) return MEMBER_DONE;
    read_class_();
    return class_field_(name_key_(), false);
}
std::uint32_t vyn_cls_dfld_(void)
{
    if (compiled_(".CD")) return MEMBER_DONE;
    return class_field_(name_key_(), false);
}
std::uint32_t vyn_cls_saddr_(void)
{
    if (compiled_("&CS")) return MEMBER_DONE;
    read_class_();
    return class_field_(name_key_(), true);
}
std::uint32_t vyn_cls_daddr_(void)
{
    if (compiled_("&CD")) return MEMBER_DONE;
    return class_field_(name_key_(), true);
}
std::uint32_t vyn_shas_(void)
{
    if (compiled_("$SHAS")) return MEMBER_DONE;
    std::uint32_t cls = read_class_();
    has_member_(cls, name_key_(), false);
    return MEMBER_DONE;
}
std::uint32_t vyn_dhas_(void)
{
    if (compiled_("$DHAS")) return MEMBER_DONE;
    has_member_(object_class_(top_()), name_key_(), false);
    return MEMBER_DONE;
}
std::uint32_t vyn_sown_(void)
{
    if (compiled_("$SOWN")) return MEMBER_DONE;
    std::uint32_t cls = read_class_();
    has_member_(cls, name_key_(), true);
    return MEMBER_DONE;
}
std::uint32_t vyn_down_(void)
{
    if (compiled_("$DOWN")) return MEMBER_DONE;
    has_member_(object_class_(top_()), name_key_(), true);
    return MEMBER_DONE;
}

// ( value type -- box ): a weak or strong reference box holding the value
void vyn_raw_weak_(void)
{
    std::uint32_t type = pop_cell();
    std::uint32_t box = 0;
    raw_w_assign(type, reinterpret_cast<std::uint32_t>(&box), top_());
    top_() = box;
}
void vyn_raw_strong_(void)
{
    std::uint32_t type = pop_cell();
    std::uint32_t box = 0;
    raw_s_assign(type, reinterpret_cast<std::uint32_t>(&box), top_());
    top_() = box;
}
// ( value variable type -- )
void vyn_raw_w_as_(void)
{
    std::uint32_t type = pop_cell();
    std::uint32_t variable = pop_cell();
    raw_w_assign(type, reinterpret_cast<std::uint32_t>(variable_(variable)), pop_cell());
}
void vyn_raw_s_as_(void)
{
    std::uint32_t type = pop_cell();
    std::uint32_t variable = pop_cell();
    raw_s_assign(type, reinterpret_cast<std::uint32_t>(variable_(variable)), pop_cell());
}
// ( [high] value variable type flags -- )
void vyn_log_var_as_(void)
{
    std::uint32_t flags = pop_cell();
    std::uint32_t type = pop_cell();
    std::uint32_t variable = pop_cell();
    std::uint32_t value = pop_cell();
    std::uint32_t high = wide_(type) ? pop_cell() : 0;
    log_var_assign(flags, type, reinterpret_cast<std::uint32_t>(variable_(variable)), value, high);
}
// ( element container -- value ): by the container's element type, else the element's own
void vyn_dyn_el_deref_(void)
{
    std::uint32_t container = pop_cell();
    std::uint32_t element = pop_cell();
    std::uint32_t holder = readable_(container, 4) ? compiler_services().object_type(container) : 0;
    std::uint32_t type = holder ? type_record(holder)->element_type : 0;
    if (!type && object_live_(element)) type = obj_words(element - 8)[1];
    std::uint32_t cells[2] = {0, 0};
    push_value_(dyn_el_deref(type, element, cells), cells);
}
// ( element -- value ): by the element's own type; an unreadable element gives 0
void vyn_dyn_ty_deref_(void)
{
    std::uint32_t element = pop_cell();
    std::uint32_t cells[2] = {0, 0};
    push_value_(object_live_(element) ? dyn_ty_deref(element, cells) : 1, cells);
}
// ( aggregate -- ... ): an array spread onto the stack, anything else pushed back. Cells that
// would go past the depth at which a frame entry traps are the data stack's overflow.
void vyn_comp_deref_(void)
{
    std::uint32_t aggregate = pop_cell();
    std::uint32_t room = 0xFFFFFFFFu;
    if (const auto* task = reinterpret_cast<const Task*>(vyn_current_task)) {
        std::int64_t left = std::int64_t(vyn_saved_dp) - (std::int64_t(task->dp_top) - std::int64_t(vyn_dstack_reach));
        room = left > 0 ? std::uint32_t(left / 4) : 0;
    }
    if (!aggregate_spread(aggregate, [](std::uint32_t cell, void*) { push_cell(cell); }, nullptr, room))
        vyn_throw_code(ERR_DATA_OVERFLOW);
}
// ( [high] value element -- )
void vyn_dyn_el_as_(void)
{
    std::uint32_t element = pop_cell();
    std::uint32_t value = pop_cell();
    std::uint32_t high = object_live_(element) && wide_(obj_words(element - 8)[1]) ? pop_cell() : 0;
    dyn_el_assign(element, value, high);
}
// ( [high] value variable type -- )
void vyn_typ_el_as_(void)
{
    std::uint32_t type = pop_cell();
    std::uint32_t variable = pop_cell();
    std::uint32_t value = pop_cell();
    std::uint32_t high = wide_(type) ? pop_cell() : 0;
    typ_el_assign(type, reinterpret_cast<std::uint32_t>(variable_(variable)), value, high);
}
// ( [high] value type -- element )
void vyn_typed_(void)
{
    std::uint32_t type = pop_cell();
    std::uint32_t value = pop_cell();
    std::uint32_t high = wide_(type) ? pop_cell() : 0;
    push_cell(typed_element(type, value, high));
}

namespace {
// A script `delete` gives up the creator's reference that no strong reference took over, so an
// object nothing else holds is freed at once instead of staying in its area until the area ends.
// A task is deleted by the engine whatever its state (its count is not a count of references),
// after its class's destructor has run and the objects its fields hold are released; the running
// one ends when control leaves it.
void delete_by_script_(std::uint32_t object)
{
    if (vyn_task_operand(object)) {
        Task* task = reinterpret_cast<Task*>(std::uintptr_t(object));
        if (task == current_task()) {
            task_abort(task);
        } else {
            // Fields live in the task's area: a task that ended released them with its objects.
            std::uint32_t cls = obj_words(object - 8)[1] & TYPE_ADDRESS_MASK;
            bool fields_gone = (task->flags & TASK_TERMINATED) && readable_(cls, sizeof(TypeRecord)) &&
                               (reinterpret_cast<const TypeRecord*>(std::uintptr_t(cls))->flags & TYPE_TASK_DATA);
            if (!fields_gone) obj_delete_contents(object, 0, 2, 0);
            vynTskDelete(task);
        }
        return;
    }
    if (object_live_(object)) {
        std::uint32_t& flags = obj_words(object - 8)[0];
        std::uint32_t count = flags & OBJ_COUNT_MASK;
        if ((flags & OBJ_INITIAL_REF) && count && count != OBJ_COUNT_MASK) flags = (flags & ~OBJ_INITIAL_REF) - 1;
    }
    vynDeleteObject(object);
}
}  // namespace

// ( object -- )
void vyn_delete_(void) { delete_by_script_(pop_cell()); }
// ( variable -- )
void vyn_delete_var_(void)
{
    std::uint32_t* variable = variable_(pop_cell());
    std::uint32_t object = *variable;
    *variable = 0;
    delete_by_script_(object);
}
// ( object class -- object ): the code of the class's destructor, 0 when it has none
std::uint32_t vyn_ext_dtor_(void)
{
    std::uint32_t cls = pop_cell();
    if (!class_record_(cls)) return 0;
    const TypeRecord* t = reinterpret_cast<const TypeRecord*>(cls);
    for (const DestructorEntry* d = t->destructors; d && readable_(reinterpret_cast<std::uint32_t>(d), sizeof *d); d = d->next)
        if ((d->flags & DTOR_DESTRUCTOR) && d->code) return d->code;
    if (t->flags & TYPE_EXTERN) vyn_error("'delete' for extern class %'T called with undefined 'dtor'", cls);
    return 0;
}
// ( object -- object ): an object of the call's area goes to the caller's
void vyn_lock_ret_(void)
{
    std::uint32_t object = top_();
    if (object_live_(object) && (obj_words(object - 8)[1] & TYPE_AREA_FUNCTION)) obj_escape(object - 8);
}
// ( name object -- name )
void vyn_nameof_(void)
{
    std::uint32_t object = pop_cell();
    std::uint32_t type = readable_(object, 4) ? compiler_services().object_type(object) : 0;
    const char* name = type ? reinterpret_cast<const TypeRecord*>(type)->name : nullptr;
    if (name && readable_(reinterpret_cast<std::uint32_t>(name), 1)) top_() = reinterpret_cast<std::uint32_t>(name_intern(name));
}
// ( arguments type owner -- object )
void vyn_new_(void)
{
    std::uint32_t owner = pop_cell();
    std::uint32_t type = pop_cell();
    push_cell(vyn_new_object(type, owner));
}
// ( arguments name owner -- object ): the type named by the string
void vyn_new_str_(void)
{
    std::uint32_t owner = pop_cell();
    std::uint32_t name = pop_cell();
    push_cell(vyn_new_by_name(name, owner));
}
// ( native class -- object ): an object of an external class or array type standing for the
// native object
void vyn_attach_(void)
{
    std::uint32_t cls = pop_cell();
    std::uint32_t native = pop_cell();
    push_cell(vyn_attach(cls, native));
}
// ( object class method -- code address )
void vyn_meth_daddr_(void)
{
    std::uint32_t method = pop_cell();
    std::uint32_t cls = pop_cell();
    std::uint32_t object = top_();
    top_() = 0;
    if (object <= 0x100000) {
        vyn_error("access to bad or deleted object (0x%08x)", object);
        return;
    }
    std::uint32_t code = compiler_services().method_fitting(cls, method, object);
    if (!code) {
        vyn_error("cannot find compatible method for type %'M in class %'T", compiler_services().object_type(object), cls);
        return;
    }
    top_() = code;
}
// ( class cursor -- class ) and ( cursor -- class )
void vyn_first_class_(void)
{
    std::uint32_t* cursor = variable_(pop_cell());
    top_() = compiler_services().derived_first(top_(), cursor);
}
void vyn_next_class_(void) { top_() = compiler_services().derived_next(variable_(top_())); }
void vyn_exec_as_(void) { compiler_services().assign_through_type(); }
std::uint32_t vyn_exec_templ_(void) { return compiler_services().template_execute(); }
std::uint32_t vyn_dyn_call_(void) { return compiler_services().dynamic_call(); }

}  // extern "C"

namespace vyn {

void stack_swap_native()
{
    auto* cells = reinterpret_cast<std::uint32_t*>(vyn_saved_dp);
    std::uint32_t top = cells[0];
    cells[0] = cells[1];
    cells[1] = top;
}

}  // namespace vyn
