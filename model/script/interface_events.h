#pragma once
// Interface events: local input of the in-game interface that game state or
// the mission script depends on (a tutor box closed, a movie or a voice
// finished, a dialog opened, a character changed) reaches the game only as
// command records of type 29, executed at the same tick on every peer and
// in replays. This module executes them and owns the state the scripts
// read, so no script reads the interface directly.
//
// The record: actor null; value = code + 256 x argument; the second handle
// read as a 32-bit value; target = the entity concerned.
#include <cstdint>
#include <vector>

#include "model/world/entity_handle.h"
#include "morvane/string/string.h"

class World;
struct CommandRecord;

namespace InterfaceEvent {
enum Code : uint32_t {
    tutorBoxClosed = 1,
    movieFinished = 2,
    soundFinished = 3,     // second = the sound key
    squadTabRightClick = 4,  // target = the member
    dialogModeChanged = 5,   // argument = the mode; target = the other party
    endCombat = 6,           // target = the member who asks
    characterChange = 7,     // target = the member; argument = what; second = the new value
    squadOrderChange = 8,    // target = the member; argument = old place; second = new place
};
constexpr uint32_t firstCode = 1, lastCode = 8;
constexpr uint32_t maxDialogMode = 11;
// What a character change changes: 0 to 6 a primary statistic, 16 to 33 a
// skill, 64 + n perk n, 255 a level accepted.
constexpr uint32_t firstSkillChange = 16, firstPerkChange = 64, levelAccepted = 255;

inline uint32_t code(uint32_t value) { return value & 0xFFu; }
inline uint32_t argument(uint32_t value) { return value >> 8; }
}  // namespace InterfaceEvent

// What the scripts read. Process-wide, as the interface sets it on one
// machine; only interface-event records and the script's own actions change
// it during play. Every game starts from the start values (World::clear on
// a new mission, a new World and a load): a box closed or a movie queued in
// an earlier game of the same program must not decide a wait of this one,
// which a replay played in a fresh process would decide otherwise. A saved
// game needs none of it: the waits restart when their trigger is read.
struct InterfaceEventState {
    String pendingMovie;        // the next in-game movie a script asked for
    uint8_t movieDone = 1;      // the pending movie has begun to play
    uint8_t tutorBoxClosed = 1; // the last tutor box was closed
    // The script's texts put up in the box so far, and how many of them a
    // closed box has answered: the one box shows one text at a time, and
    // its close answers the text it showed (every earlier one too).
    uint32_t textsShown = 0, textsClosed = 0;
    // Sound keys a script action waits for, in the order they started.
    std::vector<uint32_t> waitedSounds;
    uint32_t dialogMode = 0;    // the interface's dialog mode, 0 to 11
    EntityHandle dialogParty;   // the other party of an open loot or steal window
};
extern InterfaceEventState interfaceEvents;

// Start values (movieDone and tutorBoxClosed 1, no pending movie, nothing
// waited for, no dialog mode or party).
void resetInterfaceEvents();
// An action starts waiting for a sound to finish; code 3 ends the wait.
void waitForSound(uint32_t key);
bool waitingForSound(uint32_t key);

// Runs one record of type 29 in the World. Bad codes and arguments are
// warned and ignored (the server drops them before they are batched).
void executeInterfaceEvent(World& world, const CommandRecord& record);
