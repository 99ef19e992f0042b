// The six outside checks of the back end, each as it is stated: jump and compare forms, inlining
// and variants, junctions, the body pass, word text, and listings, markers and code buffers.
#include "tests/vyn/compiler/back_end_fixture.h"

#include <sstream>
#include <string>

#include "vyn/compiler/words/code_listing.h"
#include "vyn/compiler/words/peephole.h"
#include "vyn/compiler/words/word_interpreter.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn::test {
namespace {

using Cells = std::vector<std::uint32_t>;

// Addresses are handled here as 32-bit integers cast straight to pointers, so these helpers and
// tests rely on a 32-bit process.
class BackEndChecks : public BackEndWithPrimitives {
protected:
    // Instructions placed at offsets of a fresh buffer, nops between.
    std::uint32_t place(const std::vector<std::pair<std::uint32_t, Bytes>>& layout, std::uint32_t size)
    {
        CodeBuffer c(size + 16);
        std::uint8_t* p = reinterpret_cast<std::uint8_t*>(c.start());
        // 0x90 is the one-byte nop, so the gaps between placed instructions still decode and every
        // byte of a gap is an instruction boundary.
        std::memset(p, 0x90, size);
        for (const auto& [offset, bytes] : layout) std::memcpy(p + offset, bytes.data(), bytes.size());
        return c.start();
    }
    static Bytes at(std::uint32_t address, std::uint32_t n)
    {
        const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(address);
        return Bytes(p, p + n);
    }
    // Emits mov eax,imm32 (B8 and four bytes), which is why five bytes are reserved. The value
    // stays in EAX until a compile_push stores it.
    static void load(std::uint32_t value)
    {
        code_reserve(5);
        code_emit_byte(0xB8);
        code_emit_u32(value);
    }
};

TEST_F(BackEndChecks, Check1_JumpAndCompareForms)
{
    // The offset runs from the start of the jump to its target, while the encoded displacement
    // counts from the jump's end. Offset 127 gives 127-2 = 7Dh in the short form; 128 takes the
    // near form, 128-5 = 7Bh. Backwards, -125 is the last short one (-127 = 81h). The near je has
    // six bytes, hence 128-6 = 7Ah.
    struct Case {
        void (*emit)(std::uint32_t);
        std::int32_t offset;
        Bytes        expected;
    } cases[] = {
        {&emit_jmp, 127, {0xEB, 0x7D}},
        {&emit_jmp, 128, {0xE9, 0x7B, 0x00, 0x00, 0x00}},
        {&emit_jmp, -125, {0xEB, 0x81}},
        {&emit_jmp, -126, {0xE9, 0x7D, 0xFF, 0xFF, 0xFF}},
        {&emit_je, 128, {0x0F, 0x84, 0x7A, 0x00, 0x00, 0x00}},
        {&emit_jne, 10, {0x75, 0x08}},
        {&emit_jmp_near, 0, {0xE9, 0xFB, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        std::uint32_t a = here();
        // The target is taken relative to the current position, so each case can follow the
        // previous one in the same buffer. The jumps are only compared as bytes and never run.
        c.emit(a + c.offset);
        EXPECT_EQ(emitted(a), c.expected) << c.offset;
    }
    std::uint32_t a = here();
    emit_cmp_eax_mem(0x00345678);
    EXPECT_EQ(emitted(a), (Bytes{0x3B, 0x05, 0x78, 0x56, 0x34, 0x00}));
}

TEST_F(BackEndChecks, Check2_InliningAndVariants)
{
    // Expected bytes of a five-byte call (E8) or jump (E9) at the given address; the displacement
    // counts from the end of the instruction, hence at + 5.
    auto call = [](std::uint32_t at, std::uint32_t target, std::uint8_t op) {
        return with_rel32({op}, target - (at + 5));
    };
    // A PD_INLINE body is copied up to 100 bytes and called from 101. PD_JUMP makes even a
    // one-byte body be reached by a jmp, and PD_ALWAYS copies 120 bytes despite the limit.
    PrimitiveDescriptor* p100 = primitive(Bytes(100, 0x90), PD_INLINE);
    PrimitiveDescriptor* p101 = primitive(Bytes(101, 0x90), PD_INLINE);
    PrimitiveDescriptor* jump = primitive({0x90}, PD_INLINE | PD_JUMP);
    PrimitiveDescriptor* always = primitive(Bytes(120, 0x90), PD_ALWAYS);
    std::uint32_t a = here();
    compile_primitive(p100, 0);
    EXPECT_EQ(emitted(a), Bytes(100, 0x90));
    a = here();
    compile_primitive(p101, 0);
    EXPECT_EQ(emitted(a), call(a, p101->code, 0xE8));
    a = here();
    compile_primitive(jump, 0);
    EXPECT_EQ(emitted(a), call(a, jump->code, 0xE9));
    a = here();
    compile_primitive(always, 0);
    EXPECT_EQ(emitted(a), Bytes(120, 0x90));

    // Each variant has its own single byte, so the emitted code tells which one was chosen. The
    // debug variant lacks PD_INLINE and therefore shows up as a call.
    PrimitiveDescriptor* plain = primitive({0x01}, PD_INLINE);
    PrimitiveDescriptor* debug = primitive({0x02}, 0);
    PrimitiveDescriptor* checked = primitive({0x03}, PD_INLINE | PD_CHK_NULL | PD_CHK_ZERO);
    group(plain, checked, debug);
    WordRecord w{};
    w.action = address(plain);
    // The cases named chk_null and chk_zero switch the other check off: one check left on is
    // enough to select the checked variant, and the plain one needs both off or release set.
    struct Case {
        const char* what;
        void (*set)(PragmaBlock&);
        Bytes expected;   // empty: the debug variant, called
    } cases[] = {
        {"release", [](PragmaBlock& p) { p.release = 1; }, {0x01}},
        {"debug", [](PragmaBlock& p) { p.debug = 1; }, {}},
        {"chk_null", [](PragmaBlock& p) { p.chk_zero = 0; }, {0x03}},
        {"chk_zero", [](PragmaBlock& p) { p.chk_null = 0; }, {0x03}},
        {"no checks", [](PragmaBlock& p) { p.chk_null = p.chk_zero = 0; }, {0x01}},
    };
    for (const Case& c : cases) {
        pragmas_reset();
        c.set(back_end_pragmas());
        a = here();
        compile_word_address(plain->code, &w);
        EXPECT_EQ(emitted(a), c.expected.empty() ? call(a, debug->code, 0xE8) : c.expected) << c.what;
    }

    PrimitiveDescriptor* omitted = variants(&primitive_omit, plain, nullptr);
    WordRecord o{};
    o.action = address(omitted);
    pragmas_reset();
    // Nonzero values, so that a reset of the emission state would be noticed: an omitted primitive
    // must emit no code and also leave what is known about EAX, the float state and the local
    // cache as it was.
    emission().acc = 1;
    emission().flt = 3;
    emission().local_cache = 4;
    a = here();
    compile_word_address(plain->code, &o);
    EXPECT_EQ(here(), a);
    EXPECT_EQ(emission().acc, 1);
    EXPECT_EQ(emission().flt, 3);
    EXPECT_EQ(emission().local_cache, 4);
}

TEST_F(BackEndChecks, Check3_Junctions)
{
    std::uint32_t a = here();
    vyn_compile_state = 1;
    ASSERT_EQ(word_text_run("5"), 0);
    // mov eax,5, then the push: sub ebx,4 and mov [ebx],eax. EBX is the data stack pointer and the
    // stack grows downwards. The pop that follows takes those last five bytes back, since the
    // value is still in EAX.
    EXPECT_EQ(emitted(a), (Bytes{0xB8, 0x05, 0x00, 0x00, 0x00, 0x83, 0xEB, 0x04, 0x89, 0x03}));
    compile_pop();
    EXPECT_EQ(emitted(a), (Bytes{0xB8, 0x05, 0x00, 0x00, 0x00}));
    EXPECT_EQ(emission().acc, 1);

    // Without OPT_ACC the push stays and the pop loses only its reload, leaving add ebx,4. With no
    // optimization at all the reload mov eax,[ebx] (8B 03) is emitted too.
    struct Case {
        std::uint32_t optimize;
        Bytes         expected;
    } cases[] = {
        {OPT_ON & ~OPT_ACC, {0x83, 0xEB, 0x04, 0x89, 0x03, 0x83, 0xC3, 0x04}},
        {0, {0x83, 0xEB, 0x04, 0x89, 0x03, 0x8B, 0x03, 0x83, 0xC3, 0x04}},
    };
    for (const Case& c : cases) {
        back_end_pragmas().optimize = std::int32_t(c.optimize);
        // Forgets the previous round's code, so its trailing pop cannot join with this round's
        // push.
        emission() = EmissionState{};
        a = here();
        compile_push();
        compile_pop();
        EXPECT_EQ(emitted(a), c.expected) << c.optimize;
    }

    pragmas_reset();
    // The body pops into ECX, not EAX (8B 0B instead of 8B 03), so the push before it must not be
    // cancelled: the value has to reach ECX through the stack.
    PrimitiveDescriptor* ecx = primitive({0x8B, 0x0B, 0x83, 0xC3, 0x04}, PD_INLINE | PD_CONSUMES);
    a = here();
    compile_push();
    compile_primitive(ecx, 0);
    EXPECT_EQ(emitted(a), (Bytes{0x83, 0xEB, 0x04, 0x89, 0x03, 0x8B, 0x0B, 0x83, 0xC3, 0x04}));

    // The body is fld [ebx], fchs, fstp [ebx], two bytes each. Two copies take 12 bytes; with
    // OPT_FLOAT the store of the first and the load of the second drop out, 12-4 = 8.
    PrimitiveDescriptor* neg = primitive({0xD9, 0x03, 0xD9, 0xE0, 0xD9, 0x1B}, PD_INLINE | PD_CONSUMES | PD_FLT_2);
    for (bool with_float : {true, false}) {
        back_end_pragmas().optimize = std::int32_t(with_float ? OPT_ON : OPT_ON & ~OPT_FLOAT);
        emission() = EmissionState{};
        a = here();
        compile_primitive(neg, 0);
        compile_primitive(neg, 0);
        EXPECT_EQ(emitted(a).size(), with_float ? 8u : 12u);
    }

    pragmas_reset();
    emission() = EmissionState{};
    a = here();
    code_reserve(32);
    // The code address is picked so that the call's displacement is 04EB8312h, whose last three
    // bytes, 83 EB 04, read like sub ebx,4. The pop must not take them for the end of a push and
    // cut into the call; it only leaves out its reload and adds add ebx,4. The target is never
    // run.
    PrimitiveDescriptor called{PD_ACC_1 | PD_ST_AX_END, a + 5 + 0x04EB8312, 5, 0, 0};
    compile_primitive(&called, 0);
    compile_pop();
    EXPECT_EQ(emitted(a), (Bytes{0xE8, 0x12, 0x83, 0xEB, 0x04, 0x83, 0xC3, 0x04}));
}

TEST_F(BackEndChecks, Check4_BodyPass)
{
    // The je ends at 6 and goes to 6+14 = 20, where a jmp leads to 25+15 = 40. Threaded, the je
    // goes to 40 directly: 2+26h = 40. The jmp itself reaches a ret, so it keeps its near form.
    std::uint32_t b = place({{0, {0x0F, 0x84, 0x0E, 0, 0, 0}}, {20, {0xE9, 0x0F, 0, 0, 0}}, {40, {0xC3}}}, 41);
    thread_jumps(b, b + 41, false);
    EXPECT_EQ(at(b, 6), (Bytes{0x74, 0x26, 0x90, 0x90, 0x90, 0x90}));   // in reach: short, four nops
    EXPECT_EQ(at(b + 20, 5), (Bytes{0xE9, 0x0F, 0, 0, 0}));

    // From 5+11 = 16 through the short jump there to 18+4 = 22, which the rewritten jump reaches
    // as 2+14h; three nops fill the rest of its five bytes.
    b = place({{0, {0xE9, 0x0B, 0, 0, 0}}, {16, {0xEB, 0x04}}, {22, {0xC3}}}, 23);
    thread_jumps(b, b + 23, false);
    EXPECT_EQ(at(b, 5), (Bytes{0xEB, 0x14, 0x90, 0x90, 0x90}));

    // A je to a jne, a jump to itself and a backward short jump stay.
    b = place({{0, {0x74, 0x08}}, {10, {0x75, 0x04}}, {16, {0xC3}}, {17, {0xEB, 0xFE}}, {19, {0xEB, 0xEF}}}, 21);
    // The je lands on a jne, which is not taken when the je was, so following it would change the
    // path. The jump at 19 goes back to 21-17 = 4, a filler nop.
    thread_jumps(b, b + 21, false);
    EXPECT_EQ(at(b, 2), (Bytes{0x74, 0x08}));
    EXPECT_EQ(at(b + 17, 4), (Bytes{0xEB, 0xFE, 0xEB, 0xEF}));

    // Saveable: a je threaded out of its segment keeps 0F 84 rel32.
    CodeBuffer far(1024);
    std::uint32_t outside = far.start() + 8;
    *reinterpret_cast<std::uint8_t*>(outside) = 0xC3;
    b = place({{0, {0x0F, 0x84, 0x04, 0, 0, 0}}, {10, {0xE9, 0, 0, 0, 0}}, {15, {0xC3}}}, 16);
    // The distance between the two buffers is known only at run time, so the jmp at 10 is placed
    // with a zero displacement that is filled in here, counted from its end at 15.
    std::uint32_t d = outside - (b + 15);
    std::memcpy(reinterpret_cast<void*>(b + 11), &d, 4);
    thread_jumps(b, b + 16, true);
    EXPECT_EQ(at(b, 6), with_rel32({0x0F, 0x84}, outside - (b + 6)));

    // A loop of jumps stays and the pass ends.
    b = place({{0, {0xEB, 0x02, 0x90, 0x90, 0xEB, 0xFA}}}, 6);
    thread_jumps(b, b + 6, false);
    EXPECT_EQ(at(b, 6), (Bytes{0xEB, 0x02, 0x90, 0x90, 0xEB, 0xFA}));
}

TEST_F(BackEndChecks, Check5_WordText)
{
    vyn_compile_state = 0;
    EXPECT_EQ(word_text_run("1 2"), 0);
    EXPECT_EQ(stack(), (Cells{2, 1}));
    // Empties the data stack, so the next stack() shows only the cells of the following step;
    // stack() lists the top cell first.
    vyn_saved_dp = task_.dp_top;
    std::uint32_t entry = here();
    vyn_compile_state = 1;
    EXPECT_EQ(word_text_run("1 2"), 0);
    vyn_compile_state = 0;
    code_reserve(1);
    code_emit_byte(0xC3);
    EXPECT_EQ(run_word(entry), 0);
    EXPECT_EQ(stack(), (Cells{2, 1}));
    vyn_saved_dp = task_.dp_top;

    EXPECT_EQ(word_text_run("12ab"), 0);
    EXPECT_EQ(stack(), (Cells{12}));
    vyn_saved_dp = task_.dp_top;

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(word_text_run("zork"), -109);
    std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("undefined word \"zork\" (unresolved forward reference)"), std::string::npos) << out;

    WordTextBuffer& b = word_text();
    b.write = b.start;
    EXPECT_EQ(std::string(word_text_append("%C", 205)), "\x01\xCD");
    // 32 is also the code of a blank, so this shows that the byte after the 01 marker is not taken
    // for a separator.
    const char* coded = word_text_append("%C", 32);
    EXPECT_EQ(std::string(coded), "\x01\x20");
    EXPECT_EQ(word_text_length(coded), 2u);   // one coded word
    // Code 1 leaves no bytes and removes the blanks before it: one blank goes here and the one
    // after it stays, while in the next line both blanks go and the words join.
    EXPECT_EQ(std::string(word_text_append("ab %C cd", 1)), "ab cd");
    EXPECT_EQ(std::string(word_text_append("ab  %Ccd", 1)), "abcd");

    static char small[128];
    word_text_push(small, sizeof small);
    static const std::string filler(70, 'x');   // leaves 57 bytes
    EXPECT_EQ(run_guarded([] { word_text_append("%s", filler.c_str()); }), 0);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // One character would fit in the 57 bytes left, yet it is refused: the check demands a margin
    // of free space, not just room for the text.
    EXPECT_EQ(run_guarded([] { word_text_append("1"); }), -140);
    out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("expression is too complex, use local variables"), std::string::npos) << out;
    word_text_pop();

    PrimitiveDescriptor low{0, 0xFFFFF, 1, 0, 0};
    primitive_table_set(12, &low);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(word_text_run("%C", 12), -69);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    // Entry 12 was set from a descriptor local to this test, so it is cleared before that object
    // goes out of scope.
    primitive_table_set(12, nullptr);
}

TEST_F(BackEndChecks, Check6_ListingsMarkersAndBuffers)
{
    std::uint32_t entry = here();
    emit_call(emitter_primitive(EP_PUSH).code);
    std::uint32_t loop = here();
    code_reserve(1);
    code_emit_byte(0x90);
    emit_jne(loop);
    code_reserve(1);
    code_emit_byte(0xC3);
    CodeRange range{entry, here()};
    back_end_pragmas().pr_asm = 1;
    ::testing::internal::CaptureStdout();
    function_code_finish("f", &range, 1, false);
    std::string out = ::testing::internal::GetCapturedStdout();
    std::istringstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The heading, four instructions and an empty closing line. The call takes five bytes, the nop
    // one and the short jne two, which gives the addresses loop, loop + 1 and loop + 3 below.
    ASSERT_EQ(lines.size(), 6u) << out;
    EXPECT_EQ(lines[0], "f:");
    for (int i = 1; i <= 4; ++i) {
        char address[12];
        std::snprintf(address, sizeof address, "%08X ", i == 1 ? entry : i == 2 ? loop : i == 3 ? loop + 1 : loop + 3);
        EXPECT_EQ(lines[i].rfind(address, 0), 0u) << lines[i];
        EXPECT_EQ(lines[i].size() >= 9 + 22, true);
    }
    EXPECT_NE(lines[1].find("_vynRtPush"), std::string::npos);
    EXPECT_EQ(lines[1].find(" local"), std::string::npos);
    // The jne targets an address inside the listed range and is marked local; the call to the push
    // primitive leaves the range and shows its name instead.
    EXPECT_EQ(lines[3].substr(lines[3].size() - 6), " local");
    EXPECT_EQ(lines[5], "");

    // Two markers with nothing between leave one; a label between keeps both.
    back_end_pragmas().debug = 1;
    std::uint32_t a = here();
    emit_line_marker(0x200000);
    emit_line_marker(0x300000);
    Bytes one = emitted(a);
    ASSERT_EQ(one.size(), 10u);
    // A marker is mov ecx,imm32 and a call, ten bytes. The operand 300000h shows that the later
    // marker replaced the earlier one.
    EXPECT_EQ(Bytes(one.begin(), one.begin() + 5), (Bytes{0xB9, 0x00, 0x00, 0x30, 0x00}));
    EXPECT_EQ(Bytes(one.begin() + 5, one.end()),
              with_rel32({0xE8}, address(reinterpret_cast<const void*>(&_vynRtDebLineP)) - (a + 10)));
    // Code may jump to a label, so the marker before it has to stay: 10+10 = 20 bytes.
    code_label();
    emit_line_marker(0x400000);
    EXPECT_EQ(emitted(a).size(), 20u);

    // Code across a segment's end runs as one sequence.
    back_end_pragmas().debug = 0;
    entry = here();
    CodeSegment* first = code_state().current;
    // The loads alone write 2000*5 = 10000 bytes, meant to outgrow the segment. Every push is
    // dropped again, so only the final 99 may remain on the stack.
    for (int i = 0; i < 2000; ++i) {
        load(std::uint32_t(i));
        compile_push();
        compile_drop();
    }
    load(99);
    compile_push();
    code_reserve(1);
    code_emit_byte(0xC3);
    // Without this the run below could pass without ever crossing from one segment to the next.
    EXPECT_NE(code_state().current, first);
    EXPECT_EQ(run_word(entry), 0);
    EXPECT_EQ(stack(), (Cells{99}));

    // A fixed buffer that would overflow reports an error; the byte after it is intact.
    CodeBuffer buffer(64);
    std::uint8_t* p = reinterpret_cast<std::uint8_t*>(buffer.start());
    std::memset(p, 0xCC, 64);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int code = run_guarded([&] {
        // The limit of 32 lies inside the 64-byte buffer, so a write past it would show as a
        // changed CCh. Six five-byte jumps end at 30; the seventh would end at 35 and must fail
        // before writing even its opcode.
        code_fixed_begin(buffer.start(), buffer.start() + 32);
        for (int i = 0; i < 8; ++i) emit_jmp_near(0x12345678);
    });
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    // The error leaves the lambda in the middle of the loop, so the fixed buffer is closed out
    // here, where it happens on either path.
    code_fixed_end();
    EXPECT_EQ(code, -108);
    EXPECT_EQ(p[25], 0xE9);   // six jumps fitted, the seventh did not
    EXPECT_EQ(p[30], 0xCC);
    EXPECT_EQ(p[32], 0xCC);
}

}  // namespace
}  // namespace vyn::test
