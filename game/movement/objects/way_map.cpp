// The way map level object.
#include "game/movement/objects/way_map.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <list>
#include <set>
#include <thread>

#include "foundation/core/exception.h"
#include "foundation/io/arc_stream.h"
#include "foundation/io/data_path.h"
#include "foundation/io/object_stream.h"
#include "game/logic/game.h"
#include "game/movement/dyn/world.h"
#include "game/movement/objects/fence_post_holder.h"
#include "platform/key_state.h"

namespace orvel::ek {

// Loads a board of cells and, on joining a game, turns it into world bodies and a coarse region
// index. on_add builds the landscape from the cell heights, then posts on blocked cells, then four
// border fences, then blocks the border cells, and only then floods the passable cells into
// regions. Later cost changes need another rebuild_regions, as may_connect answers from the stored
// regions and links. Impl owns the landscape and fence bodies, while the posts go to a holder that
// joins the game as an object of its own.
struct WayMap::Impl {
    std::unique_ptr<dyn::StaticObject>            landscape_body = std::make_unique<dyn::StaticObject>();
    dyn::GeometryLandscape*                       landscape = new dyn::GeometryLandscape;
    ZonesMap                                      regions;
    std::set<std::pair<int32_t, int32_t>>         links;
    std::list<std::unique_ptr<dyn::StaticObject>> fences;

    Impl() { landscape_body->set_geometry(landscape); }
};

WayMap::WayMap() : impl_(std::make_unique<Impl>()) {}

WayMap::WayMap(const WayMap& other) : Obj(other), way2::Map(), ObjRendererI()
{
    throw_exception("NOT IMPLEMENTED");
}

WayMap::~WayMap() = default;

// ---- saving ----
void WayMap::save(io::OStream& stream)
{
    stream.write_int8(0);
    Obj::save(stream);
    // Of the board only the name is saved; load reads the cells again from the board's own file,
    // so changes made to them in memory are not kept.
    stream.write_string(board_name_);
}

void WayMap::load(io::IStream& stream)
{
    int8_t version = 0;
    stream.read_int8(version);
    Obj::load(stream);
    std::string name;
    stream.read_string(name);
    // An object of unknown class skipped earlier leaves the stream readable: the board loads.
    if (stream.rdstate() & ~io::state_skipped) return;
    load_board(name);
}

void WayMap::load_board(const std::string& name)
{
    board_name_ = name;
    io::IArcStream stream(io::data_path(name).c_str());
    way2::Map::load(stream);
    stream.close();
}

// ---- joining a game ----
void WayMap::on_add()
{
    Game& game = *this->game();
    game.set_named_object("way_map", static_cast<WayMap*>(this));

    const int32_t W = width(), H = height();
    const float   c = cell_size();
    const Vec2    o = origin();
    auto&         body = *impl_->landscape_body;
    body.set_elasticity(0.1f);
    // Cells are the corner points of the landscape's squares, so W cells make W - 1 squares: 101
    // cells of 0.5 span 50 units.
    impl_->landscape->resize(W - 1, H - 1, float(W - 1) * c, float(H - 1) * c, -o.x, -o.y, {0, false});
    if (W > 1 && H > 1)
        for (int32_t j = 0; j < H; ++j)
            for (int32_t i = 0; i < W; ++i)
                impl_->landscape->vertex(i, j) = {cells()[size_t(j) * W + i].height * c, true};
    impl_->landscape->update_bounds();
    game.world().add(body);
    body.set_position({0, 0}, 0, 0, 0);
    impl_->landscape->set_pose({0, 0}, 0, 0, 0);

    // This must come before the border is blocked below: posts are placed by what is blocked, and
    // the new border would get posts as well.
    build_fence_posts();

    // The fence runs one cell inside the outermost cells: with W = 100, from column 1 to column
    // 98.
    Vec2 a{o.x + c, o.y + c}, b{o.x + float(W - 2) * c, o.y + c};
    Vec2 cc{o.x + float(W - 2) * c, o.y + float(H - 2) * c}, d{o.x + c, o.y + float(H - 2) * c};
    add_fence_segment(a, b, 30.0f, 0.3f);
    add_fence_segment(b, cc, 30.0f, 0.3f);
    add_fence_segment(cc, d, 30.0f, 0.3f);
    add_fence_segment(d, a, 30.0f, 0.3f);

    block_rectangle(0, 0, W, 2);
    block_rectangle(0, H - 2, W, H);
    block_rectangle(0, 0, 2, H);
    block_rectangle(W - 2, 0, W, H);
    rebuild_regions();
}

void WayMap::on_remove()
{
    impl_->landscape_body->remove_from_world();
    impl_->fences.clear();  // their bodies leave the world as they go
    // Another map may have taken the name since, so only this map's own entry is cleared.
    if (Game* g = game())
        if (g->named_object("way_map") == static_cast<WayMap*>(this)) g->set_named_object("way_map", nullptr);
}

void WayMap::add_fence_segment(Vec2 start, Vec2 end, float height, float elasticity)
{
    auto body = std::make_unique<dyn::StaticObject>();
    body->set_elasticity(elasticity);
    auto* shape = new dyn::GeometryCls2Layer;
    auto* top = shape->add_box(cls2::Box());
    shape->add_segment(top, cls2::Segment::from_ends(start, end));
    shape->set_height(height);
    shape->update_bounds(false);
    body->set_geometry(shape);
    game()->world().add(*body);
    // The segment's ends are already world coordinates, so body and shape stay at the origin.
    body->set_position({0, 0}, 0, 0, 0);
    shape->set_pose({0, 0}, 0, 0, 0);
    impl_->fences.push_back(std::move(body));
}

void WayMap::build_fence_posts()
{
    SharedPtr<FencePostHolder> holder = make_fence_post_holder();
    const int32_t W = width(), H = height();
    const float   c = cell_size();
    const Vec2    o = origin();
    // Offsets within two cells, without the four far corners and without (0, -1) and (0, 1), which
    // the loop has already found blocked.
    static constexpr int32_t around[18][2] = {
        {-1, 0}, {-1, -1}, {-1, 1}, {1, 0}, {1, -1}, {1, 1}, {0, -2}, {0, 2}, {1, -2},
        {1, 2},  {-1, -2}, {-1, 2}, {2, -1}, {2, 0}, {2, 1}, {-2, -1}, {-2, 0}, {-2, 1}};
    for (int32_t i = 0; i < W; ++i) {
        for (int32_t r = 0; r <= H - 2; ++r) {
            // Posts stand on the rim of blocked areas: the cell and both its neighbours in j are
            // blocked, and a passable cell is near. Blocked ground deeper inside gets none.
            if (!is_blocked(i, r - 1) || !is_blocked(i, r) || !is_blocked(i, r + 1)) continue;
            bool open = false;
            for (const auto& d : around)
                if (is_passable(i + d[0], r + d[1])) {
                    open = true;
                    break;
                }
            if (!open) continue;
            dyn::StaticObject* post = game()->world().add_static_cylinder(
                float(i) * c + o.x, float(r) * c + o.y, c / 2, -100.0f, 100.0f);
            post->set_collide_group(11);
            post->set_elasticity(0.5f);
            // The holder is not in a game yet, so it only keeps the body. Its on_add adds the body
            // to the world again, which World::add allows by detaching it first.
            holder->add_body(SharedPtr<dyn::Object>(post));
        }
    }
    // Posts are built from the board at each joining, so the holder need not be saved.
    holder->clear_saved();
    game()->add_object(holder);
}

// ---- cells ----
bool WayMap::is_passable(int32_t i, int32_t j) const
{
    if (i < 0 || j < 0 || i >= width() || j >= height()) return false;
    return cells()[size_t(j) * width() + i].cost < blocked_cost;
}

void WayMap::block_rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // Clipped to the map, so that on a tiny map corners such as W - 2 may lie outside; x1 and y1
    // are exclusive.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width());
    y1 = std::min(y1, height());
    for (int32_t j = y0; j < y1; ++j)
        for (int32_t i = x0; i < x1; ++i) {
            Cell& cell = cells()[size_t(j) * width() + i];
            cell.cost = blocked_cost;
        }
}

Vector3 WayMap::surface_point(float x, float y) const
{
    float z = impl_->landscape->height_at({x, y});
    return {x, y, z > -INFINITY ? z : 0.0f};
}

// ---- regions ----
void WayMap::rebuild_regions()
{
    const int32_t R = 15;
    const int32_t W = width(), H = height();
    ZonesMap&     zones = impl_->regions;
    zones.width = W;
    zones.height = H;
    zones.ids.assign(size_t(W) * size_t(H), -1);
    int32_t counter = 0;
    if (W > 0 && H > 0) {
        struct Entry {
            int32_t cell, value;
        };
        // The order of the queues shapes the regions: growth extends the current region until it
        // is used up, only then does a seed open the next, and blocked cells come last to carry
        // the flood across walls. Growing cells take `counter` as their id, so no new region may
        // begin while growth holds cells.
        std::deque<Entry> growth, seeds, blocked;
        auto visit = [&](int32_t cell, int32_t value) {
            int32_t& id = zones.ids[cell];
            if (id != -1) return;
            if (!is_passable(cell % W, cell / W)) {
                id = 0;
                blocked.push_back({cell, -1});
            } else if (value != 0) {
                id = counter;
                growth.push_back({cell, value});
            } else {
                // A seed keeps the id -1: the current region may still grow over it, and it may be
                // queued twice, so its id is checked again when it is taken.
                seeds.push_back({cell, 0});
            }
        };
        auto expand = [&](Entry e) {
            // The value counts steps from the region's seed. A cell at 15 passes on 0, so its
            // unclaimed passable neighbours become seeds; the -1 of a blocked cell also turns into
            // 0.
            int32_t v = e.value < R ? e.value + 1 : 0;
            int32_t i = e.cell % W, j = e.cell / W;
            if (i > 0) visit(e.cell - 1, v);
            if (i < W - 1) visit(e.cell + 1, v);
            if (j > 0) visit(e.cell - W, v);
            if (j < H - 1) visit(e.cell + W, v);
        };
        visit(0, 0);
        for (;;) {
            if (!growth.empty()) {
                Entry e = growth.front();
                growth.pop_front();
                expand(e);
            } else if (!seeds.empty()) {
                Entry e = seeds.front();
                seeds.pop_front();
                if (zones.ids[e.cell] == -1) {
                    zones.ids[e.cell] = ++counter;
                    expand(e);
                }
            } else if (!blocked.empty()) {
                Entry e = blocked.front();
                blocked.pop_front();
                expand(e);
            } else {
                break;
            }
        }
    }
    // One more than the highest id, as 0 stands for blocked cells.
    zones.count = counter + 1;
    link_regions();
}

void WayMap::link_regions()
{
    const ZonesMap& zones = impl_->regions;
    impl_->links.clear();
    std::vector<std::set<int32_t>> neighbours(size_t(std::max(zones.count, 0)));
    const int32_t W = zones.width, H = zones.height;
    if (zones.ids.empty()) return;
    for (int32_t j = 0; j < H - 1; ++j)
        for (int32_t i = 0; i < W - 1; ++i) {
            int32_t a = zones.ids[size_t(j) * W + i];
            if (a == 0) continue;
            for (int32_t b : {zones.ids[size_t(j) * W + i + 1], zones.ids[size_t(j + 1) * W + i]}) {
                if (b == 0 || b == a) continue;
                neighbours[b].insert(a);
                neighbours[a].insert(b);
            }
        }
    for (int32_t k = 1; k < zones.count; ++k)
        for (int32_t n : neighbours[k]) {
            impl_->links.insert({std::min(n, k), std::max(n, k)});
            // Regions that share the neighbour k are linked too: if 2 touches 1 and 5, the links
            // are (1,2), (2,5) and (1,5). The set is ascending, so stopping at n takes each pair
            // once.
            for (int32_t m : neighbours[k]) {
                if (m >= n) break;
                impl_->links.insert({std::min(n, m), std::max(n, m)});
            }
        }
}

// Once regions exist, false means that both points lie in numbered regions which are not the same,
// do not touch and share no neighbour. True is no proof that a way exists.
bool WayMap::may_connect(Vec2 a, Vec2 b) const
{
    const ZonesMap& zones = impl_->regions;
    if (zones.ids.empty()) return true;  // no regions built yet
    const float inverse = 1 / cell_size();
    auto cell_of = [&](Vec2 p) {
        auto axis = [&](float v, float o, int32_t size) {
            // Cells are centred on their grid points, so the nearest is taken: 1.3 from the origin
            // with cells of 0.5 is 2.6, cell 3. Clamping as a double keeps a huge value from
            // overflowing the integer, and the negated test sends NaN to 0.
            double k = std::round(double((v - o) * inverse));
            if (!(k > 0)) return int32_t(0);
            return int32_t(std::min(k, double(size - 1)));
        };
        return size_t(axis(p.y, origin().y, zones.height)) * zones.width +
               size_t(axis(p.x, origin().x, zones.width));
    };
    int32_t ra = zones.ids[cell_of(a)];
    if (ra == 0) return true;
    int32_t rb = zones.ids[cell_of(b)];
    if (rb == 0 || rb == ra) return true;
    return impl_->links.count({std::min(ra, rb), std::max(ra, rb)}) != 0;
}

const ZonesMap& WayMap::regions() const
{
    return impl_->regions;
}

bool WayMap::linked(int32_t a, int32_t b) const
{
    return impl_->links.count({std::min(a, b), std::max(a, b)}) != 0;
}

const dyn::GeometryLandscape& WayMap::landscape() const
{
    return *impl_->landscape;
}

dyn::StaticObject& WayMap::landscape_body() const
{
    return *impl_->landscape_body;
}

size_t WayMap::fence_count() const
{
    return impl_->fences.size();
}

// ---- debug drawing ----
uint32_t WayMap::region_colour(int32_t id)
{
    if (id == 0) return 0x20000000u;
    // Brightness follows id mod 4 and hue id mod 7: id 9 gives 127 and blue, 0xFF00007F. Adding
    // the divisor keeps the remainders of negative ids in range.
    uint32_t b = 63 + 64 * uint32_t(((id % 4) + 4) % 4);
    uint32_t r = 0, g = 0, bl = 0;
    switch (((id % 7) + 7) % 7) {
    case 1: g = b; break;
    case 2: bl = b; break;
    case 3: r = g = b; break;
    case 4: r = bl = b; break;
    case 5: g = bl = b; break;
    default: r = b; break;
    }
    return 0xFF000000u | r << 16 | g << 8 | bl;
}

void WayMap::draw_debug()
{
    using platform::Key;
    if (!platform::key_down(Key::ctrl)) return;
    RendererI* r = renderer();
    const ZonesMap& zones = impl_->regions;
    if (platform::key_down(Key::b) && r && !zones.ids.empty()) {
        const int32_t W = width(), H = height();
        const float   c = cell_size();
        auto point = [&](int32_t i, int32_t j) {
            return Vector3(origin().x + float(i) * c, cells()[size_t(j) * W + i].height * c,
                           origin().y + float(j) * c);
        };
        auto colour = [&](int32_t i, int32_t j) { return region_colour(zones.ids[size_t(j) * W + i]); };
        for (int32_t j = 0; j < H; ++j)
            for (int32_t i = 0; i < W; ++i) {
                if (i < W - 1) r->add_line(point(i, j), point(i + 1, j), colour(i, j), colour(i + 1, j), 2.0f, 2.0f);
                if (j < H - 1) r->add_line(point(i, j), point(i, j + 1), colour(i, j), colour(i, j + 1), 2.0f, 2.0f);
            }
    }
    // This holds the calling thread while the key is down; the keys are polled here so that its
    // release is noticed.
    while (platform::key_down(Key::v)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        platform::poll_keys();
    }
}

WayMap* find_way_map(Game& game)
{
    return static_cast<WayMap*>(game.named_object("way_map"));
}

WayMap* load_way_map(const std::string& name)
{
    // The unique_ptr frees the map if loading throws; after the release the caller owns it.
    auto map = std::make_unique<WayMap>();
    map->load_board(name);
    return map.release();
}

}  // namespace orvel::ek
