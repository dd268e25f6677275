/*
 * Finds the sound data in a RIFF/WAVE image and turns it into interleaved 16-bit samples, from 8
 * or 16-bit PCM or from IMA ADPCM. Parsing walks the chunks through a ByteSource, checks the
 * format and fills a WaveInfo with the data's place and frame count; decoding then reads through
 * the same kind of source, guided by that WaveInfo. The decoders divide by its fields and size
 * buffers from them, so it has to pass isDecodableWave first, as parsing ensures. ADPCM blocks
 * decode independently, each carrying its own starting state. The reverse direction covers just a
 * PCM header.
 */
#include "platform/sound/wave.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened before its shift: a top byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// The GUID of an extensible format after its leading 16-bit tag.
const uint8_t extensibleGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

const int16_t imaStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole nibble; the two halves are equal because bit 3 is only the sign and does
// not affect the step size.
const int8_t imaIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Running state of one channel inside a block. The index must be within 0..88 before expand is
// called, since it is used unchecked on the step table.
struct ImaChannel {
    int32_t predictor;
    int32_t index;

    // Adds step/8 plus the step fractions picked by bits 0 to 2, with bit 3 as the sign. From
    // predictor 0 and index 0 (step 7), nibble 7 gives 0 + 1 + 3 + 7 = 11 and moves the index to
    // 8; nibble 15 gives -11.
    int16_t expand(uint32_t nibble) {
        const int32_t step = imaStepTable[index];
        int32_t diff = step >> 3;
        if (nibble & 1) diff += step >> 2;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 4) diff += step;
        predictor += (nibble & 8) ? -diff : diff;
        // The clamped value is also what the next nibble builds on, so a loud passage saturates
        // instead of wrapping in the cast below.
        predictor = std::clamp(predictor, -32768, 32767);
        index = std::clamp(index + imaIndexTable[nibble], 0, 88);
        return int16_t(predictor);
    }
};

// Expects a buffer of 40 bytes whatever fmtSize says; fmtSize tells how many came from the image,
// and is tested before the fields past the first 16 bytes are believed.
bool checkFormat(const uint8_t* fmt, uint32_t fmtSize, WaveInfo* info) {
    uint16_t tag = le16(fmt);
    info->channels = le16(fmt + 2);
    info->rate = le32(fmt + 4);
    info->blockAlign = le16(fmt + 12);
    info->bits = le16(fmt + 14);
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
        // Only the PCM sub-format, with the sample container as wide as it says.
        if (fmtSize < 40 || le16(fmt + 16) < 22 || le16(fmt + 24) != WAVE_FORMAT_PCM ||
            std::memcmp(fmt + 26, extensibleGuidTail, sizeof extensibleGuidTail) != 0)
            return false;
        // From here on an extensible header is treated as plain PCM, so later code has two formats
        // to tell apart.
        tag = WAVE_FORMAT_PCM;
    }
    info->format = tag;
    if (tag == WAVE_FORMAT_IMA_ADPCM) {
        if (fmtSize < 20 || le16(fmt + 16) < 2) return false;
        info->samplesPerBlock = le16(fmt + 18);
    }
    return isDecodableWave(*info);
}

}  // namespace

// Guarantees the decoders one or two channels and a block size above zero. For PCM the block is
// exactly one frame, such as 4 bytes for 16-bit stereo.
bool isDecodableWave(const WaveInfo& info) {
    if (info.channels < 1 || info.channels > 2) return false;
    if (info.rate < minWaveRate || info.rate > maxWaveRate) return false;
    if (info.format == WAVE_FORMAT_PCM)
        return (info.bits == 8 || info.bits == 16) && info.blockAlign == info.channels * info.bits / 8;
    if (info.format != WAVE_FORMAT_IMA_ADPCM || info.bits != 4) return false;
    const uint32_t header = 4u * info.channels;
    // After the per-channel headers a block holds whole groups of four
    // bytes per channel.
    if (info.blockAlign <= header || (info.blockAlign - header) % header != 0) return false;
    // Two samples a byte after the headers, plus the one in the header: a mono block of 256 bytes
    // holds at most 252 * 2 + 1 = 505. A smaller declared count is accepted.
    const uint32_t most = (info.blockAlign - header) * 2 / info.channels + 1;
    return info.samplesPerBlock >= 1 && info.samplesPerBlock <= most;
}

bool MemorySource::readAt(uint64_t offset, void* out, size_t n) {
    // Subtracting after the first test keeps the check right for huge values, where offset + n
    // could wrap.
    if (offset > size_ || n > size_ - offset) return false;
    if (n) std::memcpy(out, data_ + offset, n);
    return true;
}

// Clears the result first and fills it only at the end, so a refused image leaves an empty
// WaveInfo. The first chunk of each kind counts, and the format is checked after the walk, so
// chunks may come in any order.
bool parseWave(ByteSource& source, WaveInfo* out) {
    *out = WaveInfo();
    const uint64_t size = source.size();
    uint8_t head[12];
    if (size < 12 || !source.readAt(0, head, 12)) return false;
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
    // Widened to 64 bits so that adding 8 to a length near the 32-bit limit cannot wrap. Bytes
    // after the RIFF chunk are ignored.
    const uint64_t riffEnd = 8 + uint64_t(le32(head + 4));
    if (riffEnd > size || riffEnd < 12) return false;

    WaveInfo info;
    uint8_t fmt[40] = {};
    uint32_t fmtSize = 0;
    bool haveFmt = false, haveData = false, haveFact = false;
    uint32_t factFrames = 0;
    // Each chunk must end inside the RIFF chunk; the pad byte after an odd
    // size may fall just past it.
    for (uint64_t at = 12; at + 8 <= riffEnd;) {
        uint8_t chunk[8];
        if (!source.readAt(at, chunk, 8)) return false;
        const uint32_t length = le32(chunk + 4);
        const uint64_t body = at + 8;
        if (body + length > riffEnd) return false;
        if (!haveFmt && std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) return false;
            fmtSize = std::min<uint32_t>(length, sizeof fmt);
            if (!source.readAt(body, fmt, fmtSize)) return false;
            haveFmt = true;
        } else if (!haveFact && length >= 4 && std::memcmp(chunk, "fact", 4) == 0) {
            uint8_t count[4];
            if (!source.readAt(body, count, 4)) return false;
            factFrames = le32(count);
            haveFact = true;
        } else if (!haveData && std::memcmp(chunk, "data", 4) == 0) {
            info.dataOffset = body;
            info.dataLength = length;
            haveData = true;
        }
        // Chunks start at even offsets: one at 12 with 5 bytes has its body at 20, and the next
        // chunk starts at 26.
        at = body + length + (length & 1);
    }
    if (!haveFmt || !haveData || !checkFormat(fmt, fmtSize, &info)) return false;
    if (info.format == WAVE_FORMAT_PCM) {
        // An incomplete last frame is dropped: 10 bytes of 4-byte frames make 2.
        info.frames = info.dataLength / info.blockAlign;
    } else {
        info.frames = imaFramesIn(info, info.dataLength);
        // The last block is padded; the "fact" count says where the sound ends.
        if (haveFact && factFrames < info.frames) info.frames = factFrames;
    }
    *out = info;
    return true;
}

bool parseWave(const void* data, size_t size, WaveInfo* info) {
    // Null data counts as an empty image, which the parse refuses.
    MemorySource source(data, data ? size : 0);
    return parseWave(source, info);
}

// Counts whole blocks, then what a cut-off last block still yields. With mono blocks of 256 bytes
// and 505 frames, 600 bytes give 2 * 505 for the whole blocks and 1 + 84 / 4 * 8 = 169 for the
// remaining 88, so 1179.
uint32_t imaFramesIn(const WaveInfo& info, uint64_t bytes) {
    if (info.format != WAVE_FORMAT_IMA_ADPCM || info.blockAlign == 0) return 0;
    const uint32_t header = 4u * info.channels;
    const uint64_t rest = bytes % info.blockAlign;
    uint64_t frames = bytes / info.blockAlign * info.samplesPerBlock;
    if (rest >= header) frames += std::min<uint64_t>(info.samplesPerBlock, 1 + (rest - header) / header * 8);
    return uint32_t(std::min<uint64_t>(frames, UINT32_MAX));
}

// Answers the frames written, or -1 for a block it refuses. A block may be shorter than blockAlign
// but must contain its headers; out needs room for the smaller of maxFrames and samplesPerBlock,
// times the channels.
int32_t decodeImaBlock(const uint8_t* block, size_t bytes, const WaveInfo& info, int16_t* out, uint32_t maxFrames) {
    const uint32_t channels = info.channels;
    const uint32_t header = 4 * channels;
    if (channels < 1 || channels > 2 || bytes < header || bytes > info.blockAlign) return -1;
    ImaChannel state[2];
    for (uint32_t c = 0; c < channels; ++c) {
        state[c].predictor = int16_t(le16(block + 4 * c));
        state[c].index = block[4 * c + 2];
        // The index comes straight from the image, and a larger one would read past the step
        // table.
        if (state[c].index > 88) return -1;
    }
    const uint32_t groups = uint32_t((bytes - header) / header);
    const uint32_t frames = std::min<uint32_t>({maxFrames, info.samplesPerBlock, 1 + groups * 8});
    if (frames == 0) return 0;
    // The header's predictor is itself the first frame, which is why the groups below start at
    // frame 1.
    for (uint32_t c = 0; c < channels; ++c) out[c] = int16_t(state[c].predictor);
    // Each group carries four bytes (eight samples, low nibble first) of
    // every channel in turn.
    for (uint32_t g = 0; 1 + g * 8 < frames; ++g) {
        for (uint32_t c = 0; c < channels; ++c) {
            // In stereo, the second channel's bytes of group 1 start at 8 + (1 * 2 + 1) * 4 = 20.
            const uint8_t* p = block + header + (size_t(g) * channels + c) * 4;
            for (uint32_t k = 0; k < 8; ++k) {
                const uint32_t frame = 1 + g * 8 + k;
                if (frame >= frames) break;
                out[size_t(frame) * channels + c] = state[c].expand((p[k >> 1] >> ((k & 1) * 4)) & 0xF);
            }
        }
    }
    return int32_t(frames);
}

// On failure, out may keep the frames decoded before the bad read or block. Zero PCM frames
// succeed with an empty result.
bool decodeWaveData(ByteSource& source, const WaveInfo& info, std::vector<int16_t>* out) {
    out->clear();
    const uint32_t channels = info.channels;
    if (info.format == WAVE_FORMAT_PCM) {
        // Samples grow with the bytes actually read, in slices.
        const uint32_t perSlice = std::min<uint32_t>(65536, info.frames);
        std::vector<uint8_t> slice(size_t(perSlice) * info.blockAlign);
        out->reserve(size_t(info.frames) * channels);
        for (uint32_t done = 0; done < info.frames;) {
            const uint32_t n = std::min(perSlice, info.frames - done);
            if (!source.readAt(info.dataOffset + uint64_t(done) * info.blockAlign, slice.data(),
                               size_t(n) * info.blockAlign))
                return false;
            const size_t samples = size_t(n) * channels;
            if (info.bits == 8) {
                // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
                // becomes 32512.
                for (size_t i = 0; i < samples; ++i) out->push_back(int16_t((int32_t(slice[i]) - 128) * 256));
            } else {
                for (size_t i = 0; i < samples; ++i) out->push_back(int16_t(le16(&slice[2 * i])));
            }
            done += n;
        }
        return true;
    }
    if (info.format != WAVE_FORMAT_IMA_ADPCM) return false;
    std::vector<uint8_t> block(info.blockAlign);
    std::vector<int16_t> frames(size_t(info.samplesPerBlock) * channels);
    uint64_t at = 0;
    for (uint32_t done = 0; done < info.frames;) {
        // The last block may be short; at never passes dataLength, because it advances by no more
        // than what was left.
        const size_t bytes = size_t(std::min<uint64_t>(info.blockAlign, info.dataLength - at));
        if (bytes == 0 || !source.readAt(info.dataOffset + at, block.data(), bytes)) return false;
        // Passing the remaining count trims the padding of the last block when the frame count was
        // lowered from the "fact" chunk.
        const int32_t n = decodeImaBlock(block.data(), bytes, info, frames.data(), info.frames - done);
        if (n <= 0) return false;
        out->insert(out->end(), frames.begin(), frames.begin() + ptrdiff_t(n) * channels);
        done += uint32_t(n);
        at += bytes;
    }
    return true;
}

// Writes exactly 44 bytes, which out must have room for; the samples follow directly after.
void writePcmWaveHeader(uint8_t* out, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes) {
    const uint16_t blockAlign = uint16_t(channels * bits / 8);
    std::memcpy(out, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so 44 - 8 = 36 header bytes are added to the
    // data.
    put32(out + 4, 36 + dataBytes);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    put32(out + 16, 16);
    put16(out + 20, WAVE_FORMAT_PCM);
    put16(out + 22, channels);
    put32(out + 24, rate);
    put32(out + 28, rate * blockAlign);
    put16(out + 32, blockAlign);
    put16(out + 34, bits);
    std::memcpy(out + 36, "data", 4);
    put32(out + 40, dataBytes);
}

}  // namespace platform
