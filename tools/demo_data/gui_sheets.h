#pragma once
// The contact sheets of the front end's families: every picture of each
// screen with its name, the fonts, the cursors and the intro's frames, all
// read back from the written set through the engine's readers (the picture
// cache, the font manager, the movie library) and drawn with its blitters.
#include <cstdint>
#include <string>
#include <vector>

namespace demo_data {

struct SheetInfo {
    std::string file;   // under the sheets folder
    std::string title;  // what it shows
    int32_t width = 0, height = 0;
    // The set's names it shows (artwork, font sheets, cursor keys).
    std::vector<std::string> names;
};

// Draws the sheets from the set in coreFolder into sheetsFolder and appends
// what each shows. False with why filled when a file does not read back or
// a sheet cannot be written.
bool drawGuiSheets(const std::string& coreFolder, const std::string& sheetsFolder, std::vector<SheetInfo>& out,
                   std::string* why);

// index.html listing the sheets: plain HTML, no script.
std::string sheetIndex(const std::vector<SheetInfo>& sheets);

}  // namespace demo_data
