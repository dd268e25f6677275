#pragma once
// The pixel work of the movie library stand-in, apart from decoding so that
// it can be tested and measured on its own: copying a decoded picture into
// screen memory of one of the three surface types, and finding what changed
// between two pictures.
//
// Pictures are width × height words 0xAARRGGBB, rows packed. Copies are
// clipped to the destination; the 16-bit types keep the top bits of each
// channel, the rule of the engine's own pixel formats.
#include <cstdint>

#include "platform/movie/movie_library.h"

namespace platform {

// Copies the picture to (x, y) of a destination of destWidth × destHeight
// pixels whose rows are `pitch` bytes apart; what falls outside it is left
// out. False (nothing written) for an unknown type, a null destination or a
// pitch narrower than destWidth pixels.
bool copyPicture(const uint32_t* picture, uint32_t width, uint32_t height, void* dest, int32_t pitch,
                 uint32_t destWidth, uint32_t destHeight, int32_t x, int32_t y, uint32_t type);

// At most maxRects (1..) rectangles that together cover every pixel where the
// two pictures differ, and little else; the count. The pictures are
// compared in tiles of 16 × 16 pixels; each changed tile is cut down to the
// bounding box of its changed pixels, neighbouring tiles are joined, and
// when more rectangles remain than allowed the closest are merged.
int32_t changedRects(const uint32_t* before, const uint32_t* after, uint32_t width, uint32_t height, BinkRect* out,
                     int32_t maxRects);

}  // namespace platform
