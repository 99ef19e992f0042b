// Saves compared across games: record ids are addresses, replaced here by names of places.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/core/shared_ptr.h"
#include "game/logic/game.h"
#include "game/logic/mission.h"
#include "game/logic/obj.h"

namespace orvel::ek::test {

// Every 4-byte occurrence of the address in the bytes becomes the token.
inline void replace_identity(std::string& bytes, const void* address, const std::string& token)
{
    int32_t id = int32_t(reinterpret_cast<uintptr_t>(address));
    std::string pattern(4, '\0');
    std::memcpy(pattern.data(), &id, 4);
    for (size_t at = bytes.find(pattern); at != std::string::npos; at = bytes.find(pattern, at + 4))
        bytes.replace(at, 4, token);
}

template <class T>
void replace_handle_(std::string& bytes, const SharedPtr<T>& handle, const std::string& place)
{
    replace_identity(bytes, static_cast<io::Object*>(handle.get()), "obj" + place);
    replace_identity(bytes, static_cast<PtrRefsData*>(handle.block()), "blk" + place);
}

// The game's saved objects, its mission and the mission's objectives with their counts blocks,
// by their places.
inline std::string identities_replaced(std::string bytes, const Game& game)
{
    char place = 'A';
    for (Obj* object : game.objects()) {
        if (!object->is_saved()) continue;
        replace_handle_(bytes, game.object_handle(object), std::string(1, place++));
    }
    if (const SharedPtr<Mission>& mission = game.mission()) {
        replace_handle_(bytes, mission, "M");
        for (size_t i = 0; i < mission->objective_count(); ++i)
            replace_handle_(bytes, mission->objective_at(i), "O" + std::to_string(i));
    }
    return bytes;
}

}  // namespace orvel::ek::test
