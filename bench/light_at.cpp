// 100,000 colour queries of a flickering cone light with a colour ramp
// (MapEntity::lightAt, as the map's lighting pass asks each lit point), beside
// the bare squared-distance fall-off over the same points in the same run:
// the ratio is what the cone test, the ramp and the flicker letter cost.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "game/entity/usable/light.h"
#include "game/world/world.h"
#include "tests/game/world/world_kit_core.h"

namespace {

constexpr int kPoints = 100000;

struct Scene {
    Scene() {
        theWorld = &world;
        world.clear();
        light = Light::create();
        light->position = Vec3(0.0f, 1.0f, 0.0f);
        light->radius = 4.0f;
        light->deriveRadius();
        light->useArc = 1;
        light->arc = 120;
        light->useColour2 = 1;
        light->colour1 = Vec3(1.0f, 0.8f, 0.5f);
        light->colour2 = Vec3(0.2f, 0.1f, 0.6f);
        light->intensity = "abcdefgh";
        uint32_t state = 12345;
        for (int i = 0; i < kPoints; ++i) {
            auto next = [&] {
                state = state * 214013u + 2531011u;
                return float((state >> 16) & 0x7fff) / 32768.0f;
            };
            const Vec3 p(next() * 8.0f - 4.0f, next() * 2.0f, next() * 8.0f - 4.0f);
            const float dx = p.x - light->position.x, dy = p.y - light->position.y, dz = p.z - light->position.z;
            points.push_back(p);
            squared.push_back(dx * dx + dy * dy + dz * dz);
        }
    }
    ~Scene() { world_test::quietTeardown(world); }
    World world;
    Light* light = nullptr;
    std::vector<Vec3> points;
    std::vector<float> squared;
};

Scene& scene() {
    static Scene s;
    return s;
}

// Both sides add up the whole colour of every point, as the lighting pass
// does, so that neither is left computing one channel of three, and both
// add into a local that only its copy leaves, so that neither keeps its
// running sum in memory.
void lightAt(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        Vec3 acc, out;
        for (int i = 0; i < kPoints; ++i) acc += s.light->lightAt(out, s.points[size_t(i)], s.squared[size_t(i)]);
        s.light->think();  // the next flicker letter
        Vec3 sum = acc;
        benchmark::DoNotOptimize(sum);
    }
}

// The same through the base class, as the map's lighting pass calls it,
// which knows no Light: one virtual call a point.
void lightAtVirtual(benchmark::State& state) {
    Scene& s = scene();
    MapEntity* light = s.light;
    benchmark::DoNotOptimize(light);
    for (auto _ : state) {
        Vec3 acc, out;
        for (int i = 0; i < kPoints; ++i) acc += light->lightAt(out, s.points[size_t(i)], s.squared[size_t(i)]);
        s.light->think();
        Vec3 sum = acc;
        benchmark::DoNotOptimize(sum);
    }
}

// The baseline: colour x (1 - d2 / r2) within the radius, written without a
// branch (the fall-off clamped at 0), so that it pays no mispredictions on
// the mix of points inside and outside the radius.
void bareFalloff(benchmark::State& state) {
    Scene& s = scene();
    const float inverse = s.light->inverseRadiusSquared;
    const Vec3 c = s.light->colour1;
    for (auto _ : state) {
        Vec3 acc;
        for (int i = 0; i < kPoints; ++i) {
            const float a = std::max(1.0f - s.squared[size_t(i)] * inverse, 0.0f);
            acc += Vec3(c.x * a, c.y * a, c.z * a);
        }
        Vec3 sum = acc;
        benchmark::DoNotOptimize(sum);
    }
}

// The same fall-off with a branch on the radius, as a loop naively writes
// it: for reference, since its mispredictions cost it several times the
// branch-free form on these points.
void branchingFalloff(benchmark::State& state) {
    Scene& s = scene();
    const float r2 = s.light->radiusSquared, inverse = s.light->inverseRadiusSquared;
    const Vec3 c = s.light->colour1;
    for (auto _ : state) {
        Vec3 acc;
        for (int i = 0; i < kPoints; ++i) {
            const float d2 = s.squared[size_t(i)];
            const float a = d2 <= r2 ? 1.0f - d2 * inverse : 0.0f;
            acc += Vec3(c.x * a, c.y * a, c.z * a);
        }
        Vec3 sum = acc;
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"bareFalloff", bareFalloff},
                                                {"branchingFalloff", branchingFalloff},
                                                {"lightAt", lightAt},
                                                {"lightAtVirtual", lightAtVirtual}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const auto t = bench::median(times, "lightAt");
        if (!t) return;
        std::printf("Light colour: %.2f ns a point, a flickering cone with a colour ramp", *t * 1e9 / kPoints);
        if (const auto r = bench::ratio(times, "lightAt", "bareFalloff"))
            std::printf(", %.1fx the bare fall-off (goal: within 3x)", *r);
        if (const auto v = bench::ratio(times, "lightAtVirtual", "bareFalloff"))
            std::printf("; through the base class %.1fx", *v);
        if (const auto b = bench::ratio(times, "lightAt", "branchingFalloff"))
            std::printf("; %.1fx the fall-off written with a branch", *b);
        std::printf("\n");
    });
}
