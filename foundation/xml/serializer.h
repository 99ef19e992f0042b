// The byte stream a document loads from and saves to: loading passes bytes from an input stream
// unchanged; saving re-indents the document (one element per line) on a worker thread.
#pragma once

#include "foundation/xml/com_unknown.h"

#include <condition_variable>
#include <deque>
#include <iosfwd>
#include <mutex>
#include <thread>

namespace orvel::xml {

class Serializer : public ComUnknown<platform::SequentialStreamI> {
public:
    // Saving: option 1 keeps attributes on their tag's line; none puts each on its own line.
    Serializer(std::ostream& output, const int* option);
    explicit Serializer(std::istream& input);

    platform::HRESULT Read(void* buffer, uint32_t count, uint32_t* read_out) override;
    platform::HRESULT Write(const void* buffer, uint32_t count, uint32_t* written_out) override;

    // Finishes the queue and waits for the worker, so the output is complete afterwards.
    ~Serializer() override;

    // Worker side of the byte queue: -1 at the end of a finished, drained queue.
    int peek();
    int get();

private:
    void run_();
    bool fill_();

    std::istream* input_ = nullptr;
    std::ostream* output_ = nullptr;
    bool          attributes_inline_ = false;

    // Bytes written and not yet taken by the worker; `finished_` is set once no more will come.
    // Both are guarded by `lock_`; `ready_` wakes the worker.
    std::deque<char>        queue_;
    std::mutex              lock_;
    std::condition_variable ready_;
    bool                    finished_ = false;
    std::thread             worker_;

    // The worker's own share of the queue, taken in one piece under the lock.
    std::deque<char> taken_;
};

}  // namespace orvel::xml
