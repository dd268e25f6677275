/*
 * Playback is driven by the window's own draw and tick: setMovies only stores the list, the first
 * draw paints the area black and starts the player, and each tick then advances it until the
 * player is done or a stop was asked for, both of which end in finish.
 */
#include "play/gui/wmovie_window.h"

#include "morvane/display/draw_context.h"
#include "morvane/window/window_manager.h"

WMovieWindow::WMovieWindow(WWindow* parent, const Rect& rect) : WWindow(parent, rect) {}

WMovieWindow::~WMovieWindow() = default;

void WMovieWindow::setMovies(const std::vector<String>& files) {
    movies_ = files;
    if (manager_) manager_->setCursorVisible(false);
    invalidate();
}

void WMovieWindow::stop() { stopped_ = 1; }

void WMovieWindow::finish() {
    player_.close();
    close(closeCancel);
    // Also when the list never started: a missing movie fails at once, and
    // the menus behind would be left without a cursor.
    if (manager_) manager_->setCursorVisible(true);
    playing_ = 0;
}

void WMovieWindow::draw(DrawContext& dc) {
    if (playing_) return;
    dc.rect(Rect{0, 0, width(), height()}, Color{0, 0, 0, 255}, true, nullptr);
    playing_ = 1;
    if (player_.play(manager_ ? manager_->display() : nullptr, std::vector<String>(movies_)))
        player_.update(this);
    else
        finish();
}

void WMovieWindow::onTick() {
    if (stopped_) {
        // A stop asked for before the first draw finds playing_ still 0; the parent test lets the
        // window close in that case too.
        if (playing_ || parent()) finish();
        return;
    }
    if (player_.isDone()) {
        if (playing_) finish();
        return;
    }
    if (playing_) player_.update(this);
}

bool WMovieWindow::onMousePress(const Point&, uint8_t, uint16_t) {
    player_.nextFile();
    return true;
}

bool WMovieWindow::onKeyPress(uint8_t key, uint8_t, uint16_t) {
    if (isSkipKey(key)) player_.nextFile();
    return true;
}
