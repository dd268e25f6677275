/*
 * Takes pictures of X windows, stores them as PNG files and compares them pixel by pixel within a
 * tolerance. A capture is converted to packed RGB, written to disk and then put in a short list of
 * recent pictures, so that a load of the same path soon after needs no decoding. Loading looks in
 * that list, then in the lasting one, and decodes the file last. Both lists share one mutex and
 * trust an entry while its file's size and change time still match. The comparisons work on
 * decoded pixels and touch neither the disk nor the lists.
 */
#include "support/x_picture.h"

#include <sys/stat.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <utility>

namespace x_picture {

namespace {

// Xlib's default handler ends the process on an error; a window that has
// gone (or is not viewable) is a failed picture, not a reason to end the test.
int errorCode = 0;
// Records the code for capture's message and returns, which lets Xlib carry on; the failed call
// then reports its failure to the caller.
int noteError(::Display*, XErrorEvent* e) {
    errorCode = e->error_code;
    return 0;
}

// The decoded pictures kept for the comparisons that follow them: a road
// compares each new picture with one or two taken shortly before, so a few
// of the latest are enough (each is some 1.5 to 2.5 MB). Each is kept with
// its file's size and time of change, as a test may write a picture again
// under its name (through ImageMagick, say): a file that changed is read
// again.
constexpr size_t keptPictures = 12;
// The pictures remembered (the data's, which a road compares with again and
// again: the title, the end picture) stay for the process's life.
struct Kept {
    std::string path;
    off_t size;
    struct timespec changed;
    std::shared_ptr<const Pixels> pixels;
};
// Guards both lists. Files are examined, read and decoded outside it, so a slow disk does not hold
// up other threads.
std::mutex keptMutex;
std::list<Kept> kept;
std::list<Kept> remembered;

bool fileState(const std::string& path, off_t* size, struct timespec* changed) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    *size = st.st_size;
    *changed = st.st_mtim;
    return true;
}

// The file's state is read here, so the file must already be written when this is called; one that
// cannot be examined is not kept. An older entry for the path is replaced, the new one goes to the
// front, and entries beyond the limit fall off the back.
void keep(std::list<Kept>& in, const std::string& path, std::shared_ptr<const Pixels> pixels, size_t most) {
    Kept entry{path, 0, {}, std::move(pixels)};
    if (!fileState(path, &entry.size, &entry.changed)) return;
    std::lock_guard<std::mutex> lock(keptMutex);
    in.remove_if([&](const Kept& k) { return k.path == path; });
    in.push_front(std::move(entry));
    while (in.size() > most) in.pop_back();
}

// Null means the path is not in this list or its file has changed since; a changed file's entry is
// dropped on the way. A hit moves to the front, so the entries dropped first by keep are those
// unused the longest.
std::shared_ptr<const Pixels> find(std::list<Kept>& in, const std::string& path) {
    off_t size = 0;
    struct timespec changed {};
    if (!fileState(path, &size, &changed)) return nullptr;
    std::lock_guard<std::mutex> lock(keptMutex);
    for (auto it = in.begin(); it != in.end(); ++it)
        if (it->path == path) {
            // Nanoseconds count too: a rewrite within the same second can leave the size and the
            // seconds unchanged.
            if (it->size != size || it->changed.tv_sec != changed.tv_sec || it->changed.tv_nsec != changed.tv_nsec) {
                in.erase(it);
                return nullptr;
            }
            in.splice(in.begin(), in, it);
            return in.front().pixels;
        }
    return nullptr;
}

// A channel's bits under the mask, scaled to 8 bits.
uint8_t channel(unsigned long pixel, unsigned long mask) {
    // Without a set bit the loop below would never find its shift.
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    // The field's largest value, which must map to 255. With mask 0xf800 the shift is 11 and top
    // is 31, so a field of 31 gives 255 and one of 16 gives 16 * 255 / 31 = 131.
    const unsigned long top = mask >> shift;
    return uint8_t(((pixel & mask) >> shift) * 255 / top);
}

void putU32(std::string& out, uint32_t v) {
    // PNG stores its numbers with the highest byte first, whatever the machine's own order.
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}
uint32_t getU32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
void putChunk(std::string& out, const char* type, const std::string& data) {
    putU32(out, uint32_t(data.size()));
    // Taken after the length is written, because the checksum covers the type and the data but not
    // the length.
    const size_t start = out.size();
    out.append(type, 4);
    out += data;
    putU32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), uInt(out.size() - start))));
}

const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Picks whichever of left, above and upper-left lies nearest to a + b - c, ties going to a, then
// b. For a = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and the result
// is 20.
uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The region clipped to the picture as ImageMagick crops it; false when
// nothing of it is left.
bool clip(const Pixels& p, Box& r) {
    // An origin outside the picture is refused, not moved; an overhang at the right or bottom is
    // cut. In a picture 100 wide, x = 90 with w = 20 leaves w = 10.
    if (r.x < 0 || r.y < 0 || r.w <= 0 || r.h <= 0 || r.x >= p.width || r.y >= p.height) return false;
    r.w = std::min(r.w, p.width - r.x);
    r.h = std::min(r.h, p.height - r.y);
    return true;
}

}  // namespace

bool capture(const std::string& display, const std::string& windowId, const std::string& path, std::string* error) {
    ::Display* x = XOpenDisplay(display.c_str());
    if (!x) {
        *error = "no X server at " + display;
        return false;
    }
    // The id is read as decimal; text that does not start with a number gives 0, which the test
    // below turns into a failed picture.
    const ::Window window = ::Window(std::strtoull(windowId.c_str(), nullptr, 10));
    errorCode = 0;
    const auto previous = XSetErrorHandler(noteError);
    XWindowAttributes attributes{};
    XImage* image = nullptr;
    if (window != 0 && XGetWindowAttributes(x, window, &attributes) && errorCode == 0 && attributes.width > 0 &&
        attributes.height > 0)
        image = XGetImage(x, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                          ZPixmap);
    // Waits until the server has handled the requests, so that an error of theirs still reaches
    // noteError and not the handler restored next.
    XSync(x, False);
    XSetErrorHandler(previous);
    auto pixels = std::make_shared<Pixels>();
    if (image) {
        pixels->width = image->width;
        pixels->height = image->height;
        pixels->rgb.resize(size_t(image->width) * size_t(image->height) * 3);
        uint8_t* out = pixels->rgb.data();
        // In this layout a pixel lies in memory as blue, green, red and an unused byte, so the
        // bytes can be copied in reverse order. Other layouts take the slower way through
        // XGetPixel and the masks.
        const bool fast = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                          image->red_mask == 0xff0000 && image->green_mask == 0xff00 && image->blue_mask == 0xff;
        for (int y = 0; y < image->height; ++y) {
            const auto* row = reinterpret_cast<const unsigned char*>(image->data + size_t(y) * size_t(image->bytes_per_line));
            for (int px = 0; px < image->width; ++px, out += 3) {
                if (fast) {
                    out[0] = row[px * 4 + 2], out[1] = row[px * 4 + 1], out[2] = row[px * 4];
                } else {
                    const unsigned long v = XGetPixel(image, px, y);
                    out[0] = channel(v, image->red_mask), out[1] = channel(v, image->green_mask),
                    out[2] = channel(v, image->blue_mask);
                }
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    if (!image) {
        *error = "the window " + windowId + " could not be read (X error " + std::to_string(errorCode) + ")";
        return false;
    }
    // The file must be written before keep, which reads its size and change time from the disk.
    if (!writePng(*pixels, path)) {
        *error = "could not write " + path;
        return false;
    }
    keep(kept, path, std::move(pixels), keptPictures);
    return true;
}

// A file that cannot be decoded is not recorded, so a later call tries it again.
std::shared_ptr<const Pixels> load(const std::string& path) {
    if (auto found = find(kept, path)) return found;
    if (auto found = find(remembered, path)) return found;
    std::shared_ptr<const Pixels> read = readPng(path);
    if (read) keep(kept, path, read, keptPictures);
    return read;
}

void remember(const std::string& path, std::shared_ptr<const Pixels> pixels) {
    // The largest size_t stands for no limit, so entries here are not pushed out by newer ones.
    if (pixels) keep(remembered, path, std::move(pixels), size_t(-1));
}


bool writePng(const Pixels& p, const std::string& path) {
    // The row copies below rely on exactly three bytes for each pixel.
    if (p.width <= 0 || p.height <= 0 || p.rgb.size() != size_t(p.width) * size_t(p.height) * 3) return false;
    // Each row behind its filter byte (none): zlib's fastest level packs a
    // screen of flat colours about as small as the adaptive filters would.
    const size_t rowBytes = size_t(p.width) * 3;
    std::string raw;
    raw.reserve((rowBytes + 1) * size_t(p.height));
    for (int32_t y = 0; y < p.height; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(p.rgb.data() + rowBytes * size_t(y)), rowBytes);
    }
    std::string packed(compressBound(uLong(raw.size())), '\0');
    // Holds the room available going in and the bytes used coming out; the string is then cut to
    // that.
    uLongf packedSize = uLongf(packed.size());
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), 1) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::string header;
    putU32(header, uint32_t(p.width));
    putU32(header, uint32_t(p.height));
    // 8 bits a channel, colour type 2 (RGB), then deflate, the standard filter set and no
    // interlacing, which readPng accepts.
    header += std::string{char(8), char(2), char(0), char(0), char(0)};
    std::string file(reinterpret_cast<const char*>(signature), sizeof signature);
    putChunk(file, "IHDR", header);
    putChunk(file, "IDAT", packed);
    putChunk(file, "IEND", std::string());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), std::streamsize(file.size()));
    // Flushing first makes a write that fails at that point count in the result.
    return bool(out.flush());
}

// Reads 8-bit RGB or RGBA without interlacing and answers null for anything else, damaged or cut
// short. The chunks are gathered first, then unpacked in one go, then unfiltered row by row.
std::shared_ptr<Pixels> readPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    if (file.size() < sizeof signature || std::memcmp(bytes, signature, sizeof signature) != 0) return nullptr;
    uint32_t width = 0, height = 0;
    int channels = 0;
    std::string packed;
    bool header = false, ended = false;
    for (size_t at = sizeof signature; !ended;) {
        // A chunk takes at least 12 bytes: length, type and checksum. A file that stops before its
        // IEND ends here. As at never passes the file's size, the subtractions cannot wrap.
        if (file.size() - at < 12) return nullptr;
        const uint32_t length = getU32(bytes + at);
        if (length > file.size() - at - 12) return nullptr;
        const std::string type(file, at + 4, 4);
        const unsigned char* data = bytes + at + 8;
        if (type == "IHDR") {
            if (length != 13) return nullptr;
            width = getU32(data), height = getU32(data + 4);
            // 8-bit RGB or RGBA, deflate, adaptive filters, not interlaced.
            if (data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[10] != 0 || data[11] != 0 || data[12] != 0)
                return nullptr;
            channels = data[9] == 2 ? 3 : 4;
            header = true;
        } else if (type == "IDAT") {
            // The compressed stream may be split over several IDAT chunks and unpacks only when
            // joined in order.
            packed.append(reinterpret_cast<const char*>(data), length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += size_t(length) + 12;
    }
    // The upper bound limits the buffer below: 16384 x 16384 in RGBA needs (65536 + 1) * 16384
    // bytes, about 1 GB.
    if (!header || width == 0 || height == 0 || width > 16384 || height > 16384) return nullptr;
    const size_t rowBytes = size_t(width) * size_t(channels);
    // Sized exactly, one filter byte ahead of each row; data that unpacks to more or less than
    // this is refused.
    std::string raw((rowBytes + 1) * height, '\0');
    uLongf rawSize = uLongf(raw.size());
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(packed.data()),
                   uLong(packed.size())) != Z_OK ||
        rawSize != raw.size())
        return nullptr;
    auto out = std::make_shared<Pixels>();
    out->width = int32_t(width), out->height = int32_t(height);
    out->rgb.resize(size_t(width) * height * 3);
    // The row above the first one counts as zeros, which the filters that look upwards need.
    std::vector<uint8_t> previous(rowBytes, 0), row(rowBytes);
    for (uint32_t y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const uint8_t*>(raw.data()) + (rowBytes + 1) * y;
        const uint8_t filter = line[0];
        for (size_t i = 0; i < rowBytes; ++i) {
            // Left, above and upper-left are the same channel of the neighbouring pixels, already
            // unfiltered, hence the step of a whole pixel; left of the first pixel they are 0.
            const int a = i >= size_t(channels) ? row[i - size_t(channels)] : 0, b = previous[i],
                      c = i >= size_t(channels) ? previous[i - size_t(channels)] : 0;
            const uint8_t v = line[1 + i];
            switch (filter) {
                case 0: row[i] = v; break;
                // Sums wrap at 256 by design of the format: 250 + 10 is stored as 4.
                case 1: row[i] = uint8_t(v + a); break;
                case 2: row[i] = uint8_t(v + b); break;
                case 3: row[i] = uint8_t(v + (a + b) / 2); break;
                case 4: row[i] = uint8_t(v + paeth(a, b, c)); break;
                default: return nullptr;
            }
        }
        // Three bytes are taken from each pixel, which drops the alpha of an RGBA picture.
        uint8_t* dst = out->rgb.data() + size_t(width) * 3 * y;
        for (uint32_t px = 0; px < width; ++px)
            std::memcpy(dst + px * 3, row.data() + size_t(px) * size_t(channels), 3);
        // The finished row becomes the one above; the other buffer is wholly overwritten in the
        // next round.
        std::swap(previous, row);
    }
    return out;
}

bool differ(const uint8_t* a, const uint8_t* b, double fuzzPercent) {
    // compare scales the fuzz to its 16-bit channels (a byte times 257).
    const double limit = fuzzPercent / 100.0 * 65535.0;
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(a[c]) - int(b[c])) * 257.0 > limit) return true;
    return false;
}

// Pixels are paired by their offset within the two regions. The answer is -1 when a region has
// nothing in its picture or the clipped sizes are unequal, so callers must tell that from a count.
int64_t differing(const Pixels& a, const Box& ra, const Pixels& b, const Box& rb, double fuzzPercent) {
    Box ca = ra, cb = rb;
    if (!clip(a, ca) || !clip(b, cb) || ca.w != cb.w || ca.h != cb.h) return -1;
    int64_t count = 0;
    for (int32_t y = 0; y < ca.h; ++y)
        for (int32_t x = 0; x < ca.w; ++x)
            count += differ(a.at(ca.x + x, ca.y + y), b.at(cb.x + x, cb.y + y), fuzzPercent);
    return count;
}

// Gives the smallest box around the differing pixels as width x height + left + top, an empty
// string when none differ, and "error" for pictures of unequal size. Differences at (3, 4) and (7,
// 5) give "5x2+3+4".
std::string differenceBox(const Pixels& a, const Pixels& b, double fuzzPercent) {
    if (a.width != b.width || a.height != b.height) return "error";
    // The edges start inside out, so the first differing pixel sets all four, and right stays -1
    // when there is none.
    int32_t left = a.width, top = a.height, right = -1, bottom = -1;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            if (differ(a.at(x, y), b.at(x, y), fuzzPercent)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return std::string();
    return std::to_string(right - left + 1) + "x" + std::to_string(bottom - top + 1) + "+" + std::to_string(left) +
           "+" + std::to_string(top);
}

}  // namespace x_picture
