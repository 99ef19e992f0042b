// The input recorder: every logic step with input is written to the recording file at once.
#pragma once

#include <memory>
#include <string>

#include "game/app/input_message.h"

namespace orvel::ek {

class MessageAutoSaver {
public:
    MessageAutoSaver();
    // Writes what is pending and closes; failures are logged, never thrown.
    ~MessageAutoSaver();
    MessageAutoSaver(const MessageAutoSaver&) = delete;
    MessageAutoSaver& operator=(const MessageAutoSaver&) = delete;

    // Creates the file (and its folders) and writes the stream header. A second open throws
    // "File already is open. Call 'close' at first"; a file that cannot be created raises the
    // stream failure.
    void open(const std::string& path);
    void close();
    bool is_open() const;

    // Records the queue as the current step when it is not empty, writes and flushes it, and
    // counts the step; returns the new step counter.
    int32_t add(const InputQueue& queue);

private:
    struct Impl_;
    std::unique_ptr<Impl_> impl_;
};

}  // namespace orvel::ek
