// The top level with a stand-in compiler: block scopes and their cells, top-level locals and "&L",
// the top-level if, and the switch pieces.
#include <functional>

#include "tests/vyn/runtime/machine/words_fixture.h"
#include "vyn/runtime/block_records.h"
#include "vyn/runtime/machine/object_words.h"
#include "vyn/runtime/machine/switch_emitters.h"
#include "vyn/runtime/machine/top_level.h"
#include "vyn/runtime/name_tables.h"

namespace vyn::test {
namespace {

// Tokens from a list; a statement is one token, executed (recorded) unless skipping; an expression
// is one number token, pushed unless skipping. Blocks declare the locals given, {name, cells}.
struct StandIn final : BootCompilerServices {
    std::vector<std::string>                         tokens;
    // Index of the current token. It may run past the end, where token_text answers with an empty
    // string.
    std::size_t                                      at = 0;
    std::vector<std::string>                         executed;
    std::vector<std::pair<const char*, int>>         declarations;
    // The body of a block. Tests put their checks here, because the locals can be looked up only
    // while the block is open.
    std::function<void()>                            statements;
    // The default has both bits that tests clear: 0x1D0 lacks 0x20, the reuse of ESI, and 0xF0
    // lacks 0x100, the jump optimization.
    std::uint32_t                                    optimize = 0x1F0;
    std::uint32_t                                    esi = ESI_NONE;
    std::vector<std::uint32_t>                       labels;
    int                                              closing_braces = 0;

    const char* token_text() override { return at < tokens.size() ? tokens[at].c_str() : ""; }
    int         token_next() override { return ++at, 0; }
    void statement_execute(std::uint32_t) override
    {
        // The token is consumed even when skipping, so that a branch not taken is still stepped
        // over.
        if (!top_level_context().skip) executed.push_back(token_text());
        token_next();
    }
    void expression_evaluate(std::uint32_t, int) override
    {
        // std::stoul throws on text that is not a number, so a token met as an expression must be
        // numeric.
        if (!top_level_context().skip) push_cell(std::uint32_t(std::stoul(token_text())));
        token_next();
    }
    void block_declarations(std::uint32_t, BlockRecord* b) override
    {
        // A two-cell local takes two name entries, its name and then the marker "$L"; any other
        // width takes one. For {"big", 2}, {"small", 1} the names are big, $L, small, and the cell
        // count is 3.
        for (auto [name, cells] : declarations) {
            b->names[b->name_count++] = name_intern(name);
            if (cells == 2) b->names[b->name_count++] = name_intern("$L");
            b->cell_count += std::uint32_t(cells);
        }
    }
    void statement_list() override
    {
        // Calling an empty std::function would throw, so a block without a body is simply empty.
        if (statements) statements();
    }
    void expect_closing_brace() override { ++closing_braces; }
    int  name_read(char* buffer, int size) override
    {
        std::snprintf(buffer, std::size_t(size), "%s", token_text());
        token_next();
        return int(std::strlen(buffer));
    }
    int local_find(const char*, int) override { return 3; }
    std::uint32_t  optimize_option() override { return optimize; }
    std::uint32_t& esi_record() override { return esi; }
    std::uint32_t  label_record(const char* name, std::uint32_t kind, std::uint32_t) override
    {
        // The label's value is the address of its name, which lets a test read the name back from
        // the returned number.
        labels.push_back(kind);
        return address_(name);
    }
    static std::uint32_t address_(const void* p) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(p)); }
};

class TopLevel : public WordsTest {
protected:
    void SetUp() override
    {
        WordsTest::SetUp();
        names_init();
        // Puts the top level back to no open block and no used cells; several tests rely on their
        // first local getting cell 0.
        top_level_reset();
        previous_ = set_compiler_services(&compiler_);
    }
    void TearDown() override
    {
        set_compiler_services(previous_);
        top_level_reset();
        WordsTest::TearDown();
    }
    bool reported_(const std::string& text) const
    {
        for (const std::string& m : reports_)
            if (m.find(text) != std::string::npos) return true;
        return false;
    }

    StandIn            compiler_;
    CompilerServicesI* previous_ = nullptr;
};

TEST_F(TopLevel, BlockLocalsGetCellsAndAddresses)
{
    std::uint32_t* cells = top_cells();
    std::uint32_t first = top_cells_used();
    compiler_.declarations = {{"big", 2}, {"small", 1}};
    // -2 is neither a cell index nor the -1 of a failed lookup, so it would reveal a body that did
    // not run.
    int big = -2, small = -2;
    std::uint32_t big_cells = 0, address = 0, hooked = 0;
    compiler_.statements = [&] {
        big = top_local_find("big", 3);
        // Read straight after the lookup of big, this is the width of big, 2, not that of small.
        big_cells = top_level_context().local_cells;
        small = top_local_find("small", 5);
        address = top_local_address_of("small");
        hooked = object_word_hooks().top_local_address("small");
        EXPECT_TRUE(top_level_context().locals_visible);
        EXPECT_EQ(top_cells_used(), first + 3);
    };
    top_block_run(true);
    EXPECT_EQ(big, int(first));
    EXPECT_EQ(big_cells, 2u);
    // big occupies the cells first and first + 1, so small starts at first + 2.
    EXPECT_EQ(small, int(first + 2));
    EXPECT_EQ(address, StandIn::address_(&cells[first + 2]));
    EXPECT_EQ(hooked, address);
    EXPECT_EQ(compiler_.closing_braces, 1);
    // after the block
    EXPECT_EQ(top_cells_used(), first);
    EXPECT_EQ(top_local_find("small", 5), -1);
    EXPECT_EQ(top_block_head(), nullptr);
    EXPECT_FALSE(top_level_context().locals_visible);
}

TEST_F(TopLevel, AddressWordReadsTheNameAndReportsUnknownOnes)
{
    compiler_.declarations = {{"v", 1}};
    compiler_.tokens = {"v", "nosuch"};
    std::vector<std::uint32_t> pushed;
    compiler_.statements = [&] {
        // Empties the data stack, so the address pushed by the word is the only cell that stack()
        // returns.
        vyn_saved_dp = task_.dp_top;
        top_local_address();
        pushed = stack();
    };
    top_block_run(false);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0], StandIn::address_(&top_cells()[0]));
    // The block has closed by now; the unknown name must raise an error, which run_guarded turns
    // into a non-zero result.
    EXPECT_NE(run_guarded([] { top_local_address_of("nosuch"); }), 0);
    EXPECT_NE(std::string(error_message_text()).find("undefined variable \"nosuch\" in top level"), std::string::npos)
        << error_message_text();
}

TEST_F(TopLevel, ValuesOfLocalsReplaceTheName)
{
    compiler_.declarations = {{"w", 2}, {"n", 1}};
    compiler_.statements = [&] {
        std::uint32_t* cells = top_cells();
        cells[0] = 0x11;   // w, first cell
        cells[1] = 0x22;
        cells[2] = 7;
        vyn_saved_dp = task_.dp_top;
        push_cell(0x1234);   // the name's address
        EXPECT_TRUE(top_local_value("w", 1));
        // The cell 0x1234 has been replaced by both cells of w, the first of them on top. A name
        // that is not a local is answered with false.
        EXPECT_EQ(stack(), (std::vector<std::uint32_t>{0x11, 0x22}));
        EXPECT_FALSE(top_local_value("q", 1));
    };
    top_block_run(false);
}

TEST_F(TopLevel, BlockBeyondTheCapacityIsRefused)
{
    compiler_.declarations = {{"a", 1}};
    bool ran = false;
    compiler_.statements = [&] {
        ran = true;
        // an inner block asking for more cells than are left
        compiler_.declarations.clear();
        // 32 locals of 32 cells ask for 1024, one more than the 1023 that the outer block's single
        // cell leaves free.
        for (int i = 0; i < 32; ++i) compiler_.declarations.push_back({"big", 32});
        // Drops earlier reports, so that the text found below comes from the refused block.
        reports_.clear();
        EXPECT_NE(run_guarded([] { top_block_run(false); }), 0);
        EXPECT_TRUE(reported_("top-level block needs 1024 cells, 1023 are free"));
        // The refusal must leave nothing of the inner block behind: neither its cells in the count
        // nor its record at the head of the list.
        EXPECT_EQ(top_cells_used(), 1u);
        EXPECT_EQ(top_block_head()->cell_count, 1u);   // the outer block is the innermost again
    };
    top_block_run(false);
    EXPECT_TRUE(ran);
    EXPECT_EQ(top_cells_used(), 0u);
}

TEST_F(TopLevel, ScopesCountTheirCellsAndDepth)
{
    // The records are filled in by hand. The outer block owns cells 0 and 1, so the inner one
    // starts at cell 2, and the two together use 2 + 3 = 5.
    BlockRecord outer{}, inner{};
    outer.cell_count = 2;
    inner.cell_count = 3;
    inner.first_cell = 2;
    inner.outer = &outer;
    top_block_open(&outer);
    top_block_open(&inner);
    EXPECT_EQ(top_cells_used(), 5u);
    EXPECT_EQ(top_depth(), 2u);
    top_block_open(&inner);   // open already: left alone
    EXPECT_EQ(top_cells_used(), 5u);
    top_block_close(&inner);
    EXPECT_EQ(top_cells_used(), 2u);
    top_block_close(&outer);
    EXPECT_EQ(top_cells_used(), 0u);
    EXPECT_EQ(top_depth(), 0u);
}

TEST_F(TopLevel, ClosingInnerScopesReleasesTheDeeperOnes)
{
    compiler_.declarations = {{"a", 1}};
    std::uint32_t during = 0, after_inner = 0;
    compiler_.statements = [&] {
        compiler_.declarations = {{"b", 2}};
        compiler_.statements = [&] {
            during = top_cells_used();
            BlockRecord* outer = top_block_head()->outer;
            top_block_close_inner(outer);   // as a jump out of the inner block does
            after_inner = top_cells_used();
            EXPECT_EQ(top_block_head(), outer);
            EXPECT_EQ(top_local_find("b", 1), -1);
            EXPECT_EQ(top_local_find("a", 1), 0);
        };
        top_block_run(false);
    };
    top_block_run(false);
    // One cell for a and two for b are in use inside the inner block; closing it early leaves the
    // one of a.
    EXPECT_EQ(during, 3u);
    EXPECT_EQ(after_inner, 1u);
    // The inner top_block_run still finishes after its block has been closed from within, so its
    // cells and its depth must not be subtracted a second time.
    EXPECT_EQ(top_cells_used(), 0u);
    EXPECT_EQ(top_depth(), 0u);
}

TEST_F(TopLevel, AnErrorInTheStatementsClosesTheBlock)
{
    compiler_.declarations = {{"a", 1}};
    // The error leaves top_block_run in the middle of the statements, so the block must be closed
    // on that path as well; otherwise its cells and the name a would outlive it.
    compiler_.statements = [] { vyn_error("failing statement"); };
    EXPECT_NE(run_guarded([] { top_block_run(true); }), 0);
    EXPECT_EQ(top_block_head(), nullptr);
    EXPECT_EQ(top_cells_used(), 0u);
    EXPECT_EQ(top_depth(), 0u);
    EXPECT_FALSE(top_level_context().locals_visible);
    EXPECT_EQ(top_local_find("a", 1), -1);
}

TEST_F(TopLevel, IfRunsOnlyTheChosenBranch)
{
    // outer_skip stands for an if that itself lies in skipped code: then neither branch may run,
    // whatever the condition says.
    struct Case {
        const char*              condition;
        bool                     outer_skip;
        std::vector<std::string> executed;
    } cases[] = {
        {"0", false, {"else_part"}},
        {"1", false, {"then_part"}},
        {"0", true, {}},
        {"1", true, {}},
    };
    for (const Case& c : cases) {
        compiler_.tokens = {"if", c.condition, "then_part", ";", "else", "else_part", "after"};
        compiler_.at = 0;
        compiler_.executed.clear();
        vyn_saved_dp = task_.dp_top;
        top_level_context().skip = c.outer_skip;
        top_if();
        EXPECT_EQ(compiler_.executed, c.executed) << c.condition << " " << c.outer_skip;
        // Skipping one branch must not leak out: the flag returns to the value it had before, and
        // in all four cases both branches have been consumed.
        EXPECT_EQ(top_level_context().skip, c.outer_skip);
        EXPECT_EQ(std::string(compiler_.token_text()), "after");
        // Under an outer skip the condition pushes nothing, so top_if must not take a cell from
        // the stack either.
        EXPECT_EQ(depth(), 0u);
    }
}

TEST_F(TopLevel, SwitchBodyIsATopLevelBlock)
{
    compiler_.tokens = {"{", "x"};
    compiler_.declarations = {{"sel", 1}};
    int found = -2;
    compiler_.statements = [&] { found = top_local_find("sel", 3); };
    top_switch_block();
    // The switch body goes through the same declarations, statements and closing brace as an
    // ordinary block, so sel gets the first cell.
    EXPECT_EQ(found, 0);
    EXPECT_EQ(compiler_.closing_braces, 1);
}

TEST_F(TopLevel, StatementLabels)
{
    std::uint32_t given = 0x200000;
    EXPECT_EQ(top_statement_label(given), given);
    std::uint32_t fresh = top_statement_label(0);
    EXPECT_NE(fresh, 0u);
    // rfind with position 0 matches only at the start, so this tests for the prefix "G$".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fresh)).rfind("G$", 0), 0u);
    // A single entry shows that the non-zero label was returned without making a record; only the
    // 0 asked for a new one.
    EXPECT_EQ(compiler_.labels, std::vector<std::uint32_t>{0x201});
}

TEST_F(TopLevel, CaseComparesReuseTheSlotInEsi)
{
    for (std::uint32_t optimize : {0x1F0u, 0x1D0u}) {   // register reuse on, off
        compiler_.optimize = optimize;
        // Forgets what the previous round left in ESI, so the first compare has to load it.
        compiler_.esi = ESI_NONE;
        std::uint32_t start = here();
        switch_case_compare(3);
        std::uint32_t after_first = here();
        switch_case_compare(3);
        std::uint32_t second = here() - after_first;
        EXPECT_EQ(*reinterpret_cast<const std::uint8_t*>(start), 0xBE);   // mov esi, 3
        // The size check comes first: if the second compare compiled nothing, the byte at
        // after_first is not part of it.
        bool reloaded = second > 0 && *reinterpret_cast<const std::uint8_t*>(after_first) == 0xBE;
        EXPECT_EQ(reloaded, !(optimize & OPTIMIZE_REUSE_ESI)) << std::hex << optimize;
    }
}

TEST_F(TopLevel, JumpOptimizationOnlyWithItsBit)
{
    // Records the start and end of each range it is given, so the test can compare the ranges and
    // their order.
    struct Optimizer final : BootCompilerServices {
        std::uint32_t optimize = 0x1F0;
        CodeSegment*  segments = nullptr;
        std::vector<std::uint32_t> ranges;
        std::uint32_t optimize_option() override { return optimize; }
        const CodeSegment* function_segments(std::uint32_t) override { return segments; }
        void jump_optimize(std::uint32_t start, std::uint32_t end, std::uint32_t) override
        {
            ranges.push_back(start);
            ranges.push_back(end);
            here_set(end);   // the optimizer may move here; it is restored
        }
    } optimizer;
    alignas(4) static std::uint8_t second_segment[64], first_segment[64];
    auto* s2 = reinterpret_cast<CodeSegment*>(second_segment);
    auto* s1 = reinterpret_cast<CodeSegment*>(first_segment);
    *s2 = {nullptr, StandIn::address_(second_segment) + 20};
    *s1 = {s2, StandIn::address_(first_segment) + 30};
    // The chain runs from the first segment to the second and ends with a null link.
    optimizer.segments = s1;
    set_compiler_services(&optimizer);
    std::uint32_t saved = here();
    jump_optimize_function(0);
    // A range starts 8 bytes into its segment, after the two 4-byte header fields, and ends at
    // used_end: 8 to 30 in the first segment, 8 to 20 in the second.
    EXPECT_EQ(optimizer.ranges, (std::vector<std::uint32_t>{StandIn::address_(first_segment) + 8, s1->used_end,
                                                            StandIn::address_(second_segment) + 8, s2->used_end}));
    EXPECT_EQ(here(), saved);
    optimizer.ranges.clear();
    optimizer.optimize = 0xF0;
    jump_optimize_function(0);
    EXPECT_TRUE(optimizer.ranges.empty());
    // The optimizer is local to this test, so the services must stop pointing to it before it goes
    // out of scope.
    set_compiler_services(&compiler_);
}

}  // namespace
}  // namespace vyn::test
