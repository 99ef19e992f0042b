/*
 * Reads a whole recording into memory and plays it back by step number. load() appends each
 * complete record to steps_ and indexes it in first_of_step_; step() counts logic steps, looks up
 * the current number and copies the messages found into the queue. last_step_ decides when
 * playback ends, so the recording has to be loaded before the first step.
 */
#include "game/app/input_player.h"

#include "foundation/core/log_channel.h"
#include "foundation/io/object_stream_file.h"

namespace orvel::ek {

namespace {

LogChannel& player_log()
{
    static LogChannel channel("MessageAutoSaverFile", 0);
    return channel;
}

}  // namespace

void InputPlayer::load(const std::string& path)
{
    steps_.clear();
    first_of_step_.clear();
    last_step_ = 0;
    io::IFStream file;
    file.open(path.c_str(), io::mode_binary, 0);
    if (!file.is_open() || file.fail()) {
        player_log().entry() << "Autosave file '" << path << "' cannot be loaded." << std::endl;
        return;
    }
    player_log().entry() << "Loading messages autosave from file '" << path << "'." << std::endl;
    // A recording cut by a crash keeps its complete records: the reading ends at the first record
    // that is cut short or whose count cannot be, with nothing allocated from that count.
    bool    cut = false;
    int64_t offset = file.tellg();
    for (;;) {
        const int64_t left = file.remaining_();
        if (left <= 0) break;
        InputStep step;
        int32_t   count = 0;
        file.read_int32(step.step);
        file.read_int32(count);
        // The 8 bytes are the record's step number and count. With 44 bytes left, (44 - 8) / 12 =
        // 3, so a count of 3 is accepted and 4 ends the reading.
        if (file.fail() || count < 1 || count > (left - 8) / input_message_bytes) {
            cut = true;
            break;
        }
        step.messages.resize(size_t(count));
        for (InputMessage& m : step.messages) {
            int32_t message = 0, wparam = 0;
            file.read_int32(message);
            file.read_int32(wparam);
            file.read_int32(m.lparam);
            m.message = uint32_t(message);
            m.wparam = uint32_t(wparam);
        }
        if (file.fail()) {
            cut = true;
            break;
        }
        // emplace keeps an existing entry, so of two records with the same step number only the
        // first is played.
        first_of_step_.emplace(step.step, uint32_t(steps_.size()));
        last_step_ = step.step;
        steps_.push_back(std::move(step));
        // Moves on only after a complete record, so the logged offset is where the last good one
        // ended.
        offset = file.tellg();
    }
    if (cut) {
        player_log().entry() << "Autosave file '" << path << "' truncated after step " << last_step_ << " (offset "
                             << offset << ")." << std::endl;
    }
}

bool InputPlayer::step(InputQueue& queue)
{
    if (finished_) return false;
    // -1 means not started; playback numbers steps from 0, as the recorder does.
    if (current_ == -1) current_ = 0;
    int32_t number = current_++;
    auto    found = first_of_step_.find(number);
    if (found != first_of_step_.end()) {
        queue = steps_[found->second].messages;
    } else {
        queue.clear();
    }
    // With last_step_ 5, the call that plays step 5 raises current_ to 6 and returns false, yet
    // its queue still holds that step's messages.
    finished_ = uint32_t(current_) > uint32_t(last_step_);
    return !finished_;
}

}  // namespace orvel::ek
