// Conformance of the system and file words through the vyn host: truth values of the io module's
// natives, several time texts in one statement, file objects used after their close released them
// and values that are no file objects given to the file words, log_printf and the "print" pragma.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceSystem2 = orvel::test::VynTextRun;

// exist gives a script Bool: true compares equal to true and its negation is false, as a
// comparison's result does.
TEST_F(VynConformanceSystem2, ExistGivesAScriptTruthValue)
{
    write("here.txt", "x\n");
    expect_output({
        {"using io; printf(\"%d %d\\n\", exist(\"here.txt\"), exist(\"missing.txt\"));", "-1 0\n"},
        {"using io; printf(\"%d %d\\n\", exist(\"here.txt\") == true, exist(\"missing.txt\") == false);", "-1 -1\n"},
        {"using io; Bool b = exist(\"here.txt\"); if (b == true) printf(\"yes\\n\"); else printf(\"no\\n\");", "yes\n"},
        {"using io; printf(\"%d\\n\", !exist(\"here.txt\"));", "0\n"},
    });
}

// Each time text keeps its own characters: several of them as the arguments of one printf, in
// a function and at top level.
TEST_F(VynConformanceSystem2, TimeTextsOfOneStatementStayApart)
{
    expect_output({
        {"printf(\"%s|%s|%s\\n\", time_str(0), time_str(60001), time_str(1001));",
         "time - 0 msecs|time - 1 min|time - 1 sec 1 msec\n"},
        {"void f() { CString a = time_str(1500); CString b = time_str(3723456); printf(\"%s|%s\\n\", a, b); } f();",
         "time - 1 sec 500 msecs|time - 1 hour 2 mins 3 secs\n"},
    });
}

// fclose releases the object fopen made: closing it again does nothing, writing to it is a NULL
// file, and a file opened after it is not disturbed (the second close read freed fields and
// crashed).
TEST_F(VynConformanceSystem2, FilesReleasedByTheirCloseAreNone)
{
    expect_output({
        {"using io; TextFile f = fopen(\"a.txt\", \"w\"); f << \"one\" << endl; fclose(f); fclose(f);"
         "printf(\"%d\\n\", ferrno(f));",
         "-17\n"},
        {"using io; TextFile f = fopen(\"a.txt\", \"w\"); fclose(f); TextFile g = fopen(\"b.txt\", \"w\"); fclose(f);"
         "g << \"two\" << endl; fclose(g); TextFile r = fopen(\"b.txt\", \"r\"); String s; r >> s; printf(\"%s\\n\", s); fclose(r);",
         "two\n"},
        {"using io; BinFile f = fopen(\"c.bin\", \"wb\"); fclose(f); printf(\"%d\\n\", ftell(f)); fclose(f); printf(\"ok\\n\");",
         "-1\nok\n"},
    });
    expect_report({
        {"using io; TextFile f = fopen(\"a.txt\", \"w\"); fclose(f); f << \"x\";", "error C0141: output file is NULL"},
        {"using io; BinFile f = fopen(\"c.bin\", \"wb\"); f << 5; fclose(f); BinFile g = f; Int32 n; g >> n;",
         "error C0142: input file is NULL"},
    });
}

// A text, a number or an object of another class given to the file words is no file: ferrno
// gives -17, ftell -1, fclose does nothing, the transfer operators report a NULL file; the
// words read and wrote through it (a wild address crashed the process).
TEST_F(VynConformanceSystem2, ValuesThatAreNoFilesAreNone)
{
    expect_output({
        {"using io; printf(\"%d %d\\n\", ferrno(\"abc\"), ftell(\"abc\"));", "-17 -1\n"},
        {"using io; printf(\"%d\\n\", ferrno(0x7000000)); fclose(0x7000000); printf(\"ok\\n\");", "-17\nok\n"},
        {"using io; class P { Int32 a; Int32 b; Int32 c; Int32 d; Int32 e; }; P p = new P(); p.a = 77; fclose(p);"
         "printf(\"%d %d %d\\n\", ferrno(p), ftell(p), p.a);",
         "-17 -1 77\n"},
        // Objects of a class derived from a file class stay files.
        {"using io; class Log : BinFile { Int32 k; }; Log f = new Log(); f.open(\"e.bin\", \"wb\"); f << 6;"
         "printf(\"%d %d\\n\", ftell(f), ferrno(f)); f.close();",
         "4 0\n"},
    });
    expect_report({
        {"using io; Univ u = 0x7000000; BinFile f = u; f << 5;", "error C0141: output file is NULL"},
        {"using io; Univ u = \"text\"; TextFile f = u; Int32 n; f >> n;", "error C0142: input file is NULL"},
    });
}

// log_printf writes the user log while the "print" pragma has its "log" bit, which it has by
// default (it wrote nothing at all); "off" stops it, the other printing words go on.
TEST_F(VynConformanceSystem2, LogPrintfFollowsThePrintPragma)
{
    const struct {
        const char* text;
        const char* log;
    } cases[] = {
        {"log_printf(\"a %d\\n\", 1); printf(\"out\\n\");", "a 1\n"},
        {"#pragma print(off)\nlog_printf(\"a %d\\n\", 1); dbg_printf(\"b\\n\");", "b\n"},
        {"#pragma print(off)\nlog_printf(\"a\\n\");\n#pragma print(log)\nlog_printf(\"c\\n\");", "c\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.out;
        EXPECT_EQ(orvel::test::read_file(scratch_.path / "vyn_usr.log"), c.log) << c.text;
    }
}

}  // namespace
