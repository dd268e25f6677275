#pragma once
// The two text windows of play: the speech box (the root window's mode 10),
// where lines of a conversation pile up, and the one tutorial box, which
// shows the key help and the texts a mission script waits on (its Done
// answers Enter and Escape too). The voice of
// either plays under voiceKey.
#include <cstdint>
#include <vector>

#include "model/world/world_pause.h"
#include "morvane/gui/wpicture.h"

class WTextList;
class WZEMButton;
class World;

class WSpeech : public WPicture {
public:
    static constexpr const char* imageName = "gui/back/speech";
    // Done's place, kept this far inside a narrower picture's right edge.
    static constexpr int32_t doneX = 784, doneMargin = 8;

    // Pauses the World when one exists and it is not a game of several
    // human players.
    explicit WSpeech(WWindow* parent);
    // Stops the voice when it plays and ends the pause it took.
    ~WSpeech() override;

    void onTick() override {}

    // Appends the marked-up text after the lines already shown.
    void setText(const String& text);
    // Done: through the root window when this is its dialog, else by itself.
    void onDone(Event* event = nullptr);

    WTextList* textList() const { return text_; }
    WZEMButton* doneButton() const { return done_; }
    // The lines appended, in order.
    const std::vector<String>& lines() const { return lines_; }

private:
    WTextList* text_ = nullptr;
    WZEMButton* done_ = nullptr;
    std::vector<String> lines_;
    // The World paused here (null when none was paused).
    WorldPause worldPause_;
};

class WTutor : public WPicture {
public:
    static constexpr const char* imageName = "gui/back/tutor";
    static constexpr int32_t raise = 65;

    explicit WTutor(WWindow* parent);
    // Forgets the box and, when it showed a script's text, reports it
    // closed through the Client.
    ~WTutor() override;

    // Placed again: the equipment screen may open, close or move under it.
    void onTick() override;
    // Centred, 65 pixels above the middle; beside an equipment screen open
    // alone on the left.
    void onParentResized(const Size& size) override;
    void onClose() override;

    // Shows a script's text in the one tutorial box, made on the parent when
    // there is none, else brought to the front; replaces its text and places
    // it (see onParentResized). The script waits for this box's close.
    static WTutor* showText(WWindow* parent, const String& text);
    // The key help in the same box. Over a script's text it shows until
    // Done, which brings that text back: the help never answers a text the
    // player has not read.
    static WTutor* showHelp(WWindow* parent, const String& text);
    // The open tutorial box, or null.
    static WTutor*& current();
    // Done: the script's text again when the help covers it; else closes
    // the box (0x10) and stops the voice.
    void onDone(Event* event = nullptr);

    WTextList* textList() const { return text_; }
    WZEMButton* doneButton() const { return done_; }
    // The text shown.
    const String& text() const { return shown_; }

private:
    static WTutor* boxOn(WWindow* parent);
    void display(const String& text);

    WTextList* text_ = nullptr;
    WZEMButton* done_ = nullptr;
    String shown_;
    // The script's text the box holds, and whether the help covers it.
    String script_;
    bool reports_ = false, helpOver_ = false;
};
