#pragma once
// MPEG audio through libmpg123, for the sound library stand-in. The library
// reads through our ByteSource, so a file image in memory and a file on disk
// decode alike; it finds frames and skips what is not one itself, and every
// read it asks for is bounded by the source.
//
// Output is always 16-bit signed at the file's own rate and channel count,
// both fixed by the first frame: a later frame of another format ends the
// sound there.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <sys/types.h>

#include "platform/sound/decoder.h"

struct mpg123_handle_struct;

namespace platform {

// An MPEG audio frame header or an ID3v2 tag at the start of the bytes.
bool looksLikeMp3(const uint8_t* data, size_t size);

class Mp3Source : public StreamSource {
public:
    // Null when no frame of a format we take can be found.
    static std::unique_ptr<Mp3Source> open(std::unique_ptr<ByteSource> bytes);
    ~Mp3Source() override;

    size_t read(int16_t* out, size_t frames) override;
    bool rewind() override;

private:
    struct Io;  // the bytes and the library's position in them
    Mp3Source();
    // The library's reader and seeker over Io.
    static ssize_t readBytes(void* io, void* buffer, size_t n);
    static off_t seekBytes(void* io, off_t offset, int whence);

    std::unique_ptr<Io> io_;
    mpg123_handle_struct* handle_ = nullptr;
    bool ended_ = false;
};

// The whole image, decoded.
bool decodeMp3(const void* data, size_t size, PcmData* out);

}  // namespace platform
