/*
 * Records input by logic step into a binary file that InputPlayer can read. add() puts a non-empty
 * queue into the pending list, has it written and flushed, and advances the step counter. The
 * stream, the list and the counter live in Impl_, whose destructor writes and closes a file that
 * is still open. open() belongs before the first add().
 */
#include "game/app/message_auto_saver.h"

#include "foundation/core/exception.h"
#include "foundation/core/log_channel.h"
#include "foundation/io/object_stream_file.h"

namespace orvel::ek {

namespace {

LogChannel& saver_log()
{
    static LogChannel channel("MessageAutoSaver", 0);
    return channel;
}

}  // namespace

struct MessageAutoSaver::Impl_ {
    std::vector<InputStep> pending;
    io::OFStream           file;
    // The number the next step will get. Steps without input advance it too, so gaps between
    // recorded numbers stand for idle steps.
    int32_t                counter = 0;

    void write_pending()
    {
        if (pending.empty()) return;
        for (const InputStep& step : pending) {
            file.write_int32(step.step);
            // At least 1, because add() queues only steps with messages; the player takes a
            // smaller count for a damaged record.
            file.write_int32(int32_t(step.messages.size()));
            for (const InputMessage& m : step.messages) {
                file.write_int32(int32_t(m.message));
                file.write_int32(int32_t(m.wparam));
                file.write_int32(m.lparam);
            }
        }
        pending.clear();
        // pubsync reports a failure only through its return value, so it is carried over into the
        // stream's state here.
        if (file.file_buffer().pubsync() != 0) file.setstate(io::state_bad);
    }

    ~Impl_()
    {
        // Destructors are noexcept by default: an exception leaving this one would end the
        // program, so both handlers log and swallow it.
        try {
            if (file.is_open()) {
                write_pending();
                file.close();
            }
        } catch (const std::exception& e) {
            if (*e.what()) {
                saver_log().entry() << "Exception in MessageAutoSaver::Impl_::~Impl_: " << e.what() << std::endl;
            } else {
                saver_log().entry() << "Unknown exception in MessageAutoSaver::Impl_::~Impl_: " << std::endl;
            }
        } catch (...) {
            saver_log().entry() << "Unknown exception in MessageAutoSaver::Impl_::~Impl_: " << std::endl;
        }
    }
};

MessageAutoSaver::MessageAutoSaver() : impl_(std::make_unique<Impl_>()) {}

MessageAutoSaver::~MessageAutoSaver() = default;

void MessageAutoSaver::open(const std::string& path)
{
    if (impl_->file.is_open()) {
        throw_logic_error(SourceLocation{__FILE__, __LINE__, "MessageAutoSaver::open"},
                          "File already is open. Call 'close' at first");
    }
    saver_log().entry() << "Saving messages to file '" << path << "'." << std::endl;
    impl_->file.open_creating_folders(path.c_str());
}

void MessageAutoSaver::close()
{
    if (!impl_->file.is_open()) return;
    impl_->write_pending();
    impl_->file.close();
}

bool MessageAutoSaver::is_open() const
{
    return impl_->file.is_open();
}

int32_t MessageAutoSaver::add(const InputQueue& queue)
{
    // The step gets its own copy of the queue, which the caller remains free to clear.
    if (!queue.empty()) impl_->pending.push_back(InputStep{impl_->counter, queue});
    // Threshold 1: whatever is pending goes to the file now, so a crash loses at most this step.
    impl_->write_pending();
    // The first call records step 0 and returns 1.
    return ++impl_->counter;
}

}  // namespace orvel::ek
