// Native sides of the object, class and member words. They read and write the data stack through
// the saved data-stack pointer; the member words answer their primitive with a dispatch code.
#include <cstdint>
#include <cstring>

#include "platform/memory_probe.h"
#include "vyn/runtime/call_release.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/code_emitters.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/object_words.h"
#include "vyn/runtime/machine/top_level.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

extern "C" {
// The class (unknown-member trap) or object (unknown-word trap) of a failed member lookup.
std::uint32_t vyn_member_context_ = 0;
}

namespace vyn {

namespace {

// Dispatch codes of the member words' natives; any larger value is a code address to jump to.
enum : std::uint32_t { MEMBER_DONE = 0, MEMBER_TRAP_CLASS = 1, MEMBER_TRAP_OBJECT = 2, MEMBER_EXECUTE = 3 };

constexpr std::uint32_t kHeaderLocked = 0x04000000;
constexpr std::uint32_t kHeaderNoDestructor = 0x10000000;
constexpr std::uint32_t kHeaderIndirect = 0x40000000;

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

void literal_default_(std::uint32_t value) { literal_compile(value); }
void local_compile_default_(const char* name) { local_address_compile(name); }
std::uint32_t local_address_default_(const char* name) { return top_local_address_of(name); }

ObjectWordHooks g_hooks = {literal_default_, local_compile_default_, local_address_default_};

// The next name of the input as a dictionary-name key {length, characters}; none at its end.
const std::uint32_t* name_key_() { return dict_name_next_key(); }
const char* key_chars_(const std::uint32_t* key) { return key ? reinterpret_cast<const char*>(key + 1) : ""; }
std::uint32_t key_cell_(const std::uint32_t* key) { return reinterpret_cast<std::uint32_t>(key); }

bool compiling_() { return vyn_compile_state != 0; }

// An object standing for another (indirect header flag) is replaced by the one its first cell holds.
std::uint32_t direct_(std::uint32_t object)
{
    if (object_live_(object) && (obj_words(object - 8)[0] & kHeaderIndirect)) return *reinterpret_cast<std::uint32_t*>(object);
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
        top_() += offset;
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
    top_() = has ? 0xFFFFFFFFu : 0;
}

std::uint32_t read_class_() { return std::uint32_t(compiler_services().read_number()); }

// A variable cell that a reference word writes: -69 at or below 1 MB.
std::uint32_t* variable_(std::uint32_t address)
{
    if (address <= 0x100000) vyn_fail(ERR_NULL_POINTER);
    return reinterpret_cast<std::uint32_t*>(address);
}

void strong_incr_(std::uint32_t object)
{
    if (object > 0x100000 + 8 && obj_pool_id(object - 8) != HEAP_NO_POOL) obj_add_strong(object - 8);
}

// The named word of the input for "&S" and "&G"; an unknown name is the compiler's error -4.
WordRecord* named_word_(const std::uint32_t* key)
{
    WordRecord* w = key ? find_word(key) : nullptr;
    if (!w) vyn_fail(ERR_UNKNOWN_WORD, key_chars_(key));
    return w;
}

}  // namespace

ObjectWordHooks& object_word_hooks() { return g_hooks; }
void object_word_hooks_reset() { g_hooks = {literal_default_, local_compile_default_, local_address_default_}; }


}  // namespace vyn

using namespace vyn;

extern "C" {

// ( object -- object )
void vyn_strong_incr_(void) { strong_incr_(top_()); }
void vyn_strong_decr_(void) { local_release(top_()); }
// ( object variable -- )
void vyn_strong_as_(void)
{
    std::uint32_t* variable = variable_(pop_cell());
    std::uint32_t object = pop_cell();
    strong_incr_(object);
    std::uint32_t old = *variable;
    local_release(old);
    *variable = object;
}
// ( object -- object )
void vyn_no_dtor_(void)
{
    if (object_live_(top_())) obj_words(top_() - 8)[0] |= kHeaderNoDestructor;
}
void vyn_lock_(void)
{
    std::uint32_t object = top_();
    if (!object_live_(object)) return;
    obj_keep(object - 8);
    obj_words(object - 8)[0] |= kHeaderLocked;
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
    std::uint32_t name = top_();
    std::uint32_t code = 0;
    if (readable_(name, 1) && !word_find(reinterpret_cast<const char*>(name), -1, &code)) code = 0;
    top_() = code;
}
// ( -- flag )
void vyn_defined_(void)
{
    const std::uint32_t* key = name_key_();
    const char* name = key_chars_(key);
    bool found = key && find_word(key) && !directive_find(name, int(key[0]));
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
    if (compiling_()) return compiler_services().member_compile(".OS"), MEMBER_DONE;
    std::uint32_t flags = read_class_();
    std::uint32_t cls = read_class_();
    return object_field_(cls, name_key_(), flags & 0xC0, MEMBER_TRAP_CLASS, cls);
}
std::uint32_t vyn_obj_dfld_(void)
{
    if (compiling_()) return compiler_services().member_compile(".OD"), MEMBER_DONE;
    std::uint32_t object = top_();
    return object_field_(object_class_(object), name_key_(), true, MEMBER_TRAP_OBJECT, object);
}
std::uint32_t vyn_obj_saddr_(void)
{
    if (compiling_()) return compiler_services().member_compile("&OS"), MEMBER_DONE;
    std::uint32_t cls = read_class_();
    return member_address_(cls, top_(), name_key_(), MEMBER_TRAP_CLASS, cls);
}
std::uint32_t vyn_obj_daddr_(void)
{
    if (compiling_()) return compiler_services().member_compile("&OD"), MEMBER_DONE;
    std::uint32_t object = *variable_(top_());
    return member_address_(object_class_(object), object, name_key_(), MEMBER_TRAP_OBJECT, object);
}
std::uint32_t vyn_cls_sfld_(void)
{
    if (compiling_()) return compiler_services().member_compile(".CS"), MEMBER_DONE;
    read_class_();
    return class_field_(name_key_(), false);
}
std::uint32_t vyn_cls_dfld_(void)
{
    if (compiling_()) return compiler_services().member_compile(".CD"), MEMBER_DONE;
    return class_field_(name_key_(), false);
}
std::uint32_t vyn_cls_saddr_(void)
{
    if (compiling_()) return compiler_services().member_compile("&CS"), MEMBER_DONE;
    read_class_();
    return class_field_(name_key_(), true);
}
std::uint32_t vyn_cls_daddr_(void)
{
    if (compiling_()) return compiler_services().member_compile("&CD"), MEMBER_DONE;
    return class_field_(name_key_(), true);
}
std::uint32_t vyn_shas_(void)
{
    if (compiling_()) return compiler_services().member_compile("$SHAS"), MEMBER_DONE;
    std::uint32_t cls = read_class_();
    has_member_(cls, name_key_(), false);
    return MEMBER_DONE;
}
std::uint32_t vyn_dhas_(void)
{
    if (compiling_()) return compiler_services().member_compile("$DHAS"), MEMBER_DONE;
    has_member_(object_class_(top_()), name_key_(), false);
    return MEMBER_DONE;
}
std::uint32_t vyn_sown_(void)
{
    if (compiling_()) return compiler_services().member_compile("$SOWN"), MEMBER_DONE;
    std::uint32_t cls = read_class_();
    has_member_(cls, name_key_(), true);
    return MEMBER_DONE;
}
std::uint32_t vyn_down_(void)
{
    if (compiling_()) return compiler_services().member_compile("$DOWN"), MEMBER_DONE;
    has_member_(object_class_(top_()), name_key_(), true);
    return MEMBER_DONE;
}

}  // extern "C"
