// The options window, its game page and the rotary selector and section
// title the pages share.
#include "play/gui/woptions_menu.h"

#include "model/text/language.h"
#include "play/gui/wgame_main.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/core/application.h"
#include "morvane/display/draw_context.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image_zar.h"
#include "morvane/style/style_manager.h"
#include "morvane/window/window_manager.h"

namespace {

String optionsGuiText(const char* key) { return language.guiText.Find(String(key)); }
String optionsHelpText(const char* key) { return language.helpText.Find(String(key)); }

std::vector<String> optionsGuiTexts(std::initializer_list<const char*> keys) {
    std::vector<String> out;
    for (const char* k : keys) out.push_back(optionsGuiText(k));
    return out;
}
std::vector<String> optionsHelpTexts(std::initializer_list<const char*> keys) {
    std::vector<String> out;
    for (const char* k : keys) out.push_back(optionsHelpText(k));
    return out;
}

}  // namespace

// Any nonzero value counts as set: 0 becomes 1, while 1 or 2 becomes 0.
void toggleFlag(uint8_t& flag) { flag = flag ? 0 : 1; }

// ---------------------------------------------------------------- WOptionTitle

WOptionTitle::WOptionTitle(WWindow* parent, const Rect& rect, const String& text, int32_t justification)
    : WZEMText(parent, rect, text, justification, &Style::largeFont, &Style::buttonYellow) {}

WOptionTitle::~WOptionTitle() = default;

// A visible title takes the pointer over its whole rectangle, the right and bottom edges excluded:
// the display page's title is 385 wide, so x = 384 hits and x = 385 does not.
bool WOptionTitle::hitTest(const Point& p) {
    return isVisible() && p.x >= 0 && p.y >= 0 && p.x < width() && p.y < height();
}

// ---------------------------------------------------------------- WRadioButton

WRadioButton::WRadioButton(WWindow* parent, const Point& position, const String& title, const String& help,
                           int32_t value, const std::vector<String>& labels, const std::vector<String>& labelHelps,
                           const Callback& onChange)
    : WWindow(parent, Rect{position.x, position.y, position.x + widthPx, position.y + heightPx}),
      labels_(labels.begin(), labels.begin() + std::min<size_t>(labels.size(), 4)),
      labelHelps_(labelHelps),
      onChange_(onChange),
      title_(title),
      help_(help),
      value_(value) {
    // Brings the help texts to one per label, adding empty ones or dropping the surplus, so that a
    // label index can be used on both lists.
    labelHelps_.resize(labels_.size());
    tooltip = help_;
    // The picture names count from 1: value 0 shows "gui/btn/radio1" and value 3 "gui/btn/radio4".
    for (size_t i = 0; i < labels_.size(); ++i)
        knobs_[i] = RefPtr<ImageZAR>(imageFormatManager.getImage(String("gui/btn/radio") + std::to_string(i + 1).c_str()));
}

WRadioButton::~WRadioButton() = default;

// The places are in the selector's own coordinates and in the order of the values: left of the
// knob, above it, right of it and below that. Another index gives a default Rect.
Rect WRadioButton::labelArea(int32_t index) {
    static constexpr Rect areas[4] = {{0, 47, 150, 62}, {60, 25, 285, 40}, {195, 47, 345, 62}, {195, 70, 345, 85}};
    return index >= 0 && index < 4 ? areas[index] : Rect{};
}

// A circle of radius 16 around (172, 62), its edge excluded: an offset of (15, 5) gives 250 and
// hits, an offset of (16, 0) gives 256 and misses.
bool WRadioButton::onKnob(const Point& p) {
    const int32_t dx = p.x - 172, dy = p.y - 62;
    return dx * dx + dy * dy < 256;
}

// The count keeps places without a label from being hit; -1 means that the point is on no label.
int32_t WRadioButton::labelAt(const Point& p, int32_t count) {
    for (int32_t i = 0; i < count && i < 4; ++i)
        if (labelArea(i).contains(p)) return i;
    return -1;
}

void WRadioButton::draw(DrawContext& dc) {
    Style* s = style();
    if (s) {
        s->drawText(dc, s->largeFont, s->buttonYellow, Rect{0, 0, widthPx, 28}, title_, 2, false);
        static constexpr int32_t alignments[4] = {1, 2, 0, 0};
        for (int32_t i = 0; i < labelCount(); ++i)
            s->drawText(dc, s->normalFont, s->buttonYellow, labelArea(i), labels_[size_t(i)], alignments[i], false);
    }
    // The constructor and setValue take the value as given, so the range is tested here: outside
    // 0..3, or without a picture, no knob is drawn.
    if (value_ >= 0 && value_ < 4 && knobs_[value_]) dc.copyFrom(knobs_[value_].get(), Point{145, 40}, nullptr, nullptr);
}

bool WRadioButton::onMouseMove(const Point& p, uint16_t) {
    const int32_t label = labelAt(p, labelCount());
    // The tooltip changes with the pointer's place: a label's own help over that label, the
    // selector's general help elsewhere.
    tooltip = label >= 0 ? labelHelps_[size_t(label)] : help_;
    if (p.y > heightPx - 20) tooltip = String();
    return true;
}

bool WRadioButton::onMousePress(const Point& p, uint8_t, uint16_t) {
    const int32_t before = value_;
    const int32_t count = labelCount();
    // A selector always has two choices at least; with fewer the knob has
    // nowhere to turn.
    if (onKnob(p) && count >= 2) {
        // The knob swings between the ends instead of wrapping round. With three choices and
        // direction 1 it goes 0, 1, 2; the next step gives 3, which turns the direction to -1 and
        // the value to 1; then comes 0, and the step to -1 turns it back to 1.
        value_ += direction_;
        if (value_ < 0) {
            value_ = 1;
            direction_ = 1;
        } else if (value_ >= count) {
            direction_ = -1;
            value_ = count - 2;
        }
    } else if (const int32_t label = labelAt(p, count); label >= 0) {
        value_ = label;
    }
    if (value_ != before) {
        // A press on a label sets the direction too, so the next press on the knob carries on the
        // same way: after a jump from 3 to 1 it goes to 0. The callback is posted only on a change
        // and after value_ is set, since the handlers read value().
        direction_ = value_ > before ? 1 : -1;
        invalidate();
        WindowEvent e(this);
        onChange_.post(&e);
    }
    return true;
}

// Posts no callback, so an owner can show a value without its own handler running. The knob's
// direction stays as it was.
void WRadioButton::setValue(int32_t value) {
    if (value == value_) return;
    value_ = value;
    invalidate();
}

// ---------------------------------------------------------------- WOptionsWindow

WOptionsWindow::WOptionsWindow(WWindow* parent) : WWindow(parent, Rect{0, 0, 800, 600}) {
    top_ = RefPtr<ImageZAR>(imageFormatManager.getImage(String(topPicture)));
    bottom_ = RefPtr<ImageZAR>(imageFormatManager.getImage(String(bottomPicture)));
    // Taken before the pages exist, because their controls write straight into the options; Cancel
    // copies it back.
    snapshot_ = options;
    soundPage_ = new WSoundOptions(this);
    displayPage_ = new WDisplayOptions(this);
    gamePage_ = new WGameOptions(this);
    tabGroup_ = new WTabGroup(this, Rect{26, 5, 358, 61});
    struct TabSpec {
        Rect rect;
        const char* picture;
        const char* help;
    };
    static constexpr TabSpec tabSpecs[3] = {{{0, 0, 115, 56}, "gui/btn/optionstab1", "optionsGameHelp_title"},
                                            {{115, 0, 215, 56}, "gui/btn/optionstab2", "optionsDisplayHelp_title"},
                                            {{215, 0, 320, 56}, "gui/btn/optionstab3", "optionsSoundHelp_title"}};
    for (int32_t i = 0; i < 3; ++i) {
        tabs_[i] = new WTab(tabGroup_, tabSpecs[i].rect, makeCallback(this, &WOptionsWindow::showPage),
                            String(tabSpecs[i].picture), false);
        tabs_[i]->tooltip = optionsHelpText(tabSpecs[i].help);
    }
    // The page title does not exist yet; the showPage call further down sets it for the tab chosen
    // here.
    tabGroup_->select(tabs_[0]);
    pageTitle_ = new WZEMLargeText(this, Rect{400, 0, 800, 60}, String(), 2);
    done_ = new WZEMButton(this, Point{290, 545}, makeCallback(this, &WOptionsWindow::onDone),
                           optionsGuiText("genericGui_done"), WZEMButton::big);
    cancel_ = new WZEMButton(this, Point{540, 545}, makeCallback(this, &WOptionsWindow::onCancel),
                             optionsGuiText("genericGui_cancel"), WZEMButton::big);
    setKeyButtons(done_, cancel_);
    Style* s = style();
    struct LabelSpec {
        Rect rect;
        const char* text;
    };
    static constexpr LabelSpec labels[3] = {
        {{26, 5, 146, 58}, "Game"}, {{136, 5, 256, 58}, "Display"}, {{228, 5, 348, 58}, "Sound"}};
    // The words on the tabs are separate texts, placed in the window's coordinates while the tabs
    // are placed in the group's. The second tab spans 115..215 in a group that starts at 26, so
    // 141..241 in the window, and "Display" is centred over 136..256.
    for (const LabelSpec& l : labels) {
        auto* text = new WText(this, l.rect, String(l.text), s ? s->tallThinFont : nullptr, 2);
        if (s) text->setColor(s->buttonYellow);
    }
    showPage(nullptr);
    // Local pauses only where one player alone plays.
    if (theWorld && !theWorld->isMultiplayer()) {
        worldPause_.take(*theWorld);
    }
}

// A program that quits with the window still open counts as a cancel: the options go back to the
// snapshot, without being applied. After Done or Cancel answered_ is set, and the options stay as
// the answer left them. The pause is released on every way out, also where the constructor took
// none.
WOptionsWindow::~WOptionsWindow() {
    const Application* program = manager() ? manager()->application() : nullptr;
    if (!answered_ && program && program->quitRequested()) options = snapshot_;
    worldPause_.release();
}

void WOptionsWindow::draw(DrawContext& dc) {
    if (top_) dc.copyFrom(top_.get(), Point{0, 0}, nullptr, nullptr);
    if (bottom_) dc.copyFrom(bottom_.get(), Point{0, 540}, nullptr, nullptr);
}

// Pages, titles and tabs share one index: 0 game, 1 display, 2 sound. Hiding all pages first
// leaves at most one visible, that of the first checked tab. The event is not used, so the
// constructor can pass null.
void WOptionsWindow::showPage(Event*) {
    WWindow* pages[3] = {gamePage_, displayPage_, soundPage_};
    static constexpr const char* titles[3] = {"optionsGame_title", "optionsDisplay_title", "optionsSound_title"};
    for (WWindow* page : pages)
        if (page) page->hide();
    for (int32_t i = 0; i < 3; ++i) {
        if (!tabs_[i] || !tabs_[i]->isChecked()) continue;
        if (pages[i]) pages[i]->show();
        if (pageTitle_) pageTitle_->setText(optionsGuiText(titles[i]));
        break;
    }
}

// There is nothing to copy here, as the pages changed the options while they were being used. With
// a game root the way out is its menu mode; only without one does the window close itself.
void WOptionsWindow::onDone(Event*) {
    // Set before the mode change or the close, since the destructor reads it to decide whether the
    // options go back.
    answered_ = true;
    if (WGameMain* root = WGameMain::current()) {
        root->setMode(WGameMain::menuMode);
        return;
    }
    close(closeCancel);
}

void WOptionsWindow::onCancel(Event* event) {
    // The snapshot must be back in place before apply, which works on the options as they then
    // are. Ending through onDone gives both answers the same way out.
    options = snapshot_;
    options.apply();
    // The text tables follow the restored flag, as the language box does.
    language.setWordFilter(options.game.languageFilter != 0);
    onDone(event);
}

// The client's test also covers the time when a multiplayer start is under way and theWorld is
// still null.
bool WOptionsWindow::inSession() {
    WGameMain* root = WGameMain::current();
    Client* client = root ? root->client() : nullptr;
    return (client && client->isMultiplayerStart()) || (theWorld && theWorld->isMultiplayer());
}

// ---------------------------------------------------------------- WGameOptions

WGameOptions::WGameOptions(WOptionsWindow* window)
    : WPicture(window, WOptionsWindow::pageOrigin, String(background)) {
    // A selector's value is the option's number itself, so the order of the keys below is part of
    // the options' meaning: run mode 0 is walk, 1 smart and 2 run, and difficulty goes from 0 for
    // easy to 3 for insane.
    const GameOptions& g = options.game;
    runMode_ = new WRadioButton(
        this, Point{35, 20}, optionsGuiText("optionsGame_runMode"), optionsHelpText("optionsGameHelp_runMode"),
        g.runMode,
        optionsGuiTexts({"optionsGame_runMode_walk", "optionsGame_runMode_smart", "optionsGame_runMode_run"}),
        optionsHelpTexts({"optionsGameHelp_runMode_walk", "optionsGameHelp_runMode_smart", "optionsGameHelp_runMode_run"}),
        makeCallback(this, &WGameOptions::onRunMode));
    difficulty_ = new WRadioButton(
        this, Point{35, 120}, optionsGuiText("optionsGame_gameDifficulty"),
        optionsHelpText("optionsGameHelp_gameDifficulty"), g.difficulty,
        optionsGuiTexts({"optionsGame_gameDifficulty_easy", "optionsGame_gameDifficulty_normal",
                         "optionsGame_gameDifficulty_hard", "optionsGame_gameDifficulty_insane"}),
        optionsHelpTexts({"optionsGameHelp_gameDifficulty_easy", "optionsGameHelp_gameDifficulty_normal",
                          "optionsGameHelp_gameDifficulty_hard", "optionsGameHelp_gameDifficulty_insane"}),
        makeCallback(this, &WGameOptions::onDifficulty));
    messageFilter_ = new WRadioButton(
        this, Point{35, 220}, optionsGuiText("optionsGame_messageFilter"),
        optionsHelpText("optionsGameHelp_messageFilter"), g.messageFilter,
        optionsGuiTexts({"optionsGame_messageFilter_1", "optionsGame_messageFilter_2", "optionsGame_messageFilter_3",
                         "optionsGame_messageFilter_4"}),
        optionsHelpTexts({"optionsGameHelp_messageFilter_1", "optionsGameHelp_messageFilter_2",
                          "optionsGameHelp_messageFilter_3", "optionsGameHelp_messageFilter_4"}),
        makeCallback(this, &WGameOptions::onMessageFilter));
    turnBased_ = new WZEMCheckBox(this, Point{60, 328}, makeCallback(this, &WGameOptions::onTurnBased),
                                  optionsGuiText("optionsGame_turnBased"), g.turnBased != 0);
    turnBased_->tooltip = optionsHelpText("optionsGameHelp_turnBased");
    languageFilter_ = new WZEMCheckBox(this, Point{60, 348}, makeCallback(this, &WGameOptions::onLanguageFilter),
                                       optionsGuiText("optionsGame_languageFilter"), g.languageFilter != 0);
    languageFilter_->tooltip = optionsHelpText("optionsGameHelp_languageFilter");
    defaults_ = new WZEMButton(this, Point{10, 440}, makeCallback(this, &WGameOptions::onDefaults),
                               optionsGuiText("optionsMenu_default"), WZEMButton::medium);
    defaults_->tooltip = optionsHelpText("optionsGameHelp_default");
    // In a session every peer plays the host's difficulty and turn-based
    // choice: a change on one peer alone would split the lockstep.
    if (WOptionsWindow::inSession()) {
        difficulty_->inputFlags |= WWindow::mouseTransparent;
        turnBased_->inputFlags |= WWindow::mouseTransparent;
    }
}

WGameOptions::~WGameOptions() = default;

void WGameOptions::onRunMode(Event*) { options.game.runMode = runMode_->value(); }

void WGameOptions::onDifficulty(Event*) {
    // The constructor looks at the session only once, when the page is built; asking again here
    // also covers a session that began since.
    if (WOptionsWindow::inSession()) return;
    options.game.difficulty = difficulty_->value();
}

// Like the run mode, this stays open to change in a session.
void WGameOptions::onMessageFilter(Event*) { options.game.messageFilter = messageFilter_->value(); }

void WGameOptions::onTurnBased(Event*) {
    // Besides the session, this leaves out calls that come while onDefaults sets the box, when the
    // flag already has its final value.
    if (showingDefaults_ || WOptionsWindow::inSession()) return;
    toggleFlag(options.game.turnBased);
}

void WGameOptions::onLanguageFilter(Event*) {
    if (showingDefaults_) return;
    toggleFlag(options.game.languageFilter);
    // The filter takes effect at once, before Done, which is why onCancel has to set it again from
    // the snapshot.
    language.setWordFilter(options.game.languageFilter != 0);
}

void WGameOptions::onDefaults(Event*) {
    GameOptions& g = options.game;
    // Copied before the reset, so that in a session the difficulty and the turn-based choice can
    // be put back: a difficulty of 2 stays 2 whatever the default is, while the other settings
    // change.
    const GameOptions kept = g;
    g.setDefaults();
    if (WOptionsWindow::inSession()) {
        g.difficulty = kept.difficulty;
        g.turnBased = kept.turnBased;
    }
    // Guards the two boxes, whose handlers flip a flag instead of reading the box: with turnBased
    // reset to 1, a flip would leave 0 under a checked box.
    showingDefaults_ = true;
    runMode_->setValue(g.runMode);
    difficulty_->setValue(g.difficulty);
    messageFilter_->setValue(g.messageFilter);
    turnBased_->setChecked(g.turnBased != 0, false);
    languageFilter_->setChecked(g.languageFilter != 0, false);
    showingDefaults_ = false;
    // The guard keeps onLanguageFilter from doing this, so the text tables get the reset flag
    // here.
    language.setWordFilter(g.languageFilter != 0);
}
