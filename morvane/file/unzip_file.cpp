#include "morvane/file/unzip_file.h"

#include <algorithm>
#include <zlib.h>

#include "morvane/file/ram_file.h"

namespace {
// Forward seeks decompress into this and drop the bytes.
uint8_t skipBuffer[65536];
}  // namespace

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

bool UnzipFile::open(File* archive, uint32_t uncompressedSize, int32_t bufferSize, uint32_t compressedSize) {
    uint8_t inMemory = inMemory_;
    close();
    inMemory_ = inMemory;
    if (!archive || bufferSize <= 0) return false;
    int32_t start = archive->tell();
    if (start < 0) return false;
    archive->addRef();
    archive_ = archive;
    size_ = uncompressedSize;
    compressedSize_ = compressedSize;
    dataStart_ = start;
    stream_ = new z_stream{};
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
    uint32_t left = size_ > stream_->total_out ? uint32_t(size_ - stream_->total_out) : 0;
    uint32_t want = std::min(uint32_t(count), left);
    stream_->next_out = static_cast<Bytef*>(buffer);
    stream_->avail_out = want;
    while (stream_->avail_out > 0) {
        if (stream_->avail_in == 0 && !inMemory_ && inputTaken_ < compressedSize_) {
            // Members of one archive share its position: seek to our own.
            uint32_t chunk = std::min<uint32_t>(uint32_t(input_.size()), compressedSize_ - inputTaken_);
            int32_t got = archive_->seek(int32_t(int64_t(dataStart_) + inputTaken_)) < 0
                              ? -1
                              : archive_->read(input_.data(), int32_t(chunk));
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
            inflateReset(stream_);
            stream_->total_in = in;
            stream_->total_out = out;
            break;
        }
        if (r == Z_DATA_ERROR) return -1;
        if (r != Z_OK) break;
    }
    return int32_t(want - stream_->avail_out);
}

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

bool UnzipFileRam::open(RamFile* archive, uint32_t uncompressedSize, uint32_t compressedSize) {
    inMemory_ = 1;
    return UnzipFile::open(archive, uncompressedSize, 65536, compressedSize);
}
