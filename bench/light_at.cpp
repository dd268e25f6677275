// 100,000 colour queries of a flickering cone light with a colour ramp, as
// the map's lighting pass makes them: one call a point (an object corner)
// through MapEntity::lightAt, the entry the pass knows. The yardstick is the
// bare squared-distance fall-off in the same calling shape, one out-of-line
// call a point, so that the ratio is what the cone test, the ramp and the
// flicker cost a caller that asks point by point. The fall-off vectorised
// over all the points, which no per-corner caller can have, and lightAt
// inlined into a caller holding a Light are printed beside for reference.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "model/entity/usable/light.h"
#include "model/world/world.h"
#include "tests/model/world/world_kit_core.h"

namespace bench_light_at {

constexpr int kPoints = 100000;

struct Scene {
    Scene() {
        theWorld = &world;
        world.clear();
        light = Light::create();
        light->position = Vec3(0.0f, 1.0f, 0.0f);
        light->radius = 4.0f;
        light->refreshShading();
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

// Every side adds up the whole colour of every point, as the lighting pass
// does, so that none is left computing one channel of three, and adds into
// a local that only its copy leaves, so that none keeps its running sum in
// memory.
//
// For reference: lightAt inlined into a caller that holds a Light.
void lightAtInline(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        Vec3 acc, out;
        for (int i = 0; i < kPoints; ++i) acc += s.light->lightAt(out, s.points[size_t(i)], s.squared[size_t(i)]);
        s.light->think();  // the next flicker letter
        Vec3 sum = acc;
        benchmark::DoNotOptimize(sum);
    }
}

// What is measured: lightAt through the base class, as the map's lighting
// pass calls it, which knows no Light: one virtual call a point.
void lightAt(benchmark::State& state) {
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

// The bare fall-off, colour x (1 - d2 / r2) clamped at 0 (branch-free, as
// lightAt is), behind a call the compiler can neither inline nor see into.
struct BareLight {
    Vec3 colour;
    float inverseRadiusSquared = 0.0f;
#if defined(__clang__)
    [[gnu::noinline]]
#else
    [[gnu::noipa]]  // no clone or changed signature either
#endif
    Vec3& falloffAt(Vec3& out, const Vec3& point, float distanceSquared) const;
};

Vec3& BareLight::falloffAt(Vec3& out, const Vec3&, float d2) const {
    // Clamped on the bits: std::max here compiles to a branch, which the mix
    // of points inside and outside the radius would mispredict.
    const float f = 1.0f - d2 * inverseRadiusSquared;
    const float a = std::bit_cast<float>(std::bit_cast<uint32_t>(f) & (0u - uint32_t(f > 0.0f)));
    out = Vec3(colour.x * a, colour.y * a, colour.z * a);
    return out;
}

// The yardstick: the bare fall-off, one call a point.
void falloffPerCall(benchmark::State& state) {
    Scene& s = scene();
    const BareLight bare{s.light->colour1, s.light->inverseRadiusSquared};
    for (auto _ : state) {
        Vec3 acc, out;
        for (int i = 0; i < kPoints; ++i) acc += bare.falloffAt(out, s.points[size_t(i)], s.squared[size_t(i)]);
        Vec3 sum = acc;
        benchmark::DoNotOptimize(sum);
    }
}

// For reference: the same fall-off in one loop, which the compiler
// vectorises four points at a time.
void falloffVectorised(benchmark::State& state) {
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

}  // namespace bench_light_at

ZEM_BENCH_PROGRAM(light_at)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"falloffPerCall", falloffPerCall},
                                                {"lightAt", lightAt},
                                                {"falloffVectorised", falloffVectorised},
                                                {"lightAtInline", lightAtInline}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const auto t = bench::median(times, "lightAt");
        if (!t) return;
        std::printf("Light colour: %.2f ns a point through MapEntity::lightAt, a flickering cone with a colour ramp",
                    *t * 1e9 / kPoints);
        if (const auto r = bench::ratio(times, "lightAt", "falloffPerCall"))
            std::printf(", %.2fx the bare fall-off called per point (goal: within 3x)", *r);
        std::printf("\nFor reference:");
        if (const auto f = bench::median(times, "falloffPerCall")) std::printf(" the fall-off %.2f ns a call;", *f * 1e9 / kPoints);
        if (const auto v = bench::median(times, "falloffVectorised"))
            std::printf(" vectorised over the points %.2f ns a point", *v * 1e9 / kPoints);
        if (const auto r = bench::ratio(times, "lightAt", "falloffVectorised")) std::printf(" (lightAt %.1fx)", *r);
        if (const auto i = bench::median(times, "lightAtInline"))
            std::printf("; lightAt inlined into a caller holding a Light %.2f ns a point", *i * 1e9 / kPoints);
        std::printf("\nYardstick (lead's ruling): the bare fall-off one out-of-line call a point, the shape of the "
                    "lighting pass's per-corner calls; a loop vectorised over all the points measures SIMD "
                    "throughput no per-corner caller can have.\n");
    });
}
