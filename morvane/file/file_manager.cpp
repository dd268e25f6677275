/*
 * Serves file operations from a list of devices: lookups such as open and stat return the first
 * device's success, while a folder listing gathers from each. setSearchPath cuts its text into
 * folders and mount rebuilds the list from them, adding a folder device and then one device for
 * that folder's archives. Saving goes through a temporary file, and the path helpers work on text
 * alone, apart from those that ask the devices or the platform.
 */
#include "morvane/file/file_manager.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "morvane/core/log.h"
#include "morvane/file/win32/win32_file_dev.h"
#include "morvane/file/zip_file_dev.h"
#include "platform/file_system.h"

FileManager fileManager;

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool endsInSeparator(const String& s) { return !s.isEmpty() && isSeparator(s[s.length() - 1]); }

}  // namespace

bool FileManager::create() {
    // An empty search path still mounts one folder, the current directory.
    setSearchPath(String());
    return true;
}

void FileManager::addDevice(FileDevice* device) { addObject(device); }

void FileManager::removeDevice(FileDevice* device) {
    if (!device) return;
    // Repeats until removeObject reports nothing removed, so a device added twice leaves no entry
    // behind.
    while (removeObject(device)) {
    }
}

void FileManager::getDevices(std::vector<FileDevice*>& out) const {
    for (size_t i = 0; i < objects_.size(); ++i) out.push_back(device(i));
}

File* FileManager::open(const String& name, uint32_t flags) {
    String n = normalizePath(name);
    for (size_t i = 0; i < objects_.size(); ++i)
        if (File* f = device(i)->open(n, flags)) return f;
    return nullptr;
}

bool FileManager::remove(const String& name) {
    String n = normalizePath(name);
    for (size_t i = 0; i < objects_.size(); ++i)
        if (device(i)->remove(n)) return true;
    return false;
}

bool FileManager::rename(const String& from, const String& to) {
    const String a = normalizePath(from), b = normalizePath(to);
    for (size_t i = 0; i < objects_.size(); ++i)
        if (device(i)->rename(a, b)) return true;
    return false;
}

// Writes to target plus ".tmp" and renames it over the target only once finish has returned 0, so
// a failed write never touches the old target. saveError_ keeps the errno of the first step that
// failed.
FileManager::SaveResult FileManager::saveByRename(const String& target, const std::function<bool(File&)>& write,
                                                  bool makeFolder) {
    const String temporary = target + ".tmp";
    // Cleared so that an open refused without setting errno does not report an older error.
    errno = 0;
    File* file = open(temporary, FILE_WRITE);
    // The folder is made only after a first open failed. makeDirectory's result is not needed, as
    // the second open tells.
    if (!file && makeFolder) {
        String folder;
        splitPath(target, &folder, nullptr, nullptr);
        if (!folder.isEmpty()) makeDirectory(folder);
        file = open(temporary, FILE_WRITE);
    }
    if (!file) {
        saveError_ = errno;
        return SaveResult::notOpened;
    }
    bool ok = write(*file);
    if (!ok) saveError_ = errno;
    // finish stands first in the test so that it runs even after a failed write; ok then keeps its
    // errno from replacing the earlier one.
    if (file->finish() != 0 && ok) {
        ok = false;
        saveError_ = errno;
    }
    file->release();
    if (ok && rename(temporary, target)) return SaveResult::saved;
    if (ok) saveError_ = errno;
    // saveError_ is already taken here, as remove may change errno.
    remove(temporary);
    return SaveResult::notWritten;
}

bool FileManager::stat(const String& name, FileStat& out) {
    String n = normalizePath(name);
    for (size_t i = 0; i < objects_.size(); ++i)
        if (device(i)->stat(n, out)) return true;
    return false;
}

bool FileManager::makeDirectory(const String& name) {
    String n = normalizePath(name);
    for (size_t i = 0; i < objects_.size(); ++i)
        if (device(i)->makeDirectory(n)) return true;
    return false;
}

bool FileManager::exists(const String& name) {
    String n = normalizePath(name);
    for (size_t i = 0; i < objects_.size(); ++i)
        if (device(i)->exists(n)) return true;
    return false;
}

bool FileManager::getFolder(const String& folder, FolderInfo& out) {
    String n = normalizePath(folder);
    bool listed = false;
    for (size_t i = 0; i < objects_.size(); ++i)
        if (device(i)->getFolder(n, out, String())) listed = true;
    return listed;
}

// Two passes, so that a later device where the name exists wins over an earlier one that could
// only place it. The name goes to the devices as given, without normalizePath.
String FileManager::resolve(const String& name) {
    String out;
    for (size_t i = 0; i < objects_.size(); ++i)
        if (device(i)->resolve(name, out, true)) return out;
    for (size_t i = 0; i < objects_.size(); ++i)
        if (device(i)->resolve(name, out, false)) return out;
    return name;
}

// Strips the first device root that matches, in list order, not the longest. A full path
// "C:/data/maps/a.txt" under the root "C:/data" gives "maps/a.txt"; with no match the name comes
// back unchanged.
String FileManager::makeRelative(const String& name) {
    String full = resolve(name);
    for (size_t i = 0; i < objects_.size(); ++i) {
        String root;
        // An empty root must be passed over: it would be a prefix of any path, and root[n - 1]
        // below needs a character.
        if (!device(i)->resolve(String("."), root, false) || root.isEmpty()) continue;
        uint32_t n = root.length();
        if (full.length() < n) continue;
        bool prefix;
        {
            StringNoCase noCase;
            prefix = full.compare(0, n, root, 0, n) == 0;
        }
        // The root must end where a path element ends: "/data" is no root of
        // "/database/x".
        if (!prefix || (full.length() > n && !isSeparator(root[n - 1]) && !isSeparator(full[n]))) continue;
        String rest = full.substr(n);
        if (!rest.isEmpty() && isSeparator(rest[0])) rest = rest.substr(1);
        return rest;
    }
    return name;
}

String FileManager::shownPath(const String& name) {
    const std::string s(name.c_str(), name.length());
    // Only names of the form "/C:/..." are translated; hostPath gets them without the first slash.
    if (s.size() < 4 || s[0] != '/' || s[2] != ':' || s[3] != '/') return name;
    std::string host;
    if (!platform::hostPath(s.c_str() + 1, host)) return name;
    const char* home = std::getenv("HOME");
    const std::string h = home && home[0] == '/' ? home : "";
    // The home folder must end at a slash in host: with HOME "/home/u", "/home/u/maps" becomes
    // "~/maps" but "/home/u2/maps" stays whole.
    if (h.size() > 1 && host.size() > h.size() && host.compare(0, h.size(), h) == 0 && host[h.size()] == '/')
        host = "~" + host.substr(h.size());
    return String(host.c_str());
}

String FileManager::normalizePath(const String& name) {
    String out = name;
    uint32_t n = out.length();
    // A leading pair of backslashes is kept, so \\host\a becomes \\host/a.
    uint32_t from = (n >= 2 && name[0] == '\\' && name[1] == '\\') ? 2 : 0;
    for (uint32_t i = from; i < n; ++i) {
        if (name[i] == '\\') {
            char* p = out.writableData();
            for (uint32_t j = i; j < n; ++j)
                if (p[j] == '\\') p[j] = '/';
            break;
        }
    }
    return out;
}

// The folder is written only when the path holds a separator; the extension
// only when the last "." lies in the base name and is not its last character.
// A "." at the very end is dropped from the base. An empty path clears all.
void FileManager::splitPath(const String& path, String* folder, String* base, String* extension) {
    if (path.isEmpty()) {
        if (folder) *folder = String();
        if (base) *base = String();
        if (extension) *extension = String();
        return;
    }
    int32_t sep = path.findLastOf("/\\");
    int32_t dot = path.rfind(String("."));
    uint32_t baseStart = uint32_t(sep + 1);
    uint32_t n = path.length();
    // "maps/a.b.txt" gives "maps", "a.b" and "txt". For a non-empty path, a part that is not found
    // leaves its output as it was, so callers should pass empty strings.
    if (sep >= 0 && folder) *folder = path.substr(0, uint32_t(sep));
    uint32_t baseEnd = n;
    if (dot >= 0 && uint32_t(dot) >= baseStart) {
        baseEnd = uint32_t(dot);
        if (uint32_t(dot) + 1 < n && extension) *extension = path.substr(uint32_t(dot) + 1);
    }
    if (base) *base = path.substr(baseStart, baseEnd - baseStart);
}

String FileManager::joinPath(const String& folder, const String& base, const String& extension) {
    String out = folder;
    if (!folder.isEmpty() && !endsInSeparator(folder)) out += "/";
    out += base;
    if (!extension.isEmpty()) {
        if (extension[0] != '.') out += ".";
        out += extension;
    }
    return out;
}

// Accepts only relative names that cannot climb: no leading separator, no colon, no ".." element.
// "a..b" passes and "a/.." fails. The strlen test refuses an embedded zero, where a C string would
// end early.
bool FileManager::isDataName(const String& name) {
    uint32_t n = name.length();
    if (n == 0 || std::strlen(name.c_str()) != n) return false;
    if (isSeparator(name[0])) return false;
    uint32_t start = 0;
    // Runs to n inclusive so that the last element is checked too.
    for (uint32_t i = 0; i <= n; ++i) {
        if (i < n && name[i] == ':') return false;
        if (i == n || isSeparator(name[i])) {
            if (i - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
            start = i + 1;
        }
    }
    return true;
}

void FileManager::setSearchPath(const String& text) {
    searchPath_ = text;
    folders_.clear();
    if (text.isEmpty()) {
        folders_.push_back(String());
    } else {
        uint32_t start = 0;
        // The end of the text closes a piece as ";" does: "data;mods" gives "data/" and "mods/".
        // An empty piece, as after a trailing ";", stays empty and means the current directory.
        for (uint32_t i = 0; i <= text.length(); ++i) {
            if (i < text.length() && text[i] != ';') continue;
            String piece = text.substr(start, i - start);
            if (!piece.isEmpty() && !endsInSeparator(piece)) piece += "/";
            folders_.push_back(piece);
            start = i + 1;
        }
    }
    mount();
}

bool FileManager::addCurrentDirectory() {
    std::string cwd;
    if (!platform::currentFolder(cwd)) {
        MV_WARNING("Could not locate current directory");
        return false;
    }
    // This device lasts only until the next mount, which empties the list.
    FileDevice* d = new Win32FileDevice(String(cwd.c_str()));
    addDevice(d);
    d->release();
    return true;
}

void FileManager::mount() {
    // Drops devices added by hand as well. If the current folder cannot be found, the list stays
    // empty.
    releaseObjects();
    std::string cwdText;
    if (!platform::currentFolder(cwdText)) {
        MV_WARNING("Could not locate current directory");
        return;
    }
    String cwd = normalizePath(String(cwdText.c_str()));
    if (!endsInSeparator(cwd)) cwd += "/";

    for (const String& folder : folders_) {
        // A drive or a leading separator makes a folder absolute; others go under cwd, so "data/"
        // in "/srv/app" becomes "/srv/app/data/".
        bool absolute = (folder.length() >= 2 && folder[1] == ':') || (!folder.isEmpty() && isSeparator(folder[0]));
        String root = absolute ? folder : cwd + folder;
        Win32FileDevice* dev = new Win32FileDevice(root);
        addDevice(dev);
        dev->release();

        FolderInfo listing;
        // Asks this device alone, so that only archives lying in this folder are listed.
        dev->getFolder(String("."), listing, String("*.zem"));
        ZipFileDevice* zip = nullptr;
        for (const String& name : listing.names) {
            File* archive = dev->open(name, FILE_READ | FILE_MAPPED);
            if (!archive) continue;
            // Made at the first archive that opens, so a folder without any gets no zip device.
            if (!zip) zip = new ZipFileDevice;
            if (!zip->addArchive(archive, root + name))
                MV_WARNING("Skipped zip archive %s%s: %s", root.c_str(), name.c_str(), zip->lastError().c_str());
            // Gives up the reference from open whether or not addArchive took the archive.
            archive->release();
        }
        if (zip) {
            // Indexed once, after the last archive is in and before the device can be asked.
            zip->buildIndex();
            addDevice(zip);
            zip->release();
        }
    }
}
