/*
 * Ties a script object's reference to the heap generation it was stored under, and saves or loads
 * that object by running script routines.
 */
#include "vyn/binding/vyn_ptr.h"

#include "vyn/binding/program.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_values.h"
#include "vyn/runtime/value_routines.h"

namespace vyn {

void VynPtr::reset(std::uint32_t object)
{
    // The same number from an older generation is a different object, so it goes on to be stored
    // afresh.
    if (object == object_ && generation_ == heap_generation()) return;
    if (object_ && generation_ == heap_generation()) release(object_);
    object_ = object;
    generation_ = heap_generation();
}

void VynPtr::hold(std::uint32_t object)
{
    // Must precede the count: reset would return early for the object already held, and the extra
    // reference would never be released.
    if (object == get()) return;
    if (object) strong_incr(object);
    reset(object);
}

std::uint32_t VynPtr::get() const { return generation_ == heap_generation() ? object_ : 0; }

std::uint32_t VynPtr::take()
{
    std::uint32_t object = get();
    object_ = 0;
    return object;
}

void write_vyn_ptr(orvel::io::OStream& stream, const VynPtr& pointer)
{
    // Argument types first, the result's last.
    static const char* const types[3] = {"class orvel::io::OStream", "Ptr", "void"};
    Program routine;
    routine.init("save_vyn_object", nullptr, types, 2, 1);
    const std::uint32_t argv[2] = {to_word(&stream), pointer.get()};
    routine.exec(nullptr, argv, 2);
}

void read_vyn_ptr(orvel::io::IStream& stream, VynPtr& pointer)
{
    static const char* const types[2] = {"class orvel::io::IStream", "Ptr"};
    Program routine;
    routine.init("load_vyn_object", nullptr, types, 1, 1);
    const std::uint32_t argv[1] = {to_word(&stream)};
    routine.exec(nullptr, argv, 1);
    // The popped result is taken over without another count.
    pointer.reset(pop());
}

}  // namespace vyn
