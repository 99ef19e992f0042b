// The task trace: a task's state and its parked return stack, word by word with what each word is.
#include <cstdint>
#include <vector>

#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/support/vyn_print.h"

extern "C" {
void vyn_task_term_ret(void);
void vyn_task_switch_ret(void);
}

namespace vyn {
namespace {

TaskPrinter printer_ = nullptr;
bool        trace_ = false;

constexpr int frame_cells_ = 6;
constexpr int try_cells_ = 9;
constexpr int walk_limit_ = 256;   // frames followed at most: a damaged chain must not loop

const char* const frame_marks_[frame_cells_] = {
    " <-- frame old rp",       " <-- frame old lp",       " <-- frame old blk lev",
    " <-- frame old fnc word", " <-- frame old fnc area", " <-- frame old dyn blk hd",
};
const char* const try_marks_[try_cells_] = {
    " <-- ep old rp",       " <-- ep old ep",       " <-- ep old lp",
    " <-- ep old blk lev",  " <-- ep old fnc word", " <-- ep old fnc area",
    " <-- ep old dyn blk hd", " <-- ep old sp",     " <-- ep exc dp",
};

std::uint32_t code_(void (*f)()) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(f)); }

// The parked image: word i lay at rs_sp + 4i when the task suspended and is now word i of the
// stack block. Marks are set first come, first kept.
class Image {
public:
    explicit Image(const Task* task)
        : low_(task->rs_sp), high_(task->rs_sp + task->rs_saved),
          words_(reinterpret_cast<const std::uint32_t*>(std::uintptr_t(task->stack_block))),
          marks_(task->rs_saved / 4, nullptr)
    {
        vyn_task_flush_parked();
    }

    bool          holds(std::uint32_t address) const { return address >= low_ && address + 4 <= high_; }
    std::uint32_t at(std::uint32_t address) const { return words_[(address - low_) / 4]; }
    void mark(std::uint32_t address, const char* text)
    {
        if (holds(address) && !marks_[(address - low_) / 4]) marks_[(address - low_) / 4] = text;
    }
    void mark_index(std::size_t i, const char* text)
    {
        if (i < marks_.size() && !marks_[i]) marks_[i] = text;
    }
    std::size_t   size() const { return marks_.size(); }
    std::uint32_t word(std::size_t i) const { return words_[i]; }
    std::uint32_t address(std::size_t i) const { return low_ + std::uint32_t(i) * 4; }
    const char*   mark_of(std::size_t i) const { return marks_[i]; }

private:
    std::uint32_t            low_, high_;
    const std::uint32_t*     words_;
    std::vector<const char*> marks_;
};

void mark_image_(const Task* task, Image& image)
{
    image.mark_index(0, " <-- return after suspend");
    for (std::size_t i = 0; i < image.size(); ++i) {
        std::uint32_t w = image.word(i);
        if (w == code_(&vyn_task_term_ret) || w == code_(&vyn_task_switch_ret)) image.mark_index(i, " <-- vynTskTermRet");
    }
    // Function frames: EBP (held relative to rs_sp while parked) points 24 bytes above the
    // frame's first cell; each frame keeps its caller's EBP relative to that cell.
    std::uint32_t fp = task == current_task() ? vyn_saved_fp : task->saved_fp;
    std::uint32_t lp = task->rs_sp + fp;
    image.mark(lp, " <-- lp");
    for (int n = 0; n < walk_limit_ && image.holds(lp - 24); ++n) {
        std::uint32_t first = lp - 24;
        for (int c = 0; c < frame_cells_; ++c) image.mark(first + 4 * c, frame_marks_[c]);
        image.mark(first + image.at(first) + 4, " <-- sp");
        std::uint32_t caller = first + image.at(first + 4);
        if (caller <= lp) break;
        lp = caller;
    }
    // Try frames: ep is the innermost one's first cell; each keeps the enclosing one relative.
    for (std::uint32_t ep = task->ep, n = 0; n < walk_limit_ && image.holds(ep); ++n) {
        for (int c = 0; c < try_cells_; ++c) image.mark(ep + 4 * c, try_marks_[c]);
        std::uint32_t offset = image.at(ep + 4);
        if (!offset || ep + offset <= ep) break;
        ep += offset;
    }
}

}  // namespace

TaskPrinter set_task_printer(TaskPrinter printer)
{
    TaskPrinter old = printer_;
    printer_ = printer;
    return old;
}

void set_task_trace(bool on)
{
    trace_ = on;
    task_general_set(TASK_GENERAL_TRACE, on);
}
bool task_trace() { return trace_; }

void task_print(const char* text)
{
    if (printer_) printer_(text);
    else console_printf("%s", text);
}

void task_trace_dump(const Task* task, const char* label)
{
    if (!task) return;
    char line[160];
    vyn_snprintf(line, sizeof line, "%s task %08X", label, unsigned(reinterpret_cast<std::uintptr_t>(task)));
    task_print(line);
    if (!task->rs_saved) {
        task_print(task->flags & TASK_TERMINATED ? " is terminated.\n" : " is started.\n");
        return;
    }
    const char* function = task_function_name(task);
    vyn_snprintf(line, sizeof line, " fnc %'s is suspended:\n", function ? function : "Main");
    task_print(line);
    Image image(task);
    mark_image_(task, image);
    for (std::size_t i = 0; i < image.size(); ++i) {
        const char* mark = image.mark_of(i);
        vyn_snprintf(line, sizeof line, "  %08X: %08X%s\n", image.address(i), image.word(i), mark ? mark : "");
        task_print(line);
    }
    task_print("\n");
}

}  // namespace vyn
