// The list of music files a producer makes its tracks from, with each file's length measured in
// the background and kept in an optional cache file.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/action.h"
#include "foundation/core/shared_ptr.h"
#include "foundation/time/thread.h"
#include "platform/lock.h"

namespace orvel::music {

class MusicProducer;

using LengthObserver = SharedPtr<AbstractAction1<void, unsigned>>;

struct PlayListEntry {
    std::string    name;        // as the caller passed it
    int64_t        write_time;  // seconds since 1970, as stored
    uint32_t       length;      // milliseconds; 0 = not measured
    LengthObserver length_observer;
};

// The worker measures each unmeasured entry without the lock, then takes the lock for storing the
// length and calling its observer; the entries themselves change only while no worker runs.
class MusicPlayList {
public:
    // Whole seconds of a file (the sound library's by default); tests may slow it down.
    using Measure = uint32_t (*)(const char* file);
    static Measure set_measure(Measure measure);  // the previous one

    explicit MusicPlayList(const std::string& cache_path);
    ~MusicPlayList();
    MusicPlayList(const MusicPlayList&) = delete;
    MusicPlayList& operator=(const MusicPlayList&) = delete;

    void load_cache();
    void save_cache();
    void add_track(const std::string& name);
    void set_tracks(const std::vector<std::string>& names);
    void start_worker();
    void attach_producer(MusicProducer* producer);

    // For the producer and tests: the entries are read under lock().
    platform::RecursiveLock&    lock() { return lock_; }
    std::vector<PlayListEntry>& entries() { return entries_; }
    int32_t                     order_flag() const { return order_flag_; }
    void                        set_order_flag(int32_t flag) { order_flag_ = flag; }
    MusicProducer*              producer() const { return producer_; }
    // Waits for the worker to finish its run (tests).
    void                        wait_worker() { stop_worker_(false); }

private:
    static uint32_t track_length_worker(void* list);
    void            stop_worker_(bool request_stop);

    std::string                cache_path_;
    std::vector<PlayListEntry> entries_;
    int32_t                    order_flag_ = 1;
    Thread                     worker_;
    platform::RecursiveLock    lock_;
    std::atomic<bool>          stop_request_{false};
    MusicProducer*             producer_ = nullptr;
};

}  // namespace orvel::music
