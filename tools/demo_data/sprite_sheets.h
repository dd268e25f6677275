#pragma once
// The contact sheets of the world's sprites: every sprite file of the set
// read back through the engine's sprite reader, each sequence a strip per
// direction with the events its program raises marked under the frames
// (footfalls yellow, release red, hit blue, grab green).
#include <string>
#include <vector>

#include "tools/demo_data/gui_sheets.h"

namespace demo_data {

// Sheets of every ".spr" file under coreFolder/sprites into sheetsFolder,
// and of the named characters' portraits.
bool drawSpriteSheets(const std::string& coreFolder, const std::string& sheetsFolder, std::vector<SheetInfo>& out,
                      std::string* why);

}  // namespace demo_data
