/*
 * Checks how a session drives a running game: a step with elapsed milliseconds makes the server
 * tick the game and queue packets, and a drain of the link owner delivers them to the client
 * union, which passes them to the recording clients. Effects are read from the shared journal,
 * which keeps calls in order, and from the client's tick count, which grows on the drain and not
 * in the step. Some tests build sessions of their own beside the fixture's, to look at a zero tick
 * length or at a union that has no server.
 */
#include <gtest/gtest.h>

#include "game/logic/clients_union.h"
#include "game/logic/game_session.h"
#include "game/logic/link_owner.h"
#include "game/logic/server.h"
#include "tests/game/logic/recording.h"
#include "tests/game/logic/tick_length_scope.h"

using namespace orvel;
using namespace orvel::ek::test;
using orvel::ek::ClientsUnion;
using orvel::ek::Game;
using orvel::ek::LevelRecord;
using orvel::ek::LinkOwner;
using orvel::ek::Obj;
using orvel::ek::Server;
using orvel::ek::Tick;
using orvel::ek::make_game_start;
using orvel::ek::make_game_tick;

namespace {

using Lines = std::vector<std::string>;

// A running level wired as the game screen and the game manager wire it: one pair of local
// links, the server and the client union registered with the link owner.
class GameSession : public ::testing::Test {
protected:
    // The local links are created first because the session is then given the address of one of
    // them. The owner gets the union and the server as raw pointers, so both must stay alive until
    // TearDown takes them out.
    void SetUp() override
    {
        journal().clear();
        owner.create_local_links();
        session = std::make_unique<orvel::ek::GameSession>();
        server = SharedPtr<Server>(new Server);
        session->attach_server(server);
        owner.add_handler(server.get());
        session->set_server_link(&owner.server_link());
        session->set_link_owner(&owner);
        client = SharedPtr<RecordingClient>(new RecordingClient("c"));
        session->add_client(client);
        owner.add_handler(&session->clients());
        game().set_speed(1.0f);
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order of declaration, so the owner goes last, after the
        // session that points to it. The handlers therefore have to leave the owner here, while
        // the session and the server still exist.
        owner.remove_handler(&session->clients());
        owner.remove_handler(server.get());
    }

    Game& game() { return *session->game(); }

    // Steps of the given length with a drain after each; the ticks the client received.
    int run(int steps, uint64_t elapsed = 33)
    {
        // The client's counter runs on through the whole test, so the difference gives the ticks
        // of this call alone.
        int before = client->ticks;
        for (int i = 0; i < steps; ++i) {
            session->step(elapsed);
            owner.drain();
        }
        return client->ticks - before;
    }

    LinkOwner                    owner;
    std::unique_ptr<orvel::ek::GameSession> session;
    SharedPtr<Server>            server;
    SharedPtr<RecordingClient>   client;
};

}  // namespace

TEST_F(GameSession, WiringGivesTheClientTheGameAndLinks)
{
    EXPECT_EQ(journal(), (Lines{"c inited"}));
    EXPECT_EQ(client->game(), session->game().get());
    EXPECT_EQ(client->session(), session.get());
    EXPECT_EQ(client->server_link(), &owner.server_link());
    EXPECT_EQ(server->game().get(), session->game().get());
    EXPECT_EQ(server->link_owner(), &owner);
    EXPECT_FALSE(session->clients().is_self_ticking());
    EXPECT_EQ(session->clients().game().get(), session->game().get());
}

TEST_F(GameSession, SpeedOneMakesOneTickPerStepAndAboutOneMoreEvery32)
{
    session->start_server();
    EXPECT_EQ(run(1), 1);
    EXPECT_EQ(game().tick_count(), 1);
    int ticks = 1 + run(999);
    // 1000 steps of 33 ms are 33000 ms, and 33000 / 32 is 1031.25 ticks. The 1 ms left over from a
    // step adds up to one more tick after 32 steps; the tolerance of 1 covers rounding in the
    // accumulated time.
    EXPECT_NEAR(ticks, 1031, 1);
    EXPECT_EQ(game().tick_count(), ticks);
}

TEST_F(GameSession, SpeedScalesTheTicks)
{
    session->start_server();
    game().set_speed(0.0f);
    EXPECT_EQ(run(100), 0);
    game().set_speed(2.0f);
    // At double speed a step brings 66 ms of game time: 66000 / 32 is 2062.5 ticks.
    EXPECT_NEAR(run(1000), 2062, 1);
}

TEST_F(GameSession, LightSpeedWhilePausedTicksNormally)
{
    session->start_server();
    game().set_light_speed(true);
    game().pause();
    EXPECT_EQ(run(1), 1);
    EXPECT_NEAR(1 + run(999), 1031, 1);
    // The client still received its ticks, but a paused game does not advance its own counter.
    EXPECT_EQ(game().tick_count(), 0);
}

TEST_F(GameSession, LightSpeedRunsUntilAnUpdateClearsIt)
{
    auto* stopper = new RecordingObj("stopper");
    stopper->update_hook = [](RecordingObj& self) {
        // The counter goes up before the objects are updated, so this hook sees 50 inside the 50th
        // tick, which becomes the last one of the step.
        if (self.game()->tick_count() == 50) self.game()->set_light_speed(false);
    };
    game().add_object(SharedPtr<Obj>(stopper));
    session->start_server();
    game().set_light_speed(true);
    EXPECT_EQ(run(1), 50);
    // The fast step leaves no time behind, so the following 33 ms give one ordinary tick and not a
    // burst.
    EXPECT_EQ(server->accumulator(), 0.0f);
    EXPECT_EQ(run(1), 1);
}

// Nothing clears the flag: one step ends after its wall-time budget, the next goes on.
TEST_F(GameSession, LightSpeedStepIsBounded)
{
    session->start_server();
    game().set_light_speed(true);
    // How many ticks fit in the budget depends on the machine, so the test asks for more than one
    // and for agreement with the game's counter.
    int first = run(1);
    EXPECT_GT(first, 1);
    EXPECT_TRUE(game().light_speed());
    EXPECT_EQ(game().tick_count(), first);
}

// A tick length of 0 never empties the accumulator: the step makes no tick instead of looping.
TEST_F(GameSession, ZeroTickLengthMakesNoTimedTicks)
{
    std::unique_ptr<orvel::ek::GameSession> zero;
    {
        // A game takes its tick length when it is built, so the scope needs to cover the
        // constructor alone; the steps below run after it has ended, still with length 0.
        TickLengthScope length(0.0f);
        zero = std::make_unique<orvel::ek::GameSession>();
    }
    zero->attach_server(SharedPtr<Server>(new Server));
    zero->start_server();
    for (int i = 0; i < 3; ++i) zero->step(33);
    EXPECT_EQ(zero->game()->world().step_count(), 0);
    EXPECT_EQ(zero->game()->tick_count(), 0);
}

TEST_F(GameSession, PacketsWaitForTheDrainThenReachClientsInOrder)
{
    auto second = SharedPtr<RecordingClient>(new RecordingClient("d"));
    session->add_client(second);
    SharedPtr<TestLevel> level(new TestLevel("level"));
    level->start_hook = [](Game& game) {
        game.add_object(SharedPtr<Obj>(new RecordingObj("a")));
        auto* b = new RecordingObj("b");
        b->update_hook = [](RecordingObj& self) {
            if (self.game()->tick_count() == 1) self.game()->add_object(SharedPtr<Obj>(new RecordingObj("x")));
        };
        game.add_object(SharedPtr<Obj>(b));
    };
    journal().clear();
    session->start_level(LevelRecord{level, {}});
    session->start_server();
    // The objects have had their first update by now, but the start packet is still waiting in the
    // link, so neither the server's inited count nor the clients' start has moved.
    EXPECT_EQ(server->inited_count(), 0);
    EXPECT_EQ(journal(), (Lines{"start level level", "add a", "add b", "c event 0 a", "d event 0 a", "c event 0 b",
                                "d event 0 b", "update a", "update b"}));
    journal().clear();
    owner.drain();
    EXPECT_EQ(server->inited_count(), 1);
    EXPECT_EQ(journal(), (Lines{"c start", "d start"}));

    // The object added during the tick (by the last object: first updated in the next tick) is
    // announced right after the tick's packet.
    journal().clear();
    session->step(33);
    EXPECT_EQ(journal(), (Lines{"update a", "update b", "add x"}));
    journal().clear();
    owner.drain();
    EXPECT_EQ(journal(), (Lines{"c tick", "d tick", "c event 0 x", "d event 0 x"}));
}

TEST_F(GameSession, ClientSeesNoGameOnceTheSessionIsGone)
{
    ASSERT_NE(client->game(), nullptr);
    owner.remove_handler(&session->clients());
    owner.remove_handler(server.get());
    server = SharedPtr<Server>();
    session.reset();
    EXPECT_EQ(client->game(), nullptr);
    // TearDown dereferences the session, so one must exist. Its union was not registered with the
    // owner and the server pointer is now null; TearDown hands both to remove_handler.
    session = std::make_unique<orvel::ek::GameSession>();  // for TearDown
}

// Without a server the union ticks its game with the ticks it receives; with one it never does.
TEST_F(GameSession, UnionTicksOnlyWithoutServer)
{
    orvel::ek::GameSession alone;
    EXPECT_TRUE(alone.clients().is_self_ticking());
    auto* a = new RecordingObj("a");
    alone.game()->add_object(SharedPtr<Obj>(a));
    // The start packet updates the objects at counter 0, and the tick packet raises the counter to
    // 1 and updates them again.
    alone.clients().handle(make_game_start());
    EXPECT_EQ(a->updates, 1);
    alone.clients().handle(make_game_tick(SharedPtr<Tick>(new Tick)));
    EXPECT_EQ(alone.game()->tick_count(), 1);
    EXPECT_EQ(a->updates, 2);
    EXPECT_EQ(alone.clients().tick_clock_count(), 0);

    orvel::ek::GameSession served;
    served.attach_server(SharedPtr<Server>(new Server));
    served.clients().handle(make_game_tick(SharedPtr<Tick>(new Tick)));
    EXPECT_EQ(served.game()->tick_count(), 0);
}

TEST_F(GameSession, ResumeLoadedReportsInitedAndEvents)
{
    journal().clear();
    game().add_object(SharedPtr<Obj>(new RecordingObj("loaded")));
    session->resume_loaded();
    owner.drain();
    EXPECT_EQ(server->inited_count(), 1);
    // There is no start line and no update line: resuming announces the objects already in the
    // game without running them.
    EXPECT_EQ(journal(), (Lines{"add loaded", "c event 0 loaded"}));
}
