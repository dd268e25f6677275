#pragma once
// A small zip writer for test fixtures: stored and raw-deflated members, an
// optional archive comment and bytes in front of the zip data, and knobs to
// write the odd records that readers must survive.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

struct ZipMemberSpec {
    std::string name;
    std::string data;
    uint16_t method = 0;              // 0 stored, 8 deflated, anything else as is
    bool dataDescriptor = false;      // flag bit 3: local sizes and CRC left 0
    std::string extra;                // extra field of both headers
    std::string comment;              // file comment of the central header
    int32_t localMethodOverride = -1; // a local method that differs
    int64_t declaredSize = -1;        // an uncompressed size both headers claim instead
    int64_t crcOverride = -1;         // a CRC-32 both headers store instead
};

class ZipWriter {
public:
    void add(const std::string& name, const std::string& data, uint16_t method = 0) {
        ZipMemberSpec m;
        m.name = name;
        m.data = data;
        m.method = method;
        members.push_back(m);
    }

    std::vector<ZipMemberSpec> members;
    std::string comment;
    std::string prefix;  // bytes in front of the zip data (offsets not moved)

    // The archive's bytes.
    std::string build() const {
        std::string out = prefix;
        std::string central;
        for (const ZipMemberSpec& m : members) {
            std::string body = m.method == 8 ? deflateRaw(m.data) : m.data;
            uint32_t crc = m.crcOverride >= 0
                               ? uint32_t(m.crcOverride)
                               : uint32_t(crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), uInt(m.data.size())));
            const uint32_t declared = m.declaredSize >= 0 ? uint32_t(m.declaredSize) : uint32_t(m.data.size());
            uint32_t localOffset = uint32_t(out.size() - prefix.size());
            uint16_t flags = m.dataDescriptor ? 0x8 : 0;
            uint16_t localMethod = m.localMethodOverride >= 0 ? uint16_t(m.localMethodOverride) : m.method;

            put32(out, 0x04034b50);
            put16(out, 20);
            put16(out, flags);
            put16(out, localMethod);
            put16(out, 0);
            put16(out, 0x21);
            put32(out, m.dataDescriptor ? 0 : crc);
            put32(out, m.dataDescriptor ? 0 : uint32_t(body.size()));
            put32(out, m.dataDescriptor ? 0 : declared);
            put16(out, uint16_t(m.name.size()));
            put16(out, uint16_t(m.extra.size()));
            out += m.name;
            out += m.extra;
            out += body;
            if (m.dataDescriptor) {
                put32(out, 0x08074b50);
                put32(out, crc);
                put32(out, uint32_t(body.size()));
                put32(out, declared);
            }

            put32(central, 0x02014b50);
            put16(central, 20);
            put16(central, 20);
            put16(central, flags);
            put16(central, m.method);
            put16(central, 0);
            put16(central, 0x21);
            put32(central, crc);
            put32(central, uint32_t(body.size()));
            put32(central, declared);
            put16(central, uint16_t(m.name.size()));
            put16(central, uint16_t(m.extra.size()));
            put16(central, uint16_t(m.comment.size()));
            put16(central, 0);
            put16(central, 0);
            put32(central, 0);
            put32(central, localOffset);
            central += m.name;
            central += m.extra;
            central += m.comment;
        }
        uint32_t directoryOffset = uint32_t(out.size() - prefix.size());
        out += central;
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, uint16_t(members.size()));
        put16(out, uint16_t(members.size()));
        put32(out, uint32_t(central.size()));
        put32(out, directoryOffset);
        put16(out, uint16_t(comment.size()));
        out += comment;
        return out;
    }

    static std::string deflateRaw(const std::string& data) {
        z_stream s{};
        deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&s, uLong(data.size())) + 16, '\0');
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        s.avail_in = uInt(data.size());
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = uInt(out.size());
        deflate(&s, Z_FINISH);
        out.resize(s.total_out);
        deflateEnd(&s);
        return out;
    }

private:
    static void put16(std::string& s, uint16_t v) {
        s += char(v & 0xFF);
        s += char(v >> 8);
    }
    static void put32(std::string& s, uint32_t v) {
        put16(s, uint16_t(v & 0xFFFF));
        put16(s, uint16_t(v >> 16));
    }
};
