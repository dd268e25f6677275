/*
 * Shows the World's map in a window and turns mouse, key and edge input into camera moves and
 * entity selection. Scroll flags arm a timer whose ticks sum the active directions and hand one
 * new position to setCamera, which shifts the pixels already on screen and redraws what the shift
 * uncovers. A left drag builds the band and writes the map's pick rectangle, and the release turns
 * the picked objects into selected flags. Selection, scrolling and drawing share the global World,
 * which may be absent, so they test for it first. On a tick the map's dirty rectangles are
 * collected and passed on as window invalidations.
 */
#include "play/gui/wmap_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "play/widgets/wmisc_gui.h"
#include "model/entity/entity.h"
#include "play/gui/wgame_main.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/core/rect_list.h"
#include "morvane/display/display.h"
#include "morvane/display/draw_context.h"
#include "morvane/image/image.h"
#include "morvane/render/render.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/sprite/sprite_data.h"
#include "morvane/window/window_manager.h"

namespace {

// One over the square root of two, so a direction with this value on both x and z has length 1.
constexpr float invRoot2 = 0.70710678f;

Entity* entityOf(World& world, EntityHandle h) { return world.entityFromHandle(h); }

// Moves the source rectangle of the screen image to `at`, within the clip;
// rows go in the order that keeps an overlapping move intact. False when
// nothing moved (the image cannot be locked or the copy is empty).
bool moveScreenPixels(Image* screen, const Point& at, const Rect& src, const Rect& clip) {
    Rect s, d;
    // Rows are copied as bytes below, so a pixel must fill whole bytes.
    if (!screen || screen->format().bitsPerPixel % 8 != 0) return false;
    if (!screen->clipCopyRects(screen, at, &src, &clip, s, d)) return false;
    // Holds the pixels for the rest of the function; both copy loops rely on it.
    PixelAccess access(screen);
    if (!access || !screen->pixels()) return false;
    const ptrdiff_t step = screen->format().bitsPerPixel / 8;
    const size_t bytes = size_t(d.width()) * size_t(step);
    // Moving down by 3, row 10 lands on row 13, so row 13 must be copied first: the loop starts at
    // the bottom. Otherwise it starts at the top. Overlap within a single row is left to memmove.
    if (d.top > s.top)
        for (int32_t y = d.height(); y-- > 0;)
            std::memmove(screen->row(d.top + y) + d.left * step, screen->row(s.top + y) + s.left * step, bytes);
    else
        for (int32_t y = 0; y < d.height(); ++y)
            std::memmove(screen->row(d.top + y) + d.left * step, screen->row(s.top + y) + s.left * step, bytes);
    return true;
}

}  // namespace

// The directions follow the order of the Direction enum, which indexes them. Opposite pairs
// cancel, and neighbours combine: Up plus Left gives x 0 and z about 1.41, a move straight along
// z.
WMapWindow::WMapWindow(WWindow* root, Client* client, const Rect& rect)
    : WWindow(root, rect),
      client_(client),
      scrollTimer_(makeCallback(this, &WMapWindow::scrollTick)),
      directions_{Vec3{invRoot2, 0.0f, invRoot2}, Vec3{-invRoot2, 0.0f, -invRoot2}, Vec3{-invRoot2, 0.0f, invRoot2},
                  Vec3{invRoot2, 0.0f, -invRoot2}} {
    setViewRect();
}

// The timer's callback points at this window, so it must not fire once the window is gone.
WMapWindow::~WMapWindow() { scrollTimer_.stop(); }

World* WMapWindow::world() { return theWorld; }

bool WMapWindow::mapLoaded() { return theWorld && theWorld->map.mapReady && theWorld->map.renderState; }

// Selects between two ways of updating: setCamera invalidates everything instead of moving pixels,
// and draw asks for another frame each time it ends.
bool WMapWindow::wholeFrames() {
    Render* r = theWorld ? theWorld->map.render() : nullptr;
    return r && r->mapPassFlag();
}

void WMapWindow::setViewRect() {
    if (!theWorld) return;
    if (Render* r = theWorld->map.render()) r->setViewCentred(Rect{0, 0, width(), height()});
    theWorld->map.viewDirty = 1;
}

// ---------------------------------------------------------------- selection

Player* WMapWindow::getPlayer() {
    World* w = world();
    if (!w || !client_) return nullptr;
    // A cached player of a World cleared or replaced since is looked up again.
    if (player_ && !w->players.empty() && player_ >= &w->players.front() && player_ <= &w->players.back())
        return player_;
    // Dropped before the search, so that a failed lookup leaves null and not a pointer into old
    // storage.
    player_ = nullptr;
    for (Player& p : w->players)
        if (p.playerId == client_->playerId) return player_ = &p;
    return nullptr;
}

// Members are tried in list order, so with several selected the earliest living one counts. A dead
// member is passed over even if its flag is still set.
EntityHandle WMapWindow::getCurrentActor() {
    Player* p = getPlayer();
    if (!p) return EntityHandle();
    for (EntityHandle h : p->members) {
        Entity* e = entityOf(*world(), h);
        if (e->selected && e->isAlive()) return h;
    }
    return EntityHandle();
}

EntityHandle WMapWindow::getSingleSelected() {
    Player* p = getPlayer();
    if (!p) return EntityHandle();
    EntityHandle found;
    int32_t count = 0;
    for (EntityHandle h : p->members) {
        Entity* e = entityOf(*world(), h);
        if (!e->selected || !e->isAlive()) continue;
        // A second match makes the answer ambiguous: the null handle is returned although found
        // already holds the first.
        if (++count > 1) return EntityHandle();
        found = h;
    }
    return found;
}

bool WMapWindow::hasSeveralSelected() {
    Player* p = getPlayer();
    if (!p) return false;
    int32_t count = 0;
    for (EntityHandle h : p->members) {
        Entity* e = entityOf(*world(), h);
        if (e->selected && e->isAlive() && ++count >= 2) return true;
    }
    return false;
}

void WMapWindow::selectEntity(EntityHandle entity, bool toggle) {
    World* w = world();
    if (!w || !w->realTime || entity.index == 0) return;
    Entity* e = w->entityFromHandle(entity);
    // A handle can have a non-zero index and still resolve to the World's null entity, whose flag
    // must not be written.
    if (entity.isNull() || e == w->nullEntity) return;
    if (toggle) {
        e->selected = e->selected ? 0 : 1;
    } else {
        // Clearing comes before setting, so choosing an entity that is already selected leaves it
        // selected.
        if (Player* p = getPlayer()) p->deselectAll();
        e->selected = 1;
    }
    // The entity is passed along because it need not be among the player's members, which are the
    // only others redrawn.
    redrawSelection(e);
}

void WMapWindow::redrawSelection(Entity* also) {
    World* w = world();
    if (!w) return;
    // The map redraws an entity when its picture changes; a selection
    // marker coming or going is no change it sees, so its place is redrawn
    // here, in case it comes or goes. The map is told as well: the area it
    // keeps as last drawn then has the marker's margin while the entity is
    // selected, so its first step away redraws where the marker was.
    MapManager& map = w->map;
    const Sprite* circle = w->selectionRing();
    const SpriteAnimation* set = circle ? circle->animationSet(0) : nullptr;
    const SpriteFrame* frame = set && set->hasFrame(0, 0) ? set->frame(0, 0) : nullptr;
    // Without a marker picture there is no area to work out, so nothing is invalidated, in the map
    // or in the window.
    if (!frame) return;
    Point off{0, 0};
    if (Render* r = map.render()) off = r->viewOffset();
    auto redraw = [&](Entity* e) {
        if (!e || e == w->nullEntity) return;
        map.invalidateEntity(e);
        const Point at = map.projection.worldToScreen(e->position + e->centreOffset);
        // Drawn as the entity draws it: the picture's top left at the
        // projected point less the sprite's origin.
        const Rect r = Rect{0, 0, frame->extents.width(), frame->extents.height()}.offsetBy(
            at.x - circle->origin().x + off.x, at.y - circle->origin().y + off.y);
        // One pixel of margin on each side. A 40 by 20 frame with origin (20, 10), at point (300,
        // 200) and no view offset, covers 280,190 to 320,210 and invalidates 279,189 to 321,211.
        invalidateRect(Rect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1});
    };
    redraw(also);
    if (Player* p = getPlayer())
        for (EntityHandle h : p->members) redraw(w->entityFromHandle(h));
}

void WMapWindow::setAccuracy(uint32_t value) {
    World* w = world();
    Player* p = getPlayer();
    if (!w || !w->realTime || !p || !client_) return;
    for (EntityHandle h : p->members) {
        Entity* e = w->entityFromHandle(h);
        if (e->selected && e->isAlive()) client_->sendSentryAccuracy(h, value);
    }
}

// ---------------------------------------------------------------- scrolling

void WMapWindow::setKeyScroll(Direction d, bool on) {
    keyScroll_[size_t(d)] = on ? 1 : 0;
    // The latch outlives the release, so a short tap still scrolls. A key pressed and let go
    // between two ticks moves the camera one step at the next tick, which then clears the latch.
    if (on) latched_[size_t(d)] = 1;
    updateScrollTimer();
}

void WMapWindow::setEdgeScroll(Direction d, bool on) {
    // Edges have no latch: a flag cleared again before the next tick causes no movement.
    edgeScroll_[size_t(d)] = on ? 1 : 0;
    updateScrollTimer();
}

void WMapWindow::stopKeyScroll() {
    // Latches are left set, so a step already pending is still taken at the next tick before key
    // scrolling ends.
    keyScroll_.fill(0);
    updateScrollTimer();
}

void WMapWindow::updateScrollTimer() {
    bool any = false;
    for (size_t i = 0; i < 4; ++i) any = any || latched_[i] || edgeScroll_[i];
    if (!any) {
        scrollTimer_.stop();
        scrollTimer_.active = 0;
        scrollTimer_.nextDue = 0;
        return;
    }
    // A timer already running is left alone, so a second key joins the current interval instead of
    // starting a new one.
    if (!scrollTimer_.isArmed()) scrollTimer_.start(scrollIntervalMs);
}

void WMapWindow::scrollTick(Event*) {
    World* w = world();
    // While any of these conditions blocks scrolling, the tick moves nothing but still refreshes
    // the latches below, so blocked taps are dropped rather than saved up.
    if (w && !w->paused && !bandExists() && WGameMain::mapScrollAllowed()) {
        Vec3 camera = w->map.projection.origin;
        for (size_t i = 0; i < 4; ++i) {
            // A key and an edge in the same direction add up, giving 4 units in that tick. The sum
            // goes to setCamera once, so the picture shifts once per tick.
            if (latched_[i]) camera = camera + directions_[i] * scrollStep;
            if (edgeScroll_[i]) camera = camera + directions_[i] * scrollStep;
        }
        setCamera(camera);
    }
    // Keys still held stay latched for the next tick and released ones fall out; the timer update
    // after it must see the new latches to know whether to stop.
    latched_ = keyScroll_;
    updateScrollTimer();
}

Cursor* WMapWindow::scrollCursor() const {
    if (bandIsLarge()) return nullptr;
    const bool up = edgeScroll_[Up], down = edgeScroll_[Down], left = edgeScroll_[Left], right = edgeScroll_[Right];
    // The index runs clockwise from the top left corner: 0 up-left, 1 up, 2 up-right, 3 right, 4
    // down-right, 5 down, 6 down-left, 7 left. If opposite edges are both set, up beats down and
    // left beats right.
    int32_t index = -1;
    if (up)
        index = left ? 0 : right ? 2 : 1;
    else if (down)
        index = left ? 6 : right ? 4 : 5;
    else if (left)
        index = 7;
    else if (right)
        index = 3;
    return index < 0 ? nullptr : gameCursors.scroll[index].get();
}

// ---------------------------------------------------------------- camera

Vec3 WMapWindow::clampedCamera(const Vec3& position) const {
    const World* w = theWorld;
    if (!w) return position;
    // The camera itself stays on the map: at a bound the map's edge runs
    // through the view's middle, so whatever stands at the edge, a corner
    // included, shows whole and can be clicked.
    const MapBoundsRect& b = w->map.boundsRect;
    return Projection::cameraWithin(position, b.x0, b.z0, b.x1, b.z1);
}

void WMapWindow::setCamera(const Vec3& position) {
    World* w = world();
    if (!w) return;
    MapManager& map = w->map;
    const Vec3 p = clampedCamera(position);
    // Compared after clamping, so pushing on against a map bound costs no redraw.
    if (p == map.projection.origin) return;

    // Read before setOrigin changes the projection; the difference between the two offsets is the
    // distance the picture moves.
    const Point oldOrigin{map.projection.offsetX, map.projection.offsetY};
    map.projection.setOrigin(p);
    map.viewDirty = 1;
    // Comes before the visibility test, so sound follows the camera even while the window is
    // hidden.
    soundManager.setListenerPosition(p.x - 5.0f * viewAxis.x, p.y - 5.0f * viewAxis.y, p.z - 5.0f * viewAxis.z);
    if (!isVisible()) return;

    if (wholeFrames()) {
        invalidate();
    } else {
        // The picture moves with the projection's offset.
        const int32_t dx = oldOrigin.x - map.projection.offsetX, dy = oldOrigin.y - map.projection.offsetY;
        // New offset less old. From (400, 300) to (390, 305) the shift is (-10, 5): the picture
        // goes 10 pixels left and 5 down.
        const Point shift{-dx, -dy};
        const Rect area{0, 0, width(), height()};
        const Point at = getScreenPosition();
        const Rect screenArea = area.offsetBy(at.x, at.y);
        // The part of the window still covered by old pixels after the shift. For an 800 by 600
        // window at the screen's origin and a shift of (-10, 5) it is 0,5 to 790,600, which leaves
        // the top 5 rows and the right 10 columns to redraw.
        const Rect moved = screenArea.offsetBy(shift.x, shift.y).intersection(screenArea);
        WWindowManager* m = manager();
        Display* display = m ? m->display() : nullptr;
        RectList redraw;
        // Starts as the whole window and shrinks only once the pixels have really moved, so a
        // missing display or a failed copy ends in a full redraw.
        redraw.add(area);
        if (display && !moved.isEmpty() &&
            moveScreenPixels(display->screenImage(), Point{moved.left, moved.top}, moved.offsetBy(-shift.x, -shift.y),
                             screenArea)) {
            // These pixels changed without any drawing, so the manager has to be told to present
            // them.
            m->addPresentRect(moved);
            redraw.subtract(moved.offsetBy(-at.x, -at.y));
        }
        // Whatever lies over the map was carried along by the pixel copy. Its own place must be
        // redrawn, and so must the place its copy landed: with a shift of (-10, 5), a child at
        // 10,10 to 50,30 leaves a ghost at 0,15 to 40,35.
        auto both = [&](const Rect& r) {
            redraw.add(r);
            redraw.add(r.offsetBy(shift.x, shift.y));
        };
        for (WWindow* c = firstChild(); c; c = c->nextSibling())
            if (c->isVisible()) both(c->rect());
        if (WWindow* up = parent()) {
            bool above = false;
            for (WWindow* s = up->firstChild(); s; s = s->nextSibling()) {
                if (s == this) {
                    above = true;
                    continue;
                }
                // Siblings later in the parent's list count as lying above this window. Their
                // rectangles are in the parent's coordinates and are converted to this window's
                // own.
                if (above && s->isVisible()) both(s->rect().offsetBy(-rect().left, -rect().top));
            }
        }
        if (m && m->isCursorVisible()) {
            const Rect c = m->getCursorRect();
            if (!c.isEmpty()) both(c.offsetBy(-at.x, -at.y));
        }
        // Areas noted as dirty before the move refer to the old picture, so they travel with it.
        map.offsetDirtyRects(shift.x, shift.y);
        invalidateRects(redraw);
    }
    // The mouse stood still but the map beneath it moved, so the move handling runs again at the
    // last known point.
    onMouseMove(lastMouse_, 0);
}

Point WMapWindow::worldToScreen(const Vec3& world) const {
    if (!theWorld) return Point{};
    MapManager& map = theWorld->map;
    Point off{0, 0};
    if (Render* r = map.render()) off = r->viewOffset();
    const Point s = map.projection.worldToScreen(world);
    // The projection knows nothing of where the renderer puts its view, so that offset is added
    // here; the band subtracts it again to make the pick rectangle.
    return Point{s.x + off.x, s.y + off.y};
}

// ---------------------------------------------------------------- band

void WMapWindow::drawBand() {
    const Rect& b = band_;
    invalidateRect(Rect{b.right - 1, b.top, b.right, b.bottom});
    invalidateRect(Rect{b.left, b.top, b.left + 1, b.bottom});
    invalidateRect(Rect{b.left, b.bottom - 1, b.right, b.bottom});
    invalidateRect(Rect{b.left, b.top, b.right, b.top + 1});
}

bool WMapWindow::onMousePress(const Point& p, uint8_t button, uint16_t) {
    lastMouse_ = p;
    if (button == 1) {
        dragging_ = 1;
        press_ = p;
        // Capture keeps the drag's moves and its release coming here when the mouse leaves the
        // window.
        takeMouseCapture();
    }
    return true;
}

bool WMapWindow::onMouseMove(const Point& p, uint16_t) {
    lastMouse_ = p;
    if (!dragging_) return true;
    // Invalidates the old edges while band_ still holds them; the second call, after the change,
    // covers the new ones.
    drawBand();
    const int32_t x = std::clamp(p.x < 1 ? 0 : p.x, 0, width());
    const int32_t y = std::clamp(p.y < 1 ? 0 : p.y, 0, height());
    // Minimum and maximum keep the rectangle upright whichever way the drag goes. Pressed at (200,
    // 150) and moved to (120, 400) in a window 300 high, y is held to 300 and the band is 120,150
    // to 200,300.
    band_ = Rect{std::min(press_.x, x), std::min(press_.y, y), std::max(press_.x, x), std::max(press_.y, y)};
    drawBand();
    if (World* w = world()) {
        Point off{0, 0};
        if (Render* r = w->map.render()) off = r->viewOffset();
        w->map.pickRect = band_.offsetBy(-off.x, -off.y);
    }
    return true;
}

bool WMapWindow::onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) {
    lastMouse_ = p;
    if (button != 1) return true;
    // Must be read before the band is reset below, since the reset band no longer counts as large.
    const bool large = bandIsLarge();
    dragging_ = 0;
    drawBand();
    band_ = Rect{-1, -1, -1, -1};
    dropMouseCapture();
    if (!large) return true;
    World* w = world();
    Player* player = getPlayer();
    if (!w || !w->realTime || !player) return true;
    bool first = true;
    for (size_t i = w->map.pickedObjects.size(); i-- > 0;) {
        MapObjectCore* o = w->map.pickedObjects[i];
        // Tiles are sorted out before the cast to MapEntity, because a static_cast checks nothing
        // at run time.
        if (o->isTileObject() || (o->flags & MapObjectCore::FLAG_OVERLAY)) continue;
        auto* e = dynamic_cast<Entity*>(static_cast<MapEntity*>(o));
        if (!e || !e->isAlive()) continue;
        const EntityHandle h = e->selfHandle;
        if (std::find(player->members.begin(), player->members.end(), h) == player->members.end()) continue;
        // The old selection is cleared only at the first member hit, so a band over nothing of the
        // player's leaves it as it was. With modifier bit 0x1 it is kept, and members in the band
        // that were already selected are switched off.
        if (first && !(modifiers & 0x1)) player->deselectAll();
        first = false;
        e->selected = e->selected ? 0 : 1;
    }
    if (!first) redrawSelection();
    return true;
}

void WMapWindow::onResized() {
    setViewRect();
    // A larger view may now see past the map's edge.
    if (theWorld) setCamera(theWorld->map.projection.origin);
}

// ---------------------------------------------------------------- frame

void WMapWindow::onTick() {
    World* w = world();
    if (!w || !mapLoaded()) return;
    MapManager& map = w->map;
    // Must run before the dirty rectangles are read, so that this tick's changes are among them;
    // they are cleared once handed to the window.
    map.preRender(map.render(), getPlayer(), w->tick, w, nullptr);
    if (!map.dirtyRects.isEmpty()) {
        invalidateRects(map.dirtyRects);
        map.dirtyRects.clear();
    }
}

bool WMapWindow::canDraw() {
    Render* r = theWorld ? theWorld->map.render() : nullptr;
    return !r || r->canDraw();
}

void WMapWindow::draw(DrawContext& dc) {
    World* w = world();
    // A render that cannot draw gets no map pass.
    if (w && mapLoaded() && canDraw()) {
        MapManager& map = w->map;
        if (Render* r = map.render()) {
            // One fill over the clip's bounds: the context fills it once per
            // clip rectangle, each pixel of the frame once.
            if (!dc.clip.isEmpty()) {
                // Grows from the first clip rectangle to the bounds of all: 0,0 to 10,10 and 50,20
                // to 60,40 give 0,0 to 60,40.
                Rect all = dc.clip.front();
                for (const Rect& c : dc.clip)
                    all = Rect{std::min(all.left, c.left), std::min(all.top, c.top), std::max(all.right, c.right),
                               std::max(all.bottom, c.bottom)};
                dc.rect(all, Color{0, 0, 0, 255}, true, nullptr);
            }
            // The context belongs to the caller and is lent for this one frame, so the renderer's
            // pointer to it is reset after the frame ends.
            r->setDrawContext(&dc);
            r->beginMapFrame();
            map.render(r, nullptr);
            r->endMapFrame();
            r->setDrawContext(nullptr);
        }
    }
    if (bandIsLarge()) {
        // A straight drag can be large and still have no area: from (100, 50) to (100, 90) the
        // band is 40 high and 0 wide, so it is drawn as a line.
        if (band_.width() == 0 || band_.height() == 0)
            dc.line(Point{band_.left, band_.top}, Point{band_.right, band_.bottom}, bandColour, nullptr);
        else
            dc.rect(band_, bandColour, false, nullptr);
    }
    if (wholeFrames()) invalidate();
}
