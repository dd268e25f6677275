// The speech box and the tutorial box.
#include "play/gui/wspeech.h"

#include <algorithm>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "play/gui/wgame_main.h"
#include "model/world/world.h"
#include "morvane/gui/wtext.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/style/style_manager.h"
#include "model/script/interface_events.h"

namespace {

// The text list of both boxes: console font, console green.
WTextList* makeBoxText(WWindow* parent, const Rect& rect) {
    Style* s = parent->style();
    auto* list = new WTextList(parent, rect, s ? s->consoleFont : nullptr);
    if (s) list->setTextColor(s->consoleGreen, true);
    return list;
}

// Centred, `raise` above the middle; with the equipment screen open alone on
// the left (the act a prompt asks for is often done on it), beside it on the
// right as far as the parent allows.
Point tutorPlace(const WWindow& parent, const WWindow& box, int32_t raise) {
    Point at{(parent.width() - box.width()) / 2, (parent.height() - box.height()) / 2 - raise};
    WGameMain* root = WGameMain::current();
    if (!root || root != &parent) return at;
    const WGameMain::Dialogs& open = root->dialogs();
    const WWindow* equipment = open.equipment;
    if (!equipment || !equipment->isVisible() || open.loot || open.steal) return at;
    const int32_t right = equipment->rect().right;
    if (at.x < right) at.x = std::max(at.x, std::min(right, parent.width() - box.width()));
    return at;
}

void stopVoice() {
    if (soundManager.isPlaying(World::speechSoundKey)) soundManager.stopSample(World::speechSoundKey);
}

}  // namespace

// ---------------------------------------------------------------- WSpeech

WSpeech::WSpeech(WWindow* parent) : WPicture(parent, Point{0, 0}, String(imageName)) {
    done_ = new WZEMButton(this, Point{doneX, 89}, makeCallback(this, &WSpeech::onDone),
                           language.guiText.Find(String("genericGui_done")), WZEMButton::small);
    // A picture narrower than the button's place keeps the button inside it:
    // on the 800-pixel picture Done hung past the screen's edge, and the
    // paused game could not be resumed.
    // The text then ends left of it.
    Rect textRect{281, 21, 745, 117};
    if (done_->rect().right > width() - doneMargin && width() > done_->width() + doneMargin) {
        done_->moveTo(Point{width() - doneMargin - done_->width(), done_->rect().top});
        textRect.right = std::max(textRect.left, std::min(textRect.right, done_->rect().left - doneMargin / 2));
    }
    text_ = makeBoxText(this, textRect);
    // Local pauses only where one player alone plays.
    if (theWorld && !theWorld->isMultiplayer()) {
        worldPause_.take(*theWorld);
    }
}

WSpeech::~WSpeech() {
    stopVoice();
    worldPause_.release();
}

void WSpeech::setText(const String& text) {
    lines_.push_back(text);
    text_->addText(text, 1);
}

// The root window closes its dialog itself (0x10); a box of no root window
// closes on its own. Either way it closes once.
void WSpeech::onDone(Event*) {
    WGameMain* root = WGameMain::current();
    if (root && root->dialogs().speech == this) root->setMode(WGameMain::noDialog);
    else if (parent()) close(closeCancel);
}

// ---------------------------------------------------------------- WTutor

WTutor*& WTutor::current() {
    static WTutor* box = nullptr;
    return box;
}

WTutor::WTutor(WWindow* parent) : WPicture(parent, Point{0, 0}, String(imageName)) {
    done_ = new WZEMButton(this, Point{220, 430}, makeCallback(this, &WTutor::onDone),
                           language.guiText.Find(String("genericGui_done")), WZEMButton::small);
    // Done is both its way on and its way back.
    setKeyButtons(done_, done_);
    text_ = makeBoxText(this, Rect{45, 38, 363, 306});
}

// The script's wait ends only when the record runs at a tick, on every peer
// alike; the box never sets the flag itself. A box of the key help alone
// reports nothing: its record would answer a script's text shown after it.
WTutor::~WTutor() {
    if (current() == this) current() = nullptr;
    WGameMain* root = WGameMain::current();
    if (reports_ && root && root->client())
        root->client()->sendInterfaceEvent(InterfaceEvent::tutorBoxClosed, 0, 0, EntityHandle());
}

void WTutor::onParentResized(const Size& size) {
    if (WWindow* p = parent()) moveTo(tutorPlace(*p, *this, raise));
    else moveTo(Point{(size.width - width()) / 2, (size.height - height()) / 2 - raise});
}

void WTutor::onTick() {
    WWindow* p = parent();
    if (!p) return;
    const Point at = tutorPlace(*p, *this, raise);
    if (at.x != rect().left || at.y != rect().top) moveTo(at);
}

WTutor* WTutor::boxOn(WWindow* parent) {
    WTutor* box = current();
    if (box) {
        box->bringToFront();
        return box;
    }
    if (!parent) return nullptr;
    return current() = new WTutor(parent);
}

void WTutor::display(const String& text) {
    shown_ = text;
    text_->setText(text, 0);
    if (WWindow* p = parent()) moveTo(tutorPlace(*p, *this, raise));
}

WTutor* WTutor::showText(WWindow* parent, const String& text) {
    WTutor* box = boxOn(parent);
    if (!box) return nullptr;
    box->script_ = text;
    box->reports_ = true;
    box->helpOver_ = false;
    box->display(text);
    return box;
}

WTutor* WTutor::showHelp(WWindow* parent, const String& text) {
    WTutor* box = boxOn(parent);
    if (!box) return nullptr;
    box->helpOver_ = box->reports_;
    box->display(text);
    return box;
}

// A closed box waits for its deletion: a new text gets a new box.
void WTutor::onClose() {
    if (current() == this) current() = nullptr;
}

void WTutor::onDone(Event*) {
    if (helpOver_) {
        helpOver_ = false;
        display(script_);
        return;
    }
    if (parent()) close(closeCancel);
    stopVoice();
}
