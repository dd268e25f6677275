/*
 * Serves the platform layer's files, folders and drives under one root folder. nativeName() turns
 * a name into a native path, and the calls that open, change or list by name ask reachable()
 * before the platform acts on it. open() hands back a mapped file or a BufferedFile over a
 * Win32File, the thin wrapper that owns a descriptor. openCount rises when open() gets a
 * descriptor and falls where Win32File closes it, in finish() or the destructor.
 */
#include "morvane/file/win32/win32_file_dev.h"

#include <climits>
#include <string>

#include "morvane/core/log.h"
#include "morvane/file/buffered_file.h"
#include "morvane/file/win32/win32_mmap_file.h"
#include "platform/file_system.h"

int32_t Win32File::openCount = 0;

namespace {

bool isDevSeparator(char c) { return c == '/' || c == '\\'; }

uint32_t clampTime(int64_t t) { return t < 0 ? 0 : t > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(t); }

// Passes on a negative result as -1 and refuses what 32 bits cannot hold: 3000000000 also gives
// -1.
int32_t position32(int64_t p) { return (p < 0 || p > INT32_MAX) ? -1 : int32_t(p); }

bool equalNoCase(const std::string& a, size_t n, const std::string& b) {
    if (a.size() < n || b.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// The closing separator lets nativeName() join by plain appending: "data" becomes "data/". An
// empty root stays empty, which leaves names relative to the current folder.
Win32FileDevice::Win32FileDevice(const String& root) : root_(root) {
    if (!root_.isEmpty() && !isDevSeparator(root_[root_.length() - 1])) root_ += "/";
}

// A leading separator marks a full path, the form resolve() gives: "/C:/x" becomes "C:/x". With
// root "data/", "a.txt" becomes "data/a.txt".
String Win32FileDevice::nativeName(const String& name) const {
    if (!name.isEmpty() && isDevSeparator(name[0])) return name.substr(1);
    return root_ + name;
}

// Names are worked out from their text ("." and ".." applied), so a name
// cannot climb out of the root; drive C: is the user folder, reachable from
// every device.
bool Win32FileDevice::reachable(const String& native) const {
    std::string full, top;
    if (!platform::fullPath(native.c_str(), full)) return false;
    if (full.size() >= 2 && full[1] == ':') return true;
    if (!platform::fullPath(root_.isEmpty() ? "." : root_.c_str(), top)) return false;
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    // The prefix alone is not enough: with top "/data", "/database" matches here but fails below,
    // as its next character is b and not a slash. A top of "/" already ends in its slash, hence
    // its own case.
    if (!equalNoCase(full, top.size(), top)) return false;
    return full.size() == top.size() || top == "/" || full[top.size()] == '/';
}

File* Win32FileDevice::open(const String& name, uint32_t flags) {
    int oflags;
    // Mode 1 needs an existing file, 2 and 3 create or empty it, 4 and 6 append. FILE_MAPPED is
    // masked out because it chooses the wrapper, not the mode.
    switch (flags & ~FILE_MAPPED) {
        case 1: oflags = platform::OPEN_RDONLY | platform::OPEN_BINARY; break;
        case 2:
            oflags = platform::OPEN_WRONLY | platform::OPEN_CREAT | platform::OPEN_TRUNC | platform::OPEN_BINARY;
            break;
        case 3:
            oflags = platform::OPEN_RDWR | platform::OPEN_CREAT | platform::OPEN_TRUNC | platform::OPEN_BINARY;
            break;
        case 4:
        case 6:
            oflags = platform::OPEN_WRONLY | platform::OPEN_CREAT | platform::OPEN_APPEND | platform::OPEN_BINARY;
            break;
        default: MV_WARNING("Bad open flags"); return nullptr;
    }
    String native = nativeName(name);
    // Must come before fileOpen, which in modes 2 and 3 would already empty the file.
    if (!reachable(native)) {
        MV_WARNING("Name outside the data and user folders: %s", name.c_str());
        return nullptr;
    }
    int fd = platform::fileOpen(native.c_str(), oflags, platform::PERMIT_READ | platform::PERMIT_WRITE);
    if (fd < 0) return nullptr;
    ++Win32File::openCount;

    if (flags & FILE_MAPPED) {
        Win32MmapFile* mapped = new Win32MmapFile;
        // When mapping fails, the buffered path goes on with the same fd, so the failed mapped
        // file must leave the descriptor open.
        if (mapped->open(fd, flags)) return mapped;
        mapped->release();
    }
    Win32File* native32 = new Win32File(fd);
    BufferedFile* buffered = new BufferedFile;
    buffered->open(native32, 4096, 0);
    native32->release();
    return buffered;
}

bool Win32FileDevice::remove(const String& name) {
    String native = nativeName(name);
    return reachable(native) && platform::fileRemove(native.c_str());
}

bool Win32FileDevice::rename(const String& from, const String& to) {
    const String a = nativeName(from), b = nativeName(to);
    // Both names must pass, or a rename could move a file across the border that reachable()
    // draws.
    return reachable(a) && reachable(b) && platform::fileRename(a.c_str(), b.c_str());
}

bool Win32FileDevice::stat(const String& name, FileStat& out) {
    // Cleared first, so a failed call leaves flags at 0 and the times untouched.
    out.flags = 0;
    String native = nativeName(name);
    platform::FileInfo info;
    if (!reachable(native) || !platform::fileStat(native.c_str(), info)) return false;
    out.flags = (info.folder ? 1 : 0) | (info.special ? 2 : 0);
    out.modified = clampTime(info.modified);
    out.accessed = clampTime(info.accessed);
    out.created = clampTime(info.created);
    return true;
}

bool Win32FileDevice::makeDirectory(const String& name) {
    String native = nativeName(name);
    return reachable(native) && platform::makeFolder(native.c_str());
}

bool Win32FileDevice::removeDirectory(const String& name) {
    String native = nativeName(name);
    return reachable(native) && platform::removeFolder(native.c_str());
}

bool Win32FileDevice::exists(const String& name) {
    String native = nativeName(name);
    return reachable(native) && platform::fileExists(native.c_str());
}

// names and entries run in parallel, and folders repeats the names that are folders or drives.
// Results are appended; out is not cleared.
bool Win32FileDevice::getFolder(const String& folder, FolderInfo& out, const String& pattern) {
    if (folder == "/" || folder == "\\") {
        for (const std::string& drive : platform::logicalDrives()) {
            std::string d = drive;
            if (!d.empty() && isDevSeparator(d.back())) d.pop_back();
            // These drive bits give FileStat's flags other meanings than stat() does: 2 is a
            // removable drive here, a special file there.
            uint32_t kind = 0;
            switch (platform::driveKind(drive.c_str())) {
                case platform::DriveKind::removable: kind = 2; break;
                case platform::DriveKind::fixed: kind = 4; break;
                case platform::DriveKind::remote: kind = 8; break;
                case platform::DriveKind::cdrom: kind = 16; break;
                case platform::DriveKind::ramdisk: kind = 32; break;
                default: kind = 0; break;
            }
            out.names.push_back(String(d.c_str()));
            out.folders.push_back(String(d.c_str()));
            FileStat entry;
            entry.flags = kind;
            out.entries.push_back(entry);
        }
        return true;
    }
    String native = nativeName(folder);
    if (!reachable(native)) return false;
    std::vector<platform::FolderEntry> found;
    if (!platform::findFiles(native.c_str(), pattern.isEmpty() ? "*.*" : pattern.c_str(), found)) return false;
    for (const platform::FolderEntry& e : found) {
        if (e.name == "." || e.name == "..") continue;
        String n(e.name.c_str(), uint32_t(e.name.size()));
        out.names.push_back(n);
        FileStat entry;
        entry.flags = e.info.folder ? 1 : 0;
        entry.modified = clampTime(e.info.modified);
        entry.accessed = clampTime(e.info.accessed);
        entry.created = clampTime(e.info.created);
        out.entries.push_back(entry);
        if (e.info.folder) out.folders.push_back(n);
    }
    return true;
}

bool Win32FileDevice::resolve(const String& name, String& out, bool mustExist) {
    if (mustExist && !exists(name)) return false;
    std::string full;
    if (!platform::fullPath(nativeName(name).c_str(), full)) {
        out = name;
        return false;
    }
    // The added slash makes nativeName() take the result as a full path, so "/C:/data/a" names the
    // same file whatever the root.
    out = String("/") + String(full.c_str());
    return true;
}

Win32File::~Win32File() {
    if (fd_ >= 0) {
        platform::fileClose(fd_);
        --openCount;
    }
}

// Closes even when the commit failed, so the descriptor is not leaked, and returns 0 only if both
// worked. Setting fd_ to -1 keeps the destructor from closing and counting it again. The
// destructor drops the close result, so a caller who must know whether the data was stored calls
// this first.
int32_t Win32File::finish() {
    if (fd_ < 0) return -1;
    const bool synced = platform::fileCommit(fd_) == 0;
    const bool closed = platform::fileClose(fd_) == 0;
    fd_ = -1;
    --openCount;
    return synced && closed ? 0 : -1;
}

int32_t Win32File::seek(int32_t position) {
    return position32(platform::fileSeek(fd_, position, platform::SEEK_FROM_START));
}

int32_t Win32File::seekCur(int32_t delta) {
    return position32(platform::fileSeek(fd_, delta, platform::SEEK_FROM_CURRENT));
}

int32_t Win32File::seekEnd(int32_t delta) {
    return position32(platform::fileSeek(fd_, delta, platform::SEEK_FROM_END));
}

int32_t Win32File::read(void* buffer, int32_t count) {
    // The cast below would turn -1 into a request for 4294967295 bytes.
    if (count < 0) return -1;
    return platform::fileRead(fd_, buffer, uint32_t(count));
}

int32_t Win32File::write(const void* buffer, int32_t count) {
    if (count < 0) return -1;
    return platform::fileWrite(fd_, buffer, uint32_t(count));
}

int32_t Win32File::size() { return position32(platform::fileLength(fd_)); }

// A step of 0 from the current position moves nothing and returns where the file stands.
int32_t Win32File::tell() { return position32(platform::fileSeek(fd_, 0, platform::SEEK_FROM_CURRENT)); }

int32_t Win32File::flush() { return platform::fileCommit(fd_); }
