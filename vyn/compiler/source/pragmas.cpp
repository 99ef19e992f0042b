// #pragma and #option: the pragma table, the pragma stack, options that lock pragmas.
#include "vyn/compiler/source/directives.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn {

namespace {

enum : std::uint32_t {
    PK_DEBUG = 0x1, PK_DEBUG_ERR = 0x2, PK_INVERT = 0x4, PK_PUSH = 0x8, PK_POP = 0x10, PK_CHK_NULL = 0x40,
    PK_CHK_INDEX = 0x80, PK_CHK_ZERO = 0x100, PK_INLINE = 0x200, PK_OPTIMIZE = 0x400, PK_MEM_AREA = 0x800,
    PK_RELEASE = 0x1000, PK_WARN = 0x2000, PK_PRINT = 0x4000, PK_MEM_LOG = 0x8000,
    PK_NAMED = PK_WARN | PK_OPTIMIZE | PK_PRINT | PK_MEM_LOG,
    PK_UNKNOWN = 0x80000000,
};
// The value of "all". Its low four bits are clear, and the bits in the value-name tables start at
// 0x10, so it covers each of them and stays positive.
constexpr std::int32_t kAll = 0x7FFFFFF0;
constexpr std::int32_t PragmaBlock::* kNoSlot = nullptr;

struct PragmaEntry {
    const char*                 name;
    std::int32_t PragmaBlock::* slot;
    std::uint32_t               kind;
};

const PragmaEntry kPragmas[] = {
    {"can_redef", &PragmaBlock::can_redef, 0},
    {"chk_null", &PragmaBlock::chk_null, PK_CHK_NULL},
    {"chk_addr", &PragmaBlock::chk_null, PK_CHK_NULL},
    {"chk_address", &PragmaBlock::chk_null, PK_CHK_NULL},
    {"chk_forw", &PragmaBlock::chk_forw, PK_PRINT},
    {"chk_index", &PragmaBlock::chk_index, PK_CHK_INDEX},
    {"chk_zero", &PragmaBlock::chk_zero, PK_CHK_ZERO},
    {"chk_zero_div", &PragmaBlock::chk_zero, PK_CHK_ZERO},
    {"chk_ret", &PragmaBlock::chk_ret, 0},
    {"darr_incr", &PragmaBlock::darr_incr, 0},
    {"debug", &PragmaBlock::debug, PK_DEBUG},
    {"debug_err", &PragmaBlock::debug_err, PK_DEBUG_ERR},
    {"drop_res", &PragmaBlock::drop_res, 0},
    {"glob_weak", &PragmaBlock::glob_weak, 0},
    {"glob_strong", &PragmaBlock::glob_weak, PK_INVERT},
    {"inline", &PragmaBlock::inline_, PK_INLINE},
    {"inline_len", &PragmaBlock::inline_, PK_INLINE},
    {"mem_area", &PragmaBlock::mem_area, PK_MEM_AREA},
    {"mem_log", &PragmaBlock::mem_log, PK_MEM_LOG},
    {"optimize", &PragmaBlock::optimize, PK_OPTIMIZE},
    {"pr_asm", &PragmaBlock::pr_asm, 0},
    {"pr_class", &PragmaBlock::pr_class, 0},
    {"pr_lex", &PragmaBlock::pr_lex, 0},
    {"pr_pcode", &PragmaBlock::pr_pcode, 0},
    {"pr_task", &PragmaBlock::pr_task, 0},
    {"pr_tsk", &PragmaBlock::pr_task, 0},
    {"print", &PragmaBlock::print, PK_PRINT},
    {"profile", &PragmaBlock::profile, PK_MEM_LOG},
    {"push", kNoSlot, PK_PUSH},
    {"pop", kNoSlot, PK_POP},
    {"release", &PragmaBlock::release, PK_RELEASE},
    {"saveable", &PragmaBlock::saveable, 0},
    {"warn", &PragmaBlock::warn, PK_WARN},
    {"weak_auto_free", &PragmaBlock::weak_auto_free, 0},
};

struct ValueName {
    const char*  name;
    std::int32_t bits;
};
// The empty last entry has a null name, which ends the search in value_bits_; a new name goes
// before it.
const ValueName kOptimizeNames[] = {{"acc", 0x10}, {"loc", 0x20}, {"float", 0x40}, {"jmp", 0x80}, {"body", 0x100}, {}};
const ValueName kWarnNames[] = {{"call", 0x20}, {"call_ptr", 0x40}, {"cvt", 0x200}, {"deleted", 0x400},
                                {"forward", 0x80}, {"multibased", 0x10}, {"suspend", 0x100},
                                {"undef_type", 0x800}, {"no_val", 0x1000}, {"not_used", 0x2000}, {}};
const ValueName kPrintNames[] = {{"log", 0x10}, {}};
const ValueName kMemLogNames[] = {{"new", 0x40}, {"delete", 0x80}, {"alloc", 0x20}, {"free", 0x10},
                                  {"tmp_free_all", 0x100}, {"fnc_free_all", 0x200}, {"tsk_free_all", 0x400},
                                  {"glob_free_all", 0x800}, {"n_refs", 0x1000}, {"dtor", 0x2000},
                                  {"move", 0x4000}, {"tasks", 0x8000}, {"types", 0x10000}, {"clear", 0x20000}, {}};

struct NamedList {
    std::uint32_t    kind;
    const ValueName* names;
    std::int32_t     on;
};
// "on" is a chosen set, not always all names: optimize takes its five (0x1F0), but warn's 0xB20 is
// call, suspend, cvt and undef_type only.
const NamedList kNamedLists[] = {
    {PK_OPTIMIZE, kOptimizeNames, 0x1F0}, {PK_WARN, kWarnNames, 0xB20},
    {PK_PRINT, kPrintNames, 0x10}, {PK_MEM_LOG, kMemLogNames, 0x1000},
};

// Option value table: index -> name and value.
const ValueName kOptionValues[] = {{"default", 5}, {"flexible", 6}, {"off", 0}, {"on", 1}, {"all", 2},
                                   {"inline", 32}, {"strong", 64}, {"weak", 128}, {"raw", 256}};
constexpr int kOptionFlexible = 1;
const char* const kOptionNames[OPTION_COUNT] = {"debug", "global_extern", "member_extern", "local_extern",
                                                "argument_extern", "result_extern"};
// Indexes into kOptionValues that the option accepts, ended by -1: default, flexible, off, on and
// all here; default, strong, weak and raw for the extern options.
const int kDebugValues[] = {0, 1, 2, 3, 4, -1};
const int kExternValues[] = {0, 6, 7, 8, -1};

// Starts with null hooks, so each call tests its pointer first.
DebugHooks g_hooks{};

enum ValueKind { VALUE_NONE, VALUE_NUMBER, VALUE_OFF, VALUE_ON, VALUE_ALL, VALUE_NAME };

const char* text_(const Token& t)
{
    // Shared by all calls: the next integer literal overwrites it, so a caller that reads on must
    // copy the text first.
    static char number[16];
    if (t.text) return t.text;
    if (t.kind == TK_LIT_INT32) {
        std::snprintf(number, sizeof number, "%d", t.value.i32);
        return number;
    }
    const char* name = token_kind_name(static_cast<int>(t.kind));
    return name && t.kind != TK_END_OF_EXPR ? name : "";
}

// A token without text, such as an integer literal, matches no word.
bool is_(const Token& t, const char* word) { return t.text && strcasecmp(t.text, word) == 0; }

void flags_from_pragmas_()
{
    CompilerContext& c = cctx();
    const PragmaBlock& p = c.pragmas;
    c.flags &= ~CFLAG_PRAGMA_BITS;
    if (p.release) return;
    if (p.debug) c.flags |= CFLAG_DEBUG;
    if (p.chk_index) c.flags |= CFLAG_CHK_INDEX;
    if (p.chk_null) c.flags |= CFLAG_CHK_NULL;
    if (p.chk_zero) c.flags |= CFLAG_CHK_ZERO;
}

// Switches off debugging and the checks, in the block and in the flags together, and turns on full
// optimization. The release field itself is left to the caller.
void release_on_()
{
    CompilerContext& c = cctx();
    PragmaBlock& p = c.pragmas;
    p.debug = p.debug_err = p.chk_ret = p.chk_index = p.chk_null = p.chk_zero = 0;
    c.flags &= ~CFLAG_PRAGMA_BITS;
    p.optimize = kAll;
    p.warn = 0;
}

// Merges one named bit into the current value and leaves the others alone. With warn at 0xB20,
// "call, off" gives 0xB20 & ~0x20 = 0xB00, and "call" or "call, on" gives 0xB20 again. An unknown
// name is warned about and contributes no bits, so the current value comes back unchanged.
std::int32_t value_bits_(const ValueName* names, std::int32_t current, const char* pragma)
{
    CompilerContext& c = cctx();
    std::int32_t bits = 0;
    const char* name = text_(c.token);
    bool known = false;
    for (const ValueName* v = names; v->name; ++v)
        if (is_(c.token, v->name)) {
            bits = v->bits;
            known = true;
            break;
        }
    if (!known) vyn_warning("value %'s for pragma %'s not found", name, pragma);
    next_token();
    if (c.token.kind == TK_COMMA) next_token();
    if (c.token.kind == TK_END_OF_EXPR) return current | bits;
    if (is_(c.token, "off")) {
        next_token();
        return current & ~bits;
    }
    if (is_(c.token, "on")) next_token();
    return current | bits;
}

// The debug pragmas are locked while the debug option is not "flexible".
bool debug_locked_(const char* pragma, const char* value)
{
    const OptionRecord& o = cctx().options[OPTION_DEBUG];
    if (o.index == kOptionFlexible) return false;
    vyn_warning("can't change the value of pragma %'s to %'s, because of it is already set by option %'s to %'s",
                pragma, value, "debug", option_value_name(o.index));
    return true;
}

// Keeps the debug field, the compile flag and the hooks in step; any nonzero value counts as on.
void debug_set_(std::int32_t value)
{
    CompilerContext& c = cctx();
    c.pragmas.debug = value;
    if (value) {
        c.flags |= CFLAG_DEBUG;
        if (g_hooks.on) g_hooks.on();
    } else {
        c.flags &= ~CFLAG_DEBUG;
        if (g_hooks.off) g_hooks.off();
    }
}

// The rest of a directive line is read over; the token after it becomes current.
void line_end_()
{
    directive_line_rest();
    next_token();
}

void line_start_()
{
    // The mode is set before the first read, so that the handlers can meet the end of the line as
    // TK_END_OF_EXPR.
    cctx().mode |= LEX_LINE_END;
    next_token();
}

}  // namespace

void set_debug_hooks(const DebugHooks& hooks) { g_hooks = hooks; }

// Does nothing but read on when debugging is off and the option fixes it so, or when no enter hook
// is installed. Otherwise it switches debugging on where needed and calls the hook before the next
// token is read.
void debug_directive()
{
    CompilerContext& c = cctx();
    bool fixed = c.options[OPTION_DEBUG].index != kOptionFlexible;
    if ((c.pragmas.debug == 0 && fixed) || !g_hooks.enter) {
        next_token();
        return;
    }
    if (!c.pragmas.debug) c.pragmas.debug = 2;
    c.pragmas.debug_err = 2;
    c.flags |= CFLAG_DEBUG;
    if (g_hooks.on) g_hooks.on();
    g_hooks.enter(8);
    next_token();
}

const char* option_value_name(int index)
{
    // An index outside the table gives an empty name, so the result can go straight into a
    // message.
    return index >= 0 && index < int(sizeof kOptionValues / sizeof kOptionValues[0]) ? kOptionValues[index].name : "";
}

/*
================
pragma_pop
================
*/
void pragma_pop()
{
    CompilerContext& c = cctx();
    if (c.pragma_depth <= 0) {
        vyn_error("pragmas stack underflow");
        return;
    }
    // The depth counts the used entries: a push at depth 0 fills entry 0 and makes the depth 1,
    // and this pop reads entry 0 again. The flags and the task trace are derived from the block,
    // so they are renewed after the copy.
    c.pragmas = c.pragma_stack[--c.pragma_depth];
    compiler_state_changed();
    flags_from_pragmas_();
    set_task_trace(c.pragmas.pr_task != 0);
}

/*
================
pragma_directive
================
*/
void pragma_directive()
{
    CompilerContext& c = cctx();
    line_start_();
    // Texts of the messages, whole at any length; kept apart from the frame an error unwinds.
    static std::string name_text, value_word;
    // Copied because the reads below replace the current token, while the messages still need the
    // name.
    name_text = text_(c.token);
    const char* name = name_text.c_str();
    const PragmaEntry* entry = nullptr;
    for (const PragmaEntry& e : kPragmas)
        if (strcasecmp(e.name, name) == 0) entry = &e;
    std::uint32_t kind = entry ? entry->kind : PK_UNKNOWN;
    if (c.token.kind != TK_END_OF_EXPR) next_token();   // a bare "#pragma" keeps the next line
    bool paren = c.token.kind == TK_LPAREN;
    if (paren) next_token();
    value_word.clear();
    const char* value_text = "";
    // Asks for ')' only if '(' was read. It captures by reference, so the message shows the value
    // text as it stands when close runs.
    auto close = [&] {
        if (paren) {
            if (c.token.kind != TK_RPAREN) vyn_error("'#pragma %s(%s'- expected ')'", name, value_text);
            else next_token();
        }
        line_end_();
    };
    if ((kind & PK_POP) || is_(c.token, "pop")) {
        if (!(kind & PK_POP)) next_token();
        pragma_pop();
        return close();
    }
    if ((kind & PK_PUSH) || is_(c.token, "push")) {
        if (c.pragma_depth >= PRAGMA_STACK_DEPTH) {
            vyn_error("pragmas stack overflow");
            return line_end_();   // when a catch function took the error
        }
        // Saved before the value is applied: "warn(push, off)" keeps the old block on the stack
        // and then sets warn to 0, and a later pop brings the old value back.
        c.pragma_stack[c.pragma_depth++] = c.pragmas;
        if (!(kind & PK_PUSH)) {
            next_token();
            if (c.token.kind == TK_COMMA) next_token();
        }
    }
    value_word = text_(c.token);
    value_text = value_word.c_str();
    ValueKind vk = VALUE_NAME;
    std::int32_t value = 1;
    if (c.token.kind == TK_LIT_INT32) vk = VALUE_NUMBER, value = c.token.value.i32;
    else if (is_(c.token, "off")) vk = VALUE_OFF, value = 0;
    else if (is_(c.token, "on")) vk = VALUE_ON, value = 1;
    else if (is_(c.token, "all") || is_(c.token, "full")) vk = VALUE_ALL, value = kAll;
    else if (c.token.kind == TK_RPAREN || c.token.kind == TK_END_OF_EXPR) vk = VALUE_NONE, value = 1;
    // A name stays current because value_bits_ and the mem_area branch read it themselves; with no
    // value, the current token belongs to close.
    if (vk != VALUE_NAME && vk != VALUE_NONE) next_token();
    if (kind == PK_UNKNOWN) {
        vyn_warning("'pragma %'s not found", name);
        return close();
    }
    if (!entry->slot) return close();   // "push" keeps no value of its own
    PragmaBlock& p = c.pragmas;
    // A number switches a pragma on or off by its value, as "on" and "off" do.
    bool on = value != 0;
    const NamedList* list = nullptr;
    for (const NamedList& l : kNamedLists)
        if (kind & l.kind) list = &l;
    // The stored value is the position in the list plus one: fnc 1, task 2, glob 3. Anything else
    // is warned about and leaves the field unchanged.
    if (kind & PK_MEM_AREA) {
        static const char* const kAreas[] = {"fnc", "task", "glob"};
        int area = 0;
        for (int i = 0; i < 3; ++i)
            if (is_(c.token, kAreas[i])) area = i + 1;
        if (vk == VALUE_NAME) next_token();
        if (!area) {
            vyn_warning("pragma %'s: argument must be 'fnc', 'task', or 'glob', not '%s'", name, value_text);
            return close();
        }
        value = area;
    } else if (list) {
        std::int32_t current = p.*(entry->slot);
        // A number matches none of these cases and is stored as the bit mask itself.
        if (vk == VALUE_ALL) value = kAll;
        else if (vk == VALUE_ON || vk == VALUE_NONE) value = list->on;
        else if (vk == VALUE_OFF) value = 0;
        else if (vk == VALUE_NAME) value = value_bits_(list->names, current, name);
    } else if (kind & PK_INLINE) {
        // The field holds a number here: "on" or no value gives 100, "all" the largest int32,
        // "off" 0, and a literal is kept as written.
        if (vk == VALUE_ON || vk == VALUE_NONE) value = 100;
        else if (vk == VALUE_ALL) value = 0x7FFFFFFF;
    } else {
        if (vk == VALUE_ALL && (kind & (PK_DEBUG | PK_DEBUG_ERR))) value = 2;
        if (kind & PK_RELEASE) {
            if (!on) {
                pragmas_reset();
                return close();
            }
            release_on_();
        } else if (p.release && on) {
            release_on_();
        }
        // Switching either on, or debug off, is locked by a fixed option; debug_err off is not.
        if ((kind & PK_DEBUG) || ((kind & PK_DEBUG_ERR) && on)) {
            if (debug_locked_(name, value_text)) return close();
        }
        if (kind & (PK_DEBUG | PK_DEBUG_ERR)) {
            if (on) {
                c.flags |= CFLAG_DEBUG;
                // "debug(all)" carries its 2 into debug_err too, while "debug(on)" leaves
                // debug_err alone.
                if ((kind & PK_DEBUG_ERR) || vk == VALUE_ALL) p.debug_err = value;
                if (vk == VALUE_ALL) c.flags |= CFLAG_CHK_INDEX | CFLAG_CHK_NULL | CFLAG_CHK_ZERO;
                debug_set_(value);
                // debug_err on also switches debug on; both fields are already written, so the
                // store below is not needed. debug_err off skips this block and only clears its
                // own field there.
                if (kind & PK_DEBUG_ERR) return close();
            } else if (kind & PK_DEBUG) {
                debug_set_(0);
            }
        }
        std::uint32_t bit = 0;
        if (kind & PK_CHK_NULL) bit = CFLAG_CHK_NULL;
        if (kind & PK_CHK_INDEX) bit = CFLAG_CHK_INDEX;
        if (kind & PK_CHK_ZERO) bit = CFLAG_CHK_ZERO;
        if (bit && on) c.flags |= bit;
        else if (bit) c.flags &= ~bit;
    }
    // glob_strong shares the glob_weak field and stores the opposite: "on" writes 0 and "off"
    // writes 1.
    p.*(entry->slot) = (kind & PK_INVERT) ? !value : value;
    compiler_state_changed();
    set_task_trace(p.pr_task != 0);   // the task engine traces switches and runs while it is on
    close();
}

/*
================
option_directive
================
*/
void option_directive()
{
    CompilerContext& c = cctx();
    line_start_();
    static std::string name_text, value_word;   // kept apart from the frame an error unwinds
    name_text = text_(c.token);
    const char* name = name_text.c_str();
    int option = -1;
    for (int i = 0; i < OPTION_COUNT; ++i)
        if (strcasecmp(kOptionNames[i], name) == 0) option = i;
    if (c.token.kind != TK_END_OF_EXPR) next_token();   // a bare "#option" keeps the next line
    bool paren = c.token.kind == TK_LPAREN;
    if (paren) next_token();
    value_word = text_(c.token);
    const char* value = value_word.c_str();
    // With no value the ')' or the line end must stay current for the steps below.
    if (c.token.kind != TK_RPAREN && c.token.kind != TK_END_OF_EXPR) next_token();
    if (paren) {
        if (c.token.kind != TK_RPAREN) {
            vyn_error("'#option %s(%s'- expected ')'", name, value);
            return line_end_();   // when a catch function took the error
        }
        next_token();
    }
    if (option < 0) {
        vyn_warning("'#option %s(%s)' not found", name, value);
        return line_end_();
    }
    int index = -1;
    // Only the indexes listed for this option are compared, so "strong" is a known value name but
    // illegal for debug.
    for (const int* v = option == OPTION_DEBUG ? kDebugValues : kExternValues; *v >= 0; ++v) {
        if (strcasecmp(kOptionValues[*v].name, value) == 0) index = *v;
    }
    if (index < 0) {
        vyn_error("illegal argument %'s for option %'s", value, kOptionNames[option]);
        return line_end_();   // when a catch function took the error
    }
    OptionRecord& o = c.options[option];
    // The first setting wins; a later one is warned about and ignored. The value was checked
    // before this, so an illegal one is an error even then.
    if (o.set) {
        vyn_warning("option %'s already has value %'s, new value %'s ignored", kOptionNames[option],
                    option_value_name(o.index), value);
        return line_end_();
    }
    o.index = index;
    o.value = kOptionValues[index].bits;
    o.set = 1;
    if (option == OPTION_DEBUG && o.value >= 0) {
        c.pragmas.debug_err = o.value;
        debug_set_(o.value);
    }
    line_end_();
}

void options_reset()
{
    CompilerContext& c = cctx();
    for (int i = 0; i < OPTION_COUNT; ++i) {
        OptionRecord& o = c.options[i];
        if (o.set) continue;
        o.index = i == OPTION_DEBUG ? kOptionFlexible : 8;
        o.value = kOptionValues[o.index].bits;
    }
}

}  // namespace vyn
