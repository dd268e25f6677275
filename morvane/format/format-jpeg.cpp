/*
 * Reads and writes JPEG pictures through libjpeg, with its own error handlers, stream source and
 * stream destination plugged into the library. JpegFormat::read() and write() each fill a record
 * in their own frame and hand it to decode() or encode(), which set a recovery point and then make
 * the library calls. A fatal library error jumps back to that point and turns into a false result.
 * The caller then does the clean-up for success and failure alike, so whatever needs releasing
 * must be stored in the record as soon as it exists.
 */
#include "morvane/format/format-jpeg.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstring>

#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/gui/status.h"
#include "morvane/image/image_24.h"
#include "morvane/string/heap.h"

namespace {

constexpr int32_t inputBufferBytes = 4096;
constexpr int32_t outputBufferBytes = 10240;
// A JPEG cannot hold more pixels than this per byte of its data (one
// Huffman bit per block of the least sampled component); a header that
// promises more is refused before anything is allocated.
constexpr uint64_t maxPixelsPerByte = 2048;

// The library's error manager, with a recovery point so that no error ends
// the program, and the first warning kept for the report.
struct ErrorManager {
    // Must stay the first member: the library knows only this part, and the handlers cast its
    // address back to the whole ErrorManager.
    jpeg_error_mgr pub;
    jmp_buf recovery;
    char message[JMSG_LENGTH_MAX];
};

void onErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    // The library expects error_exit not to return, so control goes back to the setjmp in decode()
    // or encode(). The text is formatted before the jump, while the error's parameters are at
    // hand.
    longjmp(err->recovery, 1);
}

// Counts warnings (any warning fails a read) and drops trace messages; the
// library prints nothing.
void onEmitMessage(j_common_ptr cinfo, int level) {
    // Level -1 is a warning; 0 and above are trace messages.
    if (level >= 0) return;
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    // Only the first warning's text is kept, later ones just raise the count. A fatal error still
    // overwrites the text through onErrorExit().
    if (err->pub.num_warnings++ == 0) (*cinfo->err->format_message)(cinfo, err->message);
}

void setUpErrors(ErrorManager& err) {
    // Fills in every default, format_message among them, so it has to run before the two handlers
    // are replaced.
    jpeg_std_error(&err.pub);
    err.pub.error_exit = onErrorExit;
    err.pub.emit_message = onEmitMessage;
    err.message[0] = 0;
}

// The stream source: 4096 bytes at a time; at the end of the data a fake
// end-of-image marker after a "premature end" warning.
struct StreamSource {
    jpeg_source_mgr pub;
    BIStream* stream;
    JOCTET* buffer;
    // True until the first block is delivered; tells an empty input, which is an error, from one
    // that ends early, which is a warning.
    boolean startOfFile;
};

void initSource(j_decompress_ptr cinfo) { reinterpret_cast<StreamSource*>(cinfo->src)->startOfFile = TRUE; }

boolean fillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
    int32_t got = 0;
    if (!src->stream->fail()) {
        src->stream->read(src->buffer, inputBufferBytes);
        // A short last block is still passed on; the end is acted on only when a call gets
        // nothing.
        got = src->stream->gcount();
    }
    if (got <= 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // With this marker the decoder finishes the picture instead of asking for data forever.
        // The warning just raised makes JpegFormat::read() reject the result.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = size_t(got);
    src->startOfFile = FALSE;
    // TRUE means data is ready; FALSE would tell the library to suspend.
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
    size_t n = size_t(count);
    // Skips may reach past the buffer. With 100 bytes buffered, a skip of 10000 leaves 9900, then
    // 5804, then 1708 after three refills of 4096, and ends inside the third block. Past the end
    // of the data each refill still gives two bytes, so the loop ends.
    while (n > src->pub.bytes_in_buffer) {
        n -= src->pub.bytes_in_buffer;
        fillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= n;
}

void termSource(j_decompress_ptr) {}

void useStreamSource(j_decompress_ptr cinfo, BIStream* stream) {
    // Both blocks come from the permanent pool, so they live until jpeg_destroy_decompress() and
    // are not freed separately.
    if (!cinfo->src) {
        cinfo->src = static_cast<jpeg_source_mgr*>(
            (*cinfo->mem->alloc_small)(j_common_ptr(cinfo), JPOOL_PERMANENT, sizeof(StreamSource)));
        reinterpret_cast<StreamSource*>(cinfo->src)->buffer = static_cast<JOCTET*>(
            (*cinfo->mem->alloc_small)(j_common_ptr(cinfo), JPOOL_PERMANENT, inputBufferBytes));
    }
    auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
    src->pub.init_source = initSource;
    src->pub.fill_input_buffer = fillInputBuffer;
    src->pub.skip_input_data = skipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = termSource;
    // An empty buffer makes the library call fillInputBuffer() when it first needs a byte.
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    src->stream = stream;
}

// The stream destination: 10240 bytes at a time.
struct StreamDestination {
    jpeg_destination_mgr pub;
    JOCTET* buffer;
    BOStream* stream;
};

void initDestination(j_compress_ptr) {}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
    // Writes the whole buffer whatever free_in_buffer says: the library calls this when the buffer
    // is full and expects all of it to go out.
    dest->stream->write(dest->buffer, outputBufferBytes);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = outputBufferBytes;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
    // The last, partly filled block: with 10000 bytes free, 240 are written.
    const size_t used = outputBufferBytes - dest->pub.free_in_buffer;
    if (used > 0) dest->stream->write(dest->buffer, int32_t(used));
}

void useStreamDestination(j_compress_ptr cinfo, BOStream* stream) {
    auto* dest = static_cast<StreamDestination*>(
        (*cinfo->mem->alloc_small)(j_common_ptr(cinfo), JPOOL_PERMANENT, sizeof(StreamDestination)));
    dest->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(j_common_ptr(cinfo), JPOOL_PERMANENT, outputBufferBytes));
    dest->stream = stream;
    dest->pub.init_destination = initDestination;
    dest->pub.empty_output_buffer = emptyOutputBuffer;
    dest->pub.term_destination = termDestination;
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = outputBufferBytes;
    cinfo->dest = &dest->pub;
}

// Everything a read owns, kept in the caller's frame so that it is intact
// when the error handler jumps back into decode().
struct JpegReader {
    // Zeroed, so that jpeg_destroy_decompress() finds no memory manager to tear down if creation
    // itself fails.
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    BIStream* in = nullptr;
    Image24* image = nullptr;
    // Tells read() whether an endAccess() is owed.
    bool locked = false;
};

bool decode(JpegReader& r) {
    // Returns 0 when set and 1 after an error. It must come before the first library call, since
    // any of them can jump here.
    if (setjmp(r.err.recovery)) return false;
    jpeg_create_decompress(&r.cinfo);
    useStreamSource(&r.cinfo, r.in);
    jpeg_read_header(&r.cinfo, TRUE);
    // Greyscale and four-component pictures are not read.
    if (r.cinfo.num_components != 3) return false;
    const uint64_t pixels = uint64_t(r.cinfo.image_width) * r.cinfo.image_height;
    const int64_t left = r.in->bytesLeft();
    // The source has already taken a block from the stream, so one block is added to what is left.
    // With nothing left the limit is 4096 * 2048 = 8388608 pixels, which refuses 4000 x 3000. A
    // negative count skips the check.
    if (left >= 0 && pixels > (uint64_t(left) + inputBufferBytes) * maxPixelsPerByte) {
        std::snprintf(r.err.message, sizeof r.err.message, "image larger than its data");
        return false;
    }
    // Scanlines come out blue, green, red, as the image keeps its pixels.
    r.cinfo.out_color_space = JCS_EXT_BGR;
    r.image = Image24::create(Size{int32_t(r.cinfo.image_width), int32_t(r.cinfo.image_height)});
    if (!r.image) {
        std::snprintf(r.err.message, sizeof r.err.message, "cannot make a %u x %u image",
                      unsigned(r.cinfo.image_width), unsigned(r.cinfo.image_height));
        return false;
    }
    jpeg_start_decompress(&r.cinfo);
    // Scanlines are decoded straight into the image's rows, so the output must have exactly the
    // image's size and three bytes per pixel.
    if (r.cinfo.output_components != 3 || r.cinfo.output_width != r.cinfo.image_width ||
        r.cinfo.output_height != r.cinfo.image_height)
        ERREXIT(&r.cinfo, JERR_BAD_LENGTH);
    r.locked = r.image->beginAccess();
    if (!r.locked) return false;
    while (r.cinfo.output_scanline < r.cinfo.output_height) {
        // The library advances output_scanline itself, which moves the loop on to the next row.
        JSAMPROW row = r.image->row(int32_t(r.cinfo.output_scanline));
        jpeg_read_scanlines(&r.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&r.cinfo);
    return true;
}

struct JpegWriter {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    BOStream* out = nullptr;
    Image* image = nullptr;
    Status* progress = nullptr;
    int32_t quality = 0;
    // Held here rather than in encode(), so that write() can free it after an error jump.
    JSAMPLE* row = nullptr;
};

bool encode(JpegWriter& w) {
    if (setjmp(w.err.recovery)) return false;
    jpeg_create_compress(&w.cinfo);
    useStreamDestination(&w.cinfo, w.out);
    const int32_t width = w.image->width();
    const int32_t height = w.image->height();
    w.cinfo.image_width = JDIMENSION(width);
    w.cinfo.image_height = JDIMENSION(height);
    w.cinfo.input_components = 3;
    w.cinfo.in_color_space = JCS_EXT_BGR;
    // Derives its settings from the input colour space, so it follows that assignment and precedes
    // the quality, which it would reset.
    jpeg_set_defaults(&w.cinfo);
    // TRUE limits the quantisation values to 255, as baseline JPEG requires.
    jpeg_set_quality(&w.cinfo, w.quality, TRUE);
    jpeg_start_compress(&w.cinfo, TRUE);
    w.row = static_cast<JSAMPLE*>(memoryAlloc(3 * size_t(width)));
    if (!w.row) ERREXIT(&w.cinfo, JERR_OUT_OF_MEMORY);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            Color c;
            w.image->readPixel(&c, Point{x, y});
            w.row[3 * x] = c.b;
            w.row[3 * x + 1] = c.g;
            w.row[3 * x + 2] = c.r;
        }
        JSAMPROW rows[1] = {w.row};
        jpeg_write_scanlines(&w.cinfo, rows, 1);
        // next_scanline already counts the row just written, so the last report is height of
        // height.
        if (w.progress) w.progress->setProgress(int32_t(w.cinfo.next_scanline), height);
    }
    // Flushes the remaining data and calls termDestination(); without it the file has no end.
    jpeg_finish_compress(&w.cinfo);
    return true;
}

}  // namespace

bool JpegFormat::matches(const uint8_t* h) const {
    // Bytes 4 and 5 hold the segment length, which varies, and are not compared. The last byte
    // looked at is h[9], hence a headerSize() of 10.
    return h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF && h[3] == 0xE0 && std::memcmp(h + 6, "JFIF", 4) == 0;
}

Image* JpegFormat::read(BIStream& in) {
    JpegReader r;
    setUpErrors(r.err);
    r.cinfo.err = &r.err.pub;
    r.in = &in;
    bool ok = decode(r);
    // Also frees the stream source and its buffer. It runs on every path, since decode() leaves
    // the library object open.
    jpeg_destroy_decompress(&r.cinfo);
    if (r.locked) r.image->endAccess();
    // A warning (a truncated file among them) fails the read as well.
    if (ok && r.err.pub.num_warnings > 0) ok = false;
    if (!ok) {
        // The message is empty when decode() refused the number of components, so that case stays
        // silent.
        if (r.err.message[0]) MV_WARNING("JpegFormat: cannot read jpeg file: %s", r.err.message);
        if (r.image) r.image->release();
        return nullptr;
    }
    return r.image;
}

int32_t JpegFormat::write(Image* image, BOStream& out, int32_t quality, Status* progress) {
    if (!image) return 0;
    PixelAccess access(image);
    if (!access) {
        MV_WARNING("JpegFormat: cannot lock the image");
        return 0;
    }
    const int32_t start = out.tell();
    JpegWriter w;
    setUpErrors(w.err);
    w.cinfo.err = &w.err.pub;
    w.out = &out;
    w.image = image;
    w.progress = progress;
    w.quality = quality < 0 ? 0 : quality > 100 ? 100 : quality;
    const bool ok = encode(w);
    jpeg_destroy_compress(&w.cinfo);
    memoryFree(w.row);
    if (!ok) {
        MV_WARNING("JpegFormat: cannot write jpeg file: %s", w.err.message);
        return 0;
    }
    // The destination callbacks do not look at the stream's state; a failed write shows up only
    // here.
    if (out.fail()) {
        MV_WARNING("JpegFormat: cannot write jpeg file: output failed");
        return 0;
    }
    return out.tell() - start;
}
