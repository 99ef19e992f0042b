// The way queue level object: its budget per tick, statistics and their display.
#include <cmath>

#include "foundation/config/ek_config.h"
#include "foundation/io/factory.h"
#include "game/movement/objects/way_que.h"
#include "game/movement/way2/constant_board_obstacle.h"
#include "game/movement/way2/way.h"
#include "tests/game/movement/objects/objects_fixture.h"

namespace orvel::test {
namespace {

using ek::WayQue;
using WayQueObject = ScratchData;

// Records the strings drawn.
struct TextRecorder : ek::RendererI {
    struct Text {
        std::string          text;
        math::Vector2<float> at;
        uint32_t             colour;
        bool                 a, b;
        float                scale;
    };
    void       add_line(const Vector3&, const Vector3&, uint32_t, uint32_t, float, float) override {}
    ek::FontI* default_font() override { return nullptr; }
    void draw_string(ek::FontI*, const std::string& text, math::Vector2<float> at, uint32_t colour, bool a,
                     bool b, float scale) override
    {
        texts.push_back({text, at, colour, a, b, scale});
    }
    std::vector<Text> texts;
};

// A game holding one queue object, with a square board beside it. Tests declare their Way
// afterwards, so it is destroyed while the board and queue it was given still exist.
struct QueGame {
    ek::Game          game;
    SharedPtr<WayQue> que{ek::create_way_que()};
    ek::way2::Map     board;

    explicit QueGame(int32_t size)
    {
        load_board(board, plain_board(size, size));
        game.add_object(que);
    }
};

TEST_F(WayQueObject, NoTickExpandsMoreThanItsBudget)
{
    QueGame s(200);
    EXPECT_EQ(ek::find_way_que(s.game), s.que.get());
    ek::way2::Way way;
    way.set_from(&s.board, {2, 2, 0});
    way.set_to({197, 190, 0}, s.que.get(), 0);
    int ticks = 0;
    float expected = 0;
    // The limit of 1000 ticks ends the loop if the search never finishes; the checks after it then
    // fail instead of the test hanging.
    while (way.finished_searches() == 0 && ticks < 1000) {
        int64_t before = s.que->searcher().expansions();
        s.game.tick();
        ++ticks;
        EXPECT_LE(s.que->searcher().expansions() - before, 1024);
        // Running average: the old value weighs 100, this tick's finished searches weigh 1, and
        // the sum is scaled by about 1/101. The loop ends at the first finish, so the total is
        // also this tick's count: 0 until the finishing tick, then 1, giving 0.00990099. The check
        // is exact, so the order of operations matters.
        expected = (expected * 100 + float(way.finished_searches())) * 0.00990099f;
        EXPECT_EQ(s.que->ways_per_tick(), expected);
    }
    EXPECT_GT(ticks, 1);
    EXPECT_EQ(way.finished_searches(), 1);
    s.game.tick();  // counted once
    EXPECT_EQ(s.que->ways_per_tick(), expected * 100 * 0.00990099f);
}

TEST_F(WayQueObject, OneFinishedRequestAndTheStatisticsText)
{
    QueGame s(20);
    ek::way2::Way way;
    way.set_from(&s.board, {2, 2, 0});
    way.set_to({5, 5, 0}, s.que.get(), 0);
    s.game.tick();
    EXPECT_EQ(way.finished_searches(), 1);
    EXPECT_EQ(s.que->ways_per_tick(), 0.00990099f);
    EXPECT_TRUE(std::isfinite(s.que->time_usage()));
    // rfind from position 0 can match only at the start, making this a prefix test; the measured
    // time after the prefix varies between runs.
    EXPECT_EQ(s.que->statistics_text().rfind("Ways per tick = 0.01, time ussage = ", 0), 0u)
        << s.que->statistics_text();

    TextRecorder recorder;
    s.que->on_set_renderer(&recorder);
    s.que->on_render_2d();
    EXPECT_TRUE(recorder.texts.empty());  // "debug/@print_way_info" is false by default

    game_config().set("debug/@print_way_info", true);
    game_config().apply_value_defaults();
    s.que->on_render_2d();
    // Put back before the ASSERT, which leaves the test at once when it fails and would skip this.
    game_config().set("debug/@print_way_info", false);
    game_config().apply_value_defaults();
    ASSERT_EQ(recorder.texts.size(), 1u);
    const auto& text = recorder.texts[0];
    EXPECT_EQ(text.text.rfind("Ways per tick = 0.01, time ussage = ", 0), 0u);
    EXPECT_EQ(text.at.x, 16.0f);
    EXPECT_EQ(text.at.y, 32.0f);
    EXPECT_EQ(text.colour, 0x80ffffffu);
    EXPECT_TRUE(text.a && text.b);
    EXPECT_EQ(text.scale, 0.8f);
}

// A paused game keeps its tick length: an update while it is paused (an object's first one in
// the pause) samples the time like any other, so that with an empty queue the average decays,
// and it stays a number throughout.
TEST_F(WayQueObject, PausedTicksSampleTheTimeToo)
{
    QueGame s(1024);
    // A blocker of a million cells, added to the board when a search starts and taken off when
    // it ends, makes a tick last at least a millisecond.
    ek::way2::ConstantBoardObstacle blocker;
    // The pattern spans -512 to 512 on both axes, so at pose (512, 512) its 1024 x 1024 cells
    // cover the whole board.
    blocker.edit_pattern().reset(-512, -512, 512, 512, 1024, 1024, 1);
    blocker.set_pose(512, 512, 0);
    ek::way2::Way way;
    way.add_blocker(&blocker);
    way.set_from(&s.board, {100, 100, 0});
    // Repeats until the measured time is above 0, at most 50 times. The target alternates between
    // x = 110 and 111, so consecutive requests differ.
    for (int tick = 0; tick < 50 && s.que->time_usage() == 0; ++tick) {
        way.set_to({float(110 + tick % 2), 100, 0}, s.que.get(), 0);
        s.game.tick();
    }
    // The loop below needs a nonzero average: 0 decays to 0, and its EXPECT_NE could not hold.
    ASSERT_GT(s.que->time_usage(), 0.0f);

    s.game.pause();
    for (int i = 0; i < 3; ++i) {
        float before = s.que->time_usage();
        s.que->on_update();
        EXPECT_NE(s.que->time_usage(), before) << i;
        EXPECT_TRUE(std::isfinite(s.que->time_usage()));
    }
    s.game.resume();
    s.game.tick();
    EXPECT_TRUE(std::isfinite(s.que->time_usage()));
}

TEST_F(WayQueObject, CopyIsFreshAndEmptyAndSaveIsTheObjPart)
{
    QueGame s(20);
    ek::way2::Way way;
    way.set_from(&s.board, {2, 2, 0});
    // No tick follows, so the request is still waiting when the queue is copied and when it is
    // saved.
    way.set_to({15, 15, 0}, s.que.get(), 0);
    AbstractFactory* factory = find_factory("class orvel::ek::WayQue");
    ASSERT_NE(factory, nullptr);
    // uninitialized_copy builds the copy in the memory from allocate. The source goes in as
    // io::Object*, so the result is taken back as that type before the cast down to WayQue.
    auto* copy = static_cast<WayQue*>(static_cast<io::Object*>(
        factory->uninitialized_copy(factory->allocate(), static_cast<io::Object*>(s.que.get()))));
    EXPECT_TRUE(copy->empty());
    EXPECT_FALSE(s.que->empty());
    EXPECT_EQ(copy->ways_per_tick(), 0.0f);
    factory->destroy(static_cast<io::Object*>(copy));

    MemoryOutput m;
    s.que->save(m.out);
    std::string bytes = m.bytes();
    WayQue loaded;
    // With this mask a bad or failed read throws, so a load that runs out of saved bytes ends the
    // test.
    MemoryInput in(bytes, io::state_bad | io::state_fail);
    loaded.load(in.in);
    EXPECT_TRUE(loaded.empty());
}

}  // namespace
}  // namespace orvel::test
