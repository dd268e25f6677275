// The sound page of the options window and its needle slider.
#include <cctype>
#include <string>

#include "model/text/language.h"
#include "play/gui/woptions_menu.h"
#include "morvane/display/draw_context.h"
#include "morvane/format/format_manager.h"
#include "morvane/gui/wslider.h"
#include "morvane/image/image_zar.h"
#include "morvane/sound/sound_manager.h"

namespace {

// Builds the sound page and runs its four volume sliders and its list of sound outputs. The
// constructor fills the widgets from the sound manager. After that a slider drag goes through
// onVolume, and a row press through applyProvider, into the manager and then the global options
// record. Defaults runs the other way: record first, then manager, then widgets. Setting a slider
// from code posts no event, so showing a value does not write it back.
String soundPageText(const char* key) { return language.guiText.Find(String(key)); }
String soundPageHelp(const char* key) { return language.helpText.Find(String(key)); }

RefPtr<ImageZAR> sliderPicture(const char* name) { return RefPtr<ImageZAR>(imageFormatManager.getImage(String(name))); }

// The name a player reads for a sound output: the text of
// "optionsSound_device_" + its name, every run of other characters than
// letters and digits one '_'; an output the texts do not know shows its
// own name.
String deviceName(const String& provider) {
    // Builds the text key in one pass. For example, "Ab 2.0 (x)" gives
    // "optionsSound_device_Ab_2_0_x".
    std::string key = "optionsSound_device_";
    bool gap = false;
    for (uint32_t i = 0; i < provider.length(); ++i) {
        // isalnum is undefined for negative values, which a plain char above 127 can be, hence the
        // unsigned cast.
        const unsigned char c = static_cast<unsigned char>(provider[i]);
        if (std::isalnum(c)) {
            // The underscore waits for the next letter or digit, so a run at the end of the name
            // adds nothing, while one at the start does add its underscore.
            if (gap) key += '_';
            key += char(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    const String text(key.c_str());
    // Tests for the key before the lookup, so an unknown output falls back to the manager's own
    // name.
    return language.guiText.contains(text) ? language.guiText.Find(text) : provider;
}

}  // namespace

// ---------------------------------------------------------------- WVolumeSlider

WVolumeSlider::WVolumeSlider(WWindow* parent, const Point& position, int32_t value, const Callback& onChange)
    : WWindow(parent, Rect{position.x, position.y, position.x + 402, position.y + 32}),
      onChange_(onChange),
      needle_(sliderPicture("gui/misc/volume_needle")),
      dragNeedle_(sliderPicture("gui/misc/volume_drag_needle")),
      mask_(sliderPicture("gui/misc/volume_bright_back")) {
    setValue(value);
}

WVolumeSlider::~WVolumeSlider() = default;

void WVolumeSlider::draw(DrawContext& dc) {
    // The drag picture shows only while this slider holds the mouse; if it did not load, the plain
    // needle stands in.
    ImageZAR* picture = holdsMouseCapture() && dragNeedle_ ? dragNeedle_.get() : needle_.get();
    if (picture) dc.copyFrom(picture, Point{position_ + needleOffset.x, needleOffset.y}, nullptr, nullptr);
}

void WVolumeSlider::setValue(int32_t value) {
    // Multiplies in 64 bits so that the product cannot overflow before the division. Both
    // directions truncate, so a value may read back one lower: 64 gives 64 * 372 / 127 = 187, and
    // value() then returns 187 * 127 / 372 = 63. The ends are exact: 0 gives 0 and 127 gives 372.
    position_ = std::clamp(int32_t(int64_t(value) * trackLength / maximum), 0, trackLength);
    invalidate();
}

void WVolumeSlider::follow(const Point& p) {
    // Undoes the offset that draw adds and keeps the pointer two pixels inside the needle picture:
    // x = 11 gives position 0, x = 383 gives 372, and anything beyond is clamped. The position
    // must be stored before the event is posted, because onVolume reads value() from the slider
    // and not from the event.
    position_ = std::clamp(p.x - needleOffset.x - 2, 0, trackLength);
    SliderChangedEvent e(this, position_, trackLength);
    onChange_.post(&e);
    invalidate();
}

bool WVolumeSlider::onMousePress(const Point& p, uint8_t button, uint16_t) {
    if (button != 1) return true;
    // The mask is read in control coordinates and decides only where a drag may begin; later moves
    // do not consult it.
    if (mask_ && mask_->pixelAt(p).a == 0) return true;
    // Taken before follow, so that the redraw already finds the capture and picks the drag needle.
    takeMouseCapture();
    follow(p);
    return true;
}

bool WVolumeSlider::onMouseMove(const Point& p, uint16_t) {
    if (holdsMouseCapture()) follow(p);
    return true;
}

bool WVolumeSlider::onMouseRelease(const Point&, uint8_t button, uint16_t) {
    // Releasing another button does not end the drag. The position stays where the last move put
    // it; the redraw only brings back the plain needle.
    if (button == 1 && holdsMouseCapture()) {
        dropMouseCapture();
        invalidate();
    }
    return true;
}

// ---------------------------------------------------------------- WSoundOptions

SoundManager*& WSoundOptions::soundSource() {
    // Returned by reference, so an assignment redirects the handlers too, as they ask for the
    // source on each call.
    static SoundManager* source = &soundManager;
    return source;
}

WSoundOptions::WSoundOptions(WOptionsWindow* window)
    : WPicture(window, WOptionsWindow::pageOrigin, String(background)) {
    SoundManager& sound = *soundSource();
    struct Row {
        Rect title;
        const char* text;
        const char* help;
    };
    auto title = [this](const Row& r) {
        auto* t = new WOptionTitle(this, r.title, soundPageText(r.text), 0);
        t->tooltip = soundPageHelp(r.help);
    };
    title({{60, 10, 445, 30}, "optionsSound_provider", "optionsSoundHelp_provider"});
    providers_ = new WListBox(this, Rect{55, 68, 400, 177});
    providers_->tooltip = soundPageHelp("optionsSoundHelp_provider");
    // The slider sits directly under its title: the master title ends at 224, the slider covers
    // 224 to 256, and the next title starts at 261.
    auto slider = [this, &title](const Row& r, int32_t value) {
        title(r);
        auto* s = new WVolumeSlider(this, Point{30, r.title.bottom}, value, makeCallback(this, &WSoundOptions::onVolume));
        s->tooltip = soundPageHelp(r.help);
        return s;
    };
    master_ = slider({{40, 204, 445, 224}, "optionsSound_master", "optionsSoundHelp_master"}, sound.getMasterVolume());
    sfx_ = slider({{40, 261, 445, 281}, "optionsSound_sfx", "optionsSoundHelp_sfx"}, sound.getSfxVolume());
    music_ = slider({{40, 318, 445, 338}, "optionsSound_music", "optionsSoundHelp_music"}, sound.getMusicVolume());
    speech_ = slider({{40, 375, 445, 395}, "optionsSound_speech", "optionsSoundHelp_speech"}, sound.getSpeechVolume());
    defaults_ = new WZEMButton(this, Point{10, 440}, makeCallback(this, &WSoundOptions::onDefaults),
                               soundPageText("optionsMenu_default"), WZEMButton::medium);
    defaults_->tooltip = soundPageHelp("optionsSoundHelp_default");

    // Each row shows the output by a name a player reads and keeps the
    // sound manager's own name, which the options store.
    std::vector<WListItem*> rows;
    for (const String& name : sound.listProviders()) {
        auto* row = new WStdItem(Size{0, rowHeight}, nullptr, deviceName(name),
                                 makeCallback(this, &WSoundOptions::applyProvider), Callback());
        // applyProvider looks the output up by this name, not by the displayed text.
        row->name = name;
        rows.push_back(row);
    }
    // Without a sound device the list says so rather than standing empty;
    // the row chooses nothing.
    if (rows.empty())
        rows.push_back(new WStdItem(Size{0, rowHeight}, nullptr, soundPageText("optionsSound_noDevice"), Callback(),
                                    Callback()));
    providers_->setItems(rows);
    selectOpenProvider();
}

WSoundOptions::~WSoundOptions() = default;

// Uses the manager's provider index as the row index, so the rows must stay in the order of
// listProviders.
void WSoundOptions::selectOpenProvider() { providers_->selectIndex(soundSource()->currentProvider(), true); }

void WSoundOptions::applyProvider(Event*) {
    SoundManager& sound = *soundSource();
    auto* row = dynamic_cast<WStdItem*>(providers_->selectedItem());
    if (!row) return;
    if (!sound.openProvider(sound.findProvider(row->name))) {
        providers_->selectIndex(0, true);
        // Reads the selection again, so that the name stored below is that of row 0 and not of the
        // refused output.
        row = dynamic_cast<WStdItem*>(providers_->selectedItem());
    }
    if (row) options.sound.provider = row->name;
    Vec3 at;
    // Passes the listener position on again after the output was chosen. The hook may be unset or
    // report no position, and then nothing is sent.
    if (SoundOptions::listenerPosition && SoundOptions::listenerPosition(&at))
        sound.setListenerPosition(at.x, at.y, at.z);
}

void WSoundOptions::onVolume(Event* event) {
    auto* e = dynamic_cast<SliderChangedEvent*>(event);
    if (!e) return;
    SoundManager& sound = *soundSource();
    SoundOptions& o = options.sound;
    if (e->window == master_) {
        sound.setMasterVolume(master_->value());
        // Reads the volume back, so the record holds what the manager kept rather than what was
        // asked for. The other three branches do the same.
        o.masterVolume = sound.getMasterVolume();
    } else if (e->window == music_) {
        sound.setMusicVolume(music_->value());
        o.musicVolume = sound.getMusicVolume();
    } else if (e->window == sfx_) {
        sound.setSfxVolume(sfx_->value());
        o.sfxVolume = sound.getSfxVolume();
    } else if (e->window == speech_) {
        sound.setSpeechVolume(speech_->value());
        o.speechVolume = sound.getSpeechVolume();
    }
}

void WSoundOptions::onDefaults(Event*) {
    SoundManager& sound = *soundSource();
    options.sound.setDefaults();
    // Must come before the widgets are refreshed, since they read the manager and not the record.
    options.sound.apply(sound);
    selectOpenProvider();
    master_->setValue(sound.getMasterVolume());
    music_->setValue(sound.getMusicVolume());
    sfx_->setValue(sound.getSfxVolume());
    speech_->setValue(sound.getSpeechVolume());
}
