#pragma once
// Stand-in for the movie library the engine's movie player is written
// against (the Bink calls), over libavformat and libavcodec: a movie is
// opened from a file or from memory, its frames are decoded one at a time on
// the caller's clock, converted to the screen's pixel layout and copied into
// locked screen memory, and the rectangles that changed since the previous
// frame are left in the handle so that only they are redrawn. The sound
// track plays through the sound library stand-in on the driver given to
// BinkSetSoundSystem.
//
// Shaped after what the caller relies on:
// - BinkOpen answers null on failure (BinkGetError says why); the memory
//   form takes BINKFROMMEMORY and, unlike the original, the block's size;
// - files are recognised by their content, whatever their name says. No
//   name ever reaches libavformat: both forms read through our own I/O over
//   the memory block or a file opened here, and nested opens (playlists,
//   references to other files) are refused;
// - movies are outside input: sides above maxMovieDimension and streams the
//   libraries cannot open are refused; a frame that fails to decode leaves
//   the previous picture, and playback goes on;
// - frames are numbered from 1; `frames` is the exact count (the video
//   packets, counted when the movie opens). BinkDoFrame decodes the current
//   frame, BinkNextFrame moves to the next one and stays on the last;
// - BinkWait is non-zero while the current frame is not due: frame n is due
//   (n - 1) frame times after the first BinkDoFrame, on the movie clock
//   (setMovieClock), paused time not counted;
// - BinkCopyToBuffer writes 32-bit XRGB (type 3, X = 0xFF), or 16-bit 5-5-5
//   (9) and 5-6-5 (10) keeping the top bits of each channel, no dithering,
//   clipped to the destination whose width it is given too;
// - after BinkDoFrame the handle holds at most maxMovieRects rectangles
//   (left, top, width, height) covering every pixel that differs from the
//   previous picture, the whole frame the first time;
// - the sound track starts with the first frame, is decoded as it plays and
//   resampled to 44,100 Hz 16-bit stereo; BinkPause pauses it and BinkClose
//   stops it. With no driver the movie plays silently.
// Calls belong to one thread; the sound track decodes on the mixer's.
#include <cstddef>
#include <cstdint>

#include "platform/sound/sound_library.h"

namespace platform {

// BinkOpen: the name is a memory block.
constexpr uint32_t BINKFROMMEMORY = 0x4000000;
// BinkCopyToBuffer's surface types.
constexpr uint32_t BINKSURFACE32 = 3;
constexpr uint32_t BINKSURFACE555 = 9;
constexpr uint32_t BINKSURFACE565 = 10;

constexpr uint32_t maxMovieDimension = 4096;
constexpr int32_t maxMovieRects = 8;
// The rate sound tracks are resampled to.
constexpr uint32_t movieSoundRate = 44100;

struct BinkRect {
    int32_t left = 0, top = 0, width = 0, height = 0;
};

// What BinkGetSummary reports; width and height come first.
struct BinkSummary {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t totalTimeMs = 0;
    uint32_t frameRate = 0;     // frames per frameRateDiv seconds
    uint32_t frameRateDiv = 0;
    uint32_t totalFrames = 0;
    uint32_t hasSound = 0;      // 1 when the track plays (a driver was set)
};

// The readable part of an open movie; the library owns it.
struct Bink {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frames = 0;    // at least 1
    uint32_t frameNum = 1;  // the current frame, 1..frames
    uint32_t frameRate = 0;
    uint32_t frameRateDiv = 1;
    uint32_t paused = 0;
    // Left by BinkDoFrame, counted by BinkGetRects.
    int32_t numRects = 0;
    BinkRect frameRects[maxMovieRects];

protected:
    Bink() = default;
    ~Bink() = default;
};
using HBINK = Bink*;

// The sound system movies play through: the opener says whether the
// driver can take a track.
using BinkSoundOpener = int32_t (*)(HDIGDRIVER driver);
// The sound library stand-in's opener: non-zero for a started driver.
int32_t BinkOpenMiles(HDIGDRIVER driver);
// Movies opened from now on play their sound on the driver when the opener
// takes it, silently otherwise (null driver or opener). Answers the
// opener's verdict.
int32_t BinkSetSoundSystem(BinkSoundOpener open, HDIGDRIVER driver);

// A movie file by its native name (platform/file_system.h); flags other than
// BINKFROMMEMORY are ignored.
HBINK BinkOpen(const char* name, uint32_t flags);
// A movie in memory: flags must hold BINKFROMMEMORY. The block is read until
// BinkClose and must live that long.
HBINK BinkOpen(const void* data, size_t size, uint32_t flags);
// Stops its sound and frees it; null and closed handles are ignored.
void BinkClose(HBINK bink);
// Why the last BinkOpen failed.
const char* BinkGetError();

// 0 for a handle that is not open.
int32_t BinkGetSummary(HBINK bink, BinkSummary* summary);
int32_t BinkWait(HBINK bink);
// Decodes the current frame (and any skipped before it) unless that was
// done; 0 for a handle that is not open.
int32_t BinkDoFrame(HBINK bink);
// 0 (nothing written) for an unknown type, a null destination or a pitch
// narrower than the destination's rows.
int32_t BinkCopyToBuffer(HBINK bink, void* dest, int32_t destPitch, uint32_t destWidth, uint32_t destHeight,
                         int32_t destX, int32_t destY, uint32_t type);
// The number of rectangles BinkDoFrame left in the handle.
int32_t BinkGetRects(HBINK bink, uint32_t flags);
void BinkNextFrame(HBINK bink);
// Non-zero pauses, 0 resumes; answers whether the movie is paused.
int32_t BinkPause(HBINK bink, int32_t pause);

// The movie clock in milliseconds; the engine hands its own clock in, tests
// drive it. Null restores the system's monotonic clock.
using MovieClock = int64_t (*)();
void setMovieClock(MovieClock clock);

// Movies open now (for tests).
int32_t openMovieCount();

}  // namespace platform
