/*
 * Keeps sounds in groups that share one position. A play adds an entry for the file, moves its
 * sound to the group's position and starts it; moving the group later moves every sound in it. The
 * group owns its entries, and each entry owns its name copy and its sound. Groups must be cleared
 * before sound_free_all, because sound_free does nothing once the library is down.
 */
#include <cstdlib>
#include <cstring>

#include "sound/library/library_state.h"
#include "vyn/support/rx_array.h"

namespace orvel::sound {

using detail::library;

namespace {

SoundGroupEntry* entry_at_(SoundGroup* g, int32_t i)
{
    SoundGroupEntry* e = nullptr;
    rx_array_get(g->entries, i, &e);
    return e;
}

// Each part goes back the way sound_group_add made it: strdup with free, the sound through the
// library, new with delete.
void free_entry_(SoundGroupEntry* e)
{
    std::free(e->name);
    sound_free(e->sound);
    delete e;
}

SoundGroupEntry* play_(SoundGroup* g, const char* file, int32_t (*play)(Sound*))
{
    SoundGroupEntry* e = sound_group_add(g, file);
    if (!e) return nullptr;
    sound_set_position(e->sound, g->x, g->y);
    // Non-zero means the play never reached sound_start. A start that finds no channel still gives
    // 0, so its entry stays in the group.
    if (play(e->sound) != 0) {
        sound_group_remove(g, e);
        return nullptr;
    }
    return e;
}

}  // namespace

SoundGroup* sound_group_create()
{
    auto& lib = library();
    if (!lib.up) return nullptr;
    // A new group sits at the listener, so its sounds play at distance 0 until the group or the
    // listener moves.
    auto* g = new SoundGroup{nullptr, lib.listener_x, lib.listener_y};
    g->entries = rx_array_init(nullptr, 5, sizeof(SoundGroupEntry*), 0);
    return g;
}

SoundGroupEntry* sound_group_add(SoundGroup* g, const char* file)
{
    if (!g || !g->entries) return nullptr;
    // Created with free_when_done 0: the entry owns the sound, so losing its channel to another
    // sound must not free it.
    Sound* s = sound_create_at(file, library().listener_x, library().listener_y, 0);
    if (!s) return nullptr;
    auto* e = new SoundGroupEntry{strdup(file), s};
    rx_array_add(g->entries, &e);
    return e;
}

int32_t sound_group_index_of(SoundGroup* g, SoundGroupEntry* e)
{
    if (!g || !g->entries) return -1;
    for (int32_t i = 0; i < g->entries->count; ++i)
        if (entry_at_(g, i) == e) return i;
    return -1;
}

int32_t sound_group_remove(SoundGroup* g, SoundGroupEntry* e)
{
    if (!g || !g->entries) return sound_no_channel;
    // Looked up before the free, while the pointer can still be compared.
    int32_t i = sound_group_index_of(g, e);
    if (e) free_entry_(e);
    if (i < 0) return sound_no_channel;
    rx_array_remove(g->entries, i);
    return 0;
}

void sound_group_clear(SoundGroup* g)
{
    if (!g || !g->entries) return;
    // Works from the last entry down, so no remaining entry changes its index.
    while (g->entries->count > 0) {
        free_entry_(entry_at_(g, g->entries->count - 1));
        rx_array_remove(g->entries, g->entries->count - 1);
    }
}

void sound_group_set_position(SoundGroup* g, int32_t x, int32_t y)
{
    if (!library().up || !g) return;
    g->x = x;
    g->y = y;
    if (!g->entries) return;
    for (int32_t i = 0; i < g->entries->count; ++i) sound_set_position(entry_at_(g, i)->sound, x, y);
}

void sound_group_destroy(SoundGroup* g)
{
    if (!g) return;
    sound_group_clear(g);
    if (g->entries) rx_array_free(g->entries);
    delete g;
}

SoundGroupEntry* sound_group_play(SoundGroup* g, const char* file) { return play_(g, file, sound_play); }

SoundGroupEntry* sound_group_play_looping(SoundGroup* g, const char* file)
{
    return play_(g, file, sound_play_looping);
}

SoundGroupEntry* sound_group_play_variant(SoundGroup* g, const char* name)
{
    std::string file = sound_pick_variant(name);
    return file.empty() ? nullptr : sound_group_play(g, file.c_str());
}

}  // namespace orvel::sound
