/*
 * Plays the device for TerminalBackend with two strings: inject fills the one read_input drains,
 * and emit_ fills the one take_output empties. The cell logic stays in the base class. Recording
 * switches off both the bytes and the runs.
 */
#include "platform/terminal_backend.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace orvel::platform {

MemoryTerminal::MemoryTerminal(int w, int h, int largest_w, int largest_h)
    : TerminalBackend(w, h), largest_w_(largest_w > 0 ? largest_w : w),
      largest_h_(largest_h > 0 ? largest_h : h)
{
}

void MemoryTerminal::largest(int& columns, int& rows) const
{
    columns = largest_w_;
    rows = largest_h_;
}

int MemoryTerminal::write_cells(int x, int y, const TerminalCell* cells, int count)
{
    // The count is kept as asked, before the base class cuts it: 10 cells at the last column
    // record 10 and return 1.
    if (recording_) runs.push_back(count);
    return TerminalBackend::write_cells(x, y, cells, count);
}

int MemoryTerminal::read_input(uint8_t* buffer, int size, int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (input_pos_ >= input_.size()) {
        // Comes before the timeout tests, so the end of input is reported even when timeout_ms is
        // 0.
        if (input_closed_) return -1;
        if (timeout_ms == 0) return 0;
        // A negative timeout puts the deadline in the past, hence the sign test first.
        if (timeout_ms > 0 && std::chrono::steady_clock::now() >= deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int n = static_cast<int>(std::min(input_.size() - input_pos_, size_t(std::max(size, 0))));
    std::memcpy(buffer, input_.data() + input_pos_, size_t(n));
    input_pos_ += size_t(n);
    return n;
}

void MemoryTerminal::inject(std::string_view bytes)
{
    // Bytes already read are dropped, so the position must go back to 0 with them.
    input_.erase(0, input_pos_);
    input_pos_ = 0;
    input_.append(bytes);
}

std::string MemoryTerminal::take_output()
{
    std::string out;
    out.swap(output_);
    return out;
}

void MemoryTerminal::emit_(std::string_view bytes)
{
    if (recording_) output_.append(bytes);
}

}  // namespace orvel::platform
