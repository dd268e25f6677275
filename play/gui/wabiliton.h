#pragma once
// The skill-use screen (dialog mode 8): the eight skills a character can
// use actively, each with the best value among the selected members of the
// local squad, and Close. A skill button hands the skill to the map view
// (sneaking starts at once, the others wait for a target click) and closes
// the screen. The root window places it.
#include <array>
#include <cstdint>

#include "morvane/gui/wwindow.h"

class Event;
class WGameMain;
class WImageButton;
class WPicture;
class WZEMButton;
class WZEMLargeText;
class WZEMSpinnerLarge;

class WAbiliton : public WWindow {
public:
    static constexpr const char* backgroundName = "gui/back/abiliton";
    static constexpr int32_t skillCount = 8;
    static constexpr int32_t spinnerDigits = 3;

    // The screen sized to its background at the parent's top left; the
    // spinners show their first values at once.
    explicit WAbiliton(WGameMain* root);
    ~WAbiliton() override;

    // Each spinner jumps to the best selected value of its skill.
    void onTick() override;

    // Button targets.
    void onSkill(Event* event);
    void onCloseButton(Event* event);

    // The largest value of skill n (of the skill-use list) over the local
    // player's selected members, dead ones included; 0 without a player.
    int32_t bestValue(int32_t n) const;

    static Point buttonPosition(int32_t n) { return Point{17, 87 + 38 * n}; }
    static Point spinnerPosition(int32_t n) { return Point{112, 92 + 38 * n}; }

    WPicture* background() const { return background_; }
    WZEMLargeText* title() const { return title_; }
    WImageButton* skillButton(int32_t n) const { return buttons_[size_t(n)]; }
    WZEMSpinnerLarge* spinner(int32_t n) const { return spinners_[size_t(n)]; }
    WZEMButton* closeButton() const { return close_; }

private:
    void refreshValues();

    WGameMain* root_ = nullptr;
    WPicture* background_ = nullptr;
    WZEMLargeText* title_ = nullptr;
    std::array<WImageButton*, skillCount> buttons_{};
    std::array<WZEMSpinnerLarge*, skillCount> spinners_{};
    WZEMButton* close_ = nullptr;
};
