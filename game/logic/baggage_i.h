// The game core's view of a baggage: a grid of cells that takes items, made through a hook that
// the world objects set (a plain grid of one item per cell until then).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/shared_ptr.h"
#include "foundation/io/object.h"

namespace orvel::ek {

class BaggageI {
public:
    virtual ~BaggageI() = default;

    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual bool    flag() const = 0;   // read by the inventory view (set for shop shelves)
    virtual void    set_flag(bool flag) = 0;

    // Offers the item; true when it was placed (the baggage then holds it).
    virtual bool put(const SharedPtr<io::Object>& item) = 0;
    virtual void clear() = 0;   // every placed item goes
    virtual std::vector<SharedPtr<io::Object>> items() const = 0;   // in the order they came

    // A stream failure raises under the stream's exception mask; a failed load keeps the items
    // read before the damage.
    virtual void save(io::OStream& stream) = 0;
    virtual void load(io::IStream& stream) = 0;
};

// The default size of a baggage made without one.
inline constexpr int32_t baggage_default_width = 8;
inline constexpr int32_t baggage_default_height = 4;

using BaggageMaker = std::unique_ptr<BaggageI> (*)(int32_t width, int32_t height);
// The previous maker; none restores the plain grid.
BaggageMaker set_baggage_maker(BaggageMaker maker);
std::unique_ptr<BaggageI> make_baggage(int32_t width = baggage_default_width,
                                       int32_t height = baggage_default_height);

}  // namespace orvel::ek
