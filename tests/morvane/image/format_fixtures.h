#pragma once
// Image files for the format tests, made at test time: PNG and JPEG through
// libpng and libjpeg themselves, BMP, PCX and TGA byte by byte as the usual
// image tools lay them out (including the variants the engine never writes:
// long BMP headers, RLE8, top-down rows, PCX padding pixels, TGA packets
// across rows). Also memory streams over exact-size buffers, so that a read
// past the data shows under the address sanitizer.
#include <png.h>

#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/image/color.h"

// A BIStream over a private copy of the bytes, allocated to their exact size.
class MemoryInput {
public:
    explicit MemoryInput(const std::string& bytes) : data_(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]) {
        std::memcpy(data_.get(), bytes.data(), bytes.size());
        auto* file = new RamFile;
        file->open(data_.get(), int32_t(bytes.size()));
        in_.init(file, Stream::Attach::adopt);
    }
    BIStream& in() { return in_; }

private:
    std::unique_ptr<uint8_t[]> data_;
    BIStream in_;
};

// A BOStream into a String; bytes() is what was written.
class MemoryOutput {
public:
    MemoryOutput() : file_(new StringFile) { out_.init(file_, Stream::Attach::share); }
    ~MemoryOutput() { file_->release(); }
    BOStream& out() { return out_; }
    std::string bytes() const { return std::string(file_->str().data(), file_->str().length()); }

private:
    StringFile* file_;
    BOStream out_;
};

inline void put16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
inline uint32_t get16(const std::string& s, size_t at) { return uint8_t(s[at]) | uint32_t(uint8_t(s[at + 1])) << 8; }
inline uint32_t get32(const std::string& s, size_t at) { return get16(s, at) | get16(s, at + 2) << 16; }

// A sample value that differs across the picture: channel c of pixel (x, y).
inline uint32_t sampleAt(int32_t x, int32_t y, int32_t c, int32_t depth) {
    const uint32_t v = uint32_t(x * 37 + y * 91 + c * 53 + (x * y) % 7);
    return depth >= 16 ? (v * 257 + uint32_t(c)) & 0xFFFF : v & ((1u << depth) - 1);
}

// ---------------------------------------------------------------- PNG

struct PngPicture {
    int32_t width = 5;
    int32_t height = 4;
    int colorType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlaced = false;
    int paletteSize = 256;  // palette images
};

inline int pngChannels(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    default: return 4;
    }
}

// The palette of palette PNGs: entry i.
inline Color pngPaletteColor(int i) { return Color{uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7 + 1), 255}; }

// Sample (x, y, c) of the picture a fixture describes, before any conversion.
inline uint32_t pngSample(const PngPicture& s, int32_t x, int32_t y, int32_t c) {
    uint32_t v = sampleAt(x, y, c, s.depth);
    if (s.colorType == PNG_COLOR_TYPE_PALETTE) v %= uint32_t(s.paletteSize);
    return v;
}

inline std::string makePng(const PngPicture& s) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::string();
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.depth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < s.paletteSize; ++i) {
            const Color c = pngPaletteColor(i);
            palette.push_back(png_color{c.r, c.g, c.b});
        }
        png_set_PLTE(png, info, palette.data(), s.paletteSize);
    }
    png_write_info(png, info);
    const int channels = pngChannels(s.colorType);
    const size_t rowBytes = (size_t(s.width) * channels * s.depth + 7) / 8;
    std::vector<std::vector<uint8_t>> rows(size_t(s.height), std::vector<uint8_t>(rowBytes, 0));
    std::vector<png_bytep> pointers;
    for (int32_t y = 0; y < s.height; ++y) {
        uint8_t* r = rows[size_t(y)].data();
        size_t bit = 0;
        for (int32_t x = 0; x < s.width; ++x) {
            for (int c = 0; c < channels; ++c, bit += size_t(s.depth)) {
                const uint32_t v = pngSample(s, x, y, c);
                if (s.depth == 16) {
                    r[bit / 8] = uint8_t(v >> 8);
                    r[bit / 8 + 1] = uint8_t(v);
                } else if (s.depth == 8) {
                    r[bit / 8] = uint8_t(v);
                } else {
                    r[bit / 8] |= uint8_t(v << (8 - s.depth - bit % 8));
                }
            }
        }
        pointers.push_back(r);
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---------------------------------------------------------------- JPEG

struct JpegPicture {
    int32_t width = 21;
    int32_t height = 13;
    int components = 3;
    bool progressive = false;
    int quality = 90;
};

// The source pixels of a JPEG fixture as red, green, blue (or grey) bytes:
// smooth enough that the library keeps them close.
inline std::vector<uint8_t> jpegSource(const JpegPicture& s) {
    std::vector<uint8_t> px;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
            for (int c = 0; c < s.components; ++c) px.push_back(uint8_t(x * 200 / s.width + c * 20 + y * 3));
    return px;
}

inline std::string makeJpeg(const JpegPicture& s) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(s.width);
    cinfo.image_height = JDIMENSION(s.height);
    cinfo.input_components = s.components;
    cinfo.in_color_space = s.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, s.quality, TRUE);
    if (s.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> px = jpegSource(s);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = px.data() + size_t(cinfo.next_scanline) * size_t(s.width) * size_t(s.components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    free(buffer);
    return out;
}

// libjpeg's own decoding of a file: red, green, blue bytes; false when the
// library reports an error.
struct JpegDecoded {
    int32_t width = 0;
    int32_t height = 0;
    int components = 0;
    std::vector<uint8_t> pixels;
};

struct JpegTestError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

inline bool decodeJpeg(const std::string& bytes, JpegDecoded& out) {
    jpeg_decompress_struct cinfo{};
    JpegTestError err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<JpegTestError*>(c->err)->jump, 1); };
    err.pub.output_message = [](j_common_ptr) {};
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    out.width = int32_t(cinfo.output_width);
    out.height = int32_t(cinfo.output_height);
    out.components = cinfo.output_components;
    out.pixels.assign(size_t(out.width) * size_t(out.height) * size_t(out.components), 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels.data() + size_t(cinfo.output_scanline) * size_t(out.width) * size_t(out.components);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    const bool clean = err.pub.num_warnings == 0;
    jpeg_destroy_decompress(&cinfo);
    return clean;
}

// ---------------------------------------------------------------- BMP

struct BmpPicture {
    int32_t width = 5;
    int32_t height = 3;
    uint16_t bitCount = 8;
    uint32_t headerSize = 40;  // 12 (OS/2), 40, 108 or 124
    bool topDown = false;
    bool rle8 = false;
    uint32_t colorsUsed = 0;   // 0: a full table of 256
    std::vector<uint8_t> indices;  // 8 bits: one per pixel, rows top first
    std::vector<Color> colors;     // 8 bits: the table
    std::vector<Color> pixels;     // 24 bits: rows top first
    std::string rleData;           // RLE8 data; made from the indices when empty
};

// RLE8 as encoders write it: runs of equal bytes, absolute runs of three or
// more distinct ones (padded to an even length), end of line after each row
// and end of bitmap.
inline std::string encodeRle8(const std::vector<uint8_t>& indices, int32_t width, int32_t height) {
    std::string out;
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint8_t* row = &indices[size_t(y) * size_t(width)];
        int32_t x = 0;
        while (x < width) {
            int32_t run = 1;
            while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
            if (run >= 2) {
                out += char(run);
                out += char(row[x]);
                x += run;
                continue;
            }
            int32_t lit = 1;
            while (x + lit < width && lit < 255 && (x + lit + 1 >= width || row[x + lit] != row[x + lit + 1])) ++lit;
            if (lit >= 3) {
                out += char(0);
                out += char(lit);
                out.append(reinterpret_cast<const char*>(row + x), size_t(lit));
                if (lit & 1) out += char(0);
                x += lit;
            } else {
                out += char(1);
                out += char(row[x]);
                ++x;
            }
        }
        out += char(0);
        out += char(0);
    }
    out += char(0);
    out += char(1);
    return out;
}

inline std::string makeBmp(const BmpPicture& s) {
    const bool os2 = s.headerSize == 12;
    const uint32_t tableEntries = s.bitCount == 8 ? (s.colorsUsed ? s.colorsUsed : 256) : 0;
    const uint32_t entryBytes = os2 ? 3 : 4;
    const uint32_t rowBytes = s.bitCount == 8 ? uint32_t(s.width) : 3 * uint32_t(s.width);
    const uint32_t padded = (rowBytes + 3) & ~3u;
    std::string pixels;
    if (s.rle8) {
        pixels = s.rleData.empty() ? encodeRle8(s.indices, s.width, s.height) : s.rleData;
    } else {
        for (int32_t i = 0; i < s.height; ++i) {
            const int32_t y = s.topDown ? i : s.height - 1 - i;
            std::string row;
            for (int32_t x = 0; x < s.width; ++x) {
                if (s.bitCount == 8) {
                    row += char(s.indices[size_t(y) * size_t(s.width) + size_t(x)]);
                } else {
                    const Color& c = s.pixels[size_t(y) * size_t(s.width) + size_t(x)];
                    row += char(c.b);
                    row += char(c.g);
                    row += char(c.r);
                }
            }
            row.resize(padded, '\0');
            pixels += row;
        }
    }
    const uint32_t offset = 14 + s.headerSize + tableEntries * entryBytes;
    std::string out = "BM";
    put32(out, offset + uint32_t(pixels.size()));
    put32(out, 0);
    put32(out, offset);
    put32(out, s.headerSize);
    if (os2) {
        put16(out, uint32_t(s.width));
        put16(out, uint32_t(s.height));
        put16(out, 1);
        put16(out, s.bitCount);
    } else {
        put32(out, uint32_t(s.width));
        put32(out, uint32_t(s.topDown ? -s.height : s.height));
        put16(out, 1);
        put16(out, s.bitCount);
        put32(out, s.rle8 ? 1 : 0);
        put32(out, uint32_t(pixels.size()));
        put32(out, 2835);
        put32(out, 2835);
        put32(out, s.colorsUsed);
        put32(out, 0);
        // The rest of a long header: masks, colour space, intent and so on,
        // filled with bytes that would show up as colours if read as a table.
        for (uint32_t i = 40; i < s.headerSize; ++i) out += char(0xA0 + i % 16);
    }
    for (uint32_t i = 0; i < tableEntries; ++i) {
        const Color c = i < s.colors.size() ? s.colors[i] : Color{};
        out += char(c.b);
        out += char(c.g);
        out += char(c.r);
        if (!os2) out += char(0);
    }
    return out + pixels;
}

// ---------------------------------------------------------------- PCX

// A PCX as paint programs write it: lines of an even number of bytes (an odd
// width carries one padding pixel, here 0), each run-length encoded as a
// whole, so the last run of a line may take in the padding.
inline std::string makePcx(int32_t width, int32_t height, const std::vector<uint8_t>& indices,
                           const std::vector<Color>& colors) {
    const int32_t lineBytes = width + (width & 1);
    std::string out(128, '\0');
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    auto set16 = [&](size_t at, uint32_t v) {
        out[at] = char(v & 0xFF);
        out[at + 1] = char(v >> 8);
    };
    set16(4, 2);  // x min and y min need not be 0
    set16(6, 1);
    set16(8, uint32_t(2 + width - 1));
    set16(10, uint32_t(1 + height - 1));
    set16(12, 72);
    set16(14, 72);
    out[65] = 1;
    set16(66, uint32_t(lineBytes));
    set16(68, 1);
    for (int32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> line(size_t(lineBytes), 0);
        std::memcpy(line.data(), &indices[size_t(y) * size_t(width)], size_t(width));
        for (int32_t x = 0; x < lineBytes;) {
            int32_t run = 1;
            while (x + run < lineBytes && run < 63 && line[size_t(x + run)] == line[size_t(x)]) ++run;
            if (run > 1 || line[size_t(x)] >= 0xC0) out += char(0xC0 | run);
            out += char(line[size_t(x)]);
            x += run;
        }
    }
    out += char(12);
    for (int i = 0; i < 256; ++i) {
        const Color c = size_t(i) < colors.size() ? colors[size_t(i)] : Color{};
        out += char(c.r);
        out += char(c.g);
        out += char(c.b);
    }
    return out;
}

// ---------------------------------------------------------------- TGA

struct TgaPicture {
    int32_t width = 5;
    int32_t height = 3;
    uint8_t depth = 32;
    bool rle = false;
    uint8_t descriptor = 0;  // 0x20 top row first, 0x10 right to left
    std::string id;
    std::vector<Color> pixels;  // rows top first, left to right
};

// Packets run on across row ends, as several writers do; runs of equal
// pixels become run packets, the rest raw packets.
inline std::string makeTga(const TgaPicture& s) {
    std::string out;
    out += char(s.id.size());
    out += char(0);
    out += char(s.rle ? 10 : 2);
    out.append(5, '\0');
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(s.width));
    put16(out, uint32_t(s.height));
    out += char(s.depth);
    out += char(s.descriptor);
    out += s.id;
    std::vector<Color> stored;
    for (int32_t k = 0; k < s.height; ++k) {
        const int32_t y = (s.descriptor & 0x20) ? k : s.height - 1 - k;
        for (int32_t i = 0; i < s.width; ++i) {
            const int32_t x = (s.descriptor & 0x10) ? s.width - 1 - i : i;
            stored.push_back(s.pixels[size_t(y) * size_t(s.width) + size_t(x)]);
        }
    }
    auto pixel = [&](const Color& c) {
        out += char(c.b);
        out += char(c.g);
        out += char(c.r);
        if (s.depth == 32) out += char(c.a);
    };
    if (!s.rle) {
        for (const Color& c : stored) pixel(c);
        return out;
    }
    for (size_t n = 0; n < stored.size();) {
        size_t run = 1;
        while (n + run < stored.size() && run < 128 && stored[n + run] == stored[n]) ++run;
        if (run >= 2) {
            out += char(0x80 | (run - 1));
            pixel(stored[n]);
            n += run;
            continue;
        }
        size_t raw = 1;
        while (n + raw < stored.size() && raw < 128 && !(n + raw + 1 < stored.size() && stored[n + raw] == stored[n + raw + 1]))
            ++raw;
        out += char(raw - 1);
        for (size_t j = 0; j < raw; ++j) pixel(stored[n + j]);
        n += raw;
    }
    return out;
}
