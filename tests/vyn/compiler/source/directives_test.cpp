// Directives: pragmas with their stack and value names, options, host modules, imports,
// #hide, #unhide and #undef.
#include "tests/vyn/compiler/decl_fixture.h"

#include <cstring>

#include "vyn/compiler/source/directives.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/declarations/member_sets.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/runtime/name_tables.h"

namespace vyn::test {
namespace {

class Directives : public DeclTest {
protected:
    // A live reference, not a copy: a check after vynExecStr sees what the directive just wrote.
    // Tests that need an earlier state copy the block first.
    PragmaBlock& pragmas() { return cctx().pragmas; }
};

// A named value changes its own bit and leaves the others: cvt is 512 in warn, so off takes 2848
// to 2336, and acc is 0x10 in optimize, so off takes 0x1F0 to 0x1E0. A name without on or off sets
// the bit.
TEST_F(Directives, ValueNamesAddAndRemoveOneBit)
{
    EXPECT_EQ(vynExecStr("#pragma warn(cvt, off)"), 0);
    EXPECT_EQ(pragmas().warn, 2336);
    // A bare on does not store 1 here: it brings back the default mask 2848, the cvt bit included.
    EXPECT_EQ(vynExecStr("#pragma warn(on)"), 0);
    EXPECT_EQ(pragmas().warn, 2848);
    EXPECT_EQ(vynExecStr("#pragma optimize(acc, off)"), 0);
    EXPECT_EQ(pragmas().optimize, 0x1E0);
    EXPECT_EQ(vynExecStr("#pragma optimize(acc)"), 0);
    EXPECT_EQ(pragmas().optimize, 0x1F0);
    EXPECT_EQ(vynExecStr("#pragma WARN(all)\n#pragma glob_strong(on)\n#pragma mem_area(task)"), 0);
    EXPECT_EQ(pragmas().warn, 0x7FFFFFF0);
    EXPECT_EQ(pragmas().glob_weak, 0);
    EXPECT_EQ(pragmas().mem_area, 2);
    EXPECT_TRUE(g_reports.empty()) << last();
    // A value that is not found is reported, but the text still returns 0 and mem_area keeps its
    // 2; a missing parenthesis is an error, -101.
    EXPECT_EQ(vynExecStr("#pragma warn(nosuch)"), 0);
    EXPECT_HAS(last(), "value \"nosuch\" for pragma \"warn\" not found");
    EXPECT_EQ(vynExecStr("#pragma mem_area(heap)"), 0);
    EXPECT_HAS(last(), "pragma \"mem_area\": argument must be 'fnc', 'task', or 'glob', not 'heap'");
    EXPECT_EQ(pragmas().mem_area, 2);
    EXPECT_EQ(vynExecStr("#pragma inline(5"), -101);
    EXPECT_HAS(last(), "'#pragma inline(5'- expected ')'");
}

// Ending release brings back the defaults, not the settings in force before it. The cvt bit
// switched off first is set again afterwards: warn goes 2336, 0, 2848.
TEST_F(Directives, ReleaseZeroesTheChecksAndItsEndRestoresTheDefaults)
{
    PragmaBlock defaults = pragmas();
    EXPECT_EQ(vynExecStr("#pragma warn(cvt, off)\n#pragma release(on)"), 0);
    const PragmaBlock& p = pragmas();
    EXPECT_EQ(p.debug | p.debug_err | p.chk_ret | p.chk_index | p.chk_null | p.chk_zero, 0);
    EXPECT_EQ(p.optimize, 0x7FFFFFF0);
    EXPECT_EQ(p.warn, 0);
    EXPECT_EQ(p.release, 1);
    EXPECT_EQ(cctx().flags & CFLAG_PRAGMA_BITS, 0u);
    EXPECT_EQ(vynExecStr("#pragma release(off)"), 0);
    EXPECT_EQ(std::memcmp(&defaults, &pragmas(), sizeof defaults), 0);
    EXPECT_EQ(cctx().flags & CFLAG_PRAGMA_BITS, CFLAG_CHK_INDEX | CFLAG_CHK_NULL | CFLAG_CHK_ZERO);
}

TEST_F(Directives, PushChangePopRestoresTheBlock)
{
    PragmaBlock before = pragmas();
    // Pop has to bring the mirrored flag bits back too: CFLAG_CHK_NULL lies in the context's
    // flags, outside the block that is restored.
    EXPECT_EQ(vynExecStr("#pragma push\n#pragma warn(off)\n#pragma inline(7)\n#pragma chk_null(off)"), 0);
    EXPECT_EQ(pragmas().warn, 0);
    EXPECT_EQ(pragmas().inline_, 7);
    EXPECT_EQ(cctx().flags & CFLAG_CHK_NULL, 0u);
    EXPECT_EQ(vynExecStr("#pragma pop"), 0);
    EXPECT_EQ(std::memcmp(&before, &pragmas(), sizeof before), 0);
    EXPECT_NE(cctx().flags & CFLAG_CHK_NULL, 0u);
    // A push inside the argument list saves the block before the value is applied, so the pop
    // undoes the off and the depth returns to 0.
    EXPECT_EQ(vynExecStr("#pragma warn(push, off)\n#pragma pop"), 0);
    EXPECT_EQ(pragmas().warn, before.warn);
    EXPECT_EQ(cctx().pragma_depth, 0);

    // The stack has room for fewer than nine blocks. The depth is then set to 0 by hand, so that
    // the single pop has nothing to take.
    std::string nine;
    for (int i = 0; i < 9; ++i) nine += "#pragma push\n";
    EXPECT_EQ(vynExecStr(nine.c_str()), -101);
    EXPECT_HAS(last(), "pragmas stack overflow");
    cctx().pragma_depth = 0;
    EXPECT_EQ(vynExecStr("#pragma pop"), -101);
    EXPECT_HAS(last(), "pragmas stack underflow");
}

TEST_F(Directives, OptionsAreFinalAndLockTheDebugPragmas)
{
    EXPECT_EQ(vynExecStr("#pragma nope"), 0);
    EXPECT_HAS(last(), "'pragma \"nope\" not found");
    // This failed attempt must not count as setting the option, or debug(off) in the next text
    // would be ignored.
    EXPECT_EQ(vynExecStr("#option debug(maybe)"), -101);
    EXPECT_HAS(last(), "illegal argument \"maybe\" for option \"debug\"");
    EXPECT_EQ(vynExecStr("#option debug(off)\n#pragma debug(on)"), 0);
    EXPECT_HAS(last(), "can't change the value of pragma \"debug\" to \"on\", because of it is already set by option "
                       "\"debug\" to \"off\"");
    EXPECT_EQ(pragmas().debug, 0);
    EXPECT_EQ(vynExecStr("#option debug(on)"), 0);
    EXPECT_HAS(last(), "option \"debug\" already has value \"off\", new value \"on\" ignored");
    EXPECT_EQ(vynExecStr("#option global_extern(strong)"), 0);
    EXPECT_EQ(cctx().options[OPTION_GLOBAL_EXTERN].value, 64);
    EXPECT_EQ(vynExecStr("#option nosuch(on)"), 0);
    EXPECT_HAS(last(), "'#option nosuch(on)' not found");
}

// Under a fixed debug option debug_err may still be switched off; debug off and either on are refused.
TEST_F(Directives, AFixedDebugOptionLetsDebugErrGoOff)
{
    EXPECT_EQ(vynExecStr("#option debug(on)"), 0);
    EXPECT_EQ(pragmas().debug, 1);
    EXPECT_EQ(pragmas().debug_err, 1);
    // A refused change returns 0 as well, so the number of reports is compared to tell that this
    // one was accepted.
    std::size_t seen = g_reports.size();
    EXPECT_EQ(vynExecStr("#pragma debug_err(off)"), 0);
    EXPECT_EQ(g_reports.size(), seen);
    EXPECT_EQ(pragmas().debug_err, 0);
    struct { const char* text; const char* pragma; const char* value; } refused[] = {
        {"#pragma debug(off)", "debug", "off"},
        {"#pragma debug_err(on)", "debug_err", "on"},
        {"#pragma debug_err all", "debug_err", "all"},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(vynExecStr(r.text), 0) << r.text;
        EXPECT_HAS(last(), std::string("can't change the value of pragma \"") + r.pragma + "\" to \"" + r.value +
                               "\", because of it is already set by option \"debug\" to \"on\"");
    }
    EXPECT_EQ(pragmas().debug, 1);
    EXPECT_EQ(pragmas().debug_err, 0);
}

TEST_F(Directives, DebugPragmaUnderTheFlexibleOption)
{
    EXPECT_EQ(vynExecStr("#pragma debug(on)"), 0);
    EXPECT_EQ(pragmas().debug, 1);
    EXPECT_NE(cctx().flags & CFLAG_DEBUG, 0u);
    EXPECT_EQ(vynExecStr("#pragma debug(off)\n#debug"), 0);   // headless: nothing changes, nothing waits
    EXPECT_EQ(pragmas().debug, 0);
    // Static, because a lambda without captures cannot reach an automatic variable. It is zeroed
    // by hand since its initialiser runs once per process, not once per run of the test.
    static int entered = 0;
    entered = 0;
    // With this hook in place #debug calls it with code 8 and raises both debug slots to 2;
    // without one, just above, debug stayed 0.
    set_debug_hooks({nullptr, nullptr, [](int code) { entered = code; }});
    EXPECT_EQ(vynExecStr("#debug"), 0);
    EXPECT_EQ(entered, 8);
    EXPECT_EQ(pragmas().debug, 2);
    EXPECT_EQ(pragmas().debug_err, 2);
    // Empty hooks go back in, so that a later #debug does not call this test's lambda.
    set_debug_hooks({});
}

// A number switches a pragma by its value as "on" and "off" do: the mirrored flag bits follow it.
TEST_F(Directives, NumbersSwitchPragmasAndTheirFlagBits)
{
    struct { const char* pragma; std::int32_t PragmaBlock::* slot; std::uint32_t bit; } rows[] = {
        {"chk_index", &PragmaBlock::chk_index, CFLAG_CHK_INDEX},
        {"chk_null", &PragmaBlock::chk_null, CFLAG_CHK_NULL},
        {"chk_zero", &PragmaBlock::chk_zero, CFLAG_CHK_ZERO},
        {"debug", &PragmaBlock::debug, CFLAG_DEBUG},
    };
    for (const auto& r : rows) {
        // The number is stored as given, while the bit tells zero from non-zero: 3 leaves 3 in the
        // slot and the bit set. The closing 0 checks the way back.
        for (int value : {0, 1, 3, 0}) {
            std::string line = std::string("#pragma ") + r.pragma + "(" + std::to_string(value) + ")";
            EXPECT_EQ(vynExecStr(line.c_str()), 0) << line;
            EXPECT_EQ(pragmas().*(r.slot), value) << line;
            EXPECT_EQ((cctx().flags & r.bit) != 0, value != 0) << line;
        }
    }
    EXPECT_TRUE(g_reports.empty()) << last();
    EXPECT_EQ(vynExecStr("#pragma release(1)"), 0);
    EXPECT_EQ(pragmas().release, 1);
    EXPECT_EQ(pragmas().optimize, 0x7FFFFFF0);
    EXPECT_EQ(vynExecStr("#pragma release(0)"), 0);
    EXPECT_EQ(pragmas().release, 0);
    EXPECT_EQ(pragmas().optimize, 496);
}

// A word that is no value of a pragma without value names is left where it stands: the ")"
// is then missing.
TEST_F(Directives, AnUnknownValueWordLeavesTheParenthesisOpen)
{
    for (const char* pragma : {"chk_ret", "debug", "release", "frob"}) {
        std::string line = std::string("#pragma ") + pragma + "(yes)";
        EXPECT_EQ(vynExecStr(line.c_str()), -101) << line;
        EXPECT_HAS(last(), std::string("'#pragma ") + pragma + "(yes'- expected ')'");
    }
}

// Names and values of any length stand whole in the messages.
TEST_F(Directives, LongNamesStandWholeInTheMessages)
{
    // At 200 characters, a message cut to a short fixed buffer would lose its tail and fail the
    // checks. The result codes stay those of short names.
    const std::string word(200, 'q');
    EXPECT_EQ(vynExecStr(("#pragma " + word).c_str()), 0);
    EXPECT_HAS(last(), "'pragma \"" + word + "\" not found");
    EXPECT_EQ(vynExecStr(("#pragma warn(" + word + ")").c_str()), 0);
    EXPECT_HAS(last(), "value \"" + word + "\" for pragma \"warn\" not found");
    EXPECT_EQ(vynExecStr(("#pragma inline(" + word).c_str()), -101);
    EXPECT_HAS(last(), "'#pragma inline(" + word + "'- expected ')'");
    EXPECT_EQ(vynExecStr(("#option " + word + "(" + word + ")").c_str()), 0);
    EXPECT_HAS(last(), "'#option " + word + "(" + word + ")' not found");
    EXPECT_EQ(vynExecStr(("#option debug(" + word + ")").c_str()), -101);
    EXPECT_HAS(last(), "illegal argument \"" + word + "\" for option \"debug\"");
}

// The debug option sets the debug pragmas to its value, whichever value it is.
TEST_F(Directives, DebugOptionSetsTheDebugPragmasToItsValue)
{
    EXPECT_EQ(vynExecStr("#option debug(flexible)"), 0);
    EXPECT_EQ(pragmas().debug, 6);
    EXPECT_EQ(pragmas().debug_err, 6);
    EXPECT_NE(cctx().flags & CFLAG_DEBUG, 0u);
    EXPECT_EQ(vynExecStr("#pragma debug(off)"), 0);   // flexible: the pragma may change
    EXPECT_EQ(pragmas().debug, 0);
    EXPECT_EQ(cctx().flags & CFLAG_DEBUG, 0u);
}

int g_inits = 0;

TEST_F(Directives, AHostModuleIsInitialisedOnceAndPathsNeverLoad)
{
    // The comma operator counts the run and returns 0 for success. The empty entry ends the array,
    // as modules_register is given no length.
    static HostModule modules[] = {{"Counted", [] { return ++g_inits, 0; }, nullptr, 0, nullptr}, {}};
    g_inits = 0;
    modules[0].state = 0;
    ASSERT_EQ(modules_register(modules, false), 0);
    // The name matches in either letter case, and #include finds a host module as #import does:
    // three directives, one initialisation.
    EXPECT_EQ(vynExecStr("#import \"counted\"\n#import \"Counted\"\n#include \"counted\""), 0);
    EXPECT_EQ(g_inits, 1);

    static std::vector<std::string> loaded;
    loaded.clear();
    ScriptModuleLoader old = set_script_module_loader([](const char* name, int mode) {
        loaded.push_back(name);
        EXPECT_EQ(mode & 2, 0);
        return 0;
    });
    EXPECT_EQ(vynExecStr("#import \"plain\""), 0);
    // Names with a path in them must fail before the loader is asked; otherwise the list would
    // hold more than "plain".
    for (const char* path : {"#import \"../x\"", "#import \"a/b\"", "#import \"a\\\\b\"", "#include \"../none\""}) {
        EXPECT_EQ(vynExecStr(path), -101) << path;
        EXPECT_HAS(last(), "not found");
    }
    EXPECT_EQ(loaded, std::vector<std::string>{"plain"});
    set_script_module_loader(old);
    // With the former loader back the same import fails, so its earlier success came from the
    // loader set above.
    EXPECT_EQ(vynExecStr("#import \"plain\""), -101);
    EXPECT_HAS(last(), "include file \"plain\" not found");
}

// Registered with the initialise-now flag, a module whose initialisation fails ends the
// registration: the modules after it are not registered.
TEST_F(Directives, AFailedInitialisationEndsTheRegistration)
{
    static int inits = 0;
    inits = 0;
    static HostModule modules[] = {{"Good", [] { return ++inits, 0; }, nullptr, 0, nullptr},
                                   {"Bad", [] { return ++inits, 7; }, nullptr, 0, nullptr},
                                   {"Later", [] { return ++inits, 0; }, nullptr, 0, nullptr},
                                   {}};
    for (HostModule& m : modules) m.state = 0;
    EXPECT_EQ(modules_register(modules, true), 7);
    // Good and Bad ran, which makes 2; a count of 3 would mean that Later ran after the failure.
    // Asking for Good again below succeeds without a second run.
    EXPECT_EQ(inits, 2);
    EXPECT_EQ(module_init_by_name("later"), VYN_ERR_NOT_HANDLED);
    EXPECT_EQ(module_init_by_name("good"), 0);
    EXPECT_EQ(inits, 2);
}

TEST_F(Directives, HideUnhideAndUndef)
{
    const char* name = name_intern("hid");
    ident_make(name, TK_TY_ID, 0);
    // A hidden name is still in the tables: a plain lookup skips it, one that passes IDENT_HIDDEN
    // finds it. After #undef even that lookup finds nothing.
    EXPECT_EQ(vynExecStr("#hide hid\n"), 0);
    EXPECT_EQ(ident_lookup(name), nullptr);
    EXPECT_NE(ident_lookup(name, IDENT_KIND_ANY, IDENT_HIDDEN), nullptr);
    EXPECT_EQ(vynExecStr("#unhide hid\n"), 0);
    EXPECT_NE(ident_lookup(name), nullptr);
    EXPECT_EQ(vynExecStr("#undef hid\n"), 0);
    EXPECT_EQ(ident_lookup(name, IDENT_KIND_ANY, IDENT_HIDDEN), nullptr);

    // A namespace's members leave the tables with it; a member alone leaves its set.
    // (M is made current again for the texts after its own: they start in it.)
    EXPECT_EQ(vynExecStr("namespace M;"), 0);
    IdentRecord* m = ident_lookup(name_intern("M"), TK_MODULE_ID);
    ASSERT_NE(m, nullptr);
    namespace_set_current(m);
    const char* member_name = name_intern("mv");
    IdentRecord* member = ident_make(member_name, 226, 0);
    // Given nullptr, the call adds the record to the current namespace, as the owner check shows,
    // so M must be current before it.
    namespace_add_ident(nullptr, member);
    EXPECT_EQ(member->owner, ident_meaning(m));
    const char* other_name = name_intern("mw");
    IdentRecord* other = ident_make(other_name, 226, 0);
    namespace_add_ident(nullptr, other);
    EXPECT_EQ(vynExecStr("#undef mw\n"), 0);
    EXPECT_EQ(ident_lookup(other_name), nullptr);
    int left = 0;
    // Two members went in and mw was removed, so the one left is mv; a count of 2 would mean the
    // set still holds a name that lookup no longer finds.
    member_set_each(*member_set_of(ident_meaning(m)), [&](MemberNode*) { ++left; });
    EXPECT_EQ(left, 1);
    // M is the current namespace at this point, so removing it must also set the current one to
    // null, or later declarations would go into a namespace that is gone.
    EXPECT_EQ(vynExecStr("#undef M\n"), 0);
    EXPECT_EQ(namespace_current(), nullptr);
    EXPECT_EQ(ident_lookup(name_intern("M")), nullptr);
    EXPECT_EQ(ident_lookup(member_name), nullptr);
    EXPECT_EQ(vynExecStr("namespace M;"), 0);   // made afresh
}

// Punctuation names nothing: the directives leave its token as it was for every later text.
TEST_F(Directives, HideAndUndefOfPunctuationChangeNothing)
{
    for (const char* line : {"#undef }\n", "#hide }\n", "#undef +\n", "#hide (\n", "#undef ;\n", "x #\tundef }\n"}) {
        // The result is not checked, since what counts is that the next text still compiles: it
        // uses }, +, ( and ;, the tokens named in these lines.
        vynExecStr(line);
        EXPECT_EQ(vynExecStr("Int32 f(Int32 a) { return a + 2; } Int32 r = f(1);"), 0) << line;
        // Both names are removed so that the next round can define them again.
        EXPECT_EQ(vynExecStr("#undef f\n#undef r\n"), 0) << line;
    }
}

TEST_F(Directives, MacrosDefinedBetweenDeclarationsExpandInLaterLines)
{
    EXPECT_EQ(vynExecStr("#define TWO 2\n;\n#pragma inline(TWO)\n"), 0) << last();
    EXPECT_EQ(pragmas().inline_, 2);
}

TEST_F(Directives, ErrorDirective)
{
    EXPECT_EQ(vynExecStr("#error \"boom\""), -101);
    EXPECT_HAS(last(), "user defined error \"boom\"");
}

}  // namespace
}  // namespace vyn::test
