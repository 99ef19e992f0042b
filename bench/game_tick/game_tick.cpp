// Cost of the game's update walk: 10,000 objects with a trivial update (a tenth depending on
// another, a hundredth replaced each tick), 1,000 ticks made through the server, against a plain
// loop over a vector of the same objects in the same run.
//
//   build/run-i386 build/bench/game_tick [objects [ticks]]
#include <ctime>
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

// Processor time of the process: the machine may be shared, and waiting is not the walk's cost.
double cpu_now()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double seconds_since(double start)
{
    return cpu_now() - start;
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

    // A tenth depends on another object: at the start half of them on one later in the list;
    // each replacement of such an object on a live one earlier in the list.
    std::vector<Counter*> live;
    auto add = [&]() {
        auto* object = new Counter;
        game->add_object(SharedPtr<Obj>(object));
        return object;
    };
    for (int i = 0; i < objects; ++i) live.push_back(add());
    for (int i = 0; i < objects; i += 10) live[size_t(i)]->set_dependency_on(live[size_t(i + objects / 2 + 1) % live.size()]);
    server.start();
    server.calculate(33);  // the first tick measures the clock once: not timed
    owner.drain();

    // A hundredth replaced each tick (marked dead, a new one appended), then the server's step
    // and the drain of its links.
    const int replaced = objects / 100;
    int       next = objects;
    int       made = 0;
    double    replacing = 0, calculating = 0;
    double    start = cpu_now();
    while (made < ticks) {
        double t0 = cpu_now();
        for (int r = 0; r < replaced; ++r, ++next) {
            size_t   slot = size_t(next) * 7919 % live.size();
            Counter* object = add();
            if (next % 10 == 0) object->set_dependency_on(live[size_t(next) * 31 % live.size()]);
            live[slot]->set_dead();
            live[slot] = object;
        }
        int    before = game->tick_count();
        double t1 = cpu_now();
        server.calculate(33);
        calculating += cpu_now() - t1;
        replacing += t1 - t0;
        owner.drain();
        GameEvent event;
        while (game->pop_event(event)) {}
        made += game->tick_count() - before;
    }
    double walk = seconds_since(start);

    // The reference: the same number of updates through a plain vector of the objects.
    std::vector<Obj*> plain(live.begin(), live.end());
    start = cpu_now();
    for (int t = 0; t < made; ++t) {
        for (Obj* object : plain) object->on_update();
    }
    double reference = seconds_since(start);

    double per_object = walk * 1e9 / (double(made) * objects);
    double per_object_reference = reference * 1e9 / (double(made) * objects);
    std::printf("%d objects, %d ticks: %.1f ns per object per tick (replacing %.1f, server step %.1f), "
                "plain vector loop %.1f ns; ratio %.2f\n",
                objects, made, per_object, replacing * 1e9 / (double(made) * objects),
                calculating * 1e9 / (double(made) * objects), per_object_reference, per_object / per_object_reference);
    return 0;
}
