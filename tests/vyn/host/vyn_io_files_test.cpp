// The file classes of the io module: declared fields, open and close without warnings, binary and
// text round trips, the error state.
#include <string>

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

// A memory file grows from empty, hands out its buffer, and opens again over that buffer for
// reading and writing (a write past the buffer's end is -20).
TEST_F(VynIoFiles, MemoryFilesOpenOverABuffer)
{
    expect_output({
        {"using io; MemFile m = new MemFile(); m.open(); m << 7 << \"hi\"; UInt32 n = m.ftell(); Ptr b = m.mem_io_buf();"
         "m.close(); printf(\"%d\\n\", n); MemFile r = new MemFile(); r.open(b, n); Int32 x = 0; String s = \"\";"
         "r >> x >> s; printf(\"%d %s %d\\n\", x, s, r.ferrno()); r.close(); mem_io_free_buf(b);",
         "18\n7 hi 0\n"},
        {"using io; MemFile m = new MemFile(); m.open(); m << 7 << 8; UInt32 n = m.ftell(); Ptr b = m.mem_io_buf(); m.close();"
         "MemFile w = new MemFile(); w.open(b, n); w << 9; printf(\"%d\\n\", w.ferrno()); w << 10 << 11;"
         "printf(\"%d\\n\", w.ferrno()); w.close(); MemFile r = new MemFile(); r.open(b, n); Int32 x = 0; Int32 y = 0;"
         "r >> x >> y; printf(\"%d %d\\n\", x, y); r >> x; printf(\"%d\\n\", r.ferrno()); r.close(); mem_io_free_buf(b);",
         "0\n-20\n9 10\n-1\n"},
        // APPEND starts at the buffer's end and grows it.
        {"using io; MemFile m = new MemFile(); m.open(); m << 7; UInt32 n = m.ftell(); Ptr b = m.mem_io_buf(); m.close();"
         "MemFile a = new MemFile(); a.open(b, n, APPEND); a << 8; UInt32 k = a.ftell(); Ptr c = a.mem_io_buf(); a.close();"
         "MemFile r = new MemFile(); r.open(c, k); Int32 x = 0; Int32 y = 0; r >> x >> y; printf(\"%d %d %d\\n\", k, x, y);"
         "r.close(); mem_io_free_buf(c);",
         "12 7 8\n"},
        // A buffer that is not there, or shorter than the length given, fails the open.
        {"#pragma warn(off)\nusing io; MemFile r = new MemFile(); Ptr b = 0x200000; r.open(b, 100); Int32 x = 5; r >> x;"
         "printf(\"%d %d\\n\", r.ferrno(), x); MemFile a = new MemFile(); a.open(b, 100, APPEND); printf(\"%d\\n\", a.ferrno());"
         "MemFile m = new MemFile(); m.open(); Ptr c = m.mem_io_buf(); MemFile w = new MemFile(); w.open(c, 0x7FFFFFF0);"
         "printf(\"%d\\n\", w.ferrno()); m.close(); mem_io_free_buf(c);",
         "-17 5\n-18\n-17\n"},
    });
}

// Only a buffer that mem_io_buf handed out, and only once, is freed; anything else is reported.
TEST_F(VynIoFiles, OnlyAHandedOutBufferIsFreed)
{
    expect_output({{"using io; mem_io_free_buf(NULL); printf(\"ok\\n\");", "ok\n"}});
    expect_report({
        {"using io; mem_io_free_buf(0x200000);", "access to bad or deleted object (0x00200000)"},
        {"using io; Int32[] a = {1, 2}; mem_io_free_buf(a);", "access to bad or deleted object"},
        {"using io; MemFile m = new MemFile(); m.open(); m << 7; Ptr b = m.mem_io_buf(); m.close(); mem_io_free_buf(b);"
         "printf(\"freed\\n\"); mem_io_free_buf(b);",
         "freed\n"},
        // Reopened to grow, the stream owns the buffer and hands out another one.
        {"using io; MemFile m = new MemFile(); m.open(); m << 7; UInt32 n = m.ftell(); Ptr b = m.mem_io_buf(); m.close();"
         "MemFile a = new MemFile(); a.open(b, n, APPEND); a << 8; Ptr c = a.mem_io_buf(); a.close(); mem_io_free_buf(c);"
         "printf(\"freed\\n\"); mem_io_free_buf(b);",
         "access to bad or deleted object"},
    });
}

// Deleting a file object made by `new` closes its file (the data reach the disk), for the io
// classes and a script class derived from one; a memory file's stream goes with it.
TEST_F(VynIoFiles, DeletingNewFileObjectsClosesThem)
{
    expect_output({
        {"using io; SysFile f = new SysFile(); f.open(\"d.bin\", \"wb\"); f << 5; delete f;"
         "BinFile g = fopen(\"d.bin\", \"rb\"); Int32 n = 0; g >> n; printf(\"%d %d\\n\", n, ferrno(g)); fclose(g);",
         "5 0\n"},
        {"using io; class Log : BinFile { Int32 k; }; Log f = new Log(); f.open(\"e.bin\", \"wb\"); f << 6; delete f;"
         "BinFile g = fopen(\"e.bin\", \"rb\"); Int32 n = 0; g >> n; printf(\"%d %d\\n\", n, ferrno(g)); fclose(g);",
         "6 0\n"},
        {"using io; TextFile t = new TextFile(); t.open(\"t.txt\", \"w\"); t << \"abc\" << endl; delete t;"
         "TextFile r = fopen(\"t.txt\", \"r\"); String l = \"\"; r >> l; printf(\"[%s]\\n\", l); fclose(r);",
         "[abc]\n"},
    });
    // 100 memory files of 2000 bytes each, deleted: the heap grows by no more than for objects of
    // a plain class of the same size made in the same loops.
    Run files = vyn("using io; MemFile p = NULL; UInt32 a = mem_total(); for (Int32 i = 0; i < 100; i++) { p = new MemFile();"
                    "p.open(); for (Int32 j = 0; j < 500; j++) { p << j; } delete p; } printf(\"%d\\n\", mem_total() - a);");
    Run plain = vyn("class Q { Int32 a; Int32 b; Int32 c; Int32 d; Int32 e; }; Q p = NULL; Int32 k = 0; UInt32 a = mem_total();"
                    "for (Int32 i = 0; i < 100; i++) { p = new Q(); for (Int32 j = 0; j < 500; j++) { k = j; } delete p; }"
                    "printf(\"%d\\n\", mem_total() - a);");
    ASSERT_EQ(files.status, 0) << files.out;
    ASSERT_EQ(plain.status, 0) << plain.out;
    EXPECT_LT(std::stol(files.out), std::stol(plain.out) + 1000) << files.out << " " << plain.out;
}

// Text reads from the standard input: a number stops at the character after it and leaves it
// unread, so a String read next starts with it (a blank is kept, a line end gives an empty String);
// a String that starts with a double quote runs to the next one; a value too wide for its type is
// -70 and leaves the variable as it was.
TEST_F(VynIoFiles, TextReadsFromTheStandardInput)
{
    struct Case {
        const char* input;
        const char* text;
        const char* out;
    };
    const Case cases[] = {
        {"42 hello\n", "Int32 x; String s; cin >> x >> s; printf(\"[%d][%s]\\n\", x, s);", "[42][ hello]\n"},
        {"42\nhello\n", "Int32 x; String s; String t; cin >> x >> s >> t; printf(\"[%d][%s][%s]\\n\", x, s, t);",
         "[42][][hello]\n"},
        {"\"a b\" c\r\nd\n", "String s; String t; String u; cin >> s >> t >> u; printf(\"[%s][%s][%s]\\n\", s, t, u);",
         "[a b][ c][d]\n"},
        {"300 -5 x\n", "using io; Int8 a = 1; Int8 b = 2; cin >> a; Int32 e = ferrno(cin); cin >> b; printf(\"%d %d %d\\n\", a, b, e);",
         "1 -5 -70\n"},
    };
    for (const Case& c : cases) {
        write("in.txt", c.input);
        write("t.txt", c.text);
        Run r = vyn_args("-e \"$(cat t.txt)\" < in.txt");
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.err, "") << c.text;
        EXPECT_EQ(r.status, 0) << c.text;
    }
}

// Elements that refer to objects are written as addresses, which mean nothing when read back: an
// array of them is refused on reading (-19) and the destination stays empty; arrays of values
// still round-trip.
TEST_F(VynIoFiles, ArraysOfReferencesAreNotReadBack)
{
    expect_output({
        {"using io; String[] a = new String[]; a[0] = \"x\"; a[1] = \"yy\"; BinFile f = fopen(\"s.bin\", \"wb\"); f << a; fclose(f);"
         "String[] b = new String[]; BinFile g = fopen(\"s.bin\", \"rb\"); g >> b; Int32 e = ferrno(g); printf(\"%d %d\\n\", e, b.size());",
         "-19 0\n"},
        {"using io; class P { Int32 k; }; P[] a = new P[]; a[0] = new P(); BinFile f = fopen(\"p.bin\", \"wb\"); f << a; fclose(f);"
         "P[] b = new P[]; BinFile g = fopen(\"p.bin\", \"rb\"); g >> b; Int32 e = ferrno(g); printf(\"%d %d\\n\", e, b.size());",
         "-19 0\n"},
        {"using io; Int16[] a = new Int16[]; a[0] = 1; a[2] = -3; Double c[2] = {1.5, -2}; BinFile f = fopen(\"n.bin\", \"wb\"); f << a << c; fclose(f);"
         "Int16[] b = new Int16[]; Double d[2]; BinFile g = fopen(\"n.bin\", \"rb\"); g >> b >> d; Int32 e = ferrno(g);"
         "printf(\"%d %d %d %d %d\\n\", e, b.size(), b[0], b[2], Int32(d[1]));",
         "0 3 1 -3 -2\n"},
    });
}

// Derived file classes keep the binary operators; a plain class is no file.
TEST_F(VynIoFiles, OnlyFileClassesTakeFileOperators)
{
    expect_output({{"using io; MemFile m = NULL; SysMemFile s = NULL; printf(\"ok\\n\");", "ok\n"}});
    expect_report({{"using io; class P { Int32 k; }; P p = new P(); p << 5;", "error"}});
}

// Opening into a value that is no file object is the NULL pointer error, which a try block catches.
TEST_F(VynIoFiles, OpeningIntoAnObjectOfNoFileIsAnError)
{
    expect_report({
        {"using io; String s = \"x\"; obj_fopen_md(s, \"o.txt\", WRITE | CREATE);", "NULL pointer"},
        {"using io; Int32[] a = {1}; obj_fopen(a, \"o.txt\", \"r\");", "NULL pointer"},
        {"using io; obj_fopen_md(1234567, \"o.txt\", READ);", "NULL pointer"},
    });
    expect_output({
        {"using io; void f() { String s = \"x\"; try { obj_fopen(s, \"o.txt\", \"w\"); } catch (Int32 e) { printf(\"caught %d\\n\", e); }"
         "printf(\"%s\\n\", s); } f();",
         "caught -69\nx\n"},
    });
}

}  // namespace
}  // namespace orvel::test
