// Plays the tracks of a play list one after another, cross-fading 4000 ms before a track ends,
// or early when held.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/core/shared_ptr.h"
#include "sound/music/music.h"

namespace orvel::music {

class MusicPlayList;
using MusicRef = SharedPtr<Music>;

// Producer and play list may be destroyed in either order, since both destructors undo the link
// between them. The producer has no lock of its own: the list's worker touches only the tracks'
// atomic lengths, through the observers.
class MusicProducer {
public:
    explicit MusicProducer(uint32_t volume);
    virtual ~MusicProducer();
    MusicProducer(const MusicProducer&) = delete;
    MusicProducer& operator=(const MusicProducer&) = delete;

    void           set_track_list(MusicPlayList* list);
    MusicPlayList* play_list() const { return play_list_; }
    void           rebuild_tracks();
    void           set_volume(uint32_t volume);
    void           apply_volume();
    // Null while index_ is -1 or its track has no length yet; an index past the end is reset to
    // -1.
    MusicRef       current_track();
    void           start();
    void           stop_tracks();
    void           stop();
    void           hold();
    void           tick();

    MusicRef                     current() const { return current_; }
    MusicRef                     next() const { return next_; }
    const std::vector<MusicRef>& tracks() const { return tracks_; }
    bool                         stopped() const { return stopped_; }
    bool                         held() const { return held_; }
    int32_t                      index() const { return index_; }

private:
    MusicRef choose_next();
    MusicRef next_track_in_order();
    MusicRef random_track();
    void     play_(const MusicRef& track);

    uint32_t              volume_;
    // The last pick in tracks_, or -1 after a rebuild.
    int32_t               index_ = -1;
    std::vector<MusicRef> tracks_;
    MusicRef              current_;
    // Filled when a fade begins, moved to current_ at the switch.
    MusicRef              next_;
    // tick() does nothing while this is set; start() clears it once it has a track to play.
    bool                  stopped_ = false;
    bool                  held_ = false;
    // Milliseconds into current_ at the time of hold(); read only while held_.
    int64_t               held_position_ = 0;
    MusicPlayList*        play_list_ = nullptr;
};

}  // namespace orvel::music
