#pragma once
// The demo data set in tests: the build's set (written by the target
// demo_data into <build>/data) mounted as the only search folder with a
// temporary user folder, or generate() writing only the families a test
// needs into its own folder.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "morvane/file/file_manager.h"
#include "morvane/file/win32/win32_file_dev.h"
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

// The set's folder device seen read-only: every read goes through, every
// write, removal, rename or new folder inside the set is refused, so no
// test can change the build's set under the next one. Names in the user
// folder ("/c:/...") stay writable, as on every folder device.
class ReadOnlyFolder : public FileDevice {
public:
    explicit ReadOnlyFolder(Win32FileDevice* inner) : inner_(inner) { inner_->addRef(); }
    ~ReadOnlyFolder() override { inner_->release(); }
    String className() const override { return String("ReadOnlyFolder"); }

    File* open(const String& name, uint32_t flags) override {
        if ((flags & (FILE_WRITE | FILE_APPEND)) && !userName(name)) return nullptr;
        return inner_->open(name, flags);
    }
    bool remove(const String& name) override { return userName(name) && inner_->remove(name); }
    bool rename(const String& from, const String& to) override {
        return userName(from) && userName(to) && inner_->rename(from, to);
    }
    bool stat(const String& name, FileStat& out) override { return inner_->stat(name, out); }
    bool makeDirectory(const String& name) override { return userName(name) && inner_->makeDirectory(name); }
    bool removeDirectory(const String& name) override { return userName(name) && inner_->removeDirectory(name); }
    bool getFolder(const String& folder, FolderInfo& out, const String& pattern) override {
        return inner_->getFolder(folder, out, pattern);
    }
    bool resolve(const String& name, String& out, bool mustExist) override {
        return inner_->resolve(name, out, mustExist);
    }
    bool exists(const String& name) override { return inner_->exists(name); }

private:
    // The device resolves a user-folder name to "/" + a drive path ("/c:/x").
    bool userName(const String& name) {
        String full;
        if (!inner_->resolve(name, full, false)) return false;
        return full.length() >= 3 && full[2] == ':';
    }
    Win32FileDevice* inner_;
};

// Puts the search path's last folder device (the set's) behind a
// ReadOnlyFolder, keeping the devices' order.
inline void mountReadOnly() {
    std::vector<FileDevice*> devices;
    fileManager.getDevices(devices);
    std::vector<RefPtr<FileDevice>> kept;
    size_t last = devices.size();
    for (size_t i = 0; i < devices.size(); ++i) {
        devices[i]->addRef();
        kept.emplace_back(devices[i]);
        if (dynamic_cast<Win32FileDevice*>(devices[i])) last = i;
    }
    for (FileDevice* d : devices) fileManager.removeDevice(d);
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i != last) {
            fileManager.addDevice(kept[i].get());
            continue;
        }
        RefPtr<FileDevice> guard(new ReadOnlyFolder(static_cast<Win32FileDevice*>(kept[i].get())));
        fileManager.addDevice(guard.get());
    }
}

// The search path is the folders given (searched first) and then the set,
// read-only; "/c:/" is a temporary user folder. Both are put back when it
// goes.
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
    void mount() const {
        fileManager.setSearchPath(String(path_.c_str()));
        mountReadOnly();
    }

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

// The families' files of the build's set (by its families.txt) copied into
// folder/core, the same bytes generate() would write there at a fraction of
// the time under the sanitizers; generated when the build has no set or its
// list lacks one of the families.
inline demo_data::RunReport familiesOfSet(const std::string& folder, const std::vector<std::string>& families) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::vector<bool> seen(families.size(), false);
    if (haveSet()) {
        std::istringstream list(readText(setFolder() + "/families.txt"));
        std::string family, name;
        while (list >> family >> name)
            for (size_t i = 0; i < families.size(); ++i)
                if (families[i] == family) {
                    seen[i] = true;
                    names.push_back(name);
                }
    }
    if (names.empty() || std::find(seen.begin(), seen.end(), false) != seen.end()) return generate(folder, families);
    demo_data::RunReport report;
    std::error_code error;
    for (const std::string& name : names) {
        // A name of the list stays inside the set and the test's folder.
        if (name.front() == '/' || name.find("..") != std::string::npos) {
            report.error = "families.txt: not a name inside the set: " + name;
            return report;
        }
        const fs::path to = fs::path(folder) / "core" / name;
        fs::create_directories(to.parent_path(), error);
        if (!error) fs::copy_file(fs::path(coreFolder()) / name, to, fs::copy_options::overwrite_existing, error);
        if (error) {
            report.error = "copying " + name + " from the build's set: " + error.message();
            return report;
        }
    }
    report.ok = true;
    return report;
}

// The whole set in `folder`, a test's own to change: the build's set copied
// (its `parts`, e.g. "core" and "sheets"), or generated there when the build
// has none. Every test process that needs a whole set of its own would
// otherwise run the generator, a minute under the sanitizers; scripts/test
// writes the build's set before it runs any test, so the copy is current.
inline demo_data::RunReport wholeSet(const std::string& folder, const std::vector<std::string>& parts = {"core"},
                                     bool sheets = false) {
    if (haveSet()) {
        std::error_code error;
        for (const std::string& part : parts) {
            std::filesystem::copy(setFolder() + "/" + part, folder + "/" + part,
                                  std::filesystem::copy_options::recursive, error);
            if (error) break;
        }
        demo_data::RunReport report;
        report.ok = !error;
        if (error) report.error = "copying the build's set: " + error.message();
        return report;
    }
    demo_data::Options o;
    o.out = folder;
    o.jobs = 2;
    o.sheets = sheets;
    std::ostringstream log;
    return demo_data::generate(o, log);
}

}  // namespace demo_data_test
