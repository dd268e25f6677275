/*
 * Lays lobby data out at fixed byte offsets, so that neither struct padding nor the host's byte
 * order reaches the wire. packSlot and unpackSlot share one set of offsets and must change
 * together.
 */
#include "model/net/lobby.h"

#include <algorithm>
#include <cstring>

#include "model/net/commands.h"

namespace Lobby {

void packSlot(const PlayerInfo& s, uint8_t* out) {
    out[0] = s.used;
    out[1] = s.launchReady;
    out[2] = s.startReady;
    out[3] = s.number;
    std::memcpy(out + 4, s.name, sizeof s.name);
    writeLE32(out + 36, s.sessionKey);
    out[40] = s.human;
    writeLE32(out + 41, s.playerId);
    // The five words fill bytes 45 to 64, leaving 65 and 66 for the team.
    for (int i = 0; i < 5; ++i) writeLE32(out + 45 + 4 * i, s.lobby[i]);
    writeLE16(out + 65, s.team);
}

PlayerInfo unpackSlot(const uint8_t* in) {
    PlayerInfo s;
    s.used = in[0];
    s.launchReady = in[1];
    s.startReady = in[2];
    s.number = in[3];
    std::memcpy(s.name, in + 4, sizeof s.name);
    // The sender may have filled all 32 bytes; without this zero, reading the name would run on
    // into the next fields.
    s.name[sizeof s.name - 1] = 0;
    s.sessionKey = readLE32(in + 36);
    s.human = in[40];
    s.playerId = readLE32(in + 41);
    for (int i = 0; i < 5; ++i) s.lobby[i] = readLE32(in + 45 + 4 * i);
    s.team = readLE16(in + 65);
    return s;
}

void setMissionName(uint8_t* block, const String& name) {
    std::memset(block, 0, missionNameSize);
    // Stopping at 259 characters leaves the last zero of the memset as terminator.
    const size_t n = std::min<size_t>(size_t(name.length()), missionNameSize - 1);
    if (n) std::memcpy(block, name.c_str(), n);
}

bool missionName(const uint8_t* block, String& name) {
    const void* end = std::memchr(block, 0, missionNameSize);
    if (!end) return false;
    name = String(reinterpret_cast<const char*>(block));
    return true;
}

uint32_t optionFlags(const uint8_t* block) { return readLE32(block + missionNameSize); }
void setOptionFlags(uint8_t* block, uint32_t flags) { writeLE32(block + missionNameSize, flags); }

uint32_t makeOptionFlags(bool turnBased, int32_t difficulty) {
    // Clamping keeps the difficulty inside its four bits: turn-based with 5 gives 0x58, and 20
    // counts as 15.
    const uint32_t d = uint32_t(std::clamp(difficulty, 0, 15));
    return (turnBased ? turnBasedFlag : 0u) | d << difficultyShift;
}

}  // namespace Lobby
