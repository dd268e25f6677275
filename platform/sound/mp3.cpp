/*
 * Decodes MPEG audio into 16-bit frames by letting mpg123 pull bytes through two callbacks over a
 * ByteSource. Mp3Source::open sets up the handle, finds the first frame and fixes rate and channel
 * count from it; read then yields frames until the data ends or changes format, and rewind makes
 * the source readable again. decodeMp3 drives the same path over an image in memory, after a cheap
 * look at its first bytes, and collects everything into one buffer.
 */
#include "platform/sound/mp3.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

// mpg123 is given a raw pointer to this, so it lives on the heap at a fixed address and must
// outlast the open handle.
struct Mp3Source::Io {
    std::unique_ptr<ByteSource> bytes;
    uint64_t position = 0;
};

Mp3Source::Mp3Source() : io_(std::make_unique<Io>()) {}

// The body runs before io_ is destroyed, so mpg123 lets go of the Io while it still exists.
// handle_ is null when mpg123_new failed in open.
Mp3Source::~Mp3Source() {
    if (handle_) {
        mpg123_close(handle_);
        mpg123_delete(handle_);
    }
}

ssize_t Mp3Source::readBytes(void* handle, void* buffer, size_t n) {
    Io* io = static_cast<Io*>(handle);
    const uint64_t size = io->bytes->size();
    if (io->position >= size) return 0;
    // The last read is cut to what is left: with size 100 and position 90, a request for 64 bytes
    // gives 10, and the next one gives 0, which mpg123 takes as the end.
    n = size_t(std::min<uint64_t>(n, size - io->position));
    if (!io->bytes->readAt(io->position, buffer, n)) return -1;
    io->position += n;
    return ssize_t(n);
}

off_t Mp3Source::seekBytes(void* handle, off_t offset, int whence) {
    Io* io = static_cast<Io*>(handle);
    const int64_t size = int64_t(io->bytes->size());
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = int64_t(io->position);
    else if (whence == SEEK_END)
        base = size;
    else if (whence != SEEK_SET)
        return -1;
    // Compared without adding first, so a huge offset cannot overflow. With size 100 and position
    // 40, SEEK_CUR accepts -40 to 60; landing exactly on the end is allowed.
    if (offset < -base || offset > size - base) return -1;
    io->position = uint64_t(base + offset);
    return off_t(io->position);
}

bool looksLikeMp3(const uint8_t* data, size_t size) {
    if (!data) return false;
    if (size >= 10 && std::memcmp(data, "ID3", 3) == 0) return true;
    if (size < 4 || data[0] != 0xFF || (data[1] & 0xE0) != 0xE0) return false;
    const uint32_t version = (data[1] >> 3) & 3, layer = (data[1] >> 1) & 3;
    const uint32_t bitrate = data[2] >> 4, rate = (data[2] >> 2) & 3;
    // Rejects the reserved field values. FF FB 90 gives version 3, layer 1, bitrate 9 and rate 0,
    // and passes.
    return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

std::unique_ptr<Mp3Source> Mp3Source::open(std::unique_ptr<ByteSource> bytes) {
    if (!bytes) return nullptr;
    std::unique_ptr<Mp3Source> source(new Mp3Source());
    source->io_->bytes = std::move(bytes);
    int error = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &error);
    if (!h) return nullptr;
    // Handed over at once, so that each early return below frees the handle through the
    // destructor.
    source->handle_ = h;
    // ID3v2 tags are skipped unread: their declared size is not trusted
    // with an allocation.
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
    // 16-bit output at whatever rate and channel count the file has.
    mpg123_format_none(h);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_replace_reader_handle(h, &Mp3Source::readBytes, &Mp3Source::seekBytes, nullptr) != MPG123_OK ||
        mpg123_open_handle(h, source->io_.get()) != MPG123_OK)
        return nullptr;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK) return nullptr;
    if (encoding != MPG123_ENC_SIGNED_16 || channels < 1 || channels > 2 || rate < long(minWaveRate) ||
        rate > long(maxWaveRate))
        return nullptr;
    // From here on a frame of another format ends the sound.
    mpg123_format_none(h);
    mpg123_format(h, rate, channels, MPG123_ENC_SIGNED_16);
    source->rate_ = uint32_t(rate);
    source->channels_ = uint16_t(channels);
    return source;
}

size_t Mp3Source::read(int16_t* out, size_t frames) {
    size_t got = 0;
    const size_t frameBytes = sizeof(int16_t) * channels_;
    // A read may skip a frame without output; many in a row mean no progress.
    int idle = 0;
    while (got < frames && !ended_) {
        size_t done = 0;
        const int r = mpg123_read(handle_, reinterpret_cast<unsigned char*>(out + got * channels_),
                                  (frames - got) * frameBytes, &done);
        got += done / frameBytes;
        // Also reported when the format is announced without differing, so the values are compared
        // before the sound is ended.
        if (r == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(handle_, &rate, &channels, &encoding);
            if (rate != long(rate_) || channels != channels_ || encoding != MPG123_ENC_SIGNED_16) ended_ = true;
        } else if (r != MPG123_OK) {
            // MPG123_DONE at the end, or data that cannot be decoded.
            ended_ = true;
        } else if (done == 0 && ++idle > 64) {
            ended_ = true;
        } else if (done != 0) {
            idle = 0;
        }
    }
    return got;
}

bool Mp3Source::rewind() {
    // A successful seek also clears an earlier end, so read works again.
    ended_ = mpg123_seek(handle_, 0, SEEK_SET) < 0;
    return !ended_;
}

bool decodeMp3(const void* data, size_t size, PcmData* out) {
    *out = PcmData();
    if (!looksLikeMp3(static_cast<const uint8_t*>(data), size)) return false;
    auto source = Mp3Source::open(std::make_unique<MemorySource>(data, size));
    if (!source) return false;
    out->rate = source->rate();
    out->channels = source->channels();
    // Grows with what decodes, one slice at a time.
    const size_t slice = 8192;
    for (;;) {
        const size_t at = out->samples.size();
        // Checked before growing: a stereo slice needs 16384 samples, and if they would pass the
        // limit, what was decoded so far is kept.
        if (at + slice * out->channels > maxDecodedSamples) break;
        out->samples.resize(at + slice * out->channels);
        const size_t n = source->read(out->samples.data() + at, slice);
        out->samples.resize(at + n * out->channels);
        if (n < slice) break;
    }
    if (out->samples.empty()) {
        *out = PcmData();
        return false;
    }
    return true;
}

}  // namespace platform
