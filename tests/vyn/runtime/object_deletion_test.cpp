// Deleting script objects: destructors once, references released in order, storage by kind.
#include "vyn/runtime/object_deletion.h"

#include <string>
#include <vector>

#include "tests/vyn/runtime/error_fixture.h"
#include "tests/vyn/runtime/record_builder.h"
#include "vyn/runtime/call_release.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/script_aggregates.h"
#include "vyn/runtime/table_objects.h"

using namespace vyn;
using namespace vyn::test;

namespace {

// Destructor "code" is a letter; the runner records the letters in the order they run.
std::string g_ran;
std::uint32_t g_self_delete = 0;   // the object a destructor deletes again, and the result
int g_self_result = -1;

// Runs in place of a destructor: besides logging the letter, it can call vynDeleteObject on the
// object being destroyed, which tests re-entry from within a delete.
void record_run_(std::uint32_t code, std::uint32_t object)
{
    g_ran += static_cast<char>(code);
    if (object == g_self_delete) g_self_result = vynDeleteObject(object);
}

// Fixture with a Derived type that inherits from Base and an unrelated Leaf, plus helpers that
// build objects by hand. A handle points 8 bytes past the payload: word 0 of the header holds
// flags and count, word 1 the type address, and the fields start at the handle.
class ObjectDeletion : public ErrorTest {
protected:
    void SetUp() override
    {
        ErrorTest::SetUp();
        heap_start();
        names_init();
        set_compiler_services(&compiler_);
        saved_runner_ = set_destructor_runner(record_run_);
        g_ran.clear();
        g_self_delete = 0;
        // Neither 0 nor 1, the results the tests see from vynDeleteObject, so an untouched value
        // shows that the nested delete did not run.
        g_self_result = -1;
        base_ = class_("Base", 'B');
        derived_ = class_("Derived", 'D');
        base_add(derived_, base_);
        leaf_ = class_("Leaf", 'm');
        // Layout: the base's reference member, then the derived class's own.
        MemberRecord* base_ref = member_(nullptr);
        base_->members = base_->own_members = base_ref;
        MemberRecord* own = member_(nullptr);
        // The derived list starts with a record of its own for the inherited slot, and own_members
        // points at the second record of the same chain. This lets a delete handle field 1 with
        // Derived and leave field 0 to Base.
        derived_->members = member_(own);
        derived_->own_members = own;
    }
    void TearDown() override
    {
        set_destructor_runner(saved_runner_);
        // A test may leave creating set, which would make the deletes of the next test do nothing.
        deletion_state() = DeletionState{};
        names_free();
        ErrorTest::TearDown();
    }
    static TypeRecord* class_(const char* name, char destructor)
    {
        TypeRecord* t = type_new(name, KIND_CLASS, TYPE_OBJECT | TYPE_CLASS, 8);
        DestructorEntry* d = heap_new<DestructorEntry>();
        d->code = static_cast<std::uint32_t>(destructor);
        d->flags = DTOR_DESTRUCTOR;
        t->destructors = d;
        return t;
    }
    static MemberRecord* member_(MemberRecord* next)
    {
        MemberRecord* m = heap_new<MemberRecord>();
        m->flags = MEMBER_REFERENCE;
        m->size = 4;
        m->next = next;
        return m;
    }
    // An object of the type with the given count, and its handle.
    static std::uint32_t object_(TypeRecord* type, std::uint32_t count, std::uint32_t fields = 8)
    {
        std::uint32_t payload = obj_alloc(8 + fields, 0);
        // Replaces the flags obj_alloc wrote, so a test starts from a strong object with exactly
        // the count it asked for.
        obj_words(payload)[0] = OBJ_STRONG | count;
        obj_words(payload)[1] = address(type);
        return payload + 8;
    }
    static std::uint32_t& field_(std::uint32_t object, int n) { return reinterpret_cast<std::uint32_t*>(object)[n]; }
    static std::uint32_t header_(std::uint32_t object, int n) { return reinterpret_cast<std::uint32_t*>(object - 8)[n]; }

    struct Compiler final : BootCompilerServices {
        std::uint32_t warning_option() override { return warn; }
        // The default lacks bit 0x400, which keeps the report about deleting a deleted object
        // silent.
        std::uint32_t warn = 0xB20;
    };
    Compiler compiler_;
    DestructorRunner saved_runner_ = nullptr;
    TypeRecord *base_ = nullptr, *derived_ = nullptr, *leaf_ = nullptr;
};

TEST_F(ObjectDeletion, AReferencedObjectRunsItsDestructorOnceAndIsFreedAfterItsLastReference)
{
    EXPECT_EQ(vynDeleteObject(0), 0);
    std::uint32_t o = object_(leaf_, 1);
    // With a count of 1 the destructor runs but the storage stays, hence the result 0.
    EXPECT_EQ(vynDeleteObject(o), 0);
    EXPECT_EQ(g_ran, "m");
    EXPECT_EQ(header_(o, 0) & OBJ_COUNT_MASK, 1u);   // the hold is given back
    reinterpret_cast<std::uint32_t*>(o - 8)[0] &= ~OBJ_COUNT_MASK;
    // With the count at 0 the same call frees the object and returns 1; the destructor has already
    // run and is not repeated.
    EXPECT_EQ(vynDeleteObject(o), 1);
    EXPECT_EQ(g_ran, "m");
    EXPECT_EQ(header_(o, 1), TYPE_DELETED);
}

TEST_F(ObjectDeletion, AFreedObjectIsReportedOnlyUnderTheWarningBit)
{
    for (std::uint32_t warn : {0xB20u, 0xB20u | 0x400u}) {
        g_host.clear();
        compiler_.warn = warn;
        std::uint32_t o = object_(leaf_, 0);
        ASSERT_EQ(vynDeleteObject(o), 1);
        EXPECT_EQ(vynDeleteObject(o), 0);
        char text[64];
        std::snprintf(text, sizeof text, "attempt to delete deleted object (0x%08x)", o);
        EXPECT_EQ(g_host.size(), warn & 0x400 ? 1u : 0u);
        if (!g_host.empty()) {
            EXPECT_NE(g_host[0].find(text), std::string::npos) << g_host[0];
        }
    }
    EXPECT_EQ(g_ran, "mm");
}

TEST_F(ObjectDeletion, OwnDestructorThenOwnMembersThenTheBaseAndItsMembers)
{
    std::uint32_t o = object_(derived_, 0);
    TypeRecord* own_type = class_("Own", 'o');
    TypeRecord* base_member_type = class_("Held", 'h');
    field_(o, 0) = object_(base_member_type, 1);
    field_(o, 1) = object_(own_type, 1);
    EXPECT_EQ(vynDeleteObject(o), 1);
    // D is Derived's destructor, o the object in its own field 1, B the base destructor, h the
    // object in the inherited field 0. Both held objects had a count of 1, so the release took
    // them to 0 and ran their destructors.
    EXPECT_EQ(g_ran, "DoBh");
    EXPECT_EQ(deletion_state().destructor_class, 0u);
    EXPECT_EQ(deletion_state().deleting, 0);
}

TEST_F(ObjectDeletion, MembersStillReferencedElsewhereStayAndTheirSlotsKeepThem)
{
    std::uint32_t o = object_(derived_, 0);
    std::uint32_t shared = object_(leaf_, 2);
    std::uint32_t kept = object_(leaf_, 1);
    // With a count of 1 this object would go with its holder, as in the test before; the keep bit
    // prevents that, so no m is logged.
    reinterpret_cast<std::uint32_t*>(kept - 8)[0] |= OBJ_KEEP;
    field_(o, 0) = shared;
    field_(o, 1) = kept;
    EXPECT_EQ(obj_delete_contents(o, 0, 2, 0), address(derived_));
    EXPECT_EQ(g_ran, "DB");
    EXPECT_EQ(field_(o, 0), shared);
    // The holder's reference is taken off, 2 to 1, yet the slot is not cleared.
    EXPECT_EQ(header_(shared, 0) & OBJ_COUNT_MASK, 1u);
    EXPECT_EQ(header_(kept, 1), address(leaf_));   // kept: not deleted
}

TEST_F(ObjectDeletion, WhileCreatingNothingChanges)
{
    std::uint32_t o = object_(leaf_, 0);
    // The whole flags word is compared later, so a leftover count or a changed flag would show up
    // too.
    std::uint32_t flags = header_(o, 0);
    deletion_state().creating = true;
    EXPECT_EQ(vynDeleteObject(o), 0);
    EXPECT_EQ(g_ran, "");
    EXPECT_EQ(header_(o, 0), flags);
    EXPECT_EQ(header_(o, 1), address(leaf_));
}

TEST_F(ObjectDeletion, ADestructorDeletingItsOwnObjectDoesNotFreeIt)
{
    std::uint32_t o = object_(leaf_, 0);
    g_self_delete = o;
    // The outer delete frees the object and returns 1, while the nested one returns 0 without
    // running the destructor again; a nested free would leave the outer call working on freed
    // storage.
    EXPECT_EQ(vynDeleteObject(o), 1);
    EXPECT_EQ(g_self_result, 0);
    EXPECT_EQ(g_ran, "m");
}

TEST_F(ObjectDeletion, BadObjectsAreRejectedWithAWarning)
{
    struct Case { std::uint32_t type_word; const char* message; };
    for (const Case& c : {Case{0, "with NULL type address"}, Case{0x7FFFF000u, "with bad type address"}}) {
        g_host.clear();
        std::uint32_t o = object_(leaf_, 0);
        reinterpret_cast<std::uint32_t*>(o - 8)[1] = c.type_word;
        EXPECT_EQ(obj_delete_contents(o, 0, 2, 0), 0u);
        ASSERT_EQ(g_host.size(), 1u);
        EXPECT_NE(g_host[0].find(c.message), std::string::npos) << g_host[0];
    }
    g_host.clear();
    EXPECT_EQ(obj_delete_contents(0x2000, 0, 2, 0), 0u);
    ASSERT_EQ(g_host.size(), 1u);
    EXPECT_NE(g_host[0].find("with bad address"), std::string::npos);
}

// Arrays whose elements carry their own types release each; a slot whose element went is cleared.
TEST_F(ObjectDeletion, ArrayElementsAreReleasedAndTheirSlotsCleared)
{
    TypeRecord* array = array_new("$A$$Leaf$2", leaf_, 2, ELEM_STRONG);
    std::uint32_t o = object_(array, 0);
    std::uint32_t last = object_(leaf_, 1);
    std::uint32_t shared = object_(leaf_, 2);
    field_(o, 0) = last;
    field_(o, 1) = shared;
    // The first element goes from 1 to 0, is deleted and its slot zeroed; the second goes from 2
    // to 1 and stays in place.
    obj_delete_contents(o, 0, 2, 0);
    EXPECT_EQ(field_(o, 0), 0u);
    EXPECT_EQ(field_(o, 1), shared);
    EXPECT_EQ(g_ran, "m");
}

TEST_F(ObjectDeletion, AStrongLocalReleasedAtFunctionExitRunsItsClassDestructor)
{
    std::uint32_t frame[4] = {};
    LocalSlot local{nullptr, LOCAL_STRONG, 4};
    FunctionRecord* f = function_new("f", nullptr);
    f->locals = &local;
    std::uint32_t o = object_(derived_, 1);
    frame[1] = o;
    CallState call{address(f), address(frame), nullptr, 0, false, nullptr};
    function_exit_release(call);
    EXPECT_EQ(g_ran, "DB");
    EXPECT_EQ(header_(o, 1), TYPE_DELETED);
}

// The heap's release paths delete through the same services: finalising a pool deletes the
// contents of its objects whose types have members to finalise; releasing it then frees them
// without a second run.
TEST_F(ObjectDeletion, FinalisingAndReleasingAnAreaRunDestructorsOnce)
{
    TaskAreas areas;
    set_current_areas(&areas);
    derived_->flags |= TYPE_FINALISE;
    auto in_area = [&](TypeRecord* type) {
        // The type word carries the area bits next to the type address; writing the bare address
        // would make the object look global.
        std::uint32_t payload = obj_alloc(16, TYPE_AREA_FUNCTION);
        obj_words(payload)[0] = OBJ_STRONG;
        obj_words(payload)[1] = address(type) | TYPE_AREA_FUNCTION;
        return payload + 8;
    };
    std::uint32_t finalised = in_area(derived_);
    std::uint32_t plain = in_area(leaf_);
    int pool = areas.fnc_area;
    ASSERT_GT(pool, 0);
    // Of the two types in the area, Derived alone has TYPE_FINALISE, so finalising logs DB and
    // passes over the Leaf object.
    pool_finalise(pool, false);
    EXPECT_EQ(g_ran, "DB");
    EXPECT_EQ(header_(finalised, 1), address(derived_) | TYPE_AREA_FUNCTION);   // contents only
    pool_delete(pool, global_area(), 2);
    // Still DB: the finalised object is not destroyed twice, and the Leaf object's storage goes
    // without its m being logged.
    EXPECT_EQ(g_ran, "DB");
    EXPECT_EQ(header_(finalised, 1), TYPE_DELETED);
    EXPECT_EQ(header_(plain, 1), TYPE_DELETED);
    // The areas variable is a local, so it must stop being current before the test returns.
    set_current_areas(nullptr);
}

// An area's end (release mode 1): the storage of strong-counted objects with no count left is
// freed, after finalising ran the destructor of those whose type has contents (not run again); a
// counted object and a plain one (never strongly held) stay alive outside the area.
TEST_F(ObjectDeletion, AnAreasEndFreesTheObjectsNoStrongReferenceHoldsAnyMore)
{
    TaskAreas areas;
    set_current_areas(&areas);
    derived_->flags |= TYPE_FINALISE;
    auto in_area = [&](TypeRecord* type, std::uint32_t flags) {
        std::uint32_t payload = obj_alloc(16, TYPE_AREA_FUNCTION);
        obj_words(payload)[0] = flags;
        obj_words(payload)[1] = address(type) | TYPE_AREA_FUNCTION;
        return payload + 8;
    };
    std::uint32_t finalised = in_area(derived_, OBJ_STRONG);
    std::uint32_t released = in_area(leaf_, OBJ_STRONG);
    std::uint32_t counted = in_area(leaf_, OBJ_STRONG | 1);
    std::uint32_t plain = in_area(leaf_, OBJ_INITIAL_REF | 1);
    int pool = areas.fnc_area;
    ASSERT_GT(pool, 0);
    pool_finalise(pool, false);
    EXPECT_EQ(g_ran, "DB");
    // Mode 1 lets counted objects outlive the pool as they are, where mode 2 would first take one
    // from each count.
    pool_delete(pool, global_area(), 1);
    EXPECT_EQ(g_ran, "DB");
    EXPECT_EQ(header_(finalised, 1), TYPE_DELETED);
    EXPECT_EQ(header_(released, 1), TYPE_DELETED);
    // The type word is the bare address again: the function area bit is cleared once the object
    // has left the area.
    EXPECT_EQ(header_(counted, 1), address(leaf_));
    EXPECT_EQ(header_(plain, 1), address(leaf_));
    EXPECT_EQ(block_header(counted - 8)->marker, BLOCK_LIVE);
    EXPECT_EQ(block_header(plain - 8)->marker, BLOCK_LIVE);
    set_current_areas(nullptr);
}

// A task's fields are in its extension block; the task engine deletes the task itself.
std::uint32_t g_ext[2] = {};
std::uint32_t g_task_deleted = 0;

TEST_F(ObjectDeletion, ATaskReleasesTheFieldsOfItsExtensionBlockAndIsDeletedByTheEngine)
{
    TypeRecord* task = type_new("Worker", KIND_TASK, TYPE_OBJECT | TYPE_CLASS, 8);
    task->members = task->own_members = member_(nullptr);
    std::uint32_t t = object_(task, 0);
    std::uint32_t held = object_(leaf_, 1);
    g_ext[0] = held;
    g_task_deleted = 0;
    // The lambdas capture nothing, so the task's block and the deleted handle are globals.
    TaskServices saved = set_task_services({[](std::uint32_t o) { g_task_deleted = o; },
                                            [](std::uint32_t) { return address(g_ext); }});
    // No member record describes this word, so it shows that the clear covers the block beyond its
    // references.
    g_ext[1] = 5;
    aggregate_clear(t);   // releases the members, then clears the block
    EXPECT_EQ(g_ran, "m");
    EXPECT_EQ(g_ext[1], 0u);
    // Filled again because aggregate_clear released the first object; the delete has to release
    // this one too, giving the second m.
    g_ext[0] = object_(leaf_, 1);
    EXPECT_EQ(vynDeleteObject(t), 1);
    set_task_services(saved);
    EXPECT_EQ(g_ran, "mm");
    EXPECT_EQ(g_ext[0], 0u);
    EXPECT_EQ(g_task_deleted, t);
}

TEST_F(ObjectDeletion, AListDeletedByItsFirstCellOnlyFreesThatCell)
{
    TypeRecord* list = type_new("List", KIND_LIST, TYPE_OBJECT | TYPE_CLASS, 16);
    std::uint32_t second = object_(list, 0, 16);
    std::uint32_t first = object_(list, 0, 16);
    // Word 2 of a cell links to the next one; the delete below must not follow it.
    field_(first, 2) = second;
    EXPECT_EQ(obj_delete_storage(first, address(list), 1), 1);
    EXPECT_EQ(header_(first, 1), TYPE_DELETED);
    EXPECT_EQ(header_(second, 1), address(list));
}

TEST_F(ObjectDeletion, ATableReleasesTheObjectsItsCellsHold)
{
    TypeRecord* table = type_new("Table", KIND_TABLE, TYPE_OBJECT | TYPE_CLASS, 8);
    std::uint32_t t = object_(table, 0);
    table_init(t, 2);
    std::uint32_t held = object_(leaf_, 1);
    ASSERT_TRUE(table_add_typed(t, 8, address(leaf_), held, 0));
    // An Int32 cell beside the object cell: its 5 is a number and must not be released as a
    // handle.
    ASSERT_TRUE(table_add_typed(t, 24, address(type_new("Int32", KIND_INT32)), 5, 0));
    EXPECT_EQ(vynDeleteObject(t), 1);
    EXPECT_EQ(g_ran, "m");
    EXPECT_EQ(header_(held, 1), TYPE_DELETED);
    EXPECT_EQ(header_(t, 1), TYPE_DELETED);
}

}  // namespace
