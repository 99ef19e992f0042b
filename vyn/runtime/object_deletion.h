// Deleting script objects: their contents (destructors, the references they hold, then their
// base classes') and their storage by kind. Objects are named by their handle (the address of
// their fields, 8 bytes past the header's flags and type words).
#pragma once

#include <cstdint>

namespace vyn {

// Header bits used by deletion beyond those of object_areas.h.
enum : std::uint32_t {
    OBJ_NO_DESTRUCTOR = 0x10000000,   // its contents were deleted
    OBJ_INDIRECT      = 0x40000000,   // the first field holds the native object it stands for
};

// Modes of obj_delete_contents.
enum : int {
    DELETE_NO_HEADER    = 1,   // a part of another block: the type must be given
    DELETE_BASE_PASS    = 4,
    DELETE_MEMBERS_ONLY = 8,
};

// Aggregate body flags (the fourth field of a String or dynamic array).
enum : std::uint32_t {
    AGG_GLOBAL_BUFFER = 0x2,    // the buffer is a plain block of the global area, else of pool 0
    AGG_BLOCK_ENTRIES = 0x8,    // with AGG_NO_RELEASE: entries are separate pool-0 blocks
    AGG_NO_RELEASE    = 0x10,   // elements are not released one by one
};

// A buffer that lies in the aggregate's own block, right after its four body words (a short
// String as string_new makes it): it goes with the block, never freed or resized on its own.
inline bool aggregate_buffer_inline(std::uint32_t aggregate, std::uint32_t buffer) { return buffer == aggregate + 16; }

struct DeletionState {
    int           deleting = 0;           // set through vynDeleteObject, nested calls included
    bool          creating = false;       // the host is creating an object: deletion does nothing
    std::uint32_t destructor_class = 0;   // the base whose destructor the base pass runs
};
DeletionState& deletion_state();

// 1 when the object's storage was freed, else 0; none gives 0.
int           vynDeleteObject(std::uint32_t object);
std::uint32_t vynDeleteObjectAddress(std::uint32_t object);
// The object's type word (type record with the area bits), 0 when the object is rejected.
std::uint32_t obj_delete_contents(std::uint32_t object, std::uint32_t type, int mode, std::uint32_t element_type);
// 1 when freed. Mode bit 1: only the first cell of a list.
int           obj_delete_storage(std::uint32_t object, std::uint32_t type_word, int mode);
// Releases one reference an aggregate holds (mode 1: delete the element's contents in place; mode
// 2: drop a reference); non-zero when the element was deleted, and the caller clears the slot.
int           obj_release_element(std::uint32_t element, std::uint32_t type, int mode);

// At least 0x10000 and readable.
bool valid_pointer(std::uint32_t address, std::uint32_t size = 4);

// Runs a destructor's code as a subroutine with the object on the data stack (the machine
// installs its runner; without one no destructor runs).
using DestructorRunner = void (*)(std::uint32_t code, std::uint32_t object);
DestructorRunner set_destructor_runner(DestructorRunner runner);
// Task objects (kind 38) are the task engine's: it deletes them, and names the extension block
// that holds their class's fields (0: none). Without the engine a task is only freed.
struct TaskServices {
    void (*delete_task)(std::uint32_t object);
    std::uint32_t (*ext_block)(std::uint32_t object);
};
TaskServices  set_task_services(TaskServices services);
std::uint32_t task_ext_block(std::uint32_t object);   // 0 without one

// The services of object_services() (the runtime's default), by object payload (header)
// address. Blocks without a type record are only freed.
std::uint32_t deletion_type_flags(std::uint32_t type);
void          deletion_storage(std::uint32_t payload, int mode);
void          deletion_contents(std::uint32_t payload, int mode);
void          deletion_object(std::uint32_t payload);

}  // namespace vyn
