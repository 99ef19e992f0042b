#include "sound/music/music_play_list.h"

#include <atomic>

#include "foundation/io/arc_stream.h"
#include "foundation/io/exists.h"
#include "foundation/io/object_stream_file.h"
#include "platform/files.h"
#include "sound/library/sound_library.h"
#include "sound/music/music_producer.h"

namespace orvel::music {

namespace {

std::atomic<MusicPlayList::Measure> g_measure{sound::sound_length_seconds};

}  // namespace

MusicPlayList::Measure MusicPlayList::set_measure(Measure measure)
{
    return g_measure.exchange(measure ? measure : sound::sound_length_seconds);
}

MusicPlayList::MusicPlayList(const std::string& cache_path) : cache_path_(cache_path)
{
    load_cache();
}

MusicPlayList::~MusicPlayList()
{
    if (producer_) producer_->set_track_list(nullptr);
    stop_worker_(true);
    save_cache();
}

/*
==================
MusicPlayList::load_cache

The entries are replaced once the version has been read; an entry the stream cannot read whole
ends the reading, and what was read before stays. Counts are never trusted for allocation.
==================
*/
void MusicPlayList::load_cache()
{
    if (!io::exists(cache_path_)) return;  // a file, or an entry of the archive standing for its folder
    platform::LockGuard guard(lock_);
    try {
        io::IArcStream in(cache_path_.c_str());
        int32_t version = 0, count = 0;
        in.read_int32(version);
        entries_.clear();  // a file that fails before this point leaves the entries alone
        in.read_int32(count);
        if (count == -2) in.read_int32(count);
        for (int32_t i = 0; i < count; ++i) {
            PlayListEntry e{};
            int32_t length = 0;
            in.read_string(e.name);
            in.read_int64(e.write_time);
            in.read_int32(length);
            if (in.fail()) return;
            e.length = uint32_t(length);
            entries_.push_back(std::move(e));
        }
        int32_t order = 1;
        in.read_int32(order);
        if (!in.fail()) order_flag_ = order;
    } catch (...) {
        // What was read stays.
    }
}

void MusicPlayList::save_cache()
{
    if (cache_path_.empty()) return;
    platform::LockGuard guard(lock_);
    try {
        io::OFStream out;
        out.open_creating_folders(cache_path_.c_str());
        out.write_int32(0);
        out.write_int32(int32_t(entries_.size()));
        for (const PlayListEntry& e : entries_) {
            out.write_string(e.name);
            out.write_int64(e.write_time);
            out.write_int32(int32_t(e.length));
        }
        out.write_int32(order_flag_);
        out.close();
    } catch (...) {
        // A cache that cannot be written is only lost.
    }
}

void MusicPlayList::add_track(const std::string& name)
{
    int64_t nanoseconds = 0;
    if (!platform::last_write_time(name.c_str(), nanoseconds)) return;
    platform::LockGuard guard(lock_);
    for (const PlayListEntry& e : entries_)
        if (e.name == name) return;
    // The file search reports 32-bit seconds; they are widened with their sign.
    int64_t seconds = int64_t(int32_t(nanoseconds / 1000000000));
    entries_.push_back(PlayListEntry{name, seconds, 0, {}});
}

void MusicPlayList::set_tracks(const std::vector<std::string>& names)
{
    stop_worker_(true);
    platform::LockGuard guard(lock_);
    for (const std::string& name : names) add_track(name);
    start_worker();
    if (producer_) producer_->rebuild_tracks();
}

void MusicPlayList::start_worker()
{
    stop_request_ = false;
    worker_.create(0, track_length_worker, this, Thread::create_suspended);
    worker_.set_priority(platform::thread_priority_lowest);
    worker_.resume();
}

void MusicPlayList::attach_producer(MusicProducer* producer)
{
    platform::LockGuard guard(lock_);  // the rebuild replaces observers the worker calls
    producer_ = producer;
    if (producer_) producer_->rebuild_tracks();
}

void MusicPlayList::stop_worker_(bool request_stop)
{
    if (!worker_.handle()) return;
    if (request_stop) stop_request_ = true;
    worker_.join();
}

uint32_t MusicPlayList::track_length_worker(void* argument)
{
    auto& list = *static_cast<MusicPlayList*>(argument);
    bool measured = false;
    try {
        size_t count = 0;
        {
            platform::LockGuard guard(list.lock_);
            count = list.entries_.size();
        }
        for (size_t i = 0; i < count && !list.stop_request_; ++i) {
            std::string name;
            {
                platform::LockGuard guard(list.lock_);
                if (list.entries_[i].length) continue;
                name = list.entries_[i].name;
            }
            uint32_t length = g_measure.load()(name.c_str()) * 1000;
            platform::LockGuard guard(list.lock_);
            PlayListEntry& e = list.entries_[i];
            e.length = length;
            if (e.length_observer) e.length_observer->invoke(length);
            measured = true;
        }
    } catch (...) {
        // A failed measurement ends the run.
    }
    if (measured) list.save_cache();
    return 0;
}

}  // namespace orvel::music
