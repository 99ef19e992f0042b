/*
 * Checks when and in what order a game delivers packets, looks up named objects and carries out
 * trigger actions. A posted packet reaches a handler through the packet's own accept, which picks
 * out the handler kind it knows; an action reaches the trigger handlers added under its trigger
 * id. Handlers, recorded objects and triggers write lines into one shared journal, so a single
 * list comparison checks both what ran and in which order. Lines left over from setup would break
 * such a comparison, which is why the journal is cleared before the calls under test.
 */
#include <gtest/gtest.h>

#include "game/logic/game_packets.h"
#include "game/logic/server.h"
#include "tests/game/logic/recording.h"

using namespace orvel;
using namespace orvel::ek;
using namespace orvel::ek::test;

namespace {

using Lines = std::vector<std::string>;

class PingHandler;

// A packet kind of the tests' own, for handlers of the tests' own kind.
class Ping : public Packet {
    ORVEL_STORED_TYPE("class orvel::ek::test::Ping")

    explicit Ping(int number = 0) : number(number) {}
    // Defined below PingHandler, because the cast inside it needs that class complete.
    int accept(PacketHandler& handler) override;

    int number;
};

// Records each ping; its hook runs after recording. Its destruction is recorded too.
class PingHandler : public PacketHandler {
public:
    explicit PingHandler(std::string name) : name(std::move(name)) {}
    // Shows in the journal when the last reference goes, so a test can tell a handler that is
    // merely off the list from one that is really released.
    ~PingHandler() override { journal().push_back("destroyed " + name); }

    void on_ping(const Ping& ping)
    {
        journal().push_back(name + " " + std::to_string(ping.number));
        // Calling an empty std::function throws, and handlers without a hook are the usual case
        // here.
        if (hook) hook(ping);
    }

    std::string                     name;
    std::function<void(const Ping&)> hook;
};

// Double dispatch: the packet tests whether the handler is of its own kind and calls the typed
// method. Returns 1 when the handler took the packet and 0 when it is of another kind, which is an
// ordinary outcome, not an error.
int Ping::accept(PacketHandler& handler)
{
    auto* typed = dynamic_cast<PingHandler*>(&handler);
    if (!typed) return 0;
    typed->on_ping(*this);
    return 1;
}

SharedPtr<Packet> ping(int number)
{
    return SharedPtr<Packet>(new Ping(number));
}

class GameHandlers : public ::testing::Test {
protected:
    // The journal outlives each fixture, and handlers still registered when the game is destroyed
    // add their "destroyed" lines after the test body has ended. Clearing here keeps those out of
    // the next test.
    void SetUp() override { journal().clear(); }

    // The game gets the owning pointer and the caller a bare one, which is good only while the
    // game still holds the handler.
    PingHandler* handler(const std::string& name)
    {
        auto* created = new PingHandler(name);
        game.add_packet_handler(SharedPtr<PacketHandler>(created));
        return created;
    }

    Game game;
};

// A singleton that registers itself under its name when added.
class Singleton : public RecordingObj {
public:
    using RecordingObj::RecordingObj;
    // Relies on game() already being set when on_add runs.
    void on_add() override { game()->set_named_object(name, this); }
};

}  // namespace

TEST_F(GameHandlers, PostReachesEveryHandlerInRegistrationOrder)
{
    game.post_packet(ping(0));  // no handler: nothing
    // Held by the test as well as the game, so taking it off the list does not destroy it and no
    // "destroyed twice" line shows up below.
    SharedPtr<PacketHandler> twice(new PingHandler("twice"));
    handler("first");
    game.add_packet_handler(twice);
    handler("other");
    // A second registration is a second entry, not a duplicate to ignore: the packet reaches this
    // handler twice, once at each place in the order.
    game.add_packet_handler(twice);
    game.post_packet(ping(1));
    EXPECT_EQ(journal(), (Lines{"first 1", "twice 1", "other 1", "twice 1"}));

    // Removal takes every entry of the handler.
    journal().clear();
    game.remove_packet_handler(twice.get());
    game.post_packet(ping(2));
    EXPECT_EQ(journal(), (Lines{"first 2", "other 2"}));
}

// Each packet is offered to both handlers and taken by one: the server passes over the ping, and
// the ping handler passes over the inited packet, which the server counts.
TEST_F(GameHandlers, HandlerOfAnotherKindIgnoresThePacket)
{
    handler("ping");
    auto* server = new Server;
    game.add_packet_handler(SharedPtr<PacketHandler>(server));
    game.post_packet(ping(1));
    game.post_packet(make_game_inited());
    EXPECT_EQ(journal(), (Lines{"ping 1"}));
    EXPECT_EQ(server->inited_count(), 1);
}

// One handler removes itself and a later one while a packet is posted: the later one gets no
// more packets, not even the current one, and both live until the post ends.
TEST_F(GameHandlers, RemovalDuringAPostIsDeferred)
{
    PingHandler* first = handler("first");
    PingHandler* second = handler("second");
    handler("third");
    // The first handler is removed while its own hook is still running, so releasing it at once
    // would destroy the hook under its own feet.
    first->hook = [this, first, second](const Ping&) {
        game.remove_packet_handler(first);
        game.remove_packet_handler(second);
        journal().push_back("removed");
    };
    game.post_packet(ping(1));
    game.post_packet(ping(2));
    // There is no "second 1", as the removed entry is skipped although the handler still exists.
    // Both "destroyed" lines follow "third 1", the end of the walk, and come before the next post.
    EXPECT_EQ(journal(), (Lines{"first 1", "removed", "third 1", "destroyed first", "destroyed second", "third 2"}));
}

// Additions are not deferred as removals are: the walk goes on to entries appended behind its
// current place.
TEST_F(GameHandlers, HandlerAddedDuringAPostSeesThatPacket)
{
    PingHandler* first = handler("first");
    first->hook = [this, first](const Ping& p) {
        if (p.number == 1) handler("late");
        first->hook = nullptr;
    };
    game.post_packet(ping(1));
    EXPECT_EQ(journal(), (Lines{"first 1", "late 1"}));
}

// A nested post (a handler posting again) removes nothing until the outermost post ends.
TEST_F(GameHandlers, NestedPostDefersToTheOutermost)
{
    PingHandler* outer = handler("outer");
    PingHandler* inner = handler("inner");
    // Ping 1 makes the outer handler post ping 2 from inside its hook. That nested post runs
    // through both handlers, and the inner one removes itself there. Back in the outer post the
    // inner entry is skipped, so "inner 1" is missing, and the handler is destroyed after "nested
    // done".
    outer->hook = [this, inner](const Ping& p) {
        if (p.number != 1) return;
        inner->hook = [this, inner](const Ping&) { game.remove_packet_handler(inner); };
        game.post_packet(ping(2));
        journal().push_back("nested done");
    };
    game.post_packet(ping(1));
    game.post_packet(ping(3));
    EXPECT_EQ(journal(), (Lines{"outer 1", "outer 2", "inner 2", "nested done", "destroyed inner", "outer 3"}));
}

TEST_F(GameHandlers, NamedObjects)
{
    int value = 0;
    EXPECT_EQ(game.named_object("unknown"), nullptr);
    game.set_named_object("game_screen", &value);
    EXPECT_EQ(game.named_object("game_screen"), &value);
    // Storing null clears the name, which then reads like one that was never set.
    game.set_named_object("game_screen", nullptr);
    EXPECT_EQ(game.named_object("game_screen"), nullptr);

    auto* subjects = new Singleton("subjects");
    auto* treasures = new Singleton("treasures");
    game.add_object(SharedPtr<Obj>(subjects));
    game.add_object(SharedPtr<Obj>(treasures));
    EXPECT_EQ(game.named_object("subjects"), subjects);
    // Direct removal drops the object's name at once; an object marked dead keeps its place until
    // the next tick's walk, hence the tick below.
    game.remove_object(subjects);
    EXPECT_EQ(game.named_object("subjects"), nullptr);
    treasures->set_dead();
    game.tick();
    EXPECT_EQ(game.named_object("treasures"), nullptr);
    game.set_named_object("game_screen", &value);
    EXPECT_EQ(game.named_object("game_screen"), &value);
}

class RecordingTrigger : public TriggerHandler {
public:
    explicit RecordingTrigger(std::string name) : name(std::move(name)) {}
    void fire(uint8_t type, const SharedPtr<TriggerCustomData>& custom) override
    {
        journal().push_back(name + " fired " + std::to_string(type) + (custom ? " with data" : ""));
    }
    std::string name;
};

class Flag : public TriggerCondition {
public:
    explicit Flag(bool value) : value(value) {}
    bool holds() override { return value; }
    bool value;
};

TEST_F(GameHandlers, ActionsFireTheirTriggersHandlers)
{
    SharedPtr<TriggerHandler> plain(new RecordingTrigger("plain"));
    SharedPtr<TriggerHandler> held(new RecordingTrigger("held"));
    SharedPtr<TriggerHandler> refused(new RecordingTrigger("refused"));
    // A handler without a condition, like the plain one, fires unconditionally; otherwise holds()
    // decides.
    held->condition = SharedPtr<TriggerCondition>(new Flag(true));
    refused->condition = SharedPtr<TriggerCondition>(new Flag(false));
    game.add_trigger_handler(4, plain);
    game.add_trigger_handler(4, refused);
    game.add_trigger_handler(4, held);
    game.add_trigger_handler(5, plain);

    // Trigger 4 has three handlers, of which the refused one stays silent, giving two lines in the
    // order they were added. The second action names trigger 5, which has a handler, but its
    // action id is invalid, so it is passed over. Trigger 6 has no handlers. The last action
    // reaches the plain handler without custom data.
    std::vector<GameAction> actions{
        GameAction{SharedPtr<GameActionData>(new GameActionTrigger(4, 1, SharedPtr<TriggerCustomData>(new TriggerCustomData))),
                   game_action_trigger_id},
        GameAction{SharedPtr<GameActionData>(new GameActionTrigger(5, 2, {})), invalid_game_action_id},
        GameAction{SharedPtr<GameActionData>(new GameActionTrigger(6, 3, {})), game_action_trigger_id},
        GameAction{SharedPtr<GameActionData>(new GameActionTrigger(5, 4, {})), game_action_trigger_id},
    };
    game.apply_actions(actions.data(), actions.size());
    EXPECT_EQ(journal(), (Lines{"plain fired 1 with data", "held fired 1 with data", "plain fired 4"}));
}

// The server's tick carries the actions fired during it, applies them, and processes removals.
TEST_F(GameHandlers, ServerTickCarriesAndAppliesFiredActions)
{
    auto* firing = new RecordingObj("firing");
    auto* doomed = new RecordingObj("doomed");
    firing->update_hook = [](RecordingObj& self) {
        // The counter already reads 1 while the first tick updates its objects, so the second tick
        // fires nothing.
        if (self.game()->tick_count() != 1) return;
        self.game()->fire_action(GameAction{SharedPtr<GameActionData>(new GameActionTrigger(9, 7, {})),
                                            game_action_trigger_id});
        self.game()->queue_removal(12);
        self.game()->queue_removal(13);  // no object has this id
    };
    SharedPtr<Game> shared(new Game);
    shared->add_object(SharedPtr<Obj>(firing));
    shared->add_object(SharedPtr<Obj>(doomed));
    shared->register_object_id(12, doomed);
    shared->add_trigger_handler(9, SharedPtr<TriggerHandler>(new RecordingTrigger("nine")));
    Server server;
    server.set_game(shared);
    journal().clear();

    SharedPtr<Tick> tick = server.make_tick();
    ASSERT_NE(tick->header, nullptr);
    ASSERT_EQ(tick->actions.size(), 1u);
    EXPECT_EQ(tick->actions[0].id, game_action_trigger_id);
    // The tick and the game's own list share one data object, and the list still holds the action
    // after the tick is made.
    EXPECT_EQ(tick->actions[0].data.get(), shared->fired_actions()[0].data.get());
    // The doomed object is still updated in the tick that queues its removal, and goes after the
    // actions are applied. Id 13 is passed over without effect.
    EXPECT_EQ(journal(), (Lines{"update firing", "update doomed", "nine fired 7", "remove doomed"}));
    EXPECT_EQ(shared->objects().size(), 1u);

    SharedPtr<Tick> next = server.make_tick();
    EXPECT_TRUE(next->actions.empty());
    // The first tick's action has left the list by now, so it is not sent a second time.
    EXPECT_EQ(shared->fired_action_count(), 0u);
}

// A handler that fires a further action while the start applies the actions fired in its walk
// does not cut the others short.
TEST_F(GameHandlers, ActionFiredWhileTheStartAppliesActionsLeavesTheOthersWhole)
{
    class Refiring : public TriggerHandler {
    public:
        explicit Refiring(Game& game) : game(game) {}
        void fire(uint8_t type, const SharedPtr<TriggerCustomData>&) override
        {
            journal().push_back("refiring fired " + std::to_string(type));
            // Eight actions join the list while the second of the original two is still waiting to
            // be applied.
            for (int i = 0; i < 8; ++i) {
                game.fire_action(GameAction{SharedPtr<GameActionData>(new GameActionTrigger(3, 9, {})),
                                            game_action_trigger_id});
            }
        }
        Game& game;
    };
    auto trigger = [](int32_t id, uint8_t type) {
        return GameAction{SharedPtr<GameActionData>(new GameActionTrigger(id, type, {})), game_action_trigger_id};
    };
    auto* firing = new RecordingObj("firing");
    firing->update_hook = [&trigger](RecordingObj& self) {
        self.game()->fire_action(trigger(1, 1));
        self.game()->fire_action(trigger(2, 2));
    };
    game.add_object(SharedPtr<Obj>(firing));
    game.add_trigger_handler(1, SharedPtr<TriggerHandler>(new Refiring(game)));
    game.add_trigger_handler(2, SharedPtr<TriggerHandler>(new RecordingTrigger("two")));
    game.add_trigger_handler(3, SharedPtr<TriggerHandler>(new RecordingTrigger("three")));
    journal().clear();
    game.start();
    // "two fired 2" shows that the waiting action kept its data. No "three" line appears: actions
    // fired during the applying are not carried out within the same start.
    EXPECT_EQ(journal(), (Lines{"update firing", "refiring fired 1", "two fired 2"}));
}
