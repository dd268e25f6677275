#pragma once
// What the data generators in tools/ share: writing a file under a folder
// (making its folders) and taking the bytes an engine writer left in a
// StringFile.
#include <filesystem>
#include <fstream>
#include <string>

#include "morvane/file/string_file.h"

namespace tool_files {

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string bytesOf(StringFile* file) { return std::string(file->str().data(), file->str().length()); }

}  // namespace tool_files
