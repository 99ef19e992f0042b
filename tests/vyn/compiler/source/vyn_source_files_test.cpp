// Source files run through the vyn host: line ends, a missing last line end, an empty file, a NUL
// byte, long lines, and included files (twice, by a name without extension, from the includer's
// folder, missing, in a cycle, ending inside a literal or a comment).
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynSourceFiles = orvel::test::VynTextRun;

TEST_F(VynSourceFiles, FileFormsReadToTheirEnd)
{
    const std::string long_text(5000, 'a');
    struct Case {
        const char* name;
        std::string text;
        std::string out;
    } cases[] = {
        {"crlf.vyn", "printf(\"one\\n\");\r\nInt32 x = 2;\r\nprintf(\"%d\\n\", x);\r\n", "one\n2\n"},
        {"nolf.vyn", "printf(\"no line end\\n\");", "no line end\n"},
        {"empty.vyn", "", ""},
        {"blank.vyn", "\n\r\n\n", ""},
        // A NUL byte ends the file's text.
        {"nul.vyn", std::string("printf(\"a\\n\");\0printf(\"b\\n\");\n", 30), "a\n"},
        {"long.vyn", "printf(\"" + long_text + "\\n\"); printf(\"end\\n\");\n", long_text + "\nend\n"},
    };
    for (const Case& c : cases) {
        write(c.name, c.text);
        Run r = vyn_args(c.name);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

TEST_F(VynSourceFiles, ErrorsNameTheFileAndLine)
{
    write("crlf.vyn", "Int32 a;\r\n\r\n)\r\n");
    write("lf.vyn", "Int32 a;\n\n)\n");
    for (const char* name : {"crlf.vyn", "lf.vyn"}) {
        Run r = vyn_args(name);
        EXPECT_NE(r.out.find(std::string(name) + "(3) : error C0136: unexpected ')'"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "result -136\n");
        EXPECT_EQ(r.status, 1);
    }
}

// A report from the text of a template's instance, compiled on its own, names the file and line
// where the instance was asked for, at the top, in a body and in an included file.
TEST_F(VynSourceFiles, TemplateInstanceReportsNameTheUsingLine)
{
    const std::string box = "template <T> class Box { T v; };\n";
    write("inc.vyn", box + "void f() { Box<Nope> b; }\n");
    struct Case {
        std::string text;
        const char* report;
    } cases[] = {
        {box + "Int32 a;\nBox<Nope> b;\n", "m.vyn(3) : error C0122: incorrect usage of word \"v\"\nBox<Nope> b;"},
        {box + "\nvoid f() { Box<Nope> b; }\n", "m.vyn(3) : error C0122: incorrect usage of word \"v\"\nvoid f()"},
        {"Int32 a;\n#include \"inc.vyn\"\n", "inc.vyn(2) : error C0122: incorrect usage of word \"v\"\nvoid f()"},
        {"template <T> T fnc tw(T x) { return x; }\n\ntw<Nope>(1);\n", "m.vyn(3) : error C0133: expected ')'\ntw<Nope>(1);"},
    };
    for (const Case& c : cases) {
        write("m.vyn", c.text);
        Run r = vyn_args("m.vyn");
        EXPECT_NE(r.out.find(c.report), std::string::npos) << c.text << "\n" << r.out;
        EXPECT_EQ(r.status, 1) << c.text;
    }
}

// A report made once a directive's line has been read to its end names that line and shows it,
// with debug information or without, in the main file and in an included one.
TEST_F(VynSourceFiles, DirectiveReportsNameTheDirectiveLine)
{
    write("inner.vyn", "Int32 i;\n#include \"none.vyn\"\n");
    struct Case {
        const char* text;
        const char* report;
    } cases[] = {
        {"Int32 a;\n#include \"none.vyn\"\nInt32 b;\n", "m.vyn(2) : error C0101: include file \"none.vyn\" not found\n#include"},
        {"#pragma debug(on)\n#include \"none.vyn\"\nInt32 b;\n", "m.vyn(2) : error C0101: include file \"none.vyn\" not found\n#include"},
        {"Int32 a;\n#include \"inner.vyn\"\nInt32 b;\n", "inner.vyn(2) : error C0101: include file \"none.vyn\" not found\n#include"},
        {"Int32 a;\n#include 5\nInt32 b;\n", "m.vyn(2) : error C0101: expecting string expression in #include or #import\n#include"},
        {"Int32 a;\n#option debug(bad)\nInt32 b;\n", "m.vyn(2) : error C0101: illegal argument \"bad\" for option \"debug\"\n#option"},
        {"Int32 a;\n#pragma mem_area xx\nInt32 b;\n", "m.vyn(2) : warning W0001: pragma \"mem_area\": argument must be"},
        // A line end that is not a directive's is counted as before.
        {"Int32 a;\nInt32 b = 1\nInt32 c;\n", "m.vyn(3) : error C0101: redefinition of type identifier"},
    };
    for (const Case& c : cases) {
        write("m.vyn", c.text);
        Run r = vyn_args("m.vyn");
        EXPECT_NE(r.out.find(c.report), std::string::npos) << c.text << "\n" << r.out;
    }
}

TEST_F(VynSourceFiles, IncludedFiles)
{
    std::filesystem::create_directory(scratch_ / "sub");
    write("inc.vyn", "printf(\"inc\\n\");\n");
    write("x.txt.vyn", "printf(\"x.txt.vyn\\n\");\n");
    write("sub/sib.vyn", "printf(\"sib\\n\");\n");
    write("sub/s.vyn", "#include \"sib\"\n");
    struct Case {
        const char* text;
        const char* out;
    } cases[] = {
        // Each inclusion runs the file again.
        {"#include \"inc.vyn\"\n#include \"inc.vyn\"\nprintf(\"main\\n\");\n", "inc\ninc\nmain\n"},
        {"#include \"inc\"\n", "inc\n"},
        {"#include <inc>\n", "inc\n"},
        {"#include \"./sub/../inc.vyn\"\n", "inc\n"},
        // The includer's folder is searched; it stays searched afterwards.
        {"#include \"sub/s\"\n#include \"sib\"\n", "sib\nsib\n"},
    };
    for (const Case& c : cases) {
        write("m.vyn", c.text);
        Run r = vyn_args("m.vyn");
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.err, "") << c.text;
        EXPECT_EQ(r.status, 0) << c.text;
    }
}

TEST_F(VynSourceFiles, IncludeFailures)
{
    write("c1.vyn", "#include \"c2.vyn\"\n");
    write("c2.vyn", "#include \"c1.vyn\"\n");
    write("quote.vyn", "printf(\"open\n");
    write("comment.vyn", "/* open\n");
    write("x.txt.vyn", "printf(\"x\\n\");\n");
    struct Case {
        const char* text;
        const char* report;
        const char* err;
    } cases[] = {
        // A name with an extension is not extended.
        {"#include \"x.txt\"\n", "error C0101: include file \"x.txt\" not found", "result -101\n"},
        {"#include \"none.vyn\"\nprintf(\"after\\n\");\n", "error C0101: include file \"none.vyn\" not found",
         "result -101\n"},
        {"#include \"c1.vyn\"\n", "error C0101: include files nested too deeply (64 levels), \"c",
         "result -101\n"},
        {"#include \"quote.vyn\"\n", "quote.vyn(2) : error C0156: end of file in open quotes", "result -156\n"},
        {"#include \"comment.vyn\"\n", "comment.vyn(2) : error C0155: end of file in open comment", "result -155\n"},
    };
    for (const Case& c : cases) {
        write("m.vyn", c.text);
        Run r = vyn_args("m.vyn");
        EXPECT_NE(r.out.find(c.report), std::string::npos) << c.text << "\n" << r.out;
        EXPECT_EQ(r.out.find("after\n"), std::string::npos) << c.text;
        EXPECT_EQ(r.err, c.err) << c.text;
        EXPECT_EQ(r.status, 1) << c.text;
    }
}

}  // namespace
