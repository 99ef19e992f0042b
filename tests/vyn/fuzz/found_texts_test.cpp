// Texts that once ended the process, hung, or left the compiler broken for the next text (most
// found by feeding it mutated scripts): each ends in a compile or run-time error, and the fixed
// program compiled next gives its own output, with a restart of the script system in between and
// without one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vyn/fuzz/fuzz_runner.h"

namespace orvel::fuzz {

namespace {

const std::vector<std::string> kTexts = {
    // A task routine that is no function, and a task made from what exec leaves.
    "Task t = new Task(7); exec t;",
    "Task t = new Task(\"abc\"); exec t;",
    "Task t = new Task; Task u = new Task(exec t);",
    // Table keys of two cells, in indexing and in "in".
    "Table t = new Table; t[1.5] = 3;",
    "Table t = new Table; t[8446744073709552] = 3;",
    "Table t = new Table; t[1] = 1; printf(\"%d\\n\", 2. in t);",
    "Int64 k = 1; Table t = new Table; t[1] = 1; printf(\"%d\\n\", k in t);",
    // Task and file handles indexed as arrays (the element wrote over the runtime's records).
    "Task t = Task::current(); t[1.5] = 3;",
    "cout[0] = 1;",
    "class J : Task { Int32 n; } J j = new J; j[2] = 1;",
    // ... and through a Univ, whose index is worked out at run time.
    "Univ u = Task::current(); u[1.5] = 3;",
    "Univ u = Task::current(); printf(\"%d\\n\", u[1]);",
    "Univ u = cout; u[0] = 1;",
    // Methods called through their class's name, a native one and a script one.
    "using io; String s = \"x\"; MemFile.open(s, 1);",
    "Table.find(1);",
    // A template whose header was read only in part.
    "template <T> 0 fnc tm({} tm<I>",
    // Forward references made in a loop's step, whose code moves after the body.
    "Double d() { Double t = 0; for (int i = 1; i <= 3; i+\xAB) { t += i; } return t; 12\\\n34; printf(\"%d\\n\", y); deep",
    // Directives: a failing condition, a condition that is no expression, skipped text to the end
    // after a directive line, a macro in its own expansion.
    "#if 1/0\n#endif\n",
    "#define L 1\n#if=\n#endif\n",
    "#pragma nope\n#if 0\nprintf(\"x\");\n",
    "#if 0#elif G#if 0\n#elif G { A };\n#elif G { A };",
    "#define A 1, A\nprintf(\"%d\\n\", A);",
    // Bodies and declarations cut short or broken.
    "Double r() { return (; }",
    "void f() { Int64 l = typeof; }",
    "class K { Int32 a;",
    "void g(Int32 a, ",
    "printf(\"a\\n\"",
    "void h() { k(); } void k() { ",
    // Keywords and punctuation where a name belongs; a failed function's name.
    "class class C { void f() { } }",
    "Int32 fnc () { return 1; }",
    "int int(f 7) { ret",
    "void String() { t]hrow -7; }",
    // Runtime words reached by their "$" names with values that are no tables or rectangles.
    "Int64[] a = {1, - $TblFind 2, 3};",
    "using console; buf_print(0, 0, reg_overlap \"%3000d\", 1);",
    // A table constructor's word handed a type record (it took the record for a table and wrote
    // its buckets over the record's kind).
    "Int32[String] ts = {\"ab\", $TblLenCtor};",
    // A typeof value as an assignment's target (the store wrote over the String type record).
    "Double d = 1; String s = \"x\"; printf(\"%d %d %d\\n\", typeof d == Double, typeof s = String, 7);",
    // An inline function (no frame) recursing through its own name as an assignment's target: a
    // cell a level, the data stack ran past its end over the dictionary's records.
    "int n = 2; inline void up() { up = n + 1; } up()f1 n",
    // A suspend as the run count of another leaves it none.
    "void job(Int a) { suspend suspend; } Task t = new Task(&job, 3); exec t; exec t; exec t;",
    "void job(Int a) { suspend glob suspend; } Task t = new Task(&job, 3); exec t; exec t;",
    // A namespace left current with a variable named as the fixed program's catch parameter.
    "namespace Q, c = -2; printf(\"%d\\n\", c",
    // A fixed array of 170 MB in a block (a heap region of its own), then a broken declaration.
    "{ Int32 a[44444444]; UInt8\3338] b; a[3] = 1; printf(\"%d\\n\", a[3]); }",
    // A top-level loop with nothing to run: ended at its time as `exit` ends it (result 3).
    "loop { } nosuch; brep { } nosuch; brak break",
    // Membership in a value that is no container: its kind is probed, under a sanitizer too.
    "void f() { Double z = 2.5; Int8 c = -1; Float g = 0.5; printf(\"%d %d %d\\n\", d in 1..3, c in -2..0, g in 1.2); } f();",
    // A word that leaves nothing named alone as an operand, in a loop's step (it took a cell
    // per round from beyond the stack).
    "int s = 0; for (int i = 0; i < 10; i+log_mem_stat) { if (i % 3) s += i; } printf(\"%d\\n\", s);",
    // A machine word taking cells named alone under "nameof" and "in" (it took the name cell).
    "printf(\"%s %s\\n\",  \tnt32, nameof attach;",
    "Rest32 r = {1, 2, 3}; printf(\"%d %d\\n\", 2 2 in  attach r, 7 in r);",
    // Top-level statements taking cells the data stack does not hold.
    " pop ",
    "-",
    "A- ",
    " rand #if if (1)\nprintf(\"yes\\n\");\n#endif\n",
    "namespace N { namespace M { Int32 z = 5; Int32 f() { return 7; }! } } ",
    // A string literal in a declaration's class path (it named the member operator ".").
    "extern Bool ::\".\"::add(private Univ key,private strong Univ el) new $TblAdd;",
    // ... after a name and '::', and as the name of a renaming clause.
    "Univ Bool ::\".\"::add(private extern key1private strong Univ el) new $TblAdd;",
    "extern void f() new \".\";",
    // A write to a call's String result (its value was taken for a variable's address).
    "String g() { return 7\"r\"; } g() << 5; priZntf(\"afte'\\n\");",
    // A class template named by a brace (it made "{" an identifier).
    "template <A, B> class { Pair A first; B second; B geeeet() { return second; } }; ",
    // A machine error in a dynamic array's element inside try, caught; then a failing one.
    "void f() { int[] none; try { none[0] = 5; } catch (...) { } none[1] = 2; } f();",
    // A function named as a top-level block's local, its body failing: the block's end freed the
    // name the function still held.
    "{ Int32 g() { Int32 x = 2; } Int32 g() { ce",
    "namespace N space N { Int32 g() { Int32 x = 2; } Int32 x = 1; namespace N { Int32 g() { ce N { Int32 x = 2; } } } }",
    // An operator named by punctuation, a keyword or a literal (it made ';' an operator for the
    // texts after it).
    "double op ; (double a, double b) { return a; } printf(\"%g\\n\", 1.0 ; 2.0);",
    "Int32 op while (Int32 a, Int32 b) { return a; }",
    "Int32 op \"+\" (Int32 a, Int32 b) { return a; }",
    // Run-time errors raised by native code the machine called: the unwinding leaves native frames
    // on the machine stack without a return (AddressSanitizer builds met their stale redzones).
    "void f(Int32 j) { Int32 a[4]; a[j] = a[1]; } f(3); f(4);",
    "Int32 a[4]; Int32 j = 4; a[j] = 1;",
    // #undef of the name of the function being compiled, the text ending in its body.
    "void undef_me() { Univ o = 5; #undef undef_me();",
    // A namespace named by a string of punctuation (every later ',' read as the namespace).
    "namespace \",\" { class C { 7u a; } n3 ; } ",
    // A template named by a string of punctuation (it took the member operator '.').
    "template <T> T \".\" (T x) { return x; }",
    // A sequence with an element left out, in a recursion: each call took a cell that was not
    // there, and the report's trace of the last functions read what the stack held past its end.
    "int g(int x, int y = 10) { return(\"%d\\n\", , f()); x * y; } int f() { int a = g(1), b = g(2, 2); return a + b; } "
    "printf(\"%d\\n\", f());",
    // A constructor declared with a native function's name in nested classes, then errors. Last:
    // the catch function it defines takes the reports of the texts after it, as in one script.
    "class O { class I { class J { Int32 v; ctor printf(Int32 x, Int32 y); }; }} catch (String s) { printf(\"S\"); } "
    "catch (Int32 i) { mk(\"I%d\",4i); } } f();",
};

void expect_clean_(FuzzRestart restart)
{
    FuzzOptions options;
    options.restart = restart;
    options.check_successes = 1;
    FuzzReport r = fuzz_texts(kTexts, options, 12);
    for (const FuzzFault& f : r.faults) ADD_FAILURE() << f.kind << " after: " << kTexts[f.index] << "\n" << f.detail;
    for (std::size_t i = 0; i < kTexts.size(); ++i) {
        EXPECT_NE(r.result_of[i], kNoResult) << kTexts[i];
        // The last text's catch function takes its own reports too: that text runs to its end.
        if (i + 1 == kTexts.size()) EXPECT_EQ(r.result_of[i], 0) << kTexts[i];
        else EXPECT_NE(r.result_of[i], 0) << kTexts[i];
    }
}

TEST(FoundTexts, EndInErrorsAndLeaveTheNextTextWhole) { expect_clean_(RESTART_NEEDED); }

TEST(FoundTexts, EndInErrorsAndLeaveTheRestartedSystemWhole) { expect_clean_(RESTART_ALWAYS); }

// Texts that left the compiler broken only for texts after them: each sequence runs in order in
// one process, every text followed by the fixed program, then the system restarts and shuts down.
const std::vector<std::vector<std::string>> kSequences = {
    // A script variant of a built-in operator that takes String + anything: the fixed program's
    // concatenation took it, as a later text's does (the runner restarts after such a text).
    {"int op + (String a,  b) { return b + 1; }         Int32 i = 3; printf(\"%d %d %d\\n\", 2 + 3, i + 4, i * 2 + 1);"},
    // A catch function takes the report of a body the text ends in: the body ends there.
    {"catch (String e) { printf(\"caught\\n\"); } void job() { printf(\"x\\n\"", "Int32 k = 2:", "void f() {;",
     "job();"},
    // ... and of a body the text ends in inside blocks: they close with the body.
    {"catch (String e) { }", "void f() { for (\"int\\n\" \"int\\n\" i = 0; i < 3; i++ { printf(\"%d\",",
     "void g() { for (Int32 i = 0; i < 3; i++) { if (i) { printf(\"%d\", i"},
    // A global that got no storage, or whose renaming names nothing, stays undefined: a for-in
    // over it makes a new variable, as it would had the declaration never been read.
    {"UInt32[666666666] inline x;", "Int32[] a = {3, 1, 4}; for (x in a) { printf(\"%d \", x); }",
     "Int32 yy new nosuch;", "Int32[] b = {5}; for (yy in b) { printf(\"%d \", yy); }",
     "Int32 g2 = 4; UInt32[666666666] inline g2;", "printf(\"%d\\n\", g2);"},
    // A global array larger than the arena can give, then an error: the heap kept its blocks.
    {"Int32 a[444444444];", "(1", "Int32[ \"F\" ] b;", "Int32 c = ;"},
    // Membership of values that are no containers (probed, under a sanitizer too).
    {"String[] a = {\"ab\", \"cd\"};  s = \"c\"; s += \"d\"; printf(\"%d %d %d\\n\", \"cd\" in a, s in a, \"x\" in a);"},
    // A statement that took a missing cell, then a task switch, which moves the data stack.
    {"-;", "void job() { printf(\"job\\n\"); } Task t = new Task(&job); exec t;"},
    // A type name as the argument of "%n" (the count was stored over the Univ type record's kind,
    // and `new` of the fixed program's class was refused after).
    {"printf(\"abb%nc|%d\\n\", 5, 9); printf(\"x%n|%d\\n\" Univ , 0x200000, 8);"},
    // A catch function takes the report of an operand refused inside an assignment.
    {"void catch (CString s) { printf(\"caught\\n\"); return 0; }", "void n() { Int n = = 0; } n();"},
    // A namespace left current with a name made in it that the fixed program's class has as a field.
    {"namespace N Int32 x; v"},
    // A constant whose value is missing at the end of the text (its value was taken from beyond
    // the stack).
    {"const  frob  = "},
    // A namespace named as the fixed program's parameter, its declaration cut short.
    {"namespace n\n", "switch  \"3 \" (1) { default: ; default} ; :"},
    // A catch function takes an error in a top-level block's declarations: the block's scope
    // closes (its names were read from a freed record after it).
    {"catch (String e) { }", "class A { Int32 x; }", "{ Univ u = new A; Int32 w = u.wide(); printf(\"%d\\n\", w); }"},
    // ... an error in a function body's declarations, before more declarators or the text's end:
    // the function and its body's state end with it.
    {"catch (String e) { printf(\"caught\\n\"); }", "void f() { short int *p = &w, *q; qz = p; } f(",
     "void g() { Int32 x = 2; if (x) { Int32 *q; q = &/x", "class K { void m() { Int32 *p = &w, q; } }"},
    // A catch function calling a function whose body holds the error it takes: the call reaches no
    // unfinished body, and the texts after it run.
    {"catch (String e) { if (e != \"\") { prin/f(\"caught\\n\"); return; } return 1; } int f(int a) { return 7n / a; } "
     "f(0); printf(\"after\\n\");",
     "void b(Int n) { Int s = 0; for (Int i = 0; i < n; i++) { s += i; } printf(\"%d\", s); } b(10);"},
    // A template instance named with its arguments in its own body, the call cut short: it was
    // compiled again inside itself, and its word left the chain a loop (the next function made).
    {"template <class T> T fnc twice(T a) { return twice<int>(; } twice<int>(4);", "Int32 side(Int32 v) { return v; }"},
    // ... made inside a function body from a broken argument list: the instance's failure went on
    // to the enclosing compile past the body set aside, so the body's function was not undone and
    // its word stayed in the chain while the next word was made over it (a loop at shutdown).
    {"template <class T> T fnc dbl(T n) { if (n > 10) return n; return dbl<T>(n * 2); } "
     "void f() { printf(\"%d \", dbl<I t32>(3)); }",
     "Univ( = &one;"},
    // ... made inside a function body that fails after it: the reset went back under the instance,
    // whose word stayed in the chain, and the next word was made over it (a loop at shutdown).
    {"template <class T> T fnc dbl(T n) { return n; } void f() { dbl<Int32> d; }",
     "printf(\"%d\\n\", dbl<Int32>(21));", "Int32 side(Int32 v) { return v; }"},
    // A range as an operand of another operator in a loop's condition: each test left its bounds on
    // the data stack, which grew down over the dictionary's name records.
    {"Int64 w = 0; while (42&4967299 .. 4) { w += 1; } \"%d %d %s\\n\" "},
    // A catch function takes the report of a class named as another that is none: no class is made.
    {"catch (String e) { printf(\"[%s]\\n\", e); }", "class A = Nope; printf(\"after\\n\");"},
    // ... of a ')' after a name and '.', the reading going on: the function took the identifier of
    // ')', and every later call read a ')' as one more argument.
    {"void catch (CString s) { printf(\"caught\\n\"); return 0; }", "void f.) { int[] none; } f();"},
    // ... of a loop cut short inside another: the break and continue after it were sent to the
    // ended loop's target, left linked on the stack.
    {"catch (String e) { }", "void f() { Int32 n = 0; outer: for (Int32 i = 0; i < 3; i++) { for (Int32 k = 0; k < 2; k++ { } "
     "{ Int32 a = 1; { Int32 b = 2; if (a) continue; continue outer; } } } }"},
    // A store with nothing after its operator in a loop whose condition lacks an operand too, both
    // reports taken: the loop runs on (interrupted); each round took a cell past the data stack.
    {"catch (String e) { printf(\"E: %s\\n\", e); } void d() { Double t = 0; for (int i = 1; \"%f\" <= ; i++) { t += ; } } "
     "printf(\"compiled\\n\"); d();"},
    // A machine word taking cells refused under "nameof", the report taken: the operator went on
    // with the word's text and ran it on the name cell.
    {"catch (String e) { printf(\"caught\\n\"); } String s = nameof attach; printf(\"end\\n\");",
     "void f() { Univ u = typeof drop; printf(\"%s %s\\n\", nameof system, nameof attach); } f();"},
    // Forward stubs in a body, after a restart (the comment's "#pragma" asks for one) and an
    // error: the body pass read a stub's record as code and rewrote its link as a jump, and the
    // next body's definition walked the stubs into the void.
    {"Int32 k = 1; // #pragma", "(", "void g() { if (o() && z() && o()) { } }"},
    // "#undef" of "}" spelled as the lexer also reads a directive: after other tokens on the line,
    // with blanks after '#', across a line join (the runner restarts after any of them).
    {" SysMemFile # undef} f();"},
    {"Int32 k = 1; #\tundef }"},
    {"#\\\nundef }"},
};

// The texts after which the runner restarts the script system where it must: those holding a
// directive other than the conditional ones, as the lexer reads one.
TEST(FoundTexts, RestartsFollowDirectivesAsTheLexerReadsThem)
{
    const struct {
        const char* text;
        long        restarts;
    } cases[] = {
        {"#undef nosuch", 1}, {"# undef nosuch", 1}, {"Int32 k = 1; #undef nosuch", 1}, {"#\\\nundef nosuch", 1},
        {"#un\\\ndef nosuch", 1}, {"#macro", 1}, {"#  pragma nope", 1}, {"#hide nosuch", 1},
        {"##undef nosuch", 0}, {"#\nundef nosuch", 0}, {"#if 0\n#endif\n", 0}, {"# ifdef X\n#endif\n", 0},
        {"Int32 undef = 1;", 0}, {"#undefined nosuch", 0}, {"#UNDEF nosuch", 0},
    };
    for (const auto& c : cases) {
        FuzzOptions options;
        options.restart = RESTART_NEEDED;
        options.fixed = false;
        FuzzReport r = fuzz_texts({c.text}, options, 12);
        EXPECT_TRUE(r.clean()) << c.text;
        EXPECT_EQ(r.reinits, c.restarts) << c.text;
    }
}

// Sequences that break the system only when no fixed program runs between their texts (its
// declarations mended what they left): run as the sequences above, without the fixed program.
const std::vector<std::vector<std::string>> kBareSequences = {
    // A catch function takes the errors of a '<' list that runs to the end of the text and is
    // followed by nothing; the system restarts after it (the runner restarts after "#pragma"): the
    // list's arguments were kept, and freed into the restarted heap by its first declaration.
    {"catch (String e) { printf(\"caught\\n\"); return 0; } int f(int a) { return 7 / a; }",
     "Univi < n; i++) { sum = (sum + a[i] * (i % 100 + 1)) % 1000003; }\n    return sum;\n}\nUInt32 t0 = clock();\n"
     "Int r = bubble();\nUInt32 t1 = clock();\nprintf(\"run %d ms\\n%d\\n\", t1 - t0, r); // #pragma\n",
     "Int32 k = 1; if (k != 1) throw 9;"},
    // A global too large for memory, then a function, an error and a global: the word maker the
    // first left never left its definition area, so the function's code was not kept, the error
    // rewound over it, and the global's word was made over the function's (a loop in the chain).
    {"UInt32[666666666] inline x;", "void f() { }", "throw 1;", "Int32 q = 1;"},
    {"class C ; UInt32[666666666] inline  x; }{", "void f() { }", "1);", "Int32 q = 1; printf(\"%d\\n\", q);"},
    {"Int32[] a = new Int32[666666666];", "void f() { }", "throw 1;", "Int32 q = 1;"},
};

// Texts after others in one process, without a restart, end as they do alone: a text that left a
// namespace current, or defined an operator of a sign that is none, changed the next one.
struct Ending {
    std::string text;
    int         result;
};
// A catch function takes a write refused inside an aggregate, the text then failing: the drop
// the write's operator left pending went to the next function's return (its result was gone,
// the report taken, and the text ended without its exit).
const std::vector<Ending> kCutShortAggregate = {
    {"catch (String e) { printf(\"<%s>\\n\", e); }\n"
     "void f(C c) { for (Int i = 0; i < 5; i++) { c.add \" (i); printf(\"%d \", d(8, 2 - i)); } }\n"
     "C c = new C; f(c); printf(\"after %d\\n\", c.n); f(NULL); printf(\"after2\\n\");\n"
     "c.add(1); d(1, 0); printf(\"after3 %d\\n\", c.n);",
     -136},
    {"using io; Int16[] a = new []; a[0] = 1; a[2] = -3; Double c[2] = {1.5, -2}; BinFile f = fopen(\"n.bin\", \"wb\"); "
     "f << {a << c; fclose(f);Int16[] b = new Int16[]; Double d[2]; BinFile g = fopen(\"n.bin\", \"rb\"); g >> b >> d; "
     "Int32 e = f b >> d;(\"%d %d %d %d %d\\n\", e, b.size(), b[0], b[2], Int32(d[1]));",
     -101},
    {"Int32 g(Int32 n) { return n; } Int32 r = 0; r = g(3); if (r == 3) exit;", 3},
};
const std::vector<std::vector<Ending>> kEndings = {
    {{"namespace N Int32 x;", 0}, {"void f() { int[] none; none[0] = 5; } f();", -69}},
    {{"N namespace \"f \" Int", 0}, {"void f() { int[] none; none[0] = 5; } f();", -69}},
    {{"String s = \"ab\"; s += \"c\"; s4push_back(.", -133}, {"namespace \"  N {\n )", -156},
     {"void f() { int[] none; none[0] = 5; } f();", -69}},
    {{"double op ; (double a, double b) { return a; }", -158}, {"Int32 a = 1; Int32 b = 2; printf(\"%d\\n\", a + b);", 0}},
    {{"Int32 op while (Int32 a, Int32 b) { return a; }", -158}, {"Int32 i = 0; while (i < 3) { i++; }", 0}},
    {{"Int32 op \"+\" (Int32 a, Int32 b) { return a; }", -122}, {"Int32 a = 1; printf(\"%d\\n\", a + 2);", 0}},
    {{"Int32 op max2 (Int32 a, Int32 b) { if (a > b) return a; return b; }", 0}, {"Int32 m = 3 max2 5; if (m != 5) throw 9;", 0}},
    // Punctuation as the name after a name and '.': the function took the operator's own
    // identifier (the next text's sum found its stack empty).
    {{"void f.+() { }", -112}, {"Int32 a = 1; Int32 b = 2; printf(\"%d\\n\", a + b);", 0}},
    // A top-level goto into a loop's body: the loop's end brought back skip mode, and the next
    // text ran skipped (it printed nothing and threw nothing).
    {{"Int32 s = 0; goto inside; for (Int32 i = 0; i < 3; i++) { s += 100; inside: s += i; }", 0},
     {"Int32 a = 6; if (a * 7 == 42) throw 9;", -101}},
    {{"goto inside; \"null \" while (1) { inside: break; }", 0}, {"Int32 a = 6; if (a * 7 == 42) throw 9;", -101}},
    // A namespace named as a class's field (the field was refused as a namespace path).
    {{"namespace v { Int32 v = 4; namespace  { Int32 v = 5; 8e Int32 f() { return v; } } }", -101},
     {"class C { Int32 v; Int32 twice() { return v * 2; } } C o = new C; o.v = 21; if (o.twice() != 42) throw 9;", 0}},
    // A string literal open at the end of the text (it was taken whole).
    {{"String s = \"abc", -156}, {"String s = \"ab\"; if (s.size() != 2) throw 9;", 0}},
    // A class named as a value type (it made the type a class, and its arithmetic was refused after).
    {{"class int : Task { int n; int m; };", -130}, {"Int32 a = 6; Int32 b = a * 7; if (b != 42) throw 9;", 0}},
    {{"class Double : Task { Int32 n; }; Double d = 2.5;", -130}, {"Double d = 2.5; if (d * 2 != 5.0) throw 9;", 0}},
    {{"class String { Int32 n; };", -130}, {"String s = \"a\"; s += \"b\"; if (s != \"ab\") throw 9;", 0}},
    // A file closed twice, its object (released by the first close) handed out again in between
    // to a block of a file class: the second close took that block's words for a handle.
    {{"using io; TextFile f = fopen(\"a.txt\", \"w\"); fclose(f); TextFile g = fopen(\"b.txt\", \"w\"), h; fclose(f);", 0},
     {"using io; TextFile f = fopen(\"c.txt\", \"w\"); fclose(f); fclose(f);", 0}},
    // The name after a top-level block or loop, read with its "}" while the block's locals were
    // there: it named a local the block's end removed (a freed record once the loop around went on).
    {{"Int32 n = 0; for (Int32 i = 0; i < 3; i++) { for (Int32 j = 0; j < 3; j++) { n++; } j++; }", -101},
     {"Int32 n = 0; outer: for (Int32 i = 0; i < 3; i++) { inner: for (Int32 j = 0; j < 3; j++) { loop { if (j == 1) "
      "continue inner; if (i == 2) break outer; n++; break; } } j++) { } }", -136},
     {"Int32 j = 7; { Int32 j = 0; } for (Int32 j = 0; j < 2; j++) { } if (j != 7) throw 9;", 0}},
    // A global as the variable of a loop over an array, the text failing inside the loop: the
    // global stayed a reference, and the next text's store went through it into the array.
    {{"Int32 g = 5; Int32[] a = {1, 2}; for (g in a) { Int32 z = 0; printf(\"%d\\n\", g / z); }", -71},
     {"g = 7; if (g != 7 || a[0] != 1) throw 9;", 0}},
    {{"Int32 g = 5; Int32[] a = {1, 2}; for (g in a) { printf(\"%d\", g); nosuch(; }", -133},
     {"g = 7; if (g != 7 || a[0] != 1) throw 9;", 0}},
    {{"Int32 g = 5; Int32[] a = {1, 2}; void f() { for (g in a) { printf(\"%d\", g); nosuch(; } }", -133},
     {"g = 7; if (g != 7 || a[0] != 1) throw 9;", 0}},
    // A copy into what is no variable: the true Bool of "defined" or "!" taken for the address
    // of a String variable; the copy wrote through it.
    {{"String s = \"ab\"; String t; defined t := s;", -69},
     {"String s = \"ab\"; String t; (!t) := s;", -69},
     {"String u; u := \"yz\"; if (u != \"yz\") throw 9;", 0}},
    kCutShortAggregate,
};

void expect_endings_(const std::vector<std::vector<Ending>>& sequences, bool fixed)
{
    for (const std::vector<Ending>& endings : sequences) {
        std::vector<std::string> texts;
        for (const Ending& e : endings) texts.push_back(e.text);
        FuzzOptions options;
        options.restart = RESTART_NEEDED;
        options.check_successes = 1;
        options.fixed = fixed;
        FuzzReport r = fuzz_texts(texts, options, 12);
        for (const FuzzFault& f : r.faults) ADD_FAILURE() << f.kind << " at: " << texts[f.index] << "\n" << f.detail;
        for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(r.result_of[i], endings[i].result) << texts[i];
    }
}

TEST(FoundTexts, TextsAfterOthersEndAsAlone) { expect_endings_(kEndings, true); }

// Without the fixed program between them, whose declarations met the damage first.
TEST(FoundTexts, TextsRightAfterOthersEndAsAlone) { expect_endings_({kCutShortAggregate}, false); }

void expect_sequences_clean_(const std::vector<std::vector<std::string>>& sequences, bool fixed)
{
    for (const std::vector<std::string>& texts : sequences) {
        FuzzOptions options;
        options.restart = RESTART_NEEDED;
        options.check_successes = 1;
        options.fixed = fixed;
        FuzzReport r = fuzz_texts(texts, options, 12);
        for (const FuzzFault& f : r.faults) ADD_FAILURE() << f.kind << " at: " << texts[f.index] << "\n" << f.detail;
        for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_NE(r.result_of[i], kNoResult) << texts[i];
    }
}

TEST(FoundTexts, SequencesLeaveTheTextsAfterThemWhole) { expect_sequences_clean_(kSequences, true); }

TEST(FoundTexts, SequencesWithoutFixedProgramsLeaveTheRestartWhole) { expect_sequences_clean_(kBareSequences, false); }

}  // namespace

}  // namespace orvel::fuzz
