// The whole-map picture: the render passes drawn into a picture with a
// render that paints a block of the tile's colour where each tile goes,
// then written as the first free numbered JPEG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "map_test_util.h"
#include "morvane/display/draw_context.h"
#include "morvane/format/format-jpeg.h"
#include "morvane/gui/status.h"
#include "morvane/image/image_32.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "support/data_folder.h"
#include "support/stub_render.h"
#include "support/warning_capture.h"

using namespace maptest;

namespace {

// Paints a 16 x 16 block per tile at its screen position; keeps what the
// picture held when the frame ended.
class PaintingRender : public StubRender {
public:
    bool mapPassFlag() override { return true; }
    // The context or its picture may be missing here, so the size is taken only when there is one;
    // the frame is counted either way.
    void beginMapFrame() override {
        ++frames;
        Image* image = drawContext() ? drawContext()->image : nullptr;
        if (image) pictureSize = Size{image->width(), image->height()};
    }
    void drawTile(const TileDrawRecord& t) override {
        // Records how mapReady stands at the moment of each draw, which a check after the call
        // could no longer see.
        readyWhileDrawing.push_back(map()->mapReady);
        auto* image = static_cast<Image32*>(drawContext()->image);
        const uint32_t colour = t.tile == 1 ? 0xFF3070C0u : 0xFFD0A040u;
        // The record's position lacks the view offset, so it is added here. The loops then clip
        // the block to the picture: x0 = -4 would paint columns 0 to 11.
        const int32_t x0 = t.x + viewOffset().x, y0 = t.y + viewOffset().y;
        for (int32_t y = std::max(y0, 0); y < std::min(y0 + 16, image->height()); ++y)
            for (int32_t x = std::max(x0, 0); x < std::min(x0 + 16, image->width()); ++x) image->setWord(x, y, colour);
    }
    void endMapFrame() override {
        auto* image = static_cast<Image32*>(drawContext()->image);
        // The pixels have to be copied now, since the draw context is gone once renderToJpeg
        // returns. The copy is row by row, with pixel (x, y) at y * width + x.
        drawn.assign(size_t(image->width()) * size_t(image->height()), 0);
        for (int32_t y = 0; y < image->height(); ++y)
            for (int32_t x = 0; x < image->width(); ++x) drawn[size_t(y) * size_t(image->width()) + size_t(x)] = image->word(x, y);
    }

    int frames = 0;
    Size pictureSize;
    std::vector<uint8_t> readyWhileDrawing;
    std::vector<uint32_t> drawn;
};

class PictureLog : public Status {
public:
    void setText(const String& text) override { texts.push_back(text.c_str()); }
    std::vector<std::string> texts;
};

// A map of 2 x 2 regions with tiles 1 and 2, viewed through a painting
// render from (32, 0, 32).
class MapPicture : public ::testing::Test {
protected:
    void SetUp() override {
        data.write("tiles/one.til", tileFile(*sizedTile(4, 2, 4)));
        data.write("tiles/two.til", tileFile(*sizedTile(8, 4, 8)));
        ASSERT_TRUE(map.create(MapBox{0, 0, 0, 512, 0, 512}));
        // The first tile added gets index 1 and the second 2, which the place calls and the
        // colours in drawTile rely on.
        map.addTile(String("tiles/one.til"));
        map.addTile(String("tiles/two.til"));
        map.setRender(render.get());
        render->setViewCentred(Rect{0, 0, 800, 600});
        map.projection.setOrigin(Vec3{32.0f, 0.0f, 32.0f});
    }
    MapObjectCore* place(uint16_t tile, int32_t x, int32_t y, int32_t z) {
        MapObjectCore r;
        r.tileIndex = tile;
        r.bounds = MapBox{x, y, z, 0, 0, 0};
        return map.placeObject(r, Integer3{}, false);
    }
    RefPtr<Image> readJpeg(const std::string& name) {
        BIStream in(fileManager.open(String(name.c_str()), FILE_READ), Stream::Attach::adopt);
        JpegFormat jpeg;
        return RefPtr<Image>(jpeg.read(in));
    }

    DataFolder data;
    MapManager map;
    RefPtr<PaintingRender> render{new PaintingRender};
};

TEST_F(MapPicture, SpansEveryObjectAndRestoresTheView) {
    MapObjectCore* a = place(1, 10, 0, 10);
    MapObjectCore* b = place(2, 300, 0, 300);
    ASSERT_TRUE(a && b);
    // The screen boxes are overwritten so that the picture size does not depend on the projection:
    // x runs from -300 to 900 and y from -1200 to -100, which gives 1200 x 1100 pixels.
    a->screenBox.nearX = -300;
    a->screenBox.nearY = -1200;
    a->screenBox.farX = 0;
    a->screenBox.farY = -900;
    b->screenBox.nearX = 500;
    b->screenBox.nearY = -400;
    b->screenBox.farX = 900;
    b->screenBox.farY = -100;
    // Numbers 0 and 1 are taken, the second under a name in other case, so 0002 is the first free
    // one when names are compared without regard to case.
    data.write("shots/map - 0000.jpg", "taken");
    data.write("shots/MAP - 0001.JPG", "taken");
    // Saved before the call, since the render has to put back the origin, the view and the offset
    // it found.
    const Vec3 origin = map.projection.origin;
    const Rect view = render->viewRect();
    const Point offset = render->viewOffset();

    PictureLog status;
    map.renderToJpeg(String("shots/map"), nullptr, &status);

    EXPECT_EQ(render->frames, 1);
    EXPECT_EQ(render->pictureSize.width, 1200);
    EXPECT_EQ(render->pictureSize.height, 1100);
    EXPECT_EQ(status.texts, (std::vector<std::string>{"Pre-Rendering entire map", "Rendering entire map",
                                                      "Writing target image to disk"}));
    EXPECT_EQ(map.projection.origin.x, origin.x);
    EXPECT_EQ(map.projection.origin.z, origin.z);
    EXPECT_EQ(render->viewRect(), view);
    EXPECT_EQ(render->viewOffset(), offset);
    EXPECT_EQ(render->drawContext(), nullptr);
    EXPECT_EQ(map.mapReady, 1);
    // Guards the index below. mapReady is 0 when the first tile is drawn and 1 again after the
    // call.
    ASSERT_FALSE(render->readyWhileDrawing.empty());
    EXPECT_EQ(render->readyWhileDrawing[0], 0);

    EXPECT_TRUE(std::filesystem::exists(data.folder / "shots/map - 0002.jpg"));
    RefPtr<Image> written = readJpeg("shots/map - 0002.jpg");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->width(), 1200);
    EXPECT_EQ(written->height(), 1100);
}

TEST_F(MapPicture, TheFileHoldsWhatThePassesDrew) {
    // k % 2 alternates tiles 1 and 2, so both colours go through the JPEG.
    for (int32_t k = 0; k < 6; ++k) ASSERT_TRUE(place(uint16_t(1 + k % 2), 20 + 40 * k, 0, 20 + 16 * k));
    map.renderToJpeg(String("map"), nullptr, nullptr);
    RefPtr<Image> written = readJpeg("map - 0000.jpg");
    ASSERT_TRUE(written);
    const int32_t w = render->pictureSize.width, h = render->pictureSize.height;
    ASSERT_EQ(written->width(), w);
    ASSERT_EQ(written->height(), h);
    // The sizes must match before the loop reads drawn and the file's pixels with the same x and
    // y.
    ASSERT_EQ(render->drawn.size(), size_t(w) * size_t(h));

    // Mean error per channel within what quality 70 loses; the painted
    // blocks are there.
    int64_t error = 0, painted = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t want = render->drawn[size_t(y) * size_t(w) + size_t(x)];
            Color got;
            written->readPixel(&got, Point{x, y});
            // Alpha is masked off, so pixels left at colour 0 do not count.
            painted += (want & 0xFFFFFF) != 0;
            error += std::abs(int32_t((want >> 16) & 0xFF) - got.r) + std::abs(int32_t((want >> 8) & 0xFF) - got.g) +
                     std::abs(int32_t(want & 0xFF) - got.b);
        }
    // Six blocks of 16 x 16 are 1536 pixels; more than half of that, 768, is asked for, which
    // leaves room for overlap or clipping. A picture that stayed blank on both sides would
    // otherwise pass the error check.
    EXPECT_GT(painted, 6 * 16 * 8);
    EXPECT_LT(double(error) / (3.0 * w * h), 4.0);
}

TEST_F(MapPicture, NothingToDrawOrNowhereToWrite) {
    const Rect view = render->viewRect();
    {
        WarningCapture w;
        map.renderToJpeg(String("empty"), nullptr, nullptr);
        EXPECT_EQ(w.count(), 1u) << "a map without objects gives no picture";
        // No frame is begun: the map is found empty before any drawing.
        EXPECT_EQ(render->frames, 0);
        EXPECT_FALSE(std::filesystem::exists(data.folder / "empty - 0000.jpg"));
    }
    ASSERT_TRUE(place(1, 10, 0, 10));
    {
        WarningCapture w;
        map.renderToJpeg(String("no/such/folder/map"), nullptr, nullptr);
        EXPECT_TRUE(w.saw("no/such/folder/map - 0000.jpg")) << w.text();
        // Here the drawing did happen and the failure comes with the file, so the warning names
        // the path.
        EXPECT_EQ(render->frames, 1);
    }
    EXPECT_EQ(map.mapReady, 1);
    EXPECT_EQ(render->viewRect(), view);

    // A picture beyond 16384 pixels a side is refused.
    map.regionAt(0, 0)->objects[0]->screenBox.farX = 20000;
    WarningCapture w;
    map.renderToJpeg(String("huge"), nullptr, nullptr);
    EXPECT_EQ(w.count(), 1u);
    // The count is still the 1 of the call before, so the size is checked before a frame begins.
    EXPECT_EQ(render->frames, 1);
    EXPECT_EQ(map.mapReady, 1);
}

}  // namespace
