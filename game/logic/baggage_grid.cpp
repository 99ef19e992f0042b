// The plain grid baggage: one item per cell, items kept in the order they came.
// | byte version 0 | int32 width | int32 height | byte flag | int32 count | count x shared handle |
#include <vector>

#include "foundation/io/object_record.h"
#include "game/logic/baggage_i.h"
#include "game/logic/stream_counts.h"

namespace orvel::ek {
namespace {

// Width and height serve only as a capacity, since items have no position: an 8 by 4 grid takes 32
// items and refuses the next. items_ holds no empty handles, because put refuses them and load
// skips them.
class GridBaggage : public BaggageI {
public:
    GridBaggage(int32_t width, int32_t height) : width_(width), height_(height) {}

    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    bool    flag() const override { return flag_; }
    void    set_flag(bool flag) override { flag_ = flag; }

    bool put(const SharedPtr<io::Object>& item) override
    {
        // The product is formed in 64 bits so that large sizes cannot overflow; a zero area
        // refuses every item.
        if (!item || int64_t(items_.size()) >= int64_t(width_) * height_) return false;
        items_.push_back(item);
        return true;
    }
    void clear() override { items_.clear(); }
    // The list is a copy, so a caller may put or clear while walking it; the handles still share
    // the items.
    std::vector<SharedPtr<io::Object>> items() const override { return items_; }

    void save(io::OStream& stream) override
    {
        stream.write_int8(0);
        stream.write_int32(width_);
        stream.write_int32(height_);
        stream.write_bool(flag_);
        stream.write_int32(int32_t(items_.size()));
        for (const auto& item : items_) {
            // Stops at the first failure on streams that do not throw.
            if (stream.fail()) break;
            io::write_shared(stream, item);
        }
    }
    void load(io::IStream& stream) override
    {
        // The old items go before anything is read, so they are lost even when the load fails at
        // once.
        items_.clear();
        int8_t  version = 0;
        int32_t width = 0, height = 0, count = 0;
        bool    flag = false;
        stream.read_int8(version);
        stream.read_int32(width);
        stream.read_int32(height);
        stream.read_bool(flag);
        // Size and flag are read into locals and taken together, so a failure up to here leaves
        // the old ones in place.
        if (stream.fail()) return;
        width_ = width;
        height_ = height;
        flag_ = flag;
        // A refused count leaves the new size and flag with no items.
        if (!read_count(stream, count, 8, false)) return;
        for (int32_t i = 0; i < count; ++i) {
            SharedPtr<io::Object> item;
            io::read_shared(stream, item);
            if (stream.fail()) return;
            if (item) items_.push_back(item);
        }
    }

private:
    int32_t                            width_, height_;
    bool                               flag_ = false;
    std::vector<SharedPtr<io::Object>> items_;
};

std::unique_ptr<BaggageI> make_grid_(int32_t width, int32_t height)
{
    return std::make_unique<GridBaggage>(width, height);
}

BaggageMaker g_maker = make_grid_;

}  // namespace

BaggageMaker set_baggage_maker(BaggageMaker maker)
{
    BaggageMaker previous = g_maker;
    // Null becomes the plain grid here, so g_maker is never null and make_baggage calls it
    // unchecked.
    g_maker = maker ? maker : make_grid_;
    return previous;
}

std::unique_ptr<BaggageI> make_baggage(int32_t width, int32_t height) { return g_maker(width, height); }

}  // namespace orvel::ek
