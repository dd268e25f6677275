#pragma once
// RIFF WAVE files for the sound library stand-in: the header parser, the PCM
// (8-bit unsigned, 16-bit signed) and IMA ADPCM (format tag 0x11) decoders,
// and the writer of the 16-bit PCM images that the decompression calls hand
// back.
//
// Sound files are outside input. The parser reads through a ByteSource, so
// the same checks serve a file image in memory and a file streamed from
// disk, and every offset it derives is checked against the source's size
// before use: a chunk that runs past its container, a format field outside
// what the decoders take or an ADPCM block with a bad step index refuses the
// file instead of being trusted.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

constexpr uint16_t WAVE_FORMAT_PCM = 0x0001;
constexpr uint16_t WAVE_FORMAT_IMA_ADPCM = 0x0011;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// Sample rates the decoders accept, in frames per second.
constexpr uint32_t minWaveRate = 1000;
constexpr uint32_t maxWaveRate = 192000;

// Random access to the bytes of a file.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // False unless all n bytes at offset were read.
    virtual bool readAt(uint64_t offset, void* out, size_t n) = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    uint64_t size() const override { return size_; }
    bool readAt(uint64_t offset, void* out, size_t n) override;

private:
    const uint8_t* data_;
    size_t size_;
};

// What a well-formed header says, after the checks.
struct WaveInfo {
    uint16_t format = 0;  // WAVE_FORMAT_PCM or WAVE_FORMAT_IMA_ADPCM (extensible PCM reads as PCM)
    uint16_t channels = 0;  // 1 or 2
    uint32_t rate = 0;
    uint16_t bits = 0;        // 8 or 16 for PCM, 4 for ADPCM
    uint16_t blockAlign = 0;  // bytes of one PCM frame or one ADPCM block
    uint16_t samplesPerBlock = 0;  // ADPCM frames in a whole block
    uint64_t dataOffset = 0;  // the sample data, inside the source
    uint32_t dataLength = 0;
    uint32_t frames = 0;      // frames the data holds (ADPCM: cut to the "fact" count)
};

// The format fields are ones the decoders take: PCM 8 or 16 bits, or IMA
// ADPCM blocks of whole four-byte groups with at most as many frames as
// they hold; 1 or 2 channels; a rate within the limits.
bool isDecodableWave(const WaveInfo& info);

// Parses the RIFF header and the "fmt ", "fact" and "data" chunks.
bool parseWave(ByteSource& source, WaveInfo* info);
bool parseWave(const void* data, size_t size, WaveInfo* info);

// Frames that `bytes` bytes of ADPCM data make in blocks of this format
// (a trailing part block decodes as far as its whole nibble groups go).
uint32_t imaFramesIn(const WaveInfo& info, uint64_t bytes);

// Decodes one ADPCM block of `bytes` bytes (at most blockAlign) into at most
// maxFrames interleaved frames; the number decoded, or -1 for a bad block.
int32_t decodeImaBlock(const uint8_t* block, size_t bytes, const WaveInfo& info, int16_t* out, uint32_t maxFrames);

// Whole data of a parsed image as interleaved 16-bit frames (info.frames of
// them). 8-bit samples become (s - 128) * 256.
bool decodeWaveData(ByteSource& source, const WaveInfo& info, std::vector<int16_t>* out);

// The 44-byte header of a 16-bit PCM image holding `dataBytes` bytes of
// samples: RIFF, "fmt " (16 bytes) and the "data" chunk header.
constexpr size_t pcmWaveHeaderSize = 44;
void writePcmWaveHeader(uint8_t* out, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes);

}  // namespace platform
