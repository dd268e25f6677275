#include "tools/demo_data/sheets.h"

#include <filesystem>
#include <fstream>

namespace demo_data {

bool writeSheets(const std::string& coreFolder, const std::string& sheetsFolder,
                 const std::vector<std::string>& families, std::string* why) {
    (void)coreFolder;
    (void)families;
    std::error_code ec;
    std::filesystem::create_directories(sheetsFolder, ec);
    std::ofstream index(std::filesystem::path(sheetsFolder) / "index.html", std::ios::binary | std::ios::trunc);
    index << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>zem demo data</title></head>\n"
             "<body><h1>zem demo data: contact sheets</h1>\n</body></html>\n";
    index.close();
    if (!index) {
        if (why) *why = "cannot write " + sheetsFolder + "/index.html";
        return false;
    }
    return true;
}

}  // namespace demo_data
