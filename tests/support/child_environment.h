#pragma once
// What a test hands posix_spawn for a child program: its argument list and
// its environment, which is this program's own with the extra entries
// ("NAME=value") replacing those of the same name.
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace child_process {

// Whether the child sees this run's GoogleTest shard variables.
enum class Shards { keep, drop };

inline std::vector<std::string> environment(const std::vector<std::string>& extra, Shards shards = Shards::keep) {
    std::vector<std::string> all(extra);
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // A test program started as a child runs the tests it is given
        // whole, even when this run is one shard of its executable.
        if (shards == Shards::drop &&
            (entry.rfind("GTEST_SHARD_INDEX=", 0) == 0 || entry.rfind("GTEST_TOTAL_SHARDS=", 0) == 0))
            continue;
        bool replaced = false;
        for (const std::string& x : extra)
            if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
        if (!replaced) all.push_back(entry);
    }
    return all;
}

// The strings and the null-ended pointer array over them that argv and
// envp take; the pointers stay valid for the object's life.
class StringArray {
public:
    explicit StringArray(std::vector<std::string> strings) : strings_(std::move(strings)) {
        for (std::string& s : strings_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    StringArray(const StringArray&) = delete;
    StringArray& operator=(const StringArray&) = delete;

    char** data() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

}  // namespace child_process
