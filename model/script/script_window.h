#pragma once
// ScriptWindow: the in-game root window as mission scripts see it. Scripts
// live in the game model, below the interface, so they reach the root
// window only through this narrow interface, as the World reaches it through
// WorldHandler. The root window sets `current` while it exists; outside play
// it is null and the scripts change game state alone.
#include <cstdint>

#include "morvane/core/geometry.h"
#include "morvane/string/string.h"

class ScriptWindow {
public:
    // The dialog mode of the speech window.
    static constexpr int32_t speechMode = 10;
    // The close code of a mission ended by its script.
    static constexpr int32_t missionEndCode = 0x10;
    // Delay of the movie timer, in milliseconds.
    static constexpr uint32_t movieDelayMs = 1;

    virtual ~ScriptWindow();

    // Switches the root window to a dialog mode.
    virtual void setMode(int32_t mode) = 0;
    // Puts the text into the speech window.
    virtual void setSpeechText(const String& text) = 0;
    // Moves the map view's camera to the point.
    virtual void setCamera(const Vec3& point) = 0;
    // Arms the one-shot movie timer; when it fires the root window plays the
    // pending movie.
    virtual void startMovieTimer(uint32_t delayMs) = 0;
    // Closes the root window with the close code, which ends the game.
    virtual void closeWindow(int32_t code) = 0;
    // The network id of the player at this window (0: none known). Only
    // what the window shows may depend on it, never game state.
    virtual uint32_t localPlayerId() const { return 0; }

    // The root window of the game in play; null outside play.
    static inline ScriptWindow* current = nullptr;
};
