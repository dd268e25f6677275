/*
 * Carries an aimed shot from the hit chance to the attack order. The constructor picks the body
 * picture and the row-to-location table by the target's race, builds a spinner and a label for
 * each row and fills them through update, which runs again on every tick. Each label carries its
 * row's location, so one handler serves them all: it reads the location, closes the dialog with it
 * and sends the attack. Both closing and destruction clear the shared current() slot.
 */
#include "game/gui/wtarget.h"

#include <algorithm>

#include "common/language.h"
#include "common/wmisc_gui.h"
#include "game/core/combat.h"
#include "game/core/game_data.h"
#include "game/core/messages.h"
#include "game/core/tables.h"
#include "game/entity/entity.h"
#include "game/net/client.h"
#include "game/world/world.h"

namespace {

constexpr int32_t rowsPerColumn = 4;
constexpr int32_t rowSpacing = 64;
constexpr int32_t firstRowY = 34;
constexpr int32_t leftSpinnerX = 30;
constexpr int32_t rightSpinnerX = 452;
constexpr int32_t leftLabelX = 72;
constexpr int32_t rightLabelX = 329;
constexpr int32_t labelWidth = 100;
constexpr Point bodyAt{68, 31};
constexpr Point closeAt{196, 268};

}  // namespace

WTarget*& WTarget::current() {
    static WTarget* open = nullptr;
    return open;
}

WTarget* WTarget::open(WWindow* parent, EntityHandle attacker, EntityHandle target, Client* client) {
    if (WTarget* old = current()) old->requestClose(closeCancel);
    auto* dialog = new WTarget(parent, attacker, target, client);
    current() = dialog;
    return dialog;
}

// Rows 0 to 3 fill the left column and the rest the right: row 5 gives x 452 and y 34 + 64 * 1 =
// 98.
Point WTarget::spinnerPosition(int32_t row) {
    return row < rowsPerColumn ? Point{leftSpinnerX, firstRowY + rowSpacing * row}
                               : Point{rightSpinnerX, firstRowY + rowSpacing * (row - rowsPerColumn)};
}

Rect WTarget::labelRect(int32_t row) {
    const int32_t y = spinnerPosition(row).y;
    const int32_t x = row < rowsPerColumn ? leftLabelX : rightLabelX;
    return Rect{x, y - 2, x + labelWidth, y + 8};
}

WTarget::WTarget(WWindow* parent, EntityHandle attacker, EntityHandle target, Client* client)
    : WPicture(parent, Point{0, 0}, String(backgroundName)), attacker_(attacker), target_(target), client_(client) {
    if (parent) moveTo(Point{(parent->width() - width()) / 2, (parent->height() - height()) / 2});

    int32_t race = 0;
    if (theWorld) race = theWorld->entityFromHandle(target_)->currentAttributes().traits[Traits::race];
    body_ = new WPicture(this, bodyAt, String(bodyPrefix) + gameData.getPhysicalType(race));
    const HitLocationMap& map = gameData.getHitLocationMap(race);
    // Row r stands for body location locations_[r]. The map must not hold more than rowCount
    // entries, the size of the destination.
    std::copy(map.begin(), map.end(), locations_.begin());

    for (int32_t r = 0; r < rowCount; ++r) {
        spinners_[size_t(r)] = new WZEMSpinnerSmall(this, spinnerPosition(r), 2);
        auto* label = new WZEMHiliteText(this, labelRect(r), makeCallback(this, &WTarget::onLabel), String(),
                                         r < rowsPerColumn ? 0 : 1);
        label->setSelectedColour(highlightColour);
        labels_[size_t(r)] = label;
    }
    closeButton_ = new WZEMButton(this, closeAt, makeCallback(this, &WTarget::onCloseButton),
                                  language.guiText.Find(String("genericGui_close")), WZEMButton::medium);
    // Comes after the rows, which it fills. lastChance_ starts at -1000, outside the 0 to 255 of a
    // masked chance, so the first fill is not skipped as unchanged.
    update();
    // Only a game of one human pauses: another peer's clock must not stop
    // because of a window here.
    if (theWorld && !theWorld->isMultiplayer()) {
        worldPause_.take(*theWorld);
    }
}

WTarget::~WTarget() {
    // A newer dialog may hold the slot by now; without the test its entry would be lost.
    if (current() == this) current() = nullptr;
    worldPause_.release();
}

void WTarget::onClose() {
    if (current() == this) current() = nullptr;
}

void WTarget::update() {
    if (!theWorld) return;
    Entity* attacker = theWorld->entityFromHandle(attacker_);
    Entity* target = theWorld->entityFromHandle(target_);
    const int32_t chance = Combat::hitChance(*attacker, *target).chance & 0xFF;
    if (chance == lastChance_) return;
    lastChance_ = chance;
    const String prefix = language.guiText.Find(String("misc_tthe"));
    for (int32_t r = 0; r < rowCount; ++r) {
        const int32_t location = std::clamp(locations_[size_t(r)], 0, Tables::bodyLocationCount - 1);
        WZEMHiliteText* label = labels_[size_t(r)];
        label->spareCounter = location;  // the row's location, read by the press
        // A chance of 60 less a penalty of 40 shows 20; a penalty of 70 gives -10 and so dashes,
        // while exactly 0 is still shown as a number.
        const int32_t shown = chance - Tables::bodyLocations[location].penalty;
        if (shown < 0)
            spinners_[size_t(r)]->showDashes();
        else
            spinners_[size_t(r)]->setValueNow(shown);
        // The first variant of the phrase: a draw from the World's generator
        // here would make the interface change the game.
        label->setText(prefix + CombatMessage::locationText(target_, location, 0.0f));
    }
}

void WTarget::onLabel(Event* event) {
    auto* e = static_cast<WindowEvent*>(event);
    if (!e || !e->window) return;
    const int32_t location = e->window->spareCounter;
    // The location doubles as the close code. Members are still read below, so requestClose must
    // not destroy the dialog before this handler returns.
    requestClose(location);
    // Location 0 closes without an attack, with the same code as the Close button.
    if (location != 0 && client_) client_->sendAttack(attacker_, target_, false, uint32_t(location), true);
}

void WTarget::onCloseButton(Event*) { requestClose(0); }
