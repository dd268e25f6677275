// The render list and clipping: triangles cut to the clip box with the
// values of their cut edges interpolated, rectangle clearing, the start and
// end of a frame, and the order in which queued text is drawn.
#include <gtest/gtest.h>

#include "tests/morvane/display/d3d_test_util.h"
#include "tests/morvane/display/display_test_util.h"
#include "morvane/display/directx7/dd7_renderlist.h"

using namespace platform;
using d3dtest::TestHost;

namespace {

// The reciprocal depth is derived from z, as the clipping checks expect, so z must not be 0.
TexturedVertex tv(float x, float y, uint32_t colour, float u, float v, float z = 0.5f) {
    return TexturedVertex{x, y, z, 1.0f / z, colour, u, v};
}

// The fans drawn since the last clear: each as its vertices in index order.
std::vector<std::vector<D3DDrawnVertex>> fans(Direct3DDevice* d) {
    std::vector<std::vector<D3DDrawnVertex>> out;
    for (const D3DCall& c : d->calls()) {
        // Clears, state changes and other primitives are passed over, so an empty result means
        // that no fan was drawn, not that the device had no calls.
        if (c.kind != D3DCallKind::DrawIndexed || c.a != D3DPT_TRIANGLEFAN) continue;
        std::vector<D3DDrawnVertex> fan;
        // The indices are resolved here, so a test sees the vertices in drawing order whatever
        // their order in the buffer.
        for (uint16_t i : c.indices) fan.push_back(c.vertices[i]);
        out.push_back(fan);
    }
    return out;
}

class RenderList3D : public ::testing::Test {
protected:
    void SetUp() override {
        host.openScene();
        host.dev()->clearCalls();
        // The clip box is a global that outlives a call. It is reset so that no test starts with
        // the bounds of the one before.
        clipBox = ClipBox();
    }
    TestHost host{64, 64, true};
};

TEST_F(RenderList3D, TrianglesInsideOutsideAndAcrossTheClip) {
    const Rect clip{10, 10, 50, 40};
    const TexturedVertex inside[3] = {tv(15, 15, 0xFFFFFFFF, 0, 0), tv(30, 15, 0xFFFFFFFF, 1, 0), tv(15, 30, 0xFFFFFFFF, 0, 1)};
    clipTriangles(host.dev(), inside, 3, &clip);
    auto f = fans(host.dev());
    ASSERT_EQ(f.size(), 1u);
    ASSERT_EQ(f[0].size(), 3u) << "a triangle inside is drawn as a fan of its three vertices";
    EXPECT_EQ(host.dev()->calls().back().vertices.size(), 3u);
    // Passing a rectangle also stores it in the global box, which the call with a null clip
    // further down relies on.
    EXPECT_EQ(clipBox.minX, 10.0f);
    EXPECT_EQ(clipBox.maxY, 40.0f);

    host.dev()->clearCalls();
    const TexturedVertex outside[3] = {tv(60, 5, 0xFFFFFFFF, 0, 0), tv(70, 5, 0xFFFFFFFF, 1, 0), tv(60, 20, 0xFFFFFFFF, 0, 1)};
    clipTriangles(host.dev(), outside, 3, &clip);
    EXPECT_TRUE(fans(host.dev()).empty());

    // Across the top-left corner: u runs with x and the red byte with y.
    host.dev()->clearCalls();
    const TexturedVertex corner[3] = {tv(0, 0, 0xFF000000, 0, 0), tv(80, 0, 0xFF000000, 1, 0), tv(0, 80, 0xFFFF0000, 0, 1)};
    // With a null clip the box from the earlier calls still applies, {10, 10, 50, 40}. The long
    // edge is x + y = 80, so it meets x = 50 at y = 30 and y = 40 at x = 40.
    clipTriangles(host.dev(), corner, 3, nullptr);
    f = fans(host.dev());
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].size(), 5u) << "(10, 10), (50, 10), (50, 30), (40, 40), (10, 40)";
    for (const D3DDrawnVertex& v : f[0]) {
        EXPECT_GE(v.x, 10.0f);
        EXPECT_GE(v.y, 10.0f);
        EXPECT_LE(v.x, 50.0f);
        EXPECT_LE(v.y, 40.0f);
        EXPECT_LE(v.x + v.y, 80.0f + 1e-4f);
        // All three corners share one depth, so u and v must stay linear in x and y however often
        // an edge was cut. At x = 40, u is 0.5.
        EXPECT_NEAR(v.u0, v.x / 80.0f, 1e-5) << v.x << "," << v.y;
        EXPECT_NEAR(v.v0, v.y / 80.0f, 1e-5);
        EXPECT_NEAR(v.rhw, 1.0f / v.z, 1e-5);
        // Colour bytes step in 16.16 fixed point, truncated at each cut.
        EXPECT_NEAR(double((v.diffuse >> 16) & 255), v.y / 80.0 * 255.0, 2.0);
        EXPECT_EQ(v.diffuse >> 24, 0xFFu);
    }
}

TEST_F(RenderList3D, BoundsCountLeftAndTopInRightAndBottomOut) {
    const Rect clip{0, 0, 10, 10};
    // A vertex on the left bound adds nothing.
    const FlatVertex left[3] = {{0, 2, 0.5f, 2, 0}, {5, 2, 0.5f, 2, 0}, {0, 8, 0.5f, 2, 0}};
    clipTriangles(host.dev(), left, 3, &clip);
    // A vertex on the right bound counts as outside and is cut there.
    const FlatVertex right[3] = {{2, 2, 0.5f, 2, 0}, {10, 2, 0.5f, 2, 0}, {2, 8, 0.5f, 2, 0}};
    clipTriangles(host.dev(), right, 3, &clip);
    const auto f = fans(host.dev());
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].size(), 3u);
    // The tip at x = 10 is outside, so both edges that meet there are cut and one vertex becomes
    // two: 3 - 1 + 2 = 4. Both cuts land on (10, 2).
    EXPECT_EQ(f[1].size(), 4u);
    for (const D3DDrawnVertex& v : f[1]) EXPECT_LE(v.x, 10.0f);
}

TEST_F(RenderList3D, EdgesAlongTheBoundAreCutHalfWay) {
    // The two x values differ by about a millionth, so dividing by the difference would give a
    // huge fraction. A fixed half is used instead, and y between 0 and 10 comes out as 5.
    const TexturedVertex a = tv(5, 0, 0x00000000, 0, 0, 0.25f), b = tv(5.000001f, 10, 0xFFFFFFFF, 1, 1, 0.75f);
    TexturedVertex out;
    intersectTexturedEdge[0](out, a, b, 7);
    EXPECT_EQ(out.x, 7.0f);
    EXPECT_FLOAT_EQ(out.y, 5.0f);
    EXPECT_FLOAT_EQ(out.u, 0.5f);
    EXPECT_FLOAT_EQ(out.z, 0.5f);
    // The reciprocal depth is worked out from the new z, 1 / 0.5 = 2. Interpolating it between 4
    // and 1.33 would have given about 2.67.
    EXPECT_FLOAT_EQ(out.rhw, 2.0f);
    EXPECT_EQ(out.colour, 0x7F7F7F7Fu);
    // The other way round the fraction is -0.5: bytes go below a's and wrap.
    intersectTexturedEdge[0](out, b, a, 7);
    // With the fraction at -0.5, y is 10 - 0.5 * (0 - 10) = 15, outside the edge itself. The
    // colour byte becomes 255 + 127 = 382 and keeps only its low eight bits, 126.
    EXPECT_FLOAT_EQ(out.y, 15.0f);
    EXPECT_EQ(out.colour & 0xFF, (0xFF + ((-0xFF * -32768) >> 16)) & 0xFF);
    // The depth plane sets z and rhw from the bound.
    FlatVertex fa{0, 0, 0.2f, 5, 0xFF000000}, fb{10, 20, 0.6f, 1 / 0.6f, 0xFF0000FF}, fo;
    // The bound 0.4 is half way from 0.2 to 0.6, so x is 5 and the blue byte 127. The reciprocal
    // depth is 1 / 0.4 = 2.5.
    intersectFlatEdge[2](fo, fa, fb, 0.4f);
    EXPECT_FLOAT_EQ(fo.z, 0.4f);
    EXPECT_FLOAT_EQ(fo.rhw, 2.5f);
    EXPECT_NEAR(fo.x, 5.0f, 1e-5);
    EXPECT_EQ(fo.colour & 0xFF, 0x7Fu);
}

TEST_F(RenderList3D, ClearingDropsTheDepthFlagWithoutADepthBufferAndSkipsEmptyLists) {
    RectList rects;
    host.d3d.clearRects(0xFF00FF00, 0.5f, rects, 3);
    EXPECT_TRUE(host.dev()->calls().empty()) << "an empty list makes no call";
    rects.add(Rect{0, 0, 4, 4});
    rects.add(Rect{10, 10, 12, 20});
    // Flags 3 ask for the target and the depth buffer together. Both rectangles go to the device
    // in one call, whose first value is their count.
    host.d3d.clearRects(0xFF00FF00, 0.5f, rects, 3);
    ASSERT_EQ(host.dev()->calls().size(), 1u);
    EXPECT_EQ(host.dev()->calls()[0].a, 2u);
    EXPECT_EQ(host.dev()->calls()[0].b, 3u);
    // The last pixel inside the second rectangle, as its right and bottom bounds, 12 and 20, are
    // not part of it.
    EXPECT_EQ(host.pixel(11, 19), 0x00FF00u);

    TestHost flat(16, 16, false);
    flat.dev()->clearCalls();
    flat.d3d.clearRects(0xFF0000FF, 0.5f, rects, 3);
    ASSERT_EQ(flat.dev()->calls().size(), 1u);
    EXPECT_EQ(flat.dev()->calls()[0].b, uint32_t(D3DCLEAR_TARGET));
    EXPECT_EQ(flat.pixel(3, 3), 0x0000FFu);
}

TEST_F(RenderList3D, FrameStartSetsDepthStateClearsAndForgetsTheState) {
    host.findAllowedStates();
    host.openScene();
    // A state is selected and the draw kind set to a nonzero value beforehand, so the zeros
    // checked below can only come from beginFrame.
    host.d3d.renderState.select(host.dev(), RenderState::shade);
    lastDrawKind = 4;
    RectList rects;
    rects.add(Rect{0, 0, 8, 8});
    host.dev()->clearCalls();
    host.d3d.renderList.beginFrame(&host.d3d, rects);
    EXPECT_EQ(host.dev()->renderStateValue(D3DRENDERSTATE_ZENABLE), 1u);
    EXPECT_EQ(host.dev()->renderStateValue(D3DRENDERSTATE_ZFUNC), uint32_t(D3DCMP_LESS));
    EXPECT_EQ(host.dev()->renderStateValue(D3DRENDERSTATE_ZWRITEENABLE), 0u);
    const D3DCall* clear = nullptr;
    for (const D3DCall& c : host.dev()->calls())
        if (c.kind == D3DCallKind::Clear) clear = &c;
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->b, uint32_t(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    EXPECT_EQ(clear->c, 0xFF000000u);
    EXPECT_FLOAT_EQ(clear->depth, 0.999f);
    EXPECT_EQ(lastDrawKind, 0);
    EXPECT_EQ(host.d3d.renderState.current, 0);
    // So the same state is set again by the frame's first draw.
    host.dev()->clearCalls();
    // The state was selected before the frame as well, so the calls recorded here show that it is
    // sent to the device again and not skipped as already set.
    EXPECT_FALSE(host.d3d.renderState.select(host.dev(), RenderState::shade));
    EXPECT_FALSE(host.dev()->calls().empty());

    TestHost flat(16, 16, false);
    flat.openScene();
    flat.d3d.renderList.beginFrame(&flat.d3d, rects);
    EXPECT_EQ(flat.dev()->renderStateValue(D3DRENDERSTATE_ZENABLE), 0u);
}

// An item that notes when it draws and when it goes.
std::vector<std::string>* journal = nullptr;
class NotingItem : public RenderItem {
public:
    // The name is set in the initialiser list because drawNow may run draw() while the constructor
    // is still in its body.
    NotingItem(DD7Direct3D* display, std::string name, bool text) : name_(std::move(name)) {
        if (text)
            queue(display);
        else
            drawNow(display);
    }
    // The journal is written on destruction too, so it must point to a living vector until the
    // last item has been freed.
    ~NotingItem() override { journal->push_back("free " + name_); }
    const char* kindName() const override { return "Noting"; }
    void draw(DD7Direct3D*, Direct3DDevice*) override { journal->push_back("draw " + name_); }

private:
    std::string name_;
};

TEST_F(RenderList3D, FlushFreesGeometryThenDrawsTextInQueueOrder) {
    std::vector<std::string> notes;
    journal = &notes;
    RenderList& list = host.d3d.renderList;
    // The test keeps no pointers: the list takes over each item and frees it in flush.
    new NotingItem(&host.d3d, "box", false);
    new NotingItem(&host.d3d, "text1", true);
    new NotingItem(&host.d3d, "sprite", false);
    new NotingItem(&host.d3d, "text2", true);
    // Only the queued text counts. The box and the sprite were drawn at once and merely wait to be
    // freed.
    EXPECT_EQ(list.count, 2);
    host.primary = true;
    host.dev()->clearCalls();
    EXPECT_TRUE(list.flush(&host.d3d));
    // Items drawn at once are freed newest first, before any text is drawn. Text is drawn in queue
    // order and freed only after all of it has been drawn.
    EXPECT_EQ(notes, (std::vector<std::string>{"draw box", "draw sprite", "free sprite", "free box", "draw text1",
                                               "draw text2", "free text1", "free text2"}));
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.drawn, nullptr);
    EXPECT_EQ(list.count, 0);
    EXPECT_TRUE(host.draws().empty()) << "no cursor mark on the primary display";

    // The primary display with nothing queued answers false.
    notes.clear();
    new NotingItem(&host.d3d, "line", false);
    // The answer tells whether flush drew anything itself. The line is still freed, although the
    // result is false.
    EXPECT_FALSE(list.flush(&host.d3d));
    EXPECT_EQ(notes, (std::vector<std::string>{"draw line", "free line"}));

    // Another display draws the cursor mark after the text.
    host.findAllowedStates();
    host.openScene();
    host.primary = false;
    host.cursor = Point{20, 30};
    host.dev()->clearCalls();
    // Nothing is queued here, yet the answer is true because the cursor mark was drawn. The mark
    // is 12 pixels each way from the cursor: 20 to 32 across and 30 to 42 down.
    EXPECT_TRUE(list.flush(&host.d3d));
    const auto draws = host.draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->vertices[0].x, 20.0f);
    EXPECT_EQ(draws[0]->vertices[1].x, 32.0f);
    EXPECT_EQ(draws[0]->vertices[2].y, 42.0f);
    EXPECT_EQ(host.pixel(24, 34), 0xFFFFFFu);
    EXPECT_EQ(host.dev()->renderStateValue(D3DRENDERSTATE_ZFUNC), uint32_t(D3DCMP_LESS));
    // The vector is a local, so the global pointer is cleared before it goes out of scope.
    journal = nullptr;
}

TEST_F(RenderList3D, NoDeviceIsFatal) {
    class NoDevice : public TestHost {
    public:
        Direct3DDevice* device() override { return nullptr; }
    } none;
    // The capture records fatal reports so that the test can go on after them. Each of the two
    // calls has its own message, and flush also answers false.
    dtest::FatalCapture fatal;
    RectList rects;
    none.d3d.renderList.beginFrame(&none.d3d, rects);
    EXPECT_TRUE(fatal.saw("No D3D device"));
    EXPECT_FALSE(none.d3d.renderList.flush(&none.d3d));
    EXPECT_TRUE(fatal.saw("No 3D device"));
}

}  // namespace
