// An image whose pixels lie in one block of memory, owned or borrowed.
#pragma once

#include <cstdint>

#include "graphics/image/image.h"

namespace orvel::g {

// Row y starts at pixels + y * row_pitch. Storage it allocates itself is packed (row_pitch =
// width * pixel size) and owned; memory handed to the constructor stays the caller's. The mode of
// a lock is not consulted. Releasing the storage also turns the colour key off.
class ImageRow : public Image {
public:
    ImageRow() = default;
    ImageRow(std::int32_t width, std::int32_t height, const PelFmt& fmt, std::uint8_t* memory,
             std::int32_t pitch);   // borrowed memory
    ~ImageRow() override;

    std::unique_ptr<Image> clone() override;   // every pixel copied; the colour key taken over
    void allocate() override;   // std::bad_alloc for negative sizes or blocks over 2^31 - 1 bytes
    void release() override;
    void lock(Lock& lock, const Rect* rect, std::int32_t mode) override;
    void unlock(Lock& lock) override;

    std::uint8_t* pixels = nullptr;
    std::int32_t  row_pitch = 0;
    bool          owns_pixels = false;
};

}  // namespace orvel::g
