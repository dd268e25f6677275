#include <gtest/gtest.h>

#include "platform/d3d7.h"
#include "platform/ddraw.h"
#include "platform/gdi.h"
#include "platform/win32_user.h"

using namespace platform;

namespace {

class DirectDrawStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        resetDirectDraw();
        setDesktopFormat(desktop32);
        ASSERT_EQ(directDrawCreate(nullptr, &dd, nullptr), DD_OK);
    }
    // The device may be null here when its creation failed in SetUp. The count comes last, so a
    // surface reference a test forgot to release shows up as a failure.
    void TearDown() override {
        if (dd) dd->release();
        resetDirectDraw();
        EXPECT_EQ(liveDirectDrawObjects(), 0);
    }
    // The caller owns the returned surface and must release it. A failed creation is only recorded
    // by EXPECT_EQ, so the test runs on with a null pointer. With these masks a pixel reads as
    // 0xRRGGBB.
    DirectDrawSurface* plain(uint32_t w, uint32_t h, uint32_t caps = DDSCAPS_SYSTEMMEMORY) {
        DDSURFACEDESC2 desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = w;
        desc.dwHeight = h;
        desc.ddsCaps.dwCaps = caps;
        desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
        desc.ddpfPixelFormat.dwRGBBitCount = 32;
        desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
        desc.ddpfPixelFormat.dwGBitMask = 0xFF00;
        desc.ddpfPixelFormat.dwBBitMask = 0xFF;
        DirectDrawSurface* s = nullptr;
        EXPECT_EQ(dd->createSurface(&desc, &s, nullptr), DD_OK);
        return s;
    }
    // A null rectangle fills the whole surface. A colour fill has no source surface: the colour
    // travels in the effects structure.
    static void fill(DirectDrawSurface* s, uint32_t colour, RECT* r = nullptr) {
        DDBLTFX fx;
        fx.dwFillColor = colour;
        EXPECT_EQ(s->blt(r, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    }
    DirectDraw* dd = nullptr;
};

TEST_F(DirectDrawStandIn, BlitsStretchAndHonourTheSourceKey) {
    DirectDrawSurface* src = plain(2, 2);
    DirectDrawSurface* dst = plain(4, 4);
    fill(dst, 0x111111);
    // Right and bottom edges are exclusive, so this covers column 0 in both rows.
    RECT r{0, 0, 1, 2};
    fill(src, 0xFF0000);
    fill(src, 0x00FF00, &r);  // left column green, right column red
    RECT whole{0, 0, 4, 4};
    ASSERT_EQ(dst->blt(&whole, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // The stretch doubles both axes, so target (1,3) takes source (0,1), which is green, and (2,0)
    // takes source (1,0), which is red.
    EXPECT_EQ(dst->pixel(1, 3), 0x00FF00u);
    EXPECT_EQ(dst->pixel(2, 0), 0xFF0000u);
    // Green is the key: only red arrives.
    fill(dst, 0x111111);
    // The key is a range from low to high; equal ends make it a single colour.
    DDCOLORKEY key{0x00FF00, 0x00FF00};
    src->setColorKey(DDCKEY_SRCBLT, &key);
    // The key set on the source counts only because the flag asks for it. The green source column
    // leaves the 0x111111 background standing.
    ASSERT_EQ(dst->bltFast(0, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
    EXPECT_EQ(dst->pixel(0, 0), 0x111111u);
    EXPECT_EQ(dst->pixel(1, 0), 0xFF0000u);
    // Rectangles outside a surface are refused, not cut.
    RECT outside{3, 3, 5, 5};
    // The right and bottom edges at 5 pass the 4 by 4 target. The bltFast below reaches the same
    // edge, 3 plus the source's width of 2.
    EXPECT_EQ(dst->blt(&outside, src, nullptr, 0, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(dst->bltFast(3, 3, src, nullptr, 0), DDERR_INVALIDRECT);
    src->release();
    dst->release();
}

TEST_F(DirectDrawStandIn, UnscaledBlitsCopyTheirRowsAlsoOverlappingWithinOneSurface) {
    DirectDrawSurface* s = plain(6, 3);
    for (uint32_t x = 0; x < 6; ++x)
        for (uint32_t y = 0; y < 3; ++y) {
            RECT one{int32_t(x), int32_t(y), int32_t(x) + 1, int32_t(y) + 1};
            // Each pixel holds its own position, column in the high digit and row in the low one:
            // (4,1) holds 0x41.
            fill(s, 0x10 * x + y, &one);
        }
    // Columns 1-4 of rows 0-1 one step right and down, onto themselves.
    RECT from{1, 0, 5, 2}, to{2, 1, 6, 3};
    // Source and target share columns 2 to 4 of row 1. Copying the rows top down would overwrite
    // row 1 before it is read, and (3,2) would end as 0x10 instead of 0x21.
    ASSERT_EQ(s->blt(&to, s, &from, 0, nullptr), DD_OK);
    for (uint32_t x = 2; x < 6; ++x)
        for (uint32_t y = 1; y < 3; ++y) EXPECT_EQ(s->pixel(x, y), 0x10 * (x - 1) + (y - 1)) << x << "," << y;
    EXPECT_EQ(s->pixel(1, 1), 0x11u);  // left of the target: untouched
    EXPECT_EQ(s->pixel(5, 0), 0x50u);  // above it
    s->release();
}

TEST_F(DirectDrawStandIn, LostSurfacesRefuseWorkUntilRestored) {
    DirectDrawSurface* s = plain(8, 8, DDSCAPS_VIDEOMEMORY);
    DDSURFACEDESC2 desc;
    loseAllSurfaces();
    EXPECT_EQ(s->isLost(), DDERR_SURFACELOST);
    EXPECT_EQ(s->lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(dd->restoreAllSurfaces(), DD_OK);
    EXPECT_EQ(s->isLost(), DD_OK);
    ASSERT_EQ(s->lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    // A surface takes one whole-surface lock at a time, and the refused second lock must leave the
    // first in force, as the single successful unlock shows.
    EXPECT_EQ(s->lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    // Eight pixels of four bytes need 32 bytes; a row may be longer, so callers step by the pitch
    // and not by the width.
    EXPECT_GE(desc.lPitch, 32);
    EXPECT_EQ(s->unlock(nullptr), DD_OK);
    EXPECT_EQ(s->unlock(nullptr), DDERR_NOTLOCKED);
    s->release();
}

TEST_F(DirectDrawStandIn, VideoMemoryRunsOut) {
    DirectDrawDriverConfig small;
    small.videoMemory = 4096;
    // The device already exists, so the smaller memory has to take effect on it too.
    setDirectDrawDrivers({small});
    DirectDrawSurface* fits = plain(16, 16, DDSCAPS_VIDEOMEMORY);  // 1024 bytes
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(dd->videoMemoryFree(), 3072u);
    DDSURFACEDESC2 desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = desc.dwHeight = 64;
    desc.ddsCaps.dwCaps = DDSCAPS_VIDEOMEMORY;
    DirectDrawSurface* big = nullptr;
    // 64 by 64 pixels need 4096 bytes even at one byte each, more than the 3072 left.
    EXPECT_EQ(dd->createSurface(&desc, &big, nullptr), DDERR_OUTOFVIDEOMEMORY);
    // Without a placement asked for, it goes to system memory.
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    ASSERT_EQ(dd->createSurface(&desc, &big, nullptr), DD_OK);
    EXPECT_EQ(big->caps() & DDSCAPS_SYSTEMMEMORY, DDSCAPS_SYSTEMMEMORY);
    big->release();
    fits->release();
    // Only the small surface took video memory, so its release brings back the full 4096.
    EXPECT_EQ(dd->videoMemoryFree(), 4096u);
}

TEST_F(DirectDrawStandIn, ModesAndFullScreenNeedTheExclusiveLevel) {
    EXPECT_EQ(dd->setDisplayMode(800, 600, 32), DDERR_NOEXCLUSIVEMODE);
    DDSURFACEDESC2 primaryDesc;
    primaryDesc.dwFlags = DDSD_CAPS;
    primaryDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    DirectDrawSurface* primary = nullptr;
    // The other tests make off-screen surfaces with no cooperative level set; a primary is refused
    // until there is one, and the normal level is enough.
    EXPECT_EQ(dd->createSurface(&primaryDesc, &primary, nullptr), DDERR_NOCOOPERATIVELEVELSET);
    ASSERT_EQ(dd->setCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    ASSERT_EQ(dd->createSurface(&primaryDesc, &primary, nullptr), DD_OK);
    // A windowed primary is the desktop.
    EXPECT_EQ(primary->width(), desktopWidth());
    EXPECT_EQ(primary->pixelFormat().dwRGBBitCount, 32u);
    DirectDrawSurface* second = nullptr;
    EXPECT_EQ(dd->createSurface(&primaryDesc, &second, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);
    primary->release();

    int count = 0;
    // The callback captures nothing, so the counter reaches it through the context pointer.
    // Returning DDENUMRET_OK keeps the enumeration going.
    dd->enumDisplayModes(0, static_cast<DDSURFACEDESC2*>(nullptr), &count, [](DDSURFACEDESC2* d, void* c) {
        if (d->dwWidth == 800 && d->dwHeight == 600) ++*static_cast<int*>(c);
        return DDENUMRET_OK;
    });
    EXPECT_EQ(count, 3);  // 8, 16 and 32 bits
}

}  // namespace
