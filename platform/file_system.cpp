/*
 * Maps the names a program written for Windows uses (backslashes, drive C:, any letter case) onto
 * host paths and runs POSIX file calls on them. A name is first turned into an absolute path from
 * its text alone. Most operations then try that path as written and, if nothing is found, a
 * spelling matched without regard to case through cached folder listings. Operations that add or
 * remove an entry drop the listing of its folder, so that later look-ups see the change. The
 * listing cache, the read counter and the mapping fault belong to the whole process and have no
 * lock, so callers must not overlap.
 */
#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Only ASCII letters are folded, whatever the locale; the bytes of an accented UTF-8 letter stay
// as they are, so names differing in the case of such a letter remain different names.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string lowerText(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = lowerAscii(c);
    return r;
}

// What follows the colon is not looked at: "c:saves" passes as well as "C:/saves", and translate
// puts both below the user folder.
bool isDriveName(const std::string& s) {
    return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'));
}

// Applies "." and ".." to the elements of a path below a fixed base; ".."
// never climbs above the base. The result has no trailing "/".
std::string normalizeBelow(const std::string& base, const std::string& rest) {
    // The elements kept so far, used as a stack. With base "/u" and rest "/a/../../b", "a" is
    // pushed and popped, the second ".." finds the stack empty and does nothing, and the result is
    // "/u/b".
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= rest.size()) {
        size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        std::string e = rest.substr(i, j - i);
        if (e == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!e.empty() && e != ".") {
            parts.push_back(e);
        }
        i = j + 1;
    }
    // Each element brings its own "/", so a base of "/" must start out empty or the result would
    // begin with "//".
    std::string out = base == "/" ? std::string() : base;
    for (const std::string& e : parts) out += "/" + e;
    return out.empty() ? std::string("/") : out;
}

bool hostCurrentFolder(std::string& out) {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return false;
    out = buf;
    // Linux can answer a text that starts with "(unreachable)" when the folder lies outside the
    // process's root; without a leading "/" it is no usable base.
    return !out.empty() && out[0] == '/';
}

// The absolute host path a name stands for, from its text alone.
bool translate(const char* name, std::string& out, bool* onDrive = nullptr) {
    // Three kinds of name are told apart: drive C goes below the user folder, a leading "/" is a
    // host path as it stands, and the rest is taken from the current folder. With the user folder
    // "/u", "C:\save\..\a.sav" becomes "/u/a.sav". Another drive letter fails.
    if (!name) return false;
    std::string s = name;
    std::replace(s.begin(), s.end(), '\\', '/');
    if (onDrive) *onDrive = false;
    if (isDriveName(s)) {
        if (lowerAscii(s[0]) != 'c') return false;
        out = normalizeBelow(userFolder(), s.substr(2));
        if (onDrive) *onDrive = true;
        return true;
    }
    if (!s.empty() && s[0] == '/') {
        out = normalizeBelow("/", s);
        return true;
    }
    std::string cwd;
    if (!hostCurrentFolder(cwd)) return false;
    out = normalizeBelow("/", cwd + "/" + s);
    return true;
}

// The parent of "/a" is "/", and so is the parent of "/" itself; a loop that climbs with this must
// test for "/" to end.
std::string parentOf(const std::string& path) {
    size_t k = path.rfind('/');
    if (k == std::string::npos || k == 0) return "/";
    return path.substr(0, k);
}

int64_t nanos(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Listing cache: per folder, its entries by lower-cased name.
struct Listing {
    // Names that differ only in case share a key: "SAVE" and "Save" both stand under "save", and
    // the look-up takes the first, here "SAVE", since capitals sort before small letters.
    std::map<std::string, std::vector<std::string>> byLower;  // names sorted by bytes
    int64_t modified = 0;  // the folder's modification time when read, ns
    int64_t readAt = 0;    // wall clock when read, ns
};

std::map<std::string, Listing>& cache() {
    static std::map<std::string, Listing> c;
    return c;
}
uint64_t readCount = 0;
constexpr size_t maxCachedFolders = 2048;

// Leaves the result untouched on failure. The folder's time is taken before its entries are read,
// so a change during the reading leaves a later time on the folder than the one stored, and the
// next miss can notice it.
bool readListing(const std::string& folder, Listing& out) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    ++readCount;
    Listing l;
    l.modified = nanos(st.st_mtim);
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    l.readAt = nanos(now);
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        l.byLower[lowerText(n)].push_back(n);
    }
    ::closedir(d);
    // The order in which readdir gives entries is arbitrary; sorting makes the choice between
    // names differing only in case the same each time.
    for (auto& kv : l.byLower) std::sort(kv.second.begin(), kv.second.end());
    out = std::move(l);
    return true;
}

void forget(const std::string& folder) { cache().erase(folder); }

// The entry of a folder whose name equals the element without regard to case.
// A miss re-reads the folder when it changed since it was read, or when the
// listing was taken so soon after the last change that a later one could
// share its timestamp.
bool findNoCase(const std::string& folder, const std::string& element, std::string& found) {
    auto& c = cache();
    auto it = c.find(folder);
    std::string key = lowerText(element);
    // A hit is answered without asking the file system, so the name may be gone by now.
    // withHostPath makes up for that by forgetting the listings and walking again when the
    // operation does not find the path.
    if (it != c.end()) {
        auto hit = it->second.byLower.find(key);
        if (hit != it->second.byLower.end()) {
            found = hit->second.front();
            return true;
        }
        struct stat st;
        // A failed stat counts as stale and ends the test before its unset fields are read. The
        // last condition is the two-second margin: a folder changed at 10.0 s and read at 11.5 s
        // is read again on a miss, one read at 13 s is believed until its time changes.
        bool stale = ::stat(folder.c_str(), &st) != 0 || nanos(st.st_mtim) != it->second.modified ||
                     it->second.readAt - it->second.modified < 2000000000LL;
        if (!stale) return false;
        c.erase(it);
    }
    Listing l;
    if (!readListing(folder, l)) return false;
    // The whole cache goes at the limit rather than its oldest entry; a dropped listing only costs
    // another read.
    if (c.size() >= maxCachedFolders) c.clear();
    auto& stored = c[folder] = std::move(l);
    auto hit = stored.byLower.find(key);
    if (hit == stored.byLower.end()) return false;
    found = hit->second.front();
    return true;
}

// lstat does not follow links, so a link whose target is missing still counts as existing.
bool existsExactly(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Matches an absolute host path element by element without regard to case.
// Elements that cannot be found keep their text.
std::string walkNoCase(const std::string& abs) {
    // Start below the deepest folder that exists as written: usually the
    // parent, so a missing name costs one look at one cached listing.
    std::string cur = parentOf(abs);
    while (cur != "/" && !existsExactly(cur)) cur = parentOf(cur);
    // The first character after the existing folder and its slash: for "/a/b", 4 characters long,
    // that is 5; the root has no separate slash, so there it is 1.
    size_t i = cur == "/" ? 1 : cur.size() + 1;
    while (i <= abs.size()) {
        size_t j = abs.find('/', i);
        if (j == std::string::npos) j = abs.size();
        std::string e = abs.substr(i, j - i);
        i = j + 1;
        if (e.empty()) continue;
        std::string next = cur == "/" ? "/" + e : cur + "/" + e;
        std::string found;
        // An exact name wins over one that differs in case. With "save/a.TXT" on disk below "/u",
        // "/u/Save/A.txt" becomes "/u/save/a.TXT".
        if (!existsExactly(next) && findNoCase(cur, e, found)) next = cur == "/" ? "/" + found : cur + "/" + found;
        cur = next;
    }
    return cur;
}

// Every folder up to the root is dropped, because the outdated spelling may sit at any level of
// the path.
void forgetAlong(const std::string& path) {
    std::string p = path;
    while (true) {
        forget(p);
        if (p == "/") break;
        p = parentOf(p);
    }
}

// Recursion climbs to the nearest ancestor that exists, and the missing folders are then made from
// the top down.
bool ensureFolders(const std::string& path) {
    if (existsExactly(path)) return true;
    if (path != "/" && !ensureFolders(parentOf(path))) return false;
    if (::mkdir(path.c_str(), 0755) == 0) {
        forget(parentOf(path));
        return true;
    }
    // Another process may have made the folder between the look and the mkdir; that serves as
    // well.
    return errno == EEXIST;
}

// Runs an operation on the host path of a name: as written first, then with
// letter case matched; a stale cache gets one more try.
template <class Op>
bool withHostPath(const char* name, bool forCreate, Op op) {
    // The operation may run up to three times, so a failed run must leave nothing behind, and it
    // must set errno when it answers false: only ENOENT and ENOTDIR lead to another spelling, any
    // other error ends the search.
    std::string abs;
    bool onDrive = false;
    if (!translate(name, abs, &onDrive)) {
        errno = ENOENT;
        return false;
    }
    // The result is not needed: if the folders could not be made, the operation itself fails.
    if (forCreate && onDrive) ensureFolders(parentOf(abs));
    if (op(abs)) return true;
    if (errno != ENOENT && errno != ENOTDIR) return false;
    // The first walk may use cached listings; the second comes after they are forgotten and so
    // reads the folders afresh.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string walked = walkNoCase(abs);
        if (walked == abs) return false;
        if (op(walked)) return true;
        if (errno != ENOENT && errno != ENOTDIR) return false;
        forgetAlong(parentOf(walked));
    }
    return false;
}

uint32_t hostFlags(int flags) {
    // Close-on-exec keeps the descriptor from leaking into a program started by this process.
    uint32_t f = O_CLOEXEC;
    switch (flags & 0x3) {
        case OPEN_WRONLY: f |= O_WRONLY; break;
        case OPEN_RDWR: f |= O_RDWR; break;
        default: f |= O_RDONLY; break;
    }
    if (flags & OPEN_APPEND) f |= O_APPEND;
    if (flags & OPEN_CREAT) f |= O_CREAT;
    if (flags & OPEN_TRUNC) f |= O_TRUNC;
    return f;
}

void fillInfo(const struct stat& st, FileInfo& info) {
    info.folder = S_ISDIR(st.st_mode);
    info.special = !info.folder && !S_ISREG(st.st_mode);
    info.size = st.st_size;
    info.modified = st.st_mtim.tv_sec;
    info.accessed = st.st_atim.tv_sec;
    // struct stat holds no creation time; this is the time of the last status change, which a
    // rename or a change of permissions also moves.
    info.created = st.st_ctim.tv_sec;
}

// The reverse of translate for paths in the user folder. The character after the prefix must be
// "/", or with the user folder "/d/zem" the path "/d/zemold" would be shown as "C:old".
std::string displayForm(const std::string& abs, bool trailingSeparator) {
    std::string user = userFolder();
    std::string out;
    if (abs == user)
        out = "C:/";
    else if (abs.size() > user.size() && abs.compare(0, user.size(), user) == 0 && abs[user.size()] == '/')
        out = "C:" + abs.substr(user.size());
    else
        out = abs;
    if (trailingSeparator && out.back() != '/') out += '/';
    return out;
}

MapFault mapFault = MapFault::none;

}  // namespace

// The descriptor is borrowed: closing the mapping does not close it, and it must stay open until
// the view is made. A view lives on after both are closed.
struct FileMapping {
    int fd;
    int64_t length;
};

// The environment is read anew on every call, so a change to it moves drive C at once. A relative
// XDG_DATA_HOME or HOME is passed over, while a relative ZEM_USER_DIR is taken from the current
// folder.
std::string userFolder() {
    std::string base;
    const char* own = std::getenv("ZEM_USER_DIR");
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (own && *own) {
        base = own;
    } else if (xdg && xdg[0] == '/') {
        base = std::string(xdg) + "/zem";
    } else {
        std::string h = home && home[0] == '/' ? home : "";
        if (h.empty()) {
            if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
        }
        if (h.empty()) h = "/tmp";
        base = h + "/.local/share/zem";
    }
    if (base[0] != '/') {
        std::string cwd;
        if (hostCurrentFolder(cwd)) base = cwd + "/" + base;
    }
    return normalizeBelow("/", base);
}

bool userFolderWritable(std::string& why) {
    const std::string folder = userFolder();
    if (!ensureFolders(folder)) {
        why = std::strerror(errno);
        return false;
    }
    // A real file is made and removed, since permission bits alone would not show a read-only file
    // system. mkstemp writes the chosen name over the X's in place, and unlink needs that name.
    std::string scratch = folder + "/.zem-write-XXXXXX";
    const int fd = ::mkstemp(scratch.data());
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(scratch.c_str());
    return true;
}

// True does not mean that the file exists: elements that match nothing keep their text, so the
// path can also serve for a file still to be made.
bool hostPath(const char* name, std::string& out, bool forCreate) {
    std::string abs;
    bool onDrive = false;
    if (!translate(name, abs, &onDrive)) return false;
    if (forCreate && onDrive) ensureFolders(parentOf(abs));
    out = existsExactly(abs) ? abs : walkNoCase(abs);
    return true;
}

int fileOpen(const char* name, int flags, int permission) {
    int fd = -1;
    mode_t mode = mode_t(permission & 0777);
    bool creating = (flags & OPEN_CREAT) != 0;
    std::string created;
    withHostPath(name, creating, [&](const std::string& p) {
        // Opened without waiting: a named pipe with no writer (or reader)
        // would block the open, and with it the whole program, signals
        // included. Only a regular file is kept.
        fd = ::open(p.c_str(), int(hostFlags(flags)) | O_NONBLOCK, mode);
        if (fd < 0) return false;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            const bool folder = S_ISDIR(st.st_mode);
            ::close(fd);
            fd = -1;
            // Set after close, which may change errno. Neither value is one that makes
            // withHostPath try another spelling.
            errno = folder ? EISDIR : ENXIO;
            return false;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        created = p;
        return true;
    });
    if (fd >= 0 && creating) forget(parentOf(created));
    return fd;
}

int fileClose(int fd) { return ::close(fd); }

int32_t fileRead(int fd, void* buffer, uint32_t count) {
    // The count must fit the signed result, where -1 means failure. Fewer bytes than asked may
    // come back, and 0 means the end of the file.
    if (count > uint32_t(INT32_MAX)) count = uint32_t(INT32_MAX);
    while (true) {
        ssize_t r = ::read(fd, buffer, count);
        if (r >= 0) return int32_t(r);
        if (errno != EINTR) return -1;
    }
}

int32_t fileWrite(int fd, const void* buffer, uint32_t count) {
    if (count > uint32_t(INT32_MAX)) count = uint32_t(INT32_MAX);
    const char* p = static_cast<const char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        ssize_t r = ::write(fd, p + done, count - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            // An error after part of the data is reported as a short count: if 60 of 100 bytes
            // went out before the disk filled, the answer is 60. Callers must compare the result
            // with the count, not only with -1.
            return done ? int32_t(done) : -1;
        }
        if (r == 0) break;
        done += uint32_t(r);
    }
    return int32_t(done);
}

int64_t fileSeek(int fd, int64_t offset, int origin) {
    int whence = origin == SEEK_FROM_CURRENT ? SEEK_CUR : origin == SEEK_FROM_END ? SEEK_END : SEEK_SET;
    off_t r = ::lseek(fd, off_t(offset), whence);
    return r < 0 ? -1 : int64_t(r);
}

int64_t fileLength(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    return int64_t(st.st_size);
}

// EINVAL means the descriptor is of a kind that cannot be synced, which counts as done.
int fileCommit(int fd) { return ::fsync(fd) == 0 || errno == EINVAL ? 0 : -1; }

bool fileStat(const char* name, FileInfo& info) {
    return withHostPath(name, false, [&](const std::string& p) {
        struct stat st;
        if (::stat(p.c_str(), &st) != 0) return false;
        fillInfo(st, info);
        return true;
    });
}

bool fileExists(const char* name) {
    return withHostPath(name, false, [](const std::string& p) { return ::access(p.c_str(), F_OK) == 0; });
}

bool fileRemove(const char* name) {
    std::string done;
    bool ok = withHostPath(name, false, [&](const std::string& p) {
        struct stat st;
        // A link is judged as itself, so a link to a folder is removed like a file and the folder
        // stays.
        if (::lstat(p.c_str(), &st) != 0) return false;
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (::unlink(p.c_str()) != 0) return false;
        done = p;
        return true;
    });
    if (ok) forget(parentOf(done));
    return ok;
}

bool fileRename(const char* from, const char* to) {
    std::string source, target;
    // The target is matched without regard to case too, so renaming onto "GAME.SAV" replaces an
    // existing "game.sav", under that spelling, instead of leaving two files side by side.
    if (!hostPath(from, source) || !hostPath(to, target, true)) return false;
    if (parentOf(source) != parentOf(target)) {
        errno = EXDEV;
        return false;
    }
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode) || (::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        errno = EISDIR;
        return false;
    }
    if (::rename(source.c_str(), target.c_str()) != 0) return false;
    forget(parentOf(source));
    // The new name is on disk only once its folder is: synced here, so that
    // a save renamed into place survives a power cut. A file system that
    // cannot sync a folder (EINVAL) has nothing more to do.
    const int folder = ::open(parentOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // From here on the rename has already happened; false means only that it is not known to have
    // reached the disk.
    if (folder < 0) return false;
    const bool synced = ::fsync(folder) == 0 || errno == EINVAL;
    ::close(folder);
    return synced;
}

bool makeFolder(const char* name) {
    std::string done;
    bool ok = withHostPath(name, true, [&](const std::string& p) {
        if (::mkdir(p.c_str(), 0755) != 0) return false;
        done = p;
        return true;
    });
    if (ok) forget(parentOf(done));
    return ok;
}

bool removeFolder(const char* name) {
    std::string done;
    bool ok = withHostPath(name, false, [&](const std::string& p) {
        if (::rmdir(p.c_str()) != 0) return false;
        done = p;
        return true;
    });
    if (ok) {
        // The folder's own listing goes as well, or a new folder of the same name could be
        // answered from the old entries.
        forget(done);
        forget(parentOf(done));
    }
    return ok;
}

bool fullPath(const char* name, std::string& out) {
    std::string abs;
    if (!translate(name, abs)) return false;
    size_t n = name ? std::strlen(name) : 0;
    bool trailing = n > 0 && (name[n - 1] == '/' || name[n - 1] == '\\');
    out = displayForm(abs, trailing);
    return true;
}

bool currentFolder(std::string& out) {
    std::string cwd;
    if (!hostCurrentFolder(cwd)) return false;
    out = displayForm(normalizeBelow("/", cwd), false);
    return true;
}

bool matchPattern(const char* name, const char* pattern) {
    // Iterative wildcard match with one back-track point.
    auto plain = [](const char* n, const char* p) {
        // The latest "*" and the place in the name to resume from. For "aab" against "*ab" the
        // star first takes nothing, "b" then fails on the second "a", and the retry with the star
        // taking one character matches.
        const char* star = nullptr;
        const char* resume = nullptr;
        while (*n) {
            if (*p == '*') {
                star = p++;
                resume = n;
            } else if (*p && (*p == '?' || lowerAscii(*p) == lowerAscii(*n))) {
                ++p;
                ++n;
            } else if (star) {
                p = star + 1;
                n = ++resume;
            } else {
                return false;
            }
        }
        while (*p == '*') ++p;
        return *p == 0;
    };
    if (plain(name, pattern)) return true;
    size_t pl = std::strlen(pattern);
    if (std::strchr(name, '.')) return false;
    // Without a dot the name may also match a pattern that ends in ".*" or ".".
    std::string p(pattern);
    // This lets "*.*" find "readme": the plain match fails for want of a dot, then "*" alone is
    // tried.
    if (pl >= 2 && p.compare(pl - 2, 2, ".*") == 0) return plain(name, p.substr(0, pl - 2).c_str());
    if (pl >= 1 && p[pl - 1] == '.') return plain(name, p.substr(0, pl - 1).c_str());
    return false;
}

// Matches are appended to what the caller's list already holds, and only once the whole folder is
// read; a failure adds nothing.
bool findFiles(const char* folder, const char* pattern, std::vector<FolderEntry>& out) {
    std::string dir;
    if (!hostPath(folder, dir)) return false;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    std::vector<FolderEntry> found;
    int dfd = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (!matchPattern(n.c_str(), pattern ? pattern : "*")) continue;
        FolderEntry entry;
        entry.name = n;
        struct stat st;
        if (::fstatat(dfd, n.c_str(), &st, 0) == 0 || ::fstatat(dfd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            fillInfo(st, entry.info);
        found.push_back(std::move(entry));
    }
    ::closedir(d);
    // The system's search also meets "." and "..", which every folder holds
    // and which are never listed: a pattern that takes them finds an empty
    // folder, with nothing in it.
    if (found.empty()) return matchPattern(".", pattern ? pattern : "*");
    auto upper = [](const std::string& s) {
        std::string r = s;
        for (char& c : r) c = upperAscii(c);
        return r;
    };
    // Folding to capitals decides where signs between the two alphabets fall: "_" (0x5F) sorts
    // after the letters, where small letters would put it before them. Names equal but for case
    // are ordered by bytes.
    std::sort(found.begin(), found.end(), [&](const FolderEntry& a, const FolderEntry& b) {
        std::string ua = upper(a.name), ub = upper(b.name);
        if (ua != ub) return ua < ub;
        return a.name < b.name;
    });
    for (FolderEntry& e : found) out.push_back(std::move(e));
    return true;
}

std::vector<std::string> logicalDrives() { return {"C:\\"}; }

// Only the bare root counts, as "C:", "C:/" or "C:\"; a longer path such as "C:/save" is unknown.
DriveKind driveKind(const char* root) {
    if (root && isDriveName(root) && lowerAscii(root[0]) == 'c' &&
        (root[2] == 0 || ((root[2] == '/' || root[2] == '\\') && root[3] == 0)))
        return DriveKind::fixed;
    return DriveKind::unknown;
}

intptr_t osHandle(int fd) {
    if (mapFault == MapFault::handle) return -1;
    // Reading the descriptor's flags changes nothing and fails when it is not open.
    return ::fcntl(fd, F_GETFD) == -1 ? -1 : intptr_t(fd);
}

FileMapping* createFileMapping(intptr_t handle) {
    if (mapFault == MapFault::mapping || handle < 0) return nullptr;
    struct stat st;
    if (::fstat(int(handle), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    // An empty file has nothing to map; positions are 32-bit.
    if (st.st_size <= 0 || st.st_size > INT32_MAX) return nullptr;
    return new FileMapping{int(handle), int64_t(st.st_size)};
}

const void* mapViewOfFile(FileMapping* mapping, int64_t* length) {
    if (mapFault == MapFault::view || !mapping) return nullptr;
    // The length is the one found when the mapping was created; unmapViewOfFile must be given the
    // same length.
    void* p = ::mmap(nullptr, size_t(mapping->length), PROT_READ, MAP_PRIVATE, mapping->fd, 0);
    if (p == MAP_FAILED) return nullptr;
    if (length) *length = mapping->length;
    return p;
}

void unmapViewOfFile(const void* view, int64_t length) {
    if (view) ::munmap(const_cast<void*>(view), size_t(length));
}

void closeFileMapping(FileMapping* mapping) { delete mapping; }

void setMapFault(MapFault fault) { mapFault = fault; }

uint64_t folderReads() { return readCount; }

void clearFolderCache() { cache().clear(); }

}  // namespace platform
