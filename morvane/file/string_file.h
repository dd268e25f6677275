#pragma once
// StringFile: a growable String as a file. The String is shared
// copy-on-write; the first write makes it private to this file. The bytes
// from the position to the end are the held bytes of File, so the binary
// streams read them inline; every call that moves or writes sets them anew.
#include <cstdint>

#include "morvane/file/file.h"

class StringFile : public File {
public:
    explicit StringFile(const String& text = String()) : text_(text) { place(0); }

    String className() const override { return String("StringFile"); }

    // Any position from 0 up; a write past the end fills the gap with 0.
    int32_t seek(int32_t position) override;
    int32_t seekCur(int32_t delta) override;
    int32_t seekEnd(int32_t delta) override;
    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void* buffer, int32_t count) override;
    int32_t size() override { return int32_t(text_.length()); }
    int32_t tell() override { return heldAt_ ? int32_t(heldAt_ - bytes()) : position_; }

    const String& str() const { return text_; }

private:
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(text_.data()); }
    // Moves to the position: the held bytes run from it to the end, or are
    // empty past the end (where only position_ tells it).
    void place(int32_t position);

    String text_;
    int32_t position_ = 0;
};
