/*
 * Writes a set of files below one root folder and keeps the name, size and CRC-32 of each for a
 * manifest. A write first checks the name and claims it in a map keyed by the lower-cased name,
 * under the mutex, and only then touches the disk, outside the lock, so that threads can write
 * different files at the same time. The manifest and the total are read from that map under the
 * same mutex.
 */
#include "tools/demo_data/output.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "morvane/file/file_manager.h"

namespace demo_data {

std::string foldCase(std::string_view name) {
    std::string out(name);
    // The range is tested by hand, so the result does not depend on the locale and bytes outside
    // ASCII pass unchanged.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

uint32_t crc32Of(std::string_view bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
    size_t left = bytes.size();
    // zlib takes at most a uInt per call.
    while (left > 0) {
        // Pieces of at most 1 GiB, with the running value fed back in: 2.5 GiB takes three calls
        // and gives the same CRC as one pass would.
        const uInt n = uInt(left > (1u << 30) ? (1u << 30) : left);
        crc = crc32(crc, p, n);
        p += n;
        left -= n;
    }
    return uint32_t(crc);
}

Output::Output(std::string root) : root_(std::move(root)) {
    // A failure is not reported here; it shows up in write(), which makes the folders again and
    // throws.
    std::error_code ec;
    std::filesystem::create_directories(root_, ec);
}

void Output::write(const std::string& name, std::string_view bytes) {
    // Backslashes would be a second spelling of a folder separator.
    if (!FileManager::isDataName(String(name.c_str())) || name.find('\\') != std::string::npos ||
        name.back() == '/' || name.find("//") != std::string::npos)
        throw OutputError(name, "not a data name");
    const std::string key = foldCase(name);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(key);
        if (it != entries_.end()) {
            if (it->second.name == name) throw OutputError(name, "written twice");
            throw OutputError(name, "differs only in letter case from " + it->second.name);
        }
        // A name that is a folder of another (or the other way round) would
        // fail on the disk: refused here with a clear message.
        for (size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
            if (entries_.count(key.substr(0, slash)))
                throw OutputError(name, "its folder is a file of the set");
        // Finds the first key inside a folder of this name, if there is one. Looking at the next
        // key after the name would not do: "sound-x" sorts between "sound" and "sound/a.wav",
        // because '-' comes before '/'.
        auto after = entries_.lower_bound(key + "/");
        if (after != entries_.end() && after->first.compare(0, key.size() + 1, key + "/") == 0)
            throw OutputError(name, "is a folder of the set");
        // Claimed under the same lock as the checks, so two threads cannot both pass with one
        // name.
        entries_[key] = Entry{name, bytes.size(), crc32Of(bytes)};
    }
    const std::filesystem::path path = std::filesystem::path(root_) / name;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) throw OutputError(name, "cannot make its folder (" + ec.message() + ")");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) throw OutputError(name, "cannot be opened for writing");
    file.write(bytes.data(), std::streamsize(bytes.size()));
    file.close();
    // Checked after close(), since buffered bytes may fail only when they are flushed.
    if (!file) throw OutputError(name, "write failed");
}

std::vector<Output::Entry> Output::manifest() const {
    std::vector<Entry> out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [key, entry] : entries_) out.push_back(entry);
    }
    // The map is in lower-case order, while the manifest is ordered by the names as written:
    // "B.txt" comes before "a.txt" here.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return out;
}

std::string Output::manifestText() const {
    std::string text;
    // Holds only the numbers, at most 32 characters with the terminator; the name is appended
    // separately, so its length does not matter.
    char line[64];
    for (const Entry& e : manifest()) {
        std::snprintf(line, sizeof line, " %llu %08x\n", static_cast<unsigned long long>(e.size), e.crc);
        text += e.name;
        text += line;
    }
    return text;
}

uint64_t Output::totalBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t n = 0;
    for (const auto& [key, entry] : entries_) n += entry.size;
    return n;
}

}  // namespace demo_data
