// Mutated saves read back: a level record, a game (objects with dependencies, a mission: every
// other pair of cases a simple mission with objectives) and a tick with trigger actions, damaged by random edits, must load as a clean stream failure or as
// whole objects, never a crash; the loaded game is then started, ticked, saved and destroyed.
//
//   game_load_fuzz [cases [seed]]      (default 2000 cases, seed 1)
//
// Prints the counts of reads that failed, that read whole, and of unexpected exceptions; exits
// non-zero when there was any unexpected exception.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include "foundation/io/object_record.h"
#include "game/logic/mission_simple.h"
#include "game/logic/tick.h"
#include "tests/game/logic/fuzz_mutation.h"
#include "tests/game/logic/recording.h"

using namespace orvel;
using namespace orvel::ek;
using namespace orvel::ek::test;

namespace {

std::string sample(bool simple_mission)
{
    std::stringbuf buffer(std::ios_base::in | std::ios_base::out | std::ios_base::binary);
    io::OStream    out(&buffer);

    auto*       data = new TestLevelData;
    data->value = 3;
    LevelRecord record{SharedPtr<LevelI>(new TestLevel("fuzz")), SharedPtr<LevelDynamicDataI>(data)};
    write_level_record(out, record);

    Game game;
    if (simple_mission) {
        Mission* mission = create_simple_mission(&game);
        set_calculate_status_function(mission, "r");
        Objective* a = add_simple_objective(mission, "a", ot_primary, "Reach the gate");
        add_simple_objective(mission, "b", ot_secondary, "");
        set_state(a, os_succeeded);
    } else {
        game.set_mission(SharedPtr<Mission>(new RecordingMission));
    }
    std::vector<RecordingObj*> objects;
    for (int i = 0; i < 8; ++i) {
        auto* object = new RecordingObj("o" + std::to_string(i), i != 5);
        game.add_object(SharedPtr<Obj>(object));
        objects.push_back(object);
    }
    objects[0]->set_dependency_on(objects[3]);  // later in the list
    objects[3]->set_dependency_on(objects[1]);  // earlier
    objects[2]->set_dependency_on(objects[2]);  // itself
    objects[4]->set_dependency_on(objects[6]);  // a cycle
    objects[6]->set_dependency_on(objects[4]);
    objects[7]->set_dependency_on(objects[5]);  // not saved
    for (int i = 0; i < 3; ++i) game.tick();
    Game::save(out, game);

    SharedPtr<TriggerCustomData> custom(new TriggerCustomData);
    Tick                         tick;
    tick.header = std::make_unique<TickHeader>();
    for (int i = 0; i < 4; ++i) {
        tick.actions.push_back(GameAction{
            SharedPtr<GameActionData>(new GameActionTrigger(i, uint8_t(i * 3), i == 2 ? SharedPtr<TriggerCustomData>() : custom)),
            game_action_trigger_id});
    }
    tick.actions.push_back(GameAction{});
    write_tick(out, tick);
    return buffer.str();
}

struct Counts {
    long failed = 0;
    long whole = 0;
    long raised = 0;
    long unexpected = 0;
};

// Reads one damaged stream as the game screen loads a save, then runs the game a little.
void run_case(const std::string& bytes, bool raising, Counts& counts)
{
    std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
    io::IStream    in(&buffer);
    if (!raising) in.exceptions(0);
    journal().clear();
    try {
        auto game = std::make_unique<Game>();
        Tick tick;
        try {
            read_level_record(in, game->level_record());
            if (!in.fail()) Game::load(in, *game);
            if (!in.fail()) read_tick(in, tick);
        } catch (const io::Failure&) {
            ++counts.raised;
        }
        (in.fail() ? counts.failed : counts.whole) += 1;
        game->start();
        for (int i = 0; i < 3; ++i) {
            game->tick();
            if (!tick.actions.empty()) game->apply_actions(tick.actions.data(), tick.actions.size());
            game->process_removals();
        }
        std::stringbuf again(std::ios_base::out | std::ios_base::binary);
        io::OStream    out(&again);
        Game::save(out, *game);
    } catch (const std::exception& e) {
        ++counts.unexpected;
        std::fprintf(stderr, "unexpected exception: %s\n", e.what());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    long     cases = argc > 1 ? std::atol(argv[1]) : 2000;
    uint32_t seed = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 0)) : 1u;

    const std::string originals[2] = {sample(false), sample(true)};
    std::mt19937      random(seed);
    Counts            counts;
    auto              start = std::chrono::steady_clock::now();
    for (const std::string& original : originals) run_case(original, true, counts);
    if (counts.failed != 0 || counts.unexpected != 0) {
        std::fprintf(stderr, "the undamaged samples do not read back\n");
        return 1;
    }
    for (long i = 0; i < cases; ++i) run_case(mutated(originals[(i / 2) % 2], random), i % 2 == 0, counts);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld cases (seed %u, samples %zu and %zu bytes): %ld failed (%ld raised), %ld read whole, "
                "%ld unexpected exceptions, %.1f s\n",
                cases, seed, originals[0].size(), originals[1].size(), counts.failed, counts.raised,
                counts.whole - 2, counts.unexpected, seconds);
    return counts.unexpected == 0 ? 0 : 1;
}
