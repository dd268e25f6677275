// Whole map frames of the software renderer, fingerprinted: the benchmark's
// scene (a corner-lit floor and layered walkers) and a variant of it with
// quartered, faded and blended tiles and translucent and ghosted walkers,
// each into 32-bit, 5-6-5 and 5-5-5 screens. The fingerprints are those of
// the reference arithmetic: the span kernels and the renderer's caches are
// speed-ups, so not one pixel may change, whatever kernels the processor
// offers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "morvane/display/draw_context.h"
#include "morvane/file/file_manager.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_zar.h"
#include "morvane/render/software/software_render.h"
#include "tests/morvane/image/zar_test_util.h"
#include "support/memory_display.h"
#include "support/temp_folder.h"
#include "tools/demo_map.h"

namespace {

constexpr int32_t kWidth = 800, kHeight = 600;

// FNV-1a over the pixel bytes of every row.
uint64_t fingerprint(Image* image) {
    PixelAccess access(image);
    const size_t rowBytes = size_t(image->width()) * (image->format().bitsPerPixel / 8);
    uint64_t h = 0xcbf29ce484222325ull;
    for (int32_t y = 0; y < image->height(); ++y) {
        const uint8_t* row = image->pixels() + ptrdiff_t(y) * image->stride();
        for (size_t i = 0; i < rowBytes; ++i) h = (h ^ row[i]) * 0x100000001b3ull;
    }
    return h;
}

// Every fourth tile quartered, every eleventh faded, every fifth blended;
// walkers at alpha 0.5, ghosted with either parity, or both.
void vary(demo_map::Scene& scene) {
    for (size_t k = 0; k < scene.tiles.size(); ++k) {
        TileDrawRecord& t = scene.tiles[k];
        t.quartered = k % 4 == 1;
        t.fade = k % 11 == 3;
        if (k % 5 == 2) {
            t.blendColour = Vec3{0.3f, 0.5f, 0.9f};
            t.blendAmount = 0.35f;
        }
    }
    for (size_t k = 0; k < scene.sprites.size(); ++k) {
        SpriteDrawRequest& s = scene.sprites[k];
        if (k % 4 == 1) s.alpha = 0.5f;
        if (k % 9 == 2) s.ghost = 1, s.stippleParity = uint8_t(k & 1);
        if (k % 13 == 3) s.alpha = 0.3f, s.ghost = 1;
    }
}

struct Screen {
    const char* name;
    PixelFormat format;
    uint64_t plain, varied;  // the two scenes' fingerprints
};

class RenderFrame : public ::testing::Test {
protected:
    void SetUp() override {
        demo_map::writeFiles(folder.path());
        wasCreated = fileManager.isCreated();
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(folder.path().c_str()));
        walker = demo_map::fillMap(map);
        ASSERT_NE(walker, 0);
    }
    void TearDown() override {
        fileManager.setSearchPath(String());
        fileManager.setCreated(wasCreated);
    }

    // The scene drawn by a new render over a new screen of the format.
    RefPtr<Image> draw(const PixelFormat& format, demo_map::Scene& scene) {
        RefPtr<Image> screen(format.bitsPerPixel == 32 ? static_cast<Image*>(Image32::create(kWidth, kHeight))
                                                       : Image16::create(format, Size{kWidth, kHeight}));
        {
            PixelAccess access(screen.get());
            screen->rect(Rect{0, 0, kWidth, kHeight}, Color{40, 24, 16, 255}, true, nullptr);
        }
        RefPtr<MemoryDisplay> display(new MemoryDisplay(screen.get()));
        SoftwareRenderDevice device;
        RefPtr<Render> render(device.createRender(display.get()));
        map.setRender(render.get());
        RectList all;
        all.add(Rect{0, 0, kWidth, kHeight});
        DrawContext context(screen.get(), all, Point{0, 0});
        render->setDrawContext(&context);
        // Twice, so that the second frame draws from whatever the first left
        // in the caches.
        demo_map::drawScene(render.get(), scene);
        demo_map::drawScene(render.get(), scene);
        render->setDrawContext(nullptr);
        map.setRender(nullptr);
        return screen;
    }

    TempFolder folder;
    bool wasCreated = false;
    MapManager map;
    uint16_t walker = 0;
};

TEST_F(RenderFrame, FramesKeepTheirFingerprints) {
    const Screen screens[] = {
        {"32", PixelFormat::format32(), 0xdf85f2c528fd0fdfull, 0xbd1d50b38940f3e6ull},
        {"565", PixelFormat::format565(), 0xf3c1639434acd7cbull, 0x6f1bdf0d5b017367ull},
        {"555", PixelFormat::format555(), 0x66838d675f86050aull, 0xf270c1ad32c6c6f1ull},
    };
    demo_map::Scene plain, varied;
    demo_map::makeScene(plain, walker, 40, 200, kWidth, kHeight, 330.0f, 260.0f);
    demo_map::makeScene(varied, walker, 40, 200, kWidth, kHeight, 520.0f, 180.0f);
    vary(varied);
    for (const Screen& s : screens) {
        for (ZARKernels kernels : zar_test::kernelSets()) {
            SCOPED_TRACE(std::string(s.name) + " " + zar_test::kernelName(kernels));
            zar_test::KernelScope scope(kernels);
            RefPtr<Image> a = draw(s.format, plain);
            RefPtr<Image> b = draw(s.format, varied);
            EXPECT_EQ(fingerprint(a.get()), s.plain);
            EXPECT_EQ(fingerprint(b.get()), s.varied);
        }
    }
}

}  // namespace
