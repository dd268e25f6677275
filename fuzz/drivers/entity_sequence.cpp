// Sprite sequence programs, from sprite files the driver writes with the
// sprite writer and the map reads by name: an entity shows the sprite and
// steps its "default" program until the program ends or 10,000 steps have
// run. Whatever the program: every step ends (no hang), stands on a frame it
// shows, a wait or the end, and the position never leaves the program.
//
// Input: byte 0 the sprite's frames and directions, byte 1 the facing, then
// the program as little-endian 16-bit values.
#include <cmath>

#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/memory_device.h"
#include "model/entity/entity.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "morvane/sprite/sprite_data.h"

namespace fuzz_entity_sequence {

namespace {

constexpr int32_t maxSteps = 10000;
constexpr size_t maxProgram = 4096;

// Counts the ends; makes a real overlay for the first few attach codes.
class Stepper : public Entity {
public:
    int32_t ends = 0;
    int32_t overlays = 0;
    void onSequenceEnd() override { ++ends; }
    void attachOverlay(const String& sprite, const String& sequenceName, const Matrix3& at) override {
        if (++overlays <= 4) Entity::attachOverlay(sprite, sequenceName, at);
    }
};

std::string spriteFile(uint8_t shape, const std::vector<int16_t>& program) {
    RefPtr<Sprite> sprite(new Sprite(String("fuzz")));
    sprite->setBound(8, 16, 8);
    RefPtr<SpriteAnimation> set(new SpriteAnimation);
    const uint32_t frames = 1u + (shape & 7u), directions = 1u + (shape >> 3 & 15u);
    set->setFrameCount(frames, directions);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t d = 0; d < directions; ++d)
            set->frame(int32_t(f), int32_t(d))->extents = Rect{-int32_t(f), -int32_t(d) - 1, int32_t(f) + 1, 0};
    sprite->appendAnimationSet(set.get());
    for (size_t i = 0; i < program.size(); ++i) sprite->setStep(String("default"), int32_t(i), program[i], 0);
    sprite->setStep(String("defaultOverlay"), 0, 0, 0);
    auto* file = new StringFile;
    {
        BOStream out(file);
        sprite->write(out);
    }
    std::string bytes = contents(file);
    file->release();
    return bytes;
}

std::string inputOf(uint8_t shape, uint8_t facing, const std::vector<int16_t>& program) {
    std::string bytes{char(shape), char(facing)};
    for (int16_t v : program) bytes += std::string{char(uint16_t(v)), char(uint16_t(v) >> 8)};
    return bytes;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size < 2) return;
    std::vector<int16_t> program;
    for (size_t i = 2; i + 1 < size && program.size() < maxProgram; i += 2)
        program.push_back(int16_t(uint16_t(data[i] | data[i + 1] << 8)));
    const std::string file = spriteFile(data[0], program);

    auto* device = new MemoryFileDevice;
    device->add(String("fuzz.spr"), reinterpret_cast<const uint8_t*>(file.data()), file.size());
    World* old = theWorld;
    {
        MountedFiles mounted(device);
        World world;
        theWorld = &world;
        auto* e = new Stepper();
        FUZZ_CHECK(world.addEntity(e));
        e->reset();
        e->orientation.setRotationY(float(data[1]) * 0.0246399f);  // 0 to 2 pi
        FUZZ_CHECK(e->setSprite(String("fuzz.spr")));
        const size_t n = program.size();
        // Without a program the sprite has no "default": nothing was selected.
        if (n == 0) FUZZ_CHECK(e->sequence.steps.empty());
        for (int32_t step = 0; n > 0 && step < maxSteps && e->ends == 0; ++step) {
            world.tickTime += 0.07f;
            if (step > 0) e->stepSequence();
            world.flushDeletes();
            if (e->ends) break;
            const uint16_t p = e->sequenceFrame;
            FUZZ_CHECK(p < n);
            // A frame it shows, or the argument of a wait.
            FUZZ_CHECK((program[p] >= 0 && e->animationFrame == uint16_t(program[p])) ||
                       (p >= 1 && program[p - 1] == -2));
            FUZZ_CHECK(e->animationRotation >= 0 && e->animationRotation < 16);
            FUZZ_CHECK(std::isfinite(e->nextEngineThink));
        }
        world.flushDeletes();
    }
    theWorld = old;
    device->release();
}

std::vector<std::string> seeds() {
    return {
        inputOf(0x3F, 40, {5, 6, -4}),
        inputOf(0x10, 0, {-3, 100, 7}),
        inputOf(0x10, 200, {-2, 500, 3}),
        inputOf(0x07, 90, {-5, 3, 9, 4}),
        inputOf(0x7F, 255, {-6, -40, -41, -44, -42, -43, 1, -2, -300, -42, -45, -7, 2, -4}),
        inputOf(0x00, 0, {-5, 0}),
        inputOf(0x00, 0, {-43, 1, 2}),
    };
}

}  // namespace fuzz_entity_sequence
