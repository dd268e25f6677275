#pragma once
// WorldHandler: how the game model tells the user interface what happened.
// The model never draws or opens windows; it calls one of these seventeen
// operations on the World's handler (the in-game root window implements
// them all). Every default does nothing and entityText refuses, so a handler
// may override only what it needs and a World without one runs headless.
// The World never owns its handler. The order is the interface's slot order.
#include <cstdint>

#include "model/world/entity_handle.h"
#include "morvane/core/geometry.h"
#include "morvane/image/color.h"
#include "morvane/string/string.h"

class Player;

class WorldHandler {
public:
    virtual ~WorldHandler() = default;

    // 1. Centres the view on the point for the local player.
    virtual void centreView(Player*, const Vec3* /*point*/) {}
    // 2. Shows the marked entity on the local player's minimap.
    virtual void markEntity(Player*, EntityHandle /*marked*/, EntityHandle) {}
    // 3. Refreshes the squad button of the member.
    virtual void memberChanged(Player*, EntityHandle, EntityHandle /*member*/) {}
    // 4. As 1, also for a null player.
    virtual void centreViewAlways(Player*, const Vec3* /*point*/) {}
    // 5.
    virtual void openInventory(Player*) {}
    // 6. A notice at the entity (Entity::notifyHandler): a text and its colour.
    virtual void entityNotice(EntityHandle, const String& /*text*/, uint32_t /*colour*/) {}
    // 7. Floats the text over the entity (null: a World text); false when
    // it cannot take it now, so the World keeps it for a later retry.
    virtual bool entityText(EntityHandle, const String& /*text*/, Color) { return false; }
    // 8 to 10. Dialogs, opened when the actor is the local selection.
    virtual void openLoot(EntityHandle /*actor*/, EntityHandle /*container*/) {}
    virtual void openSteal(EntityHandle /*actor*/, EntityHandle /*victim*/) {}
    virtual void openTarget(EntityHandle /*actor*/, EntityHandle /*target*/) {}
    // 11. A line in the speech window.
    virtual void showSpeech(EntityHandle /*talker*/, EntityHandle /*listener*/, const String&) {}
    // 12. The count dialog for moving part of a stack.
    virtual void askCount(EntityHandle /*actor*/, EntityHandle /*item*/) {}
    // 13.
    virtual void closeDialogs(Player*) {}
    // 14. A line of the message log (World::message).
    virtual void logMessage(const String&, int32_t /*value*/, uint32_t /*colour*/) {}
    // 15. A log line about an entity (Entity::message).
    virtual void logEntityMessage(EntityHandle, const String& /*text*/, int32_t /*value*/, uint32_t /*colour*/) {}
    // 16. A modal box: the text alone when the title is "***".
    virtual void messageBox(const String& /*title*/, const String& /*text*/) {}
    // 17. Plays the sound for the local player.
    virtual void playSound(Player*, const String& /*sound*/) {}
};
