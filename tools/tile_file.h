#pragma once
// The one writer of ".til" files for the generators and tests: a tile's
// "<tile>" record followed by its "<tiledata>" record, as the engine's own
// writers lay them out, and tile data built from pictures and a palette.
#include <string>
#include <vector>

#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"
#include "morvane/map/tile.h"
#include "tools/tool_files.h"

namespace tile_file {

// Tile data holding the pictures, each at its offset (one with no offset
// given sits at (0, 0)), and a palette of the colours.
inline RefPtr<TileData> tileData(const std::vector<ImageZAR*>& images, const std::vector<Point>& offsets,
                                 const std::vector<Color>& colours) {
    RefPtr<TileData> data(new TileData());
    for (size_t i = 0; i < images.size(); ++i) data->addImage(images[i], i < offsets.size() ? offsets[i] : Point{});
    RefPtr<Palette> palette(new Palette);
    palette->setColors(colours);
    data->setPalette(palette.get());
    return data;
}

// The bytes of a ".til" file of the tile and its data.
inline std::string bytes(const Tile& tile, const TileData& data) {
    RefPtr<StringFile> file(new StringFile);
    {
        BOStream out(file.get());
        tile.write(out);
        data.write(out);
    }
    return tool_files::bytesOf(file.get());
}

}  // namespace tile_file
