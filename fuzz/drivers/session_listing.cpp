// The local network's listing as both sides read it: the host reads any
// datagram as a query, the lister reads any datagram as a session record.
// Promises: a query is this application's header, and one the host answers
// is at least as long as the record it would get back; a record
// is taken only at its exact size and magic with both text fields ended
// inside their fields, and writing what was read gives the same bytes back.
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_driver.h"
#include "platform/dp_session.h"

namespace fuzz_session_listing {

namespace {

const uint8_t appId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::string str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > 4096) return;
    // As the host reads it.
    const bool header = platform::dpIsQuery(data, size, appId);
    FUZZ_CHECK(header == (size >= platform::dpQueryHeaderSize &&
                          std::memcmp(data, platform::dpEncodeQuery(appId).data(), platform::dpQueryHeaderSize) == 0));
    const bool query = platform::dpDecodeQuery(data, size, appId);
    FUZZ_CHECK(query == (header && size >= platform::dpRecordSize));
    // As the lister reads it.
    platform::DPSessionDesc d;
    if (platform::dpDecodeRecord(data, size, &d)) {
        FUZZ_CHECK(size == platform::dpRecordSize);
        FUZZ_CHECK(d.name.size() <= 63 && d.mission.size() <= 259);
        FUZZ_CHECK(d.name.find('\0') == std::string::npos && d.mission.find('\0') == std::string::npos);
        FUZZ_CHECK(d.passwordRequired <= 1);
        // The same record again, but for what follows each text's end,
        // which a writer zero-fills.
        platform::DPSessionDesc again;
        FUZZ_CHECK(platform::dpDecodeRecord(platform::dpEncodeRecord(d).data(), platform::dpRecordSize, &again));
        FUZZ_CHECK(again.name == d.name && again.mission == d.mission && again.currentPlayers == d.currentPlayers &&
                   again.maxPlayers == d.maxPlayers && std::memcmp(again.instance, d.instance, 16) == 0 &&
                   std::memcmp(again.user, d.user, sizeof d.user) == 0);
    }
}

std::vector<std::string> seeds() {
    platform::DPSessionDesc d;
    for (int i = 0; i < 16; ++i) d.instance[i] = uint8_t(0xa0 + i);
    d.name = "Evening game";
    d.passwordRequired = 1;
    d.currentPlayers = 3;
    d.maxPlayers = 16;
    d.user[0] = 7;
    d.mission = "missions/ridge.mis";
    platform::DPSessionDesc longest = d;
    longest.name = std::string(63, 'n');
    longest.mission = std::string(259, 'm');
    std::string unterminated = str(platform::dpEncodeRecord(d));
    std::memset(&unterminated[24], 'x', 64);
    std::string query = str(platform::dpEncodeQuery(appId));
    return {str(platform::dpEncodeRecord(d)), str(platform::dpEncodeRecord(longest)), unterminated, query,
            query.substr(0, 24), query.substr(0, 20), query + "pad", str(platform::dpEncodeRecord(d)) + "!"};
}

}  // namespace fuzz_session_listing
