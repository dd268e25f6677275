/*
 * Shows an item's name above its description. setItem looks both texts up once and keeps them, the
 * name in name_ and the description in the child text list, so draw needs neither the entity nor
 * the language table.
 */
#include "game/gui/wequip_display.h"

#include <algorithm>

#include "common/language.h"
#include "game/entity/entity.h"
#include "game/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/gui/wtext.h"
#include "morvane/style/style_manager.h"

namespace {

Entity* displayedEntity(EntityHandle handle) {
    if (!theWorld || handle.isNull()) return nullptr;
    Entity* e = theWorld->entityFromHandle(handle);
    return e == theWorld->nullEntity ? nullptr : e;
}

// The product is truncated, then clamped: 0.5 gives 127.5 and so 127, while 2.0 gives 510 and is
// held at 255.
uint8_t displayByte(float c) { return uint8_t(std::clamp(int32_t(c * 255.0f), 0, 255)); }

// The separator under a pane's title line, in the console colour.
void drawSeparator(DrawContext& dc, const Rect& rect, const Vec3& colour) {
    dc.rect(rect, Color{displayByte(colour.z), displayByte(colour.y), displayByte(colour.x), 255}, true, nullptr);
}

}  // namespace

WItemDisplay::WItemDisplay(WWindow* parent, const Rect& rect) : WWindow(parent, rect) {
    Style* s = style();
    // The list starts at 24, clear of the title line (0 to 12) and the separator (12 to 13) that
    // draw paints.
    list_ = new WTextList(this, Rect{0, 24, width(), height()}, s ? s->consoleFont : nullptr);
    list_->setTextColor(blankColour, false);
}

WItemDisplay::~WItemDisplay() = default;

void WItemDisplay::setItem(EntityHandle item) {
    Entity* e = displayedEntity(item);
    const String key = e ? e->displayName : String();
    name_ = language.itemText.Find(String("name_") + key);
    String description = language.itemText.Find(String("desc_") + key);
    if (description.isEmpty()) description = language.itemText.Find(String("desc_null"));
    // Replaces the blank colour given in the constructor; without a style the list keeps the
    // colour it has.
    if (Style* s = style()) list_->setTextColor(s->consoleGreen, false);
    list_->setText(description, 0);
    invalidate();
}

void WItemDisplay::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    s->drawText(dc, s->consoleFont, s->consoleGreen, Rect{0, 0, width(), 12}, name_, 0, false);
    drawSeparator(dc, Rect{0, 12, 145, 13}, s->consoleGreen);
}
