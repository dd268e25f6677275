#pragma once
// Recording: a replay. A game is fully determined by its set-up and the
// batches executed at each frame, so the Client keeps exactly those: the
// lobby messages 201, 203 and 204 as they arrived and every executed batch,
// in execution order, owned. With the checksum switch on it also keeps the
// checksum frames it computed, and always the wall-clock seconds the random
// encounters were placed with, so that a replay played later can check
// itself and place them again.
//
// The file: the tagged header "<recording>" version 2, then a compressed
// body (a u32 count and a zlib stream) holding, little-endian, the three
// messages (each a u32 length and its bytes), the u32 number of batches and
// each batch in its replay form (CommandBatch::write). Behind the batches
// come tagged records: "<checksums>" version 1 (u32 frame count; per frame
// u32 frame, u32 n, n u32 checksums), written only when the switch was on,
// "<encounter>" version 1 (u32 seconds) and "<clock>" version 1 (u64 game
// milliseconds when the players were spawned: a single-player game starts
// at the campaign's clock). Version 3 adds "<campaign>" version 1, written
// for a single-player game: what the World took from the campaign when its
// players were spawned, which no command carries (the squad and its items,
// the campaign's variables, forces and missions): u32 length and the
// campaign's file image (Campaign::write), then u32 n and n random
// encounter names (each u32 length and its bytes), which the file does
// not keep; and "<savedgame>" version 1 for a game started from a saved
// game: u32 length and the saved game's bytes, which the replay loads in
// place of the file its set-up names (a user-folder file that a later
// save overwrites). Version 4 adds "<end>" version 1 (u32 frame, u32 n, n
// u32 checksums): the entity checksums when the recording ended, at the
// World's tick then (after the ticks before it and the batch of that frame
// when one ran), and last one over the actors' waiting orders, so that a
// replay is compared to its end. A body that ends
// after the batches is complete; versions 2 and 3 still read.
//
// Replay files are shared by users: load checks every count and length
// against the bytes left and its own limit before it sizes anything, and
// changes nothing unless the whole file read. A checksum frame must name a
// frame the replay plays: a batch's frame, in order (the end's: from the
// last batch's frame to its next frame).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/net/commands.h"
#include "morvane/string/string.h"

class BIStream;
class BOStream;

class Recording {
public:
    static constexpr const char* tag = "<recording>";
    static constexpr int32_t version = 4;
    static constexpr int32_t oldestVersion = 2;
    static constexpr const char* checksumTag = "<checksums>";
    static constexpr const char* encounterTag = "<encounter>";
    static constexpr const char* clockTag = "<clock>";
    static constexpr const char* campaignTag = "<campaign>";
    static constexpr const char* savedGameTag = "<savedgame>";
    static constexpr const char* endTag = "<end>";
    // The most random encounter names, and bytes of one, the record holds.
    static constexpr uint32_t maxEncounters = 4096;
    static constexpr uint32_t maxEncounterName = 1024;
    static constexpr int32_t recordVersion = 1;
    // The most entries one stored checksum frame holds.
    static constexpr uint32_t maxChecksumEntries = 65536;
    // Where replays live in the user folder, and the name every game ends with.
    static constexpr const char* folder = "/c:/replays/";
    static constexpr const char* extension = ".rep";
    static constexpr const char* lastName = "last";

    Recording() = default;
    // A deep copy: the messages, clones of the batches, the checksum frames.
    Recording(const Recording& other);
    Recording& operator=(const Recording&) = delete;
    Recording(Recording&&) = default;
    Recording& operator=(Recording&&) = default;

    // Takes an executed batch (moved, never copied); nothing once ended.
    void addBatch(std::unique_ptr<CommandBatch> batch) {
        if (!ended) batches.push_back(std::move(batch));
    }
    // Replace the stored copy of message 201, 203 or 204 with these bytes.
    void storeSetup(const uint8_t* data, uint32_t size) { setup.assign(data, data + size); }
    void storePlayerList(const uint8_t* data, uint32_t size) { playerList.assign(data, data + size); }
    void storeStart(const uint8_t* data, uint32_t size) { start.assign(data, data + size); }
    // A checksum frame this game computed (the switch is on).
    void addChecksums(const ChecksumFrame& frame) {
        if (ended) return;
        checksums = true;
        checksumFrames.push_back(frame);
    }
    // Forgets everything recorded.
    void clear();

    // Writes the file at the stream's place; false when a byte failed.
    bool save(BOStream& out) const;
    // Reads a file from the stream's place. On any failure the recording
    // stays as it was, the stream's fail state is set, false is returned and
    // error() says why: "Not a replay file" for a wrong tag or version, the
    // failed check for a damaged body. The name is the file's, for the
    // message. The inflated body may hold at most limit bytes.
    bool load(BIStream& in, const String& name = String(), uint32_t limit = maxBodyLength);
    // Reads the replay at a path of the user's own (outside the search
    // path) as load does. Only a regular file of at most maxFileLength(limit)
    // bytes is read at all: a folder, a device or a FIFO would fail late,
    // never end or block, so each is refused before a byte is read.
    bool loadFile(const std::string& path, uint32_t limit = maxBodyLength);
    const String& error() const { return error_; }
    // The kind of the last refusal, for words of the player's own.
    enum class Fault { none, notOpened, notAFile, notAReplay, otherVersion, damaged };
    Fault fault() const { return fault_; }
    // The largest replay file whose body may inflate to at most limit bytes:
    // its header and the compressed body that load reads.
    static uint64_t maxFileLength(uint32_t limit) { return uint64_t(limit) + 64 + 4096; }

    // What the checks of received messages accept as the stored 201, 203
    // and 204 (all three present); false with the reason otherwise.
    bool playable(String& why) const;

    // The inflated body's bound, the World's file bodies' bound.
    static const uint32_t maxBodyLength;

    std::vector<std::unique_ptr<CommandBatch>> batches;
    std::vector<uint8_t> setup;       // message 201, empty when none came
    std::vector<uint8_t> playerList;  // message 203
    std::vector<uint8_t> start;       // message 204
    bool checksums = false;           // the checksum switch was on
    std::vector<ChecksumFrame> checksumFrames;
    uint32_t encounterSeconds = 0;    // the random encounters' seed
    uint64_t startGameMs = 0;         // the World's game clock at the start
    // The campaign at the start of a single-player game (its file image;
    // empty: none recorded) and the random encounters it named.
    std::vector<uint8_t> campaignImage;
    std::vector<String> encounters;
    // The saved game the game started from; empty: a mission file.
    std::vector<uint8_t> savedGame;
    // Set when the recording ends: at the game's end, or when the game
    // changed in a way no command carries (an edit of its script). What was
    // stored plays to that tick, nothing after it is kept.
    bool ended = false;
    // The checksums at the end; none for a recording without a batch or
    // one read from an older file.
    std::optional<ChecksumFrame> endFrame;

private:
    String error_;
    Fault fault_ = Fault::none;
};
