// try and catch through the vyn host: the formal lists of catch clauses and the code they compile.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynTryCatch = orvel::test::VynTextRun;

// A catch argument without a written type is read as an untyped parameter is: it takes the default
// type, with the parameter's warning. It catches what an untyped value throws and lets any other
// type go on to the next clause or the enclosing try.
TEST_F(VynTryCatch, AnArgumentWithoutATypeTakesTheDefaultType)
{
    const char* const warned = "warning W0001: in g undefined type of arg 1 (\"a\")\n"
                               "warning W0001: in g undefined type of arg 1 (\"e\")\n";
    expect_output({
        {"void g(a) { try { throw a; } catch (String s) { printf(\"S\\n\"); } catch (e) { printf(\"e %d\\n\", e + 1); } } g(3);",
         std::string(warned) + "e 4\n"},
        {"void g(a) { try { try { throw 5; } catch (e) { printf(\"no\\n\"); } } catch (Int32 i) { printf(\"I %d\\n\", i); } "
         "try { throw a; } catch (e) { printf(\"e %d\\n\", e); } } g(7);",
         std::string(warned) + "warning W0001: in g undefined type of arg 1 (\"e\")\nI 5\ne 7\n"},
    });
    expect_report({
        {"void f() { try { } catch (int) { } } f();", "expected identifier, found \")\""},
        {"void f() { try { } catch (e, h) { } } f();", "catch() must have one argument"},
    });
}

// A clause's body shares the clause's block: a local of the argument's name there is a second
// one (also after the body's first statement); a block inside the body may have its own.
TEST_F(VynTryCatch, TheBodyOfAClauseSharesTheArgumentsBlock)
{
    expect_report({
        {"void f() { try { } catch (int e) { int e; } }", "identifier \"e\" is already defined in local block of f"},
        {"void f() { try { } catch (int e) { printf(\"%d\", e); int k; int e; } }",
         "identifier \"e\" is already defined in local block of f"},
    });
    expect_output({
        {"void f() { try { throw 3; } catch (int e) { int k = e; { int e = 4; printf(\"%d %d\\n\", k, e); } } "
         "try { throw 5; } catch (...) { int e = 6; printf(\"%d\\n\", e); } } f();",
         "3 4\n6\n"},
    });
}

// A typed clause's block holds its argument: its entry is traced as every block's is, beside its
// exit; a catch-all takes no argument and opens no block.
TEST_F(VynTryCatch, ATypedClauseTracesItsBlock)
{
    Run r = vyn("#pragma pr_pcode(1)\nvoid f() { try { throw 1; } catch (String s) { } catch (...) { } } f();");
    EXPECT_NE(r.out.find("$TRY_END 1\n$BLK_ENTER 1 0 1\n$BLK_EXIT 1\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("$BLK_ENTER", r.out.find("$BLK_EXIT")), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
}

}  // namespace
