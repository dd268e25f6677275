// The window of play: the World's notifications.
#include "game/gui/wgame_main.h"

#include "game/gui/wstack_input.h"

// Returns the stored asker by reference, so assigning to the result replaces it for the whole
// process. Until then it is WMoveStackInput::open, set on the first call.
WGameMain::CountAsker& WGameMain::countAsker() {
    static CountAsker asker = &WMoveStackInput::open;
    return asker;
}

bool WGameMain::isLocal(const Player*) const { return false; }
// The result is null, so a caller has to test it before reading anything from the player.
Player* WGameMain::ownerOf(EntityHandle) const { return nullptr; }
// Returns an empty vector by value: a loop over it runs zero times, but taking its first element
// would be undefined.
std::vector<EntityHandle> WGameMain::selectedMembers() const { return {}; }
void WGameMain::centreView(Player*, const Vec3*) {}
void WGameMain::markEntity(Player*, EntityHandle, EntityHandle) {}
void WGameMain::memberChanged(Player*, EntityHandle, EntityHandle) {}
void WGameMain::centreViewAlways(Player*, const Vec3*) {}
void WGameMain::openInventory(Player*) {}
void WGameMain::entityNotice(EntityHandle, const String&, uint32_t) {}
// The result is true whatever the entity, text or colour.
bool WGameMain::entityText(EntityHandle, const String&, Color) { return true; }
void WGameMain::openLoot(EntityHandle, EntityHandle) {}
void WGameMain::openSteal(EntityHandle, EntityHandle) {}
void WGameMain::openTarget(EntityHandle, EntityHandle) {}
void WGameMain::showSpeech(EntityHandle, EntityHandle, const String&) {}
void WGameMain::askCount(EntityHandle, EntityHandle) {}
void WGameMain::closeDialogs(Player*) {}
void WGameMain::logMessage(const String&, int32_t, uint32_t) {}
void WGameMain::logEntityMessage(EntityHandle, const String&, int32_t, uint32_t) {}
void WGameMain::messageBox(const String&, const String&) {}
void WGameMain::playSound(Player*, const String&) {}
