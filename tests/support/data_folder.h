#pragma once
// The file manager searching a scratch folder for the life of the object, so
// that tests can write the data files a reader opens by name.
#include <filesystem>
#include <string>

#include "morvane/file/file_manager.h"
#include "support/temp_folder.h"

class DataFolder {
public:
    DataFolder() : wasCreated_(fileManager.isCreated()) {
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(folder.path().c_str()));
    }
    ~DataFolder() {
        fileManager.setSearchPath(String());
        fileManager.setCreated(wasCreated_);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    void write(const std::string& name, const std::string& bytes) const { folder.write(name, bytes); }
    void remove(const std::string& name) const { std::filesystem::remove(folder / name); }

    TempFolder folder;

private:
    bool wasCreated_;
};
