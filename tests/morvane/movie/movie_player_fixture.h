#pragma once
// The movie player's test kit: a display over a screen image in memory, a
// window that records what it is asked to redraw, the engine clock driven
// by the test, movie files written under a temporary search path, and
// pictures read back from the screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "morvane/core/rect_list.h"
#include "morvane/display/display.h"
#include "morvane/file/file_manager.h"
#include "morvane/gui/wwindow.h"
#include "morvane/image/image.h"
#include "morvane/movie/movie_player.h"
#include "morvane/time/time_manager.h"
#include "support/memory_display.h"
#include "support/temp_folder.h"
#include "support/warning_capture.h"
#include "tools/movie/movie_fixtures.h"

namespace movie_test {

// Keeps every list of rectangles it is asked to redraw.
class RecordingWindow : public WWindow {
public:
    RecordingWindow() : WWindow(nullptr, Rect{0, 0, 1024, 768}) {}
    void invalidateRects(const RectList& rects) override { calls.emplace_back(rects.begin(), rects.end()); }
    std::vector<std::vector<Rect>> calls;
};

inline uint32_t tickNow = 0;
inline uint32_t testTick() { return tickNow; }

// Runs in another folder for its lifetime.
class ScopedFolder {
public:
    explicit ScopedFolder(const std::string& folder) {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer)) old_ = buffer;
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    ~ScopedFolder() {
        if (!old_.empty() && chdir(old_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_;
    }

private:
    std::string old_;
};

class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        created_ = fileManager.isCreated();
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(folder.path().c_str()));
        tickNow = 5000;
        setTickSource(&testTick);
    }
    void TearDown() override {
        player.close();
        setTickSource(nullptr);
        fileManager.setSearchPath(String());
        fileManager.setCreated(created_);
    }

    // Writes a movie under the search path; its name there.
    std::string writeMovie(const std::string& name, const movie_fixtures::Movie& movie) {
        const std::vector<uint8_t> bytes = movie_fixtures::encode(movie);
        EXPECT_FALSE(bytes.empty()) << name;
        folder.write(name, movie_fixtures::asString(bytes));
        return name;
    }
    static std::vector<String> list(std::initializer_list<std::string> names) {
        std::vector<String> out;
        for (const std::string& n : names) out.emplace_back(n.c_str());
        return out;
    }
    // A screen of the format filled with the marker colour (adopts the
    // image's reference).
    static RefPtr<Image> screenOf(Image* image) {
        {
            PixelAccess access(image);
            image->rect(Rect{0, 0, image->width(), image->height()}, marker, true, nullptr);
        }
        return RefPtr<Image>(image);
    }
    // Lets a frame time pass, then updates.
    void step(WWindow* w) {
        tickNow += 100;
        player.update(w);
    }
    // The colour a source pixel has once stored in the image's format.
    static Color stored(const Image* image, uint32_t rgb) {
        const Color c{uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 255};
        return image->format().toColor(image->format().fromColor(c));
    }
    // Pixels of the picture drawn at `at` that differ from it, counted over
    // the part of it inside the screen.
    static int64_t mismatches(Image* screen, const movie_fixtures::Picture& p, Point at) {
        PixelAccess access(screen);
        int64_t bad = 0;
        for (int32_t y = std::max(0, at.y); y < std::min(screen->height(), at.y + int32_t(p.height)); ++y)
            for (int32_t x = std::max(0, at.x); x < std::min(screen->width(), at.x + int32_t(p.width)); ++x)
                if (screen->pixelAt(Point{x, y}) != stored(screen, p.at(uint32_t(x - at.x), uint32_t(y - at.y))))
                    ++bad;
        return bad;
    }

    static constexpr Color marker{1, 2, 3, 255};
    TempFolder folder;
    WarningCapture warnings;
    MoviePlayer player;
    RecordingWindow window;

private:
    bool created_ = false;
};

}  // namespace movie_test
