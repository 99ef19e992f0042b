/*
 * Turns a play list into a running sequence of tracks: tick() reads the current track's position
 * and decides whether to carry on, fade into a next track or switch. Attaching a list makes one
 * Music per entry through rebuild_tracks(), and the list's worker later gives each track its
 * length through an observer; a track whose length is still 0 is not chosen to play. index_ walks
 * over tracks_, while current_ and next_ hold references of their own, so a rebuild does not
 * destroy what is playing.
 */
#include "sound/music/music_producer.h"

#include <algorithm>

#include "foundation/math/random.h"
#include "platform/lock.h"
#include "sound/music/music_play_list.h"

namespace orvel::music {

MusicProducer::MusicProducer(uint32_t volume) : volume_(volume)
{
    math::random_seed(uint32_t(music_now_ms()));
}

MusicProducer::~MusicProducer()
{
    set_track_list(nullptr);
    // stop_tracks() spares the current track while held_ is set, so the flag is cleared first.
    held_ = false;
    stop_tracks();
    tracks_.clear();
}

void MusicProducer::set_track_list(MusicPlayList* list)
{
    if (play_list_) play_list_->attach_producer(nullptr);
    // Set before attaching, because attach_producer() calls back into rebuild_tracks(), which
    // reads play_list_.
    play_list_ = list;
    if (play_list_) play_list_->attach_producer(this);
}

void MusicProducer::rebuild_tracks()
{
    tracks_.clear();
    if (play_list_) {
        platform::LockGuard guard(play_list_->lock());
        int32_t i = 0;
        for (PlayListEntry& e : play_list_->entries()) {
            MusicRef track(new Music(e.name, e.length, int32_t(volume_), i++));
            // The observer keeps its track alive: the worker may call it after a rebuild.
            e.length_observer = LengthObserver(new LambdaAction1<void, unsigned>(
                [track](unsigned ms) { track->on_length(ms); }));
            tracks_.push_back(track);
        }
    }
    // With -1 the next choice in order begins at track 0.
    index_ = -1;
}

void MusicProducer::set_volume(uint32_t volume)
{
    volume_ = volume;
    apply_volume();
}

void MusicProducer::apply_volume()
{
    for (MusicRef& t : tracks_)
        if (t->is_playing()) t->set_volume(int32_t(volume_));
    // A rebuild may have dropped the current track from tracks_ while it plays on, so the loop
    // alone could miss it.
    if (current_) current_->set_volume(int32_t(volume_));
}

MusicRef MusicProducer::current_track()
{
    if (tracks_.empty()) return {};
    if (index_ >= int32_t(tracks_.size())) index_ = -1;
    if (index_ < 0) return {};
    MusicRef t = tracks_[size_t(index_)];
    return t->length() ? t : MusicRef{};
}

void MusicProducer::start()
{
    stop_tracks();
    if (held_) return;
    current_ = current_track();
    if (current_) {
        play_(current_);
        stopped_ = false;
    }
}

void MusicProducer::stop_tracks()
{
    // While held, the current track plays on and only the incoming one is cut.
    if (!held_) {
        if (current_) current_->stop();
        current_ = {};
    }
    if (next_) next_->stop();
    next_ = {};
}

void MusicProducer::stop()
{
    held_ = false;
    stop_tracks();
    stopped_ = true;
}

void MusicProducer::hold()
{
    if (!current_) return;
    held_ = true;
    held_position_ = current_->position_ms();
}

// Null when there is no track, or when the pick is unmeasured or has the current track's name; a
// rejected pick has still moved index_. A lone track therefore does not fade into itself: it ends,
// current_ becomes empty, and the following tick starts it again.
MusicRef MusicProducer::choose_next()
{
    if (tracks_.empty()) return {};
    bool in_order = !play_list_ || play_list_->order_flag();
    MusicRef chosen = in_order ? next_track_in_order() : random_track();
    if (!chosen) return {};
    if (current_ && chosen->name() == current_->name()) return {};
    if (!chosen->length()) return {};
    return chosen;
}

// Needs a non-empty tracks_. It steps over unmeasured tracks and may wrap once; running off the
// end a second time means that no track has a length, and the producer stops.
MusicRef MusicProducer::next_track_in_order()
{
    bool wrapped = false;
    for (;;) {
        ++index_;
        if (index_ >= int32_t(tracks_.size())) {
            if (wrapped) {
                stop();
                return {};
            }
            wrapped = true;
            index_ = 0;
        }
        if (tracks_[size_t(index_)]->length()) return tracks_[size_t(index_)];
    }
}

MusicRef MusicProducer::random_track()
{
    int32_t count = int32_t(tracks_.size());
    int32_t i = 0;
    if (count >= 2) {
        for (int tries = 0; tries < 100; ++tries) {
            // Rounds to the nearest index: with 3 tracks a draw of 0.3 gives 0.6 + 0.5 = 1.1,
            // index 1. After 100 misses the last draw stands, and choose_next() filters it.
            i = int32_t(math::random_unit() * float(count - 1) + 0.5f);
            if (i != index_ && tracks_[size_t(i)]->length()) break;
        }
    }
    index_ = i;
    return tracks_[size_t(i)];
}

// A track starts at the producer's volume, not at the one it was made or last played with.
void MusicProducer::play_(const MusicRef& track)
{
    if (!track) return;
    track->play();
    track->set_volume(int32_t(volume_));
}

void MusicProducer::tick()
{
    if (stopped_) return;
    // stopped_ is left alone here, so raising the volume again lets tick() go on choosing tracks.
    if (volume_ == 0) {
        stop_tracks();
        return;
    }
    apply_volume();
    if (!current_) {
        current_ = choose_next();
        play_(current_);
        return;
    }
    if (!current_->is_playing()) {
        current_->close();
        current_ = choose_next();
        play_(current_);
        return;
    }
    int64_t p = current_->position_ms();
    int64_t l = current_->length();
    int64_t f = current_->fade_length();
    // A hold moves the end to one fade length after the held position: held at 60000 with f =
    // 4000, the fade runs until 64000.
    int64_t end = held_ ? held_position_ + f : l;
    // A track shorter than the fade length has no fade window: it switches at its end.
    bool fading = held_ ? p < end : (l >= f && p >= l - f && p < l);
    if (!held_ && !fading && p < l) return;
    if (fading) {
        if (!next_) {
            next_ = choose_next();
            play_(next_);
            return;
        }
        float remaining = float(end - p);
        // t falls from 100 towards 0. With 1000 ms left of 4000 it is 25, so the current track
        // gets fade level 75 and the next one 25.
        int32_t t = std::min(100, int32_t(remaining / float(f) * 100.0f));
        current_->set_fade(100 - t);
        next_->set_fade(t);
        return;
    }
    held_ = false;
    if (!next_) {
        next_ = choose_next();
        play_(next_);
    }
    // A choice that found no measured track has stopped the producer and its current track.
    if (current_) current_->stop();
    current_ = next_;
    next_ = {};
}

}  // namespace orvel::music
