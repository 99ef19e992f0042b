#include "vyn/runtime/startup/system_words.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task_methods.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/script_files.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/startup/console_module.h"
#include "vyn/runtime/startup/modules.h"
#include "vyn/support/rx_clock.h"
#include "vyn/support/rx_random.h"

namespace vyn {

namespace {

const std::uint64_t g_process_start = clock_ms();

void empty_() {}

// The data-stack words: arguments and results through the saved data-stack pointer.
void fix_sin_word_() { push_cell(static_cast<std::uint32_t>(fix_sine(pop_cell()))); }
void fix_cos_word_() { push_cell(static_cast<std::uint32_t>(fix_sine(pop_cell() + 512))); }
void mem_total_word_() { push_cell(heap_stats().in_use); }
void mem_max_total_word_() { push_cell(heap_stats().peak); }
void log_mem_stat_word_() { mem_stat_write(nullptr); }
// Running the command is the word's job: the text goes to the command processor as it is.
void system_word_()
{
    const char* chars = nullptr;
    int length = string_chars(pop_cell(), &chars);
    if (length < 0 || !chars) return;
    std::string command(chars, static_cast<std::size_t>(length));
    (void)!std::system(command.c_str());
}

std::uint32_t time_ms_() { return static_cast<std::uint32_t>(clock_ms()); }
std::uint64_t ticks_() { return ticks(); }
std::uint32_t ticks_to_time_(std::uint64_t t) { return static_cast<std::uint32_t>(ticks_to_time(t)); }
// Each call's text lives in a buffer of its own among the last few, so that several texts of one
// statement (the arguments of one printf) do not overwrite one another.
const char* time_str_(std::uint32_t ms)
{
    enum { kTexts = 8, kLength = 64 };
    static char texts[kTexts][kLength];
    static unsigned next = 0;
    char* text = texts[next++ % kTexts];
    std::snprintf(text, kLength, "%s", time_str(ms));
    return text;
}
void sleep_(std::uint32_t ms) { wait_ms(ms); }
void rand_init_(std::uint32_t seed) { rand_init(seed); }
void mem_stat_msg_(const char* title) { mem_stat_write(title && *title ? title : nullptr); }

// A Bool for scripts: true is all bits set, as the comparisons leave it.
std::uint32_t exist_(const char* name)
{
    struct stat st;
    return name && ::stat(name, &st) == 0 ? 0xFFFFFFFFu : 0;
}
void remove_(const char* name)
{
    if (name) std::remove(name);
}
void mem_io_free_buf_(std::uint32_t buffer) { mem_io_free_buf(buffer); }

const WordTableEntry kStdWords[] = {
    {"$print_class", native_address(empty_), WORD_NATIVE},
    {"clock", native_address(sys_clock), WORD_NATIVE},
    {"dbg_hook", native_address(empty_), WORD_DATA_STACK},
    {"fix_sin", native_address(fix_sin_word_), WORD_DATA_STACK},
    {"fix_cos", native_address(fix_cos_word_), WORD_DATA_STACK},
    {"log_mem_stat", native_address(log_mem_stat_word_), WORD_DATA_STACK},
    {"mem_max_total", native_address(mem_max_total_word_), WORD_DATA_STACK},
    {"mem_stat_msg", native_address(mem_stat_msg_), WORD_NATIVE},
    {"mem_total", native_address(mem_total_word_), WORD_DATA_STACK},
    {"rand_init", native_address(rand_init_), WORD_NATIVE},
    {"sleep", native_address(sleep_), WORD_NATIVE},
    {"system", native_address(system_word_), WORD_DATA_STACK},
    {"ticks", native_address(ticks_), WORD_NATIVE},
    {"time", native_address(time_ms_), WORD_NATIVE},
    {"time_str", native_address(time_str_), WORD_NATIVE},
    {"ticks_to_time", native_address(ticks_to_time_), WORD_NATIVE},
    {nullptr, 0, 0},
};

const char kStdText[] =
    "extern const Bool true;extern const Bool TRUE;extern const Bool on;extern const Bool ON;"
    "extern const Bool false;extern const Bool FALSE;extern const Bool off;extern const Bool OFF;"
    "extern const Double d_PI;extern const Float f_PI;"
    "extern void Type::print_class(void) new $print_class;extern Type Type::type(void) new $TYPEOF;"
    "extern void rand_init(UInt32);extern UInt32 randn(UInt32);extern Float rrand(void);extern UInt32 rand(void);"
    "extern raw Ptr code(private CString);extern UInt32 mem_total(void);extern UInt32 mem_max_total(void);"
    "extern UInt32 clock(void);extern UInt32 time(void);extern UInt64 ticks(void);"
    "extern UInt32 ticks_to_time(UInt64);extern CString time_str(UInt32);extern void sleep(UInt32);"
    "extern void dbg_hook(void);extern void debug(Int32)new $debug;extern void debug(void)new $debug_on;"
    "extern void push(const Univ val);extern Univ pop(void);extern void log_mem_stat(void);"
    "extern void log_mem_stat(const char*) new mem_stat_msg;extern void chk_addr(const Ptr ptr);"
    "extern void any_key(void);extern void chk_forw(void);extern Bool reg_in_reg(const Any reg1, const Any reg2);"
    "extern Bool reg_overlap(const Any res,const Any reg1,const Any reg2);"
    "extern UInt32 fix_sin(UInt32);extern UInt32 fix_cos(UInt32);"
    "extern String str_from_c(const char*);extern String str_to_up(const String);"
    "extern String str_to_low(const String);extern char*  str_to_c(const String);"
    "extern UInt str_hash(const char*, UInt);"
    "extern String str_printf(const char*, ...);";
// printf, dos_printf, log_printf, sys_printf, dbg_printf and deb_printf are the compiler's built-in
// functions of a format and '...' (declared with the built-in types): not declared here again.

const WordTableEntry kIoWords[] = {
    {"MEM", 6, WORD_CONSTANT},
    {"TEXT", 0, WORD_CONSTANT},
    {"BIN", 0x40, WORD_CONSTANT},
    {"SYS", 0x4000, WORD_CONSTANT},
    {"RD", 0x10, WORD_CONSTANT},
    {"READ", 0x10, WORD_CONSTANT},
    {"WR", 0x20, WORD_CONSTANT},
    {"WRITE", 0x20, WORD_CONSTANT},
    {"OPEN", 0, WORD_CONSTANT},
    {"CREATE", 0x400, WORD_CONSTANT},
    {"APPEND", 0x80, WORD_CONSTANT},
    {"KEEP_BUF", 0x40000, WORD_CONSTANT},
    {"EOF", static_cast<std::uint32_t>(-1), WORD_CONSTANT},
    {"ERR_OPEN", static_cast<std::uint32_t>(-17), WORD_CONSTANT},
    {"ERR_CREATE", static_cast<std::uint32_t>(-18), WORD_CONSTANT},
    {"ERR_READ", static_cast<std::uint32_t>(-19), WORD_CONSTANT},
    {"ERR_WRITE", static_cast<std::uint32_t>(-20), WORD_CONSTANT},
    {"CLOCK_TICK", CLOCK_TICK, WORD_CONSTANT},
    {"exist", native_address(exist_), WORD_NATIVE},
    {"remove", native_address(remove_), WORD_NATIVE},
    {"mem_io_free_buf", native_address(mem_io_free_buf_), WORD_NATIVE},
    {nullptr, 0, 0},
};

// The file classes complete the built-in TextFile and BinFile with the file object's fields; the
// derived classes keep the binary kind, so the file operators serve them. Open and close take any
// file object and give an untyped one: the variable's class decides.
const char kIoText[] =
    "extern const UInt32 MEM;extern const UInt32 TEXT;extern const UInt32 BIN;extern const UInt32 SYS;"
    "extern const UInt32 RD;extern const UInt32 READ;extern const UInt32 WR;extern const UInt32 WRITE;"
    "extern const UInt32 OPEN;extern const UInt32 CREATE;extern const UInt32 APPEND;extern const UInt32 KEEP_BUF;"
    "extern const Int32 EOF;extern const Int32 ERR_OPEN;extern const Int32 ERR_CREATE;"
    "extern const Int32 ERR_READ;extern const Int32 ERR_WRITE;extern const UInt32 CLOCK_TICK;"
    "extern Bool exist(private CString fname);extern void remove(private CString fname);"
    // A class takes its fields once: the text compiled again leaves them alone.
    "\n#ifndef $IO_FILE_FIELDS\n#define $IO_FILE_FIELDS\n"
    "class ::TextFile : ::Any{UInt32 h;CString name;UInt32 mode;UInt32 flags;Int32 err_no;};"
    "class ::BinFile : ::Any{UInt32 h;CString name;UInt32 mode;UInt32 flags;Int32 err_no;};"
    "\n#endif\n"
    "extern void ::TextFile::open(private CString fname, private CString fmode)new obj_fopen;"
    "extern void ::TextFile::open(private CString fname, private UInt32 fmode)new obj_fopen_md;"
    "extern void ::TextFile::close(void)new obj_fclose;extern Int32 ::TextFile::ferrno(void)new ferrno;"
    "extern Int32 ::TextFile::ftell(void)new ftell;"
    "extern void ::BinFile::open(private CString fname, private CString fmode)new obj_fopen;"
    "extern void ::BinFile::open(private CString fname, private UInt32 fmode)new obj_fopen_md;"
    "extern void ::BinFile::close(void)new obj_fclose;extern Int32 ::BinFile::ferrno(void)new ferrno;"
    "extern Int32 ::BinFile::ftell(void)new ftell;"
    "class ::SysFile : ::BinFile{};class ::MemFile : ::BinFile{};class ::SysMemFile : ::MemFile{};"
    "extern Univ fopen(private CString fname, private CString fmode);"
    "extern Univ fopen_md(private CString fname, private UInt32 fmode);"
    "extern void obj_fopen(private Univ file, private CString fname, private CString fmode);"
    "extern void obj_fopen_md(private Univ file, private CString fname, private UInt32 fmode);"
    "extern void fclose(private Univ file);extern void obj_fclose(private Univ file);"
    "extern Int32 ferrno(private Univ file);extern Int32 ftell(private Univ file);"
    "extern Ptr mem_io_buf(private Univ file);"
    "extern void add_path(private CString dir);extern void del_path(private CString dir);"
    // A memory file over a buffer (its first word the length word, the data behind it) of len
    // bytes: the length travels on the data stack below the open's arguments. Without a buffer
    // the file starts empty and grows.
    "extern void mem_io_free_buf(private Ptr buf);extern Ptr ::MemFile::mem_io_buf(void)new mem_io_buf;"
    "extern void obj_fopen_md(private Univ file, private Ptr buf, private UInt32 fmode);"
    "\n#ifndef $IO_MEM_OPEN\n#define $IO_MEM_OPEN\n"
    "void ::MemFile::open(private Ptr buf, private UInt32 len, private UInt32 fmode)"
    "{push(len);obj_fopen_md(this, buf, (fmode & ~CREATE) | MEM);}"
    "void ::MemFile::open(private Ptr buf, private UInt32 len){push(len);obj_fopen_md(this, buf, MEM);}"
    "void ::MemFile::open(void){obj_fopen_md(this, NULL, MEM | CREATE);}"
    // Deleting a file object closes its file, whatever made the object.
    "extern ::TextFile::dtor(void)new obj_fclose;extern ::BinFile::dtor(void)new obj_fclose;"
    "\n#endif\n";

const char kStrText[] =
    "extern String to_low(private String)new str_to_low;extern String to_up(private String)new str_to_up;"
    "extern CString to_c(private String)new str_to_c;extern String from_c(const private char*)new str_from_c;"
    "extern String printf(const private char*, ...)new str_printf;extern UInt hash(private String, UInt)new str_hash;";

// Task::SAVED has no value: it is left out, so that a script naming it gets a compile error.
const char kTasksText[] =
    "extern const UInt32 ::Task::NONE;extern const UInt32 ::Task::C_SUSPENDED;extern const UInt32 ::Task::SUSPENDED;"
    "extern const UInt32 ::Task::TERMINATED;extern const UInt32 ::Task::TO_START;extern const UInt32 ::Task::TEMP;"
    "extern const UInt32 ::Task::LOADED;extern const UInt32 ::Task::SKIPED;"
    // The task maker that `new` of a task class calls (classes), and the preparers of `task fnc(tsk,
    // ...)` and `tsk task fnc(...)` (the task below the arguments).
    "extern Task $TSK_FNC_NEW(Univ t, Univ f, Rest32 a);extern Task $TSK_FNC_SET(Task tsk, Univ f, Rest32 a);"
    "extern Task $TSK_FNC(Univ f, Rest32 a);"
    // The methods of Task and the class TaskStack: natives of the tasks vocabulary or task words.
    "extern static Task ::Task::prep(Univ f, Rest32 a);extern void ::Task::abort(void);extern void ::Task::sched_del(void);"
    "extern void ::Task::to_start(Univ f, Rest32 a);extern void ::Task::to_start_chk(Univ f, Rest32 a);"
    "extern void ::Task::start(Univ f, Rest32 a)new $TSK_START;extern void ::Task::execute(void)new $EXEC_TSK;"
    "extern void ::Task::clear(void)new $TSK_CLR;extern Bool ::Task::is_suspended(void)new $TskSuspended;"
    "extern Bool ::Task::is_skiped(void)new $TskSkiped;extern Bool ::Task::is_terminated(void)new $TskTerminated;"
    "extern Task ::Task::owner(void)new $TSK_OWNER;extern void ::Task::set_owner(Task owner)new $TskSetOwner;"
    "extern static Task ::Task::current(void);extern static Task ::Task::main(void);"
    "extern static Task ::Task::current_owner(void)new $TskCurrOwner;"
    "extern static void ::Task::abort_current(void)new $TskAbortCurr;extern void ::Task::set_current(void)new $TskSetCurr;"
    "extern void ::Task::add_object(Univ inst_p);extern CString ::Task::nameof(void);extern void ::Task::sched_set_prior(UInt32 prior);"
    "extern UInt32 ::Task::sched_prior(void);extern void ::Task::sched_append(UInt32 prior);"
    "extern void ::Task::sched_ins(UInt32 prior);extern static void ::Task::sched_del_terminated(void);"
    "inline class TaskStack{ Task head;Task tail;};extern void ::TaskStack::push(Task tsk);extern Task ::TaskStack::pop(void);"
    "extern void ::TaskStack::pop_to(TaskStack other);extern void ::TaskStack::pop_to_sched(void);"
    "extern void ::TaskStack::pop_to_ready(void);extern void ::TaskStack::pop_to_free(void);"
    "extern Task ::TaskStack::top(void);extern Bool ::TaskStack::is_empty(void);";

const char kBaseClassesText[] =
    "class ::Array   : ::Any{};class ::Table   : ::Any{};class ::List    : ::Any{};"
    "class ::TextFile: ::Any{};class ::BinFile : ::Any{};class ::Task    : ::Any{};"
    "extern Ptr ::Array::data(void)new $ELS_P;"
    "extern UInt32 ::Array::n_els(void)new $N_ELS;"
    "extern UInt32 ::Array::size(void)new $N_ELS;"
    "extern void ::Array::clear(void)new $CLR;"
    "extern void ::Array::push_back(private Univ el)new $APPEND;"
    "extern void ::Array::push_back(private strong Univ el)new $APPEND;"
    "extern UInt32 ::List::n_els(void)new $N_ELS;"
    "extern UInt32 ::List::length(void)new $N_ELS;"
    "extern UInt32 ::List::size(void)new $N_ELS;"
    "extern Type super(Univ);"
    // The String methods of the string words.
    "extern String ::String::to_up(void)new str_to_up;extern String ::String::to_low(void)new str_to_low;"
    "extern UInt ::String::hash(UInt)new str_hash;extern String ::String::printf(...)new str_printf;";

const WordTableEntry kNoWords[] = {{nullptr, 0, 0}};

int std_import_() { return vocabulary_register(kStdWords, kStdText); }
int io_import_() { return vocabulary_register(kIoWords, kIoText); }
// The text's words live in the namespace "str": its printf does not clash with std's.
int str_import_() { return vocabulary_register_in("str", kNoWords, kStrText); }

}  // namespace

const WordTableEntry* std_words() { return kStdWords; }
const char*           std_text() { return kStdText; }
const WordTableEntry* io_words() { return kIoWords; }
const char*           io_text() { return kIoText; }
const char*           str_text() { return kStrText; }
const char*           tasks_text() { return kTasksText; }
const char*           base_classes_text() { return kBaseClassesText; }

void system_modules_register()
{
    builtin_module_register({"std", std_import_, empty_});
    builtin_module_register({"io", io_import_, empty_});
    builtin_module_register({"str", str_import_, empty_});
    console_module_register();
}

std::uint32_t sys_clock() { return static_cast<std::uint32_t>(clock_ms() - g_process_start); }

std::int32_t fix_sine(std::uint32_t angle)
{
    static const auto table = [] {
        struct { std::int16_t s[2560]; } t{};
        for (int i = 0; i < 2560; ++i) t.s[i] = static_cast<std::int16_t>(std::lround(32767.0 * std::sin(2.0 * M_PI * i / 2048.0)));
        return t;
    }();
    return 2 * table.s[angle % 2048];
}

void mem_stat_write(const char* title)
{
    const HeapStats& s = heap_stats();
    if (title) syslog_printf("%s memory statistics:\n", title);
    else syslog_printf("Memory statistics:\n");
    syslog_printf("  total        - %8u bytes (%5u Kb)\n", s.in_use, (s.in_use + 1023) / 1024);
    syslog_printf("  max total    - %8u bytes (%5u Kb)\n", s.peak, (s.peak + 1023) / 1024);
}

}  // namespace vyn
