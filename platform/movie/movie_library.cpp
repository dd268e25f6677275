#include "platform/movie/movie_library.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/movie/movie_decoder.h"
#include "platform/movie/movie_pixels.h"

namespace platform {

namespace {

// An open movie: the handle's readable part, the picture track, the picture
// shown and a scratch one, the clock and the sound track's stream.
struct Movie : Bink {
    std::unique_ptr<MovieVideo> video;
    MoviePicture shown;    // what BinkCopyToBuffer copies
    MoviePicture decoded;  // the next picture, while it is decoded
    uint32_t decodedFrame = 0;      // frames taken from the track so far
    bool started = false;           // the first frame was done: the clock runs
    int64_t startMs = 0;            // when frame 1 was due, paused time added
    int64_t pausedAtMs = 0;
    HSTREAM sound = nullptr;
};

struct LibraryState {
    HDIGDRIVER driver = nullptr;
    std::string error;
    std::set<const Bink*> open;
    MovieClock clock = nullptr;
};

LibraryState& state() {
    static LibraryState s;
    return s;
}

int64_t now() {
    if (state().clock) return state().clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Movie* live(HBINK bink) { return bink && state().open.count(bink) ? static_cast<Movie*>(bink) : nullptr; }

HBINK fail(const std::string& why) {
    state().error = why;
    return nullptr;
}

using BytesMaker = std::function<std::unique_ptr<ByteSource>()>;

// Opens the movie three times over: once to count its frames, once for the
// pictures and, when it has sound and a driver takes it, once for the sound.
HBINK openMovie(const BytesMaker& bytes, const char* name) {
    std::string why;
    uint32_t frames = 0;
    {
        std::unique_ptr<MovieVideo> scan = MovieVideo::open(bytes(), &why);
        if (!scan) return fail(why);
        frames = scan->countFrames();
    }
    if (frames == 0) return fail("the movie has no frames");
    std::unique_ptr<MovieVideo> video = MovieVideo::open(bytes(), &why);
    if (!video) return fail(why);

    auto m = std::make_unique<Movie>();
    m->width = video->width();
    m->height = video->height();
    m->frames = frames;
    m->frameRate = video->rate();
    m->frameRateDiv = video->rateDiv();
    m->shown = MoviePicture(m->width, m->height, 0xFF000000u);
    m->decoded = MoviePicture(m->width, m->height, 0xFF000000u);
    if (m->shown.empty() || m->decoded.empty()) return fail("out of memory");
    if (state().driver && video->hasSound()) {
        if (std::unique_ptr<MovieSound> sound = MovieSound::open(bytes()))
            m->sound = openSoundStream(state().driver, std::move(sound), name);
    }
    m->video = std::move(video);
    state().open.insert(m.get());
    state().error.clear();
    return m.release();
}

}  // namespace

int32_t BinkOpenMiles(HDIGDRIVER driver) {
    if (!driver) return 0;
    // The driver is live when it hands out the handles of the started one.
    HDIGDRIVER started = nullptr;
    AIL_quick_handles(&started, nullptr, nullptr);
    return started == driver ? 1 : 0;
}

int32_t BinkSetSoundSystem(BinkSoundOpener open, HDIGDRIVER driver) {
    const int32_t taken = open && driver ? open(driver) : 0;
    state().driver = taken ? driver : nullptr;
    return taken;
}

HBINK BinkOpen(const char* name, uint32_t) {
    if (!name || !*name) return fail("no file name");
    // Opened once here so that a missing file fails before anything else.
    if (!openFileSource(name)) return fail(std::string("cannot open ") + name);
    const std::string file = name;
    return openMovie([file] { return openFileSource(file.c_str()); }, name);
}

HBINK BinkOpen(const void* data, size_t size, uint32_t flags) {
    if (!(flags & BINKFROMMEMORY)) return fail("a movie in memory needs BINKFROMMEMORY");
    if (!data || size == 0) return fail("no movie data");
    return openMovie([data, size] { return std::make_unique<MemorySource>(data, size); }, "movie in memory");
}

void BinkClose(HBINK bink) {
    Movie* m = live(bink);
    if (!m) return;
    state().open.erase(m);
    if (m->sound) AIL_close_stream(m->sound);
    delete m;
}

const char* BinkGetError() { return state().error.c_str(); }

int32_t BinkGetSummary(HBINK bink, BinkSummary* summary) {
    Movie* m = live(bink);
    if (!m || !summary) return 0;
    *summary = BinkSummary();
    summary->width = m->width;
    summary->height = m->height;
    summary->frameRate = m->frameRate;
    summary->frameRateDiv = m->frameRateDiv;
    summary->totalFrames = m->frames;
    summary->totalTimeMs = uint32_t(std::min<uint64_t>(uint64_t(m->frames) * 1000 * m->frameRateDiv / m->frameRate,
                                                       UINT32_MAX));
    summary->hasSound = m->sound ? 1 : 0;
    return 1;
}

int32_t BinkWait(HBINK bink) {
    Movie* m = live(bink);
    if (!m || !m->started || m->decodedFrame >= m->frameNum) return 0;
    if (m->paused) return 1;
    const int64_t due = m->startMs + int64_t(m->frameNum - 1) * 1000 * m->frameRateDiv / m->frameRate;
    return now() < due ? 1 : 0;
}

int32_t BinkDoFrame(HBINK bink) {
    Movie* m = live(bink);
    if (!m) return 0;
    if (m->decodedFrame >= m->frameNum) {
        m->numRects = 0;
        return 1;
    }
    const bool first = !m->started;
    if (first) {
        m->started = true;
        m->startMs = now();
        if (m->sound) {
            AIL_start_stream(m->sound);
            if (m->paused) AIL_pause_stream(m->sound, 1);
        }
        if (m->paused) m->pausedAtMs = m->startMs;
    }
    // Frames skipped by BinkNextFrame are decoded too: each picture builds
    // on the ones before it.
    bool pictured = false;
    while (m->decodedFrame < m->frameNum) {
        if (m->video->decodeNext(m->decoded)) pictured = true;
        ++m->decodedFrame;
    }
    if (first) {
        if (pictured) m->shown.swap(m->decoded);
        m->numRects = 1;
        m->frameRects[0] = BinkRect{0, 0, int32_t(m->width), int32_t(m->height)};
    } else if (pictured) {
        m->numRects = changedRects(m->shown, m->decoded, m->frameRects, maxMovieRects);
        m->shown.swap(m->decoded);
    } else {
        m->numRects = 0;  // the previous picture stays
    }
    return 1;
}

int32_t BinkCopyToBuffer(HBINK bink, void* dest, int32_t destPitch, uint32_t destWidth, uint32_t destHeight,
                         int32_t destX, int32_t destY, uint32_t type) {
    Movie* m = live(bink);
    if (!m) return 0;
    return copyPicture(m->shown, dest, destPitch, destWidth, destHeight, destX, destY, type) ? 1 : 0;
}

int32_t BinkGetRects(HBINK bink, uint32_t) {
    Movie* m = live(bink);
    return m ? m->numRects : 0;
}

void BinkNextFrame(HBINK bink) {
    Movie* m = live(bink);
    if (m && m->frameNum < m->frames) ++m->frameNum;
}

int32_t BinkPause(HBINK bink, int32_t pause) {
    Movie* m = live(bink);
    if (!m) return 0;
    if (pause && !m->paused) {
        m->paused = 1;
        m->pausedAtMs = now();
        if (m->sound) AIL_pause_stream(m->sound, 1);
    } else if (!pause && m->paused) {
        m->paused = 0;
        if (m->started) m->startMs += now() - m->pausedAtMs;
        if (m->sound) AIL_pause_stream(m->sound, 0);
    }
    return int32_t(m->paused);
}

void setMovieClock(MovieClock clock) { state().clock = clock; }

int32_t openMovieCount() { return int32_t(state().open.size()); }

}  // namespace platform
