#pragma once
// The "marks" family: the world's small sprites the engine names itself:
// the selection ring, the editor's light marker, the blood squirt and the
// blood pool. One layer each, tinted by the entity's first colour layer.
#include <cstdint>
#include <string>
#include <vector>

namespace demo_data {

namespace marks {

struct Mark {
    const char* file;
    int32_t frames;
    int32_t directions;
    // The "default" sequence's program.
    std::vector<int16_t> program;
};

const std::vector<Mark>& markList();

// The selection ring's picture, in pixels, its middle on the point the
// selected entity's marker is drawn at.
inline constexpr int32_t ringWidth = 36, ringHeight = 18;

// The sprite file bytes of a mark; seed varies its splashes.
std::string markBytes(const Mark& m, uint32_t seed);

}  // namespace marks

}  // namespace demo_data
