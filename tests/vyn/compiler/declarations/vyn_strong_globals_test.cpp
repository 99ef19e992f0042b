// Strong globals count the class instance they hold: an object a strong global still names keeps
// its storage after `delete` through another reference, and a reassigned strong global gives its
// old object back. Weak globals (`#pragma glob_weak(on)`) store plainly.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynStrongGlobals = orvel::test::VynTextRun;

// A class whose destructor prints its field: each deletion shows in the output.
#define LIVE_A "class A { Int32 a; void dtor() { printf(\"d%d\\n\", a); } } "

TEST_F(VynStrongGlobals, StrongGlobalsHoldAndReleaseTheirObjects)
{
    expect_output({
        // Initial value: the object outlives `delete w`; its destructor ran once.
        {LIVE_A "A w = new A; w.a = 5; strong A s = w; delete w; printf(\"%d\\n\", s.a);", "d5\n5\n"},
        // The same through `=` and through a default-strong global.
        {LIVE_A "A w = new A; w.a = 6; strong A s; s = w; delete w; printf(\"%d\\n\", s.a);", "d6\n6\n"},
        {LIVE_A "A w = new A; w.a = 7; A s = w; delete w; printf(\"%d\\n\", s.a);", "d7\n7\n"},
        // Reassigning the only strong holder deletes the old object at once.
        {LIVE_A "A s = new A; s.a = 1; printf(\"a\\n\"); s = new A; printf(\"b\\n\"); s = NULL; printf(\"c\\n\");",
         "a\nd1\nb\nd0\nc\n"},
        // Two holders: the object goes when the last one lets it go.
        {LIVE_A "A s = new A; s.a = 2; A t = s; s = NULL; printf(\"a\\n\"); t = NULL; printf(\"b\\n\");", "a\nd2\nb\n"},
        // Weak globals do not count: reassigning one deletes nothing.
        {LIVE_A "#pragma glob_weak(on)\nA w = new A; w.a = 3; w = new A; printf(\"a\\n\");", "a\n"},
    });
}

// The objects strong globals still hold are finalised when the script system shuts down: their
// destructors run after the script's own output, at `vynDone`.
TEST_F(VynStrongGlobals, ObjectsStillHeldAreFinalisedAtShutdown)
{
    expect_output({
        {"class B { void dtor() { printf(\"bye\\n\"); } } strong B g = new B; printf(\"end\\n\");", "end\nbye\n"},
        // An object let go before the end is not finalised twice.
        {LIVE_A "A s = new A; s.a = 3; s = NULL; printf(\"end\\n\");", "d3\nend\n"},
    });
    // Both objects are finalised once; their order follows the heap's tracking lists, which are
    // chosen by block address, so either order is right.
    Run both = vyn(LIVE_A "A s = new A; s.a = 1; A t = new A; t.a = 2; printf(\"end\\n\");");
    EXPECT_TRUE(both.out == "end\nd1\nd2\n" || both.out == "end\nd2\nd1\n") << both.out;
    EXPECT_EQ(both.err, "") << both.out;
    EXPECT_EQ(both.status, 0) << both.out;
    // A destructor that fails ends the finalising, not the shutdown: the run's result stands.
    Run r = vyn("class C { void dtor() { int[] none; none[0] = 1; } } strong C c = new C; printf(\"end\\n\");");
    EXPECT_EQ(r.out.substr(0, 4), "end\n") << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(VynStrongGlobals, StorageComesBackAfterDeleteAndReassignment)
{
    // Each text prints how much mem_total() grew from the loop's second pass to its last.
    expect_output({
        {"class A { Int32 a; } A s; UInt32 m = 0;"
         "for (Int32 i = 0; i < 500; i++) { s = new A; if (i == 1) m = mem_total(); if (i == 499) m = mem_total() - m; }"
         "printf(\"%d\\n\", m);",
         "0\n"},
        {"class A { Int32 a; } A w; A s; UInt32 m = 0;"
         "for (Int32 i = 0; i < 500; i++) { w = new A; s = w; delete w; s = NULL; if (i == 1) m = mem_total(); if (i == 499) m = mem_total() - m; }"
         "printf(\"%d\\n\", m);",
         "0\n"},
        {"class A { Int32 a; } strong A s; UInt32 m = 0;"
         "for (Int32 i = 0; i < 500; i++) { s = new A; delete s; if (i == 1) m = mem_total(); if (i == 499) m = mem_total() - m; }"
         "printf(\"%d\\n\", m);",
         "0\n"},
    });
}

}  // namespace
