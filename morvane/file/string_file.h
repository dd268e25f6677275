#pragma once
// StringFile: a growable String as a file. The String is shared
// copy-on-write; the first write makes it private to this file.
#include <cstdint>

#include "morvane/file/file.h"

class StringFile : public File {
public:
    explicit StringFile(const String& text = String()) : text_(text) {}

    String className() const override { return String("StringFile"); }

    // Any position from 0 up; a write past the end fills the gap with 0.
    int32_t seek(int32_t position) override;
    int32_t seekCur(int32_t delta) override;
    int32_t seekEnd(int32_t delta) override;
    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void* buffer, int32_t count) override;
    int32_t size() override { return int32_t(text_.length()); }
    int32_t tell() override { return position_; }

    const String& str() const { return text_; }

private:
    String text_;
    int32_t position_ = 0;
};
