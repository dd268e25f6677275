#pragma once
// The demo data set in tests: the build's set (written by the target
// demo_data into <build>/data) mounted as the only search folder with a
// temporary user folder, or generate() writing only the families a test
// needs into its own folder.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "morvane/file/file_manager.h"
#include "support/temp_folder.h"
#include "tools/demo_data/generator.h"

// The build's set folder (support/demo_data_dir.cpp.in).
std::string demoDataBuildDir();

namespace demo_data_test {

inline std::string setFolder() { return demoDataBuildDir(); }
inline std::string coreFolder() { return setFolder() + "/core"; }
inline bool haveSet() { return std::filesystem::exists(setFolder() + "/manifest.txt"); }
inline std::string missingSet() {
    return "no demo data set in " + setFolder() + ": build the target demo_data first (ninja -C <build> demo_data)";
}

// The files of a set's manifest: name, size and CRC-32 a line.
inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The search path is the folders given (searched first) and then the set;
// "/c:/" is a temporary user folder. Both are put back when it goes.
class MountedSet {
public:
    explicit MountedSet(const std::vector<std::string>& before = {}, const std::string& core = coreFolder())
        : wasCreated_(fileManager.isCreated()) {
        const char* old = std::getenv("ZEM_USER_DIR");
        hadUser_ = old != nullptr;
        if (old) oldUser_ = old;
        setenv("ZEM_USER_DIR", user.path().c_str(), 1);
        for (const std::string& f : before) path_ += f + ";";
        path_ += core;
        fileManager.setCreated(true);
        mount();
    }
    ~MountedSet() {
        fileManager.setSearchPath(String());
        fileManager.setCreated(wasCreated_);
        if (hadUser_)
            setenv("ZEM_USER_DIR", oldUser_.c_str(), 1);
        else
            unsetenv("ZEM_USER_DIR");
    }
    MountedSet(const MountedSet&) = delete;
    MountedSet& operator=(const MountedSet&) = delete;

    // Mounts the search path again (after code that set its own).
    void mount() const { fileManager.setSearchPath(String(path_.c_str())); }

    TempFolder user{"zem-user"};

private:
    std::string path_;
    bool wasCreated_;
    bool hadUser_ = false;
    std::string oldUser_;
};

// Generates the families (all for an empty list) into folder, without
// sheets.
inline demo_data::RunReport generate(const std::string& folder, const std::vector<std::string>& families,
                                     int32_t jobs = 1) {
    demo_data::Options o;
    o.out = folder;
    o.only = families;
    o.jobs = jobs;
    o.sheets = false;
    std::ostringstream log;
    return demo_data::generate(o, log);
}

}  // namespace demo_data_test
