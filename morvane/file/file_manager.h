#pragma once
// FileManager: every file is opened by name through it. It asks an ordered
// list of devices in turn; the search path gives, for each folder, a folder
// device and behind it one device over the ".zem" archives in that folder.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "morvane/core/object_manager.h"
#include "morvane/file/file_device.h"

class FileManager : public ObjectManager {
public:
    FileManager() = default;

    String className() const override { return String("FileManager"); }
    // Mounts the current folder (an empty search path).
    bool create() override;
    void destroy() override {}

    // Takes one reference; a null device is ignored.
    virtual void addDevice(FileDevice* device);
    // Drops every entry of the device and releases its references.
    virtual void removeDevice(FileDevice* device);
    virtual void getDevices(std::vector<FileDevice*>& out) const;

    // The first device that serves the (normalised) name answers; a new File
    // with one reference for the caller, or null.
    File* open(const String& name, uint32_t flags);
    bool remove(const String& name);
    // Renames a file within its folder on the first writable device that
    // serves both names, replacing a file of the new name at once (saves
    // write a temporary file and rename it over the old one). False for
    // names in different folders or outside the search path and the user
    // folder.
    bool rename(const String& from, const String& to);
    // How a save by rename ended.
    enum class SaveResult { saved, notOpened, notWritten };
    // Every save that replaces a file goes this way, so that neither a
    // failure part way nor a power cut can leave a damaged target: `write`
    // fills a temporary file beside the target (its name + ".tmp"), which is
    // finished (flushed, synced to disk, closed, each result checked) and
    // renamed over the target, whose folder is then synced. Unless all of
    // it succeeded the temporary file is removed and the target stays as it
    // was. With makeFolder, a temporary file that does not open gets the
    // target's folder made and one more try.
    SaveResult saveByRename(const String& target, const std::function<bool(File&)>& write, bool makeFolder = false);
    // The system's error number of the last saveByRename that failed (0 when
    // none was known): what a failed save tells the player it met.
    int lastSaveError() const { return saveError_; }
    bool stat(const String& name, FileStat& out);
    bool makeDirectory(const String& name);
    bool exists(const String& name);
    // Every device adds what it lists; true if at least one listed the folder.
    bool getFolder(const String& folder, FolderInfo& out);
    // The absolute name: the first device that resolves it as an existing
    // name, else the first that resolves it at all, else the name itself.
    String resolve(const String& name);
    // The part of the resolved name after the first device root it lies
    // under, or the name unchanged.
    String makeRelative(const String& name);

    // "\" becomes "/", except a leading "\\" pair.
    static String normalizePath(const String& name);
    // A name as the player knows the place, for messages: a drive name
    // ("/c:/editor/triggers/mine.trg") by the host path it stands for, the
    // home folder written "~"; any other name unchanged.
    static String shownPath(const String& name);
    // Folder before the last separator, extension after the last "." of the
    // base name; any pointer may be null. See the .cpp for what is left as it
    // was.
    static void splitPath(const String& path, String* folder, String* base, String* extension);
    static String joinPath(const String& folder, const String& base, const String& extension);
    // True for a name that stays inside the folder it is looked up in: not
    // empty, no leading "/" or "\", no ".." element, no drive or other ":",
    // no NUL. Names taken from data files, saved games or peers must pass it
    // before they are opened.
    static bool isDataName(const String& name);

    // ";"-separated folders; an empty text stands for the current folder.
    void setSearchPath(const String& text);
    const String& searchPath() const { return searchPath_; }
    const std::vector<String>& folders() const { return folders_; }

    // Appends a folder device over the current folder.
    bool addCurrentDirectory();

private:
    int saveError_ = 0;
    void mount();
    FileDevice* device(size_t i) const { return static_cast<FileDevice*>(objects_[i]); }

    String searchPath_;
    std::vector<String> folders_;
};

extern FileManager fileManager;
