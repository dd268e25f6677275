#pragma once
// PNG files through libpng: the engine reads PNG but has no writer. Fixed
// compression level and filter, no time or text chunks, so the same picture
// always gives the same bytes.
#include <string>

class Image;

namespace demo_data {

// 8-bit RGBA, straight alpha, rows top to bottom. Empty when the picture has
// no pixels or encoding fails.
std::string encodePng(Image* picture);

}  // namespace demo_data
