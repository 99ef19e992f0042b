/*
 * Keeps an image's pixels in one memory block and turns a lock into plain pointer arithmetic on
 * it. owns_pixels decides whether the destructor and release free the block or only forget it.
 * allocate makes packed rows, while borrowed memory may have a wider pitch, so code here steps by
 * row_pitch.
 */
#include "graphics/image/image_row.h"

#include <cstring>
#include <limits>
#include <new>

namespace orvel::g {

// ---- ImageRow::ImageRow -------------------------------------------------------------------------
ImageRow::ImageRow(std::int32_t w, std::int32_t h, const PelFmt& format, std::uint8_t* memory, std::int32_t pitch)
    : pixels(memory), row_pitch(pitch)
{
    // owns_pixels keeps its default of false, so the given memory is not freed here.
    width = w;
    height = h;
    fmt = format;
}

// ---- ImageRow::~ImageRow ------------------------------------------------------------------------
ImageRow::~ImageRow()
{
    if (owns_pixels) delete[] pixels;
}

// ---- ImageRow::clone ----------------------------------------------------------------------------
std::unique_ptr<Image> ImageRow::clone()
{
    auto copy = std::make_unique<ImageRow>();
    copy->create(width, height, fmt);
    const std::size_t row_bytes = std::size_t(width) * std::size_t(pixel_size(fmt.code));
    // Rows are copied one at a time because the pitches can differ: 10 pixels of 3 bytes in
    // borrowed memory with pitch 32 become rows of pitch 30. Rows of zero bytes skip the loop.
    for (std::int32_t y = 0; row_bytes != 0 && y < height; ++y)
        std::memcpy(copy->pixels + std::ptrdiff_t(y) * copy->row_pitch, pixels + std::ptrdiff_t(y) * row_pitch, row_bytes);
    // The key is copied after create, whose release would turn it off again. The clip settings are
    // not taken over.
    copy->key_on = key_on;
    copy->key = key;
    copy->key_rgbx = key_rgbx;
    return copy;
}

// ---- ImageRow::allocate -------------------------------------------------------------------------
// A failure leaves the image 0 x 0 without storage, so that nothing later reaches past it.
void ImageRow::allocate()
{
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    const std::int64_t pitch = std::int64_t(width) * pixel_size(fmt.code);
    const std::int64_t bytes = pitch * height;
    try {
        // The signs are tested apart from the product, since two negative sides would multiply to
        // a positive size.
        if (width < 0 || height < 0 || pitch > limit || bytes > limit) throw std::bad_alloc();
        pixels = new std::uint8_t[std::size_t(bytes)];
    } catch (const std::bad_alloc&) {
        width = height = 0;
        row_pitch = 0;
        throw;
    }
    row_pitch = std::int32_t(pitch);
    owns_pixels = true;
}

// ---- ImageRow::release --------------------------------------------------------------------------
void ImageRow::release()
{
    if (owns_pixels) delete[] pixels;
    pixels = nullptr;
    owns_pixels = false;
    key_on = 0;
}

// ---- ImageRow::lock -----------------------------------------------------------------------------
void ImageRow::lock(Lock& lock, const Rect* rect, std::int32_t)
{
    // The rectangle is not cut to the image, so the caller must pass one that lies inside.
    lock.rect = rect ? *rect : Rect(0, 0, width, height);
    lock.pitch = row_pitch;
    // With 3-byte pixels and pitch 30, a rectangle starting at (2, 3) begins 6 + 90 = 96 bytes
    // into the block.
    lock.bits = pixels + std::ptrdiff_t(lock.rect.left) * pixel_size(fmt.code) +
                std::ptrdiff_t(lock.rect.top) * row_pitch;
}

// ---- ImageRow::unlock ---------------------------------------------------------------------------
void ImageRow::unlock(Lock&) {}

}  // namespace orvel::g
