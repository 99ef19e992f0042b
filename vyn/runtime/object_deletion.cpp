/*
 * Deletes a script object in two steps: obj_delete_contents runs its destructor, releases the
 * references it holds and does the same for its bases, then obj_delete_storage frees its memory by
 * kind. The first step returns the type word the second works from, and a 0 there stops the
 * deletion. Releasing a reference can take another object's count to 0 and re-enter
 * vynDeleteObject, so deletion is recursive. The header's flags word carries the count and the
 * mark that the contents are gone. deletion_storage, deletion_contents and deletion_object take
 * payload addresses and add 8 to get the handle.
 */
#include "vyn/runtime/object_deletion.h"

#include "platform/memory_probe.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/table_objects.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

DeletionState    g_state;
DestructorRunner g_runner = nullptr;
TaskServices     g_tasks = {nullptr, nullptr};

// The bits of a type word outside TYPE_ADDRESS_MASK: 0x00A01002 splits into the record address
// 0x00A01000 and the task area bit 2.
constexpr std::uint32_t kAreaBits = 0x80000003u;

std::uint32_t* header_(std::uint32_t object) { return reinterpret_cast<std::uint32_t*>(object - 8); }
std::uint32_t* fields_(std::uint32_t object) { return reinterpret_cast<std::uint32_t*>(object); }

// Gates the warning about already deleted objects in obj_delete_contents and every warning of
// obj_release_element; the other warnings of obj_delete_contents come regardless.
bool warn_deleted_() { return compiler_services().warning_option() & 0x400; }

const TypeRecord* readable_type_(std::uint32_t type)
{
    const TypeRecord* t = type_record(type);
    return t && orvel::platform::memory_readable(t, sizeof *t) ? t : nullptr;
}

// The block goes back to the pool its header names (its area, or pool 0 once a pool release
// took it off its lists); its payload then carries the deleted marker.
void free_block_(std::uint32_t object)
{
    std::uint32_t payload = object - 8;
    std::uint16_t pool = block_header(payload)->pool;
    if (pool == HEAP_NO_POOL) return;
    // The freed block keeps the deleted marker in its type word until it is reused.
    obj_words(payload)[1] = TYPE_DELETED;
    pool_free(pool, payload, pool != 0);
}

void release_buffer_(std::uint32_t object)
{
    std::uint32_t* body = fields_(object);
    std::uint32_t buffer = body[0];
    if (buffer <= 0x100000) return;
    // For an object at 0x500000 an inline buffer is at 0x500010, inside the object's own block. It
    // must not go to mem_free, so the field is only cleared and the memory goes with the block.
    if (aggregate_buffer_inline(object, buffer)) {
        body[0] = 0;
        return;
    }
    // Both bits are needed: AGG_NO_RELEASE alone also keeps members_ from touching the elements,
    // but does not make them separate blocks. The entries go before the buffer, which holds their
    // addresses.
    if ((body[3] & (AGG_BLOCK_ENTRIES | AGG_NO_RELEASE)) == (AGG_BLOCK_ENTRIES | AGG_NO_RELEASE))
        for (std::uint32_t i = 0; i < body[1]; ++i)
            if (std::uint32_t entry = reinterpret_cast<std::uint32_t*>(buffer)[i]; entry > 0x100000) mem_free(reinterpret_cast<void*>(entry));
    if (body[3] & AGG_GLOBAL_BUFFER) pool_free(global_area(), buffer, false);
    else mem_free(reinterpret_cast<void*>(buffer));
    body[0] = 0;
}

void run_destructor_(const TypeRecord* t, std::uint32_t object, bool header)
{
    std::uint32_t hflags = header ? header_(object)[0] : 0;
    bool native_standin = header && (hflags & OBJ_INDIRECT) && !(hflags & OBJ_STRONG);
    int n = 0;
    // Only the first entry that passes the tests is run; base destructors come through the base
    // passes of obj_delete_contents. The bound ends the walk on a list that loops.
    for (const DestructorEntry* d = t->destructors; d && n < 256; d = d->next, ++n) {
        if (!(d->flags & DTOR_DESTRUCTOR) || (d->flags & DTOR_NOT_BY_DELETE)) continue;
        if (native_standin && d->descriptor > 0x100000 &&
            (*reinterpret_cast<const std::uint32_t*>(d->descriptor) & DTOR_NATIVE_ONLY))
            continue;
        // For an indirect object of an extern type the destructor gets the native object's address
        // from the first field, not the script handle.
        std::uint32_t self = header && (hflags & OBJ_INDIRECT) && (t->flags & TYPE_EXTERN) ? fields_(object)[0] : object;
        if (g_runner) g_runner(d->code, self);
        return;
    }
}

// A base's part of an object is deleted when the base has a destructor or fields of its own
// that hold references (without the pass those objects would never be released).
bool base_has_contents_(const TypeRecord* base)
{
    if (base->destructors) return true;
    int n = 0;
    for (const MemberRecord* m = base->own_members; m && n < 4096; m = m->next, ++n)
        if (m->flags & MEMBER_REFERENCE) return true;
    return false;
}

void release_slot_(std::uint32_t* slot, std::uint32_t type, int mode)
{
    if (obj_release_element(*slot, type, mode)) *slot = 0;
}

// The references an object holds, by its kind.
void members_(const TypeRecord* t, std::uint32_t object, int mode, std::uint32_t element_type)
{
    std::uint32_t kind = type_kind(t);
    if (kind >= KIND_ARRAY && kind <= KIND_SET) {
        std::uint32_t et = element_type ? element_type : t->element_type & TYPE_ADDRESS_MASK;
        const TypeRecord* e = readable_type_(et);
        if ((mode & DELETE_NO_HEADER) || !e || !(e->flags & TYPE_OBJECT) || (e->flags & (TYPE_PRIVATE | TYPE_EXTERN)) ||
            type_kind(e) == KIND_UNIV)
            return;
        int release;
        // Strong elements lose one reference, and type 0 makes obj_release_element read each one's
        // own header. Inline elements use mode 1, which reaches obj_delete_contents as
        // DELETE_NO_HEADER, so their contents go without touching a count and the slot stays.
        if (t->element_flags & ELEM_STRONG) {
            release = 2;
            et = 0;
        } else if (t->element_flags & ELEM_INLINE) {
            release = 1;
        } else {
            return;
        }
        if (t->element_flags & ELEM_ANY_TYPE) et = 0;
        std::uint32_t step = t->element_size ? t->element_size : 4;
        std::uint32_t base = object, count = t->count;
        // A record count of 0 means a dynamic array, whose elements lie in the buffer; otherwise
        // they are the object's own fields, element 3 at object + 12 with a step of 4.
        if (!count) {
            const std::uint32_t* body = fields_(object);
            if (body[3] & AGG_NO_RELEASE) return;
            base = body[0];
            count = body[1];
            if (base <= 0x100000) return;
        }
        for (std::uint32_t i = 0; i < count; ++i)
            release_slot_(reinterpret_cast<std::uint32_t*>(base + i * step), et, release | (mode & DELETE_MEMBERS_ONLY));
        return;
    }
    if (kind == KIND_CLASS || kind == KIND_TASK) {
        std::uint32_t at = object;
        if (kind == KIND_TASK) at = task_ext_block(object);
        if (at <= 0x100000) return;
        const MemberRecord* m = t->members;
        int n = 0;
        // Inherited members come first in the list and are only stepped over: after two of 4 and 8
        // bytes the first own member is at offset 12. Their references are released by the base
        // passes, which start from the same address.
        for (; m && m != t->own_members && n < 4096; m = m->next, ++n) at += m->size;
        for (; m && n < 4096; m = m->next, ++n) {
            if (m->flags & MEMBER_REFERENCE) release_slot_(reinterpret_cast<std::uint32_t*>(at), 0, 2);
            at += m->size;
        }
        return;
    }
    auto value_ = [](std::uint32_t value, std::uint32_t type) {
        const TypeRecord* v = readable_type_(type & TYPE_ADDRESS_MASK);
        // The stored type only decides whether the value is released; type 0 then has
        // obj_release_element take the actual type from the value's header.
        return v && (v->flags & TYPE_CLASS) && !(v->flags & TYPE_NOT_RELEASED) && obj_release_element(value, 0, 2);
    };
    if (kind == KIND_LIST) {
        // A cell: value (two words), next cell, type of the value.
        int n = 0;
        for (std::uint32_t cell = object; cell > 0x100000 && n < 1 << 20; ++n) {
            std::uint32_t* c = fields_(cell);
            if (value_(c[0], c[3])) c[0] = 0;
            cell = c[2];
        }
    } else if (kind == KIND_TABLE) {
        // The elements of every bucket (table_objects.h).
        for (std::uint32_t at = table_iter_first(object); at; at = table_iter_next(object, at)) {
            auto* e = reinterpret_cast<TableElement*>(at - offsetof(TableElement, value));
            if (value_(e->value, e->type)) e->value = 0;
        }
    }
}

}  // namespace

DeletionState& deletion_state() { return g_state; }

bool valid_pointer(std::uint32_t address, std::uint32_t size)
{
    return address >= 0x10000 && orvel::platform::memory_readable(reinterpret_cast<const void*>(address), size);
}

DestructorRunner set_destructor_runner(DestructorRunner runner)
{
    DestructorRunner old = g_runner;
    g_runner = runner;
    return old;
}

std::uint32_t task_ext_block(std::uint32_t object) { return g_tasks.ext_block ? g_tasks.ext_block(object) : 0; }

TaskServices set_task_services(TaskServices services)
{
    TaskServices old = g_tasks;
    g_tasks = services;
    return old;
}

int vynDeleteObject(std::uint32_t object)
{
    if (!object) return 0;
    // The old value is put back at the end, not 0, so a nested call made while members are
    // released does not end the outer call's deleting state.
    int deleting = g_state.deleting;
    g_state.deleting = 1;
    std::uint32_t t = obj_delete_contents(object, 0, 2, 0);
    int r = obj_delete_storage(object, t, 2);
    g_state.deleting = deleting;
    return r;
}

std::uint32_t vynDeleteObjectAddress(std::uint32_t object) { return static_cast<std::uint32_t>(vynDeleteObject(object)); }

/*
================
obj_delete_contents
================
*/
std::uint32_t obj_delete_contents(std::uint32_t object, std::uint32_t type, int mode, std::uint32_t element_type)
{
    // vynDeleteObject passes type 0, so while an object is being created it gets 0 back here and
    // the storage step frees nothing.
    if (g_state.creating) return type;
    bool header = !(mode & DELETE_NO_HEADER);
    if (!valid_pointer(header ? object - 8 : object, header ? 12 : 4)) {
        vyn_warning("attempt to delete object 0x%08x (0x%08x) with bad address", object - 8, object);
        return 0;
    }
    std::uint32_t area = header ? header_(object)[1] & kAreaBits : 0;
    if (!type) {
        if (!header) return 0;
        std::uint32_t word = header_(object)[1];
        if (word == 0) {
            vyn_warning("attempt to delete object (0x%08x) with NULL type address", object);
            return 0;
        }
        if (word == TYPE_DELETED) {
            if (warn_deleted_()) vyn_warning("attempt to delete deleted object (0x%08x)", object);
            return 0;
        }
        type = compiler_services().object_type(object);
        if (!type) {
            vyn_warning("attempt to delete object (0x%08x) with bad type address (0x%08x)", object - 8, word);
            return 0;
        }
    }
    std::uint32_t type_word = (type & TYPE_ADDRESS_MASK) | area;
    const TypeRecord* t = readable_type_(type & TYPE_ADDRESS_MASK);
    // Strings and non-class types have no contents to delete, but the type word still goes back so
    // that their storage can be freed.
    if (!t || type_kind(t) == KIND_STRING || !(t->flags & TYPE_CLASS)) return type_word;
    std::uint32_t* flags = header ? &header_(object)[0] : nullptr;
    if (flags) {
        // The mark is set before the destructor runs, so a deletion started from inside it does
        // not run it again. Members-only deletion leaves the mark clear, and a later full deletion
        // still runs the destructor. OBJ_STATIC is the same bit, so an object carrying it keeps
        // its contents.
        if (*flags & OBJ_NO_DESTRUCTOR) return type_word;
        if (!(mode & DELETE_MEMBERS_ONLY)) *flags |= OBJ_NO_DESTRUCTOR;
        if ((*flags & OBJ_COUNT_MASK) == OBJ_COUNT_MASK) {
            vyn_throw_fmt("incorrect reference count (%u) of object 0x%08x", *flags & OBJ_COUNT_MASK, object);
            return 0;
        }
        // This extra reference holds the object while its contents go: a destructor that takes and
        // drops a reference moves the count from 1 to 2 and back, never to 0. The 0xFFFF test
        // above keeps the increment from carrying into the flag bits.
        ++*flags;
    }
    if (!(mode & DELETE_MEMBERS_ONLY)) run_destructor_(t, object, header);
    members_(t, object, mode, element_type);
    // A base pass does not walk bases itself, so a base of a base is reached only if this type's
    // own list names it.
    if (!(mode & (DELETE_MEMBERS_ONLY | DELETE_BASE_PASS)) && !(t->flags & TYPE_EXTERN)) {
        int n = 0;
        for (const BaseEntry* b = t->bases; b && n < 64; b = b->next, ++n) {
            const TypeRecord* base = readable_type_(b->base);
            if (!base || !base_has_contents_(base)) continue;
            g_state.destructor_class = b->base;
            // Without clearing the mark the base pass would return at once, as the object's own
            // pass has already set it.
            if (flags) *flags &= ~OBJ_NO_DESTRUCTOR;
            obj_delete_contents(object, b->base, DELETE_BASE_PASS | (mode & DELETE_NO_HEADER), element_type);
            if (flags) *flags |= OBJ_NO_DESTRUCTOR;
        }
        g_state.destructor_class = 0;
    }
    if (flags && (*flags & OBJ_COUNT_MASK)) --*flags;
    return type_word;
}

/*
================
obj_delete_storage
================
*/
int obj_delete_storage(std::uint32_t object, std::uint32_t type_word, int mode)
{
    if (!type_word || !valid_pointer(object - 8, 12)) return 0;
    // A counted object keeps its block even though its contents may be gone: vynDeleteObject on a
    // count of 1 runs the destructor and returns 0.
    if (header_(object)[0] & OBJ_COUNT_MASK) return 0;
    const TypeRecord* t = readable_type_(type_word & TYPE_ADDRESS_MASK);
    switch (type_kind(t)) {
    case KIND_LIST: {
        std::uint32_t area = type_word & kAreaBits;
        for (std::uint32_t cell = object; cell > 0x100000 && valid_pointer(cell - 8, 12);) {
            // The next link is read before the cell's block is released. Each cell is released
            // with the area bits of the list's type word, not its own.
            std::uint32_t next = fields_(cell)[2];
            obj_release_block(cell - 8, area, 3);
            if (mode & 1) break;
            cell = next;
        }
        return 1;
    }
    case KIND_TABLE:
        compiler_services().table_delete(object);
        return 1;
    case KIND_TASK:
        if (g_tasks.delete_task) g_tasks.delete_task(object);
        else free_block_(object);
        return 1;
    default:
        break;
    }
    if (name_is_interned(reinterpret_cast<const char*>(object))) return 0;
    // Fixed arrays hold their elements in their own block and have no buffer to free. Strings are
    // left to the TYPE_OWNS_BUFFER test.
    if (t && (t->flags & TYPE_ARRAY) && type_kind(t) != KIND_STRING) {
        if (!t->count && !(t->flags & TYPE_EXTERN)) release_buffer_(object);
    } else if (t && (t->flags & TYPE_OWNS_BUFFER)) {
        release_buffer_(object);
    }
    free_block_(object);
    return 1;
}

/*
================
obj_release_element
================
*/
int obj_release_element(std::uint32_t element, std::uint32_t type, int mode)
{
    if (!element) return 0;
    bool warn = warn_deleted_();
    if (!valid_pointer(element - 8, 12)) {
        if (warn) vyn_warning("attempt to delete object element (0x%08x) with bad address", element - 8);
        return 0;
    }
    if (!type) {
        if (name_is_interned(reinterpret_cast<const char*>(element))) return 0;
        if (header_(element)[1] == TYPE_DELETED) {
            if (warn) vyn_warning("attempt to delete deleted object element (0x%08x)", element);
            return 0;
        }
        type = compiler_services().object_type(element);
        if (!type) {
            if (warn) vyn_warning("attempt to delete object element (0x%08x) with NULL type address", element);
            return 0;
        }
    }
    if (mode & 1) {
        obj_delete_contents(element, type, mode, 0);
        return 0;
    }
    const TypeRecord* t = readable_type_(type & TYPE_ADDRESS_MASK);
    if (!t || !(t->flags & TYPE_OBJECT) || (t->flags & TYPE_EXTERN) || (type & TYPE_ADDRESS_MASK) == compiler_services().string_type())
        return 0;
    std::uint32_t& flags = header_(element)[0];
    // A task-area object with flags 0x20800001 drops to 0x20800000 and is deleted; with OBJ_KEEP,
    // 0x24800001 drops to 0x24800000 and stays. A count already at 0 is not lowered, which would
    // borrow from the flag bits, and the object is deleted unless kept.
    if (flags & OBJ_COUNT_MASK) --flags;
    if ((flags & (OBJ_KEEP | OBJ_COUNT_MASK)) == 0) return vynDeleteObject(element);
    return 0;
}

namespace {

std::uint32_t type_flags_(std::uint32_t type)
{
    const TypeRecord* t = readable_type_(type & TYPE_ADDRESS_MASK);
    return t ? t->flags : 0;
}

// Objects without a type record (bare blocks) are only freed.
bool typed_(std::uint32_t payload)
{
    // Masking turns the deleted marker into 0x5EADBEAC, which could pass for a record address, so
    // the whole word is compared as well.
    return readable_type_(obj_words(payload)[1] & TYPE_ADDRESS_MASK) != nullptr && obj_words(payload)[1] != TYPE_DELETED;
}

}  // namespace

std::uint32_t deletion_type_flags(std::uint32_t type) { return type_flags_(type); }

void deletion_storage(std::uint32_t payload, int mode)
{
    if (typed_(payload)) obj_delete_storage(payload + 8, obj_words(payload)[1], mode);
    else free_block_(payload + 8);
}

void deletion_contents(std::uint32_t payload, int mode)
{
    if (typed_(payload)) obj_delete_contents(payload + 8, 0, mode, 0);
}

void deletion_object(std::uint32_t payload)
{
    if (typed_(payload)) vynDeleteObject(payload + 8);
    else free_block_(payload + 8);
}

}  // namespace vyn
