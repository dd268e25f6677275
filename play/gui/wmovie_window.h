#pragma once
// WMovieWindow: plays a list of movies one after the other over its parent
// and closes itself (with 0x10) when the last one ends, when it is stopped or
// when the list cannot start. Callers run it modally. The mouse cursor is
// hidden while the list plays and shown again on every way out.
#include <vector>

#include "morvane/gui/wwindow.h"
#include "morvane/movie/movie_player.h"

class WMovieWindow : public WWindow {
public:
    // The rectangle in the parent's coordinates; callers pass the parent's
    // whole area.
    WMovieWindow(WWindow* parent, const Rect& rect);
    ~WMovieWindow() override;

    // Replaces the list, hides the cursor and asks for the first draw, which
    // starts playback.
    void setMovies(const std::vector<String>& files);
    // Ends playback at the next tick, whatever frames remain.
    virtual void stop();

    // The first draw starts the list; later draws leave the screen to the
    // player.
    void draw(DrawContext& dc) override;
    // Ends on a stop or at the end of the list, else shows the next frame.
    void onTick() override;
    // A press skips to the next movie; every press is consumed.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    // Return, Escape, Space and the keypad's Enter skip to the next movie;
    // every key is consumed.
    bool onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;

    bool isPlaying() const { return playing_ != 0; }
    bool isStopped() const { return stopped_ != 0; }
    const std::vector<String>& movies() const { return movies_; }
    MoviePlayer& player() { return player_; }

    // Key codes that skip: Return, Escape, Space, keypad Enter.
    static bool isSkipKey(uint8_t key) { return key == 10 || key == 11 || key == 32 || key == 155; }

private:
    // Closes the player and the window and gives the cursor back.
    void finish();

    uint8_t stopped_ = 0;
    uint8_t playing_ = 0;
    std::vector<String> movies_;
    MoviePlayer player_;
};
