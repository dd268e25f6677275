#pragma once
// The pixel work of the movie library stand-in, apart from decoding so that
// it can be tested and measured on its own: copying a decoded picture into
// screen memory of one of the three surface types, and finding what changed
// between two pictures.
//
// Copies are clipped to the destination; the 16-bit types keep the top bits
// of each channel, the rule of the engine's own pixel formats.
#include <cstddef>
#include <cstdint>

#include "platform/movie/movie_library.h"

namespace platform {

// A picture in memory: rows of 0xAARRGGBB words `stride` words apart. The
// block and every row start on 64 bytes, and rows are padded to 64 bytes,
// so that vector code (the scaler's among it) may write whole vectors past
// a row's last pixel.
class MoviePicture {
public:
    MoviePicture() = default;
    // Every pixel `fill`; an empty picture when memory runs out.
    MoviePicture(uint32_t width, uint32_t height, uint32_t fill);
    ~MoviePicture();
    MoviePicture(MoviePicture&& other) noexcept { swap(other); }
    MoviePicture& operator=(MoviePicture&& other) noexcept {
        swap(other);
        return *this;
    }
    MoviePicture(const MoviePicture&) = delete;
    MoviePicture& operator=(const MoviePicture&) = delete;
    void swap(MoviePicture& other) noexcept;

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    size_t stride() const { return stride_; }
    bool empty() const { return !pixels_; }
    uint32_t* row(uint32_t y) { return pixels_ + size_t(y) * stride_; }
    const uint32_t* row(uint32_t y) const { return pixels_ + size_t(y) * stride_; }

private:
    uint32_t* pixels_ = nullptr;
    uint32_t width_ = 0, height_ = 0;
    size_t stride_ = 0;
};

// Copies the picture to (x, y) of a destination of destWidth × destHeight
// pixels whose rows are `pitch` bytes apart; what falls outside it is left
// out. False (nothing written) for an unknown type, a null destination or a
// pitch narrower than destWidth pixels.
bool copyPicture(const MoviePicture& picture, void* dest, int32_t pitch, uint32_t destWidth, uint32_t destHeight,
                 int32_t x, int32_t y, uint32_t type);

// At most maxRects (1..) rectangles that together cover every pixel where the
// two pictures (of one size) differ, and little else; the count. The
// pictures are compared in tiles of 16 × 16 pixels; each changed tile is cut
// down to the bounding box of its changed pixels, neighbouring tiles are
// joined, and when more rectangles remain than allowed the closest are
// merged.
int32_t changedRects(const MoviePicture& before, const MoviePicture& after, BinkRect* out, int32_t maxRects);

}  // namespace platform
