// The plot window's "test.txt": "Rect( x0, y0, x1, y1 )" records read until
// the first that does not match. The records read are whole: each has a
// text form of at least 13 characters, written back they read the same,
// and every kind of file serving the bytes gives the same records.
#include <string>
#include <vector>

#include "fuzz/support/fuzz_driver.h"
#include "morvane/file/buffered_file.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/file/text_stream.h"
#include "front/wgrapher.h"

namespace fuzz_rect_records {

namespace {

std::vector<Rect> readAll(File* file) {
    TIStream in(file, Stream::Attach::share);
    std::vector<Rect> records;
    const int32_t count = readRectRecords(in, records);
    FUZZ_CHECK(count == int32_t(records.size()));
    return records;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    // The bytes in an exactly sized block of their own, so any read past them shows.
    auto* ram = new RamFile;
    ram->open(data, int32_t(size));
    const std::vector<Rect> records = readAll(ram);
    FUZZ_CHECK(records.size() * 13 <= size);

    ram->seek(0);
    auto* buffered = new BufferedFile;
    FUZZ_CHECK(buffered->open(ram, 1 + int32_t(size % 7)));
    FUZZ_CHECK(readAll(buffered) == records);
    buffered->release();
    ram->release();

    auto* text = new StringFile(stringOf(std::string(reinterpret_cast<const char*>(data), size)));
    FUZZ_CHECK(readAll(text) == records);
    text->release();

    // Written back, the records read the same, and a record cut short is dropped.
    std::string written;
    for (const Rect& r : records)
        written += "Rect(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) +
                   ", " + std::to_string(r.bottom) + ")\n";
    auto* again = new StringFile(stringOf(written + "Rect(1, 2, 3"));
    FUZZ_CHECK(readAll(again) == records);
    again->release();
}

std::vector<std::string> seeds() {
    return {
        "Rect(1000, 1000, 1100, 1050)\nRect(1020, 1010, 1200, 1300)\nRect(-5, 0, 7, 9)\n",
        "Rect(1000, 1000, 1100, 1050)\nRect(1020, 1010)\nRect(1, 2, 3, 4)\n",
        " R e c t ( 1 , 2 , 3 , 4 ) \t\nR\ne\nc\nt\n(\n5\n,\n6\n,\n7\n,\n8\n)\n",
        "Rect(1, 2, 3, 4) Rect(4294967296, 0, 0, 0) Rect(2147483647, -2147483648, 99999999999999999999, 0)",
    };
}

}  // namespace fuzz_rect_records
