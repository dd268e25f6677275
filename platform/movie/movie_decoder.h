#pragma once
// Decoding for the movie library stand-in, over libavformat, libavcodec,
// libswscale and libswresample (their types stay inside the .cpp): the
// picture track of a movie, decoded a frame at a time into 0xAARRGGBB
// pictures, and its sound track as a stream source of the sound library
// stand-in.
//
// Both read the movie through a ByteSource of their own (memory or a file
// opened here), through our own I/O callbacks: libavformat is never handed
// a name, and its opening of further files or URLs (playlists, references)
// is refused. Each object belongs to one thread at a time; the picture track
// is read on the caller's, the sound track on the mixer's.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/movie/movie_pixels.h"
#include "platform/sound/decoder.h"
#include "platform/sound/wave.h"

namespace platform {

class MovieInput;  // a demuxer over a ByteSource

class MovieVideo {
public:
    // Null, with the reason in *error, when the bytes hold no picture track
    // that can be decoded, or one larger than maxMovieDimension a side.
    static std::unique_ptr<MovieVideo> open(std::unique_ptr<ByteSource> bytes, std::string* error);
    ~MovieVideo();
    MovieVideo(const MovieVideo&) = delete;
    MovieVideo& operator=(const MovieVideo&) = delete;

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // Frames per rateDiv seconds, reduced; a track without a usable rate
    // plays at 15 frames a second.
    uint32_t rate() const { return rate_; }
    uint32_t rateDiv() const { return rateDiv_; }
    bool hasSound() const { return hasSound_; }

    // Reads the rest of the track without decoding it: the frames it holds
    // (one per packet of the track).
    uint32_t countFrames();
    // Decodes the next frame into out (a picture of the track's size),
    // opaque. False when it gives no picture (damaged, or past the end): out
    // is left as it was, and the frame counts as used.
    bool decodeNext(MoviePicture& out);

private:
    MovieVideo() = default;
    struct Codec;  // decoder, scaler and their buffers
    bool readPacket();

    std::unique_ptr<ByteSource> bytes_;
    std::unique_ptr<MovieInput> input_;
    std::unique_ptr<Codec> codec_;
    int stream_ = -1;
    uint32_t width_ = 0, height_ = 0;
    uint32_t rate_ = 15, rateDiv_ = 1;
    bool hasSound_ = false;
    bool flushed_ = false;
};

// The sound track, resampled to movieSoundRate 16-bit stereo.
class MovieSound : public StreamSource {
public:
    // Null when the bytes hold no sound track that can be decoded.
    static std::unique_ptr<MovieSound> open(std::unique_ptr<ByteSource> bytes);
    ~MovieSound() override;

    size_t read(int16_t* out, size_t frames) override;
    // Starts the track again from its first sample.
    bool rewind() override;

private:
    MovieSound() = default;
    struct Codec;  // decoder, resampler and the frames not yet handed out
    bool start();
    // Decodes and converts more frames into the pending buffer; false at the
    // end of the track.
    bool refill();

    std::unique_ptr<ByteSource> bytes_;
    std::unique_ptr<MovieInput> input_;
    std::unique_ptr<Codec> codec_;
    int stream_ = -1;
    bool touched_ = false;  // something was read since the start
    bool ended_ = false;
};

}  // namespace platform
