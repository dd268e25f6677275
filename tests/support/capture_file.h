#pragma once
// A file that keeps everything written to it as text (reads fail), for the
// output of the debug log and the crash log.
#include <cstdint>
#include <string>

#include "morvane/file/file.h"

class CaptureFile : public File {
public:
    std::string text;
    int32_t read(void*, int32_t) override { return -1; }
    int32_t write(const void* b, int32_t n) override {
        text.append(static_cast<const char*>(b), size_t(n));
        return n;
    }
    int32_t size() override { return int32_t(text.size()); }
    int32_t tell() override { return int32_t(text.size()); }
};
