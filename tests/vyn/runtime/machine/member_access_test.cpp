// Dynamic member access (".OD", "&OD"): the object is checked before its header is read, so that
// wild and freed addresses are reported, never read.
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "tests/vyn/runtime/machine/words_fixture.h"
#include "tests/vyn/runtime/record_builder.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/object_deletion.h"
#include "vyn/runtime/script_values.h"

namespace vyn::test {
namespace {

// An idle compiler whose input (the member words' operands) is a list of tokens.
class InputCompiler final : public BootCompilerServices {
public:
    std::deque<std::string> input;
    int name_read(char* buffer, int size) override
    {
        if (input.empty()) {
            buffer[0] = 0;
            return 0;
        }
        std::snprintf(buffer, std::size_t(size), "%s", input.front().c_str());
        input.pop_front();
        return int(std::strlen(buffer));
    }
};

std::string hex_(std::uint32_t v)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", v);
    return buffer;
}

class MemberAccess : public WordsTest {
protected:
    void SetUp() override
    {
        WordsTest::SetUp();
        set_compiler_services(&compiler_);
        // class P { Int32 x; Int32 y; }
        cls_ = type_new("P", KIND_CLASS, TYPE_CLASS | TYPE_OBJECT, 8);
        MemberRecord* y = heap_new<MemberRecord>();
        *y = {nullptr, 0, 4, name_intern("y"), 0, nullptr, 0};
        MemberRecord* x = heap_new<MemberRecord>();
        *x = {y, 0, 4, name_intern("x"), 0, nullptr, 0};
        cls_->members = cls_->own_members = x;
        object_ = new_instance(address(cls_), 0);
    }
    // An object whose last reference is gone, deleted: its block is freed.
    std::uint32_t freed_()
    {
        std::uint32_t object = new_instance(address(cls_), 0);
        obj_words(object - 8)[0] &= ~OBJ_COUNT_MASK;
        EXPECT_EQ(vynDeleteObject(object), 1);
        return object;
    }
    void TearDown() override
    {
        set_compiler_services(nullptr);
        WordsTest::TearDown();
    }
    int run_with(const std::string& tokens, std::deque<std::string> input)
    {
        compiler_.input = std::move(input);
        return run(tokens);
    }

    InputCompiler compiler_;
    TypeRecord*   cls_ = nullptr;
    std::uint32_t object_ = 0;
};

TEST_F(MemberAccess, LiveObjectsGiveTheirFieldsAddress)
{
    ASSERT_EQ(run_with(hex_(object_) + " .OD", {"y"}), 0);
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{object_ + 4});
}

// Addresses outside the script heap, low ones and freed objects are reported with the address.
TEST_F(MemberAccess, BadAndDeletedObjectsAreReportedNotRead)
{
    std::uint32_t freed = freed_();
    static std::uint32_t outside[4];
    const struct {
        std::uint32_t object;
        std::string   message;
    } cases[] = {
        {12345, "access to member \"x\" of bad or deleted object (0x00003039)"},
        {0x7000000, "access to member \"x\" of bad or deleted object (0x07000000)"},
        {address(&outside[2]), "access to member \"x\" of bad or deleted object (0x"},
        {freed, "access to member \"x\" of deleted object (0x"},
    };
    for (const auto& c : cases) {
        reports_.clear();
        EXPECT_NE(run_with(hex_(c.object) + " .OD", {"x"}), 0) << c.message;
        ASSERT_EQ(reports_.size(), 1u) << c.message;
        EXPECT_NE(reports_[0].find(c.message), std::string::npos) << reports_[0];
    }
    static std::uint32_t cell;
    cell = freed;
    reports_.clear();
    EXPECT_NE(run_with(hex_(address(&cell)) + " &OD", {"x"}), 0);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find("of deleted object"), std::string::npos) << reports_[0];
}

// The class of an object is read only from a live block of the heap.
TEST_F(MemberAccess, ObjectClassRefusesDeletedAndForeignAddresses)
{
    EXPECT_EQ(compiler_services().object_type(object_), address(cls_));
    std::uint32_t freed = freed_();
    EXPECT_EQ(compiler_services().object_type(freed), 0u);
    static std::uint32_t outside[4] = {0, address(cls_), 0, 0};
    EXPECT_EQ(compiler_services().object_type(address(&outside[2])), 0u);
}

}  // namespace
}  // namespace vyn::test
