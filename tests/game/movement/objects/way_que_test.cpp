// The way queue level object: its budget per tick, statistics and their display.
#include <cmath>

#include "foundation/config/ek_config.h"
#include "foundation/io/factory.h"
#include "game/movement/objects/way_que.h"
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
    while (way.finished_searches() == 0 && ticks < 1000) {
        int64_t before = s.que->searcher().expansions();
        s.game.tick();
        ++ticks;
        EXPECT_LE(s.que->searcher().expansions() - before, 1024);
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
    EXPECT_EQ(s.que->statistics_text().rfind("Ways per tick = 0.01, time ussage = ", 0), 0u)
        << s.que->statistics_text();

    TextRecorder recorder;
    s.que->on_set_renderer(&recorder);
    s.que->on_render_2d();
    EXPECT_TRUE(recorder.texts.empty());  // "debug/@print_way_info" is false by default

    game_config().set("debug/@print_way_info", true);
    game_config().apply_value_defaults();
    s.que->on_render_2d();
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

// A paused game has ticks of no length: the time average takes no sample and stays a number.
TEST_F(WayQueObject, PausedTicksTakeNoTimeSample)
{
    QueGame s(20);
    s.game.pause();
    for (int i = 0; i < 3; ++i) s.game.tick();
    EXPECT_EQ(s.que->time_usage(), 0.0f);
    s.game.resume();
    s.game.tick();
    EXPECT_TRUE(std::isfinite(s.que->time_usage()));
}

TEST_F(WayQueObject, CopyIsFreshAndEmptyAndSaveIsTheObjPart)
{
    QueGame s(20);
    ek::way2::Way way;
    way.set_from(&s.board, {2, 2, 0});
    way.set_to({15, 15, 0}, s.que.get(), 0);
    AbstractFactory* factory = find_factory("class orvel::ek::WayQue");
    ASSERT_NE(factory, nullptr);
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
    MemoryInput in(bytes, io::state_bad | io::state_fail);
    loaded.load(in.in);
    EXPECT_TRUE(loaded.empty());
}

}  // namespace
}  // namespace orvel::test
