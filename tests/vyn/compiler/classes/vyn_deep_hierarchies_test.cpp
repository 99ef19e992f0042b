// Deep class hierarchies through the vyn host: declaring a class, finding its members and
// converting it to a base cost in proportion to the depth (a walk that entered every listed base
// again took time doubling with each level: a chain of 60 would never end).
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynDeepHierarchies = orvel::test::VynTextRun;

TEST_F(VynDeepHierarchies, AChainOfSixtyClassesIsDeclaredAndUsed)
{
    const int depth = 60;
    std::string text = "class C0 { Int32 f0; Int32 m0() { return f0; } }\n";
    for (int i = 1; i < depth; ++i) {
        std::string n = std::to_string(i), b = std::to_string(i - 1);
        text += "class C" + n + " : C" + b + " { Int32 f" + n + "; Int32 m" + n + "() { return f" + n + " + m" + b + "(); } }\n";
    }
    std::string last = std::to_string(depth - 1);
    text += "Int32 base(C0 c) { return c.f0; }\n"
            "C" + last + " c = new C" + last + "; c.f0 = 1; c.f30 = 4; c.f" + last + " = 2;\n"
            "printf(\"%d %d %d\\n\", c.m" + last + "(), base(c), c.nothere);\n";
    Run r = vyn(text);
    EXPECT_NE(r.out.find("member \"nothere\" not found"), std::string::npos) << r.out;
    text.replace(text.find(", c.nothere"), 11, "");
    text.replace(text.find("%d %d %d"), 8, "%d %d");
    expect_output({{text, "7 1\n"}});
}

}  // namespace
