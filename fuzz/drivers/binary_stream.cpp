// Binary streams and tagged record headers. The input is a script of
// records, each a code byte (op in the low four bits, a parameter in the high
// four) and the value it announces. The bytes are read through a BIStream
// over two kinds of file, and every result is checked against what the
// bytes say: the value where it fits, 0 and a failed stream where it does
// not, and nothing after the first failure.
#include <bit>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/fuzz_driver.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/buffered_file.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"

namespace fuzz_binary_stream {

namespace {

enum Op : uint8_t {
    opBool, opChar, opInt8, opUint8, opInt16, opUint16, opInt32, opUint32,
    opInt64, opUint64, opFloat, opDouble, opLongDouble, opString, opTag, opOther,
};
// Parameters of opOther: 0..11 read param * 3 raw bytes.
constexpr uint8_t otherPeek = 12, otherCopyRest = 13;

constexpr int width(uint8_t op) {
    switch (op) {
        case opBool: case opChar: case opInt8: case opUint8: return 1;
        case opInt16: case opUint16: return 2;
        case opInt32: case opUint32: case opFloat: return 4;
        default: return 8;
    }
}

// What the bytes say, kept beside the stream.
struct Model {
    const uint8_t* data;
    int32_t size;
    int32_t pos = 0;
    bool failed = false;

    // n bytes little-endian; false (and the stream's fate) when they run out.
    bool take(int n, uint64_t& v) {
        v = 0;
        if (failed) return false;
        if (size - pos < n) {
            pos = size;
            failed = true;
            return false;
        }
        for (int i = 0; i < n; ++i) v |= uint64_t(data[pos + i]) << (8 * i);
        pos += n;
        return true;
    }
    char takeChar() {
        uint64_t v;
        return take(1, v) ? char(v) : 0;
    }
};

class Run {
public:
    // declared: the size the file claims, when it is not its real one.
    Run(File* file, const uint8_t* data, size_t size, int32_t declared = -1)
        : in_(file), model_{data, int32_t(size)}, declared_(declared), echo_(new StringFile), out_(echo_) {}
    ~Run() { echo_->release(); }

    void go() {
        const int32_t maxOps = 2 * model_.size + 8;
        for (int32_t ops = 0; ops < maxOps && !model_.failed && model_.pos < model_.size; ++ops) {
            uint8_t code = 0;
            if (!fixed(opUint8, code)) break;
            step(uint8_t(code & 15), uint8_t(code >> 4));
            FUZZ_CHECK(in_.fail() == model_.failed);
            FUZZ_CHECK(in_.tell() == model_.pos);
            // What readers bound their counts by: all the file says.
            const int64_t size = declared_ >= 0 ? declared_ : model_.size;
            FUZZ_CHECK(in_.bytesLeft() == (size > 0 ? size - model_.pos : -1));
        }
        // Everything read whole, written back, gives the bytes it came from.
        FUZZ_CHECK(contents(echo_) == expected_);
    }

private:
    template <class T>
    bool fixed(uint8_t op, T& v) {
        const int32_t at = model_.pos;
        in_ >> v;
        uint64_t bits;
        const bool ok = model_.take(width(op), bits);
        if constexpr (std::is_same_v<T, bool>) {
            FUZZ_CHECK(v == (bits != 0));
        } else if constexpr (std::is_floating_point_v<T>) {
            using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
            FUZZ_CHECK(std::bit_cast<U>(v) == U(bits));
        } else {
            FUZZ_CHECK(v == T(bits));
        }
        if (ok) {
            out_ << v;
            // A bool is written back as 0 or 1, whatever byte it came from.
            if constexpr (std::is_same_v<T, bool>)
                expected_ += char(v ? 1 : 0);
            else
                expected_.append(reinterpret_cast<const char*>(model_.data + at), size_t(width(op)));
        }
        return ok;
    }

    void step(uint8_t op, uint8_t param) {
        switch (op) {
            case opBool: { bool v = true; fixed(op, v); break; }
            case opChar: { char v = 1; fixed(op, v); break; }
            case opInt8: { int8_t v = 1; fixed(op, v); break; }
            case opUint8: { uint8_t v = 1; fixed(op, v); break; }
            case opInt16: { int16_t v = 1; fixed(op, v); break; }
            case opUint16: { uint16_t v = 1; fixed(op, v); break; }
            case opInt32: { int32_t v = 1; fixed(op, v); break; }
            case opUint32: { uint32_t v = 1; fixed(op, v); break; }
            case opInt64: { int64_t v = 1; fixed(op, v); break; }
            case opUint64: { uint64_t v = 1; fixed(op, v); break; }
            case opFloat: { float v = 1; fixed(op, v); break; }
            case opDouble: { double v = 1; fixed(op, v); break; }
            case opLongDouble: {
                // Stored as a double; the value must come back as that double.
                const int32_t at = model_.pos;
                long double v = 1;
                in_ >> v;
                uint64_t bits;
                const bool ok = model_.take(8, bits);
                const double d = std::bit_cast<double>(bits);
                FUZZ_CHECK(ok ? (d != d ? v != v : v == d) : v == 0);
                if (ok && d == d) {
                    out_ << double(v);
                    expected_.append(reinterpret_cast<const char*>(model_.data + at), 8);
                }
                break;
            }
            case opString: readString(); break;
            case opTag: readTag(); break;
            default: other(param); break;
        }
    }

    void readString() {
        const int32_t at = model_.pos;
        String s("unchanged");
        in_ >> s;
        uint64_t length;
        if (!model_.take(4, length)) {
            FUZZ_CHECK(s.isEmpty());
            return;
        }
        if (length > BIStream::maxStringLength) {
            model_.failed = true;
            FUZZ_CHECK(s == "unchanged");
            return;
        }
        const int32_t chars = model_.pos;
        uint64_t ignored;
        for (uint64_t i = 0; i < length && !model_.failed; ++i) model_.take(1, ignored);
        if (model_.failed) {
            FUZZ_CHECK(s.isEmpty());
            return;
        }
        FUZZ_CHECK(bytesOf(s) == std::string(reinterpret_cast<const char*>(model_.data + chars), length));
        out_ << s;
        expected_.append(reinterpret_cast<const char*>(model_.data + at), size_t(model_.pos - at));
    }

    void readTag() {
        TagHeader header("unchanged", 77);
        header.read(in_);
        std::string tag;
        int32_t version = 0;
        char scratch[TagHeader::maxTag];
        for (int32_t i = 0; i < TagHeader::maxTag; ++i) {
            scratch[i] = model_.takeChar();
            if (scratch[i] == 0) {
                tag = scratch;
                break;
            }
        }
        if (!tag.empty()) {
            for (int32_t i = 0; i < TagHeader::maxVersion; ++i) {
                scratch[i] = model_.takeChar();
                if (scratch[i] == 0) {
                    version = std::atoi(scratch);
                    break;
                }
            }
        }
        FUZZ_CHECK(bytesOf(header.tag) == tag);
        FUZZ_CHECK(header.version == version);
        if (tag.empty()) return;
        // What a writer makes of the header reads back as the same header.
        auto* file = new StringFile;
        BOStream w(file, Stream::Attach::adopt);
        header.write(w);
        FUZZ_CHECK(w.good());
        file->seek(0);
        BIStream r(file);
        TagHeader again;
        again.read(r);
        FUZZ_CHECK(!r.fail() && again.tag == header.tag && again.version == header.version);
    }

    void other(uint8_t param) {
        if (param == otherPeek) {
            const int32_t c = in_.peek();
            FUZZ_CHECK(c == (model_.failed || model_.pos >= model_.size ? -1 : model_.data[model_.pos]));
            return;
        }
        if (param == otherCopyRest) {
            auto* target = new StringFile;
            in_ >> static_cast<File*>(target);
            if (!model_.failed) {
                const std::string rest(reinterpret_cast<const char*>(model_.data + model_.pos), size_t(model_.size - model_.pos));
                FUZZ_CHECK(contents(target) == rest);
                target->seek(0);
                out_ << static_cast<File*>(target);
                expected_ += rest;
                model_.pos = model_.size;
            } else {
                FUZZ_CHECK(target->size() == 0);
            }
            target->release();
            return;
        }
        if (param > 11) return;
        const int32_t n = param * 3;
        char buffer[33];
        std::memset(buffer, 0x5A, sizeof buffer);
        in_.read(buffer, n);
        if (model_.failed) {
            FUZZ_CHECK(in_.gcount() == 0);
            return;
        }
        const int32_t got = std::min(n, model_.size - model_.pos);
        FUZZ_CHECK(in_.gcount() == got);
        FUZZ_CHECK(std::memcmp(buffer, model_.data + model_.pos, size_t(got)) == 0);
        if (got == n) {
            out_.write(buffer, n);
            expected_.append(buffer, size_t(n));
        } else {
            model_.failed = true;
        }
        model_.pos += got;
    }

    BIStream in_;
    Model model_;
    int32_t declared_;
    StringFile* echo_;
    BOStream out_;
    std::string expected_;
};

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > size_t(INT32_MAX)) return;
    auto* ram = new RamFile;
    ram->open(data, int32_t(size));
    {
        Run run(ram, data, size);
        run.go();
    }
    // The same bytes behind a small buffer, so that values straddle its refills.
    ram->seek(0);
    auto* buffered = new BufferedFile;
    FUZZ_CHECK(buffered->open(ram, 1 + int32_t(size % 16)));
    {
        Run run(buffered, data, size);
        run.go();
    }
    buffered->release();
    ram->release();
    // The same bytes in a file that claims 2 GiB: the values are the bytes'
    // all the same, and the stream fails where the bytes end.
    auto* claimed = new DeclaredSizeFile(data, size);
    {
        Run run(claimed, data, size, INT32_MAX);
        run.go();
    }
    claimed->release();
}

std::vector<std::string> seeds() {
    auto code = [](uint8_t op, uint8_t param = 0) { return uint8_t(op | param << 4); };
    std::vector<std::string> seeds;
    auto* file = new StringFile;
    {
        BOStream out(file);
        out << code(opTag);
        TagHeader("<sprite>", 4).write(out);
        out << code(opBool) << true << code(opChar) << 'z' << code(opInt8) << int8_t(-5) << code(opUint8) << uint8_t(200);
        out << code(opInt16) << int16_t(-1234) << code(opUint16) << uint16_t(65000);
        out << code(opInt32) << int32_t(-123456789) << code(opUint32) << uint32_t(4000000000u);
        out << code(opInt64) << int64_t(-1234567890123) << code(opUint64) << uint64_t(~0ull);
        out << code(opFloat) << 1.5f << code(opDouble) << -2.25 << code(opLongDouble) << 1e300;
        out << code(opString) << String("region 7") << code(opString) << String();
        out << code(opOther, 4);
        out.write("abcdefghijkl", 12);
        out << code(opOther, otherPeek);
        out << code(opTag);
        TagHeader("<spranim>", 1).write(out);
        out << code(opOther, otherCopyRest);
        out.write("the rest of the block", 21);
    }
    std::string full = contents(file);
    file->release();
    seeds.push_back(full);
    seeds.push_back(full.substr(0, full.size() / 2));
    // A string longer than any reader takes, and a tag that never ends.
    std::string longString = {char(code(opString)), '\x00', '\x00', '\x01', '\x00'};
    seeds.push_back(longString + std::string(64, 'x'));
    seeds.push_back(std::string(1, char(code(opTag))) + std::string(TagHeader::maxTag + 10, 't'));
    // A string whose length the bytes left of a 2 GiB claim would allow,
    // and a copy of "the rest", with the data ending soon after.
    std::string claims = {char(code(opString)), '\x60', '\xEA', '\x00', '\x00'};
    seeds.push_back(claims + std::string(40, 'c') + char(code(opOther, otherCopyRest)));
    return seeds;
}

}  // namespace fuzz_binary_stream
