#pragma once
// A scratch data folder the file manager searches for the life of the
// object, for benchmarks that write the sprites and files their scenes open
// by name. A folder of its own under the system's temporary folder, so runs
// side by side never share files; removed with everything in it at the end.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "morvane/file/file_manager.h"
#include "tests/support/temp_folder.h"

namespace bench {

class ScratchData {
public:
    explicit ScratchData(const char* prefix) : folder_(prefix) {
        if (folder_.path().empty()) {
            std::fprintf(stderr, "cannot make a scratch folder for %s\n", prefix);
            std::exit(1);
        }
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(folder_.path().c_str()));
    }
    ~ScratchData() { fileManager.setSearchPath(String()); }
    ScratchData(const ScratchData&) = delete;
    ScratchData& operator=(const ScratchData&) = delete;

    const std::string& path() const { return folder_.path(); }
    // Writes a file below the folder, making its folders.
    void write(const std::string& name, const std::string& bytes) const { folder_.write(name, bytes); }

private:
    TempFolder folder_;
};

}  // namespace bench
