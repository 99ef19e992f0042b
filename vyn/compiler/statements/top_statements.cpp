#include "vyn/compiler/statements/top_statements.h"

#include <cstring>
#include <vector>

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/expressions/expression_entries.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/expressions/expression_statement.h"
#include "vyn/compiler/expressions/operand.h"
#include "vyn/compiler/statements/for_collection.h"
#include "vyn/compiler/statements/for_references.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/statements/nesting_guard.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/statements/statements.h"
#include "vyn/compiler/statements/switch_values.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/statements/top_locals.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/top_level.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_aggregates.h"
#include "vyn/runtime/table_objects.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/value_parsing.h"

namespace vyn {

namespace {

enum : int {
    KW_IF = 96, KW_ELSE = 97, KW_WHILE = 98, KW_FOR = 99, KW_LOOP = 100, KW_BREAK = 101, KW_RETURN = 102, KW_GOTO = 103,
    KW_SWITCH = 104, KW_CASE = 105, KW_DEFAULT = 106, KW_CONTINUE = 107, KW_EXIT = 109, KW_REINIT = 110,
    KW_RAISE = 115, KW_THROW = 117,
};
enum : std::uint32_t { EVENT_STATEMENT = 44 };

// Pending transfers and the depth of the enclosing break contexts (blocks, loops, switches) and
// continue contexts (loops). A pending break or continue has set skip mode until its context ends.
struct Execution {
    bool broken = false;
    bool continued = false;
    const char* target = nullptr;   // the loop label a pending break or continue is aimed at
    int  statement = 0;      // kind of the innermost if or switch
    int  breakable = 0;
    int  loops = 0;
};
Execution g_exec;

// Labels met in this text: the mark of the token after the ':' and the statement list that read
// it (0 the text's own). A forward goto waits for its label in skip mode; a goto back to a label
// of a list still being read reads the rest of the statements around it in skip mode, and that
// list replays from the label once it is reached.
struct Label {
    const char*   name;
    TokenNode*    mark;
    unsigned      list;
    BlockRecord*  block;   // the innermost block then, and how many names it had
    std::uint32_t names;
};
std::vector<Label> g_labels;
const char*        g_waiting = nullptr;
Label              g_back{};   // the label of a goto back under way (name none when there is none)
unsigned           g_landings = 0;   // forward gotos that have reached their labels

// The statement lists being read (blocks, bodies, case bodies), innermost last, by number; and
// how many statements are being read inside other statements.
std::vector<unsigned> g_lists;
unsigned              g_list_count = 0;
int                   g_nested = 0;

// The enclosing loops and switches, innermost last, with the label written before each (or none).
struct LoopLabel {
    const char* name;
    bool        loop;
};
std::vector<LoopLabel> g_loops;
const char*            g_pending_label = nullptr;   // a label before the next loop or switch

struct LoopScope {
    explicit LoopScope(bool loop)
    {
        g_loops.push_back({g_pending_label, loop});
        g_pending_label = nullptr;
    }
    ~LoopScope()
    {
        if (!g_loops.empty()) g_loops.pop_back();
    }
};

const char* own_label_() { return g_loops.empty() ? nullptr : g_loops.back().name; }
int       g_value_class = 0;   // of the last value_ read

bool& skip_() { return top_level_context().skip; }
int   kind_() { return static_cast<int>(cctx().token.kind); }
bool  going_to_() { return g_waiting || g_back.name; }
bool  pending_() { return g_exec.broken || g_exec.continued || going_to_(); }

// The skip mode a statement found when it began. A statement read only because a forward goto
// was waiting runs on as if entered at the label once the goto lands inside it: the skip mode
// to return to is then off.
struct OuterSkip {
    bool     skip = skip_();
    bool     waiting = g_waiting != nullptr;
    unsigned landings = g_landings;
    bool landed() const { return waiting && g_landings != landings; }
    bool value() const { return skip && !landed(); }
};

// A loop only read because a break or continue is pending leaves that transfer pending for the
// loop it belongs to.
struct TransferKept {
    bool        kept = skip_() && (g_exec.broken || g_exec.continued);
    Execution   before = g_exec;
    ~TransferKept()
    {
        if (!kept) return;
        g_exec.broken = before.broken;
        g_exec.continued = before.continued;
        g_exec.target = before.target;
    }
};

// After the keyword of a loop or switch: a name written there is the statement's label.
void keyword_label_()
{
    if (const char* name = keyword_label()) g_pending_label = name;
}

// An exit or reinit request, or a step result that ended the text.
bool stopped_()
{
    std::int32_t e = cctx().error;
    return (machine().requests & (REQUEST_EXIT | REQUEST_REINIT)) || (e >= 1 && e <= 4);
}

unsigned list_() { return g_lists.empty() ? 0 : g_lists.back(); }

// A goto back whose label's list is the current one replays from the label.
void back_land_()
{
    if (!g_back.name || g_back.list != list_()) return;
    token_rewind(g_back.mark);
    // The block's declarations after the label are read again.
    if (g_back.block && g_back.block == top_block_head()) top_local_names_again(g_back.block, g_back.names);
    g_back = Label{};
    skip_() = false;
}

void statement_()
{
    std::size_t lists = g_lists.size();
    int nested = g_nested++;
    compile_declaration(nullptr, false);
    // A statement a catch function ended leaves the lists it was reading.
    g_lists.resize(lists);
    g_nested = nested;
}

// Reads an expression; outside skip mode runs it (the text convert gives, when given) and gives
// whether its value is not 0.
bool value_(std::uint32_t value[2], EvaluateText convert = nullptr)
{
    CompilerContext& c = cctx();
    ExpressionOperand operand{};
    value[0] = value[1] = 0;
    g_value_class = 0;
    if (skip_()) {
        expression_compile(&operand, 3);
        c.text.write = c.text.start;
        return false;
    }
    int kind = expression_evaluate(&operand, value, convert);
    g_value_class = kind;
    c.text.write = c.text.start;
    if (kind == EXPR_CLASS_UNDEFINED) vyn_raise(-138);
    // A real is true when it is not zero (-0.0 is zero), as a body's condition tests it.
    int real = operand_kind(&last_expression());
    if (real == KIND_FLOAT || real == KIND_DOUBLE) {
        float f;
        double d;
        std::memcpy(&f, value, sizeof f);
        std::memcpy(&d, value, sizeof d);
        return real == KIND_FLOAT ? f != 0 : d != 0;
    }
    return value[0] || value[1];
}

bool condition_()
{
    std::uint32_t value[2];
    expect_lparen();
    bool true_ = value_(value);
    if (stopped_()) return false;   // an exit or reinit while it ran: the statement ends there
    expect_rparen();
    return true_;
}

// Statements up to '}' or the end of the text (or of a case body: also 'case' and 'default').
void statements_(bool case_body)
{
    std::size_t lists = g_lists.size();
    g_lists.push_back(++g_list_count);
    for (;;) {
        int k = kind_();
        if (k == TK_RBRACE || k == TK_END_OF_FILE || stopped_()) break;
        if (case_body && (k == KW_CASE || k == KW_DEFAULT)) break;
        // A declaration after the block's first statement adds to its locals.
        BlockRecord* block = top_block_head();
        if (!case_body && block && top_local_declarations_more(block)) continue;
        statement_();
        back_land_();
    }
    g_lists.resize(lists);
}

// The ';' after a for head's initialisation and after its condition.
void expect_semicolon_()
{
    if (kind_() != TK_SEMICOLON) error_for_statement();
    else next_token();
}

// Reads "{" declarations statements "}" in a top-level block of its own.
void braces_()
{
    int statement = g_exec.statement;
    g_exec.statement = 0;
    next_token();
    top_block_with([](BlockRecord* block, void*) { top_local_declarations(block, false); },
                   [](BlockRecord*, void*) {
                       statements_(false);
                       if (!stopped_()) expect_rbrace();
                   },
                   nullptr);
    g_exec.statement = statement;
    // The token after "}" was read while the block's names were there.
    token_name_refresh();
}

// A block statement: a break context of its own where no loop or switch encloses it. A break
// pending before it (the block only read) is not the block's.
void block_()
{
    OuterSkip outer;
    bool pending = g_exec.broken;
    ++g_exec.breakable;
    braces_();
    --g_exec.breakable;
    if (g_exec.broken && !pending && !g_exec.target && g_loops.empty()) {
        g_exec.broken = false;
        skip_() = outer.value();
    }
}

// The braced body of a loop, run or only read; whether the loop goes on. A break or continue in
// it ends with the body. A forward goto that lands in the body read for it runs the rest of the
// body, and the loop goes on from there as if that round had run.
bool loop_body_(bool run, const OuterSkip& outer)
{
    if (kind_() != TK_LBRACE) {
        vyn_raise(-114);
        return false;
    }
    skip_() = outer.value() || !run;
    OuterSkip body;
    ++g_exec.breakable;
    ++g_exec.loops;
    braces_();
    --g_exec.loops;
    --g_exec.breakable;
    // A goto on its way to its label ends the loop.
    if (going_to_()) {
        skip_() = true;
        return false;
    }
    // A break or continue aimed at an enclosing loop's label ends this loop on its way there.
    if (g_exec.target && g_exec.target != own_label_()) {
        skip_() = true;
        return false;
    }
    g_exec.target = nullptr;
    skip_() = outer.value();
    bool broken = g_exec.broken;
    g_exec.broken = g_exec.continued = false;
    return (run || body.landed()) && !broken && !stopped_();
}

void if_()
{
    next_token();
    OuterSkip outer;
    int statement = g_exec.statement;
    g_exec.statement = KW_IF;
    bool taken = condition_();
    if (stopped_()) {
        g_exec.statement = statement;
        return;
    }
    skip_() = outer.value() || !taken;
    statement_();
    // A goto that landed in the then-part passes over the else-part, as a taken then-part does.
    taken = taken || outer.landed();
    if (kind_() == TK_SEMICOLON) next_token();
    if (kind_() == KW_ELSE) {
        next_token();
        if (!pending_()) skip_() = outer.value() || taken;
        statement_();
    }
    g_exec.statement = statement;
    if (!pending_()) skip_() = outer.value();
}

void while_()
{
    next_token();
    keyword_label_();
    LoopScope scope(true);
    TransferKept kept;
    OuterSkip outer;
    TokenNode* mark = token_mark(nullptr);
    for (;;) {
        bool run = condition_() && !outer.value();
        if (stopped_() || !loop_body_(run, outer)) break;
        token_rewind(mark);
    }
    token_unmark(mark);
}

void loop_()
{
    next_token();
    keyword_label_();
    LoopScope scope(true);
    TransferKept kept;
    OuterSkip outer;
    TokenNode* mark = token_mark(nullptr);
    while (loop_body_(!outer.value(), outer)) token_rewind(mark);
    token_unmark(mark);
}

// Step expressions separated by ',', their values dropped.
void step_()
{
    for (;;) {
        expression_statement_run(true);
        if (kind_() != TK_COMMA) return;
        next_token();
    }
}

// The variable of a range head (V in A .. B): its cells.
struct ForRange {
    std::uint32_t* cell = nullptr;
    bool           wide = false;
    // V in C: the container, its walking kind, and V's word with the marks in force before it.
    std::uint32_t  container = 0;
    int            kc = 0;
    IdentRecord*   word = nullptr;
    std::size_t    marks = 0;
    int            real = 0;   // a Float or Double V: its kind
};

std::int64_t cells_value_(const std::uint32_t* cell, bool wide)
{
    std::uint64_t high = wide ? cell[1] : (cell[0] & 0x80000000u ? 0xFFFFFFFFu : 0);
    return static_cast<std::int64_t>(high << 32 | cell[0]);
}

// A value read by value_ as a signed 64-bit number.
std::int64_t read_value_(const std::uint32_t value[2])
{
    std::uint32_t cells[2] = {value[0], value[1]};
    return cells_value_(cells, g_value_class == EXPR_CLASS_64);
}

// A Float or Double in its cells.
double real_cell_(const std::uint32_t* cell, int real)
{
    if (real == KIND_FLOAT) {
        float f;
        std::memcpy(&f, cell, sizeof f);
        return f;
    }
    double d;
    std::memcpy(&d, cell, sizeof d);
    return d;
}

// A value read by value_ as a real number (the last expression's kind tells its cells).
double read_real_(const std::uint32_t value[2])
{
    int kind = operand_kind(&last_expression());
    return kind == KIND_FLOAT || kind == KIND_DOUBLE ? real_cell_(value, kind) : static_cast<double>(read_value_(value));
}

void real_store_(std::uint32_t* cell, int real, double value)
{
    float f = static_cast<float>(value);
    if (real == KIND_FLOAT) std::memcpy(cell, &f, sizeof f);
    else std::memcpy(cell, &value, sizeof value);
}

// Whether the token after the current one is 'in'.
bool in_follows_()
{
    int k = kind_();
    if (k < TK_UNDEF || k > 247) return false;
    return token_peek_kind() == TK_IN;
}

// V in A ..: V is an undeclared name (a new local of A's type), a top-level local or a global; A
// is stored into it.
void range_head_(BlockRecord* block, ForRange& range, const Token* declared = nullptr)
{
    CompilerContext& c = cctx();
    Token v = declared ? *declared : c.token;
    if (!declared) next_token();
    next_token();
    std::uint32_t a[2];
    value_(a);
    if (stopped_()) return;
    std::int64_t first = read_value_(a);
    double first_real = read_real_(a);
    std::uint32_t type = operand_type(&last_expression());
    if (kind_() != TK_RANGE) {
        range.kc = for_container_kind(type);
        if (!range.kc) {
            error_incorrect_usage();
            return;
        }
        type = for_element_type(type);
    }
    if (v.kind == TK_UNDEF_ID || v.kind == TK_UNDEF) {
        range.cell = top_local_declare(block, top_local_name(v), type);
        v.word = ident_lookup(v.text);
        range.wide = value_size(type, 0) > 4;
    } else if (v.word && v.kind == TK_LOC_ID && (v.flags & LOCAL_TOP_LEVEL)) {
        range.cell = reinterpret_cast<std::uint32_t*>(top_local_address_of(v.text));
        range.wide = value_size(v.word->data, 0) > 4;
    } else if (v.word && v.kind == TK_GLOB_ID) {
        range.cell = reinterpret_cast<std::uint32_t*>(word_data_cell(reinterpret_cast<WordRecord*>(v.word->value)));
        range.wide = value_size(v.word->data, 0) > 4;
    } else {
        vyn_error("expected lvalue in \"for\" statement");
        return;
    }
    if (range.kc) {
        // V holds the current element's address while the loop runs.
        range.container = a[0];
        range.word = v.word;
        range.marks = for_marks();
        for_reference_mark(v.word);
        return;
    }
    next_token();
    if (!range.cell || skip_()) return;
    std::uint32_t vk = type_kind(type_record(v.kind == TK_UNDEF_ID || v.kind == TK_UNDEF ? type : v.word->data));
    if (vk == KIND_FLOAT || vk == KIND_DOUBLE) {
        // A real V counts in reals from the first value.
        range.real = static_cast<int>(vk);
        real_store_(range.cell, range.real, first_real);
        return;
    }
    range.cell[0] = static_cast<std::uint32_t>(first);
    if (range.wide) range.cell[1] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(first) >> 32);
}

void for_declarations_(BlockRecord* block, void* data)
{
    bool& head = expression_for_head();
    bool saved = head;
    head = true;
    if (in_follows_()) {
        range_head_(block, *static_cast<ForRange*>(data));
    } else if (for_untyped_variable()) {
        // for (var V in ...): a new local, whatever the name meant before.
        Token v = cctx().token;
        v.kind = TK_UNDEF_ID;
        v.word = nullptr;
        next_token();
        range_head_(block, *static_cast<ForRange*>(data), &v);
    } else {
        top_local_declarations(block, true);
        // for (Type V in ...): the variable just declared.
        if (kind_() == TK_IN && block->name_count) {
            std::uint32_t last = block->name_count - 1;
            if (last && std::strcmp(block->names[last], "$L") == 0) --last;
            Token v{};
            v.text = block->names[last];
            v.word = ident_lookup(v.text);
            v.kind = TK_LOC_ID;
            v.flags = v.word ? v.word->flags : 0;
            range_head_(block, *static_cast<ForRange*>(data), &v);
        }
    }
    head = saved;
}

// A loop head refused by a report that a catch function took: its body ends the loop, which is
// not replayed (the head would be reported again, and its read over closer is not recorded).
struct HeadReports {
    std::uint32_t taken = error_state().taken;
    bool refused() const { return error_state().taken != taken; }
};

// ... B) { body }: B is read again before each round; V steps by one while it is at most B.
void for_range_(const ForRange& range)
{
    OuterSkip outer;
    TokenNode* bound = token_mark(nullptr);
    for (;;) {
        HeadReports head;
        std::uint32_t b[2];
        value_(b);
        if (stopped_()) break;
        std::int64_t last = read_value_(b);
        double last_real = read_real_(b);
        expect_rparen();
        if (range.real) {
            bool run = !outer.value() && range.cell && real_cell_(range.cell, range.real) <= last_real;
            if (!loop_body_(run, outer) || head.refused()) break;
            real_store_(range.cell, range.real, real_cell_(range.cell, range.real) + 1);
            token_rewind(bound);
            continue;
        }
        bool run = !outer.value() && range.cell && cells_value_(range.cell, range.wide) <= last;
        if (!loop_body_(run, outer) || head.refused()) break;
        std::int64_t next = cells_value_(range.cell, range.wide) + 1;
        range.cell[0] = static_cast<std::uint32_t>(next);
        if (range.wide) range.cell[1] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(next) >> 32);
        token_rewind(bound);
    }
    token_unmark(bound);
}

// V in C) { body }: the cursor V walks C's elements (a table's values) with the words' steps.
bool collection_step_(const ForRange& range, int step)
{
    // conf5: a list cursor holds the current cell (its value first, the next cell 8 bytes in).
    if (range.kc == KIND_LIST) {
        if (step == 0) *range.cell = list_first_cell(range.container);
        if (step == 1 && *range.cell) *range.cell = reinterpret_cast<const std::uint32_t*>(*range.cell)[2];
        return *range.cell != 0;
    }
    if (range.kc != KIND_TABLE) return array_iterate(step, range.container, range.cell);
    if (step == 0) *range.cell = table_walk_first(range.container);
    if (step == 1) *range.cell = table_iter_next(range.container, *range.cell);
    return *range.cell != 0;
}

void for_collection_(const ForRange& range)
{
    OuterSkip outer;
    expect_rparen();
    TokenNode* body = token_mark(nullptr);
    bool run = !outer.value() && range.cell && collection_step_(range, 0) && collection_step_(range, 2);
    while (loop_body_(run, outer)) {
        // Entered at a label by a goto: the collection was only read, there is no place in it
        // to walk on from.
        if (!run) break;
        collection_step_(range, 1);
        run = collection_step_(range, 2);
        token_rewind(body);
    }
    token_unmark(body);
    // V is no reference after the loop (nor the token after it, read while it was).
    if (range.word) for_marks_release(range.marks);
}

// The classic head's expressions before its first ';', read as the head is (`in` and `..` are no
// operators there); false when one failed or ended the text.
bool for_init_()
{
    bool& head = expression_for_head();
    bool saved = head;
    head = true;
    bool done = true;
    while (kind_() != TK_SEMICOLON && kind_() != TK_END_OF_FILE) {
        if (kind_() == TK_UNDEF_ID) {
            vyn_error("undefined variable %'s in \"for\" statement", cctx().token.text);
            done = false;
            break;
        }
        // `in` after anything but a variable name
        bool operand = token_peek_kind() != TK_IN;
        if (operand) statement_();
        if (stopped_()) {
            done = false;
            break;
        }
        if (!operand || kind_() == TK_IN) {
            vyn_error("expected lvalue in \"for\" statement");
            done = false;
            break;
        }
        if (kind_() != TK_COMMA) break;
        next_token();
    }
    head = saved;
    return done;
}

// for (init; condition; step) { body }: the condition, the body and the step are replayed in
// that order; the step is read in skip mode on the way to the body. Locals declared in the head
// live in a block around the loop.
void for_loop_(BlockRecord*, void* data)
{
    const ForRange& range = *static_cast<ForRange*>(data);
    if (stopped_()) return;   // the head's first value ended the text
    if (range.kc) {
        for_collection_(range);
        return;
    }
    if (range.cell) {
        for_range_(range);
        return;
    }
    OuterSkip outer;
    if (!for_init_()) return;
    expect_semicolon_();
    TokenNode* condition = token_mark(nullptr);
    TokenNode* step = nullptr;
    for (;;) {
        HeadReports head;
        std::uint32_t value[2];
        bool run = kind_() == TK_SEMICOLON || value_(value);
        if (stopped_()) break;
        run = run && !outer.value();
        expect_semicolon_();
        if (!step) step = token_mark(nullptr);
        skip_() = true;
        if (kind_() != TK_RPAREN) step_();
        skip_() = outer.value();
        expect_rparen();
        if (!loop_body_(run, outer) || head.refused()) break;
        token_rewind(step);
        if (kind_() != TK_RPAREN) step_();
        if (stopped_()) break;
        token_rewind(condition);
    }
    if (step) token_unmark(step);
    token_unmark(condition);
}

void for_()
{
    next_token();
    keyword_label_();
    LoopScope scope(true);
    TransferKept kept;
    expect_lparen();
    ForRange range;
    top_block_with(for_declarations_, for_loop_, &range);
    token_name_refresh();   // read after the body, while the head's names were there
}

// conf5: a String selector or case value compares by its interned text, as the compiled switch does.
void switch_string_(std::uint32_t value[2])
{
    if (g_value_class == EXPR_CLASS_STRING) value[0] = reinterpret_cast<std::uint32_t>(value_to_name(value[0]));
}

// The type the running switch compares in; the switch value itself sets it.
struct SwitchCompare {
    bool          first = false;
    std::uint32_t type = 0;
} g_compare;

// A switch or case value converted to the compared type, as the compiled switch does; a String
// stays for switch_string_ unless the type takes two cells.
const char* compared_text_(const char* text, int* kind)
{
    const Operand& v = last_expression();
    if (g_compare.first) g_compare.type = switch_compared_type(v);
    g_compare.first = false;
    bool wide = g_compare.type && switch_compared_wide(g_compare.type);
    if (*kind == EXPR_CLASS_STRING && !wide) return text;
    const char* converted = switch_number_text(v, g_compare.type);
    if (converted == v.text) return text;
    *kind = wide ? EXPR_CLASS_64 : EXPR_CLASS_32;
    return converted;
}

// The compiled switch's rule: case values are compared in order until one matches, consecutive
// case labels share the next body, a body without break runs on into the next, default runs when
// no case matched; without a value the cases are compared with true (-1).
void switch_()
{
    next_token();
    keyword_label_();
    LoopScope scope(false);
    OuterSkip outer;
    std::uint32_t value[2] = {0xFFFFFFFFu, 0};
    std::uint32_t compared = kind_type(KIND_INT32);
    if (kind_() == TK_LPAREN) {
        next_token();
        g_compare = {true, 0};
        value_(value, compared_text_);
        compared = g_compare.type;
        if (stopped_()) return;
        switch_string_(value);
        expect_rparen();
    }
    if (kind_() != TK_LBRACE) {
        vyn_raise(-114);
        return;
    }
    next_token();
    int statement = g_exec.statement;
    bool broken = g_exec.broken;
    g_exec.statement = KW_SWITCH;
    g_exec.broken = false;
    ++g_exec.breakable;
    bool matched = false;
    bool defaulted = false;
    for (;;) {
        int k = kind_();
        if (k == TK_RBRACE || k == TK_END_OF_FILE || stopped_()) break;
        if (k == KW_CASE) {
            if (defaulted) vyn_raise(-125);
            next_token();
            bool test = !outer.value() && !matched;
            skip_() = !test;
            std::uint32_t v[2];
            g_compare = {false, compared};
            value_(v, compared_text_);
            if (stopped_()) break;
            switch_string_(v);
            if (test && v[0] == value[0] && v[1] == value[1]) matched = true;
            expect_colon();
            if (kind_() == KW_CASE) continue;
        } else if (k == KW_DEFAULT) {
            if (defaulted) vyn_error("second 'default' in 'switch'");
            defaulted = true;
            next_token();
            expect_colon();
            matched = true;
        }
        // A pending break, continue or goto skips the bodies that follow.
        skip_() = outer.value() || !matched || pending_();
        statements_(true);
        // A goto that landed in a body runs on into the bodies after it, as a matched case does.
        matched = matched || outer.landed();
    }
    --g_exec.breakable;
    if (!stopped_()) expect_rbrace();
    // A break aimed at an enclosing loop's label passes through the switch, also one pending
    // before it (the switch only read).
    bool through = g_exec.target && g_exec.target != own_label_();
    if (!through) g_exec.target = nullptr;
    if (through) skip_() = true;
    else if (!g_exec.continued && !going_to_()) skip_() = outer.value();
    g_exec.statement = statement;
    g_exec.broken = through ? g_exec.broken || broken : broken;
}

// break or continue: sets skip mode until its context ends; with a label, until the end of the
// enclosing loop (or, for break, switch) written after that label. misuse: the report of a break
// outside any context (none for continue, which reports the missing label).
void transfer_(bool* flag, int contexts, const char* misuse)
{
    next_token();
    int k = kind_();
    const char* target = nullptr;
    if (k != TK_SEMICOLON && k != TK_END_OF_FILE) {
        const char* name = cctx().token.text;
        for (auto it = g_loops.rbegin(); name && it != g_loops.rend() && !target; ++it)
            if (it->name && std::strcmp(it->name, name) == 0 && (it->loop || flag == &g_exec.broken)) target = it->name;
        if (!target) {
            // A literal has no text: its kind's name stands for it.
            const char* shown = name ? name : token_kind_name(k);
            vyn_fail(-120, shown ? shown : "");
            return;
        }
        next_token();
    } else if (!contexts) {
        // A continue with neither a loop around it nor a label names no label there is.
        if (misuse) vyn_error(misuse);
        else vyn_fail(-120, cctx().token.text ? cctx().token.text : "");
        return;
    }
    if (skip_()) return;
    skip_() = true;
    *flag = true;
    g_exec.target = target;
}

Label* label_find_(const char* name)
{
    for (Label& l : g_labels)
        if (std::strcmp(l.name, name) == 0) return &l;
    return nullptr;
}

void label_()
{
    const char* name = cctx().token.text;
    next_token();
    next_token();
    if (g_waiting && std::strcmp(g_waiting, name) == 0) {
        g_waiting = nullptr;
        ++g_landings;
        skip_() = false;
    }
    // A label met again (a loop's next round) belongs to the list reading it now.
    BlockRecord* block = top_block_head();
    std::uint32_t names = block ? block->name_count : 0;
    if (Label* known = label_find_(name)) {
        known->list = list_();
        known->block = block;
        known->names = names;
    } else {
        g_labels.push_back({name, token_mark(nullptr), list_(), block, names});
    }
    int k = kind_();
    g_pending_label = k == KW_WHILE || k == KW_LOOP || k == KW_FOR || k == KW_SWITCH ? name : nullptr;
}

// Whether a recorded token lies ahead of the one being read (a loop replaying its body).
bool recorded_ahead_(const TokenNode* mark)
{
    const CompilerContext& c = cctx();
    if (!(c.mode & LEX_REPLAY)) return false;
    for (const TokenNode* n = c.ahead_cursor; n; n = n->link)
        if (n == mark) return true;
    return false;
}

// goto to a label met before replays from it; to a later one reads on in skip mode until it. A
// label met in an earlier round of a loop that lies ahead in this one is a later one.
void goto_()
{
    next_token();
    if (skip_()) {
        next_token();
        return;
    }
    const char* name = goto_label();
    if (!name) return;
    if (const Label* label = label_find_(name); label && !recorded_ahead_(label->mark)) {
        bool open = label->list == 0;
        for (unsigned list : g_lists) open = open || list == label->list;
        if (!open) {
            token_rewind(label->mark);
            return;
        }
        // The statements around the goto end first.
        g_back = *label;
        skip_() = true;
        next_token();
        return;
    }
    g_waiting = name;
    skip_() = true;
    next_token();
}

// return outside a function is an error; taken by a catch function, the text goes on after it and
// its value, which is only read.
void return_()
{
    vyn_error("'return' outside function");
    next_token();
    int k = kind_();
    if (k == TK_SEMICOLON || k == TK_RBRACE || k == TK_END_OF_FILE || stopped_()) return;
    bool skip = skip_();
    skip_() = true;
    std::uint32_t value[2];
    value_(value);
    skip_() = skip;
}

void one_statement_(DeclHead& head)
{
    if (!nesting_room()) return;   // deep nesting stops with an error, not a stack overflow
    // The debugger's statement hook sees every statement but '}'.
    if (DebugHook hook = hook_get(); hook && kind_() != TK_RBRACE)
        hook(EVENT_STATEMENT, reinterpret_cast<std::uint32_t>(cctx().token.line_record));
    if (top_label_follows()) {
        label_();
        return;
    }
    switch (kind_()) {
    case KW_GOTO: goto_(); return;
    case TK_LBRACE: block_(); return;
    case KW_IF: if_(); return;
    case KW_WHILE: while_(); return;
    case KW_LOOP: loop_(); return;
    case KW_FOR: for_marks_kept(for_); return;
    case KW_SWITCH: switch_(); return;
    case KW_BREAK:
        transfer_(&g_exec.broken, g_exec.breakable, "'break' outside 'switch', 'loop', 'while', 'for' or 'block'");
        return;
    case KW_CONTINUE: transfer_(&g_exec.continued, g_exec.loops, nullptr); return;
    case KW_RETURN: return_(); return;
    case KW_EXIT:
    case KW_REINIT:
        // The request ends the text once the statement is done.
        if (!skip_()) machine().requests |= kind_() == KW_EXIT ? REQUEST_EXIT : REQUEST_REINIT;
        next_token();
        return;
    case KW_ELSE:
    case KW_CASE:
    case KW_DEFAULT:
        if (misplaced_keyword(kind_(), g_exec.statement)) next_token();   // taken by a catch function
        return;
    case KW_RAISE:
    case KW_THROW: raise_statement(); return;   // runs at once: nothing but a catch function takes it
    default: expression_statement(head); return;
    }
}

void step_statement_(DeclHead& head)
{
    one_statement_(head);
    // A goto back to a label of the text's own statements lands once the statement holding it ends.
    if (!g_nested) back_land_();
}

}  // namespace

void top_statements_install() { set_declaration_step(DECL_STEP_STATEMENT, step_statement_); }

bool top_label_follows()
{
    int k = kind_();
    if (k != TK_UNDEF_ID && k != TK_UNDEF) return false;
    return token_peek_kind() == TK_COLON;
}

void known_name_label_check()
{
    // Type names are not looked past (the name after one is read once its declaration is made),
    // nor replayed tokens (an initial value runs as a statement replayed from the local's name).
    int k = kind_();
    bool named = k == TK_GLOB_ID || k == TK_CONST_ID || k == TK_FNC_ID || k == TK_LOC_ID || k == TK_ARG_ID ||
                 k == TK_CLS_GLOB_ID || k == TK_CLS_LOC_ID || k == TK_ENUM_ID;
    if (!named || skip_() || (cctx().mode & LEX_REPLAY) || token_peek_kind() != TK_COLON) return;
    vyn_raise(-117);
    next_token();
    next_token();
}

void top_statements_finish()
{
    const char* waiting = g_waiting;
    g_labels.clear();
    g_waiting = nullptr;
    g_back = Label{};
    // The next text must not start skipping.
    skip_() = false;
    if (waiting && !cctx().error) vyn_fail(-120, waiting);
}

void top_statements_reset()
{
    g_labels.clear();
    g_loops.clear();
    g_pending_label = nullptr;
    g_waiting = nullptr;
    g_back = Label{};
    g_lists.clear();
    g_nested = 0;
    g_exec = Execution{};
    top_level_context().skip = false;
}

}  // namespace vyn
