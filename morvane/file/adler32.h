#pragma once
// The Adler-32 check of zlib streams, computed here rather than by zlib:
// inflating a body is dominated by the byte-serial checksum otherwise, and a
// vector sum folds 16 bytes at a step with the same result.
#include <cstddef>
#include <cstdint>

// The running check of `adler` (1 for an empty stream) extended by n bytes.
uint32_t adler32Update(uint32_t adler, const uint8_t* data, size_t n);
