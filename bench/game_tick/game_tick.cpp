// Cost of the game's tick: 10,000 objects with a trivial update (a tenth depending on another, a
// hundredth replaced each tick), 1,000 ticks made through the server, against a plain loop over
// a vector of the same objects. Each tick is timed beside one pass of the plain loop, so that
// both see the same load; the medians are robust to a shared machine.
// Then level script objects whose "script_run" suspends once per tick, each game tick timed
// beside one slice of as many bare script tasks of the same routine.
//
// With --ai: N characters driven by an AiVyn whose "action_run" suspends every tick, one update
// packet posted per tick, each game tick timed beside N bare task slices and N calls of
// "action_on_event" (the routines the AIs run).
//
// In both, the game's tick and the bare side take turns going first. With an even number of
// ticks the last timed interval (the one bench/icount/profile.py counts) is the game's tick, with
// an odd number the bare side's.
//
//   build/run-i386 build/bench/game_tick [objects [ticks [scripts [script ticks]]]]
//   build/run-i386 build/bench/game_tick --ai [characters [ticks]]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "game/ai/ai_vyn.h"
#include "game/logic/game.h"
#include "game/logic/game_event.h"
#include "game/logic/link_owner.h"
#include "game/logic/obj.h"
#include "game/logic/script_obj.h"
#include "game/logic/script_importers.h"
#include "game/logic/server.h"
#include "game/logic/subject_i.h"
#include "vyn/binding/context.h"
#include "vyn/binding/exporters.h"
#include "vyn/compiler/declarations/runtime_startup.h"

using namespace orvel;
using namespace orvel::ek;

namespace {

using bench::cpu_now;
using bench::median;

class Counter : public Obj {
public:
    void on_update() override { ++updates; }
    int  updates = 0;
};

// Processor time of the process: waiting for a shared machine is not the tick's cost.
double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / double(values.size());
}

// Times the game's step and the reference side by side, in turns first: neither always finds
// the caches as the other left them. The last timed interval is the game's when the step index
// is odd, the reference's when even (bench/icount/profile.py counts that interval).
template <class GameStep, class BareStep>
void time_pair(int step, GameStep&& game, BareStep&& bare, std::vector<double>& game_times,
               std::vector<double>& bare_times)
{
    const bool game_last = step % 2 != 0;
    double     t0 = cpu_now();
    if (game_last)
        bare();
    else
        game();
    double t1 = cpu_now();
    if (game_last)
        game();
    else
        bare();
    double t2 = cpu_now();
    game_times.push_back(game_last ? t2 - t1 : t1 - t0);
    bare_times.push_back(game_last ? t1 - t0 : t2 - t1);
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
            auto game_tick = [&] { game.tick(); };
            auto bare_slices = [&] {
                for (auto& task : bare) task->run();
            };
            time_pair(t, game_tick, bare_slices, game_times, bare_times);
        }
        double scale = 1e6 / count;
        std::printf("%d scripts, %d ticks, us per object per tick: Script objects %.2f (median %.2f), bare task "
                    "slices %.2f (median %.2f); ratio of medians %.2f\n",
                    count, ticks, mean(game_times) * scale, median(game_times) * scale, mean(bare_times) * scale,
                    median(bare_times) * scale, median(game_times) / median(bare_times));
    }
    vyn::done();
}

// A character that updates its AI once per tick.
class Character : public Obj, public SubjectI {
public:
    Obj*    obj() override { return this; }
    int32_t player_id() const override { return 1; }
    void    set_ai(const SharedPtr<Ai>& held) override
    {
        ai = held;
        ai->adopt(this, ai);
    }
    void          on_update() override { ai->update(); }
    SharedPtr<Ai> ai;
};

const char ai_script[] = R"(
Int g_events = 0;
class Act { Int runs; }
Ptr make_act() { Act a = new Act; return Ptr(a); }
void action_run(Int a) { while (1) { suspend; } }
void action_run_on_terminate(Int a) { }
void action_on_event(Int a, orvel::ek::AiEvent code, Int x, Int y) { g_events = g_events + 1; }
Bool action_on_command(Int a, Int c) { return false; }
Bool command_is_single_only(Ptr c) { return false; }
Bool command_is_topmost(Ptr c) { return false; }
Float command_evaluate_subject(Ptr c, orvel::ek::Subject s) { return 0.0; }
void command_on_deactivated(Ptr c) { }
void command_set_item(Ptr c, orvel::ek::Item i) { }
void command_set_item_owner(Ptr c, orvel::ek::Subject s) { }
void command_set_double_click(Ptr c, Bool b) { }
void command_set_target(Int c, orvel::ek::Subject s) { }
void command_set_treasure(Int c, orvel::ek::Treasure t) { }
void command_set_special(Ptr c, orvel::ek::Animated a) { }
void command_set_xy(Int c, Float x, Float y) { }
void command_clear_params(Int c) { }
void do_subject_death(orvel::ek::Subject s) { }
void do_update(Float t) { }
void do_objective_state(const CString n, orvel::ek::ObjectiveState s) { }
void do_mission_state(orvel::ek::MissionState s) { }
void do_timer(const CString n) { }
void do_start() { }
void do_attacked(orvel::ek::Subject a, orvel::ek::Subject b) { }
)";

// N AiVyn characters against N bare slices and N bare event calls per tick.
void ai_bench(int count, int ticks)
{
    vyn::runtime_startup_install();
    vyn::context_ensure();
    for (const char* cls : {"class orvel::ek::Subject", "class orvel::ek::Item", "class orvel::ek::Treasure",
                            "class orvel::ek::Animated", "class orvel::io::OStream", "class orvel::io::IStream"})
        vyn::declare_class(vyn::ClassDeclaration(cls, 4));
    const vyn::EnumItem mission[1] = {{"bench_mission", 0}};
    vyn::declare_enum("enum orvel::ek::MissionState", 1, mission);
    const vyn::EnumItem objective[1] = {{"bench_objective", 0}};
    vyn::declare_enum("enum orvel::ek::ObjectiveState", 1, objective);
    const vyn::EnumItem events[1] = {{"bench_ai_timer", 4}};
    vyn::declare_enum("enum orvel::ek::AiEvent", 1, events);
    vyn::execute_string(ai_script);
    vyn_bind_importers(vyn_importer_list());
    const char* make_types[1] = {"Ptr"};
    vyn::Program make;
    make.init("make_act", nullptr, make_types, 0, 1);
    auto new_object = [&] {
        make.exec(nullptr, nullptr, 0);
        return vyn::pop();
    };
    {
        Game game;
        for (int i = 0; i < count; ++i) {
            auto* character = new Character;
            game.add_object(SharedPtr<Obj>(character));
            auto* ai = new AiVyn;
            character->set_ai(SharedPtr<Ai>(ai));
            ai->push_action(new_object(), false);
        }
        std::vector<std::unique_ptr<vyn::ScriptTask>> bare;
        std::vector<uint32_t>                         objects;
        for (int i = 0; i < count; ++i) {
            objects.push_back(new_object());
            bare.push_back(std::make_unique<vyn::ScriptTask>());
            const uint32_t argv[1] = {objects.back()};
            action_run.set_call(bare.back().get(), argv, 1);
        }
        game.start();
        game.tick();
        for (auto& task : bare) task->run();
        std::vector<double> game_times, bare_times;
        for (int t = 0; t < ticks; ++t) {
            auto game_tick = [&] {
                post_game_packet(&game, make_update_packet(0.032f));
                game.tick();
            };
            auto bare_calls = [&] {
                for (int i = 0; i < count; ++i) {
                    bare[size_t(i)]->run();
                    action_on_event(nullptr, int(objects[size_t(i)]), ai_timer, int(vyn::to_word(0.032f)), 0);
                }
            };
            time_pair(t, game_tick, bare_calls, game_times, bare_times);
        }
        double scale = 1e6 / count;
        std::printf("%d AIs, %d ticks, us per AI per tick: AiVyn %.2f (median %.2f), bare slice and event call "
                    "%.2f (median %.2f); ratio of medians %.2f; ms per tick for all (median) %.3f\n",
                    count, ticks, mean(game_times) * scale, median(game_times) * scale, mean(bare_times) * scale,
                    median(bare_times) * scale, median(game_times) / median(bare_times), median(game_times) * 1e3);
    }
    vyn::done();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--ai") {
        ai_bench(argc > 2 ? std::atoi(argv[2]) : 200, argc > 3 ? std::atoi(argv[3]) : 300);
        return 0;
    }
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
