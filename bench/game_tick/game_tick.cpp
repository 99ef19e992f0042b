// Cost of the game's tick: 10,000 objects with a trivial update (a tenth depending on another, a
// hundredth replaced each tick), 1,000 ticks made through the server, against a plain loop over
// a vector of the same objects. Each tick is timed beside one pass of the plain loop, so that
// both see the same load; the medians are robust to a shared machine.
// Then level script objects whose "script_run" suspends once per tick, each game tick timed
// beside one slice of as many bare script tasks of the same routine.
//
//   build/run-i386 build/bench/game_tick [objects [ticks [scripts [script ticks]]]]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "game/logic/game.h"
#include "game/logic/game_event.h"
#include "game/logic/link_owner.h"
#include "game/logic/obj.h"
#include "game/logic/script_obj.h"
#include "game/logic/server.h"
#include "vyn/binding/context.h"
#include "vyn/compiler/declarations/runtime_startup.h"

using namespace orvel;
using namespace orvel::ek;

namespace {

class Counter : public Obj {
public:
    void on_update() override { ++updates; }
    int  updates = 0;
};

// Processor time of the process: waiting for a shared machine is not the tick's cost.
double cpu_now()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / double(values.size());
}

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// N Script objects in a game against N bare tasks of the same routine, a slice each per tick.
void script_bench(int count, int ticks)
{
    vyn::runtime_startup_install();
    vyn::context_ensure();
    vyn::execute_string("void script_run(Ptr p) { while (1) { suspend; } }");
    {
        Game game;
        for (int i = 0; i < count; ++i) {
            auto* script = new Script(false);
            game.add_object(SharedPtr<Obj>(script));
            script->execute(0);
        }
        std::vector<std::unique_ptr<vyn::ScriptTask>> bare;
        vyn::Program routine;
        routine.bind_void_ptr("script_run");
        const uint32_t argv[1] = {0};
        for (int i = 0; i < count; ++i) {
            bare.push_back(std::make_unique<vyn::ScriptTask>());
            routine.set_call(bare.back().get(), argv, 1);
        }
        game.start();
        for (auto& task : bare) task->run();
        std::vector<double> game_times, bare_times;
        for (int t = 0; t < ticks; ++t) {
            double t0 = cpu_now();
            game.tick();
            double t1 = cpu_now();
            for (auto& task : bare) task->run();
            double t2 = cpu_now();
            game_times.push_back(t1 - t0);
            bare_times.push_back(t2 - t1);
        }
        double scale = 1e6 / count;
        std::printf("%d scripts, %d ticks, us per object per tick: Script objects %.2f (median %.2f), bare task "
                    "slices %.2f (median %.2f); ratio of medians %.2f\n",
                    count, ticks, mean(game_times) * scale, median(game_times) * scale, mean(bare_times) * scale,
                    median(bare_times) * scale, median(game_times) / median(bare_times));
    }
    vyn::done();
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
    // each replacement of such an object on a live one, earlier in the list.
    std::vector<Obj*> live;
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

    // Each step: a hundredth replaced (marked dead, a new one appended), the server's step and
    // the drain of its links; then one pass of the plain loop over the live objects.
    const int           replaced = objects / 100;
    int                 next = objects;
    int                 made = 0;
    std::vector<double> step_times, plain_times;
    while (made < ticks) {
        double t0 = cpu_now();
        for (int r = 0; r < replaced; ++r, ++next) {
            size_t slot = size_t(next) * 7919 % live.size();
            Obj*   object = add();
            if (next % 10 == 0) object->set_dependency_on(live[size_t(next) * 31 % live.size()]);
            live[slot]->set_dead();
            live[slot] = object;
        }
        int before = game->tick_count();
        server.calculate(33);
        owner.drain();
        GameEvent event;
        while (game->pop_event(event)) {}
        int new_ticks = game->tick_count() - before;
        double t1 = cpu_now();
        for (Obj* object : live) object->on_update();
        double t2 = cpu_now();
        if (new_ticks == 0) continue;
        made += new_ticks;
        step_times.push_back((t1 - t0) / new_ticks);
        plain_times.push_back(t2 - t1);
    }

    double scale = 1e9 / objects;
    std::printf("%d objects, %d ticks, ns per object per tick: game %.1f (median %.1f), plain vector loop %.1f "
                "(median %.1f); ratio of medians %.2f\n",
                objects, made, mean(step_times) * scale, median(step_times) * scale, mean(plain_times) * scale,
                median(plain_times) * scale, median(step_times) / median(plain_times));

    script_bench(argc > 3 ? std::atoi(argv[3]) : 1000, argc > 4 ? std::atoi(argv[4]) : 200);
    return 0;
}
