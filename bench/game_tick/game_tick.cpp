// Cost of the game's update walk: 10,000 objects with a trivial update (a tenth depending on
// another, a hundredth replaced each tick), 1,000 ticks made through the server, against a plain
// loop over a vector of the same objects in the same run.
//
//   build/run-i386 build/bench/game_tick [objects [ticks]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/logic/game.h"
#include "game/logic/game_event.h"
#include "game/logic/link_owner.h"
#include "game/logic/obj.h"
#include "game/logic/server.h"

using namespace orvel;
using namespace orvel::ek;

namespace {

class Counter : public Obj {
public:
    void on_update() override { ++updates; }
    int  updates = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int objects = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int ticks = argc > 2 ? std::atoi(argv[2]) : 1000;

    SharedPtr<Game> game(new Game);
    LinkOwner       owner;
    owner.create_local_links();
    Server server;
    server.set_game(game);
    server.set_link_owner(&owner);

    std::vector<Counter*> live;
    auto add = [&](int index) {
        auto* object = new Counter;
        game->add_object(SharedPtr<Obj>(object));
        // A tenth depends on another: alternately one later and one earlier in the list.
        if (index % 10 == 0 && !live.empty()) object->set_dependency_on(live[size_t(index * 7) % live.size()]);
        return object;
    };
    for (int i = 0; i < objects; ++i) live.push_back(add(i));
    server.start();
    owner.drain();

    // The walk: replace a hundredth each tick (marked dead, new ones appended), then tick.
    const int replaced = objects / 100;
    int       next = objects;
    int       made = 0;
    auto      start = std::chrono::steady_clock::now();
    while (made < ticks) {
        for (int r = 0; r < replaced; ++r) {
            size_t slot = size_t(next * 7919) % live.size();
            live[slot]->set_dead();
            live[slot] = add(next++);
        }
        int before = game->tick_count();
        server.calculate(33);
        owner.drain();
        GameEvent event;
        while (game->pop_event(event)) {}
        made += game->tick_count() - before;
    }
    double walk = seconds_since(start);

    // The reference: the same number of updates through a plain vector of the objects.
    std::vector<Obj*> plain(live.begin(), live.end());
    start = std::chrono::steady_clock::now();
    for (int t = 0; t < made; ++t) {
        for (Obj* object : plain) object->on_update();
    }
    double reference = seconds_since(start);

    double per_object = walk * 1e9 / (double(made) * objects);
    double per_object_reference = reference * 1e9 / (double(made) * objects);
    std::printf("%d objects, %d ticks: game walk %.1f ns per object per tick, plain vector loop %.1f ns; "
                "ratio %.2f\n",
                objects, made, per_object, per_object_reference, per_object / per_object_reference);
    return 0;
}
