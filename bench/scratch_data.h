#pragma once
// A scratch data folder the file manager searches for the life of the
// object, for benchmarks that write the sprites and files their scenes open
// by name. Removed with everything in it at the end.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "morvane/file/file_manager.h"

namespace bench {

class ScratchData {
public:
    explicit ScratchData(const char* prefix) {
        std::string pattern = std::filesystem::temp_directory_path() / (std::string(prefix) + "_XXXXXX");
        folder_ = mkdtemp(pattern.data());
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(folder_.c_str()));
    }
    ~ScratchData() {
        fileManager.setSearchPath(String());
        std::filesystem::remove_all(folder_);
    }
    ScratchData(const ScratchData&) = delete;
    ScratchData& operator=(const ScratchData&) = delete;

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }

private:
    std::filesystem::path folder_;
};

}  // namespace bench
