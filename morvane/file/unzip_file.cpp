/*
 * Inflates the raw deflate data of one zip member and serves it as a readable file. open()
 * remembers where the archive stands; read() fetches compressed input from there, inflates into
 * the caller's buffer and shows the bytes to a ZipMemberCheck. zlib's total_out doubles as the
 * file position, so a reset of the stream must either mean a return to 0 or put the total back.
 * seek() is built on read(), which keeps the check running through skipped bytes.
 */
#include "morvane/file/unzip_file.h"

#include <algorithm>
#include <zlib.h>

#include "morvane/core/log.h"
#include "morvane/file/ram_file.h"

namespace {
// Forward seeks decompress into this and drop the bytes.
uint8_t skipBuffer[65536];
}  // namespace

// The 64-bit arithmetic holds any 32-bit compressed size without overflow. Ten bytes give 10 *
// 1032 + 1024 = 11344.
uint64_t maxInflatedSize(uint64_t compressedBytes) { return compressedBytes * 1032 + 1024; }

ZipMemberCheck::ZipMemberCheck(uint32_t crc, uint32_t size, const String& archive, const String& member)
    : enabled_(true), expected_(crc), size_(size), archive_(archive), member_(member) {}

// next_ is where a gapless pass must go on. With size_ 100, reads of 60 bytes at 0 and 40 at 60
// bring it to 100 and the sums are compared; a read at 70 instead of 60 sets it to -1, and nothing
// is compared until a read at 0 starts over.
bool ZipMemberCheck::passed(int64_t position, const void* bytes, int32_t count) {
    if (!enabled_ || count < 0) return true;
    if (position == 0) {
        crc_ = uint32_t(crc32(0, nullptr, 0));
        next_ = 0;
    }
    if (position != next_) {
        next_ = -1;
        return true;
    }
    // A read of nothing at the end still ends the pass: an empty member
    // whose stored CRC-32 is not that of nothing is damaged too.
    if (count > 0) crc_ = uint32_t(crc32(crc_, static_cast<const Bytef*>(bytes), uInt(count)));
    next_ += count;
    if (next_ != int64_t(size_) || crc_ == expected_) return true;
    if (!warned_)
        MV_WARNING("Zip member %s in %s is damaged: its data does not match its CRC-32", member_.c_str(),
                   archive_.c_str());
    warned_ = true;
    return false;
}

void ZipMemberCheck::endedEarly(int64_t position) {
    if (warned_) return;
    warned_ = true;
    MV_WARNING("Zip member %s in %s ends after %lld of its %u bytes", member_.isEmpty() ? "?" : member_.c_str(),
               archive_.isEmpty() ? "?" : archive_.c_str(), static_cast<long long>(position), unsigned(size_));
}

UnzipFile::~UnzipFile() { close(); }

void UnzipFile::close() {
    if (stream_) {
        inflateEnd(stream_);
        delete stream_;
        stream_ = nullptr;
    }
    if (archive_) {
        archive_->release();
        archive_ = nullptr;
    }
    input_.clear();
    size_ = 0;
    compressedSize_ = 0;
    inputTaken_ = 0;
    dataStart_ = 0;
}

bool UnzipFile::open(File* archive, uint32_t uncompressedSize, int32_t bufferSize, uint32_t compressedSize,
                     const ZipMemberCheck& check) {
    uint8_t inMemory = inMemory_;
    close();
    inMemory_ = inMemory;
    if (!archive || bufferSize <= 0) return false;
    check_ = check;
    int32_t start = archive->tell();
    if (start < 0) return false;
    // The reference lasts until close(), which also drops it if inflateInit2 fails below.
    archive->addRef();
    archive_ = archive;
    size_ = uncompressedSize;
    compressedSize_ = compressedSize;
    dataStart_ = start;
    stream_ = new z_stream{};
    // Negative window bits make zlib expect raw deflate, without header or trailer.
    if (inflateInit2(stream_, -MAX_WBITS) != Z_OK) {
        delete stream_;
        stream_ = nullptr;
        return false;
    }
    if (!inMemory_) input_.resize(size_t(bufferSize));
    restartInput();
    return true;
}

// Points the input back at the start of the member's data.
void UnzipFile::restartInput() {
    inputTaken_ = 0;
    if (inMemory_) {
        auto* ram = static_cast<RamFile*>(archive_);
        int64_t left = int64_t(ram->size()) - dataStart_;
        // Keeps the input inside the memory: in an archive of 1000 bytes with data at 900, a
        // compressedSize_ of 300 is cut to 100.
        uint32_t span = uint32_t(std::clamp<int64_t>(left, 0, compressedSize_));
        stream_->next_in = const_cast<Bytef*>(ram->data() + dataStart_);
        stream_->avail_in = span;
    } else {
        stream_->next_in = input_.data();
        stream_->avail_in = 0;
    }
}

int32_t UnzipFile::read(void* buffer, int32_t count) {
    if (!stream_) return -1;
    if (count <= 0) return 0;
    // Never more than the member holds, whatever the data says.
    const uint64_t start = stream_->total_out;
    // At 90 of 100 bytes a request for 50 becomes 10. At the end it becomes 0: the loop is
    // skipped, but the check still sees the empty read.
    uint32_t left = size_ > start ? uint32_t(size_ - start) : 0;
    uint32_t want = std::min(uint32_t(count), left);
    stream_->next_out = static_cast<Bytef*>(buffer);
    stream_->avail_out = want;
    bool ended = false;  // the data can give nothing more
    while (stream_->avail_out > 0) {
        if (stream_->avail_in == 0 && !inMemory_ && inputTaken_ < compressedSize_) {
            // Members of one archive share its position: seek to our own.
            uint32_t chunk = std::min<uint32_t>(uint32_t(input_.size()), compressedSize_ - inputTaken_);
            int32_t got = archive_->seek(int32_t(int64_t(dataStart_) + inputTaken_)) < 0
                              ? -1
                              : archive_->read(input_.data(), int32_t(chunk));
            // A failed fetch leaves avail_in at 0; inflate then reports Z_BUF_ERROR once its held
            // output is gone, which ends the loop.
            if (got > 0) {
                inputTaken_ += uint32_t(got);
                stream_->next_in = input_.data();
                stream_->avail_in = uint32_t(got);
            }
        }
        // Even with every input byte taken, inflate may still hold output
        // (the rest of a long match): only its Z_BUF_ERROR says it has none.
        int r = inflate(stream_, Z_NO_FLUSH);
        if (r == Z_STREAM_END) {
            uLong in = stream_->total_in, out = stream_->total_out;
            // inflateReset zeroes both totals, but total_out is the position that tell() and the
            // next read() rely on.
            inflateReset(stream_);
            stream_->total_in = in;
            stream_->total_out = out;
            ended = true;
            break;
        }
        if (r == Z_DATA_ERROR) return -1;
        if (r != Z_OK) {
            ended = true;
            break;
        }
    }
    const int32_t produced = int32_t(want - stream_->avail_out);
    // A member whose data ends before its declared size is not whole.
    if (stream_->avail_out > 0 && ended && stream_->total_out < size_) {
        check_.endedEarly(int64_t(stream_->total_out));
        return -1;
    }
    if (!check_.passed(int64_t(start), buffer, produced)) return -1;
    return produced;
}

// A step back from 500 to 200 restarts at the member's first byte and inflates 200 bytes again. A
// target past the end, or a failing read, stops short and returns the position reached, not -1.
int32_t UnzipFile::seek(int32_t position) {
    if (!stream_ || position < 0) return -1;
    uint32_t target = uint32_t(position);
    if (target < stream_->total_out) {
        inflateReset(stream_);
        restartInput();
    }
    while (stream_->total_out < target) {
        uint32_t k = std::min<uint32_t>(target - uint32_t(stream_->total_out), sizeof skipBuffer);
        int32_t got = read(skipBuffer, int32_t(k));
        if (got < int32_t(k)) break;
    }
    return int32_t(stream_->total_out);
}

int32_t UnzipFile::tell() { return stream_ ? int32_t(stream_->total_out) : -1; }

bool UnzipFileRam::open(RamFile* archive, uint32_t uncompressedSize, uint32_t compressedSize,
                        const ZipMemberCheck& check) {
    // Set before the base open(), whose restartInput() then casts the archive to RamFile. No input
    // buffer is allocated in this mode, so 65536 only has to be above 0.
    inMemory_ = 1;
    return UnzipFile::open(archive, uncompressedSize, 65536, compressedSize, check);
}
