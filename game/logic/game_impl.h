// The implementation record of a game (private to the game's own files).
#pragma once

#include <deque>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "foundation/core/shared_ptr.h"
#include "game/logic/game_action.h"
#include "game/logic/game_event.h"
#include "game/logic/level.h"
#include "game/logic/obj.h"
#include "game/logic/packet.h"

namespace orvel::ek {

// An entry of the handler list; `removed` entries are skipped and unlinked after the post.
struct HandlerEntry {
    SharedPtr<PacketHandler> handler;
    bool                     removed = false;
};

// Invariants: an object stands in `objects` at most once, and only while its game is this
// game; an empty node is one whose object was removed during a walk. `doomed` holds the
// handles of those objects until the outermost walk ends. `walk_depth` counts the update walks
// in progress, `post_depth` the posts.
class GameImpl {
public:
    LevelRecord                                       level;
    std::deque<GameEvent>                             events;
    std::vector<GameAction>                           fired_actions;
    std::map<int32_t, std::list<SharedPtr<TriggerHandler>>> trigger_map;
    std::map<std::string, void*>                      named_objects;
    std::vector<int32_t>                              removals;
    std::list<SharedPtr<Obj>>                         objects;
    std::list<HandlerEntry>                           handlers;

    std::vector<SharedPtr<Obj>> doomed;
    int32_t                     walk_depth = 0;
    int32_t                     post_depth = 0;
    bool                        handlers_removed = false;
};

}  // namespace orvel::ek
