#include "morvane/file/compress_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "morvane/core/log.h"
#include "morvane/file/adler32.h"
#include "morvane/file/unzip_file.h"

namespace {

void putLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

// --- CompressFile -----------------------------------------------------------

CompressFile::~CompressFile() { close(); }

bool CompressFile::open(File* target, int32_t bufferSize) {
    close();
    if (!target || bufferSize < 1) return false;
    auto* stream = new z_stream{};
    if (deflateInit2(stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete stream;
        return false;
    }
    const uint8_t placeholder[4] = {};
    int32_t start = -1;
    if (target->write(placeholder, 4) != 4 || (start = target->tell()) < 4) {
        deflateEnd(stream);
        delete stream;
        return false;
    }
    target->addRef();
    target_ = target;
    stream_ = stream;
    lookahead_ = -1;
    output_.assign(size_t(bufferSize), 0);
    stream_->next_out = output_.data();
    stream_->avail_out = uInt(bufferSize);
    bodyStart_ = start;
    count_ = 0;
    failed_ = false;
    return true;
}

int32_t CompressFile::close() {
    if (!target_) return 0;
    int32_t result = flush();
    deflateEnd(stream_);
    delete stream_;
    stream_ = nullptr;
    target_->release();
    target_ = nullptr;
    output_.clear();
    zeros_.clear();
    return result;
}

// Hands the produced bytes to the target and frees the whole buffer.
bool CompressFile::writeOutput() {
    const int32_t produced = int32_t(output_.size() - stream_->avail_out);
    if (produced > 0 && target_->write(output_.data(), produced) != produced) {
        failed_ = true;
        return false;
    }
    stream_->next_out = output_.data();
    stream_->avail_out = uInt(output_.size());
    return true;
}

int32_t CompressFile::write(const void* buffer, int32_t count) {
    if (!target_ || failed_) return -1;
    if (count <= 0) return 0;
    // Positions are 32-bit: a body cannot grow past them.
    if (int64_t(count_) + count > INT32_MAX) return -1;
    stream_->next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    stream_->avail_in = uInt(count);
    while (stream_->avail_in > 0) {
        if (stream_->avail_out == 0 && !writeOutput()) break;
        int r = deflate(stream_, Z_NO_FLUSH);
        if (r == Z_STREAM_END) break;
        if (r != Z_OK) {
            stream_->avail_in = 0;
            count_ = uint32_t(stream_->total_in);
            return -1;
        }
    }
    count_ = uint32_t(stream_->total_in);
    int32_t left = int32_t(stream_->avail_in);
    stream_->avail_in = 0;
    stream_->next_in = nullptr;
    return count - left;
}

int32_t CompressFile::flush() {
    if (!target_ || !stream_ || failed_) return -1;
    stream_->avail_in = 0;
    for (;;) {
        if (stream_->avail_out == 0 && !writeOutput()) return -1;
        const uInt before = stream_->avail_out;
        int r = deflate(stream_, Z_FINISH);
        if (r == Z_STREAM_END) break;
        // Z_OK means the buffer filled and more is to come.
        if (r == Z_OK && stream_->avail_out == 0) continue;
        // Nothing left to finish.
        if (r == Z_BUF_ERROR && stream_->avail_out == before) break;
        return -1;
    }
    if (!writeOutput()) return -1;
    count_ = uint32_t(stream_->total_in);

    // Patch the count in front of the body, then return to the end.
    uint8_t bytes[4];
    putLE32(bytes, count_);
    const int32_t end = target_->tell();
    if (end < 0 || target_->seek(bodyStart_ - 4) != bodyStart_ - 4 || target_->write(bytes, 4) != 4 ||
        target_->seek(end) != end)
        return -1;
    return target_->flush() == 0 ? 0 : -1;
}

int32_t CompressFile::seek(int32_t position) {
    if (!target_) return -1;
    int64_t gap = int64_t(position) - count_;
    if (gap < 0) return -1;
    if (gap > 0) {
        zeros_.assign(size_t(std::min<int64_t>(gap, int64_t(output_.size()))), 0);
        while (gap > 0) {
            int32_t piece = int32_t(std::min<int64_t>(gap, int64_t(zeros_.size())));
            if (write(zeros_.data(), piece) != piece) return -1;
            gap -= piece;
        }
    }
    return int32_t(count_);
}

bool writeCompressedBody(File* target, const void* data, int32_t size) {
    if (size < 0) return false;
    auto* file = new CompressFile;
    bool ok = file->open(target, UncompressFile::bodyBufferSize) && file->write(data, size) == size;
    ok = file->close() == 0 && ok;
    file->release();
    return ok;
}

// --- UncompressFile ---------------------------------------------------------

UncompressFile::~UncompressFile() { close(); }

bool UncompressFile::open(File* source, int32_t bufferSize) {
    close();
    if (!source || bufferSize < 1) return false;
    auto* stream = new z_stream{};
    // The check value is ours to compute (see inflateInto); zlib still
    // parses the header and consumes the trailer.
    if (inflateInit2(stream, 15) != Z_OK || inflateValidate(stream, 0) != Z_OK) {
        inflateEnd(stream);
        delete stream;
        return false;
    }
    uint8_t bytes[4];
    int32_t start = -1;
    if (source->readn(bytes, 4) != 4 || (start = source->tell()) < 0) {
        inflateEnd(stream);
        delete stream;
        return false;
    }
    const uint32_t declared =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    // The count is only a claim, and readers size buffers by size(): refuse
    // one that the bytes behind it could never expand to.
    const int32_t sourceSize = source->size();
    if (sourceSize > 0 && sourceSize >= start && declared > maxInflatedSize(uint64_t(sourceSize - start))) {
        MV_WARNING("Compressed body declares %u bytes, more than its %d bytes of data can hold", unsigned(declared),
                   int(sourceSize - start));
        inflateEnd(stream);
        delete stream;
        return false;
    }
    source->addRef();
    source_ = source;
    stream_ = stream;
    lookahead_ = -1;
    input_.assign(size_t(bufferSize), 0);
    output_.resize(size_t(outputBufferSize));
    dropHeld();
    stream_->next_in = input_.data();
    stream_->avail_in = 0;
    size_ = declared;
    bodyStart_ = start;
    corrupt_ = finished_ = false;
    check_ = 1;
    return true;
}

void UncompressFile::close() {
    if (!source_) return;
    inflateEnd(stream_);
    delete stream_;
    stream_ = nullptr;
    source_->release();
    source_ = nullptr;
    input_.clear();
    output_.clear();
    heldAt_ = heldEnd_ = nullptr;
}

int32_t UncompressFile::size() {
    if (!source_) return -1;
    return size_ > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(size_);
}

int32_t UncompressFile::tell() {
    return source_ ? int32_t(stream_->total_out - held()) : -1;
}

int32_t UncompressFile::inflateInto(uint8_t* to, int32_t count) {
    stream_->next_out = to;
    stream_->avail_out = uInt(count);
    while (stream_->avail_out > 0 && !finished_) {
        if (stream_->avail_in == 0) {
            keepInputTail();
            int32_t got = source_->read(input_.data(), int32_t(input_.size()));
            if (got > 0) stream_->avail_in = uInt(got);
        }
        // At the end of the source inflate may still hold output for this
        // read; it answers Z_BUF_ERROR once it has none.
        uint8_t* const from = stream_->next_out;
        int r = inflate(stream_, Z_NO_FLUSH);
        check_ = adler32Update(check_, from, size_t(stream_->next_out - from));
        if (r == Z_STREAM_END) {
            if (trailer() != check_) {
                corrupt_ = true;
                break;
            }
            check_ = 1;
            // Another stream may follow behind the same count; input left
            // over stays where it is for it.
            const uLong in = stream_->total_in, out = stream_->total_out;
            inflateReset(stream_);
            stream_->total_in = in;
            stream_->total_out = out;
            if (out >= size_) finished_ = true;
            continue;
        }
        if (r == Z_BUF_ERROR) {
            // The source has run dry. Data that ends before the declared
            // count is not a whole body: the read fails rather than look
            // like its end.
            if (stream_->total_out < size_) {
                MV_WARNING("Compressed body ends after %lu of its %u bytes", static_cast<unsigned long>(stream_->total_out),
                           unsigned(size_));
                corrupt_ = true;
            }
            break;
        }
        if (r != Z_OK) {
            corrupt_ = true;
            break;
        }
    }
    return count - int32_t(stream_->avail_out);
}

void UncompressFile::keepInputTail() {
    const size_t used = size_t(stream_->next_in - input_.data());
    if (used >= 4) {
        std::memcpy(inputTail_, stream_->next_in - 4, 4);
    } else if (used > 0) {
        std::memmove(inputTail_, inputTail_ + used, 4 - used);
        std::memcpy(inputTail_ + 4 - used, input_.data(), used);
    }
    // Counted once: a refill that brings nothing leaves nothing to count.
    stream_->next_in = input_.data();
}

uint32_t UncompressFile::trailer() const {
    // The stream's last four bytes, big-endian, end where inflate stopped
    // reading; the ones before this piece of input are in inputTail_.
    const size_t used = size_t(stream_->next_in - input_.data());
    uint8_t last[4];
    if (used >= 4) {
        std::memcpy(last, stream_->next_in - 4, 4);
    } else {
        std::memcpy(last, inputTail_ + used, 4 - used);
        std::memcpy(last + 4 - used, input_.data(), used);
    }
    return uint32_t(last[0]) << 24 | uint32_t(last[1]) << 16 | uint32_t(last[2]) << 8 | last[3];
}

bool UncompressFile::fill() {
    dropHeld();
    if (corrupt_) return false;
    // Positions are 32-bit: the body ends where they do.
    const uint64_t room = std::min<uint64_t>(output_.size(), uint64_t(INT32_MAX) - stream_->total_out);
    heldEnd_ = output_.data() + inflateInto(output_.data(), int32_t(room));
    return held() > 0;
}

int32_t UncompressFile::read(void* buffer, int32_t count) {
    // The common case of field reads: all of it held.
    if (count > 0 && uint32_t(count) <= held()) {
        std::memcpy(buffer, heldAt_, size_t(count));
        heldAt_ += count;
        return count;
    }
    if (!source_) return -1;
    if (count <= 0) return 0;
    count = int32_t(std::min<int64_t>(count, int64_t(INT32_MAX) - tell()));
    auto* to = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    for (;;) {
        const uint32_t take = std::min<uint32_t>(uint32_t(count - done), held());
        if (take) std::memcpy(to + done, heldAt_, take);
        heldAt_ += take;
        done += int32_t(take);
        if (done == count) return done;
        // The buffer is empty: what is left comes from inflating.
        if (corrupt_) return -1;
        if (count - done >= int32_t(output_.size())) {
            // Large reads skip the buffer, which then holds nothing.
            dropHeld();
            done += inflateInto(to + done, count - done);
            return corrupt_ ? -1 : done;
        }
        if (!fill()) return corrupt_ ? -1 : done;
    }
}

bool UncompressFile::reset() {
    if (!source_) return false;
    stream_->avail_in = 0;
    stream_->next_in = input_.data();
    inflateReset(stream_);
    dropHeld();
    corrupt_ = finished_ = false;
    check_ = 1;
    source_->dropLookahead();
    return source_->seek(bodyStart_) == bodyStart_;
}

void UncompressFile::skip(int32_t count) {
    while (count > 0) {
        if (held() == 0 && !fill()) break;
        const uint32_t take = std::min<uint32_t>(uint32_t(count), held());
        heldAt_ += take;
        count -= int32_t(take);
    }
}

int32_t UncompressFile::seek(int32_t position) {
    if (!source_ || position < 0) return -1;
    // Within what was inflated ahead, and still held: only the place moves.
    const int64_t first = int64_t(stream_->total_out) - (heldEnd_ - output_.data());
    if (position >= first && position <= int64_t(stream_->total_out)) {
        heldAt_ = output_.data() + (position - first);
        return position;
    }
    const int32_t at = tell();
    if (position < at) {
        if (!reset()) {
            corrupt_ = true;
            return -1;
        }
        skip(position);
    } else {
        skip(position - at);
    }
    return tell();
}

bool UncompressFile::readAll(String& out, uint32_t limit) {
    out = String();
    if (!source_) return false;
    // One byte beyond the limit tells an over-long body from one that fits.
    const int64_t cap = int64_t(std::min<uint32_t>(limit, INT32_MAX - 1)) + 1;
    // The text grows with what arrived, doubling from 64 KiB; the count is
    // only a claim and sizes nothing. Reads land in the room directly.
    constexpr int64_t firstRoom = 64 << 10;
    int64_t room = std::min(firstRoom, cap);
    int64_t have = 0;
    String data;
    for (;;) {
        data.reserve(uint32_t(room));
        const int32_t got = read(data.writableData() + have, int32_t(room - have));
        if (got < 0) return false;
        have += got;
        data.setLength(uint32_t(have));
        if (have > int64_t(limit)) return false;
        if (have < room) break;
        if (room == cap) return false;
        room = std::min(room * 2, cap);
    }
    // Whole means the last stream ended and the data matches its count: a
    // truncated or padded body is not taken for a complete one.
    if (!finished_ || uint64_t(have) != size_) return false;
    out = data;
    return true;
}
