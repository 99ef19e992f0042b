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

}  // namespace
