#include "vyn/runtime/machine/call_tasks.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "vyn/arena/script_arena.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/object_words.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

constexpr std::uint32_t waiting_ = 0;          // the owning call has ended
constexpr std::size_t   fewest_checked_ = 16;  // a check waits for at least this many tasks

// Each watched task and the function area of the call that owns it (waiting_ once it ended).
std::unordered_map<Task*, std::uint32_t> owner_;
std::unordered_map<std::uint32_t, std::vector<Task*>> by_call_;
std::size_t waiting_count_ = 0;
bool        checking_ = false;   // deleting a task may run destructors, which may end calls

std::uint32_t cell_(const void* p) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(p)); }
const std::uint32_t* cells_(std::uint32_t address) { return reinterpret_cast<const std::uint32_t*>(std::uintptr_t(address)); }

std::uint32_t stack_block_bytes_() { return vyn_dstack_size + vyn_task_capacity + 16; }

// One check: the waiting tasks (their handles sorted), which of them something refers to, and
// the ranges the raw scan of the heap leaves to the task records' own scan.
struct Check {
    std::vector<std::uint32_t> handles;
    std::vector<char>          held;
    std::uint32_t              low = 0, span = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> skipped;

    void cell(std::uint32_t v)
    {
        if (v - low > span) return;
        auto at = std::lower_bound(handles.begin(), handles.end(), v);
        if (at != handles.end() && *at == v) held[std::size_t(at - handles.begin())] = 1;
    }
    // Fields of objects are packed: a reference may start at any byte.
    void bytes(std::uint32_t from, std::uint32_t to)
    {
        for (std::uint32_t p = from; p + 4 <= to && p + 4 > p; ++p) {
            std::uint32_t v;
            std::memcpy(&v, reinterpret_cast<const void*>(std::uintptr_t(p)), 4);
            cell(v);
        }
    }
    int index(const Task* task) const
    {
        auto at = std::lower_bound(handles.begin(), handles.end(), cell_(task));
        return at != handles.end() && *at == cell_(task) ? int(at - handles.begin()) : -1;
    }
};

// What a task refers to: its owner, its argument slots, its data stack and its parked image. Its
// list links are not references: the lists hold it, not it them.
void task_references_(Check& c, const Task* t)
{
    c.cell(cell_(t->owner));
    for (std::uint32_t a : t->args) c.cell(a);
    std::uint32_t top = t->dp_top, dp = t == current_task() ? vyn_saved_dp : t->saved_dp;
    if (dp <= top && top - dp <= stack_block_bytes_()) c.bytes(dp, top);
    vyn_task_flush_parked();
    if (t->rs_saved && t->rs_saved <= vyn_task_capacity) c.bytes(t->stack_block, t->stack_block + t->rs_saved);
}

// The machine stack above the ending call's frame: its callers, and every outer entry.
bool stack_above_(const CallState& call, std::uint32_t& from)
{
    constexpr std::uint32_t header_below_fp = 24, cells_above_frame = 8;   // frame size; results and data level
    std::uint32_t fp = call.frame;
    if (fp < vyn_mstack_low + header_below_fp || fp >= vyn_mstack_high) return false;
    std::uint32_t size = cells_(fp - header_below_fp)[0];
    from = fp - header_below_fp + size + cells_above_frame;
    return size >= header_below_fp && from > fp && from <= vyn_mstack_high;
}

// A task the check may delete: a temporary one its call made, which no list but the ready list
// holds and the engine does not hold.
bool candidate_(Task* t)
{
    return (t->flags & TASK_TEMP) && !(t->flags & TASK_LOADED) && (!t->list || t->list == &ready_list()) &&
           !task_held_by_engine(t);
}

}  // namespace

void call_task_made(Task* task)
{
    Task* running = current_task();
    if (!task || !running || !running->fnc_word || running->rs_saved) return;
    std::uint32_t area = std::uint32_t(area_pool(TYPE_AREA_FUNCTION, true));
    if (!area) return;
    auto [at, fresh] = owner_.try_emplace(task, area);
    if (!fresh) {
        if (at->second == waiting_) --waiting_count_;
        at->second = area;
    }
    std::vector<Task*>& made = by_call_[area];
    // A long call makes tasks that end meanwhile: their entries go whenever the list doubles.
    if (made.size() >= 64 && (made.size() & (made.size() - 1)) == 0)
        std::erase_if(made, [area](Task* t) {
            auto o = owner_.find(t);
            return o == owner_.end() || o->second != area;
        });
    made.push_back(task);
}

void call_tasks_end(std::uint32_t area, const CallState* call)
{
    if (area) {
        auto at = by_call_.find(area);
        if (at != by_call_.end()) {
            for (Task* t : at->second) {
                auto o = owner_.find(t);
                if (o != owner_.end() && o->second == area) {
                    o->second = waiting_;
                    ++waiting_count_;
                }
            }
            by_call_.erase(at);
        }
    }
    if (!call || checking_ || waiting_count_ < fewest_checked_) return;
    // Checked once the waiting tasks hold a quarter of the heap's pages: the scan's cost per task
    // stays bounded, and so does the memory they hold meanwhile.
    std::uint32_t per_task = std::uint32_t(sizeof(Task)) + 8 + stack_block_bytes_();
    std::uint32_t pages = 0;
    const ScriptArena& arena = script_arena();
    for (int i = 0; i < arena.region_count(); ++i) pages += std::uint32_t(arena.region_at(i).committed);
    if (std::uint64_t(waiting_count_) * per_task * 4 >= pages) call_tasks_check(*call);
}

void call_task_forget(Task* task)
{
    auto at = owner_.find(task);
    if (at == owner_.end()) return;
    if (at->second == waiting_) --waiting_count_;
    owner_.erase(at);
}

void call_tasks_reset()
{
    owner_.clear();
    by_call_.clear();
    waiting_count_ = 0;
}

std::size_t call_tasks_waiting() { return waiting_count_; }

/*
================
call_tasks_check

A conservative scan: every byte offset of the heap's pages (globals, objects, arrays, tables,
lists and every other block), the machine stack above the ending call, the live part of every
task's data stack and parked image, the tasks' owners and argument slots and the machine's
object cells. A value equal to a waiting task's handle keeps it. The waiting tasks' own records,
stacks and name words count only once something else keeps them (a parked task's frames keep
what they hold). Tasks on the free list are dead: their records are not read.
================
*/
std::size_t call_tasks_check(const CallState& call)
{
    Check c;
    std::vector<Task*> others;
    std::vector<Task*> dropped;
    for (auto& [task, area] : owner_) {
        if (area != waiting_) continue;
        if (candidate_(task)) c.handles.push_back(cell_(task));
        else dropped.push_back(task);
    }
    for (Task* t : dropped) call_task_forget(t);   // a list or the engine holds it: it lives on
    std::uint32_t stack_from = 0;
    if (c.handles.empty() || !stack_above_(call, stack_from)) return 0;
    std::sort(c.handles.begin(), c.handles.end());
    c.held.assign(c.handles.size(), 0);
    c.low = c.handles.front();
    c.span = c.handles.back() - c.low;

    struct Walk {
        Check* c;
        std::vector<Task*>* others;
    } walk{&c, &others};
    tasks_each(
        [](Task* t, void* context) {
            auto* w = static_cast<Walk*>(context);
            w->c->skipped.push_back({cell_(t) - 8, cell_(t) + std::uint32_t(sizeof(Task))});
            w->c->skipped.push_back({t->stack_block, t->stack_block + stack_block_bytes_()});
            if (w->c->index(t) >= 0) {
                if (t->name_word) {
                    const auto* word = reinterpret_cast<const WordRecord*>(std::uintptr_t(t->name_word));
                    w->c->skipped.push_back({t->name_word, t->name_word + std::uint32_t(sizeof(WordRecord))});
                    if (std::uint32_t cell = word_data_cell(word)) w->c->skipped.push_back({cell, cell + 4});
                }
            } else if (t->list != &free_list()) {
                w->others->push_back(t);
            }
        },
        &walk);
    std::sort(c.skipped.begin(), c.skipped.end());

    for (std::uint32_t cell : {vyn_pending_instance, vyn_pending_object, vyn_exception_object, vyn_exception_argument})
        c.cell(cell);
    c.bytes(stack_from, vyn_mstack_high);
    for (Task* t : others) task_references_(c, t);
    const ScriptArena& arena = script_arena();
    for (int i = 0; i < arena.region_count(); ++i) {
        ScriptArena::Extent e = arena.region_at(i);
        std::uint32_t from = std::uint32_t(e.base), end = std::uint32_t(e.base + e.committed);
        for (const auto& [skip_from, skip_end] : c.skipped) {
            if (skip_end <= from || skip_from >= end) continue;
            if (skip_from > from) c.bytes(from, skip_from);
            from = std::max(from, skip_end);
        }
        if (from < end) c.bytes(from, end);
    }
    // What the kept waiting tasks hold is kept too.
    std::vector<char> scanned(c.handles.size(), 0);
    for (bool again = true; again;) {
        again = false;
        for (std::size_t i = 0; i < c.handles.size(); ++i) {
            if (!c.held[i] || scanned[i]) continue;
            scanned[i] = 1;
            again = true;
            task_references_(c, reinterpret_cast<const Task*>(std::uintptr_t(c.handles[i])));
        }
    }
    std::size_t deleted = 0;
    checking_ = true;
    for (std::size_t i = 0; i < c.handles.size(); ++i) {
        Task* t = reinterpret_cast<Task*>(std::uintptr_t(c.handles[i]));
        auto o = owner_.find(t);   // what an earlier deletion ran may have ended or reused it
        if (o == owner_.end() || o->second != waiting_) continue;
        if (c.held[i] || !candidate_(t)) {
            call_task_forget(t);   // handed on: it lives as any task held elsewhere
        } else {
            vynTskDelete(t);
            ++deleted;
        }
    }
    checking_ = false;
    return deleted;
}

}  // namespace vyn
