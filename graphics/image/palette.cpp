/*
 * Holds palette entries as packed pixels of one structure and serves them as words, device
 * entries, converted values or a nearest-colour index. Reads of an entry pass one bounds check,
 * and both the cached table and the colour search convert entry by entry. The table serves one
 * target code at a time, and replacing the entries marks it stale by zeroing its code.
 */
#include "graphics/image/palette.h"

#include <algorithm>
#include <cstring>

#include "graphics/image/pixels.h"

namespace orvel::g {

// ---- Palette::operator= -------------------------------------------------------------------------
Palette& Palette::operator=(const Palette& other)
{
    // Self-assignment would change no entry but would needlessly drop a valid cache.
    if (this == &other) return *this;
    entries = other.entries;
    count = other.count;
    entry_code = other.entry_code;
    cache_code = 0;
    return *this;
}

// ---- Palette::set_argb --------------------------------------------------------------------------
void Palette::set_argb(const std::uint32_t* words, std::uint32_t n)
{
    entries.clear();
    cache_code = 0;
    entries.resize(std::size_t(n) * 4);
    if (n != 0) std::memcpy(entries.data(), words, std::size_t(n) * 4);
    entry_code = pel_rgba8888;
    count = n;
}

// ---- Palette::entry_ ----------------------------------------------------------------------------
const std::uint8_t* Palette::entry_(std::uint32_t i) const
{
    std::size_t size = std::size_t(pixel_size(entry_code));
    // Both the count and the bytes present must cover the entry: with 2-byte entries, i = 3 needs
    // 8 bytes.
    if (i >= count || (std::size_t(i) + 1) * size > entries.size()) return nullptr;
    return entries.data() + std::size_t(i) * size;
}

// ---- Palette::entry_word ------------------------------------------------------------------------
std::uint32_t Palette::entry_word(std::uint32_t i) const
{
    const std::uint8_t* e = entry_(i);
    if (entry_code != pel_rgbx8888 || !e) return 0;
    std::uint32_t word;
    std::memcpy(&word, e, 4);
    return word;
}

// ---- Palette::device_entry ----------------------------------------------------------------------
PaletteEntry Palette::device_entry(std::uint32_t i) const
{
    const std::uint8_t* e = entry_(i);
    if (!e) return {};
    // Entries are stored blue first, so the channels are picked in reverse; the filler byte is not
    // passed on as flags.
    if (entry_code == pel_rgbx8888) return {e[2], e[1], e[0], 0};
    if (entry_code == pel_rgba8888) return {e[2], e[1], e[0], e[3]};
    return {};
}

// ---- Palette::convert_entry ---------------------------------------------------------------------
std::uint32_t Palette::convert_entry(std::uint32_t i, std::int32_t code) const
{
    const std::uint8_t* e = entry_(i);
    if (!e) return 0;
    // The lambda's pixel parameter only selects the structure and is then overwritten with the
    // stored bytes. An entry code that is not direct-colour gives 0.
    return with_structure(entry_code, std::uint32_t(0), [e, code](auto s) {
        std::memcpy(&s, e, sizeof s);
        return convert_pel(&s, code);
    });
}

// ---- Palette::entries_in ------------------------------------------------------------------------
const std::uint8_t* Palette::entries_in(std::int32_t code)
{
    if (cache_code == code && code != 0) return cache.data();
    // The cache counts as invalid while it is rebuilt, so an exception from the allocation cannot
    // leave a partial table marked as usable.
    cache_code = 0;
    std::size_t size = std::size_t(pixel_size(code));
    std::uint32_t n = std::max<std::uint32_t>(count, 256);
    cache.assign(std::size_t(n) * size, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t v = convert_entry(i, code);
        // The low bytes of the value come first in memory, so a 2-byte target keeps exactly its
        // pixel: entry 5 lands at bytes 10 and 11.
        std::memcpy(cache.data() + std::size_t(i) * size, &v, std::min<std::size_t>(size, 4));
    }
    cache_code = code;
    return cache.data();
}

// ---- Palette::nearest ---------------------------------------------------------------------------
std::uint32_t Palette::nearest(std::uint32_t argb) const
{
    auto part = [](std::uint32_t v, int shift) { return std::int32_t(v >> shift & 0xFF); };
    std::uint32_t best = 0;
    // An entry must come closer than this squared distance to be chosen, otherwise index 0 is
    // returned; a difference of 100 in one channel alone already reaches it.
    std::int32_t best_distance = 10000;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t v = convert_entry(i, pel_rgbx8888);
        std::int32_t dr = part(v, 16) - part(argb, 16), dg = part(v, 8) - part(argb, 8),
                     db = part(v, 0) - part(argb, 0);
        std::int32_t d = dr * dr + dg * dg + db * db;
        if (d == 0) return i;
        // The strict comparison keeps the lowest index among equally distant entries.
        if (d < best_distance) best = i, best_distance = d;
    }
    return best;
}

}  // namespace orvel::g
