#pragma once
// The English text sources (tools/demo_data/text/), compiled into the
// program by CMake: each file's path below that folder and its bytes.
#include <cstddef>
#include <string_view>

namespace demo_data {

struct TextSource {
    const char* path;
    const char* bytes;
    size_t size;
    std::string_view text() const { return std::string_view(bytes, size); }
};

// Sorted by path.
extern const TextSource textSources[];
extern const size_t textSourceCount;

// The source of that path, or null.
const TextSource* findTextSource(std::string_view path);

}  // namespace demo_data
