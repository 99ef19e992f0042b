// Conformance of scripts run through the vyn host: directives, macros, declarations and templates.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceDeclarations = orvel::test::VynTextRun;

// #ifdef and #ifndef follow a qualified name through its namespaces: a namespace alone, its member
// after '::' or '.', and a global after a leading '::' are defined; a name that is no member is not.
TEST_F(VynConformanceDeclarations, IfdefFollowsNamespacePaths)
{
    const std::string ns = "namespace N { Int32 x; }\n";
    expect_output({
        {ns + "#ifdef N\nprintf(\"a\\n\");\n#endif\nprintf(\"end\\n\");", "a\nend\n"},
        {ns + "#ifdef N::x\nprintf(\"b\\n\");\n#endif\n#ifdef N.x\nprintf(\"c\\n\");\n#endif", "b\nc\n"},
        {ns + "#ifndef N::x\nprintf(\"d\\n\");\n#else\nprintf(\"e\\n\");\n#endif", "e\n"},
        {ns + "#ifdef N::y\nprintf(\"f\\n\");\n#else\nprintf(\"g\\n\");\n#endif", "g\n"},
        {"Int32 v;\n#ifdef ::v\nprintf(\"h\\n\");\n#endif\n#ifdef nothing\nprintf(\"i\\n\");\n#endif", "h\n"},
    });
}

// A function may not take the name of a global variable, constant or enumeration member of the same
// namespace (the variable was turned into the function); a function of another namespace may.
TEST_F(VynConformanceDeclarations, FunctionsDoNotRedefineDataNames)
{
    expect_report({
        {"Int32 x; void x() {}", "redefinition of 'x' as function is not allowed"},
        {"const k = 1; Int32 k() { return 2; }", "redefinition of 'k' as function is not allowed"},
        {"enum { e }; void e() {}", "redefinition of 'e' as function is not allowed"},
        {"namespace N { Int32 x; void x() {} }", "redefinition of 'N::x' as function is not allowed"},
    });
    expect_output({
        {"namespace N { Int32 x = 3; } void x() { printf(\"gx %d\\n\", N::x); } x();", "gx 3\n"},
    });
}

// A typedef may name an existing alias again only for the same type (or, for a built-in type, a
// related one): another type is a redefinition.
TEST_F(VynConformanceDeclarations, TypedefRedefinesOnlyWithTheSameType)
{
    expect_report({
        {"typedef Int32 T; typedef Float T;", "redefinition of identifier \"T\""},
        {"class A {}; class B {}; typedef A T; typedef B T;", "redefinition of identifier \"T\""},
    });
    expect_output({
        {"typedef Int32 T; typedef Int32 T; T v = 4; printf(\"%d\\n\", v);", "4\n"},
        {"#pragma can_redef(2)\ntypedef Int32 T; typedef Float T; T w = 2.5F; printf(\"%r\\n\", w);", "2.500000\n"},
    });
}

}  // namespace
