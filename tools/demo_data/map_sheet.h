#pragma once
// The mock map sheet: a room of the set's tiles with every body standing in
// its eight directions, drawn by the map's render passes.
#include <string>
#include <vector>

#include "tools/demo_data/gui_sheets.h"

namespace demo_data {

// Writes "mock_map.png" into sheetsFolder and appends its entry; nothing
// when the set in coreFolder lacks the tiles or the bodies.
bool drawMockMap(const std::string& coreFolder, const std::string& sheetsFolder, std::vector<SheetInfo>& out,
                 std::string* why);

// Writes "tiles.png": every tile of the set placed on the map and drawn by
// its render passes; nothing when the set lacks the tiles.
bool drawTileSheet(const std::string& coreFolder, const std::string& sheetsFolder, std::vector<SheetInfo>& out,
                   std::string* why);

}  // namespace demo_data
