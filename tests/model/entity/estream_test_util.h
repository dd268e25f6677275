#pragma once
// Helpers of the entity stream tests: little-endian byte builders, an
// independent reader of the "<esh>" layout, hand-made records (damaged ones
// included) and write/read through the project's files.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/entity/estream.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"

namespace estream_test {

inline std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (8 * i));
    return s;
}
inline std::string le16(uint16_t v) { return std::string{char(v), char(v >> 8)}; }
inline std::string f32(float v) { return le32(std::bit_cast<uint32_t>(v)); }
inline std::string str(const std::string& s) { return le32(uint32_t(s.size())) + s; }

// One stored key. size is written as given, so a key can lie about it.
struct Key {
    std::string name;
    int32_t kind = 0;
    uint32_t size = 0;
    std::string data;
};

inline Key key(const std::string& name, int32_t kind, const std::string& data) {
    return Key{name, kind, uint32_t(data.size()), data};
}

inline const std::string header = std::string("<esh>\0" "1\0", 8);

// A record of these keys; the count is the number of keys unless given.
inline std::string record(const std::vector<Key>& keys, std::optional<uint32_t> count = std::nullopt) {
    std::string out = header + le32(count ? *count : uint32_t(keys.size()));
    for (const Key& k : keys) out += str(k.name) + le32(uint32_t(k.kind)) + le32(k.size) + k.data;
    return out;
}

inline Key emptyBlob() { return key("esbin", KindStruct, le32(0)); }

// The keys of a well-formed record, checked against its count; end is set
// to the offset after the last key.
inline std::vector<Key> parse(const std::string& bytes, size_t* end = nullptr) {
    std::vector<Key> keys;
    EXPECT_EQ(bytes.substr(0, 8), header);
    size_t at = 8;
    auto u32 = [&] {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes.at(at + size_t(i)))) << (8 * i);
        at += 4;
        return v;
    };
    const uint32_t n = u32();
    for (uint32_t i = 0; i < n; ++i) {
        Key k;
        const uint32_t length = u32();
        k.name = bytes.substr(at, length);
        at += length;
        k.kind = int32_t(u32());
        k.size = u32();
        k.data = bytes.substr(at, k.size);
        at += k.size;
        keys.push_back(k);
    }
    if (end) *end = at;
    return keys;
}

inline const Key* find(const std::vector<Key>& keys, const std::string& name) {
    for (const Key& k : keys)
        if (k.name == name) return &k;
    return nullptr;
}

inline std::string bytesOf(const String& s) { return std::string(s.data(), s.length()); }
inline String stringOf(const std::string& s) {
    String r;
    r.resize(uint32_t(s.size()), 0);
    if (!s.empty()) std::memcpy(r.writableData(), s.data(), s.size());
    return r;
}

inline std::string written(EntityStreamStruct& r) {
    auto* file = new StringFile;
    BOStream out(file, Stream::Attach::adopt);
    EXPECT_TRUE(EntityStream::writeBinary(r, out, false));
    return bytesOf(file->str());
}

// Reads from a block of exactly the bytes (so a read past them fails);
// position gets where the input stood afterwards.
inline bool readFrom(EntityStreamStruct& r, const std::string& bytes, int32_t* position = nullptr,
                     bool skipInstance = false) {
    auto* file = new RamFile;
    file->open(bytes.data(), int32_t(bytes.size()));
    BIStream in(file, Stream::Attach::adopt);
    EntityStream s;
    const bool ok = s.readStruct(r, in, false, skipInstance);
    if (position) *position = file->tell();
    return ok;
}

// A record whose schema is a function, for tests of single declarations.
struct Schema : EntityStreamStruct {
    std::function<void(EntityStream&)> fields;
    explicit Schema(std::function<void(EntityStream&)> f) : fields(std::move(f)) {}
    void stream(EntityStream& s) override { fields(s); }
};

}  // namespace estream_test
