// The sound library: cached samples, sounds over them, positioned play on the device's ten
// channels, two kinds (effects and music) with their volumes, numbered variants and groups.
// Plain functions; while the library is down every operation does nothing and returns its
// neutral value (0, -1 or null). Used on the main thread, except sound_length_seconds.
#pragma once

#include <cstdint>
#include <string>

struct RxArray;

namespace orvel::sound {

enum SoundKind : int32_t { sound_kind_effect = 0, sound_kind_music = 1 };
enum SourceType : int32_t { source_wav = 0, source_mp3 = 1, source_ogg = 2 };

struct Sound {
    void*   source;
    int32_t channel;  // -1: none
    int32_t x, y;
    int32_t kind;
    int32_t source_type;
    int32_t free_when_done;
    int32_t volume;  // 0..100
    int32_t unpositioned;
};

struct SoundGroupEntry {
    char*  name;
    Sound* sound;
};

struct SoundGroup {
    RxArray* entries;  // of SoundGroupEntry*
    int32_t  x, y;
};

int32_t sound_init(void* window);
void    sound_free_all();
bool    sound_is_up();

Sound* sound_create_at(const char* file, int32_t x, int32_t y, int32_t free_when_done);
Sound* sound_create(const char* file, int32_t free_when_done);
Sound* sound_create_variant_at(const char* name, int32_t x, int32_t y, int32_t free_when_done);
Sound* sound_create_variant(const char* name, int32_t free_when_done);
void   sound_free(Sound* sound);

int32_t sound_play(Sound* sound);
int32_t sound_play_unpositioned(Sound* sound);
int32_t sound_play_music(Sound* sound);
int32_t sound_play_looping(Sound* sound);
int32_t sound_play_looping_unpositioned(Sound* sound);
int32_t sound_start_with(Sound* sound, int32_t volume, int32_t pan);
int32_t sound_start_looping_with(Sound* sound, int32_t volume, int32_t pan);
// Volume and pan in hundredths of a decibel; priority outside 0..255 is computed.
void    sound_start(Sound* sound, int32_t volume, int32_t pan, int32_t play_flags, int32_t priority);
void    sound_play_once(const char* file);
void    sound_play_random_variant(const char* name);
void    sound_stop(Sound* sound);
int32_t sound_is_playing(const Sound* sound);

void    sound_set_position(Sound* sound, int32_t x, int32_t y);
void    sound_set_volume(Sound* sound, int32_t volume);
void    sound_set_listener(int32_t x, int32_t y);
int32_t sound_listener_x();
int32_t sound_listener_y();
void    sound_set_sound_volume(int32_t volume);
void    sound_set_music_volume(int32_t volume);
int32_t sound_sound_volume();
int32_t sound_music_volume();
void    sound_update_kind_volumes(int32_t kind);
void    sound_stop_all_sounds();
void    sound_stop_all_music();

double   sound_volume_curve(int32_t volume);
int32_t  sound_volume_to_db(int32_t volume);  // a negative volume counts as 0
int32_t  sound_distance_volume(const Sound* sound);
int32_t  sound_pan(const Sound* sound);
int32_t  sound_priority(const Sound* sound);
uint32_t sound_length_seconds(const char* file);
uint64_t sound_wav_length_ms(const char* file);
uint32_t sound_mp3_length_seconds(const char* file);
uint32_t sound_ogg_length_seconds(const char* file);

std::string sound_pick_variant(const char* name);

SoundGroup*      sound_group_create();
SoundGroupEntry* sound_group_add(SoundGroup* group, const char* file);
int32_t          sound_group_index_of(SoundGroup* group, SoundGroupEntry* entry);
int32_t          sound_group_remove(SoundGroup* group, SoundGroupEntry* entry);
void             sound_group_clear(SoundGroup* group);
void             sound_group_set_position(SoundGroup* group, int32_t x, int32_t y);
void             sound_group_destroy(SoundGroup* group);
SoundGroupEntry* sound_group_play(SoundGroup* group, const char* file);
SoundGroupEntry* sound_group_play_looping(SoundGroup* group, const char* file);
SoundGroupEntry* sound_group_play_variant(SoundGroup* group, const char* name);

// The channel holder of a channel (null when none); for tests.
Sound* sound_channel_holder(int channel);

}  // namespace orvel::sound
