// The whole-map picture: the render passes run once over a view widened to
// every object of the map, into a 32-bit picture that is written as the
// first free numbered JPEG beside a path. A tool of map editing.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "morvane/core/log.h"
#include "morvane/core/rect_list.h"
#include "morvane/display/draw_context.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format-jpeg.h"
#include "morvane/gui/status.h"
#include "morvane/image/image_32.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "morvane/render/render.h"

namespace {

// Pictures wider or higher than this are refused: the whole-map view of a
// broken map must not ask for gigabytes.
constexpr int64_t maxPictureSide = 16384;

bool sameIgnoringCase(const String& a, const char* b) {
    const uint32_t n = a.length();
    if (std::strlen(b) != n) return false;
    for (uint32_t i = 0; i < n; ++i) {
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); };
        if (lower(uint8_t(a.c_str()[i])) != lower(uint8_t(b[i]))) return false;
    }
    return true;
}

// "<base> - NNNN.jpg" with the first number no listed name takes.
String freeName(const FolderInfo& listing, const String& base) {
    for (int32_t k = 0;; ++k) {
        char number[32];
        std::snprintf(number, sizeof number, " - %04d.jpg", k);
        String full = base;
        full += number;
        const bool taken = std::any_of(listing.names.begin(), listing.names.end(),
                                       [&](const String& listed) { return sameIgnoringCase(listed, full.c_str()); });
        if (!taken) return full;
    }
}

}  // namespace

void MapManager::renderToJpeg(const String& path, MapLightManager* lights, Status* status) {
    Render* r = render_;
    if (!r || !renderState) {
        MV_WARNING("No render to draw the map picture with");
        return;
    }
    mapReady = 0;

    bool any = false;
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    forEachRegion([&](MapRegion& region) {
        for (const MapObjectCore* o : region.objects) {
            if (!o) continue;
            const ScreenBox& s = o->screenBox;
            left = any ? std::min<int64_t>(left, s.nearX) : s.nearX;
            top = any ? std::min<int64_t>(top, s.nearY) : s.nearY;
            right = any ? std::max<int64_t>(right, s.farX) : s.farX;
            bottom = any ? std::max<int64_t>(bottom, s.farY) : s.farY;
            any = true;
        }
    });
    const int64_t width = right - left, height = bottom - top;
    if (!any || width <= 0 || height <= 0 || width > maxPictureSide || height > maxPictureSide) {
        MV_WARNING("No picture of the map: its objects span %lld x %lld pixels", (long long)width,
                   (long long)height);
        mapReady = 1;
        return;
    }
    Image32* picture = Image32::create(int32_t(width), int32_t(height));
    if (!picture) {
        mapReady = 1;
        return;
    }

    const Vec3 oldOrigin = projection.origin;
    const Rect oldView = r->viewRect();
    // Origin 0 makes screen coordinates the objects' screen boxes; the
    // projection's offsets then move the union's top-left corner onto the
    // picture's first pixel, so the view is the picture itself. (A view of
    // the union rectangle would compare picture coordinates against screen
    // coordinates and lose every object left of or above 0.)
    projection.setOrigin(Vec3{0.0f, 0.0f, 0.0f});
    projection.offsetX = int32_t(-left);
    projection.offsetY = int32_t(-top);
    r->setView(Rect{0, 0, int32_t(width), int32_t(height)});
    viewDirty = 1;

    if (status) {
        status->setText(String("Pre-Rendering entire map"));
        status->setFraction(50);
    }
    Status quiet;
    preRender(r, nullptr, 1, lights, &quiet);

    RectList clip;
    clip.add(Rect{0, 0, int32_t(width), int32_t(height)});
    DrawContext* context = r->newDrawContext(picture, clip, Point{0, 0});
    r->setDrawContext(context);
    r->beginMapFrame();
    if (status) status->setText(String("Rendering entire map"));
    MapRenderer::render(r, status);
    r->endMapFrame();
    r->setDrawContext(nullptr);

    projection.setOrigin(oldOrigin);
    r->setViewCentred(oldView);
    viewDirty = 1;

    String folder, base;
    FileManager::splitPath(path, &folder, &base, nullptr);
    FolderInfo listing;
    fileManager.getFolder(folder.isEmpty() ? String(".") : folder, listing);
    const String name = FileManager::joinPath(folder, freeName(listing, base), String());
    File* file = fileManager.open(name, FILE_WRITE);
    if (!file) {
        MV_WARNING("Failed to open map picture (%s) for write", name.c_str());
    } else {
        BOStream out(file, Stream::Attach::adopt);
        if (status) status->setText(String("Writing target image to disk"));
        JpegFormat::write(picture, out, 70, status);
    }
    mapReady = 1;
    delete context;
    picture->release();
}
