// Admission as each side reads it: the joiner reads the host's first packet
// as a challenge and its next one as a welcome or a refusal; the host reads
// the joiner's one packet before admission as an answer. The input is split
// at its first two bytes into these three packets. Promises: a challenge is
// taken only at its size and magic and written back the same; an answer
// checks only when it is the one the right key gives; a verdict is a
// welcome with a player id above the server player's, or one of the
// refusals (the lock-out among them).
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_driver.h"
#include "platform/dp_session.h"

namespace fuzz_join_handshake {

namespace {

std::string str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

const uint8_t nonce[32] = {9, 8, 7, 6, 5, 4, 3, 2, 1};

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return;
    const size_t a = std::min<size_t>(data[0], size - 2), b = std::min<size_t>(data[1], size - 2 - a);
    const uint8_t* challenge = data + 2;
    const uint8_t* answer = challenge + a;
    const uint8_t* verdict = answer + b;
    const size_t verdictSize = size - 2 - a - b;

    platform::DPChallenge c;
    if (platform::dpDecodeChallenge(challenge, a, &c)) {
        FUZZ_CHECK(a == platform::dpChallengeSize);
        FUZZ_CHECK(str(platform::dpEncodeChallenge(c)) == std::string(reinterpret_cast<const char*>(challenge), a));
    }

    uint8_t key[32];
    platform::dpPasswordKey("password", key);
    const bool checks = platform::dpCheckAnswer(answer, b, nonce, key);
    FUZZ_CHECK(checks == (b == platform::dpAnswerSize &&
                          std::memcmp(answer, platform::dpEncodeAnswer(nonce, key).data(), b) == 0));

    platform::DPResult result = platform::DPResult::generic;
    uint32_t player = 0;
    if (platform::dpDecodeVerdict(verdict, verdictSize, &result, &player)) {
        FUZZ_CHECK(verdictSize == platform::dpWelcomeSize);
        if (result == platform::DPResult::ok)
            FUZZ_CHECK(player > platform::dpServerPlayer);
        else
            FUZZ_CHECK(player == 0 && (result == platform::DPResult::invalidPassword ||
                                       result == platform::DPResult::noNewPlayers ||
                                       result == platform::DPResult::lockedOut ||
                                       result == platform::DPResult::connectFail));
    }
}

std::vector<std::string> seeds() {
    platform::DPChallenge c;
    for (int i = 0; i < 16; ++i) c.appId[i] = uint8_t(i), c.instance[i] = uint8_t(100 + i);
    std::memcpy(c.nonce, nonce, 32);
    uint8_t key[32];
    platform::dpPasswordKey("password", key);
    const std::string challenge = str(platform::dpEncodeChallenge(c));
    const std::string answer = str(platform::dpEncodeAnswer(nonce, key));
    auto packets = [](const std::string& x, const std::string& y, const std::string& z) {
        return std::string(1, char(x.size())) + std::string(1, char(y.size())) + x + y + z;
    };
    platform::dpPasswordKey("wrong", key);
    const std::string wrong = str(platform::dpEncodeAnswer(nonce, key));
    return {packets(challenge, answer, str(platform::dpEncodeWelcome(2))),
            packets(challenge, wrong, str(platform::dpEncodeRefused(platform::DPRefusal::password))),
            packets(challenge, answer, str(platform::dpEncodeRefused(platform::DPRefusal::full))),
            packets(challenge, wrong, str(platform::dpEncodeRefused(platform::DPRefusal::lockedOut, 59))),
            packets(challenge.substr(0, 40), answer.substr(1), str(platform::dpEncodeWelcome(1))),
            packets(answer, challenge, str(platform::dpEncodeRefused(platform::DPRefusal::version)))};
}

}  // namespace fuzz_join_handshake
