#pragma once
// Seeds for the World's generator that make chosen draws come out, so a
// test can name the rolls it wants instead of hunting for a lucky seed.
// The generator is state = state x 214013 + 2531011 and a draw is bits 16
// to 30 of the new state; its step is invertible, so the state before any
// wanted state is known.
#include <cstdint>
#include <optional>
#include <vector>

namespace world_test {

// The multiplier's inverse modulo 2^32 (Newton's iteration on odd numbers).
constexpr uint32_t inverseMultiplier() {
    uint32_t x = 214013u;
    for (int i = 0; i < 5; ++i) x *= 2u - 214013u * x;
    return x;
}
static_assert(inverseMultiplier() * 214013u == 1u);

// The seed whose next step reaches the state.
constexpr uint32_t seedBefore(uint32_t state) { return (state - 2531011u) * inverseMultiplier(); }

// The next draw of a generator state, advancing it.
inline uint32_t drawFrom(uint32_t& state) {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFFu;
}

// A seed whose first draw is `first` and whose next `later` draws satisfy
// the test, searched among the 2^17 states that give that first draw.
// Empty when none does.
template <class Test>
std::optional<uint32_t> seedWhere(uint32_t first, size_t later, Test test) {
    std::vector<uint32_t> draws(later);
    for (uint32_t free = 0; free < 0x20000u; ++free) {
        const uint32_t state = ((free & 0x10000u) << 15) | ((first & 0x7FFFu) << 16) | (free & 0xFFFFu);
        uint32_t s = state;
        for (uint32_t& d : draws) d = drawFrom(s);
        if (test(draws)) return seedBefore(state);
    }
    return std::nullopt;
}

// One wanted draw: draw % modulus == value.
struct WantedDraw {
    uint32_t modulus;
    uint32_t value;
};

// A seed whose draws meet the wanted values in order; the first value is
// taken as the first draw itself.
inline std::optional<uint32_t> seedForDraws(const std::vector<WantedDraw>& wanted) {
    if (wanted.empty()) return 0u;
    return seedWhere(wanted[0].value, wanted.size() - 1, [&](const std::vector<uint32_t>& d) {
        for (size_t i = 0; i < d.size(); ++i)
            if (d[i] % wanted[i + 1].modulus != wanted[i + 1].value) return false;
        return true;
    });
}

}  // namespace world_test
