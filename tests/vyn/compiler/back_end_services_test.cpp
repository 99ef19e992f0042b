/*
 * Compares the exact bytes the runtime's emitters write into the fixture's fresh code space while
 * the front compiler's services are installed.
 */
#include "tests/vyn/compiler/back_end_fixture.h"

#include "vyn/compiler/front_services.h"
#include "vyn/runtime/machine/code_emitters.h"

namespace vyn::test {
namespace {

// The runtime's code emitters go through the compiler's services: the emitter's junctions and its
// local cache serve them.
class BackEndServices : public BackEndTest {
protected:
    void SetUp() override
    {
        BackEndTest::SetUp();
        set_compiler_services(&front_compiler_services());
    }
    void TearDown() override
    {
        // Undone in reverse order: the services go before the base frees the code space.
        set_compiler_services(nullptr);
        BackEndTest::TearDown();
    }
};

TEST_F(BackEndServices, EsiSlotLoadsFollowTheLocalCache)
{
    // Only the flag differs: after 0x90 the second load emits nothing, after 0x91 the five-byte
    // load returns.
    PrimitiveDescriptor* keeps = primitive({0x90}, PD_INLINE | PD_KEEP_CACHE);
    PrimitiveDescriptor* clobbers = primitive({0x91}, PD_INLINE);
    emit_esi_slot(3);
    compiler_services().word_compile(*keeps, 0);
    emit_esi_slot(3);   // still in ESI
    compiler_services().word_compile(*clobbers, 0);
    emit_esi_slot(3);
    EXPECT_EQ(emitted(), (Bytes{0xBE, 0x03, 0x00, 0x00, 0x00, 0x90, 0x91, 0xBE, 0x03, 0x00, 0x00, 0x00}));

    // Slot 3 is still cached from the last load, so only clearing OPT_LOC forces these five bytes.
    back_end_pragmas().optimize = OPT_ON & ~OPT_LOC;
    std::uint32_t a = here();
    emit_esi_slot(3);
    EXPECT_EQ(emitted(a).size(), 5u);
}

TEST_F(BackEndServices, LiteralsMeetTheJunctionRules)
{
    // The literal is taken from the data stack; its push and the pop merge into one load of EAX
    // with 5.
    push_cell(5);
    compile_literal();
    compile_pop();
    EXPECT_EQ(emitted(), (Bytes{0xB8, 0x05, 0x00, 0x00, 0x00}));
    EXPECT_EQ(emission().acc, 1);
}

}  // namespace
}  // namespace vyn::test
