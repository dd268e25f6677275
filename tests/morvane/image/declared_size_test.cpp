// Readers of ZAR pictures, colour lists and sprites given files whose size
// is only declared: a member of a hand-made archive that says more than it
// holds, and a file that claims 2 GiB. The read fails, what it allocates
// stays small, and the member's shortfall is reported.
#include <gtest/gtest.h>

#include <functional>

#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"
#include "morvane/sprite/sprite_data.h"
#include "support/allocation_probe.h"
#include "support/declared_size_file.h"
#include "support/lying_archive.h"
#include "support/warning_capture.h"

namespace {

std::string recordBytes(const std::function<void(BOStream&)>& write) {
    auto* file = new StringFile;
    {
        BOStream out(file);
        write(out);
    }
    std::string bytes(file->str().c_str(), file->str().length());
    file->release();
    return bytes;
}

// A record whose count claims `count` items, followed by 40 bytes.
struct ReaderCase {
    const char* what;
    std::function<std::string(uint32_t count)> record;
    uint32_t hugeCount;  // as much as 2 GiB of bytes left would allow
    std::function<bool(BIStream&)> read;  // true when the reader took the record
    const char* refusal;                  // what it says of a count its file cannot hold
};

const std::string tail(40, '\x11');

const ReaderCase readers[] = {
    {"ZAR run data",
     [](uint32_t count) {
         return recordBytes([&](BOStream& out) {
             TagHeader("<zar>", 4).write(out);
             out << int32_t(4) << int32_t(4) << uint8_t(0) << count;
         }) + tail;
     },
     0x7FFFFF00u,
     [](BIStream& in) {
         RefPtr<ImageZAR> z(new ImageZAR);
         z->read(in);
         return !in.fail() && z->width() == 4;
     },
     "ZAR run data of 2147483392 bytes is longer than the 40 bytes left"},
    {"colour list",
     [](uint32_t count) { return recordBytes([&](BOStream& out) { out << count; }) + tail; },
     0x1FFFFF00u,
     [](BIStream& in) {
         RefPtr<Palette> p(new Palette);
         p->setColors({Color::red});
         p->read(in);
         // A failed list leaves the palette as it was.
         return !in.fail() || p->colors().size() != 1;
     },
     "Colour list of 536870656 entries is longer than its data"},
    {"sprite frames",
     [](uint32_t frames) {
         return recordBytes([&](BOStream& out) {
             TagHeader("<sprite>", Sprite::recordVersion).write(out);
             out << uint8_t(1) << uint8_t(1) << uint8_t(1) << int32_t(0) << int32_t(0) << int16_t(0) << uint8_t(0);
             out << uint32_t(0) << uint32_t(1);
             TagHeader("<spranim>", SpriteAnimation::recordVersion).write(out);
             // The largest set takes 4000 directions a frame; smaller ones one.
             out << uint32_t(0) << String("walk") << frames << uint32_t(frames == SpriteAnimation::maxFrames ? 4000 : 1);
         }) + tail;
     },
     SpriteAnimation::maxFrames,
     [](BIStream& in) {
         RefPtr<Sprite> s(new Sprite("s"));
         s->read(in);
         return !in.fail() || s->animationSetCount() != 0;
     },
     "Sprite file: 131072000 frame directions do not fit in the 40 bytes left"},
};

TEST(DeclaredSizes, ALyingArchiveMemberFailsTheReadWithAWarning) {
    for (const ReaderCase& c : readers) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.record(200);
        LyingArchive archive(bytes, uint32_t(bytes.size()) + 10000);
        File* member = archive.open();
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->size(), int32_t(bytes.size()) + 10000);
        WarningCapture warnings;
        AllocationProbe probe;
        BIStream in(member, Stream::Attach::adopt);
        EXPECT_FALSE(c.read(in));
        EXPECT_TRUE(in.fail());
        EXPECT_LT(probe.total(), size_t(4) << 20);
        EXPECT_TRUE(warnings.saw("member.bin in lying.zem ends after " + std::to_string(bytes.size()))) << warnings.text();
    }
}

TEST(DeclaredSizes, ASizeOfGigabytesIsNeverAnAllocation) {
    for (const ReaderCase& c : readers) {
        SCOPED_TRACE(c.what);
        WarningCapture quiet;
        AllocationProbe probe;
        BIStream in(new DeclaredSizeFile(c.record(c.hugeCount), 0x7FFFFFFF), Stream::Attach::adopt);
        bool took = true;
        EXPECT_NO_THROW(took = c.read(in));
        EXPECT_FALSE(took);
        EXPECT_TRUE(in.fail());
        EXPECT_LT(probe.total(), size_t(4) << 20);
    }
}

TEST(DeclaredSizes, CountsAFileCannotHoldAreRefusedWithAReason) {
    for (const ReaderCase& c : readers) {
        SCOPED_TRACE(c.what);
        WarningCapture warnings;
        auto* file = new StringFile;
        const std::string bytes = c.record(c.hugeCount);
        file->write(bytes.data(), int32_t(bytes.size()));
        file->seek(0);
        BIStream in(file, Stream::Attach::adopt);
        EXPECT_FALSE(c.read(in));
        EXPECT_TRUE(warnings.saw(c.refusal)) << warnings.text();
    }
}

}  // namespace
