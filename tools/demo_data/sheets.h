#pragma once
// Contact sheets: PNG pictures drawn from the written set read back through
// the engine's readers, and an index.html listing them.
#include <string>
#include <vector>

namespace demo_data {

// Draws the sheets of the families generated from the set in coreFolder
// into sheetsFolder (made when missing). False with why filled on a failure.
bool writeSheets(const std::string& coreFolder, const std::string& sheetsFolder,
                 const std::vector<std::string>& families, std::string* why);

}  // namespace demo_data
