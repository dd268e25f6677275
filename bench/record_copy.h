#pragma once
// The baseline of the record benchmarks: the same bytes, record by record,
// out of one binary stream and into another, so that what a record reader or
// writer adds to moving its bytes shows as a ratio.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"

namespace bench {

// `ends` holds where each record of `bytes` ends.
inline void copyRecordBytes(benchmark::State& state, const std::string& bytes, const std::vector<int32_t>& ends) {
    std::vector<char> buffer(4096);
    std::vector<char> copy(bytes.size());
    for (auto _ : state) {
        auto* source = new RamFile;
        source->open(bytes.data(), int32_t(bytes.size()));
        BIStream in(source, Stream::Attach::adopt);
        auto* target = new RamFile;
        target->openWritable(copy.data(), int32_t(copy.size()));
        BOStream out(target, Stream::Attach::adopt);
        int32_t at = 0;
        for (int32_t end : ends) {
            const int32_t n = end - at;
            if (size_t(n) > buffer.size()) buffer.resize(size_t(n));
            in.read(buffer.data(), n);
            out.write(buffer.data(), n);
            at = end;
        }
        if (in.fail() || out.fail()) state.SkipWithError("copy failed");
    }
}

}  // namespace bench
