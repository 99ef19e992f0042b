#include "tests/vyn/runtime/block_descriptor_fixture.h"
#include "tests/vyn/runtime/machine/task_fixture.h"
#include "vyn/runtime/block_descriptor.h"
#include "vyn/runtime/call_release.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/persistence/frame_description.h"
#include "vyn/runtime/persistence/task_persistence.h"
#include "vyn/runtime/script_files.h"

#include <csignal>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <list>
#include <tuple>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

extern "C" void vyn_task_term_ret(void);

namespace vyn::test {
namespace {

namespace fs = std::filesystem;
using namespace vyn::persistence;

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_all(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void mark_other_run(const std::string& file);   // the save becomes another run's

class TaskPersistence : public TaskFixture {
protected:
    void SetUp() override
    {
        TaskFixture::SetUp();
        dir = fs::temp_directory_path() / ("vyn_persistence_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        persistence_hooks_install();
    }
    void TearDown() override
    {
        set_persistence_services(nullptr);
        persistence_reset();
        fs::remove_all(dir);
        TaskFixture::TearDown();
    }
    std::string path(const char* name) const { return (dir / name).string(); }
    // A task set to run `word` as 1, suspend, 2 (the buffer outlives the task).
    static Task* suspending_task(CodeBuffer& word)
    {
        word.literal(1).call(&_vy_SUSPG).literal(2).ret();
        Task* task = vynTskNew();
        vynTskSetCall(task, word.start(), 0, nullptr);
        return task;
    }

    // Writes the tasks, in order, into a new save.
    int32_t save(const std::string& file_path, std::initializer_list<Task*> tasks)
    {
        int32_t error = 0;
        SaveFile* file = save_open(file_path.c_str(), "wbs", &error);
        EXPECT_NE(file, nullptr);
        if (!file) return error;
        int32_t result = 0;
        for (Task* task : tasks)
            if (int32_t r = save_task_word(file, task); r && !result) result = r;
        int32_t closed = save_close(file);
        return result ? result : closed;
    }
    // Reads count tasks from a save; a failed read leaves a null.
    std::vector<Task*> load(const std::string& file_path, int count, int32_t* result = nullptr)
    {
        int32_t error = 0;
        std::vector<Task*> tasks;
        SaveFile* file = save_open(file_path.c_str(), "rbs", &error);
        if (result) *result = error;
        if (!file) return tasks;
        for (int i = 0; i < count; ++i) {
            Task* task = nullptr;
            int32_t r = load_task_word(file, &task);
            if (result && r && !*result) *result = r;
            tasks.push_back(task);
        }
        save_close(file);
        return tasks;
    }

    fs::path dir;

    // Script files: a SYS file opened by name through the script file layer.
    std::uint32_t open(const std::string& file_path, const char* mode)
    {
        names.push_back(file_path);
        return obj_fopen_md(0, CodeBuffer::address(names.back().c_str()), mode_from_text(CodeBuffer::address(mode)));
    }
    std::list<std::string> names;

    // A function "count" whose one argument is the slot "n" (a C string holding the text below, or
    // the value given as the kind's type), suspended inside its frame; its record has the flags.
    Task* suspended_in(std::uint32_t flags, std::uint32_t kind = vyn::KIND_CSTRING, std::uint32_t value = 0)
    {
        cstring = static_cast<TypeRecord*>(mem_alloc_zero(sizeof(TypeRecord)));
        cstring->flags = kind | (kind == vyn::KIND_CSTRING ? 0u : std::uint32_t(TYPE_OBJECT));
        cstring->name = name_intern(kind == vyn::KIND_CSTRING ? "CString" : "String");
        slot = {nullptr, 0, 0, name_intern("n"), CodeBuffer::address(cstring)};
        record = static_cast<vyn::FunctionRecord*>(mem_alloc_zero(sizeof(vyn::FunctionRecord)));
        record->kind = KIND_FNC_PTR;
        record->name = name_intern("count");
        record->flags = flags;
        record->locals = &slot;
        function.mov(EDX, CodeBuffer::address(record)).mov(EAX, std::uint32_t(-1)).mov(ESI, 1).mov(ECX, 0)
            .call(&_vynRtFncLocsEnter)
            .call(&_vy_SUSPG)
            .bytes({0x8B, 0x45, 0x00})   // mov eax, [ebp]: the argument
            .literal(0).bytes({0x89, 0x03})
            .jmp(&_vynRtFncExit);
        caller.literal(value ? value : CodeBuffer::address(text)).call(function.start()).ret();
        Task* task = vynTskNew();
        vynTskSetCall(task, caller.start(), 0, nullptr);
        EXPECT_EQ(vynTskRun(task), STEP_SUSPENDED);
        return task;
    }
    char text[3] = {'n', '=', 0};
    TypeRecord* cstring = nullptr;
    LocalSlot slot{};
    vyn::FunctionRecord* record = nullptr;
    CodeBuffer function, caller;

    // "outer" calls "inner", which calls the word "helper" (no saveable function: a run needs it by
    // name) and suspends. Both functions are saveable with known code ends, so the save carries their
    // code images; `fresh_run` makes the file another run's and takes both functions away, their old
    // code overwritten with traps, as in a process that never compiled them.
    vyn::FunctionRecord* function_record(const char* name, const CodeBuffer& code)
    {
        auto* r = static_cast<vyn::FunctionRecord*>(mem_alloc_zero(sizeof(vyn::FunctionRecord)));
        r->kind = KIND_FNC_PTR;
        r->name = name_intern(name);
        r->flags = FUNC_SAVEABLE;
        r->code = code.start();
        r->code_end = code.here();
        return r;
    }
    WordRecord* word(const char* name, std::uint32_t code, std::uint32_t data, bool function)
    {
        WordRecord* w = add_variable_word(name, 3, 0, 0, 0, 4);
        EXPECT_NE(w, nullptr);
        if (function) w->flags |= WORD_FUNCTION;
        w->code = code;
        w->data = data;
        return w;
    }
    Task* suspended_nested()
    {
        dict_init();
        code_space_init(4096);
        dictionary_ = true;
        helper.literal(4).ret();
        word("helper", helper.start(), 0, false);
        block = static_cast<BlockDescriptor*>(mem_alloc_zero(sizeof(BlockDescriptor)));
        block->count = 1;
        block->level = 1;
        block->names = block_names;
        block->types = block_types;
        block->attributes = block_attributes;
        block->offsets = block_offsets;
        // mov ecx, block at offset 15 of inner's code: the descriptor a block word would get
        inner.mov(EDX, 0).mov(EAX, std::uint32_t(-1)).mov(ESI, 0).mov(ECX, CodeBuffer::address(block)).mov(ECX, 0)
            .call(&_vynRtFncLocsEnter).call(helper.start()).literal(5).call(&_vy_SUSPG)
            .literal(CodeBuffer::address(name_intern("saved text"))).jmp(&_vynRtFncExit);
        outer.mov(EDX, 0).mov(EAX, std::uint32_t(-1)).mov(ESI, 0).mov(ECX, 0)
            .call(&_vynRtFncLocsEnter).call(inner.start()).literal(7).jmp(&_vynRtFncExit);
        // The descriptor each entry loads (mov edx, imm32 is the code's first instruction).
        vyn::FunctionRecord* outer_record = function_record("outer", outer);
        vyn::FunctionRecord* inner_record = function_record("inner", inner);
        block->function = CodeBuffer::address(inner_record);
        std::memcpy(reinterpret_cast<void*>(outer.start() + 1), &outer_record, 4);
        std::memcpy(reinterpret_cast<void*>(inner.start() + 1), &inner_record, 4);
        functions[0] = word("outer", outer.start(), CodeBuffer::address(outer_record), true);
        functions[1] = word("inner", inner.start(), CodeBuffer::address(inner_record), true);
        Task* task = vynTskNew();
        vynTskSetCall(task, outer.start(), 0, nullptr);
        EXPECT_EQ(vynTskRun(task), STEP_SUSPENDED);
        return task;
    }
    void fresh_run(const std::string& file)
    {
        mark_other_run(file);
        for (WordRecord* w : functions) forget_word(w);
        for (const CodeBuffer* c : {&outer, &inner})
            std::memset(reinterpret_cast<void*>(c->start()), 0xCC, c->here() - c->start());
    }
    CodeBuffer helper, inner, outer;
    WordRecord* functions[2] = {};
    BlockDescriptor* block = nullptr;
    const char* block_names[2] = {"i", ""};
    std::uint32_t block_types[2] = {};
    std::uint16_t block_attributes[2] = {};
    std::int32_t block_offsets[2] = {8, 0};
};

TEST_F(TaskPersistence, SuspendedTaskResumesAfterItIsLoaded)
{
    CodeBuffer function;
    emit_framed_suspension(function);
    CodeBuffer framed;
    framed.literal(0x5A).call(function.start()).ret();
    CodeBuffer plain;
    plain.literal(1).call(&_vy_SUSPG).literal(2).ret();
    struct Case { std::uint32_t routine; Cells parked, finished; };
    for (const Case& c : {Case{plain.start(), {1}, {2, 1}}, Case{framed.start(), {}, {0x5A}}}) {
        Task* task = vynTskNew();
        vynTskSetCall(task, c.routine, 0, nullptr);
        ASSERT_EQ(vynTskRun(task), STEP_SUSPENDED);
        ASSERT_EQ(save(path("busy.sav"), {task}), 0);

        std::vector<Task*> loaded = load(path("busy.sav"), 1);
        ASSERT_EQ(loaded.size(), 1u);
        Task* copy = loaded[0];
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy, task);
        EXPECT_EQ(copy->flags & (TASK_SUSPENDED | TASK_LOADED | TASK_REBASE),
                  TASK_SUSPENDED | TASK_LOADED | TASK_REBASE);
        EXPECT_EQ(copy->saved_identity, CodeBuffer::address(task));
        EXPECT_EQ(stack_of(copy), c.parked);
        EXPECT_EQ(vynTskRun(copy), 0);
        EXPECT_EQ(stack_of(copy), c.finished);
        EXPECT_EQ(vynTskRun(task), 0);   // the original goes on as it was
        EXPECT_EQ(stack_of(task), c.finished);
    }
}

TEST_F(TaskPersistence, IdleTaskLoadsWithItsDataStackAndFlags)
{
    CodeBuffer word;
    word.literal(7).literal(8).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, word.start(), 0, nullptr);
    // Prepared but not started: the routine is no part of the record, so the save is refused.
    EXPECT_EQ(save(path("idle.sav"), {task}), ERR_SAVE);
    EXPECT_NE(std::string(persistence_message()).find("prepared but not started"), std::string::npos);
    ASSERT_EQ(vynTskRun(task), 0);   // ended, its words left on its data stack
    task->prior = 5;
    ASSERT_EQ(save(path("idle.sav"), {task, nullptr}), 0);
    Task* target = vynTskNew();
    int32_t error = 0;
    SaveFile* file = save_open(path("idle.sav").c_str(), "rbs", &error);
    ASSERT_NE(file, nullptr);
    Task* into = target;
    ASSERT_EQ(load_task_word(file, &into), 0);
    EXPECT_EQ(into, target);   // the task in the variable takes the record
    EXPECT_EQ(stack_of(target), stack_of(task));
    EXPECT_EQ(target->flags, task->flags);
    EXPECT_EQ(target->prior, 5);
    Task* none = target;
    EXPECT_EQ(load_task_word(file, &none), 0);
    EXPECT_EQ(none, nullptr);
    Task* past = target;
    EXPECT_LT(load_task_word(file, &past), 0);   // nothing left
    EXPECT_EQ(past, nullptr);
    save_close(file);
}

// A loaded task goes back to the list it was saved in with its schedule as it stood: priority,
// the passes still to wait and the runs still to skip.
TEST_F(TaskPersistence, LoadedTaskKeepsItsListAndSchedule)
{
    CodeBuffer plain;
    plain.literal(1).call(&_vy_SUSPG).literal(2).ret();
    for (TaskList* list : {&ready_list(), &sched_list()}) {
        Task* task = vynTskNew();
        vynTskSetCall(task, plain.start(), 0, nullptr);
        ASSERT_EQ(vynTskRun(task), STEP_SUSPENDED);
        task_append(*list, task);
        task->prior = 5;
        task->countdown = 2;
        task->suspend_count = 3;
        ASSERT_EQ(save(path("listed.sav"), {task}), 0);
        std::vector<Task*> loaded = load(path("listed.sav"), 1);
        ASSERT_EQ(loaded.size(), 1u);
        Task* copy = loaded[0];
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->list, list);
        EXPECT_EQ(copy->prior, 5);
        EXPECT_EQ(copy->countdown, 2);
        EXPECT_EQ(copy->suspend_count, 3);
    }
}

TEST_F(TaskPersistence, TaskWrittenTwiceReadsBackAsOneTask)
{
    CodeBuffer word;
    word.literal(3).call(&_vy_SUSPG).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, word.start(), 0, nullptr);
    ASSERT_EQ(vynTskRun(task), STEP_SUSPENDED);
    ASSERT_EQ(save(path("twice.sav"), {task, task}), 0);
    int32_t result = 0;
    std::vector<Task*> loaded = load(path("twice.sav"), 2, &result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_NE(loaded[0], nullptr);
    EXPECT_EQ(loaded[0], loaded[1]);
}

TEST_F(TaskPersistence, OwnerWrittenAheadLoadsAsATaskOfItsOwn)
{
    CodeBuffer child;
    child.literal(4).call(&_vy_SUSP).literal(6).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, child.start(), 0, nullptr);
    CodeBuffer parent;
    parent.literal(CodeBuffer::address(task)).call(&_vy_EXEC_TSK).literal(5).ret();
    vynTskSetCall(nullptr, parent.start(), 0, nullptr);
    ASSERT_EQ(vynTskRun(nullptr), 0);
    ASSERT_TRUE(task->rs_saved);
    ASSERT_EQ(task->owner, main_task());

    ASSERT_EQ(save(path("owned.sav"), {task}), 0);
    std::vector<Task*> loaded = load(path("owned.sav"), 1);
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_NE(loaded[0], nullptr);
    EXPECT_EQ(stack_of(loaded[0]), stack_of(task));   // the child, not its owner
    EXPECT_TRUE(loaded[0]->flags & TASK_LOADED);
    ASSERT_NE(loaded[0]->owner, nullptr);
    EXPECT_EQ(loaded[0]->owner->saved_identity, CodeBuffer::address(main_task()));
    EXPECT_FALSE(loaded[0]->owner->flags & RECORD_SAVED_AHEAD);
}

int32_t refuse_(const Task*, const std::uint32_t*, std::uint32_t, ImageEntry*, SaveContext*, std::string& message)
{
    message = "attempt to save non saveable function 'Int32 count(Int32)', use '#pragma saveable(on)' "
              "before function definition";
    return ERR_SAVE;
}

TEST_F(TaskPersistence, RefusedSaveLeavesNoFileAndTheEarlierOneAsItWas)
{
    CodeBuffer word;
    word.call(&_vy_SUSPG).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, word.start(), 0, nullptr);
    ASSERT_EQ(vynTskRun(task), STEP_SUSPENDED);

    PersistenceServices services{};
    services.describe = &refuse_;
    set_persistence_services(&services);
    EXPECT_EQ(save(path("new.sav"), {task}), ERR_SAVE);
    EXPECT_NE(std::string(persistence_message()).find("'Int32 count(Int32)'"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("new.sav")));

    set_persistence_services(nullptr);
    ASSERT_EQ(save(path("old.sav"), {nullptr}), 0);
    std::string before = read_all(path("old.sav"));
    set_persistence_services(&services);
    EXPECT_LT(save(path("old.sav"), {task}), 0);
    EXPECT_EQ(read_all(path("old.sav")), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);   // no temporary left
}

int native_steps_ = 0;
void suspend_natively_()
{
    vyn_task_suspend_native(1);
    ++native_steps_;
}

TEST_F(TaskPersistence, TaskSuspendedInNativeCodeIsRefusedByName)
{
    CodeBuffer word;
    word.native(&vyn_native_call0, &suspend_natively_).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, word.start(), 0, nullptr);
    ASSERT_EQ(vynTskRun(task), STEP_SUSPENDED);
    ASSERT_TRUE(task->flags & TASK_C_SUSPENDED);
    EXPECT_EQ(save(path("native.sav"), {task}), ERR_SAVE);
    std::string message = persistence_message();
    EXPECT_NE(message.find("suspended in native code"), std::string::npos);
    EXPECT_NE(message.find(task_name(task) ? task_name(task) : "'"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("native.sav")));
    EXPECT_EQ(vynTskRun(task), 0);
}

TEST_F(TaskPersistence, NullFilesAndVariablesAreScriptErrors)
{
    Task* task = nullptr;
    EXPECT_EQ(save_task_word(nullptr, main_task()), ERR_OUTPUT_NULL);
    EXPECT_EQ(load_task_word(nullptr, &task), ERR_INPUT_NULL);
    ASSERT_EQ(save(path("null.sav"), {nullptr}), 0);
    int32_t error = 0;
    SaveFile* file = save_open(path("null.sav").c_str(), "rbs", &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(load_task_word(file, nullptr), ERR_READ_NULL);
    EXPECT_EQ(save_task_word(file, main_task()), ERR_OUTPUT_NULL);   // opened for reading
    save_close(file);
}

TEST_F(TaskPersistence, TextFileOpenedForLoadingIsError17)
{
    write_all(path("text.txt"), "just some text\nnot a save\n");
    int32_t error = 0;
    EXPECT_EQ(save_open(path("text.txt").c_str(), "rbs", &error), nullptr);
    EXPECT_EQ(error, -17);
    EXPECT_EQ(save_open(path("missing.sav").c_str(), "rbs", &error), nullptr);
    EXPECT_EQ(error, -17);
}

std::uint32_t replace_with_ = 0;
std::uint32_t load_callback_(std::uint32_t, const char*, const ImageEntry&) { return replace_with_; }
bool live_ = false;
bool live_object_(std::uint32_t, std::uint32_t) { return live_; }
// Describes the image's second word as an object slot of a type.
int32_t describe_object_(const Task*, const std::uint32_t*, std::uint32_t words, ImageEntry* entries,
                         SaveContext* context, std::string&)
{
    if (words > 1) entries[1] = ImageEntry{26, 0, save_string(context, "Thing"), 0x1234};
    return 0;
}

TEST_F(TaskPersistence, ObjectSlotsTakeTheCallbackOrStayOnlyWhileAlive)
{
    CodeBuffer word;
    word.call(&_vy_SUSPG).ret();
    PersistenceServices services{};
    services.describe = &describe_object_;
    services.load_callback = &load_callback_;
    services.live_object = &live_object_;
    set_persistence_services(&services);
    struct Case { std::uint32_t replacement; bool live; bool kept; };
    for (const Case& c : {Case{0x2000000, false, false}, Case{0, true, true}, Case{0, false, false}}) {
        Task* task = vynTskNew();
        vynTskSetCall(task, word.start(), 0, nullptr);
        ASSERT_EQ(vynTskRun(task), STEP_SUSPENDED);
        ASSERT_GE(task->rs_saved, 8u);
        std::uint32_t* image = reinterpret_cast<std::uint32_t*>(task->stack_block);
        std::uint32_t original = image[1];
        image[1] = 0x3000000;   // stands for an object's address
        ASSERT_EQ(save(path("objects.sav"), {task}), 0);
        image[1] = original;
        replace_with_ = c.replacement;
        live_ = c.live;
        std::vector<Task*> loaded = load(path("objects.sav"), 1);
        ASSERT_NE(loaded.at(0), nullptr);
        std::uint32_t value = reinterpret_cast<std::uint32_t*>(loaded[0]->stack_block)[1];
        EXPECT_EQ(value, c.replacement ? c.replacement : c.kept ? 0x3000000u : 0u);
        vynTskDelete(loaded[0]);
        EXPECT_EQ(vynTskRun(task), 0);
    }
}

// Makes a save look written by another run: the root record's last word is the run's identity.
void mark_other_run(const std::string& file)
{
    std::string bytes = read_all(file);
    std::uint32_t root = 0;
    std::memcpy(&root, &bytes[20], 4);
    ASSERT_LE(root + sizeof(SaveRoot), bytes.size());
    bytes[root + offsetof(SaveRoot, run_identity)] ^= 0x5A;
    write_all(file, bytes);
}

TEST_F(TaskPersistence, HandlesOfAnotherRunReachTheLoadedTaskUntilItIsDeleted)
{
    // Another run checks the image against its functions: the task suspends inside functions.
    Task* task = suspended_nested();
    ASSERT_EQ(save(path("other.sav"), {task}), 0);
    const std::uint32_t identity = CodeBuffer::address(task);
    ASSERT_EQ(vynTskRun(task), 0);
    const Cells ended = stack_of(task);
    vynTskDelete(task);
    mark_other_run(path("other.sav"));

    std::vector<Task*> loaded = load(path("other.sav"), 1);
    ASSERT_NE(loaded.at(0), nullptr);
    EXPECT_EQ(loaded_task(identity), loaded[0]);
    Task* handle = reinterpret_cast<Task*>(std::uintptr_t(identity));
    EXPECT_EQ(vynTskRun(handle), 0);   // the host's old handle runs the loaded task
    EXPECT_EQ(stack_of(loaded[0]), ended);
    vynTskDelete(loaded[0]);
    EXPECT_EQ(loaded_task(identity), nullptr);
}

TEST_F(TaskPersistence, EverySaveFileRecordsItsOwnFirstRecord)
{
    CodeBuffer word;
    word.literal(9).ret();
    Task* a = vynTskNew();
    vynTskSetCall(a, word.start(), 0, nullptr);
    ASSERT_EQ(vynTskRun(a), 0);   // ended, with its result on its stack
    ASSERT_EQ(save(path("first.sav"), {a}), 0);
    ASSERT_EQ(save(path("second.sav"), {nullptr, a}), 0);
    std::vector<Task*> loaded = load(path("second.sav"), 2);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], nullptr);
    ASSERT_NE(loaded[1], nullptr);
    EXPECT_EQ(stack_of(loaded[1]), Cells{9});
}

// The file: the image's 512-byte header, the 36-byte save header as its root record right after
// it, and from header word 9 the task records one after another up to the image's end: identity,
// the 72-byte block, the name with its NUL, the data stack, the function and class names; a task
// written before is its identity alone, none a zero identity.
TEST_F(TaskPersistence, SavedBytesFollowTheRecordLayout)
{
    CodeBuffer word;
    word.literal(9).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, word.start(), 0, nullptr);
    ASSERT_EQ(vynTskRun(task), 0);   // ended, with its result on its stack
    ASSERT_EQ(save(path("layout.sav"), {task, task, nullptr}), 0);
    const std::string bytes = read_all(path("layout.sav"));
    auto word_at = [&](std::size_t at) {
        std::uint32_t v = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&v, &bytes[at], 4);
        return v;
    };
    ASSERT_GT(bytes.size(), 600u);
    EXPECT_EQ(bytes.substr(0, 4), "RXMM");
    const std::uint32_t root = word_at(20), end = word_at(8);
    EXPECT_EQ(root, 512u);
    EXPECT_EQ(word_at(24), 36u);
    EXPECT_EQ(word_at(root + 4 * HDR_LOW_ADDRESS), 0x100000u);
    EXPECT_EQ(word_at(root + 4 * HDR_STACK_TOP), vyn_mstack_high);
    EXPECT_EQ(word_at(root + 4 * HDR_STATIC_IMAGE), CodeBuffer::address(static_image_start()));
    EXPECT_EQ(word_at(root + 4 * HDR_HEAP_LOW), heap_stats().low);
    EXPECT_EQ(word_at(root + 4 * HDR_TERMINATED), CodeBuffer::address(&vyn_task_term_ret));
    std::size_t at = word_at(root + 4 * HDR_FIRST_RECORD);
    ASSERT_GE(at, root + 36u);
    EXPECT_EQ(word_at(at), CodeBuffer::address(task));
    TaskBlock block{};
    ASSERT_LE(at + 4 + sizeof block, bytes.size());
    std::memcpy(&block, &bytes[at + 4], sizeof block);
    EXPECT_EQ(block.dp_top, task->dp_top);
    EXPECT_EQ(block.saved_dp, task->dp_top - 4);
    EXPECT_EQ(block.flags, task->flags);
    EXPECT_EQ(block.list, 2);   // the ready list
    at += 4 + sizeof block;
    const std::string name = task_name(task) ? task_name(task) : "";   // none without a dictionary
    EXPECT_EQ(word_at(at), name.size());
    EXPECT_EQ(bytes.substr(at + 4, name.size() + 1), name + '\0');
    at += 4 + name.size() + 1;
    EXPECT_EQ(word_at(at), 9u);   // the data stack
    EXPECT_EQ(word_at(at + 4), 0u);   // no function
    EXPECT_EQ(word_at(at + 8), 0u);   // no class
    EXPECT_EQ(word_at(at + 12), CodeBuffer::address(task));   // written before: the identity alone
    EXPECT_EQ(word_at(at + 16), 0u);   // none
    EXPECT_EQ(at + 20, end);
    ASSERT_EQ(bytes.size(), end + 1u);
    EXPECT_EQ(std::uint8_t(bytes[end]), 0xFF);

    std::vector<Task*> loaded = load(path("layout.sav"), 3);
    ASSERT_EQ(loaded.size(), 3u);
    ASSERT_NE(loaded[0], nullptr);
    EXPECT_EQ(loaded[1], loaded[0]);
    EXPECT_EQ(loaded[2], nullptr);
    EXPECT_EQ(stack_of(loaded[0]), Cells{9});
}

TEST_F(TaskPersistence, DamagedSavesGiveAnErrorOrATask)
{
    CodeBuffer word;
    Task* task = suspending_task(word);
    ASSERT_EQ(vynTskRun(task), STEP_SUSPENDED);
    ASSERT_EQ(save(path("real.sav"), {task, task}), 0);
    const std::string real = read_all(path("real.sav"));
    ASSERT_GT(real.size(), 600u);
    std::mt19937 random(20261214);
    int loaded_count = 0;
    for (int round = 0; round < 10000; ++round) {
        std::string bytes = real;
        switch (random() % 4) {
        case 0: bytes.resize(random() % bytes.size()); break;   // truncated
        case 1: bytes[random() % bytes.size()] ^= char(1 << (random() % 8)); break;
        case 2:
            for (int n = 1 + random() % 8; n > 0; --n) bytes[random() % bytes.size()] = char(random());
            break;
        default: {   // a word of the records replaced by a telling value
            std::uint32_t values[] = {0, 1, 0xFFFFFFFF, 0x7FFFFFFF, std::uint32_t(bytes.size()), 0x1000};
            std::size_t at = 512 + random() % (bytes.size() - 516);
            std::uint32_t v = values[random() % 6];
            std::memcpy(&bytes[at & ~std::size_t(3)], &v, 4);
        }
        }
        write_all(path("damaged.sav"), bytes);
        std::vector<Task*> loaded = load(path("damaged.sav"), 2);
        for (Task* t : loaded)
            if (t && t != task && vynTskIsAlive(t)) {
                ++loaded_count;
                vynTskDelete(t);
            }
    }
    EXPECT_GT(loaded_count, 0);   // harmless changes still load
    EXPECT_EQ(vynTskRun(task), 0);
}

TEST_F(TaskPersistence, KilledBeforeTheCloseLeavesTheEarlierSave)
{
    ASSERT_EQ(save(path("kept.sav"), {main_task()}), 0);
    const std::string before = read_all(path("kept.sav"));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int32_t error = 0;
        SaveFile* file = save_open(path("kept.sav").c_str(), "wbs", &error);
        if (file) save_task_word(file, nullptr);
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(read_all(path("kept.sav")), before);
}



TEST_F(TaskPersistence, TaskWordsWriteAndReadThroughScriptFiles)
{
    CodeBuffer word;
    Task* task = suspending_task(word);
    ASSERT_EQ(vynTskRun(task), STEP_SUSPENDED);

    std::uint32_t out = open(path("sys.sav"), "wbs");
    ASSERT_EQ(ferrno(out), 0);
    file_persistence().save_task(out, CodeBuffer::address(task));
    file_persistence().save_task(out, CodeBuffer::address(task));
    std::uint8_t byte = 7;
    EXPECT_FALSE(file_write(file_object(out), &byte, 1));   // no bytes of their own on a save
    EXPECT_EQ(ferrno(out), FILE_ERR_WRITING);
    EXPECT_FALSE(fs::exists(path("sys.sav")));              // not before the close
    obj_fclose(out);
    EXPECT_TRUE(fs::exists(path("sys.sav")));

    std::uint32_t in = open(path("sys.sav"), "rbs");
    ASSERT_EQ(ferrno(in), 0);
    Task* first = nullptr;
    Task* second = nullptr;
    file_persistence().load_task(in, CodeBuffer::address(&first));
    file_persistence().load_task(in, CodeBuffer::address(&second));
    obj_fclose(in);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);   // written twice: the same task
    EXPECT_EQ(stack_of(first), Cells{1});
    EXPECT_EQ(vynTskRun(first), 0);
    EXPECT_EQ(stack_of(first), (Cells{2, 1}));
}

TEST_F(TaskPersistence, TextFileOpenedAsSaveIsError17ThroughScriptFiles)
{
    write_all(path("text.txt"), "hello\n");
    std::uint32_t in = open(path("text.txt"), "rbs");
    EXPECT_EQ(ferrno(in), -17);
    Task* task = nullptr;
    file_persistence().load_task(in, CodeBuffer::address(&task));   // a closed file: no crash
    EXPECT_EQ(task, nullptr);
    obj_fclose(in);
}



TEST_F(TaskPersistence, FunctionNotCompiledSaveableIsRefusedByName)
{
    Task* task = suspended_in(0);
    EXPECT_EQ(save(path("refused.sav"), {task}), ERR_SAVE);
    EXPECT_EQ(std::string(persistence_message()),
              "attempt to save non saveable function 'count(void)', use '#pragma saveable(on)' before function definition");
    EXPECT_FALSE(fs::exists(path("refused.sav")));
}

TEST_F(TaskPersistence, CStringSlotTakesItsTextIntoTheLoadedTask)
{
    Task* task = suspended_in(FUNC_SAVEABLE);
    ASSERT_EQ(save(path("frames.sav"), {task}), 0);
    text[0] = 'X';   // the saved text, not the slot's memory, comes back
    std::vector<Task*> loaded = load(path("frames.sav"), 1);
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_NE(loaded[0], nullptr);
    EXPECT_EQ(vynTskRun(loaded[0]), 0);
    Cells stack = stack_of(loaded[0]);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(stack[0]), "n=");
}


// A block local is described like the function's slots: "count" suspends inside a block whose
// frame took the C string from the data stack ([EBP-28], below the 6 header cells and the block's
// size cell); its saved text comes back (blk).
TEST_F(TaskPersistence, BlockLocalSlotTakesItsTextIntoTheLoadedTask)
{
    cstring = static_cast<TypeRecord*>(mem_alloc_zero(sizeof(TypeRecord)));
    cstring->flags = vyn::KIND_CSTRING;
    cstring->name = name_intern("CString");
    record = static_cast<vyn::FunctionRecord*>(mem_alloc_zero(sizeof(vyn::FunctionRecord)));
    record->kind = KIND_FNC_PTR;
    record->name = name_intern("count");
    record->flags = FUNC_SAVEABLE;
    auto* block = vyn::test::heap_block_descriptor("n", CodeBuffer::address(cstring), -28);
    function.mov(EDX, CodeBuffer::address(record)).mov(EAX, std::uint32_t(-1)).mov(ESI, 0).mov(ECX, 0)
        .call(&_vynRtFncLocsEnter)
        .mov(EAX, 1).mov(ESI, 1).mov(ECX, 0).mov(EDX, CodeBuffer::address(block)).call(&_vynRtBlkEnter)
        .call(&_vy_SUSPG)
        .bytes({0x8B, 0x45, 0xE4})   // mov eax, [ebp-28]: the block local
        .literal(0).bytes({0x89, 0x03})
        .jmp(&_vynRtFncExit);
    caller.literal(CodeBuffer::address(text)).call(function.start()).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, caller.start(), 0, nullptr);
    ASSERT_EQ(vynTskRun(task), STEP_SUSPENDED);
    ASSERT_EQ(save(path("block.sav"), {task}), 0);
    text[0] = 'X';
    std::vector<Task*> loaded = load(path("block.sav"), 1);
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_NE(loaded[0], nullptr);
    // Open blocks are saved by their function's name and number: a function this run has under no
    // name keeps none (its block frames stay in the image).
    EXPECT_EQ(loaded[0]->dyn_blk_hd, 0u);
    EXPECT_EQ(vynTskRun(loaded[0]), 0);
    Cells stack = stack_of(loaded[0]);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(stack[0]), "n=");
    text[0] = 'n';
}

// "TskSaveCb" records the value and type name it was given; "TskLoadCb" answers 0x5151.
std::uint32_t g_saved_value = 0;
const char*   g_saved_name = nullptr;

TEST_F(TaskPersistence, ObjectSlotPassesThroughBothScriptCallbacks)
{
    dict_init();
    code_space_init(4096);
    dictionary_ = true;
    CodeBuffer save_cb, load_cb;
    // (object, type name, kind, counted): the first argument is the top cell.
    save_cb.bytes({0x8B, 0x43, 0x00, 0xA3}).cell(CodeBuffer::address(&g_saved_value))   // mov eax, [ebx]; mov [v], eax
        .bytes({0x8B, 0x43, 0x04, 0xA3}).cell(CodeBuffer::address(&g_saved_name))      // mov eax, [ebx+4]; mov [n], eax
        .bytes({0x83, 0xC3, 0x10}).ret();                                               // add ebx, 16
    load_cb.bytes({0x83, 0xC3, 0x10}).literal(0x5151).ret();
    for (auto [name, code] : {std::pair{"TskSaveCb", &save_cb}, std::pair{"TskLoadCb", &load_cb}}) {
        WordRecord* w = add_variable_word(name, 3, 0, 0, 0, 4);
        ASSERT_NE(w, nullptr);
        w->flags |= WORD_FUNCTION;
        w->code = code->start();
    }
    Task* task = suspended_in(FUNC_SAVEABLE, vyn::KIND_STRING, 0x12345678);
    WordRecord* count = add_variable_word("count", 3, 0, 0, 0, 4);   // the function's word
    ASSERT_NE(count, nullptr);
    count->flags |= WORD_FUNCTION;
    count->code = function.start();
    count->data = CodeBuffer::address(record);
    ASSERT_EQ(save(path("callbacks.sav"), {task}), 0);
    EXPECT_EQ(g_saved_value, 0x12345678u);
    EXPECT_STREQ(g_saved_name, "String");
    std::vector<Task*> loaded = load(path("callbacks.sav"), 1);
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_NE(loaded[0], nullptr);
    EXPECT_EQ(loaded[0]->fnc_word, CodeBuffer::address(record));   // found again by its name
    EXPECT_EQ(vynTskRun(loaded[0]), 0);
    EXPECT_EQ(stack_of(loaded[0]), Cells{0x5151});
}


TEST_F(TaskPersistence, LoadedTaskTakesItsSavedNameUnlessAWordHasIt)
{
    dict_init();
    code_space_init(4096);
    dictionary_ = true;
    for (bool original_kept : {false, true}) {
        CodeBuffer word;
        word.call(&_vy_SUSPG).ret();
        Task* task = vynTskNew();
        vynTskSetCall(task, word.start(), 0, nullptr);
        ASSERT_EQ(vynTskRun(task), STEP_SUSPENDED);
        std::string name = task_name(task);
        ASSERT_EQ(save(path("named.sav"), {task}), 0);
        if (!original_kept) vynTskDelete(task);
        std::vector<Task*> loaded = load(path("named.sav"), 1);
        ASSERT_EQ(loaded.size(), 1u);
        ASSERT_NE(loaded[0], nullptr);
        EXPECT_EQ(task_name(loaded[0]) == name, !original_kept) << task_name(loaded[0]);
    }
}


TEST_F(TaskPersistence, OpenBlockDescriptorsLoadWhenTheyAreSound)
{
    auto* inner = static_cast<BlockDescriptor*>(mem_alloc_zero(sizeof(BlockDescriptor)));
    auto* outer = static_cast<BlockDescriptor*>(mem_alloc_zero(sizeof(BlockDescriptor)));
    static std::uint32_t not_heap[4] = {};
    struct Case {
        const char*   name;
        std::int32_t  inner_level, outer_level;
        std::uint32_t head;
        bool          kept;
    };
    const Case cases[] = {
        {"two levels", 2, 1, CodeBuffer::address(inner), true},
        {"levels out of order", 1, 2, CodeBuffer::address(inner), false},
        {"level above the task's", 3, 1, CodeBuffer::address(inner), false},
        {"not a heap record", 2, 1, CodeBuffer::address(not_heap), false},
    };
    for (const Case& c : cases) {
        *inner = {};
        inner->outer = outer;
        inner->level = c.inner_level;
        *outer = {};
        outer->level = c.outer_level;
        CodeBuffer word;
        word.call(&_vy_SUSPG).ret();
        Task* task = vynTskNew();
        vynTskSetCall(task, word.start(), 0, nullptr);
        ASSERT_EQ(vynTskRun(task), STEP_SUSPENDED);
        task->dyn_blk_hd = c.head;
        task->blk_lev = 2;
        ASSERT_EQ(save(path("blocks.sav"), {task}), 0) << c.name;
        task->dyn_blk_hd = 0;
        task->blk_lev = 0;
        std::vector<Task*> loaded = load(path("blocks.sav"), 1);
        ASSERT_EQ(loaded.size(), 1u);
        ASSERT_NE(loaded[0], nullptr) << c.name;
        // Open blocks belong to a function (saved by its name and their number): a task outside
        // any function keeps none, sound or not.
        EXPECT_EQ(loaded[0]->dyn_blk_hd, 0u) << c.name;
        loaded[0]->dyn_blk_hd = 0;
        loaded[0]->blk_lev = 0;
    }
}


// outer() calls inner(), which suspends: the image returns into outer's code.
TEST_F(TaskPersistence, CallerFoundByNameOrTheLoadRefused)
{
    dict_init();
    code_space_init(4096);
    dictionary_ = true;
    auto make_record = [](const char* name) {
        auto* r = static_cast<vyn::FunctionRecord*>(mem_alloc_zero(sizeof(vyn::FunctionRecord)));
        r->kind = KIND_FNC_PTR;
        r->name = name_intern(name);
        r->flags = FUNC_SAVEABLE;
        return r;
    };
    vyn::FunctionRecord* outer_record = make_record("outer");
    vyn::FunctionRecord* inner_record = make_record("inner");
    CodeBuffer inner, outer;
    inner.mov(EDX, CodeBuffer::address(inner_record)).mov(EAX, std::uint32_t(-1)).mov(ESI, 0).mov(ECX, 0)
        .call(&_vynRtFncLocsEnter).literal(5).call(&_vy_SUSPG).literal(6).jmp(&_vynRtFncExit);
    outer.mov(EDX, CodeBuffer::address(outer_record)).mov(EAX, std::uint32_t(-1)).mov(ESI, 0).mov(ECX, 0)
        .call(&_vynRtFncLocsEnter).call(inner.start()).literal(7).jmp(&_vynRtFncExit);
    outer_record->code = outer.start();
    inner_record->code = inner.start();
    WordRecord* words[2] = {};
    int i = 0;
    for (auto [name, code, record] : {std::tuple{"outer", &outer, outer_record}, std::tuple{"inner", &inner, inner_record}}) {
        WordRecord* w = add_variable_word(name, 3, 0, 0, 0, 4);
        ASSERT_NE(w, nullptr);
        w->flags |= WORD_FUNCTION;
        w->code = code->start();
        w->data = CodeBuffer::address(record);
        words[i++] = w;
    }
    // The same caller compiled elsewhere (as a later run would): it pushes 8 where outer pushes 7.
    CodeBuffer moved;
    moved.mov(EDX, CodeBuffer::address(outer_record)).mov(EAX, std::uint32_t(-1)).mov(ESI, 0).mov(ECX, 0)
        .call(&_vynRtFncLocsEnter).call(inner.start()).literal(8).jmp(&_vynRtFncExit);
    enum Case { KNOWN, MOVED, UNKNOWN, OTHER_RUN, OTHER_RUN_UNKNOWN };
    for (Case c : {KNOWN, MOVED, UNKNOWN, OTHER_RUN, OTHER_RUN_UNKNOWN}) {
        words[0]->code = outer.start();
        words[0]->flags |= WORD_FUNCTION;
        words[1]->flags |= WORD_FUNCTION;
        Task* task = vynTskNew();
        vynTskSetCall(task, outer.start(), 0, nullptr);
        ASSERT_EQ(vynTskRun(task), STEP_SUSPENDED);
        ASSERT_EQ(save(path("nested.sav"), {task}), 0);
        if (c == MOVED) words[0]->code = moved.start();
        if (c == OTHER_RUN || c == OTHER_RUN_UNKNOWN) mark_other_run(path("nested.sav"));
        if (c == UNKNOWN) words[0]->flags &= ~WORD_FUNCTION;        // the caller
        if (c == OTHER_RUN_UNKNOWN) words[1]->flags &= ~WORD_FUNCTION;   // the suspended function
        bool caller_known = c != UNKNOWN && c != OTHER_RUN_UNKNOWN;
        int32_t result = 0;
        std::vector<Task*> loaded = load(path("nested.sav"), 1, &result);
        ASSERT_EQ(loaded.size(), 1u);
        if (!caller_known) {
            EXPECT_EQ(loaded[0], nullptr) << c;   // it would run code this run lacks
            EXPECT_LT(result, 0);
            continue;
        }
        ASSERT_NE(loaded[0], nullptr);
        EXPECT_EQ(vynTskRun(loaded[0]), 0);
        EXPECT_EQ(stack_of(loaded[0]), (Cells{c == MOVED ? 8u : 7u, 6, 5}));   // back into the caller's code
    }
}

TEST_F(TaskPersistence, ARunThatNeverCompiledTheFunctionsResumesTheirSavedCode)
{
    Task* task = suspended_nested();
    ASSERT_EQ(save(path("code.sav"), {task}), 0);
    fresh_run(path("code.sav"));
    int32_t result = 0;
    std::vector<Task*> loaded = load(path("code.sav"), 1, &result);
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_NE(loaded[0], nullptr) << persistence_message();
    auto* record = reinterpret_cast<const vyn::FunctionRecord*>(uintptr_t(loaded[0]->fnc_word));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name, "inner");
    EXPECT_NE(record->code, inner.start());
    // The block descriptor in the placed code is one of this run, of the placed function.
    std::uint32_t placed_block = 0;
    std::memcpy(&placed_block, reinterpret_cast<const void*>(record->code + 16), 4);
    ASSERT_NE(placed_block, CodeBuffer::address(block));
    const auto* b = reinterpret_cast<const BlockDescriptor*>(uintptr_t(placed_block));
    EXPECT_EQ(b->function, CodeBuffer::address(record));
    ASSERT_EQ(b->count, 1u);
    EXPECT_STREQ(b->names[0], "i");
    EXPECT_EQ(b->offsets[0], 8);
    EXPECT_EQ(vynTskRun(loaded[0]), 0);
    EXPECT_EQ(stack_of(loaded[0]), (Cells{7, CodeBuffer::address(name_intern("saved text")), 5, 4}));
    // A second load in the same run uses the code placed by the first.
    loaded = load(path("code.sav"), 1, &result);
    ASSERT_NE(loaded[0], nullptr);
    EXPECT_EQ(reinterpret_cast<const vyn::FunctionRecord*>(uintptr_t(loaded[0]->fnc_word))->code, record->code);
}

// A function-pointer slot holding a saveable function's code: the save carries that code, and a
// run without the function gets the code placed from the save.
TEST_F(TaskPersistence, FunctionPointerSlotTakesTheSavedFunctionsCode)
{
    dict_init();
    code_space_init(4096);
    dictionary_ = true;
    CodeBuffer target;
    target.literal(42).ret();
    const std::string bytes(reinterpret_cast<const char*>(target.start()), target.here() - target.start());
    WordRecord* w = word("target", target.start(), CodeBuffer::address(function_record("target", target)), true);
    Task* task = suspended_in(FUNC_SAVEABLE, KIND_FNC_PTR, target.start());
    ASSERT_EQ(save(path("pointer.sav"), {task}), 0);
    forget_word(w);
    std::memset(reinterpret_cast<void*>(target.start()), 0xCC, bytes.size());
    std::vector<Task*> loaded = load(path("pointer.sav"), 1);
    ASSERT_NE(loaded[0], nullptr) << persistence_message();
    EXPECT_EQ(vynTskRun(loaded[0]), 0);
    Cells stack = stack_of(loaded[0]);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_NE(stack[0], target.start());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stack[0]), bytes.size()), bytes);
}

// A target the loading run cannot find refuses the load by name, before any task changes.
TEST_F(TaskPersistence, ATargetThisRunLacksRefusesTheLoad)
{
    Task* task = suspended_nested();
    ASSERT_EQ(save(path("code.sav"), {task}), 0);
    fresh_run(path("code.sav"));
    forget_word(word_lookup("helper"));
    int32_t result = 0;
    std::vector<Task*> loaded = load(path("code.sav"), 1, &result);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], nullptr);
    EXPECT_LT(result, 0);
    EXPECT_STREQ(persistence_message(), "cannot load task: cannot relink 'helper' in the saved code of 'inner'");
}

// Without an image (its code end unknown) a function this run lacks refuses the load by name.
TEST_F(TaskPersistence, AFunctionNeitherDefinedNorSavedRefusesTheLoad)
{
    Task* task = suspended_nested();
    reinterpret_cast<vyn::FunctionRecord*>(uintptr_t(functions[0]->data))->code_end = 0;
    ASSERT_EQ(save(path("code.sav"), {task}), 0);
    fresh_run(path("code.sav"));
    int32_t result = 0;
    EXPECT_EQ(load(path("code.sav"), 1, &result)[0], nullptr);
    EXPECT_STREQ(persistence_message(), "cannot load task: function 'outer' is neither defined nor saved with it");
}

// Damaged code images, target tables and their records give an error or a task; the save as
// written still loads and runs.
TEST_F(TaskPersistence, DamagedCodeImagesGiveAnErrorOrATask)
{
    Task* task = suspended_nested();
    ASSERT_EQ(save(path("code.sav"), {task}), 0);
    fresh_run(path("code.sav"));
    const std::string real = read_all(path("code.sav"));
    std::mt19937 random(31);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = real;
        std::size_t at = 512 + random() % (bytes.size() - 512);
        if (round % 2) bytes[at] ^= char(1 << (random() % 8));
        else bytes[at] = char(random());
        write_all(path("damaged.sav"), bytes);
        for (Task* t : load(path("damaged.sav"), 1))
            if (t && vynTskIsAlive(t)) vynTskDelete(t);
    }
    std::vector<Task*> loaded = load(path("code.sav"), 1);
    ASSERT_NE(loaded[0], nullptr) << persistence_message();
    EXPECT_EQ(vynTskRun(loaded[0]), 0);
    EXPECT_EQ(stack_of(loaded[0]).front(), 7u);
}

}  // namespace
}  // namespace vyn::test
