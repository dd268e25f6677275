/*
 * Runs the GUI, sprite and mission sheet drawers in turn, gathers their entries in one list and
 * writes index.html from it. A drawer that fails ends the run before the index is written, so a
 * new index appears only after the drawers that ran have succeeded.
 */
#include "tools/demo_data/sheets.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tools/demo_data/gui_sheets.h"
#include "tools/demo_data/mission_sheets.h"
#include "tools/demo_data/sprite_sheets.h"

namespace demo_data {

bool writeSheets(const std::string& coreFolder, const std::string& sheetsFolder,
                 const std::vector<std::string>& families, std::string* why) {
    std::error_code ec;
    std::filesystem::create_directories(sheetsFolder, ec);
    // The front end's sheets need its four families (fonts label the rest).
    auto has = [&families](const char* name) {
        // An empty list stands for all families.
        return families.empty() || std::find(families.begin(), families.end(), name) != families.end();
    };
    std::vector<SheetInfo> sheets;
    if (has("art") && has("fonts") && has("cursors") && has("media") &&
        !drawGuiSheets(coreFolder, sheetsFolder, sheets, why))
        return false;
    // The world's sprites, whichever families wrote them.
    if (!drawSpriteSheets(coreFolder, sheetsFolder, sheets, why)) return false;
    if (has("missions") && !drawMissionSheets(coreFolder, sheetsFolder, sheets, why)) return false;
    std::ofstream index(std::filesystem::path(sheetsFolder) / "index.html", std::ios::binary | std::ios::trunc);
    index << sheetIndex(sheets);
    index.close();
    // One check after close() covers opening, writing and flushing.
    if (!index) {
        if (why) *why = "cannot write " + sheetsFolder + "/index.html";
        return false;
    }
    return true;
}

}  // namespace demo_data
