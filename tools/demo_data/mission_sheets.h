#pragma once
// The missions' sheets: each mission read back with World::loadFile, its
// whole map drawn by the map's whole-map picture (a JPEG), its minimap with
// the objectives marked, and a text sheet of its triggers (the
// description line of each trigger, condition and action) and its texts;
// the campaign's map picture with its missions.
#include <string>
#include <vector>

#include "tools/demo_data/gui_sheets.h"

namespace demo_data {

// Nothing when the set in coreFolder has no missions.
bool drawMissionSheets(const std::string& coreFolder, const std::string& sheetsFolder, std::vector<SheetInfo>& out,
                       std::string* why);

}  // namespace demo_data
