/*
 * Paints the bar's centred picture, consumes mouse clicks and gathers log lines and minimap marks
 * in two lists that grow with each call. Text about an entity first passes an ownership test, then
 * takes the same path as other lines through addLogLine. The picture is fetched once, in the
 * constructor, and a missing one is drawn as plain black.
 */
#include "game/gui/wgame_bar.h"

#include "common/wmisc_gui.h"
#include "game/entity/entity.h"
#include "game/gui/wgame_world.h"
#include "game/world/world.h"

#include "morvane/display/draw_context.h"
#include "morvane/gui/gui_image.h"
#include "morvane/image/image_zar.h"

WGameBar::WGameBar(WWindow* parent, Client* client, const Rect& rect, WGameWorld* mapView)
    : WWindow(parent, rect),
      background_(cachedGuiImage(String(backgroundName))),
      client_(client),
      mapView_(mapView) {}

WGameBar::~WGameBar() = default;

void WGameBar::draw(DrawContext& dc) {
    // A bar 1024 wide gives 112, so black fills 0 to 112 and 912 to 1024. At 640 it gives -80: no
    // side strips, and the picture overhangs by 80 pixels on both sides.
    const int32_t a = pictureLeft();
    if (a > 0) {
        dc.rect(Rect{0, 0, a, height()}, Color{0, 0, 0, 255}, true, nullptr);
        dc.rect(Rect{a + pictureWidth, 0, width(), height()}, Color{0, 0, 0, 255}, true, nullptr);
    }
    if (background_)
        dc.copyFrom(background_.get(), Point{a, 0}, nullptr, nullptr);
    else
        dc.rect(Rect{a, 0, a + pictureWidth, height()}, Color{0, 0, 0, 255}, true, nullptr);
}

bool WGameBar::onMousePress(const Point&, uint8_t, uint16_t) { return true; }
bool WGameBar::onMouseRelease(const Point&, uint8_t, uint16_t) { return true; }

// ---------------------------------------------------------------- the text log and the minimap

void WGameBar::toggleMapText() { textLogShown_ = textLogShown_ ? 0 : 1; }

void WGameBar::addLogLine(const String& text, bool showBox) {
    logLines_.push_back(String("* ") + text);
    if (showBox && parent()) openMessageBox(parent(), text, 0x20);
}

void WGameBar::addEntityLogLine(EntityHandle, const String& text, bool showBox) {
    if (!mapView_ || !theWorld) return;
    Player* local = mapView_->getPlayer();
    EntityHandle current = mapView_->getCurrentActor();
    Entity* actor = theWorld->entityFromHandle(current);
    // The null entity is rejected here, before its playerIndex could be taken for a real owner.
    if (!local || !actor || actor == theWorld->nullEntity) return;
    if (theWorld->player(actor->playerIndex) != local) return;
    addLogLine(text, showBox);
}

void WGameBar::markMinimap(const MinimapPoint& point, const Vec3& colour) { marks_.push_back(Mark{point, colour}); }
