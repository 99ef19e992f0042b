// The file classes of the io module: declared fields, open and close without warnings, binary and
// text round trips, the error state.
#include "tests/vyn/host/vyn_text_run.h"

namespace orvel::test {
namespace {

class VynIoFiles : public VynTextRun {};

// Every text also proves that open, close and ferrno are declared: an undeclared call prints a
// warning, which the exact output would show.
TEST_F(VynIoFiles, FileClassesReadWriteAndReportErrors)
{
    expect_output({
        {"using io; SysFile f = fopen(\"a.bin\", \"wb\"); f << 5 << \"hi\"; fclose(f);"
         "BinFile g = fopen(\"a.bin\", \"rb\"); Int32 n = 0; String s = \"\"; g >> n >> s;"
         "printf(\"%d %s\\n\", n, s); printf(\"%d\\n\", ferrno(g)); fclose(g);",
         "5 hi\n0\n"},
        {"using io; BinFile f = fopen(\"e.bin\", \"wb\"); f << \"\"; fclose(f);"
         "BinFile g = fopen(\"e.bin\", \"rb\"); String s = \"x\"; g >> s; printf(\"[%s] %d\\n\", s, s.size()); fclose(g);",
         "[] 0\n"},
        {"using io; TextFile t = fopen(\"b.txt\", \"w\"); t << \"line one\" << endl; fclose(t);"
         "TextFile r = fopen(\"b.txt\", \"r\"); String l = \"\"; r >> l; fclose(r); printf(\"[%s]\\n\", l);",
         "[line one]\n"},
        {"using io; TextFile m = fopen(\"missing.txt\", \"r\"); printf(\"%d\\n\", m.err_no);"
         "printf(\"%d\\n\", ferrno(m)); printf(\"%d\\n\", ferrno(m));",
         "-17\n-17\n0\n"},
        {"using io; BinFile f = fopen(\"c.bin\", \"wb\"); printf(\"%s %d\\n\", f.name, (f.mode & BIN) != 0);"
         "printf(\"%d\\n\", f.h != 0); fclose(f);",
         "c.bin -1\n-1\n"},
        {"using io; BinFile f = fopen(\"nodir/c.bin\", \"wb\"); printf(\"%d\\n\", ferrno(f));", "-18\n"},
        // The methods open into an object of the script's own and close without releasing it.
        {"using io; SysFile f = new SysFile(); f.open(\"m.bin\", \"wb\"); f << 7; printf(\"%d\\n\", f.ftell()); f.close();"
         "BinFile g = new BinFile(); g.open(\"m.bin\", READ | BIN); Int32 n = 0; g >> n; printf(\"%d %s\\n\", n, g.name);"
         "printf(\"%d\\n\", g.ferrno()); g >> n; printf(\"%d\\n\", g.ferrno()); g.close(); printf(\"%d\\n\", g.h);"
         "TextFile t = new TextFile(); t.open(\"missing.txt\", \"r\"); printf(\"%d\\n\", t.ferrno());",
         "4\n7 m.bin\n0\n-1\n0\n-17\n"},
    });
}

// Derived file classes keep the binary operators; a plain class is no file.
TEST_F(VynIoFiles, OnlyFileClassesTakeFileOperators)
{
    expect_output({{"using io; MemFile m = NULL; SysMemFile s = NULL; printf(\"ok\\n\");", "ok\n"}});
    expect_report({{"using io; class P { Int32 k; }; P p = new P(); p << 5;", "error"}});
}

}  // namespace
}  // namespace orvel::test
