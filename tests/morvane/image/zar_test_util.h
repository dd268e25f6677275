#pragma once
// Fixtures of the ZAR tests: "<zar>" records assembled byte by byte, read
// back through the image's own reader, and a guard for the global blit state.
#include <cstdint>
#include <string>
#include <vector>

#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/image/image_zar.h"
#include "support/unsized_file.h"

namespace zar_test {

inline void putU32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}

// A record as a file holds it. palette null: hasPalette 0.
inline std::string record(int32_t version, int32_t width, int32_t height, const std::vector<Color>* palette,
                          uint8_t shadowIndex, const std::vector<uint8_t>& runs) {
    std::string s("<zar>");
    s.push_back('\0');
    s += std::to_string(version);
    s.push_back('\0');
    putU32(s, uint32_t(width));
    putU32(s, uint32_t(height));
    s.push_back(char(palette ? 1 : 0));
    if (palette) {
        putU32(s, uint32_t(palette->size()));
        for (const Color& c : *palette) s += {char(c.b), char(c.g), char(c.r), char(c.a)};
        if (version >= 4) s.push_back(char(shadowIndex));
    }
    putU32(s, uint32_t(runs.size()));
    s.append(runs.begin(), runs.end());
    return s;
}

// A file over the bytes (count 1): a RAM file, or one that cannot tell its size.
inline File* fileOver(const std::string& bytes, bool sized) {
    if (!sized) return new UnsizedFile(bytes);
    auto* ram = new RamFile();
    ram->open(bytes.data(), int32_t(bytes.size()));
    return ram;
}

// Reads one record from the bytes into `image`; true when the stream is
// still good afterwards.
inline bool readInto(ImageZAR* image, const std::string& bytes, bool sized = true) {
    BIStream in(fileOver(bytes, sized), Stream::Attach::adopt);
    image->read(in);
    return !in.fail();
}

// The image a record describes, or null when it does not read.
inline RefPtr<ImageZAR> fromRecord(const std::string& bytes, bool sized = true) {
    RefPtr<ImageZAR> image(new ImageZAR());
    if (!readInto(image.get(), bytes, sized)) return RefPtr<ImageZAR>();
    return image;
}

// The bytes of an image's record; *ok (if given) tells whether the stream
// stayed good.
inline std::string recordOf(ImageZAR* image, bool* ok = nullptr) {
    auto* file = new StringFile();
    BOStream out(file, Stream::Attach::share);
    image->write(out);
    if (ok) *ok = !out.fail();
    std::string bytes(file->str().data(), file->str().length());
    file->release();
    return bytes;
}

// Saves the global blit state and puts it back, so that tests never leak
// their settings into each other.
class BlitStateGuard {
public:
    BlitStateGuard()
        : alpha_(ZARBlit::alpha),
          alphaTest_(ZARBlit::alphaTest),
          threshold_(ZARBlit::alphaThreshold),
          stipple_(ZARBlit::stipple),
          parity_(ZARBlit::stippleParity),
          interlace_(ZARBlit::interlace),
          shade_(ZARBlit::shade),
          table_(ZARBlit::table) {
        for (int i = 0; i < 4; ++i) corners_[i] = ZARBlit::cornerColours[i];
        ZARBlit::resetState();
    }
    ~BlitStateGuard() {
        ZARBlit::alpha = alpha_;
        ZARBlit::alphaTest = alphaTest_;
        ZARBlit::alphaThreshold = threshold_;
        ZARBlit::stipple = stipple_;
        ZARBlit::stippleParity = parity_;
        ZARBlit::interlace = interlace_;
        ZARBlit::shade = shade_;
        ZARBlit::table = table_;
        for (int i = 0; i < 4; ++i) ZARBlit::cornerColours[i] = corners_[i];
    }

private:
    uint8_t alpha_;
    bool alphaTest_;
    uint8_t threshold_;
    bool stipple_, parity_, interlace_, shade_;
    const PaletteTable* table_;
    Color corners_[4];
};

// Every kernel set this processor runs, plainest first.
inline std::vector<ZARKernels> kernelSets() {
    const ZARKernels widest = setZARKernels(ZARKernels::avx2);
    std::vector<ZARKernels> sets;
    for (ZARKernels k : {ZARKernels::scalar, ZARKernels::sse2, ZARKernels::avx2})
        if (k <= widest) sets.push_back(k);
    return sets;
}

inline const char* kernelName(ZARKernels k) {
    return k == ZARKernels::scalar ? "scalar" : k == ZARKernels::sse2 ? "sse2" : "avx2";
}

// Draws through the given kernels for the life of the object, then through
// the widest again.
class KernelScope {
public:
    explicit KernelScope(ZARKernels k) { setZARKernels(k); }
    ~KernelScope() { setZARKernels(ZARKernels::avx2); }
    KernelScope(const KernelScope&) = delete;
    KernelScope& operator=(const KernelScope&) = delete;
};

}  // namespace zar_test
