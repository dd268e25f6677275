#include "play/gui/wminimap.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/entity/entity.h"
#include "play/gui/wmap_window.h"
#include "model/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/gui/gui_image.h"
#include "morvane/gui/wbutton.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_zar.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_object.h"
#include "morvane/map/tile.h"
#include "morvane/render/render.h"
#include "morvane/style/style_manager.h"

namespace {

const Color minimapBlack{0, 0, 0, 255};

// The picture is written word by word: a rebuild fills some thousand small
// footprints and darkens half its rows, where the image's own per-call
// rectangle (a lock and a clip each) and per-pixel blend would be most of
// its time. The results are those of Image32::rect, pixel for pixel. Rows
// of an Image32 are whole 32-bit words.

// Float to integer toward zero, clamped to +-2^30 so that the sums and
// differences of footprint edges cannot overflow; NaN gives 0.
inline int32_t minimapTrunc(float v) {
    constexpr float limit = 1073741824.0f;
    return v != v ? 0 : int32_t(std::min(std::max(v, -limit), limit));
}

// Fills the rectangle, clipped to the picture, with the opaque colour.
void fillMinimap(Image32& picture, const Rect& r, const Color& c) {
    const int32_t left = std::max(r.left, 0), top = std::max(r.top, 0);
    const int32_t right = std::min(r.right, picture.width()), bottom = std::min(r.bottom, picture.height());
    if (left >= right || top >= bottom) return;
    const uint32_t word = c.word();
    for (int32_t y = top; y < bottom; ++y)
        std::fill_n(reinterpret_cast<uint32_t*>(picture.row(y)) + left, right - left, word);
}

// Blends the colour over every even row as Image32::rect does, (c x a +
// old x (255 - a)) >> 8 per channel. Two pixels go through one 64-bit
// word: red and blue of both in one product, green (and alpha) in
// another, each channel in a 16-bit lane that its product cannot leave.
void darkenMinimapRows(Image32& picture, const Color& c) {
    constexpr uint64_t lanes = 0x00FF00FF00FF00FFull;
    const uint64_t keep = 255 - c.a;
    const uint64_t rb = (uint64_t(c.r) * c.a) << 16 | uint64_t(c.b) * c.a, g = uint64_t(c.g) * c.a;
    const uint64_t addRB = rb << 32 | rb, addG = g << 32 | g;
    // The size in locals: the words written could alias the image's fields.
    const int32_t width = picture.width(), height = picture.height();
#if defined(__SSE2__)
    // Four pixels at a time, each channel in a 16-bit lane: the same sums
    // (at most 255 x 255) and the same shift.
    const __m128i zero = _mm_setzero_si128();
    const __m128i keepLanes = _mm_set1_epi16(int16_t(keep));
    const __m128i addLanes = _mm_set_epi16(0, int16_t(c.r * c.a), int16_t(c.g * c.a), int16_t(c.b * c.a), 0,
                                           int16_t(c.r * c.a), int16_t(c.g * c.a), int16_t(c.b * c.a));
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
#endif
    for (int32_t y = 0; y < height; y += 2) {
        uint8_t* row = picture.row(y);
        int32_t x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= width; x += 4) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
            const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(w, zero), keepLanes), addLanes), 8);
            const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(w, zero), keepLanes), addLanes), 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4 * x), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
        }
#endif
        for (; x + 2 <= width; x += 2) {
            uint64_t w;
            std::memcpy(&w, row + 4 * x, 8);
            const uint64_t lowRB = (((w & lanes) * keep + addRB) >> 8) & lanes;
            const uint64_t lowG = (((w >> 8) & lanes) * keep + addG) & 0x0000FF000000FF00ull;
            w = lowRB | lowG | 0xFF000000FF000000ull;
            std::memcpy(row + 4 * x, &w, 8);
        }
        for (; x < width; ++x) {
            uint32_t w;
            std::memcpy(&w, row + 4 * x, 4);
            const uint32_t lowRB = uint32_t((((w & 0xFF00FFu) * keep + uint32_t(rb)) >> 8) & 0xFF00FFu);
            const uint32_t lowG = uint32_t((((w >> 8) & 0xFFu) * keep + g) & 0xFF00u);
            w = 0xFF000000u | lowRB | lowG;
            std::memcpy(row + 4 * x, &w, 4);
        }
    }
}

// The tile record's kind byte of a placed tile; 0 for a tile not loaded.
uint8_t minimapTileKind(const MapManager& map, const MapObjectCore& o) {
    if (o.tileIndex >= map.tiles.size()) return 0;
    const Tile* t = map.tiles[o.tileIndex];
    return t ? t->byteA : 0;
}

// Copies the marker tinted, its centre on the point.
void copyMinimapMarker(ImageZAR* marker, Image32* picture, const Point& centre, const Vec3& tint) {
    if (!marker || !marker->palette()) return;
    marker->palette()->setTint(tint);
    marker->copyTo(picture, Point{centre.x - marker->width() / 2, centre.y - marker->height() / 2}, nullptr, nullptr);
}

}  // namespace

// ---------------------------------------------------------------- model

void MinimapModel::setCentre(const Integer3& c) {
    centre = c;
    const int32_t w = picture ? picture->width() : 0, h = picture ? picture->height() : 0;
    const int32_t halfX = truncToInt(float(w / 2) / scale), halfZ = truncToInt(float(h / 2) / scale);
    view = MapBox{c.x - halfX, c.y - 1, c.z - halfZ, c.x + halfX, c.y + 5, c.z + halfZ};
}

// ---------------------------------------------------------------- search

BuildMiniMap::BuildMiniMap() {
    includeKindA = 0;
    includeKindB = 1;
    boxMode = 1;
}

Rect BuildMiniMap::footprint(const MapBox& b, const Integer3& origin, float scale, int32_t pictureHeight) {
    // Differences in 64 bits: an entity's box may lie anywhere.
    const int32_t px0 = minimapTrunc(float(int64_t(b.x0) - origin.x) * scale);
    int32_t px1 = minimapTrunc(float(int64_t(b.x1) - b.x0) * scale + float(px0));
    if (px1 == px0) px1 = px0 + 1;
    const int32_t pz0 = minimapTrunc(float(int64_t(b.z0) - origin.z) * scale);
    int32_t pz1 = minimapTrunc(float(int64_t(b.z1) - b.z0) * scale + float(pz0));
    if (pz1 == pz0) pz1 = pz0 + 1;
    return Rect{px0, pictureHeight - pz1, px1, pictureHeight - pz0};
}

void BuildMiniMap::run(World* world, MinimapModel& model, EntityHandle referenceActor, MinimapFloorLayer* layer) {
    picture = model.picture.get();
    if (!picture) return;
    PixelAccess access(picture);
    if (!access) return;
    const int32_t w = picture->width(), h = picture->height();
    if (!world) {
        fillMinimap(*picture, Rect{0, 0, w, h}, minimapBlack);
        return;
    }
    world_ = world;
    reference = referenceActor;
    onFloor = model.onFloor.get();
    offFloor = model.offFloor.get();
    map = &world->map;
    scale = model.scale;
    box = model.view;
    origin = Integer3{box.x0, box.y0, box.z0};
    begin();
    skipFlags_ = uint16_t((includeKindA ? 0 : TILE_SEARCH_KIND_A) | (includeKindB ? 0 : TILE_SEARCH_KIND_B));
    actors_.clear();
    MinimapFloorLayer scratch;
    MinimapFloorLayer& floor = layer ? *layer : scratch;
    tiles_ = &floor.found;
    tiles_->clear();
    map->search(*this);
    tiles_ = nullptr;
    const Size size{w, h};
    if (layer && floor.valid && floor.view == box && floor.scale == scale && floor.size == size &&
        floor.tiles == floor.found) {
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(picture->row(y), floor.pixels.data() + size_t(y) * size_t(w), size_t(w) * 4);
        ++floor.reused;
    } else {
        fillMinimap(*picture, Rect{0, 0, w, h}, minimapBlack);
        drawTiles(floor.found, floor.tops);
        if (layer) {
            floor.pixels.resize(size_t(w) * size_t(h));
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(floor.pixels.data() + size_t(y) * size_t(w), picture->row(y), size_t(w) * 4);
            floor.tiles.swap(floor.found);
            floor.view = box;
            floor.scale = scale;
            floor.size = size;
            floor.valid = true;
        }
    }
    // Markers over every floor: a tile met after an actor would hide it.
    for (const Found& f : actors_) drawActor(*f.object, f.at, f.onFloor != 0);
    actors_.clear();
    // The markers are the picture cache's: they go back untinted.
    for (ImageZAR* m : {onFloor, offFloor})
        if (m && m->palette()) m->palette()->setTint(white);
    world_ = nullptr;
}

void BuildMiniMap::visit(MapObjectCore* object) {
    // The include flags as one mask of the tile flags that skip.
    if (object->tileFlags & skipFlags_) return;
    // An object lying in several cells or regions comes once per cell: it
    // is drawn on its first visit only.
    if (object->visitStamp == stamp) return;
    object->visitStamp = stamp;
    const bool onFloorNow = object->bounds.overlaps(box);
    if (object->isTileObject()) {
        if (!onFloorNow) return;
        const uint8_t kind = minimapTileKind(*map, *object);
        if (kind == 1) return;
        const MapBox& b = object->bounds;
        tiles_->push_back(MinimapFloorLayer::Tile{b.x0, b.z0, b.x1, b.z1, b.y1, kind});
    } else {
        actors_.push_back(
            Found{object, footprint(object->bounds, origin, scale, picture->height()), uint8_t(onFloorNow ? 1 : 0)});
    }
}

void BuildMiniMap::drawTiles(const std::vector<MinimapFloorLayer::Tile>& tiles, std::vector<int32_t>& tops) {
    // The distinct tops, few on one floor (the floor, walls, props): a pass
    // over the list for each keeps visiting order among equal tops.
    // Many tops (a floor of props of every height) go through a stable
    // sort instead.
    constexpr size_t fewTops = 8;
    tops.clear();
    for (const MinimapFloorLayer::Tile& t : tiles) {
        if (std::find(tops.begin(), tops.end(), t.top) != tops.end()) continue;
        tops.push_back(t.top);
        if (tops.size() > fewTops) break;
    }
    const int32_t h = picture->height();
    auto fill = [&](const MinimapFloorLayer::Tile& t) {
        const MapBox b{t.x0, 0, t.z0, t.x1, t.top, t.z1};
        fillMinimap(*picture, footprint(b, origin, scale, h),
                    t.kind == 0 ? floorColour : t.kind == 3 ? raisedColour : otherColour);
    };
    if (tops.size() > fewTops) {
        std::vector<const MinimapFloorLayer::Tile*> order;
        order.reserve(tiles.size());
        for (const MinimapFloorLayer::Tile& t : tiles) order.push_back(&t);
        std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->top < b->top; });
        for (const MinimapFloorLayer::Tile* t : order) fill(*t);
        return;
    }
    std::sort(tops.begin(), tops.end());
    for (const int32_t top : tops)
        for (const MinimapFloorLayer::Tile& t : tiles)
            if (t.top == top) fill(t);
}

void BuildMiniMap::drawActor(MapObjectCore& object, const Rect& at, bool onFloorNow) {
    if (object.flags & MapObjectCore::FLAG_OVERLAY) return;
    auto* e = dynamic_cast<Entity*>(static_cast<MapEntity*>(&object));
    if (!e || !e->isActor() || !e->isAlive()) return;
    Vec3 tint = white;
    if (!e->isAlliedTo(reference)) {
        if (e->isConcealed()) return;
        // The null entity (no current actor) has no player that sees.
        EntityHandle r = reference;
        Entity* self = world_->entityFromHandle(r);
        Player* player = self ? world_->player(self->playerIndex) : nullptr;
        const int32_t seen = player && !r.isNull() ? player->canSeeEntity(e->selfHandle, true, true) : 0;
        if (seen == 1)
            tint = e->isHostileTo(reference) ? red : white;
        else if (seen == 2)
            tint = grey;
        else
            return;
    }
    const Point centre{(at.left + at.right) / 2, (at.top + at.bottom) / 2};
    copyMinimapMarker(onFloorNow ? onFloor : offFloor, picture, centre, tint);
}

// ---------------------------------------------------------------- window

WMinimap::WMinimap(WWindow* parent, const Rect& rect, WMapWindow* mapView) : WWindow(parent, rect), mapView_(mapView) {
    Style* s = style();
    Font* font = s ? s->consoleFont : nullptr;
    const Vec3 yellow = s ? s->buttonYellow : Vec3{1.0f, 1.0f, 0.0f};
    const int32_t w = width(), h = height();
    zoomInButton_ = new WButton(this, Rect{w - 10, 0, w, 10}, makeCallback(this, &WMinimap::zoomInPressed), font,
                                String("+"), true, yellow, 2, false);
    zoomOutButton_ = new WButton(this, Rect{w - 10, h - 10, w, h}, makeCallback(this, &WMinimap::zoomOutPressed), font,
                                 String("-"), true, yellow, 2, false);
    if (Image::validSize(Size{w, h}, 4)) model_.picture = RefPtr<Image32>(Image32::create(w, h));
    if (model_.picture) model_.picture->rect(Rect{0, 0, w, h}, minimapBlack, true, nullptr);
    model_.onFloor = cachedGuiImage(String(MinimapModel::onFloorName));
    model_.spare = cachedGuiImage(String(MinimapModel::spareName));
    model_.offFloor = cachedGuiImage(String(MinimapModel::offFloorName));
    model_.setCentre(Integer3{});
    rebuild();
}

WMinimap::~WMinimap() = default;

void WMinimap::rebuild() {
    if (theWorld) {
        const Vec3& camera = theWorld->map.projection.origin;
        model_.setCentre(Integer3{truncToInt32(double(camera.x * worldToMap)), truncToInt32(double(camera.y * worldToMap)),
                                  truncToInt32(double(camera.z * worldToMap))});
    }
    render();
}

void WMinimap::render() {
    model_.setCentre(model_.centre);
    BuildMiniMap search;
    search.run(theWorld, model_, mapView_ ? mapView_->getCurrentActor() : EntityHandle(), &floor_);
    if (theWorld && model_.picture) drawOverlay();
    invalidate();
}

void WMinimap::drawOverlay() {
    Image32* picture = model_.picture.get();
    const int32_t w = picture->width(), h = picture->height();
    if (mapView_) {
        MapManager& map = theWorld->map;
        Point off{0, 0};
        if (Render* r = map.render()) off = r->viewOffset();
        const Integer3& c = model_.centre;
        auto corner = [&](int32_t x, int32_t y) {
            const Integer3 p = map.projection.screenToWorld(Point{x - off.x, y - off.y}, c.y);
            return Point{minimapTrunc(float(int64_t(p.x) - c.x) * model_.scale + float(w / 2)),
                         minimapTrunc(float(h / 2) - float(int64_t(p.z) - c.z) * model_.scale)};
        };
        const int32_t vw = mapView_->width(), vh = mapView_->height();
        const Point topLeft = corner(0, 0), topRight = corner(vw, 0), bottomRight = corner(vw, vh),
                    bottomLeft = corner(0, vh);
        picture->line(topLeft, bottomLeft, outlineColour, nullptr);
        picture->line(bottomLeft, bottomRight, outlineColour, nullptr);
        picture->line(bottomRight, topRight, outlineColour, nullptr);
        picture->line(topRight, topLeft, outlineColour, nullptr);
    }
    PixelAccess access(picture);
    if (access) darkenMinimapRows(*picture, scanColour);
}

void WMinimap::zoomIn() {
    if (model_.scale >= MinimapModel::maxScale) return;
    model_.scale = std::min(MinimapModel::maxScale, model_.scale + MinimapModel::scaleStep);
    render();
}

void WMinimap::zoomOut() {
    if (model_.scale <= MinimapModel::minScale) return;
    model_.scale = std::max(MinimapModel::minScale, model_.scale - MinimapModel::scaleStep);
    render();
}

void WMinimap::zoomInPressed(Event*) { zoomIn(); }
void WMinimap::zoomOutPressed(Event*) { zoomOut(); }

void WMinimap::mark(const Integer3& position, const Vec3& colour) {
    invalidate();
    marks_.push_back(Mark{position, theWorld ? theWorld->gameSeconds : 0.0f, colour});
}

Point WMinimap::pixelOf(const Integer3& p) const {
    const MapBox& v = model_.view;
    return Point{minimapTrunc(float(int64_t(p.x) - v.x0) * model_.scale),
                 height() - minimapTrunc(float(int64_t(p.z) - v.z0) * model_.scale)};
}

Integer3 WMinimap::pointAt(const Point& pixel) const {
    const Integer3& c = model_.centre;
    return Integer3{truncToInt(float(pixel.x - width() / 2) / model_.scale) + c.x, c.y,
                    truncToInt(float(height() / 2 - pixel.y) / model_.scale) + c.z};
}

void WMinimap::draw(DrawContext& dc) {
    const Rect area{0, 0, width(), height()};
    if (model_.picture)
        dc.copyFrom(model_.picture.get(), Point{0, 0}, nullptr, nullptr);
    else
        dc.rect(area, minimapBlack, true, nullptr);
    const float now = theWorld ? theWorld->gameSeconds : 0.0f;
    bool growing = false;
    for (size_t i = 0; i < marks_.size();) {
        const Mark& m = marks_[i];
        const float age = now - m.start;
        if (age >= markLife) {
            marks_.erase(marks_.begin() + ptrdiff_t(i));
            continue;
        }
        const int32_t radius = std::max(0, truncToInt(age * ringSpeed));
        const Point at = pixelOf(m.position);
        auto channel = [](float v) { return uint8_t(std::clamp(truncToInt(v * 255.0f), 0, 255)); };
        const Color colour{channel(m.colour.z), channel(m.colour.y), channel(m.colour.x), 255};
        if (radius > 0)
            dc.ellipse(Rect{at.x - radius, at.y - radius, at.x + radius, at.y + radius}, colour, false, &area);
        growing = true;
        ++i;
    }
    // The rings grow with game time: the window draws again next frame.
    if (growing) invalidateRect(area);
}

bool WMinimap::onMousePress(const Point& p, uint8_t, uint16_t) {
    if (!theWorld || theWorld->paused) return true;
    const Integer3 point = pointAt(p);
    if (mapView_)
        mapView_->setCamera(Vec3{float(point.x) * mapToWorld, float(point.y) * mapToWorld, float(point.z) * mapToWorld});
    // Centred on the camera, which the map's bounds may have held back.
    rebuild();
    return true;
}
