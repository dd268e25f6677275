/*
 * Lays out the main control bar, keeps it in step with the world and turns clicks and drops on it
 * into orders. The constructor makes the child widgets, mostly at the origin, and onParentResized
 * gives them their places relative to the centred background picture. Each tick reads the map
 * view's selection and overwrites what the widgets show, so a button's state follows the entity
 * and not the click. The handlers change no item themselves: they pass orders to the Client or the
 * map view. The hand handlers rely on currentActor_, which onTick stores.
 */
#include "play/gui/wgame_bar.h"

#include <algorithm>
#include <string>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/core/attributes.h"
#include "model/entity/entity.h"
#include "play/gui/waccuracy.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wiihand.h"
#include "play/gui/wminimap.h"
#include "play/gui/wsquad_member.h"
#include "play/gui/wstack_input.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/gui_image.h"
#include "morvane/gui/wtext.h"
#include "morvane/image/color.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"
#include "morvane/style/style_manager.h"

namespace {

// No world, a null handle and the world's null entity all come back as nullptr, so callers test
// once. Because of this, a result that is not null also proves that theWorld is set.
Entity* gameBarEntity(EntityHandle h) {
    if (!theWorld || h.isNull()) return nullptr;
    Entity* e = theWorld->entityFromHandle(h);
    return e == theWorld->nullEntity ? nullptr : e;
}

// The sentry buttons' colour for an accuracy setting.
Vec3 gameBarAccuracyColour(int32_t accuracy) {
    // Turns bytes into the 0 to 1 range that setColor takes: 255 becomes 1.0 and 51 becomes 0.2.
    const Color c = accuracyColour(accuracy);
    return Vec3{float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f};
}

// This table and the two below are indexed by the same command number, so an entry added or moved
// in one has to be added or moved in all three.
constexpr const char* gameBarLabels[WGameBar::commandCount] = {"SKL", "INV", "CHR", "VIZ", "MNU"};
constexpr const char* gameBarCommandHelp[WGameBar::commandCount] = {"abiliton", "inventory", "character", "vizpad",
                                                                    "menu"};
// The 0 in the inventory's place is not used as a mode: commandPressed sends that button to
// requestInventory before it reads this table.
constexpr int32_t gameBarCommandModes[WGameBar::commandCount] = {WGameMain::skillMode, 0, WGameMain::characterMode,
                                                                 WGameMain::vizpadMode, WGameMain::menuMode};
constexpr const char* gameBarStanceArt[3] = {"stand", "crouch", "prone"};
// In the order of the stance buttons, which is also the numbering of selectedStance(): onTick
// checks the button whose index equals that value.
constexpr uint16_t gameBarStanceOrders[3] = {CommandRecord::Stand, CommandRecord::Crouch, CommandRecord::Prone};

}  // namespace

// ---------------------------------------------------------------- WGameBarButton

WGameBarButton::WGameBarButton(WWindow* parent, const Point& position, const Callback& onPress, const String& label)
    : WImageButton(parent, position, onPress, String("gui/btn/gbar_std_up"), String("gui/btn/gbar_std_dn"), true) {
    caption_ = label;
    // The font stays unset without a style; draw returns before the caption in that case, so it is
    // not used.
    if (style()) captionFont_ = style()->normalFont;
}

WGameBarButton::~WGameBarButton() = default;

void WGameBarButton::draw(DrawContext& dc) {
    const bool pressed = isPressed();
    if (ImageZAR* image = pressed ? downImage() : upImage()) dc.copyFrom(image, Point{0, 0}, nullptr, nullptr);
    if (caption_.isEmpty() || !style()) return;
    // Pressed, the caption moves one pixel left and one down and turns to a half-bright yellow, so
    // that it goes down with the button's picture.
    if (pressed)
        style()->drawText(dc, captionFont_, ColorVector::scaleBrightness(style()->buttonYellow, 0.5f),
                          Rect{-1, 1, width() - 1, height() + 1}, caption_, 2, false);
    else
        style()->drawText(dc, captionFont_, Vec3{1.0f, 1.0f, 1.0f}, Rect{0, 0, width(), height()}, caption_, 2,
                          false);
}

// ---------------------------------------------------------------- WActionPoints

WActionPoints::WActionPoints(WWindow* parent, const Point& position)
    : WWindow(parent, Rect{position.x, position.y, position.x + size.width, position.y + size.height}),
      front_(cachedGuiImage(String("gui/misc/ap_dot_front"))),
      back_(cachedGuiImage(String("gui/misc/ap_dot_back"))) {}

WActionPoints::~WActionPoints() = default;

void WActionPoints::setPoints(int32_t current, int32_t maximum) {
    // onTick calls this at each tick, so equal values must return early or the row would be
    // redrawn all the time.
    if (current == current_ && maximum == maximum_) return;
    current_ = current;
    maximum_ = maximum;
    invalidate();
}

void WActionPoints::draw(DrawContext& dc) {
    if (!front_ || !back_) return;
    if (Palette* palette = front_->palette()) palette->setTint(litTint);
    // Points beyond maxDots are not shown. Within that limit, 4 of 10 points give four front dots
    // and then six back dots, set 9 pixels apart: the fourth stands at x 28.
    const int32_t n = std::min(maximum_, maxDots);
    for (int32_t i = 0; i < n; ++i)
        dc.copyFrom(i < current_ ? front_.get() : back_.get(), Point{1 + 9 * i, 1}, nullptr, nullptr);
}

// ---------------------------------------------------------------- WSpecialCheckBox

WSpecialCheckBox::WSpecialCheckBox(WWindow* parent, const Point& position, const Callback& onChange,
                                   const String& offImage, const String& onImage)
    : WImageCheckBox(parent, position, onChange, offImage, onImage, false) {}

WSpecialCheckBox::~WSpecialCheckBox() = default;

void WSpecialCheckBox::draw(DrawContext& dc) {
    // While held down, the box shows the opposite of its state, a preview of what the release will
    // bring: unchecked and pressed looks lit, checked and pressed looks unlit.
    const bool lit = isChecked() != isPressed();
    ImageZAR* image = lit ? onImage() : offImage();
    if (!image) return;
    if (Palette* palette = image->palette()) {
        // The lighting stays in the image's palette after a draw, so it is reset first; otherwise
        // a colour set earlier would still tint the picture.
        palette->resetAdjustments();
        if (lit) palette->setLighting(color(), 1.0f, 1.0f);
    }
    dc.copyFrom(image, Point{0, 0}, nullptr, nullptr);
}

bool WSpecialCheckBox::onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) {
    // Button 2 does not toggle the box: it posts the present state to onRightClick and reports the
    // release as handled. The event lives on the stack, so a handler must not keep its address.
    if (button != 2) return WImageCheckBox::onMouseRelease(p, button, modifiers);
    CheckBoxChangeEvent event(this, isChecked());
    onRightClick.post(&event);
    return true;
}

// ---------------------------------------------------------------- WGameBar

WGameBar::WGameBar(WWindow* parent, Client* client, const Rect& rect, WGameWorld* mapView)
    : WWindow(parent, rect), client_(client), mapView_(mapView) {
    // onMousePress answers with this flag, so a press on the bar's bare background counts as
    // taken.
    inputFlags |= stopsMouse;
    minimapTimer_.callback = makeCallback(this, &WGameBar::refreshMinimap);
    // A mission begun with nobody selected starts with the first member.
    if (Player* player = mapView_ ? mapView_->getPlayer() : nullptr; player && theWorld) {
        bool any = false;
        for (int32_t i = 0; i < player->memberCount(); ++i)
            if (Entity* e = gameBarEntity(player->getMember(uint32_t(i))); e && e->selected) any = true;
        // Only an empty selection is filled. If the first member does not resolve either, nobody
        // is selected and the bar starts without an actor.
        if (!any)
            if (Entity* first = gameBarEntity(player->getMember(0))) first->selected = 1;
    }
    // Has to be loaded before onParentResized is called below, because without a picture the left
    // offset is taken as 0.
    background_ = cachedGuiImage(String(backgroundName));

    // The zero positions here and below are placeholders. A widget added to the bar also needs a
    // line in onParentResized, or it stays in the corner.
    for (int32_t i = 0; i < commandCount; ++i) {
        commands_[size_t(i)] =
            new WGameBarButton(this, Point{0, 0}, makeCallback(this, &WGameBar::commandPressed), String(gameBarLabels[i]));
        commands_[size_t(i)]->tooltip = String(gameBarCommandHelp[i]);
    }
    for (int32_t i = 0; i < 3; ++i) {
        const String art = String("gui/btn/") + gameBarStanceArt[i];
        stances_[size_t(i)] = new WImageCheckBox(this, Point{0, 0}, makeCallback(this, &WGameBar::stanceChanged),
                                                 art + "_up", art + "_dn", false);
        stances_[size_t(i)]->tooltip = String(gameBarStanceArt[i]);
    }
    for (int32_t i = 0; i < 3; ++i) {
        const String art = String("gui/btn/sentry") + String(std::to_string(i + 1).c_str());
        auto* box = new WSpecialCheckBox(this, Point{0, 0}, makeCallback(this, &WGameBar::sentryChanged),
                                         art + "_up", art + "_dn");
        // The left button picks a sentry mode through sentryChanged, while the right button on any
        // of the three opens the same accuracy window.
        box->onRightClick = makeCallback(this, &WGameBar::openAccuracy);
        box->tooltip = String("sentry") + String(std::to_string(i + 1).c_str());
        sentries_[size_t(i)] = box;
    }
    for (int32_t i = 0; i < 2; ++i)
        hands_[size_t(i)] = new WIIHand(this, client_, Rect{0, 0, 140, 69}, makeCallback(this, &WGameBar::handMouse),
                                        makeCallback(this, &WGameBar::handDrop), i);
    group_ = new WGroupBox(this, Rect{0, 0, 33, 68});
    mapToggle_ = new WImageCheckBox(group_, Point{0, 0}, makeCallback(this, &WGameBar::mapToggled),
                                    String("gui/btn/map_up"), String("gui/btn/map_dn"), false);
    mapToggle_->tooltip = String("mmmap");
    textToggle_ = new WImageCheckBox(group_, Point{0, 34}, makeCallback(this, &WGameBar::textToggled),
                                     String("gui/btn/text_up"), String("gui/btn/text_dn"), false);
    textToggle_->tooltip = String("mmtext");
    // The selected toggle has to agree with the panel on show, since toggleMapText decides by the
    // toggle; hiding the text log further down completes the pair.
    group_->select(mapToggle_);
    minimap_ = new WMinimap(this, Rect{0, 0, 214, 100}, mapView_);
    minimap_->setCursor(gameCursors.drag.get());
    textLog_ = new WTextList(this, Rect{0, 0, 212, 100}, style() ? style()->consoleFont : nullptr);
    if (style()) textLog_->setTextColor(style()->consoleGreen, false);
    actionPoints_ = new WActionPoints(this, Point{0, 0});
    actionPoints_->tooltip = String("actionPoints");
    turnLabel_ = new WZEMLiteText(this, Rect{0, 0, WActionPoints::size.width, WActionPoints::size.height + 2},
                                  String(), 0);
    // Hidden from the start because onTick compares the label's visibility with whose turn it is
    // and swaps it with the points only on a difference.
    turnLabel_->hide();
    hpLabel_ = new WZEMLiteText(this, Rect{0, 0, 40, 12}, language.guiText.Find(String("bar_hitPoints")), 2);
    hpCounter_ = new WZEMSpinnerSmall(this, Point{0, 0}, 3);
    hpCounter_->tooltip = String("hitPoints");
    acLabel_ = new WZEMLiteText(this, Rect{0, 0, 40, 12}, language.guiText.Find(String("bar_armorClass")), 2);
    acCounter_ = new WZEMSpinnerSmall(this, Point{0, 0}, 3);
    acCounter_->tooltip = String("armorClass");
    for (int32_t i = 0; i < 6; ++i)
        squadMembers_[size_t(i)] = new WSquadMember(this, Rect{0, 0, 80, 30}, i, mapView_);
    minimapTimer_.start(minimapRefreshMs);
    textLog_->hide();
    // A quick load goes on with the mission's log, then says it loaded.
    if (!carriedLog().empty()) {
        std::vector<String> carried;
        // The swap empties the static list, so the next bar does not show the same lines again.
        carried.swap(carriedLog());
        for (const String& line : carried) {
            // Taken over as they stand: unlike addLogLine, this adds no "* " in front and does not
            // call lineWatcher.
            logLines_.push_back(line);
            textLog_->addText(line + "\n", 1);
        }
        addLogLine(language.guiText.Find(String(loadedText)), false);
        tookCarriedLog_ = true;
    }

    // Has to come last, as it moves widgets made all through the constructor. Without a parent the
    // bar's own size stands in.
    onParentResized(parent ? Size{parent->width(), parent->height()} : Size{width(), height()});
}

// The timer's callback points at this bar, so it must not fire once the bar is gone.
WGameBar::~WGameBar() { minimapTimer_.stop(); }

// The list is static and so outlives a bar: lines left in it before one bar goes are picked up by
// the constructor of the next.
std::vector<String>& WGameBar::carriedLog() {
    static std::vector<String> lines;
    return lines;
}

// Space left of the centred picture. It is negative when the bar is narrower than the picture,
// which then loses the same amount on both sides.
int32_t WGameBar::pictureLeft() const { return background_ ? (width() - pictureWidth) / 2 : 0; }

void WGameBar::onParentResized(const Size& size) {
    // Reckoned from the parent's width, while pictureLeft uses the bar's own; controls and picture
    // line up as long as the two widths are equal.
    const int32_t a = background_ ? (size.width - pictureWidth) / 2 : 0;
    // Each button is 80 wide with a gap of 1: the third, index 2, runs from a + 398 to a + 478.
    for (int32_t i = 0; i < 6; ++i)
        squadMembers_[size_t(i)]->setRect(Rect{a + 236 + 81 * i, 0, a + 316 + 81 * i, 30});
    for (int32_t i = 0; i < commandCount; ++i) commands_[size_t(i)]->moveTo(Point{a + 744, 7 + 23 * i});
    constexpr int32_t columnY[3] = {48, 72, 97};
    for (int32_t i = 0; i < 3; ++i) {
        stances_[size_t(i)]->moveTo(Point{a + 689, columnY[i]});
        sentries_[size_t(i)]->moveTo(Point{a + 651, columnY[i]});
    }
    hands_[0]->setRect(Rect{a + 346, 50, a + 486, 119});
    hands_[1]->setRect(Rect{a + 500, 50, a + 640, 119});
    group_->moveTo(Point{a + 233, 45});
    // The minimap and the text log share this place, which works because showPanel keeps just one
    // of them visible.
    minimap_->moveTo(Point{a + 10, 15});
    textLog_->moveTo(Point{a + 12, 15});
    actionPoints_->moveTo(Point{a + 367, 33});
    turnLabel_->moveTo(Point{a + 367, 32});
    hpLabel_->moveTo(Point{a + 283, 36});
    hpCounter_->moveTo(Point{a + 286, 52});
    acLabel_->moveTo(Point{a + 283, 76});
    acCounter_->moveTo(Point{a + 286, 93});
}

void WGameBar::draw(DrawContext& dc) {
    const int32_t a = pictureLeft();
    if (!background_) return;
    // Blackens the strips beside the picture. A picture 800 wide in a bar of 1024 gives a = 112,
    // so the strips are 0 to 112 and 912 to 1024.
    if (a > 0) {
        dc.rect(Rect{0, 0, a, height()}, Color{0, 0, 0, 255}, true, nullptr);
        dc.rect(Rect{a + background_->width(), 0, width(), height()}, Color{0, 0, 0, 255}, true, nullptr);
    }
    dc.copyFrom(background_.get(), Point{(width() - background_->width()) / 2, 0}, nullptr, nullptr);
}

bool WGameBar::onMousePress(const Point&, uint8_t, uint16_t) { return (inputFlags & stopsMouse) != 0; }

// ---------------------------------------------------------------- the frame

void WGameBar::onTick() {
    if (!mapView_) return;
    // Kept for the hand handlers, which run between ticks and reach the actor through actingActor.
    currentActor_ = mapView_->getCurrentActor();
    const EntityHandle single = mapView_->getSingleSelected();
    Entity* one = gameBarEntity(single);
    // With no single selection the null entity supplies the numbers, so the points row does not go
    // on showing the last character's.
    Entity* status = one ? one : (theWorld ? theWorld->nullEntity : nullptr);
    if (status) {
        const Attributes& attributes = status->currentAttributes();
        actionPoints_->setPoints(int32_t(status->actionPoints()), attributes.derived[Derived::maxActionPoints]);
        hpCounter_->setValue(status->hitPoints());
        acCounter_->setValue(attributes.derived[Derived::armorClass]);
    }
    // Another side's turn: the row names whose instead of showing points
    // this player cannot spend.
    Entity* acting = nullptr;
    if (theWorld && !theWorld->realTime) acting = gameBarEntity(theWorld->currentTurnEntity());
    Player* local = mapView_->getPlayer();
    // False in real time and when nobody's turn resolves, as acting is then null; the row then
    // shows points as usual.
    const bool theirs = acting && theWorld->player(acting->playerIndex) != local;
    if (theirs) {
        String text = language.guiText.Find(String(turnOfText));
        // The text table holds a pattern: "Turn of <name>" with an entity called Ann would become
        // "Turn of Ann".
        text.replaceAll(String("<name>"), language.getName(acting->displayName));
        turnLabel_->setText(text);
    }
    // Acts only when the turn passes between this player and another side, and switches both
    // widgets together so that they are not seen on top of each other.
    if (theirs != turnLabel_->isVisible()) {
        if (theirs) {
            turnLabel_->show();
            actionPoints_->hide();
        } else {
            turnLabel_->hide();
            actionPoints_->show();
        }
    }
    // Hit points and armour class make sense for one character only, so both counters vanish when
    // none or several are selected.
    for (WWindow* w : {static_cast<WWindow*>(hpCounter_), static_cast<WWindow*>(acCounter_)}) {
        if (one && !w->isVisible()) w->show();
        if (!one && w->isVisible()) w->hide();
    }
    // A null handle clears the hands when there is no single selection, so items of a former actor
    // do not stay on show.
    for (WIIHand* h : hands_) h->setActor(one ? single : EntityHandle());
    if (Player* player = mapView_->getPlayer())
        for (int32_t i = 0; i < 6; ++i) squadMembers_[size_t(i)]->member = player->getMember(uint32_t(i));
    const bool realTime = theWorld && theWorld->realTime;
    // The sentry buttons are for real time only and are hidden in turn-based play; their state is
    // still updated below, so they are right when they come back.
    for (WSpecialCheckBox* box : sentries_) {
        if (realTime && !box->isVisible()) box->show();
        if (!realTime && box->isVisible()) box->hide();
    }
    Entity* actor = gameBarEntity(currentActor_);
    // Sentry mode and accuracy are kept on the entity attached to the actor, not on the actor.
    // Without one, both count as 0 and the first button is checked.
    Entity* brain = actor ? gameBarEntity(actor->attached) : nullptr;
    const int32_t mode = brain ? brain->sentryMode() : 0;
    const int32_t accuracy = brain ? brain->sentryAccuracy() : 0;
    const Vec3 colour = gameBarAccuracyColour(accuracy);
    for (int32_t i = 0; i < 3; ++i) {
        WSpecialCheckBox* box = sentries_[size_t(i)];
        // Set at each tick from the entity, so a click whose order has no effect is undone on
        // screen at the next tick. The stance buttons below work the same way.
        box->setChecked(i == mode, false);
        if (box->color() != colour) box->setColor(colour);
    }
    const int32_t stance = actor ? actor->selectedStance() : 0;
    for (int32_t i = 0; i < 3; ++i) stances_[size_t(i)]->setChecked(i == stance, false);
}

// ---------------------------------------------------------------- the controls

void WGameBar::commandPressed(Event* event) {
    auto* press = dynamic_cast<ButtonPressEvent*>(event);
    WGameMain* root = WGameMain::current();
    if (!press || !root || !mapView_) return;
    for (int32_t i = 0; i < commandCount; ++i) {
        if (press->button != commands_[size_t(i)]) continue;
        // The inventory needs to know whose it is, so it is asked for with the current actor; the
        // other commands only toggle a mode of the main window.
        if (i == inv)
            root->requestInventory(mapView_->getCurrentActor());
        else
            root->toggleMode(gameBarCommandModes[i]);
        return;
    }
}

void WGameBar::stanceChanged(Event* event) {
    auto* change = dynamic_cast<CheckBoxChangeEvent*>(event);
    if (!change || !mapView_) return;
    // The order goes to the whole selection, though the buttons show the stance of the current
    // actor alone.
    for (int32_t i = 0; i < 3; ++i)
        if (change->window == stances_[size_t(i)]) mapView_->orderSelection(gameBarStanceOrders[i]);
}

void WGameBar::sentryChanged(Event* event) {
    auto* change = dynamic_cast<CheckBoxChangeEvent*>(event);
    if (!change || !mapView_) return;
    for (int32_t i = 0; i < 3; ++i)
        if (change->window == sentries_[size_t(i)]) mapView_->setSentryMode(uint32_t(i));
}

void WGameBar::openAccuracy(Event*) {
    const Rect& first = sentries_[0]->rect();
    // Opens 32 pixels right of the first sentry button and level with its top, whichever of the
    // three was clicked.
    new WAccuracy(this, mapView_, Point{first.left + 32, first.top});
}

// ---------------------------------------------------------------- minimap and text log

void WGameBar::showPanel(bool text) {
    if (text) {
        minimap_->hide();
        textLog_->show();
    } else {
        textLog_->hide();
        minimap_->show();
    }
}

void WGameBar::mapToggled(Event*) { showPanel(false); }
void WGameBar::textToggled(Event*) { showPanel(true); }

bool WGameBar::textLogShown() const { return textLog_->isVisible(); }

void WGameBar::toggleMapText() {
    // Goes by the selected toggle, not by the visible panel, then moves both, so that a later
    // click on either button starts from a matching state.
    const bool toText = group_->selected() == mapToggle_;
    group_->select(toText ? textToggle_ : mapToggle_);
    showPanel(toText);
}

void WGameBar::refreshMinimap(Event*) {
    // A hidden minimap is not rebuilt here, so after a switch back from the text log it may show
    // its former picture until the timer fires again.
    if (theWorld && minimap_->isVisible()) minimap_->rebuild();
}

void WGameBar::addLogLine(const String& text, bool showBox) {
    const String line = String("* ") + text;
    // The watcher and the message box get the bare text; the "* " belongs to the log lines alone,
    // and the line break only to the text widget.
    if (lineWatcher) lineWatcher(text);
    logLines_.push_back(line);
    textLog_->addText(line + "\n", 1);
    if (showBox && parent()) openMessageBox(parent(), text, 0x20);
}

// Only lines about the local player's own entities: every peer hears the
// World's notifications about all players.
void WGameBar::addEntityLogLine(EntityHandle entity, const String& text, bool showBox) {
    if (!mapView_ || !theWorld) return;
    Player* local = mapView_->getPlayer();
    Entity* e = gameBarEntity(entity);
    // A line about an entity that no longer resolves is dropped as well, since its owner cannot be
    // told.
    if (!local || !e || theWorld->player(e->playerIndex) != local) return;
    addLogLine(text, showBox);
}

void WGameBar::markMinimap(const MinimapPoint& point, const Vec3& colour) {
    minimap_->mark(Integer3{point.x, point.y, point.z}, colour);
}

// ---------------------------------------------------------------- the hands

Entity* WGameBar::actingActor() {
    // currentActor_ dates from the last tick, so the actor may have been deselected or have
    // vanished since; either gives nullptr, and the hand handlers then do nothing.
    Entity* actor = gameBarEntity(currentActor_);
    return actor && actor->selected ? actor : nullptr;
}

int32_t WGameBar::handIndexOf(const WWindow* widget) const {
    for (int32_t i = 0; i < 2; ++i)
        if (widget == hands_[size_t(i)]) return i;
    return -1;
}

void WGameBar::handMouse(Event* event) {
    auto* click = dynamic_cast<IIMouseEvent*>(event);
    if (!click || click->doubleClick) return;
    const int32_t hand = handIndexOf(click->widget);
    // The click must come from one of the two hands and name an item that still resolves; a click
    // without such an item does nothing, not even swap the hands.
    if (hand < 0 || !actingActor() || !gameBarEntity(click->item)) return;
    if (click->button == 1) useHand(hand, click->item);
    else if (click->button == 2) cycleHandMode(click->item);
}

void WGameBar::useHand(int32_t hand, EntityHandle) {
    Entity* actor = actingActor();
    if (!actor || !client_) return;
    const EntityHandle actorHandle = actor->selfHandle;
    // A click on the hand not in use only swaps; using its item takes a second click. Target mode
    // is cancelled so that a choice of target begun with the former hand's item does not carry
    // over.
    if (hand != int32_t(actor->activeHand())) {
        client_->sendOrder(actorHandle, CommandRecord::SwapHands);
        if (mapView_) mapView_->cancelTargetMode();
        return;
    }
    // Read from the slot again instead of from the click, so the order names what the hand holds
    // now.
    Entity* item = gameBarEntity(actor->itemInSlot(hand));
    if (!item) return;
    WWindow* root = WGameMain::current();
    // The order of the tests decides: an item that is both usable and a weapon is used and not
    // reloaded, and mines come before the target test so that they open their dialog.
    if (item->isUsableObject()) {
        if (item->isTriggerMine()) {
            if (root) WZEMFrequency::open(root, client_, actorHandle, item->selfHandle);
        } else if (item->isTimerMine()) {
            if (root) WZEMTimer::open(root, client_, actorHandle, item->selfHandle);
        } else if (item->isUsedOnTarget()) {
            // No order is sent yet; the map view waits for the player to pick a target.
            if (mapView_) mapView_->armItemTarget();
        } else {
            // The actor is passed twice, as the one who uses the item and as the one it is used
            // on.
            client_->sendUse(actorHandle, actorHandle, item->selfHandle, false);
        }
    } else if (item->isWeapon()) {
        client_->sendReload(actorHandle, item->selfHandle);
    }
}

void WGameBar::cycleHandMode(EntityHandle itemHandle) {
    Entity* item = gameBarEntity(itemHandle);
    if (!item || !item->isWeapon() || !client_) return;
    // The item comes from the click, so a weapon in the other hand can change mode without a swap.
    // Either Shift key sets the flag sent along.
    client_->sendCycleWeaponMode(itemHandle, keysDown[key::lshift] || keysDown[key::rshift]);
}

void WGameBar::handDrop(Event* event) {
    auto* drop = dynamic_cast<IIDragDropEvent*>(event);
    if (!drop) return;
    const int32_t hand = handIndexOf(drop->widget);
    if (hand < 0 || !actingActor() || !gameBarEntity(drop->item)) return;
    dropFromHand(hand, drop->item, *drop);
}

void WGameBar::dropFromHand(int32_t hand, EntityHandle itemHandle, const IIDragDropEvent& drop) {
    Entity* actor = actingActor();
    Entity* item = gameBarEntity(itemHandle);
    // An item that cannot be removed stays where it is, whatever it was dropped on.
    if (!actor || !item || !item->canBeRemoved() || !client_) return;
    const EntityHandle actorHandle = actor->selfHandle;
    // The other hand, or its aimed-shot toggle inside it.
    const int32_t other = 1 - hand;
    // With two hands, 1 - hand is the other one: 0 gives 1 and 1 gives 0. Letting go over the hand
    // the item came from matches none of the tests, so it sends nothing.
    if (drop.targetInside(hands_[size_t(other)])) client_->sendEquip(actorHandle, itemHandle, uint32_t(other));
    if (mapView_ && drop.targetInside(mapView_)) {
        const EntityHandle hovered = mapView_->hoveredEntity();
        Entity* target = gameBarEntity(hovered);
        Player* local = mapView_->getPlayer();
        // One of the player's own entities under the pointer receives one piece of the item, or
        // has it used when it is the holder. Any other entity, or bare ground, means one piece is
        // dropped.
        if (target && local && theWorld->player(target->playerIndex) == local) {
            if (hovered == actorHandle) dropOnItsHolder(client_, actorHandle, *item);
            else client_->sendMoveItem(actorHandle, itemHandle, hovered, 1);
        } else {
            client_->sendDrop(actorHandle, itemHandle, 1);
        }
    }
    if (WGameMain* root = WGameMain::current()) {
        WWindow* equipment = root->dialogs().equipment;
        // The equipment window exists only while it is open, hence the null test; a drop on it
        // takes the item out of the hand.
        if (equipment && drop.targetInside(equipment)) client_->sendUnequip(actorHandle, itemHandle);
    }
    for (WSquadMember* button : squadMembers_) {
        // Buttons without a living member handle are passed over, so a drop on an empty squad
        // place sends nothing.
        if (!drop.targetIs(button) || !gameBarEntity(button->member)) continue;
        if (button->member == actorHandle) dropOnItsHolder(client_, actorHandle, *item);
        else client_->sendMoveItem(actorHandle, itemHandle, button->member, 1);
    }
}

void WGameBar::dropOnItsHolder(Client* client, EntityHandle actor, Entity& item) {
    // Accepts just the items for which useHand would arm a target on the map: the drop itself
    // names the holder as target. Weapons, mines and items used without a target are ignored, so
    // dropping them on their holder changes nothing.
    if (!client || !item.isUsableObject() || !item.isUsedOnTarget() || item.isWeapon() || item.isTriggerMine() ||
        item.isTimerMine())
        return;
    client->sendUse(actor, actor, item.selfHandle, false);
}
