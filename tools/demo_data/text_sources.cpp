/*
 * Finds a compiled-in text by its exact, case-sensitive path.
 */
#include "tools/demo_data/text_sources.h"

namespace demo_data {

const TextSource* findTextSource(std::string_view path) {
    // A linear scan, so a match doesn't depend on the sorting.
    for (size_t i = 0; i < textSourceCount; ++i)
        if (path == textSources[i].path) return &textSources[i];
    return nullptr;
}

}  // namespace demo_data
