#pragma once
// The lobby messages' byte layouts, shared by the Server and the Client:
// 100 {u32 type, 67-byte player slot}, 200 {u32 type, u32 player id},
// 201 {u32 type, 264-byte set-up block, u32 n, n slots of 67 bytes},
// 202, 203 and 204 {u32 type}. Every receiver checks the size first.
//
// A slot is PlayerInfo's 67 bytes (used, launch ready, start ready, number,
// 32-byte name, peer, human, player id, the carried settings, the player
// word); unpacking ends the name at its byte 35 whatever arrived.
//
// The set-up block: the mission file name in bytes 0-259 (at most 259
// characters, zero-filled, byte 259 always 0), then the u32 option flags:
// bit 3 turn-based, bits 4 to 7 the host's difficulty.
#include <cstdint>

#include "model/world/world-players.h"
#include "morvane/string/string.h"

namespace Lobby {

constexpr uint32_t slotSize = 67;
constexpr uint32_t maxSlots = 16;
constexpr uint32_t infoSize = 4 + slotSize;       // message 100
constexpr uint32_t playerIdSize = 8;              // message 200
constexpr uint32_t setupBlockSize = 264;
constexpr uint32_t missionNameSize = 260;
constexpr uint32_t setupHeaderSize = 4 + setupBlockSize + 4;  // message 201 without its slots
constexpr uint32_t signalSize = 4;                // messages 202, 203 and 204
constexpr uint32_t turnBasedFlag = 0x8;
constexpr uint32_t difficultyShift = 4;
constexpr uint32_t difficultyMask = 0xF0;

// The host publishes the lobby's player count in the session listing's user
// words: the slots taken (computer players included) and the most there
// may be. A most of 0: the host has published nothing yet.
constexpr uint32_t listedPlayersWord = 0;
constexpr uint32_t listedMostWord = 1;

// The 67 bytes of the slot, little-endian.
void packSlot(const PlayerInfo& slot, uint8_t* out);
// The slot of 67 bytes; the name ends at its byte 31 (the slot's byte 35).
PlayerInfo unpackSlot(const uint8_t* in);

// Writes the mission name and keeps the flags; the name is cut to 259
// characters.
void setMissionName(uint8_t* block, const String& name);
// The terminated name at the start of the block; false when no zero ends
// it within its 260 bytes.
bool missionName(const uint8_t* block, String& name);
uint32_t optionFlags(const uint8_t* block);
void setOptionFlags(uint8_t* block, uint32_t flags);
// The flags for a turn-based choice and a difficulty clamped into 0 to 15.
uint32_t makeOptionFlags(bool turnBased, int32_t difficulty);
inline bool turnBased(uint32_t flags) { return (flags & turnBasedFlag) != 0; }
inline int32_t difficulty(uint32_t flags) { return int32_t((flags & difficultyMask) >> difficultyShift); }

}  // namespace Lobby
