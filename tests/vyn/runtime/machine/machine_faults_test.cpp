// Faults that must end in machine errors wherever they strike: native code called by scripts, older
// arena regions, other threads, the caller's stack.
#include "tests/vyn/runtime/machine/machine_fixture.h"

#include <alloca.h>
#include <cstring>
#include <functional>
#include <pthread.h>
#include <unistd.h>

#include "platform/virtual_memory.h"
#include "vyn/arena/script_arena.h"

namespace vyn::test {
namespace {

using Cells = std::vector<std::uint32_t>;
namespace vm = orvel::platform;

constexpr std::uint32_t levels_limit_ = 1000000;
std::uint32_t levels_ = 0;
bool          native_ran_ = false;
std::uint32_t caught_ = 0;

// A leaf with a frame of its own: no locks, nothing allocated.
void count_level_()
{
    [[maybe_unused]] volatile char scratch[256];
    scratch[levels_ & 255] = 1;
    ++levels_;
}

// Runs into the guard page from C code: touches the stack downwards past the machine stack's end.
void eat_stack_()
{
    native_ran_ = true;
    char mark;
    std::uint32_t here = CodeBuffer::address(&mark);
    std::uint32_t bytes = here - vyn_mstack_low + 2048;
    volatile char* block = static_cast<volatile char*>(alloca(bytes));
    for (std::uint32_t at = bytes; at >= 512; at -= 512) block[at - 512] = 1;
}

void note_native_() { native_ran_ = true; }

void catch_code_() { caught_ = *reinterpret_cast<const std::uint32_t*>(vyn_saved_dp); }

// try { body } catch { note the code; $EXCEPT }
std::uint32_t try_catch(const std::function<void(CodeBuffer&)>& body, CodeBuffer& c)
{
    std::uint32_t patch = c.here() + 1;
    c.mov(EAX, 0).call(&_vynRtTryBeg);
    body(c);
    c.literal(0xBAD).ret();
    std::uint32_t catch_at = c.here();
    c.native(&vyn_native_call0, &catch_code_).call(&_vy_EXCEPT).ret();
    std::memcpy(reinterpret_cast<void*>(patch), &catch_at, 4);
    return c.start();
}

// A script function that calls the native function and then itself, up to levels_limit_ deep.
std::uint32_t recursion(CodeBuffer& f, void (*native)())
{
    std::uint32_t start = f.here();
    f.mov(EAX, 0).mov(ECX, std::uint32_t(-1)).call(&_vynRtFncEnter).native(&vyn_native_call0, native)
        .bytes({0x81, 0x3D}).cell(CodeBuffer::address(&levels_)).cell(levels_limit_)   // cmp [levels_], limit
        .bytes({0x73, 0x05})                                                           // jae over the call
        .call(start)
        .jmp(&_vynRtFncExit);
    return start;
}

// A script function that calls only itself: the guard page is hit in script code.
std::uint32_t plain_recursion(CodeBuffer& f)
{
    std::uint32_t start = f.here();
    f.mov(EAX, 0).mov(ECX, std::uint32_t(-1)).call(&_vynRtFncEnter).call(start).jmp(&_vynRtFncExit);
    return start;
}

// ( address -- value ), plain
std::uint32_t load_word(CodeBuffer& c)
{
    std::uint32_t start = c.here();
    c.bytes({0x8B, 0x03, 0x8B, 0x00, 0x89, 0x03}).ret();
    return start;
}

bool in_guard_page(std::uint32_t address) { return address >= vyn_mstack_low - 4096 && address < vyn_mstack_low; }

class MachineFaults : public MachineTest {};

TEST_F(MachineFaults, DeepRecursionThroughNativeCallsEndsInTheGuardPageError)
{
    CodeBuffer counting(1024), eating(1024);
    struct Case {
        const char*   what;
        std::uint32_t function;
        bool          guarded;   // a try block around the first call
    };
    const Case cases[] = {
        {"native call at every level, caught", recursion(counting, &count_level_), true},
        {"native call at every level, uncaught", counting.start(), false},
        {"native code runs into the guard page, caught", recursion(eating, &eat_stack_), true},
        {"native code runs into the guard page, uncaught", eating.start(), false},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& k : cases) {
            SCOPED_TRACE(k.what);
            levels_ = 0;
            caught_ = 0;
            native_ran_ = false;
            vyn_saved_dp = task_.dp_top;
            CodeBuffer outer;
            std::uint32_t word = k.guarded ? try_catch([&](CodeBuffer& c) { c.call(k.function); }, outer)
                                           : outer.call(k.function).ret().start();
            int result = run_word(word);
            if (k.guarded) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(caught_, std::uint32_t(ERR_ACCESS_VIOLATION));
                EXPECT_EQ(depth(), 0u);
            } else {
                EXPECT_EQ(result, ERR_ACCESS_VIOLATION);
            }
            EXPECT_TRUE(in_guard_page(vyn_exception_argument)) << std::hex << vyn_exception_argument;
            EXPECT_LT(levels_, levels_limit_);
            EXPECT_EQ(vyn_entry_level, 0u);
            EXPECT_EQ(task_.ep, 0u);
        }
    }
    CodeBuffer after;   // the machine goes on
    after.literal(5).ret();
    vyn_saved_dp = task_.dp_top;
    EXPECT_EQ(run_word(after.start()), 0);
    EXPECT_EQ(stack(), Cells{5});
}

TEST_F(MachineFaults, NativeCallWithoutItsReserveNeverEntersC)
{
    CodeBuffer c;   // ESP a page above the guard page, then a native call
    c.bytes({0xBC}).cell(vyn_mstack_low + 4096).native(&vyn_native_call0, &note_native_).ret();
    native_ran_ = false;
    EXPECT_EQ(run_word(c.start()), ERR_ACCESS_VIOLATION);
    EXPECT_FALSE(native_ran_);
    EXPECT_TRUE(in_guard_page(vyn_exception_argument));
    EXPECT_EQ(vyn_entry_level, 0u);
}

std::uint32_t misaligned_ = 0;
void note_alignment_()
{
    // ESP at the call was 16-aligned when the return address sits 12 mod 16.
    auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    misaligned_ |= std::uint32_t(frame + 8) & 15;
    native_ran_ = true;
}

TEST_F(MachineFaults, NativeCallsAlignTheStackAtEveryDepth)
{
    for (void (*helper)() : {&vyn_native_call0, &vyn_native_call1, &vyn_native_call2, &vyn_native_call3}) {
        for (int pushes = 0; pushes < 4; ++pushes) {
            SCOPED_TRACE(pushes);
            CodeBuffer c;
            for (int i = 0; i < pushes; ++i) c.bytes({0x50});   // push eax
            c.native(helper, &note_alignment_);
            for (int i = 0; i < pushes; ++i) c.bytes({0x59});   // pop ecx
            c.ret();
            misaligned_ = 0;
            native_ran_ = false;
            EXPECT_EQ(run_word(c.start()), 0);
            EXPECT_TRUE(native_ran_);
            EXPECT_EQ(misaligned_, 0u);
        }
    }
}

// ( a b -- a/b ) at a given address.
void write_division(std::uintptr_t at)
{
    static const unsigned char code[] = {0x8B, 0x43, 0x04, 0x8B, 0x0B, 0x99, 0xF7, 0xF9,   // idiv [ebx]
                                         0x83, 0xC3, 0x04, 0x89, 0x03, 0xC3};
    std::memcpy(reinterpret_cast<void*>(at), code, sizeof code);
}

TEST_F(MachineFaults, FaultsInOlderArenaRegionsGrownInPlace)
{
    ScriptArena& arena = script_arena();
    if (!arena.region()) page_alloc_init(0);
    const std::uintptr_t region = arena.region();
    const std::uintptr_t far_in = region + 5 * 1024 * 1024;
    if (arena.brk() < far_in + 64) page_alloc(std::int32_t(far_in + 64 - arena.brk()));
    if (arena.region() != region) GTEST_SKIP() << "the space after the arena's region is taken here";
    ASSERT_GT(arena.size(), ScriptArena::region_step);
    write_division(far_in);
    // The space after the region taken: the arena continues in a new region.
    void* blocker = vm::reserve_pages(reinterpret_cast<void*>(region + arena.size()), ScriptArena::region_step);
    ASSERT_NE(blocker, nullptr);
    page_alloc(std::int32_t(region + arena.size() - arena.brk() + 16));
    vm::release_pages(blocker);
    ASSERT_NE(arena.region(), region);
    ASSERT_GE(arena.region_count(), 2);

    CodeBuffer current;   // a division in the current region, for comparison
    write_division(current.here());
    for (std::uintptr_t word : {std::uintptr_t(far_in), std::uintptr_t(current.start())}) {
        CodeBuffer c;
        c.literal(7).literal(0).call(std::uint32_t(word)).ret();
        vyn_saved_dp = task_.dp_top;
        EXPECT_EQ(run_word(c.start()), ERR_DIVISION_BY_ZERO);
        vyn_saved_dp = task_.dp_top;
        CodeBuffer ok;
        ok.literal(7).literal(2).call(std::uint32_t(word)).ret();
        EXPECT_EQ(run_word(ok.start()), 0);
        EXPECT_EQ(stack(), Cells{3});
    }
}

// Runs the body on a thread of its own with a stack of the given size.
void on_thread(std::size_t stack_bytes, void (*body)())
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, [](void* f) -> void* {
        reinterpret_cast<void (*)()>(f)();
        return nullptr;
    }, reinterpret_cast<void*>(body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

std::uint32_t thread_words_[2];
int           thread_results_[2];
std::uint32_t thread_argument_ = 0;
std::uint32_t thread_dp_ = 0;

TEST_F(MachineFaults, ScriptsEnteredFromASecondThread)
{
    CodeBuffer load, deep;
    std::uint32_t loader = load_word(load);
    CodeBuffer bad_load;
    bad_load.literal(0x10).call(loader).ret();
    thread_words_[0] = bad_load.start();
    thread_words_[1] = plain_recursion(deep);
    thread_dp_ = task_.dp_top;
    for (int round = 0; round < 2; ++round) {
        thread_results_[0] = thread_results_[1] = 1;
        on_thread(256 * 1024, [] {
            vyn_saved_dp = thread_dp_;
            thread_results_[0] = run_word(thread_words_[0]);
            vyn_saved_dp = thread_dp_;
            thread_results_[1] = run_word(thread_words_[1]);
            thread_argument_ = vyn_exception_argument;
        });
        EXPECT_EQ(thread_results_[0], ERR_ACCESS_VIOLATION);
        EXPECT_EQ(thread_results_[1], ERR_ACCESS_VIOLATION);
        EXPECT_TRUE(in_guard_page(thread_argument_));
    }
    EXPECT_EQ(vyn_entry_level, 0u);
}

TEST_F(MachineFaults, DeepRecursionOnTheCallersStackEndsInAnError)
{
    CodeBuffer deep;
    thread_words_[0] = plain_recursion(deep);
    thread_dp_ = task_.dp_top;
    alarm(60);   // a loop in the fault handler would never end: let the alarm end the process
    for (int round = 0; round < 2; ++round) {
        thread_results_[0] = 1;
        on_thread(512 * 1024, [] {
            vyn_saved_dp = thread_dp_;
            machine().flags |= MF_CALLER_STACK;
            thread_results_[0] = run_word(thread_words_[0]);
            machine().flags &= ~MF_CALLER_STACK;
        });
        EXPECT_EQ(thread_results_[0], ERR_ACCESS_VIOLATION);
    }
    alarm(0);
    EXPECT_EQ(vyn_entry_level, 0u);
}

}  // namespace
}  // namespace vyn::test
