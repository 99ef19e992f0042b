// The way map level object: ground, fences, posts, regions, saving and the debug view.
#include <cmath>
#include <cstring>

#include "foundation/core/exception.h"
#include "foundation/io/factory.h"
#include "foundation/io/object_stream.h"
#include "game/movement/dyn/world.h"
#include "platform/key_state.h"
#include "tests/game/movement/objects/objects_fixture.h"

namespace orvel::test {
namespace {

using WayMapObject = ScratchData;

// A map added to a game gets a blocked border two cells wide, whatever costs the file holds. On
// this 9 x 7 board that leaves i = 2 to 6 and j = 2 to 4 free.
TEST_F(WayMapObject, OuterTwoRowsAndColumnsAreBlocked)
{
    ek::Game game;
    WayMap*  map = add_way_map(game, write_board("b", 9, 7, [](int32_t i, int32_t, auto& cell) {
        cell.height = float(i);
    }));
    EXPECT_EQ(ek::find_way_map(game), map);
    for (int32_t j = 0; j < 7; ++j)
        for (int32_t i = 0; i < 9; ++i) {
            bool ring = i < 2 || j < 2 || i >= 7 || j >= 5;
            const auto& cell = map->cells()[size_t(j) * 9 + i];
            // The file gives every cell cost 1, so a cost of 100 here can only come from the
            // border being blocked.
            EXPECT_EQ(cell.cost == 100.0f, ring) << i << ", " << j;
            // Region id 0 stands for blocked cells; free cells have other ids.
            EXPECT_EQ(map->regions().ids[size_t(j) * 9 + i] == 0, ring) << i << ", " << j;
            EXPECT_EQ(cell.height, float(i));  // the ring keeps the file's heights
        }
    EXPECT_EQ(map->fence_count(), 4u);
    EXPECT_TRUE(map->landscape_body().in_world());
}

// may_connect() is a quick answer from region ids: false for points in different free regions,
// true where an end is blocked.
TEST_F(WayMapObject, RegionsOfAnOpenFieldAndAClosedWall)
{
    ek::Game game;
    WayMap*  field = add_way_map(game, write_board("field", 64, 8));
    // The field has no inner wall and is still split into several regions, so one open area need
    // not be one region.
    EXPECT_EQ(field->regions().count, 5);
    EXPECT_TRUE(field->may_connect({3, 3}, {48, 3}));
    // Nothing stands between these points, yet the answer turns from true at x = 48 to false at x
    // = 49, where another region begins.
    EXPECT_FALSE(field->may_connect({3, 3}, {49, 3}));
    EXPECT_TRUE(field->may_connect({0.4f, 0}, {49, 3}));  // a blocked cell
    // x = -50 is off the board; it is moved to the nearest edge cell, which is blocked, and so
    // answers true like the case before.
    EXPECT_TRUE(field->may_connect({-50, 3}, {49, 3}));   // clamped onto the ring

    ek::Game walled_game;
    // The wall fills column 10 from edge to edge and parts the free cells into columns 2 to 9 and
    // 11 to 17.
    WayMap*  walled = add_way_map(walled_game, write_board("walled", 20, 10, [](int32_t i, int32_t, auto& cell) {
        if (i == 10) cell.cost = 100;
    }));
    EXPECT_FALSE(walled->may_connect({5, 5}, {15, 5}));
    EXPECT_TRUE(walled->may_connect({5, 5}, {6, 6}));
}

TEST_F(WayMapObject, MayConnectBeforeTheFirstRegionBuild)
{
    // The map is loaded but not added to a game, so its regions are not built yet; may_connect()
    // must then answer true and rule nothing out.
    std::unique_ptr<WayMap> map(ek::load_way_map(write_board("b", 8, 8)));
    EXPECT_TRUE(map->may_connect({1, 1}, {6, 6}));
}

// A post goes on a blocked cell whose neighbours before and after it along y are blocked too. The
// blocked border gets none.
TEST_F(WayMapObject, FencePostsAlongBlockedColumns)
{
    ek::Game game;
    WayMap*  map = add_way_map(game, write_board("posts", 12, 10, [](int32_t i, int32_t j, auto& cell) {
        // Five cells are blocked, j = 3 to 7. The end cells 3 and 7 each have a free neighbour,
        // which leaves posts at j = 4, 5 and 6.
        if (i == 6 && j >= 3 && j <= 7) cell.cost = 100;
    }, 2, 10, 20));
    ek::DefaultFencePostHolder* holder = post_holder(game);
    ASSERT_NE(holder, nullptr);
    // Loading a game builds the posts again from the board, so a saved holder would come back as a
    // second one.
    EXPECT_FALSE(holder->is_saved());
    ASSERT_EQ(holder->bodies().size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        auto& post = static_cast<ek::dyn::StaticObject&>(*holder->bodies()[k]);
        EXPECT_EQ(post.x(), 6 * 2 + 10.0f);
        // World position is cell index times cell size plus origin: the first post is at x = 6 * 2
        // + 10 = 22 and y = 4 * 2 + 20 = 28.
        EXPECT_EQ(post.y(), float(4 + k) * 2 + 20);
        EXPECT_EQ(post.z(), -100.0f);
        EXPECT_EQ(post.collide_group(), 11);
        EXPECT_EQ(post.elasticity(), 0.5f);
        EXPECT_EQ(post.radius(), 1.0f);
        EXPECT_EQ(post.geometry()->bounds().max_z(), 100.0f);
        EXPECT_TRUE(post.in_world());
    }
    (void)map;

    ek::Game along_x;
    // Here the wall runs along x, so each of its cells has free neighbours along y: the holder is
    // made but stays empty.
    add_way_map(along_x, write_board("along_x", 12, 10, [](int32_t i, int32_t j, auto& cell) {
        if (j == 5 && i >= 3 && i <= 8) cell.cost = 100;
    }));
    ASSERT_NE(post_holder(along_x), nullptr);
    EXPECT_TRUE(post_holder(along_x)->bodies().empty());
}

TEST_F(WayMapObject, SurfacePointFollowsTheCellHeights)
{
    ek::Game game;
    WayMap*  map = add_way_map(game, write_board("heights", 5, 3, [](int32_t i, int32_t j, auto& cell) {
        if (i == 0 && j == 0) cell.height = 1;
        if (i == 1 && j == 1) cell.height = 2;
        if (i == 0 && j == 1) cell.height = 3;
    }, 2, 10, 20));
    struct Case {
        float x, y, z;
    };
    // In cells these points are (0.5, 0.5), (-0.25, 0.5) and (-1, 0.5). The second is a quarter of
    // a cell off the board and still gets a height from the edge cells; the third, a whole cell
    // off, gets 0.
    for (Case c : {Case{11, 21, 3}, Case{9.5f, 21, 4.5f}, Case{8, 21, 0}}) {
        Vector3 p = map->surface_point(c.x, c.y);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.z, c.z) << c.x << ", " << c.y;
    }
}

// Saves a game to memory and returns the bytes, for loading into another game or cutting short.
std::string saved_game(ek::Game& game)
{
    MemoryOutput m;
    ek::Game::save(m.out, game);
    return m.bytes();
}

// A save holds the board's name, so loading needs the board file to be there still. Cells, regions
// and posts must come out the same as in the first game.
TEST_F(WayMapObject, SaveKeepsTheNameAndLoadRebuildsTheBoard)
{
    std::string name = write_board("saved", 12, 10, [](int32_t i, int32_t j, auto& cell) {
        cell.height = float(i * 3 + j) * 0.25f;
        if (i == 6 && j >= 3 && j <= 7) cell.cost = 100;
        // Gives the third field a value of its own in each column, so the byte comparison below
        // covers it too.
        cell.spare = i;
    }, 0.5f, 1, 2);
    WayMap alone;
    alone.load_board(name);
    MemoryOutput direct;
    alone.save(direct.out);
    std::string bytes = direct.bytes();
    // Guards the subtraction below, which would wrap round if the save were shorter than the name
    // and its length.
    ASSERT_GE(bytes.size(), 5 + name.size());
    // The save ends with the name's length as four bytes, lowest first, and then its characters.
    // The explicit 4 is needed because a string built from the literal alone would stop at the
    // first zero byte.
    EXPECT_EQ(bytes.substr(bytes.size() - name.size() - 4), std::string("\x05\0\0\0", 4) + name);

    ek::Game first;
    WayMap*  original = add_way_map(first, name);
    std::string save = saved_game(first);
    ek::Game second;
    MemoryInput in(save, io::state_bad | io::state_fail);
    ek::Game::load(in.in, second);
    WayMap* loaded = ek::find_way_map(second);
    ASSERT_NE(loaded, nullptr);
    // Equal sizes must be certain before memcmp, which reads as many bytes from both arrays as the
    // original holds.
    ASSERT_EQ(loaded->cells().size(), original->cells().size());
    EXPECT_EQ(std::memcmp(loaded->cells().data(), original->cells().data(),
                          original->cells().size() * sizeof(ek::way2::Map::Cell)), 0);
    EXPECT_EQ(loaded->regions().ids, original->regions().ids);
    for (float x : {1.3f, 3.7f, 5.9f})
        EXPECT_EQ(loaded->surface_point(x, 4).z, original->surface_point(x, 4).z);
    ASSERT_NE(post_holder(second), nullptr);
    ASSERT_EQ(post_holder(second)->bodies().size(), post_holder(first)->bodies().size());
    for (size_t k = 0; k < post_holder(first)->bodies().size(); ++k) {
        EXPECT_EQ(post_holder(second)->bodies()[k]->x(), post_holder(first)->bodies()[k]->x());
        EXPECT_EQ(post_holder(second)->bodies()[k]->y(), post_holder(first)->bodies()[k]->y());
    }
    int holders = 0;
    // Each match adds 1. A saved holder would make the count 2: the one read from the save and the
    // one built for the board.
    for (ek::Obj* object : second.objects()) holders += dynamic_cast<ek::DefaultFencePostHolder*>(object) != nullptr;
    EXPECT_EQ(holders, 1);  // the first game's holder was not saved
}

// An object of unknown class skipped earlier in a save leaves the stream readable, so the way
// map still reads its board from the file.
TEST_F(WayMapObject, LoadAfterASkippedObjectReadsTheBoard)
{
    std::string name = write_board("b", 7, 5, [](int32_t i, int32_t j, auto& cell) {
        // Costs run from 1 to 11, all below the blocking 100, and differ between neighbours, so
        // shifted or swapped cells would show.
        cell.cost = float(1 + i + j);
    });
    WayMap saved;
    saved.load_board(name);
    MemoryOutput out;
    saved.save(out.out);
    MemoryInput in(out.bytes(), io::state_bad | io::state_fail);
    // Sets by hand the mark that a skipped object leaves. It must not count as a failure, or
    // load() would give up before reading the board.
    in.in.setstate(io::state_skipped);
    WayMap loaded;
    loaded.load(in.in);
    EXPECT_FALSE(in.in.fail());
    EXPECT_EQ(loaded.board_name(), name);
    ASSERT_EQ(loaded.cells().size(), 35u);
    EXPECT_EQ(std::memcmp(loaded.cells().data(), saved.cells().data(), 35 * sizeof(ek::way2::Map::Cell)), 0);
}

// Load errors must surface as exceptions, and a game whose load failed must not be left with a way
// map.
TEST_F(WayMapObject, BrokenSavesAndBoardsFailTheStream)
{
    std::string name = write_board("b", 8, 8);
    WayMap   map;
    EXPECT_THROW(map.load_board("missing"), Exception);
    // A name of a million characters is longer than a file system accepts, so opening the file
    // fails.
    EXPECT_THROW(map.load_board(std::string(1000000, 'x')), Exception);
    // The header announces 64 cells but none follow, and the cut to 20 bytes shortens the file
    // further.
    write_file("short", board_bytes(1, 0, 0, 8, 8, 64, {}).substr(0, 20));
    EXPECT_THROW(map.load_board("short"), Exception);

    ek::Game game;
    add_way_map(game, name);
    std::string save = saved_game(game);
    // The cuts take off the last byte, the last three and half of the save, so reading breaks off
    // at different depths.
    for (size_t cut : {save.size() - 1, save.size() - 3, save.size() / 2}) {
        ek::Game again;
        MemoryInput in(save.substr(0, cut), io::state_bad | io::state_fail);
        EXPECT_THROW(ek::Game::load(in.in, again), Exception);
        EXPECT_EQ(ek::find_way_map(again), nullptr);
    }
}

TEST_F(WayMapObject, ExtremeBoardsBuildWithoutCrashing)
{
    struct Case {
        int32_t w, h;
        float   cost, height, cell_size;
    };
    // The first four boards are so narrow that the border covers them whole, and the fifth is
    // blocked by its own costs, so none of the five has a free cell. The rest have four free cells
    // and push height or cell size to extremes.
    for (Case c : {Case{1, 1, 1, 0, 1}, Case{1, 5, 1, 0, 1}, Case{2, 2, 1, 0, 1}, Case{5, 2, 1, 0, 1},
                   Case{6, 6, 100, 0, 1}, Case{6, 6, 1, 1e30f, 1}, Case{6, 6, 1, 1, 1e-30f},
                   Case{6, 6, 1, 1, 1e30f}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " cell " << c.cell_size);
        ek::Game game;
        WayMap*  map = add_way_map(game, write_board("x", c.w, c.h, [&](int32_t, int32_t, auto& cell) {
            cell.cost = c.cost;
            cell.height = c.height;
        }, c.cell_size));
        // Checks x alone, since the height may be any value here. With a cell size of 1e-30 the
        // point lies 5e29 cells out, far beyond what a 32-bit index holds.
        EXPECT_EQ(map->surface_point(0.5f, 0.5f).x, 0.5f);
        // (0, 0) falls in the first cell, which is on the border in every case, so the answer is
        // true.
        EXPECT_TRUE(map->may_connect({0, 0}, {3, 3}));
        // Ticking runs the game with the odd board in it, beyond merely building it.
        for (int k = 0; k < 5; ++k) game.tick();
    }
}

// Records what the way map draws.
struct LineRecorder : ek::RendererI {
    struct Line {
        Vector3  a, b;
        uint32_t colour_a, colour_b;
        float    width_a, width_b;
    };
    void add_line(const Vector3& a, const Vector3& b, uint32_t ca, uint32_t cb, float wa, float wb) override
    {
        lines.push_back({a, b, ca, cb, wa, wb});
    }
    // The two text functions are stubs that make the class complete; only lines are recorded.
    ek::FontI* default_font() override { return nullptr; }
    void       draw_string(ek::FontI*, const std::string&, math::Vector2<float>, uint32_t, bool, bool, float) override {}

    std::vector<Line> lines;
};

TEST_F(WayMapObject, CtrlBDrawsTheBoardInRegionColours)
{
    // The top byte sets blocked cells apart: 0x20 for region 0 against 0xFF for the free regions
    // checked here.
    EXPECT_EQ(WayMap::region_colour(0), 0x20000000u);
    EXPECT_EQ(WayMap::region_colour(5), 0xFF007F7Fu);
    EXPECT_EQ(WayMap::region_colour(3), 0xFFFFFF00u);
    EXPECT_EQ(WayMap::region_colour(4), 0xFF3F003Fu);
    EXPECT_EQ(WayMap::region_colour(7), 0xFFFF0000u);

    ek::Game     game;
    WayMap*      map = add_way_map(game, write_board("b", 6, 5, {}, 2, 10, 20));
    LineRecorder recorder;
    map->on_set_renderer(&recorder);
    using platform::Key;
    for (Key key : {Key::b, Key::v}) platform::report_key(key, true);
    // The V pause waits for the key to go up and calls this pump meanwhile. Without the pump
    // nothing would release V and the second render would never return.
    platform::set_key_pump([] { platform::report_key(Key::v, false); });
    map->on_render_2d();
    EXPECT_TRUE(recorder.lines.empty());  // without Ctrl, B and V do nothing
    // V is still down, which proves that the pump was not called and so no pause began.
    EXPECT_TRUE(platform::key_down(Key::v));

    platform::report_key(Key::ctrl, true);
    map->on_render_2d();  // the V pause ends once the pump reports the key up
    // Key states and the pump outlive this test, so they are reset before the ASSERT below, which
    // may return early.
    for (Key key : {Key::ctrl, Key::b, Key::v}) platform::report_key(key, false);
    platform::set_key_pump({});
    // Lines join neighbouring cells of the 6 x 5 board: five along x in each of 5 rows and four
    // along y in each of 6 columns, 25 + 24 = 49.
    ASSERT_EQ(recorder.lines.size(), size_t(5 * 5 + 6 * 4));
    const auto& first = recorder.lines[0];
    EXPECT_EQ(first.a.x, 10.0f);
    // The board's y is drawn as z: the origin (10, 20) appears as x = 10, z = 20.
    EXPECT_EQ(first.a.z, 20.0f);
    EXPECT_EQ(first.b.x, 12.0f);
    EXPECT_EQ(first.width_a, 2.0f);
    EXPECT_EQ(first.width_b, 2.0f);
    EXPECT_EQ(first.colour_a, 0x20000000u);
    bool lit = false;
    // The border leaves two free cells, (2, 2) and (3, 2); at least one line must carry their
    // region's colour.
    for (const auto& line : recorder.lines) lit |= line.colour_a == WayMap::region_colour(1);
    EXPECT_TRUE(lit);
}

TEST_F(WayMapObject, FactoryCopyIsRefused)
{
    AbstractFactory* factory = find_factory("class orvel::ek::WayMap");
    ASSERT_NE(factory, nullptr);
    WayMap map;
    // This is raw memory. The copy throws before an object exists in it, so it is released below
    // without a destructor call.
    void*  storage = factory->allocate();
    try {
        factory->uninitialized_copy(storage, static_cast<io::Object*>(&map));
        FAIL() << "copied";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
    }
    ::operator delete(storage);
}

TEST_F(WayMapObject, RemovedWayMapLeavesTheWorld)
{
    ek::Game game;
    WayMap*  map = add_way_map(game, write_board("b", 8, 8));
    // The handle keeps the map alive after its removal; the checks below still read it.
    SharedPtr<ek::Obj> kept = game.object_handle(map);
    game.remove_object(map);
    EXPECT_EQ(ek::find_way_map(game), nullptr);
    EXPECT_FALSE(map->landscape_body().in_world());
    // The fences go with the map, unlike the posts, whose holder is a game object of its own.
    EXPECT_EQ(map->fence_count(), 0u);
    EXPECT_NE(post_holder(game), nullptr);  // the posts stay
}

}  // namespace
}  // namespace orvel::test
