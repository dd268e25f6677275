#pragma once
// The generator's output: every file of the set is written through one
// Output, which makes its folders, records the manifest and refuses a name
// that would make the set ambiguous (written twice, a case twin of another,
// or not a data name the program may open). Jobs on several threads share it.
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace demo_data {

// A refused or failed write; file() names the file concerned.
class OutputError : public std::runtime_error {
public:
    OutputError(const std::string& file, const std::string& what)
        : std::runtime_error(what + ": " + file), file_(file) {}
    const std::string& file() const { return file_; }

private:
    std::string file_;
};

class Output {
public:
    // One line of the manifest.
    struct Entry {
        std::string name;
        uint64_t size = 0;
        uint32_t crc = 0;
    };

    // Writes under root (made when missing).
    explicit Output(std::string root);

    // Writes the file name (a data name relative to the root, "/" between
    // folders). Throws OutputError for a name written before, a name that
    // differs from one written before only in letter case, a name that fails
    // FileManager::isDataName, or a failed write.
    void write(const std::string& name, std::string_view bytes);

    const std::string& root() const { return root_; }
    // Every file written so far, sorted by name.
    std::vector<Entry> manifest() const;
    // The manifest as text: "name size crc" a line, the CRC-32 in eight
    // lower-case hex digits.
    std::string manifestText() const;
    uint64_t totalBytes() const;

private:
    std::string root_;
    mutable std::mutex mutex_;
    // Keyed by the lower-cased name.
    std::map<std::string, Entry> entries_;
};

// The lower-case form names are compared in (ASCII letters only).
std::string foldCase(std::string_view name);
// zlib's CRC-32 of the bytes.
uint32_t crc32Of(std::string_view bytes);

}  // namespace demo_data
