// The character screen.
#include "wcharacter.h"

#include "game/entity/entity.h"
#include "game/gui/wgame_main.h"
#include "game/gui/wviz_desc.h"
#include "game/world/world.h"

// ---------------------------------------------------------------- WPortrait

WPortrait::WPortrait(WWindow* parent, const Point& position, int32_t member, const Callback& onPress)
    : WPicture(parent, Rect{position.x, position.y, position.x + portraitWidth, position.y + portraitHeight},
               String()),
      member_(member), onPress_(onPress) {}

WPortrait::~WPortrait() = default;

void WPortrait::update() {}

void WPortrait::draw(DrawContext&) {}

bool WPortrait::onMousePress(const Point&, uint8_t, uint16_t) { return false; }

// ---------------------------------------------------------------- WCharacter

WCharacter::WCharacter(WWindow* parent, EntityHandle actor, int32_t flags)
    : WWindow(parent, Rect{0, 0, screenWidth, screenHeight}), handle_(actor), currentTab_("perks") {
    // Each mode is tested on its own mask, so several can be on together; the result is stored as
    // 1 or 0, whatever bit the mode uses.
    create_ = (flags & ModeCreate) ? 1 : 0;
    inPlay_ = (flags & ModeInPlay) ? 1 : 0;
    unrestricted_ = (flags & ModeUnrestricted) ? 1 : 0;
    allRaces_ = (flags & ModeAllRaces) ? 1 : 0;
}

WCharacter::~WCharacter() = default;

void WCharacter::onTick() {}

// In play the screen is a dialog of the root window, which closes it.
void WCharacter::onDone() {
    // The root counts only if it exists and its character dialog is this very object; a screen run
    // any other way ends through close() with closeOk.
    if (WGameMain* root = WGameMain::current(); root && root->dialogs().character == this) root->setMode(0);
    else close(closeOk);
}

void WCharacter::onCancel() {
    // In play this takes the same path as Done, so setMode(0) carries no sign of a cancel; only
    // the close() branch reports closeCancel.
    if (WGameMain* root = WGameMain::current(); root && root->dialogs().character == this) root->setMode(0);
    else close(closeCancel);
}

// Needs the in-play mode and a multiplayer world together, so creation is never read-only.
// theWorld is tested before it is used, and a null one gives false.
bool WCharacter::readOnly() const { return inPlay_ && theWorld && theWorld->isMultiplayer(); }

// Resolves the handle afresh on each call instead of keeping an Entity pointer.
Entity* WCharacter::actor() { return handle_.getEntity(); }

void WCharacter::loadFromActor() {}
void WCharacter::recompute() {}
void WCharacter::refreshAll() {}
void WCharacter::refreshHeader() {}
void WCharacter::refreshStats() {}
void WCharacter::refreshSkills() {}
void WCharacter::refreshCondition() {}
void WCharacter::refreshTraits() {}
void WCharacter::refreshStatusList() {}
void WCharacter::onTab(const String&) {}
void WCharacter::commit() {}
void WCharacter::describe(const String& name) {
    // Without a description pane the call does nothing, so the editing operations can call it
    // unconditionally.
    if (desc_) desc_->select(name);
}
void WCharacter::showActor() {}
void WCharacter::loadRaceRows() {}
void WCharacter::updatePortraits(Event*) {}
