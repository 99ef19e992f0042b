// Positions, volumes and the two kinds.
#include <algorithm>

#include "sound/library/library_state.h"

namespace orvel::sound {

using detail::library;

namespace {

// Sends fresh values only to a started channel; otherwise the stored fields wait for the next
// start. A volume change skips pan and priority, since neither depends on the sound's own volume.
void apply_channel_(Sound* s, bool with_position)
{
    if (s->channel < 0 || s->channel >= sound_channel_count || !sound_channel_started(s->channel))
        return;
    sound_channel_set_volume(s->channel, sound_volume_to_db(sound_distance_volume(s)));
    if (!with_position) return;
    sound_channel_set_pan(s->channel, sound_pan(s) * 100);
    sound_channel_set_priority(s->channel, sound_priority(s));
}

void stop_kind_(int32_t kind)
{
    // sound_stop empties the slot being visited but frees nothing, so the copied pointer stays
    // valid.
    for (Sound* h : library().holders)
        if (h && h->kind == kind) sound_stop(h);
}

// Volume 0 disables the kind: its sounds stop and sound_start refuses new ones. A higher volume
// enables it again but does not restart what was stopped. Input is clamped, so 130 is stored as
// 100.
void set_kind_volume_(int32_t kind, int32_t volume)
{
    auto& lib = library();
    if (!lib.up) return;
    lib.volumes[kind] = std::clamp(volume, 0, 100);
    if (lib.volumes[kind] == 0) {
        // Only the first zero stops the sounds; repeating it changes nothing.
        if (lib.enabled[kind]) {
            lib.enabled[kind] = 0;
            stop_kind_(kind);
        }
    } else {
        lib.enabled[kind] = 1;
        sound_update_kind_volumes(kind);
    }
}

}  // namespace

void sound_set_position(Sound* s, int32_t x, int32_t y)
{
    if (!library().up || !s) return;
    s->x = x;
    s->y = y;
    apply_channel_(s, true);
}

void sound_set_volume(Sound* s, int32_t volume)
{
    if (!library().up || !s) return;
    s->volume = volume;
    apply_channel_(s, false);
}

// Only stores the position. Channels already playing keep their volume and pan until a later call
// measures them again.
void sound_set_listener(int32_t x, int32_t y)
{
    auto& lib = library();
    if (!lib.up) return;
    lib.listener_x = x;
    lib.listener_y = y;
}

int32_t sound_listener_x() { return library().listener_x; }
int32_t sound_listener_y() { return library().listener_y; }

void sound_set_sound_volume(int32_t volume) { set_kind_volume_(sound_kind_effect, volume); }
void sound_set_music_volume(int32_t volume) { set_kind_volume_(sound_kind_music, volume); }
int32_t sound_sound_volume() { return library().volumes[0]; }
int32_t sound_music_volume() { return library().volumes[1]; }

// Recomputes from each holder's own distance and volume, so sounds of one kind keep their
// differences.
void sound_update_kind_volumes(int32_t kind)
{
    for (Sound* h : library().holders)
        if (h && h->kind == kind && h->channel >= 0)
            sound_channel_set_volume(h->channel, sound_volume_to_db(sound_distance_volume(h)));
}

void sound_stop_all_sounds() { stop_kind_(sound_kind_effect); }
void sound_stop_all_music() { stop_kind_(sound_kind_music); }

}  // namespace orvel::sound
