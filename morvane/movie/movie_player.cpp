/*
 * Plays a list of movies through one static handle: play opens the first file, and each update
 * decodes a due frame, copies it to the screen, reports the changed areas and steps to the next
 * frame or file. A movie opened from memory reads the bytes of heldFile, so the handle has to be
 * closed before that file is released. Failures end in close, which clears the handle and so makes
 * isDone true.
 */
#include "morvane/movie/movie_player.h"

#include "morvane/core/log.h"
#include "morvane/core/rect_list.h"
#include "morvane/display/display.h"
#include "morvane/file/file_device.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/ram_file.h"
#include "morvane/gui/wwindow.h"
#include "morvane/image/image.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/time/time_manager.h"

platform::HBINK MoviePlayer::bink = nullptr;
int32_t MoviePlayer::fileIndex = 0;
MoviePlayer* MoviePlayer::owner_ = nullptr;

namespace {

// Read into memory: a mapped file, which the file manager hands out as a
// RamFile.
constexpr uint32_t openIntoMemory = FILE_READ | FILE_MAPPED;

int64_t engineClock() { return getTimeMs(); }

// The surface type movies are copied as into a screen of this format; 0
// for none.
uint32_t surfaceType(const PixelFormat& f) {
    // Both 16-bit layouts have the same depth, so the masks decide between them.
    if (f.bitsPerPixel == 32 && f.redMask == 0xFF0000 && f.greenMask == 0xFF00 && f.blueMask == 0xFF)
        return platform::BINKSURFACE32;
    if (f.bitsPerPixel == 16 && f.redMask == 0x7C00 && f.greenMask == 0x3E0 && f.blueMask == 0x1F)
        return platform::BINKSURFACE555;
    if (f.bitsPerPixel == 16 && f.redMask == 0xF800 && f.greenMask == 0x7E0 && f.blueMask == 0x1F)
        return platform::BINKSURFACE565;
    return 0;
}

}  // namespace

MoviePlayer::~MoviePlayer() {
    // Another player's play may have closed this one's movie without releasing its file, so
    // heldFile is checked separately. After close it is null and is not released twice.
    if (owner_ == this) close();
    if (heldFile) heldFile->release();
}

bool MoviePlayer::play(Display* target, const std::vector<String>& names) {
    // A movie still open is closed first: forgetting its handle would leave
    // it reading a file this player releases.
    if (bink) close();
    bink = nullptr;
    fileIndex = 0;
    if (names.empty()) return false;
    files = names;
    display = target;
    // The clock and sound system are set before open, so that they are in place when the movie
    // starts.
    platform::setMovieClock(&engineClock);
    platform::BinkSetSoundSystem(&platform::BinkOpenMiles, soundManager.getDriver());
    open(0);
    if (!bink) return false;
    soundManager.pauseStream();
    return true;
}

void MoviePlayer::open(int32_t index) {
    // Callers must have closed the old movie by now, since it may still be reading this file.
    if (heldFile) {
        heldFile->release();
        heldFile = nullptr;
    }
    if (index < 0 || size_t(index) >= files.size()) return;
    const String& name = files[size_t(index)];
    File* file = fileManager.open(name, openIntoMemory);
    if (auto* ram = dynamic_cast<RamFile*>(file)) {
        // The reference from fileManager.open passes to heldFile, which keeps the bytes alive
        // while the movie reads them.
        heldFile = ram;
        bink = platform::BinkOpen(ram->data(), size_t(ram->size()), platform::BINKFROMMEMORY);
    } else {
        if (file) file->release();
        // Names come from mission files: only one that stays inside the
        // folder is looked up there.
        if (FileManager::isDataName(name)) {
            String path = "core/" + FileManager::normalizePath(name);
            bink = platform::BinkOpen(path.c_str(), 0);
        }
    }
    if (!bink) {
        MV_WARNING("Couldn't open bink file");
        close();
        return;
    }
    owner_ = this;
    platform::BinkSummary summary;
    platform::BinkGetSummary(bink, &summary);
    movieWidth = int32_t(summary.width);
    movieHeight = int32_t(summary.height);
}

void MoviePlayer::update(WWindow* window) {
    if (!bink || platform::BinkWait(bink)) return;
    platform::BinkDoFrame(bink);
    Image* screen = display ? display->screenImage() : nullptr;
    if (!screen || !screen->beginAccess()) {
        MV_WARNING("Movie Player could not lock display");
        close();
        return;
    }
    const uint32_t type = surfaceType(screen->format());
    if (!type) {
        MV_WARNING("invalid surface");
        screen->endAccess();
        close();
        return;
    }
    const int32_t x = (screen->width() - movieWidth) / 2;
    const int32_t y = (screen->height() - movieHeight) / 2;
    platform::BinkCopyToBuffer(bink, screen->pixels(), screen->stride(), uint32_t(screen->width()),
                               uint32_t(screen->height()), x, y, type);
    const Rect whole{0, 0, screen->width(), screen->height()};
    screen->endAccess();

    const int32_t n = platform::BinkGetRects(bink, 0);
    RectList changed;
    for (int32_t i = 0; i < n; ++i) {
        const platform::BinkRect& r = bink->frameRects[i];
        // Rectangles come in movie pixels and are moved to the centred position. A 640 by 480
        // movie on an 800 by 600 screen has x = 80 and y = 60, so one at 10, 20 sized 30 by 40
        // becomes 90, 80 to 120, 120.
        const Rect s{r.left + x, r.top + y, r.left + x + r.width, r.top + y + r.height};
        changed.add(s.intersection(whole));
    }
    if (window && !changed.isEmpty()) window->invalidateRects(changed);

    if (bink->frameNum != bink->frames) {
        platform::BinkNextFrame(bink);
        return;
    }
    // After the last file the movie stays open; isDone turns true through the index, and the
    // caller's close frees the handle.
    ++fileIndex;
    if (size_t(fileIndex) < files.size()) {
        platform::BinkClose(bink);
        bink = nullptr;
        open(fileIndex);
    }
}

void MoviePlayer::close() {
    if (bink) {
        // The movie goes before the file, whose memory it may be reading.
        platform::BinkClose(bink);
        bink = nullptr;
    }
    owner_ = nullptr;
    if (heldFile) {
        heldFile->release();
        heldFile = nullptr;
    }
    fileIndex = 0;
}

bool MoviePlayer::isDone() const { return !bink || fileIndex < 0 || size_t(fileIndex) >= files.size(); }

void MoviePlayer::nextFile() {
    ++fileIndex;
    // The index stays past the end, which makes isDone true: with two files, skipping from index 1
    // gives 2.
    if (size_t(fileIndex) >= files.size()) return;
    if (bink) {
        platform::BinkClose(bink);
        bink = nullptr;
    }
    open(fileIndex);
}
