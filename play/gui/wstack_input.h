#pragma once
// The three keypad dialogs of play, each run modally by a static open:
// WMoveStackInput asks how many items of a stack to move, WZEMTimer the fuse
// time of a timer mine, WZEMFrequency the frequency of a trigger mine. They
// open from event callbacks (an owner's queued item event or button press),
// never from a window or World tick; the World's own count request, which
// the World waits for, is the one exception. After a dialog returns, the
// caller checks its actor's and item's handles again before it sends.
#include <array>
#include <cstdint>

#include "model/world/entity_handle.h"
#include "morvane/gui/wpicture.h"

class Client;
class WIIBase;
class WImageButton;
class WZEMSpinnerLarge;

// The count dialog over "gui/back/multi-take".
class WMoveStackInput : public WPicture {
public:
    static constexpr const char* backgroundName = "gui/back/multi-take";
    static constexpr int32_t modulus = 100000;

    // How many of the item to move: the available count (Count - NLCount,
    // at least 0) at once when it is 0 or 1; otherwise the dialog, centred
    // on the parent: 0 unless closed with ok, else the entered value capped
    // at the available count (a typed 0 stays 0, so nothing is sent).
    static int32_t open(WWindow* parent, EntityHandle item);
    // How many of the item may be moved: Count - NLCount, at least 0; 0 for
    // a stale handle or no World.
    static int32_t availableCount(EntityHandle item);

    // The dialog on the parent, centred, with maximum and value `available`.
    WMoveStackInput(WWindow* parent, EntityHandle item, int32_t available);
    ~WMoveStackInput() override;

    bool onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;
    bool onKeyRelease(uint8_t, uint8_t, uint16_t) override { return true; }

    // Button targets.
    void onDigit(Event* event);
    void onAll(Event* event);
    void onClear(Event* event);

    int32_t value() const { return value_; }
    int32_t maximum() const { return maximum_; }
    bool replaces() const { return replace_ != 0; }
    WImageButton* key(int32_t digit) const { return keys_[size_t(digit)]; }
    WZEMSpinnerLarge* spinner() const { return spinner_; }
    WWindow* doneButton() const { return done_; }
    WWindow* cancelButton() const { return cancel_; }
    WImageButton* allButton() const { return all_; }
    WImageButton* clearButton() const { return clear_; }
    WIIBase* picture() const { return picture_; }

    // The keypad's place of a digit.
    static Point keyPosition(int32_t digit);

private:
    void typeDigit(int32_t digit);
    void setValue(int32_t value);

    std::array<WImageButton*, 10> keys_{};
    WZEMSpinnerLarge* spinner_ = nullptr;
    int32_t maximum_ = 0;
    int32_t value_ = 0;
    uint8_t replace_ = 1;
    WWindow* done_ = nullptr;
    WWindow* cancel_ = nullptr;
    WImageButton* all_ = nullptr;
    WImageButton* clear_ = nullptr;
    WIIBase* picture_ = nullptr;
};

// What the timer and frequency dialogs share: the background picture, a
// title over the band at its top, Done above Cancel as the count dialog has
// them, the small keypad, Clear and the item picture; a value of up to three
// digits. Below the title band the layout is the keypad layout, moved down
// by the band.
class WZEMValueDialog : public WWindow {
public:
    static constexpr int32_t modulus = 1000;
    static constexpr int32_t titleBand = 30;

    bool onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;
    bool onKeyRelease(uint8_t, uint8_t, uint16_t) override { return true; }

    void onDigit(Event* event);
    void onClear(Event* event);

    int32_t value() const { return value_; }
    WImageButton* key(int32_t digit) const { return keys_[size_t(digit)]; }
    WWindow* doneButton() const { return done_; }
    WWindow* cancelButton() const { return cancel_; }
    WImageButton* clearButton() const { return clear_; }
    WPicture* background() const { return background_; }
    WIIBase* picture() const { return picture_; }

    static Point keyPosition(int32_t digit);

protected:
    // The background, sized and centred, the title (a GUI text key), Done
    // and Cancel; the subclass adds its spinners and then calls
    // finishLayout.
    WZEMValueDialog(WWindow* parent, const char* backgroundName, const char* titleKey, int32_t value);
    ~WZEMValueDialog() override;

    // The keypad, Clear, the item picture, the spinners' first value and
    // the keyboard focus.
    void finishLayout(EntityHandle item);

    void setValue(int32_t value);
    // The spinners show the value: rolled to it, or at once (the first).
    virtual void showValue(int32_t value, bool now) = 0;

    std::array<WImageButton*, 10> keys_{};
    int32_t value_ = 0;
    WPicture* background_ = nullptr;
    WWindow* done_ = nullptr;
    WWindow* cancel_ = nullptr;
    WImageButton* clear_ = nullptr;
    WIIBase* picture_ = nullptr;
};

// The fuse time of a timer mine: minutes (value / 100) and seconds (value
// % 100, up to 99), 0:60 at first.
class WZEMTimer : public WZEMValueDialog {
public:
    static constexpr const char* backgroundName = "gui/back/timer";
    static constexpr int32_t initialValue = 60;

    // Nothing for an item that is not a timer mine; ok sends the set-timer
    // order (type 25) with (value / 100) x 60 + value % 100 seconds.
    static void open(WWindow* parent, Client* client, EntityHandle actor, EntityHandle item);
    // The value in seconds.
    static int32_t seconds(int32_t value) { return (value / 100) * 60 + value % 100; }

    static constexpr const char* titleKey = "misc_setTimer";

    WZEMTimer(WWindow* parent, EntityHandle item);
    ~WZEMTimer() override;

    WZEMSpinnerLarge* minutesSpinner() const { return minutes_; }
    WZEMSpinnerLarge* secondsSpinner() const { return seconds_; }

protected:
    void showValue(int32_t value, bool now) override;

private:
    WZEMSpinnerLarge* minutes_ = nullptr;
    WZEMSpinnerLarge* seconds_ = nullptr;
};

// The frequency of a trigger mine, opening at the mine's frequency.
class WZEMFrequency : public WZEMValueDialog {
public:
    static constexpr const char* backgroundName = "gui/back/frequency";

    // Nothing for an item that is not a trigger mine; ok sends the
    // set-frequency order (type 26) with the value.
    static void open(WWindow* parent, Client* client, EntityHandle actor, EntityHandle item);

    static constexpr const char* titleKey = "misc_setFrequency";

    WZEMFrequency(WWindow* parent, EntityHandle item, int32_t frequency);
    ~WZEMFrequency() override;

    WZEMSpinnerLarge* spinner() const { return spinner_; }

protected:
    void showValue(int32_t value, bool now) override;

private:
    WZEMSpinnerLarge* spinner_ = nullptr;
};
