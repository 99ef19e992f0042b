/*
 * Checks thread creation, suspension, priority, affinity and closing. Threads that run are given a
 * probe, in which they record their run count, kernel thread id and nice value; the test reads
 * these after wait_thread and compares them with what it asked for.
 */
#include "platform/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace orvel::platform {
namespace {

struct Probe {
    std::atomic<int>      runs{0};
    // The run count is atomic because a test may read it while a thread could be running; nice is
    // plain, as it is read only after the wait.
    std::atomic<uint32_t> tid{0};
    int                   nice = 0;
};

uint32_t note_run(void* arg) {
    auto* p = static_cast<Probe*>(arg);
    p->tid = uint32_t(syscall(SYS_gettid));
    errno = 0;
    p->nice = getpriority(PRIO_PROCESS, 0);
    p->runs++;
    return 42;
}

TEST(PlatformThread, SuspendedThreadRunsOnlyAfterResume) {
    Probe probe;
    uint32_t id = 0;
    ThreadHandle t = create_thread(0, note_run, &probe, true, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    // Gives a thread that was wrongly started time to show itself in the run count.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(probe.runs, 0);

    ASSERT_TRUE(resume_thread(t));
    uint32_t code = 0;
    ASSERT_TRUE(wait_thread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(probe.runs, 1);
    EXPECT_EQ(probe.tid, id);
    EXPECT_TRUE(resume_thread(t));  // already running or ended: no error
    EXPECT_TRUE(close_thread(t));
}

TEST(PlatformThread, PriorityAndAffinityApplyToTheThread) {
    Probe probe;
    ThreadHandle t = create_thread(64 * 1024, note_run, &probe, true, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(set_thread_priority(t, thread_priority_lowest));
    EXPECT_TRUE(set_thread_priority(t, thread_priority_time_critical));  // a hint when not allowed
    // Lowest is set last, so the nice value of 10 expected below does not depend on whether the
    // raise was allowed.
    EXPECT_TRUE(set_thread_priority(t, thread_priority_lowest));
    errno = 0;
    EXPECT_FALSE(set_thread_priority(t, 7));
    EXPECT_EQ(errno, EINVAL);

    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // The mask has 32 bits, so a CPU is sought among the first 32 that this process may use; CPU 3
    // would give mask 8.
    int cpu = 0;
    while (cpu < 32 && !CPU_ISSET(cpu, &allowed)) ++cpu;
    if (cpu < 32) {
        EXPECT_TRUE(set_thread_affinity(t, 1u << cpu));
    }
    EXPECT_FALSE(set_thread_affinity(t, 0));

    resume_thread(t);
    ASSERT_TRUE(wait_thread(t));
    EXPECT_EQ(probe.nice, 10);
    close_thread(t);
}

TEST(PlatformThread, ClosingASuspendedThreadDiscardsIt) {
    Probe probe;
    ThreadHandle t = create_thread(0, note_run, &probe, true, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(close_thread(t));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(probe.runs, 0);
}

TEST(PlatformThread, InvalidArguments) {
    EXPECT_EQ(create_thread(0, nullptr, nullptr, false, nullptr), nullptr);
    EXPECT_FALSE(resume_thread(nullptr));
    EXPECT_FALSE(wait_thread(nullptr));
    EXPECT_FALSE(close_thread(nullptr));
    EXPECT_FALSE(set_thread_priority(nullptr, 0));
}

}  // namespace
}  // namespace orvel::platform
