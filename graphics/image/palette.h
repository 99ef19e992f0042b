// Palettes of eight-bit index images, with their converted-entry cache and nearest-colour search.
#pragma once

#include <cstdint>
#include <vector>

namespace orvel::g {

// A Direct3D palette entry: red, green, blue, flags.
struct PaletteEntry {
    std::uint8_t red = 0, green = 0, blue = 0, flags = 0;
    bool operator==(const PaletteEntry&) const = default;
};

// Invariants: `entries` holds `count` entries of pixel_size(`entry_code`) bytes, each laid out as
// the pixel structure of `entry_code`. `cache` is valid while `cache_code` is non-zero: then it
// holds max(`count`, 256) entries converted to `cache_code`, those from `count` on all 0 bits, so
// that any index byte reads inside it. Changing the entries invalidates the cache.
class Palette {
public:
    Palette() = default;
    Palette(const Palette& other) { *this = other; }
    Palette& operator=(const Palette& other);  // copies entries; the cache starts invalid

    void          set_argb(const std::uint32_t* words, std::uint32_t n);  // n Rgba8888 entries
    std::uint32_t entry_word(std::uint32_t i) const;       // entry i of an Rgbx8888 palette, else 0
    PaletteEntry  device_entry(std::uint32_t i) const;     // for upload to a device palette
    std::uint32_t convert_entry(std::uint32_t i, std::int32_t code) const;  // entry i as a value of code
    const std::uint8_t* entries_in(std::int32_t code);     // all entries converted to code (cached)
    std::uint32_t nearest(std::uint32_t argb) const;       // index of the nearest entry

    std::int32_t              entry_code = 0;
    std::uint32_t             count = 0;
    std::vector<std::uint8_t> entries;
    std::vector<std::uint8_t> cache;
    std::int32_t              cache_code = 0;

private:
    const std::uint8_t* entry_(std::uint32_t i) const;   // null past the last entry
};

}  // namespace orvel::g
