/*
 * Recognises sound data by its content and turns it into 16-bit frames, at once or slice by slice.
 * WAV parsing is tried first, and MP3 only when that fails. For streaming, a ByteSource is handed
 * on to the stream source, which owns it from then on and asks it for bytes by absolute offset. A
 * WaveSource counts the frames it has handed out, which both finds the next PCM data and tells
 * when the sound is over.
 */
#include "platform/sound/decoder.h"

#include <algorithm>

#include "platform/file_system.h"
#include "platform/sound/mp3.h"

namespace platform {

namespace {

// WAV data a slice at a time: PCM frames straight from the file, ADPCM a
// block at a time with the frames of the block not yet handed out kept.
class WaveSource : public StreamSource {
public:
    WaveSource(std::unique_ptr<ByteSource> bytes, const WaveInfo& info) : bytes_(std::move(bytes)), info_(info) {
        rate_ = info.rate;
        channels_ = info.channels;
        if (info.format == WAVE_FORMAT_IMA_ADPCM) {
            block_.resize(info.blockAlign);
            blockFrames_.resize(size_t(info.samplesPerBlock) * info.channels);
        }
    }

    size_t read(int16_t* out, size_t frames) override {
        size_t got = 0;
        while (got < frames && !failed_ && position_ < info_.frames) {
            const size_t n = info_.format == WAVE_FORMAT_PCM ? readPcm(out + got * channels_, frames - got)
                                                              : readAdpcm(out + got * channels_, frames - got);
            // Frames are still due here, so 0 means the data could not be read or decoded. The
            // flag keeps later calls at 0 until rewind() clears it.
            if (n == 0) failed_ = true;
            got += n;
        }
        return got;
    }

    bool rewind() override {
        position_ = 0;
        blockAt_ = 0;
        blockUsed_ = blockCount_ = 0;
        failed_ = false;
        return true;
    }

private:
    size_t readPcm(int16_t* out, size_t frames) {
        // At most 4096 frames a turn bounds scratch_; read() loops for the rest.
        const uint32_t n = uint32_t(std::min<uint64_t>({frames, info_.frames - position_, 4096}));
        const size_t bytes = size_t(n) * info_.blockAlign;
        scratch_.resize(bytes);
        if (!bytes_->readAt(info_.dataOffset + uint64_t(position_) * info_.blockAlign, scratch_.data(), bytes))
            return 0;
        const size_t samples = size_t(n) * channels_;
        if (info_.bits == 8) {
            // Unsigned bytes are centred on 128: 0 gives -32768, 128 gives 0 and 255 gives 32512.
            for (size_t i = 0; i < samples; ++i) out[i] = int16_t((int32_t(scratch_[i]) - 128) * 256);
        } else {
            for (size_t i = 0; i < samples; ++i) out[i] = int16_t(scratch_[2 * i] | scratch_[2 * i + 1] << 8);
        }
        position_ += n;
        return n;
    }

    size_t readAdpcm(int16_t* out, size_t frames) {
        if (blockUsed_ == blockCount_) {
            // The last block may be shorter than blockAlign, so it is cut to the data that
            // remains.
            const size_t bytes = size_t(std::min<uint64_t>(info_.blockAlign, info_.dataLength - blockAt_));
            if (bytes == 0 || !bytes_->readAt(info_.dataOffset + blockAt_, block_.data(), bytes)) return 0;
            // Decoding happens only when the previous block is used up, so position_ equals the
            // frames of all earlier blocks and the last argument is what the sound still has to
            // give.
            const int32_t n = decodeImaBlock(block_.data(), bytes, info_, blockFrames_.data(), info_.frames - position_);
            if (n <= 0) return 0;
            blockAt_ += bytes;
            blockUsed_ = 0;
            blockCount_ = uint32_t(n);
        }
        // A request may end inside a block; the remainder stays in blockFrames_ for the next call,
        // blockUsed_ marking where it starts.
        const uint32_t n = uint32_t(std::min<size_t>(frames, blockCount_ - blockUsed_));
        std::copy_n(blockFrames_.begin() + ptrdiff_t(blockUsed_) * channels_, size_t(n) * channels_, out);
        blockUsed_ += n;
        position_ += n;
        return n;
    }

    std::unique_ptr<ByteSource> bytes_;
    WaveInfo info_;
    uint32_t position_ = 0;  // frames handed out
    bool failed_ = false;
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> block_;
    std::vector<int16_t> blockFrames_;
    uint64_t blockAt_ = 0;  // data bytes of the blocks decoded so far
    uint32_t blockUsed_ = 0, blockCount_ = 0;
};

// Owns the descriptor and closes it on destruction. The size is fixed at opening and bounds every
// read.
class FileSource : public ByteSource {
public:
    FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~FileSource() override { fileClose(fd_); }
    uint64_t size() const override { return size_; }
    bool readAt(uint64_t offset, void* out, size_t n) override {
        // Subtracting instead of adding offset and n keeps a huge offset from wrapping past the
        // check.
        if (offset > size_ || n > size_ - offset) return false;
        if (fileSeek(fd_, int64_t(offset), SEEK_FROM_START) != int64_t(offset)) return false;
        auto* p = static_cast<uint8_t*>(out);
        while (n > 0) {
            // A read may deliver less than asked, so it repeats until n is used up; the 1 GiB cap
            // keeps the count within int32_t.
            const int32_t got = fileRead(fd_, p, uint32_t(std::min<size_t>(n, 1u << 30)));
            if (got <= 0) return false;
            p += got;
            n -= size_t(got);
        }
        return true;
    }

private:
    int fd_;
    uint64_t size_;
};

}  // namespace

int32_t soundFileType(const void* data, size_t size) {
    if (!data) return SOUND_FILE_UNKNOWN;
    WaveInfo info;
    if (parseWave(data, size, &info))
        return info.format == WAVE_FORMAT_PCM ? SOUND_FILE_PCM_WAV : SOUND_FILE_ADPCM_WAV;
    return looksLikeMp3(static_cast<const uint8_t*>(data), size) ? SOUND_FILE_MP3 : SOUND_FILE_UNKNOWN;
}

bool decodeSoundImage(const void* data, size_t size, PcmData* out) {
    *out = PcmData();
    if (!data) return false;
    MemorySource source(data, size);
    WaveInfo info;
    if (parseWave(source, &info)) {
        // The length is checked before decoding, so an oversized sound is refused without being
        // decoded. On refusal rate and channels stay 0.
        if (size_t(info.frames) * info.channels > maxDecodedSamples || !decodeWaveData(source, info, &out->samples)) {
            out->samples.clear();
            return false;
        }
        out->rate = info.rate;
        out->channels = info.channels;
        return true;
    }
    return decodeMp3(data, size, out);
}

std::unique_ptr<StreamSource> openStreamSource(std::unique_ptr<ByteSource> bytes) {
    if (!bytes) return nullptr;
    WaveInfo info;
    // parseWave only borrows the bytes; they are moved away once it succeeds, so the MP3 path
    // below still has them.
    if (parseWave(*bytes, &info)) return std::make_unique<WaveSource>(std::move(bytes), info);
    uint8_t head[10] = {};
    const size_t n = size_t(std::min<uint64_t>(bytes->size(), sizeof head));
    if (!bytes->readAt(0, head, n) || !looksLikeMp3(head, n)) return nullptr;
    return Mp3Source::open(std::move(bytes));
}

std::unique_ptr<ByteSource> openFileSource(const char* nativeName) {
    if (!nativeName) return nullptr;
    const int fd = fileOpen(nativeName, OPEN_RDONLY | OPEN_BINARY, 0);
    if (fd < 0) return nullptr;
    const int64_t length = fileLength(fd);
    if (length < 0) {
        fileClose(fd);
        return nullptr;
    }
    // From here the FileSource closes fd; the failure path above had to do so itself.
    return std::make_unique<FileSource>(fd, uint64_t(length));
}

}  // namespace platform
