/*
 * Gives file tests an in-memory File that reads and writes at one shared position and logs the
 * size of each request. With a capacity set, writes are cut short or refused. Two helpers convert
 * between std::string and String by length, so zero bytes survive the trip.
 */
#pragma once
// Test doubles for the file family: an in-memory file that records each
// write it receives and can refuse bytes past a capacity, as a full disk does.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "morvane/file/file.h"

class RecordingFile : public File {
public:
    // capacity < 0: unlimited.
    explicit RecordingFile(int32_t capacity = -1) : capacity_(capacity) {}

    int32_t seek(int32_t p) override {
        if (p < 0) return -1;
        pos_ = p;
        return p;
    }
    int32_t read(void* buffer, int32_t n) override {
        reads.push_back(n);
        // After a seek past the end the difference is negative and is clamped to 0, so the read
        // reports the end.
        int32_t k = std::max<int32_t>(0, std::min<int32_t>(n, int32_t(data.size()) - pos_));
        if (k > 0) std::copy_n(data.data() + pos_, k, static_cast<char*>(buffer));
        pos_ += k;
        return k;
    }
    int32_t write(const void* buffer, int32_t n) override {
        writes.push_back(n);
        int32_t k = n;
        if (capacity_ >= 0) k = std::max<int32_t>(0, std::min<int32_t>(n, capacity_ - pos_));
        // A write that fits in part returns the smaller count: with capacity 10 at position 8,
        // five bytes give 2, and the next write gives -1.
        if (n > 0 && k == 0 && capacity_ >= 0) return -1;
        if (size_t(pos_ + k) > data.size()) data.resize(size_t(pos_ + k));
        std::copy_n(static_cast<const char*>(buffer), k, data.data() + pos_);
        pos_ += k;
        return k;
    }
    int32_t size() override { return int32_t(data.size()); }
    int32_t tell() override { return pos_; }

    std::string data;
    std::vector<int32_t> writes;
    std::vector<int32_t> reads;

private:
    int32_t capacity_;
    int32_t pos_ = 0;
};

inline std::string bytesOf(const String& s) { return std::string(s.data(), s.length()); }

inline String stringOf(const std::string& s) {
    String r;
    r.resize(uint32_t(s.size()), 0);
    if (!s.empty()) std::copy(s.begin(), s.end(), r.writableData());
    return r;
}
