#pragma once
// Shared moves of the record drivers: write a record into bytes, and read
// the same bytes through a sized and an unsized file, which must agree.
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_driver.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"

namespace fuzz_records {

// The bytes write puts into a fresh stream.
template <class Write>
std::string written(Write write) {
    auto* file = new StringFile;
    BOStream out(file, Stream::Attach::adopt);
    write(out);
    return contents(file);
}

// read(stream, k) through a sized file (k 0, checked to stay within the
// bytes) and an unsized one (k 1); both answers must agree.
template <class Read>
auto readBoth(const uint8_t* data, size_t size, Read read) {
    auto* file = new RamFile;
    file->open(data, int32_t(size));
    BIStream in(file, Stream::Attach::adopt);
    const auto sized = read(in, 0);
    FUZZ_CHECK(file->tell() >= 0 && size_t(file->tell()) <= size);
    BIStream unsizedIn(new UnsizedFile(data, size), Stream::Attach::adopt);
    const auto unsized = read(unsizedIn, 1);
    FUZZ_CHECK(sized == unsized);
    return sized;
}

inline const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace fuzz_records
