// The script start: the exporters of group "default" in their order, types before functions,
// the project file and the game's routines, refused declarations and the adapters' conversions.
#include <algorithm>
#include <string>
#include <vector>

#include "game/exports/adapters.h"
#include "foundation/config/ek_config.h"
#include "game/exports/registrations.h"
#include "game/logic/level_hooks.h"
#include "tests/game/exports/export_fixture.h"
#include "tests/test_files.h"
#include "vyn/binding/exporters.h"

namespace orvel::ek::test {
namespace {

// One list shared by record_ and the tests. It outlives each test, so a test clears it before it
// records.
std::vector<std::string>& texts_()
{
    static std::vector<std::string> texts;
    return texts;
}
// The compiler that was installed before record_. It is set from the return value of
// set_declaration_compiler and must be set before the first declaration, since record_ calls it
// unconditionally.
vyn::DeclarationCompiler g_forward = nullptr;
int record_(const char* text)
{
    // Recorded before compiling, so a refused text is in the list too. The compiler's result is
    // passed on unchanged, so the start behaves as it would without the recorder.
    texts_().push_back(text);
    return g_forward(text);
}

// The index of the first text holding the part, or -1.
int index_of(const std::string& part)
{
    const auto& all = texts_();
    auto at = std::find_if(all.begin(), all.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
    // A missing part gives -1, which is never greater than the last index, so the order checks
    // below fail on it as well.
    return at == all.end() ? -1 : int(at - all.begin());
}

using ExportStart = ExportFixture;

TEST_F(ExportStart, RunsTheGroupInPriorityOrderTypesFirst)
{
    // These numbers differ from the running order: streams has the highest, 6, yet its types and
    // functions are declared first.
    EXPECT_EQ(activator_exporter_registered, 0);
    EXPECT_EQ(game_exporter_registered, 1);
    EXPECT_EQ(level_dynamic_data_exporter_registered, 2);
    EXPECT_EQ(logic_exporter_registered, 3);
    EXPECT_EQ(mission_exporter_registered, 4);
    EXPECT_EQ(script_exporter_registered, 5);
    EXPECT_EQ(streams_exporter_registered, 6);

    texts_().clear();
    g_forward = vyn::set_declaration_compiler(record_);
    vyn_init();
    // The former compiler goes back before the checks, so later declarations are not recorded.
    vyn::set_declaration_compiler(g_forward);
    EXPECT_EQ(progress_, 8);

    // Types: Streams, then Game, then LevelDynamicData, then Mission, then Script (Activator and
    // Logic declare none); every one before the first function, whose order is the same.
    const std::vector<std::string> types = {
        "extern class Object {",
        "extern class OStream {",
        "extern class IStream {",
        "extern class Obj : orvel::io::Object {",
        "extern class Game {",
        "extern class Packet {",
        "namespace orvel { namespace ek { enum InventoryMode {",
        "const pi : Float = ",
        "extern class LevelDynamicDataI {",
        "extern class Mission {",
        "enum ObjectiveType {",
        "extern class Script : orvel::ek::Obj {",
    };
    // The leading space keeps a short name from matching the tail of a longer one.
    const std::vector<std::string> functions = {
        " save_int(", " load_bool(", " atan2(", " add_obj(", "Game::pause(", "Obj::set_dependency_on(",
        " dynamic_data(", " add_activator_updater(", " add_vyn_handler(", " create_simple_mission(", " create_script(", "Script::is_done(",
    };
    // Carried from the first loop into the second without a reset, so the first function must also
    // come after the last type.
    int last = -1;
    for (const auto& part : types) {
        int at = index_of(part);
        EXPECT_GT(at, last) << part;
        last = at;
    }
    for (const auto& part : functions) {
        int at = index_of(part);
        EXPECT_GT(at, last) << part;
        last = at;
    }
    const std::string& modes = texts_()[index_of("enum InventoryMode")];
    // The last item has no comma after it and closes the enumeration and both namespaces on the
    // same line.
    EXPECT_NE(modes.find("\n  select_only_inventory = 2 }; } }"), std::string::npos) << modes;
    EXPECT_EQ(call("get_calls", "Int"), 0u);
}

// Class heads with their bases and padding, enumerations and the constant, as the scripts get
// them; the constant is the value its text carries.
TEST_F(ExportStart, CoreExportersDeclareTheirTypesAsScriptsReadThem)
{
    texts_().clear();
    g_forward = vyn::set_declaration_compiler(record_);
    vyn_init();
    vyn::set_declaration_compiler(g_forward);
    const std::string ns = "namespace orvel { namespace ek { ";
    struct Case {
        const char* part;
        std::string text;
    };
    // Padding is counted in four-byte words: OStream has 44 / 4 = 11, IStream 56 / 4 = 14. Obj
    // states 36, but its base already takes 4, so (36 - 4) / 4 = 8 remain. The space at the end of
    // "class Obj " matters: without it the search would stop at the earlier text of class Object.
    const Case cases[] = {
        {"class Object", "namespace orvel { namespace io { extern class Object { UInt32 __4; }; } }"},
        {"class OStream", "namespace orvel { namespace io { extern class OStream { UInt32[11] inline __44; }; } }"},
        {"class IStream", "namespace orvel { namespace io { extern class IStream { UInt32[14] inline __56; }; } }"},
        {"class Obj ", ns + "extern class Obj : orvel::io::Object { UInt32[8] inline __36; }; } }"},
        {"class Packet", ns + "extern class Packet { UInt32 __4; }; } }"},
        {"enum InventoryMode",
         ns + "enum InventoryMode {\n  normal_inventory = 0,\n  read_only_inventory = 1,\n  select_only_inventory = 2 }; } }"},
        {"const pi", "const pi : Float = 3.14159;"},
        {"class LevelDynamicDataI", ns + "extern class LevelDynamicDataI { UInt32 __4; }; } }"},
        {"class Mission", ns + "extern class Mission { UInt32[6] inline __24; }; } }"},
    };
    for (const Case& c : cases) {
        int at = index_of(c.part);
        // Stops the test here, because the result is used as an index on the next line.
        ASSERT_GE(at, 0) << c.part;
        EXPECT_EQ(texts_()[at], c.text);
    }
    run("Float pi_of() { return pi; }");
    // A routine's result comes back as a raw word, so the float has to be taken out of its bits.
    EXPECT_EQ(vyn::from_word<float>(call("pi_of", "Float")), 3.14159f);
}

TEST_F(ExportStart, OnceRunsOnceAndARestartRunsEverythingAgain)
{
    vyn_init();
    // Set back to zero after the full start, so any progress from the second call would show.
    progress_ = 0;
    vyn_init_once();
    EXPECT_EQ(progress_, 0);
    EXPECT_TRUE(vyn_init_done());
    // A script global serves as the mark of the old program: after the restart its name must be
    // unknown, and the last check expects an error for using it.
    run("Int g_gone = 1;");
    int window = 0;
    // Set before the restart, because the start hands the window on to the script system. Only the
    // address matters; the variable merely supplies a distinct one.
    set_app_window(&window);
    vyn_init();
    // Cleared again, since the variable ends with this test.
    set_app_window(nullptr);
    EXPECT_EQ(progress_, 8);
    EXPECT_EQ(vyn::vyn_window(), &window);
    EXPECT_NE(thrown([] { run("Int x = g_gone;"); }), "");
}

// Made at static initialisation beside the registrations, in a file nothing refers to.
TEST_F(ExportStart, StartKeyAndLevelScriptLoaderAreInstalled)
{
    // Fills in the defaults of the declared config values, which makes the key visible without
    // starting the scripts.
    game_config().apply_value_defaults();
    EXPECT_TRUE(game_config().has_key("debug/@vyn_init_first"));
    // The setter returns the loader it replaces, so the installed one is read by swapping in null
    // and putting it straight back.
    LevelScriptLoader installed = set_level_script_loader(nullptr);
    set_level_script_loader(installed);
    EXPECT_EQ(installed, &::load_level_script);
}

// A routine the game calls that make.vyn lacks stops the start with its signature.
TEST_F(ExportStart, MissingRoutineNamesItsSignature)
{
    struct Case {
        const char* line;
        const char* message;
    };
    // The message keeps only the types: "Ptr cmd" is reported as Ptr, and an empty parameter list
    // as void.
    const Case cases[] = {
        {"Bool command_is_topmost(Ptr cmd) { return false; }", "Undefined VYN routine : Bool command_is_topmost(Ptr)."},
        {"void do_start() { g_calls = g_calls + 1; }", "Undefined VYN routine : void do_start(void)."},
    };
    const std::string make = orvel::test::read_file(exports_data("make.vyn"));
    for (const Case& c : cases) {
        orvel::test::ScratchFolder folder;
        std::string text = make;
        auto at = text.find(c.line);
        // The line must stand in make.vyn character for character. If that script is reworded, the
        // test stops here instead of erasing at an invalid position.
        ASSERT_NE(at, std::string::npos) << c.line;
        text.erase(at, std::string(c.line).size());
        orvel::test::write_file(folder / "make.vyn", text);
        // Points the start at the shortened copy. SetUp sets the path anew for the next test.
        io::set_vyn_path(folder.path.string());
        EXPECT_EQ(thrown([] { vyn_init(); }), c.message);
    }
}

// Every function and method of the stream, game, level data, logic and script exporters as
// scripts see it, in declaration order (addresses written "@"; the activator and mission texts
// are checked with their exporters).
TEST_F(ExportStart, CoreExportersDeclareTheirFunctionsAsScriptsCallThem)
{
    texts_().clear();
    g_forward = vyn::set_declaration_compiler(record_);
    vyn_init();
    vyn::set_declaration_compiler(g_forward);
    std::vector<std::string> functions;
    // Taken by value, because the address is overwritten in the text while the recorded list stays
    // as it is.
    for (std::string text : texts_()) {
        // Function texts carry " new " and an address; types, enumerations and constants do not
        // and are skipped.
        size_t at = text.find(" new ");
        if (at == std::string::npos) continue;
        // Replaces what stands between " new " (five characters) and the semicolon, as the address
        // is not fixed: "load_int(orvel::io::IStream) new 1234;" becomes
        // "load_int(orvel::io::IStream) new @;".
        text.replace(at + 5, text.find(';', at) - at - 5, "@");
        // The search is case-sensitive, so objective_menu_active stays in while texts naming the
        // class Objective drop out. Texts with " skin_" are left out as well.
        if (text.find("activator") == std::string::npos && text.find("Mission") == std::string::npos &&
            text.find("Objective") == std::string::npos && text.find(" skin_") == std::string::npos)
            functions.push_back(text);
    }
    const std::string ns = "namespace orvel { namespace ek { ";
    const std::string game = "orvel::ek::Game";
    // Truth values appear as UInt, both as arguments and as results, and an empty parameter list
    // is written void.
    const std::vector<std::string> expected = {
        "extern void save_int(orvel::io::OStream, Int) new @;",
        "extern void save_float(orvel::io::OStream, Float) new @;",
        "extern void save_string(orvel::io::OStream, const CString) new @;",
        "extern void save_object(orvel::io::OStream, const orvel::io::Object) new @;",
        "extern void save_ptr(orvel::io::OStream, Ptr) new @;",
        "extern void save_bool(orvel::io::OStream, UInt) new @;",
        "extern orvel::io::Object load_object(orvel::io::IStream) new @;",
        "extern Int load_int(orvel::io::IStream) new @;",
        "extern Float load_float(orvel::io::IStream) new @;",
        "extern CString load_string(orvel::io::IStream) new @;",
        "extern Ptr load_ptr(orvel::io::IStream) new @;",
        "extern UInt load_bool(orvel::io::IStream) new @;",
        "extern Float atan2(Float, Float) new @;",
        "extern void assert_mem_check(const CString) new @;",
        "extern void update_loading_status(void) new @;",
        "extern UInt objective_menu_active(void) new @;",
        "extern UInt inventory_window_active(void) new @;",
        "extern UInt interface_shown(void) new @;",
        "extern void add_obj(" + game + ", orvel::ek::Obj) new @;",
        "extern void remove_obj(" + game + ", orvel::ek::Obj) new @;",
        "extern void dispatch(" + game + ", orvel::ek::Packet) new @;",
        "extern void dispatch_show_interface(" + game + ", UInt) new @;",
        "extern void dispatch_show_screen(" + game + ", UInt) new @;",
        "extern void dispatch_enter_inventory_mode(" + game + ", orvel::ek::InventoryMode) new @;",
        "extern void dispatch_leave_inventory_mode(" + game + ") new @;",
        "extern void dispatch_modal_text(" + game + ", const CString) new @;",
        "extern Float rotation_from_to(Float, Float) new @;",
        "extern void dispatch_message(" + game + ", const CString) new @;",
        "extern void dispatch_altar_complete(" + game + ") new @;",
        "extern void dispatch_map_discovered(" + game + ", UInt) new @;",
        "extern void message_box(const CString, const CString) new @;",
        "extern void do_auto_save(" + game + ") new @;",
        "extern void do_auto_load(" + game + ") new @;",
        "extern void do_enable_saving(" + game + ", UInt) new @;",
        "extern void do_enable_restart(" + game + ", UInt) new @;",
        ns + "extern void Game::set_speed(Float) new @; } }",
        ns + "extern void Game::set_light_speed(UInt) new @; } }",
        ns + "extern Float Game::time(void) new @; } }",
        ns + "extern void Game::pause(void) new @; } }",
        ns + "extern void Game::resume(void) new @; } }",
        ns + "extern void Obj::set_dependency_on(orvel::ek::Obj) new @; } }",
        "extern orvel::ek::LevelDynamicDataI dynamic_data(void) new @;",
        "extern void add_vyn_handler(" + game + ") new @;",
        "extern orvel::ek::Script create_script(UInt) new @;",
        ns + "extern void Script::execute(Ptr) new @; } }",
        ns + "extern UInt Script::is_done(void) new @; } }",
    };
    // Compares the whole list, so a function added, dropped, moved or given other types fails
    // here, and a new export needs its line at the right place above.
    EXPECT_EQ(functions, expected);
}

// Refuses a text with a nonzero result and leaves no report of its own.
int refuse_quietly_(const char*) { return 1; }

TEST_F(ExportStart, RefusedDeclarationThrowsTheCompilersReport)
{
    // The start declares InventoryMode, so declaring it a second time below is a redefinition.
    vyn_init();
    const vyn::EnumItem again[1] = {{"normal_inventory", 0}};
    std::string report = thrown([&] { vyn::declare_enum("enum orvel::ek::InventoryMode", 1, again); });
    EXPECT_NE(report.find("redefinition"), std::string::npos) << report;
    // The next declaration is not blamed for it.
    EXPECT_EQ(thrown([] { vyn::declare_constant(2.0f, "Float", "two"); }), "");

    vyn::DeclarationCompiler previous = vyn::set_declaration_compiler(refuse_quietly_);
    // With no report to quote, the exception falls back to a fixed text.
    EXPECT_EQ(thrown([] { vyn::declare_constant(2.0f, "Float", "three"); }), "[vyncpp] vynExecStr() failed");
    // The compiler is shared by the whole process; left in place, this one would refuse the
    // declarations of later tests.
    vyn::set_declaration_compiler(previous);
}

// Holds the truth value flag_ last received, so the test can see the converted argument and not
// just the result.
bool g_flag_seen = false;
bool flag_(bool on)
{
    g_flag_seen = on;
    return on;
}
// Throws below zero and doubles otherwise, which gives one exported function both a failing and a
// working call.
int32_t throwing_(int32_t n)
{
    if (n < 0) throw orvel::Exception("negative argument");
    return n * 2;
}

TEST_F(ExportStart, AdaptersConvertTruthValuesAndTurnThrowsIntoScriptErrors)
{
    vyn_init();
    // The text ends in the adapter's address in decimal, not that of flag_ itself.
    EXPECT_EQ(export_function<flag_>("flag"), "extern UInt flag(UInt) new " + std::to_string(Adapter<flag_>::address()) + ";");
    export_function<throwing_>("twice");
    // flag(2) runs at once, as the initial value of a global, while flag(0) waits until get_off is
    // called.
    run("UInt g_flag = flag(2); UInt get_flag() { return g_flag; } UInt get_off() { return flag(0); }");
    EXPECT_TRUE(g_flag_seen);
    // True reaches the script as a word with all 32 bits set, neither 1 nor the 2 passed in.
    // get_flag reads the stored global and does not call flag_ again.
    EXPECT_EQ(call("get_flag", "UInt"), 4294967295u);
    EXPECT_EQ(call("get_off", "UInt"), 0u);
    // get_off has just passed 0, so the seen value has turned from true to false; the check for
    // true had to come before that call.
    EXPECT_FALSE(g_flag_seen);

    run("Int twice_of(Int n) { return twice(n); } Int get_bad() { return twice(-1); } Int get_good() { return twice(21); }");
    // The native exception passes through the script call and comes out as an orvel::Exception
    // that still holds its text.
    EXPECT_NE(thrown([] { call("get_bad", "Int"); }).find("negative argument"), std::string::npos);
    // A call after the failed one still works: 21 * 2 = 42.
    EXPECT_EQ(call("get_good", "Int"), 42u);
}

}  // namespace
}  // namespace orvel::ek::test
