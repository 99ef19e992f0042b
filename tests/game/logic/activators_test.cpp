/*
 * Pins down the byte layout of the updater's and the timer's records and the moment each starts
 * counting. The record test adds both objects to a game that has ticked, compares their saved
 * bytes with bytes built by hand, reads the timer back and then loads truncated copies. The arming
 * test goes through the script-facing add functions and lets a one-shot timer fire. Expected times
 * come from the game's own clock, read before the next tick can move it.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/io/object_record.h"
#include "game/logic/activators.h"
#include "game/logic/game.h"
#include "tests/foundation/io/test_objects.h"

using namespace orvel;
using namespace orvel::ek;
using orvel::test::MemoryInput;
using orvel::test::MemoryStreams;

namespace {

template <class T>
std::string record_of(T& object)
{
    MemoryStreams m;
    object.save(m.out);
    return m.bytes();
}

std::string float_bytes(float value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

}  // namespace

// Version byte 0, the Obj part, then the fields; every cut of a record fails its stream.
TEST(ActivatorRecords, WriteTheirFieldsAfterTheObjPartAndReadThemBack)
{
    Game game;
    for (int i = 0; i < 4; ++i) game.tick();
    auto* updater = new ActivatorUpdater(2.5f);
    auto* timer = new ActivatorTimer("t", 1.0f, true);
    game.add_object(SharedPtr<Obj>(updater));
    game.add_object(SharedPtr<Obj>(timer));
    Obj plain;
    const std::string obj_part = record_of(plain);
    const float       now = game.time();

    const std::string updater_bytes = record_of(*updater);
    EXPECT_EQ(updater_bytes, std::string(1, '\0') + obj_part + float_bytes(2.5f) + float_bytes(now));
    const std::string timer_bytes = record_of(*timer);
    // The tail is a flag byte, the name's length 1 as four little-endian bytes, the letter t and a
    // second flag byte. The explicit length 7 keeps the zero bytes, at which a plain C string
    // would end.
    EXPECT_EQ(timer_bytes, std::string(1, '\0') + obj_part + float_bytes(1.0f) + float_bytes(now + 1.0f) +
                               std::string("\x01\x01\x00\x00\x00t\x01", 7));

    MemoryInput input(timer_bytes);
    ActivatorTimer read;
    read.load(input.in);
    EXPECT_FALSE(input.in.fail());
    EXPECT_EQ(read.period(), 1.0f);
    EXPECT_EQ(read.next_time(), now + 1.0f);
    EXPECT_TRUE(read.repeats());
    EXPECT_EQ(read.name(), "t");
    EXPECT_TRUE(read.is_armed());

    for (const std::string* bytes : {&updater_bytes, &timer_bytes}) {
        // Cuts run from 0 to one byte short of the full size, so the whole record is not among
        // them. Exceptions are off so that a short read shows as fail() instead of a throw.
        for (size_t cut = 0; cut < bytes->size(); ++cut) {
            MemoryInput part(bytes->substr(0, cut));
            part.in.exceptions(0);
            if (bytes == &updater_bytes) {
                ActivatorUpdater object;
                object.load(part.in);
            } else {
                ActivatorTimer object;
                object.load(part.in);
            }
            EXPECT_TRUE(part.in.fail()) << cut;
        }
    }
}

// A timer is armed by being added: its phase starts then; a one-shot one disarms when it fires.
// The script functions add to the game given, and do nothing without one.
TEST(ActivatorRecords, TimersArmWhenAdded)
{
    ActivatorTimer loose("x", 1.0f, false);
    EXPECT_FALSE(loose.is_armed());
    Game game;
    game.tick();
    add_activator_timer(&game, "x", 1.0f, 0);
    add_activator_updater(&game, 2.0f);
    add_activator_timer(nullptr, "x", 1.0f, 1);
    add_activator_updater(nullptr, 1.0f);
    ASSERT_EQ(game.objects().size(), 2u);
    auto* timer = dynamic_cast<ActivatorTimer*>(game.objects()[0]);
    auto* updater = dynamic_cast<ActivatorUpdater*>(game.objects()[1]);
    ASSERT_TRUE(timer && updater);
    const float added = game.time();
    EXPECT_TRUE(timer->is_armed());
    EXPECT_FALSE(timer->repeats());
    EXPECT_EQ(timer->next_time(), added + 1.0f);
    EXPECT_EQ(updater->last_time(), added);
    while (game.time() < added + 3.0f) game.tick();
    EXPECT_FALSE(timer->is_armed());
    // Firing still moves the due time on by one period, from added + 1 to added + 2, although the
    // timer is now disarmed.
    EXPECT_EQ(timer->next_time(), added + 2.0f);
}
