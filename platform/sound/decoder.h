#pragma once
// Sound data for the sound library stand-in: what kind a file image is (by
// its content; a file name's suffix is never trusted), whole images decoded
// to 16-bit frames for samples, and sources that decode a file a slice at a
// time for streams.
//
// Decoded formats: WAV PCM (8-bit unsigned, 16-bit signed) and IMA ADPCM
// (platform/sound/wave.h), each mono or stereo at 1,000 to 192,000 frames a
// second, and MPEG audio through libmpg123 (platform/sound/mp3.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/wave.h"

namespace platform {

// The codes AIL_file_type answers.
constexpr int32_t SOUND_FILE_UNKNOWN = 0;
constexpr int32_t SOUND_FILE_PCM_WAV = 1;
constexpr int32_t SOUND_FILE_ADPCM_WAV = 2;
constexpr int32_t SOUND_FILE_MP3 = 13;

// Interleaved 16-bit frames.
struct PcmData {
    std::vector<int16_t> samples;
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint32_t frames() const { return channels ? uint32_t(samples.size() / channels) : 0; }
};

// The most samples one image or stream decodes to (about 25 minutes of
// 44,100 Hz stereo): a hostile file cannot make more.
constexpr size_t maxDecodedSamples = size_t(1) << 27;

// By content: a well-formed PCM or IMA ADPCM WAV, an MPEG audio frame
// header or an ID3 tag at the start, else SOUND_FILE_UNKNOWN.
int32_t soundFileType(const void* data, size_t size);

// Decodes an image of any of the three kinds; false for anything else, or
// a file the decoders refuse.
bool decodeSoundImage(const void* data, size_t size, PcmData* out);

// A sound decoded a slice at a time.
class StreamSource {
public:
    virtual ~StreamSource() = default;
    uint32_t rate() const { return rate_; }
    uint16_t channels() const { return channels_; }
    // Decodes up to `frames` interleaved frames into out; fewer only at the
    // end of the sound, 0 after it (or after data that cannot be decoded).
    virtual size_t read(int16_t* out, size_t frames) = 0;
    // Back to the first frame; false when that cannot be done.
    virtual bool rewind() = 0;

protected:
    uint32_t rate_ = 0;
    uint16_t channels_ = 0;
};

// A source of the kind the bytes hold, or null when they hold none the
// decoders take.
std::unique_ptr<StreamSource> openStreamSource(std::unique_ptr<ByteSource> bytes);

// The bytes of a file opened by its native name (platform/file_system.h);
// null when it cannot be opened.
std::unique_ptr<ByteSource> openFileSource(const char* nativeName);

}  // namespace platform
