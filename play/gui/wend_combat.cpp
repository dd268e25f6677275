/*
 * Runs the small panel that lets the player end a turn or ask for combat to end while the world is
 * not in real time. Each tick the panel reads the World, hides or docks itself in its parent's
 * bottom right corner, and enables its two buttons only while the client owns the entity whose
 * turn it is. A press comes back through a callback and leaves through the client as an order or
 * an interface event; the panel changes nothing in the World itself. The buttons are image buttons
 * that place their own caption and ignore the mouse while inactive.
 */
#include "play/gui/wend_combat.h"

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/gui/gui_image.h"
#include "morvane/image/image_zar.h"
#include "morvane/style/style_manager.h"
#include "model/script/interface_events.h"

// ---------------------------------------------------------------- WEndButton

WEndButton::WEndButton(WWindow* parent, const Point& position, const Callback& onPress, const String& upImage,
                       const String& downImage, const String& caption)
    : WImageButton(parent, position, onPress, upImage, downImage, true) {
    caption_ = caption;
    if (Style* s = style()) captionFont_ = s->liteFont;
    captionColor_ = Vec3{1.0f, 1.0f, 1.0f};
    justification_ = 2;
}

WEndButton::~WEndButton() = default;

// Both side edges move by the same amount, so the caption slides without changing width: with a
// shift of 3 on a button 80 wide it spans 3 to 83. The drop of 2 is the same pressed or not.
Rect WEndButton::captionRect() const {
    const int32_t d = pressed_ ? pressedShift : captionShift;
    return Rect{d, 2, width() + d, height() + 2};
}

void WEndButton::draw(DrawContext& dc) {
    // The picture without its caption, then the caption where this button
    // puts it.
    const String caption = caption_;
    // The base class draws from the same caption_, so it is emptied for that call and put back
    // before the early return below; otherwise the text would be lost after the first frame.
    caption_ = String();
    WImageButton::draw(dc);
    caption_ = caption;
    if (caption_.isEmpty() || !style()) return;
    const Vec3 grey{inactiveGrey, inactiveGrey, inactiveGrey};
    style()->drawText(dc, captionFont_, active_ ? captionColor_ : grey, captionRect(), caption_, justification_,
                      false);
}

void WEndButton::setActive(bool active) {
    // The panel calls this every tick, so an unchanged state must return here or the button would
    // be recoloured and invalidated each time.
    if (active == active_) return;
    active_ = active;
    // The face greyed through its palette's tint, as the caption.
    setColor(active ? Vec3{1.0f, 1.0f, 1.0f} : Vec3{inactiveGrey, inactiveGrey, inactiveGrey});
    invalidate();
}

bool WEndButton::onMousePress(const Point& p, uint8_t button, uint16_t modifiers) {
    // The base class never sees the press, so an inactive button neither goes down nor fires its
    // callback.
    if (!active_) return true;
    return WImageButton::onMousePress(p, button, modifiers);
}

bool WEndButton::onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) {
    if (!active_) return true;
    return WImageButton::onMouseRelease(p, button, modifiers);
}

// ---------------------------------------------------------------- WEndCombat

WEndCombat::WEndCombat(WWindow* parent, Client* client)
    : WWindow(parent, Rect{}), background_(cachedGuiImage(String(backgroundName))), client_(client) {
    // The window is built with an empty rectangle and takes its size from the picture; onTick
    // needs that size to dock it.
    if (background_) resize(Size{background_->width(), background_->height()});
    title_ = new WZEMLiteText(this, titleRect, language.guiText.Find(String("misc_end")), 2);
    title_->setColor(Vec3{1.0f, 1.0f, 1.0f});
    endTurn_ = new WEndButton(this, endTurnAt, makeCallback(this, &WEndCombat::onEndTurn),
                              String("gui/btn/endtrn_up"), String("gui/btn/endtrn_dn"),
                              language.guiText.Find(String("misc_turn")));
    endCombat_ = new WEndButton(this, endCombatAt, makeCallback(this, &WEndCombat::onEndCombat),
                                String("gui/btn/endcbt_up"), String("gui/btn/endcbt_dn"),
                                language.guiText.Find(String("misc_scombat")));
    // Starts hidden; the first tick outside real time shows it.
    hide();
}

WEndCombat::~WEndCombat() = default;

void WEndCombat::draw(DrawContext& dc) {
    if (background_) dc.copyFrom(background_.get(), Point{0, 0}, nullptr, nullptr);
}

void WEndCombat::onTick() {
    World* w = theWorld;
    if (!w) return;
    if (w->realTime == 1) {
        if (isVisible()) hide();
        return;
    }
    if (WWindow* p = parent()) {
        // A 120 by 60 panel in an 800 by 600 parent goes to 680, 540. Working this out each tick
        // keeps it in the corner when the parent changes size.
        const Point at{p->width() - width(), p->height() - height()};
        if (at.x != rect().left || at.y != rect().top) moveTo(at);
    }
    // Another side's turn: nothing here is the player's to press yet.
    const EntityHandle current = w->currentTurnEntity();
    const bool ours = client_ && !current.isNull() && client_->isOwnEntity(current);
    endTurn_->setActive(ours);
    endCombat_->setActive(ours);
    title_->setText(language.guiText.Find(String(ours ? "misc_end" : waitText)));
    // Shown last, so it appears already in place and with the right title and button states.
    if (!isVisible()) show();
}

bool WEndCombat::onMousePress(const Point&, uint8_t, uint16_t) { return true; }
bool WEndCombat::onMouseRelease(const Point&, uint8_t, uint16_t) { return true; }
bool WEndCombat::onMouseDouble(const Point&, uint8_t, uint16_t) { return true; }

void WEndCombat::onEndTurn(Event*) {
    World* w = theWorld;
    // Checked again here because the state onTick saw may have changed before the press arrives.
    if (!w || w->realTime == 1 || !client_) return;
    const EntityHandle current = w->currentTurnEntity();
    if (client_->isOwnEntity(current)) client_->sendOrder(current, CommandRecord::EndTurn);
}

void WEndCombat::onEndCombat(Event*) {
    // Every peer, and a replay, asks its World at the same tick.
    // The member whose turn it is asks, when it is ours: a refusal says
    // why over it.
    if (!theWorld || !client_) return;
    const EntityHandle current = theWorld->currentTurnEntity();
    // When the turn is not ours the request still goes out, with an empty handle as the asker.
    const EntityHandle asker = client_->isOwnEntity(current) ? current : EntityHandle();
    client_->sendInterfaceEvent(InterfaceEvent::endCombat, 0, 0, asker);
}
