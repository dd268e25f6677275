#pragma once
// ZAR files: one "<zar>" run-length image record.
#include <cstring>

#include "morvane/format/format_manager.h"

class ZARFormat : public ImageFormatDevice {
public:
    String className() const override { return String("ZARFormat"); }
    // The record tag "<zar>" and its terminating NUL.
    bool matches(const uint8_t* header) const override { return std::memcmp(header, "<zar>", 6) == 0; }
    uint32_t headerSize() const override { return 6; }
    // An ImageZAR, or null when the record fails or holds no pixels.
    Image* read(BIStream& in) override;
    String extension() const override { return String("zar"); }
};
