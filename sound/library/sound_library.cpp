/*
 * Turns file names into playing sounds. A load opens a file through the source that fits its
 * extension and caches it by name with a reference count; several Sounds can share that source,
 * each with its own position, kind and volume. A play measures volume and pan against the
 * listener, then sound_start starts the source and records the sound as holder of the channel it
 * got, displacing the earlier holder. All of this rests on one LibraryState, and sound_init must
 * raise its up flag before anything can be created or played.
 */
#include <cstring>

#include "sound/library/library_state.h"
#include "sound/sources/mp3_source.h"
#include "sound/sources/ogg_source.h"
#include "sound/sources/source_errors.h"
#include "sound/sources/wav_source.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_text.h"

namespace orvel::sound {

using detail::library;
using detail::SoundSample;

namespace detail {

// The state is built on the first call, so it does not depend on the order in which static objects
// are initialised.
LibraryState& library()
{
    static LibraryState s;
    return s;
}

// The type must be the one stored when the source was opened, since it alone picks the cast. A
// type of -1 matches no case and closes nothing.
void close_source(void* source, int32_t type)
{
    switch (type) {
    case source_wav: wav_source_close(static_cast<WavSource*>(source)); break;
    case source_mp3: mp3_source_close(static_cast<Mp3Source*>(source)); break;
    case source_ogg: ogg_source_close(static_cast<OggSource*>(source)); break;
    }
}

}  // namespace detail

namespace {

void open_device_(void* window) { sound_device_open(window); }

// Opens the source by extension inside an error frame; false when an error unwound to it.
bool open_sample_(SoundSample* sample, const char* file)
{
    char folder[RX_PATH_MAX], name[RX_PATH_MAX], extension[RX_PATH_MAX];
    RxContext* ctx = rx_context();
    RxErrorFrame frame;
    // An error raised while opening lands here. The false result makes the loader drop the sample
    // uncached, so a later load tries the file again.
    if (RX_TRY(ctx, frame)) {
        rx_catch(ctx, &frame);
        return false;
    }
    if (std::strlen(file) >= RX_PATH_MAX) {  // no extension can be told
        source_report_text("Unknown sound format!");
        // The frame lives on this function's stack, so it is popped before each normal return.
        rx_frame_pop(ctx, &frame);
        return false;
    }
    rx_path_split(file, folder, name, extension);
    rx_str_lower(extension);
    if (!std::strcmp(extension, ".wav")) {
        sample->source_type = source_wav;
        sample->source = wav_source_open(file);
    } else if (!std::strcmp(extension, ".mp3")) {
        sample->source_type = source_mp3;
        sample->source = mp3_source_open(file);
    } else if (!std::strcmp(extension, ".ogg")) {
        sample->source_type = source_ogg;
        sample->source = ogg_source_open(file);
    } else {
        source_report_text("Unknown sound format!");
        rx_frame_pop(ctx, &frame);
        // True with a null source: the loader caches the failure, and later loads of this name
        // return null without trying or reporting again.
        return true;
    }
    rx_frame_pop(ctx, &frame);
    return true;
}

// Each successful call adds one reference, which sound_free gives back. The cache key is the name
// exactly as passed, so two spellings of one path are opened twice.
void* sound_sample_load(const char* file, int32_t& type)
{
    auto& lib = library();
    auto found = lib.cache.find(file);
    if (found != lib.cache.end()) {
        SoundSample* sample = found->second;
        if (!sample || !sample->source) return nullptr;
        ++sample->references;
        type = sample->source_type;
        return sample->source;
    }
    auto* sample = new SoundSample{strdup(file), nullptr, 1, -1};
    if (!open_sample_(sample, file)) {
        std::free(sample->name);
        delete sample;
        return nullptr;
    }
    lib.cache[file] = sample;
    type = sample->source_type;
    return sample->source;
}

// A Sound keeps only the source pointer, so its sample is found by searching the cache.
SoundSample* sound_find_sample(void* source)
{
    for (auto& [name, sample] : library().cache)
        if (sample && sample->source == source) return sample;
    return nullptr;
}

void sound_sample_release(SoundSample* sample)
{
    detail::close_source(sample->source, sample->source_type);
    // The cache key is looked up from sample->name, so the erase has to come before the name is
    // freed.
    library().cache.erase(sample->name);
    std::free(sample->name);
    delete sample;
}

int32_t start_source_(Sound* s, int priority, int32_t flags, int32_t volume, int32_t pan)
{
    switch (s->source_type) {
    case source_wav:
        return wav_source_start(static_cast<WavSource*>(s->source), priority, flags, volume, pan, 0, 9);
    case source_mp3:
        return mp3_source_start(static_cast<Mp3Source*>(s->source), priority, flags, volume, pan, 0, 9);
    case source_ogg:
        return ogg_source_start(static_cast<OggSource*>(s->source), priority, flags, volume, pan, 0, 9);
    }
    // sound_start reads a negative result as a refused start.
    return -1;
}

// Returns 0 once the play is handed to sound_start, even if no channel was found. Pan goes from
// -100..100 to -10000..10000, and priority -1 asks sound_start to compute it.
int32_t play_positioned_(Sound* s, int32_t unpositioned, int32_t flags)
{
    if (!library().up || !s) return -1;
    s->unpositioned = unpositioned;
    sound_start(s, sound_volume_to_db(sound_distance_volume(s)), sound_pan(s) * 100, flags, -1);
    return 0;
}

}  // namespace

bool sound_is_up() { return library().up != 0; }

// Returns 0 whether or not the device opened; sound_is_up tells the difference. A successful call
// also resets the listener, both volumes and both enabled flags.
int32_t sound_init(void* window)
{
    auto& lib = library();
    lib.up = 0;
    if (!source_run_guarded(open_device_, window)) return 0;
    lib.up = 1;
    for (Sound*& h : lib.holders) h = nullptr;
    lib.enabled[0] = lib.enabled[1] = 1;
    lib.listener_x = lib.listener_y = 0;
    lib.volumes[0] = lib.volumes[1] = 100;
    return 0;
}

/*
==================
sound_free_all

Every channel is stopped before the sources close, so no channel reads a closed source.
==================
*/
void sound_free_all()
{
    auto& lib = library();
    if (!lib.up) return;
    // These sounds are freed while up is still set, because sound_free does nothing without it.
    for (Sound*& h : lib.holders)
        if (h && h->free_when_done) sound_free(h);
    for (int i = 0; i < sound_channel_count; ++i) {
        sound_channel_stop(i);
        // The remaining holders belong to their callers, so they only lose their channel and are
        // not deleted.
        if (lib.holders[i]) lib.holders[i]->channel = -1;
        lib.holders[i] = nullptr;
    }
    for (auto& [name, sample] : lib.cache) {
        if (!sample) continue;
        if (sample->source) detail::close_source(sample->source, sample->source_type);
        std::free(sample->name);
        delete sample;
    }
    lib.cache.clear();
    sound_device_close();
    lib.up = 0;
}

Sound* sound_create_at(const char* file, int32_t x, int32_t y, int32_t free_when_done)
{
    if (!library().up || !file) return nullptr;
    int32_t type = 0;
    void* source = sound_sample_load(file, type);
    if (!source) return nullptr;
    auto* s = new Sound{source, -1, x, y, sound_kind_effect, type, free_when_done, 100, 0};
    return s;
}

Sound* sound_create(const char* file, int32_t free_when_done)
{
    return sound_create_at(file, library().listener_x, library().listener_y, free_when_done);
}

Sound* sound_create_variant_at(const char* name, int32_t x, int32_t y, int32_t free_when_done)
{
    if (!library().up || !name) return nullptr;
    std::string file = sound_pick_variant(name);
    return file.empty() ? nullptr : sound_create_at(file.c_str(), x, y, free_when_done);
}

Sound* sound_create_variant(const char* name, int32_t free_when_done)
{
    return sound_create_variant_at(name, library().listener_x, library().listener_y, free_when_done);
}

// Stops the channel before dropping the reference, because the last reference closes the source
// the channel reads. The pointer is invalid afterwards.
void sound_free(Sound* s)
{
    auto& lib = library();
    if (!lib.up || !s) return;
    if (s->channel >= 0) sound_stop(s);
    for (Sound*& h : lib.holders)
        if (h == s) h = nullptr;
    if (SoundSample* sample = sound_find_sample(s->source))
        if (--sample->references == 0) sound_sample_release(sample);
    delete s;
}

int32_t sound_play(Sound* s) { return play_positioned_(s, 0, 0); }
int32_t sound_play_unpositioned(Sound* s) { return play_positioned_(s, 1, 0); }
int32_t sound_play_looping(Sound* s) { return play_positioned_(s, 0, play_loop); }
int32_t sound_play_looping_unpositioned(Sound* s) { return play_positioned_(s, 1, play_loop); }

// The music kind stays on the sound for later plays. Being unpositioned, it has distance 0 and is
// not weakened by the listener's position.
int32_t sound_play_music(Sound* s)
{
    if (!library().up || !s) return -1;
    s->kind = sound_kind_music;
    return sound_play_unpositioned(s);
}

// The caller's volume goes straight through the curve, so distance, the sound's own volume and the
// kind volume are left out. A disabled kind still refuses the start.
int32_t sound_start_with(Sound* s, int32_t volume, int32_t pan)
{
    if (!library().up || !s) return -1;
    sound_start(s, sound_volume_to_db(volume), pan * 100, 0, -1);
    return 0;
}

int32_t sound_start_looping_with(Sound* s, int32_t volume, int32_t pan)
{
    if (!library().up || !s) return -1;
    sound_start(s, sound_volume_to_db(volume), pan * 100, play_loop, -1);
    return 0;
}

void sound_start(Sound* s, int32_t volume, int32_t pan, int32_t play_flags, int32_t priority)
{
    auto& lib = library();
    if (!lib.up || !s) return;
    // The range check comes first because kind indexes the enabled array.
    if (s->kind < 0 || s->kind > 1 || !lib.enabled[s->kind]) return;
    // A sound holds one channel at a time, so a restart gives up the old one first.
    if (s->channel >= 0) sound_stop(s);
    if (priority < 0 || priority > 255) priority = sound_priority(s);
    int32_t result = start_source_(s, priority, play_flags, volume, pan);
    // The low byte of a result that is not negative is the channel: 0x0103 gives channel 3.
    int channel = result & 0xFF;
    if (result >= 0 && channel < sound_channel_count) {
        Sound* previous = lib.holders[channel];
        lib.holders[channel] = s;
        s->channel = channel;
        if (previous && previous != s) {
            // The new holder is already in place and the old one's channel is cleared, so freeing
            // the old sound neither stops this channel nor empties its slot.
            previous->channel = -1;
            if (previous->free_when_done) sound_free(previous);
        }
    } else if (s->free_when_done) {
        // No channel took the sound, so it is freed now. Callers must not touch a free_when_done
        // sound after starting it.
        sound_free(s);
    }
}

void sound_play_once(const char* file)
{
    auto& lib = library();
    // Checked before the create, so a disabled kind opens no file and makes no Sound that nothing
    // would free.
    if (!lib.up || !lib.enabled[sound_kind_effect]) return;
    Sound* s = sound_create(file, 1);
    // Freed here only when the play never reached sound_start; after a 0 the sound may already be
    // gone.
    if (s && sound_play(s) != 0) sound_free(s);
}

void sound_play_random_variant(const char* name)
{
    if (!library().up || !name) return;
    std::string file = sound_pick_variant(name);
    if (!file.empty()) sound_play_once(file.c_str());
}

// Gives up the channel but does not free the sound, even one marked free_when_done.
void sound_stop(Sound* s)
{
    auto& lib = library();
    if (!lib.up || !s) return;
    if (s->channel >= 0 && s->channel < sound_channel_count) {
        if (lib.holders[s->channel] == s) lib.holders[s->channel] = nullptr;
        if (sound_channel_started(s->channel)) sound_channel_stop(s->channel);
    }
    s->channel = -1;
}

int32_t sound_is_playing(const Sound* s)
{
    return library().up && s && sound_channel_started(s->channel) ? 1 : 0;
}

Sound* sound_channel_holder(int channel)
{
    return channel >= 0 && channel < sound_channel_count ? library().holders[channel] : nullptr;
}

}  // namespace orvel::sound
