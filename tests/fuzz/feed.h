#pragma once
// Hands bytes to a fuzz driver in a block of exactly their size, as libFuzzer
// does, so that the sanitizers catch a read past the end.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/support/fuzz_driver.h"

inline void feed(const FuzzDriver& d, const std::string& bytes) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[std::max<size_t>(bytes.size(), 1)]);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    d.run(block.get(), bytes.size());
}
