#pragma once
// The end-turn and end-combat panel of turn-based play: hidden in real
// time, otherwise at its parent's lower right corner. End Turn sends the
// end-turn order (type 13) for the combatant whose turn it is when that is
// one of ours. End Combat sends the interface-event record that asks every
// peer's World, at the same tick, to end the combat; it never asks the
// local World itself, which would put this peer alone back into real time.
#include <cstdint>

#include "morvane/core/refcount.h"
#include "morvane/gui/wbutton.h"

class Client;
class ImageZAR;
class WZEMText;

// A picture button with a caption centred in "font_lite", white; the
// caption moves 3 pixels left while the button shows pressed.
class WEndButton : public WImageButton {
public:
    static constexpr int32_t captionShift = 2, pressedShift = -1;

    WEndButton(WWindow* parent, const Point& position, const Callback& onPress, const String& upImage,
               const String& downImage, const String& caption);
    ~WEndButton() override;

    void draw(DrawContext& dc) override;
    // The caption's rectangle for the present state.
    Rect captionRect() const;
    // An inactive button is drawn greyed and takes clicks without acting:
    // the player's own turn controls while another side acts.
    void setActive(bool active);
    bool isActive() const { return active_; }
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;
    static constexpr float inactiveGrey = 0.55f;

private:
    bool active_ = true;
};

class WEndCombat : public WWindow {
public:
    static constexpr const char* backgroundName = "gui/back/end_combat";
    // Buttons 34 wide, so that "Turn", its caption shifted 2 right, lies
    // within the button's face; the panel 86 wide around them.
    static constexpr Rect titleRect{7, 6, 79, 20};
    static constexpr Point endTurnAt{10, 19}, endCombatAt{46, 19};

    WEndCombat(WWindow* parent, Client* client);
    ~WEndCombat() override;

    void draw(DrawContext& dc) override;
    // Hidden in real time; in turn-based play at the parent's lower right.
    // While the combatant whose turn it is is not this player's, the title
    // says to wait and both buttons are inactive.
    void onTick() override;
    static constexpr const char* waitText = "misc_wait";
    // The panel takes every click, so none reaches the map under it.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseDouble(const Point& p, uint8_t button, uint16_t modifiers) override;

    // The two actions (button targets).
    void onEndTurn(Event* event);
    void onEndCombat(Event* event);

    WZEMText* title() const { return title_; }
    WEndButton* endTurnButton() const { return endTurn_; }
    WEndButton* endCombatButton() const { return endCombat_; }
    ImageZAR* background() const { return background_.get(); }

private:
    RefPtr<ImageZAR> background_;
    Client* client_ = nullptr;
    WZEMText* title_ = nullptr;
    WEndButton* endTurn_ = nullptr;
    WEndButton* endCombat_ = nullptr;
};
