// Destructors run as subroutines of the machine: from native deletion and from a function's exit.
#include <cstddef>
#include <string>
#include <vector>

#include "tests/vyn/runtime/machine/machine_fixture.h"
#include "tests/vyn/runtime/record_builder.h"
#include "vyn/runtime/call_release.h"
#include "vyn/runtime/object_deletion.h"

namespace vyn::test {
namespace {

// One letter for each destructor run, in the order they ran; together with g_objects it shows who
// was called and with what.
std::string g_log;
std::vector<std::uint32_t> g_objects;

// The object arrives as a cell on the data stack and the destructor has to take it off; a cell
// left behind would break the depth check in the first test.
void destructor_d_() { g_log += 'D'; g_objects.push_back(pop_cell()); }
void destructor_b_() { g_log += 'B'; g_objects.push_back(pop_cell()); }

// Builds a class D derived from B, each with a destructor made of machine code that calls one of
// the logging functions above.
class ObjectDeletionMachine : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        vyn_fnc_bits_offset = offsetof(FunctionRecord, flags);   // as machine_start leaves it
        heap_start();
        names_init();
        g_log.clear();
        g_objects.clear();
        // The native function is wrapped in code that ends in a return, so the machine can call it
        // like a script subroutine.
        d_code_.native(&vyn_native_call0, &destructor_d_).ret();
        b_code_.native(&vyn_native_call0, &destructor_b_).ret();
        base_ = class_("B", b_code_.start());
        derived_ = class_("D", d_code_.start());
        base_add(derived_, base_);
    }
    void TearDown() override
    {
        names_free();
        MachineTest::TearDown();
    }
    static TypeRecord* class_(const char* name, std::uint32_t code)
    {
        TypeRecord* t = type_new(name, KIND_CLASS, TYPE_OBJECT | TYPE_CLASS, 4);
        t->destructors = heap_new<DestructorEntry>();
        t->destructors->code = code;
        t->destructors->flags = DTOR_DESTRUCTOR;
        return t;
    }
    // Makes an object with the given reference count. The block starts with two header words, the
    // count with its flags and the type, and the object's own address is the 8 bytes after them.
    static std::uint32_t object_(TypeRecord* type, std::uint32_t count)
    {
        std::uint32_t payload = obj_alloc(16, 0);
        obj_words(payload)[0] = OBJ_STRONG | count;
        obj_words(payload)[1] = address(type);
        return payload + 8;
    }
    // The type records keep the start addresses of this code, so the buffers live as long as the
    // fixture.
    CodeBuffer d_code_, b_code_;
    TypeRecord *base_ = nullptr, *derived_ = nullptr;
};

TEST_F(ObjectDeletionMachine, ObjectDeletionRunsTheDestructorsWithTheObjectOnTheStack)
{
    std::uint32_t depth_before = depth();
    // With a count of 0 no reference stands in the way of the deletion.
    std::uint32_t o = object_(derived_, 0);
    EXPECT_EQ(vynDeleteObject(o), 1);
    // The derived class's destructor runs before that of its base, and both get the same object
    // address.
    EXPECT_EQ(g_log, "DB");
    EXPECT_EQ(g_objects, (std::vector<std::uint32_t>{o, o}));
    EXPECT_EQ(depth(), depth_before);
}

TEST_F(ObjectDeletionMachine, ObjectDeletionOfAStrongLocalAtFunctionExit)
{
    // The count of 1 stands for the function's argument. Releasing it at the exit brings the count
    // to 0, which deletes the object.
    std::uint32_t o = object_(derived_, 1);
    LocalSlot arg_slot{nullptr, LOCAL_STRONG, 0};   // [EBP]: the only argument
    FunctionRecord* f = function_new("f", nullptr, FUNC_STRONG_LOCALS);
    f->locals = &arg_slot;
    // the machine's exit releases a call's locals when the record's function bits say it has strong ones
    *reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(f) + vyn_fnc_bits_offset) |= FNC_STRONG_LOCALS;
    CodeBuffer function;
    // The function has no return of its own: it calls the entry code, then jumps to the exit code,
    // which releases the locals and returns to the caller.
    function.mov(EDX, address(f)).mov(EAX, std::uint32_t(-1)).mov(ESI, 1).mov(ECX, 0).call(&_vynRtFncLocsEnter)
        .jmp(&_vynRtFncExit);
    CodeBuffer caller;
    // The literal is the argument that the slot at offset 0 describes.
    caller.literal(o).call(function.start()).ret();
    ASSERT_EQ(run_word(caller.start()), 0);
    EXPECT_EQ(g_log, "DB");
    EXPECT_EQ(obj_words(o - 8)[1], TYPE_DELETED);
}

}  // namespace
}  // namespace vyn::test
