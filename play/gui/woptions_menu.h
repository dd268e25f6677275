#pragma once
// The options window: one full-screen window with three picture tabs over
// the game, display and sound pages. Every control writes its option into
// the global record at once and applies what has a live effect; Done keeps
// the values, Cancel puts back the copy of the whole record taken when the
// window opened and applies it again. The record reaches "zem.cfg" only at
// shut-down.
//
// The pages share two widgets: the rotary selector WRadioButton (a knob
// with two to four labelled choices around it) and the section title
// WOptionTitle. The sound page has its own needle slider, WVolumeSlider.
// (woptions_menu.cpp: the window, the game page and the shared widgets;
// woptions_display.cpp and woptions_sound.cpp: the other two pages.)
#include <algorithm>
#include <cstdint>
#include <vector>

#include "play/widgets/wmisc_gui.h"
#include "model/options/options.h"
#include "model/world/world_pause.h"
#include "morvane/core/refcount.h"
#include "morvane/gui/wpicture.h"
#include "morvane/image/image_zar.h"

class WDisplayOptions;
class WGameOptions;
class WListBox;
class WSoundOptions;
class World;
struct DisplayMode;

// Inverts a one-byte option in place.
void toggleFlag(uint8_t& flag);

// A section title in the large font and button yellow that, unlike a plain
// text, takes the mouse so that its tooltip shows.
class WOptionTitle : public WZEMText {
public:
    WOptionTitle(WWindow* parent, const Rect& rect, const String& text, int32_t justification);
    ~WOptionTitle() override;

    bool hitTest(const Point& p) override;
};

// A rotary selector of 345 by 105: the title above a round knob, two to
// four labelled choices around it. A press on the knob steps the value to
// and fro across the choices; a press on a label takes that label.
class WRadioButton : public WWindow {
public:
    static constexpr int32_t widthPx = 345;
    static constexpr int32_t heightPx = 105;

    // Texts already localized; two to four labels (more are ignored), one
    // help text per label.
    WRadioButton(WWindow* parent, const Point& position, const String& title, const String& help, int32_t value,
                 const std::vector<String>& labels, const std::vector<String>& labelHelps, const Callback& onChange);
    ~WRadioButton() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    // The tooltip follows the label under the pointer; the bottom strip
    // shows none. Consumed.
    bool onMouseMove(const Point& p, uint16_t modifiers) override;
    // Any button; always consumed. Fires the callback when the value changed.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;

    // Stores the value and redraws when it differs; fires nothing.
    void setValue(int32_t value);
    int32_t value() const { return value_; }
    int32_t direction() const { return direction_; }
    int32_t labelCount() const { return int32_t(labels_.size()); }

    // Whether the point (control coordinates) lies on the knob.
    static bool onKnob(const Point& p);
    // The label whose area holds the point among `count` labels, or -1.
    static int32_t labelAt(const Point& p, int32_t count);
    // The area of label i (half-open).
    static Rect labelArea(int32_t index);

private:
    std::vector<String> labels_;
    std::vector<String> labelHelps_;
    Callback onChange_;
    String title_;
    String help_;
    RefPtr<ImageZAR> knobs_[4];
    int32_t value_ = 0;
    int32_t direction_ = 1;
};

// The needle slider of the sound page: 402 by 32, a needle dragged along a
// 372-pixel track for values 0 to 127. Presses outside the hit mask's
// opaque pixels are ignored (but consumed).
class WVolumeSlider : public WWindow {
public:
    static constexpr int32_t trackLength = 372;
    static constexpr int32_t maximum = 127;
    static constexpr Point needleOffset{9, 3};

    WVolumeSlider(WWindow* parent, const Point& position, int32_t value, const Callback& onChange);
    ~WVolumeSlider() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    bool onMouseMove(const Point& p, uint16_t modifiers) override;
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;

    // The needle position as a value, truncated.
    int32_t value() const { return position_ * maximum / trackLength; }
    // Position = value / maximum x track, truncated and clamped; redraws,
    // fires nothing.
    void setValue(int32_t value);
    int32_t position() const { return position_; }
    ImageZAR* hitMask() const { return mask_.get(); }
    // Null: every left press counts.
    void setHitMask(ImageZAR* mask) { mask_ = RefPtr<ImageZAR>::share(mask); }

private:
    // Moves the needle under the pointer and tells the owner.
    void follow(const Point& p);

    Callback onChange_;
    RefPtr<ImageZAR> needle_;
    RefPtr<ImageZAR> dragNeedle_;
    RefPtr<ImageZAR> mask_;
    int32_t position_ = 0;
};

class WOptionsWindow : public WWindow {
public:
    static constexpr const char* topPicture = "gui/back/options_top";
    static constexpr const char* bottomPicture = "gui/back/options_bot";
    // Where the pages stand in the window.
    static constexpr Point pageOrigin{0, 57};

    // A child of the parent at (0, 0)-(800, 600), showing the game page.
    // Pauses a single-player World while it is open. Enter presses Done,
    // Escape Cancel.
    explicit WOptionsWindow(WWindow* parent);
    // Ends the pause it took. Gone with the program's end before Done or
    // Cancel (a signal, the window's close request), it puts the snapshot
    // back: what was moved in it is not kept.
    ~WOptionsWindow() override;

    // The top picture, then the bottom one at (0, 540).
    void draw(DrawContext& dc) override;

    // The tab callback: shows the page of the checked tab and its title.
    void showPage(Event* event);
    // In play, asks the root window for the in-game menu (which closes
    // this window); otherwise closes with 0x10.
    void onDone(Event* event);
    // Puts the snapshot back, applies it, then continues as Done.
    void onCancel(Event* event);

    const Options& snapshot() const { return snapshot_; }
    WGameOptions* gamePage() const { return gamePage_; }
    WDisplayOptions* displayPage() const { return displayPage_; }
    WSoundOptions* soundPage() const { return soundPage_; }
    WTab* tab(int32_t index) const { return tabs_[index]; }  // 0 game, 1 display, 2 sound
    WZEMLargeText* pageTitle() const { return pageTitle_; }
    WZEMButton* doneButton() const { return done_; }
    WZEMButton* cancelButton() const { return cancel_; }

    // Whether the game runs in a multiplayer session (started as one, or a
    // World with more than one human player): its rule options are then
    // the host's and stay as they are.
    static bool inSession();

private:
    RefPtr<ImageZAR> top_;
    RefPtr<ImageZAR> bottom_;
    Options snapshot_;
    bool answered_ = false;  // Done or Cancel was pressed
    WZEMLargeText* pageTitle_ = nullptr;
    WTabGroup* tabGroup_ = nullptr;
    WTab* tabs_[3] = {nullptr, nullptr, nullptr};
    WSoundOptions* soundPage_ = nullptr;
    WDisplayOptions* displayPage_ = nullptr;
    WGameOptions* gamePage_ = nullptr;
    WZEMButton* done_ = nullptr;
    WZEMButton* cancel_ = nullptr;
    WorldPause worldPause_;
};

// The game page: run mode, difficulty and message filter selectors, the
// turn-based and language-filter boxes, Defaults.
class WGameOptions : public WPicture {
public:
    static constexpr const char* background = "gui/back/options_game";

    explicit WGameOptions(WOptionsWindow* window);
    ~WGameOptions() override;

    void onRunMode(Event* event);
    void onDifficulty(Event* event);
    void onMessageFilter(Event* event);
    void onTurnBased(Event* event);
    void onLanguageFilter(Event* event);
    void onDefaults(Event* event);

    WRadioButton* runMode() const { return runMode_; }
    WRadioButton* difficulty() const { return difficulty_; }
    WRadioButton* messageFilter() const { return messageFilter_; }
    WZEMCheckBox* turnBased() const { return turnBased_; }
    WZEMCheckBox* languageFilter() const { return languageFilter_; }
    WZEMButton* defaultsButton() const { return defaults_; }

private:
    WRadioButton* runMode_ = nullptr;
    WRadioButton* difficulty_ = nullptr;
    WRadioButton* messageFilter_ = nullptr;
    WZEMCheckBox* turnBased_ = nullptr;
    WZEMCheckBox* languageFilter_ = nullptr;
    WZEMButton* defaults_ = nullptr;
    // Set while Defaults shows the reset values, so the boxes' callbacks do
    // not write the record a second time.
    bool showingDefaults_ = false;
};

// The display page: the full-screen modes, the two anti-aliasing boxes and
// the cursor mode.
class WDisplayOptions : public WPicture {
public:
    static constexpr const char* background = "gui/back/options_display";
    static constexpr int32_t rowHeight = 18;

    explicit WDisplayOptions(WOptionsWindow* window);
    ~WDisplayOptions() override;

    // 800 x 600 or 1024 x 768 at 16 or 32 bits, never the windowed entry.
    static bool isOfferedMode(const DisplayMode& mode);
    // The row callback: sets the selected row's mode, falling back to the
    // stored one when the display refuses it.
    void applyMode(Event* event);
    // Selects, without notification, the row of the mode in use; none for a
    // mode the list does not offer (a window).
    void selectCurrentMode();
    void onTiles(Event* event);
    void onSprites(Event* event);
    void onCursorMode(Event* event);
    void onDefaults(Event* event);

    WListBox* modeList() const { return modeList_; }
    WZEMCheckBox* tilesBox() const { return tiles_; }
    WZEMCheckBox* spritesBox() const { return sprites_; }
    WRadioButton* cursorMode() const { return cursorMode_; }
    WZEMButton* defaultsButton() const { return defaults_; }

private:
    // The offered modes in the display's order.
    std::vector<const DisplayMode*> offeredModes() const;

    WListBox* modeList_ = nullptr;
    WZEMCheckBox* tiles_ = nullptr;
    WZEMCheckBox* sprites_ = nullptr;
    WRadioButton* cursorMode_ = nullptr;
    WZEMButton* defaults_ = nullptr;
    bool showingDefaults_ = false;
};

// The sound page: the 3D provider and the four volumes.
class WSoundOptions : public WPicture {
public:
    static constexpr const char* background = "gui/back/options_sound";
    static constexpr int32_t rowHeight = 18;

    explicit WSoundOptions(WOptionsWindow* window);
    ~WSoundOptions() override;

    // The row callback: opens the selected provider (row 0 when it fails)
    // and stores its name.
    void applyProvider(Event* event);
    // Every slider's callback: the setter, then the getter into the record.
    void onVolume(Event* event);
    void onDefaults(Event* event);

    // The sound manager the page drives: the global one unless a test
    // puts another in its place.
    static SoundManager*& soundSource();

    WListBox* providerList() const { return providers_; }
    WVolumeSlider* master() const { return master_; }
    WVolumeSlider* sfx() const { return sfx_; }
    WVolumeSlider* music() const { return music_; }
    WVolumeSlider* speech() const { return speech_; }
    WZEMButton* defaultsButton() const { return defaults_; }

private:
    void selectOpenProvider();

    WListBox* providers_ = nullptr;
    WVolumeSlider* master_ = nullptr;
    WVolumeSlider* sfx_ = nullptr;
    WVolumeSlider* music_ = nullptr;
    WVolumeSlider* speech_ = nullptr;
    WZEMButton* defaults_ = nullptr;
};
