#pragma once
// Server: the game server of the hosting peer. It collects the players'
// command records into batches and broadcasts one batch every two World
// frames, paced by its own frame clock, which World::frame advances with
// each frame's real time before the Client lets the World tick. It relays
// the host's checksum frames and the chat lines, and keeps the player
// slots. The clock is saved with a game as the "<SSG>" block.
//
// Peers are not trusted. A message whose size disagrees with its content
// kicks its sender (the game goes on for the others) and is never read.
// Records are judged before they enter the pending batch, so every peer
// sees the same batches: a record before the start, of an unused type, or
// ordering an entity the sender's player does not own is dropped with a
// warning, and the sender stays.
//
// The lobby: joining machines get a slot and an id (ids are never reused),
// send their player info, and every change is broadcast as the set-up
// (201). The host launches once every human is launch-ready (201, then
// 203); every client loads the game and answers ready (204); when every
// human is ready the server broadcasts 204 and its clock runs. A machine
// joining a full lobby or a launched game hears id 0 and is kicked. A
// player who leaves after launch keeps a non-human slot with its name.
#include <cstdint>
#include <deque>
#include <vector>

#include "model/net/commands.h"
#include "model/world/world-players.h"
#include "morvane/network/network.h"
#include "morvane/string/string.h"

class BIStream;
class BOStream;

class Server : public NetworkServer {
public:
    static constexpr uint32_t setupBlockSize = 264;

    // The option flags of the set-up block come from the host's options
    // (turn-based and difficulty) when the lobby opens.
    Server();
    // A host that goes on purpose says so (205) before its session closes:
    // its guests then tell their players the host ended the game, not that
    // the connection was lost.
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The frame clock: adds at most the World's maximum step of the elapsed
    // seconds and enters every frame whose start time the total has passed,
    // sending a batch when the frame is the next batch frame. Nothing until
    // the game has started.
    virtual void tick(float elapsed);
    // A new game's start: accumulator, frame length, next frame time and
    // counter to 0; next batch frame 1; no records waiting (those sent as
    // the game before closed, a text box's close among them, are no part
    // of the next game).
    void resetClock();
    // The "<SSG>" block: tagged header, version 1, then 20 bytes. False when
    // the stream failed.
    bool writeClock(BOStream& out) const;
    // The next batch frame read; 0, with the clock unchanged, when the tag
    // is not "<SSG>" or the block is cut short.
    int32_t readClock(BIStream& in);

    // ---- Relay ----
    // Messages 2 and 300 to 302; the others are ignored.
    void onMessage(const void* data, uint32_t size, const Network::Peer* peer) override;
    // Message 3 to every session: {3, frame, n, n checksums}.
    bool sendChecksums(const ChecksumFrame& checksums, uint32_t frame);
    // A received chat line: relayed unchanged to everybody when it is for
    // everybody (302, or `to` 0); lines for one player or team are not
    // delivered. A line whose `from` is not the sender's player is dropped.
    void onChat(const uint8_t* data, uint32_t size, const Network::Peer* peer);
    // Builds a line and relays it as a received one: 302 when `to` is 0,
    // else 301 with the flag, else 300. The text is cut to the longest line.
    void sendChat(uint16_t from, const String& text, uint16_t to, bool team);

    // ---- Lobby ----
    void onPlayerJoined(const Network::Peer* peer) override;
    void onPlayerLeft(const Network::Peer* peer) override;
    // Message 100 (71 bytes) and message 204 (4 bytes) from a peer.
    void onPlayerInfo(const uint8_t* data, uint32_t size, const Network::Peer* peer);
    void onPlayerReady(const uint8_t* data, uint32_t size, const Network::Peer* peer);
    // Throws XNetwork, changing nothing: "net_noMission" while no mission
    // is chosen, "net_playersReady" while a human is not launch-ready;
    // otherwise numbers the slots 1..n, clears start
    // ready, marks the game launched and broadcasts 201 and 203.
    void launch();
    // A computer player's slot; its id, or 0 when the lobby is full.
    uint32_t addPlayerSlot();
    // A human who left after the launch: every peer takes that side off the
    // map at the same frame, through a SideLeft record of the next batch
    // (held until the clock runs when the game has not started yet).
    void queueDeparture(uint32_t playerId);
    // Human when it has a peer; an empty name becomes "Unnamed" or
    // "Computer"; the name ends within 31 characters;
    // used.
    static void setDefaultName(PlayerInfo& slot);
    // The host's turn-based check box: bit 3 of the option flags, then the
    // set-up goes out again.
    void setTurnBased(bool on);
    // 201 to everybody: the mission name goes into the set-up block first.
    bool sendSetup();
    // 200 to the peer.
    bool sendPlayerId(const Network::Peer* peer, uint32_t id);
    // 203 to everybody: the list is final.
    bool sendPlayerList();
    // 204 to everybody: the game starts.
    bool sendStart();
    // 202 to one peer: the host removed it.
    bool sendRemoved(const Network::Peer* peer);
    // The host's Kick player: a computer player's slot goes at once; a
    // human's peer hears 202 and is kicked, and its slot goes as a leaver's
    // does. False, changing nothing, for no such slot, for the host's own
    // (its peer is on the in-process network) and after the launch.
    bool removePlayer(uint32_t playerId);

    // ---- Player slots ----
    // Appends a copy with the next player id and the team of its place
    // while fewer than the maximum are listed; the id, or 0 (nothing
    // appended) when full. The session listing's count follows.
    uint32_t addPlayer(const PlayerInfo& slot);
    // Teams go by place in the list: the first slot team 1, the next 2, and
    // past the eighth the sides share in turn. A side is then the same
    // whatever came and went before it: a computer added beside a guest
    // who then left is the second side, as one added to an empty lobby is,
    // and meets the mission's relations of that side.
    uint16_t freeTeam() const;
    static uint16_t teamAt(size_t position);
    // Every slot's team dealt again by its place (after a slot went).
    void dealTeams();
    static constexpr uint16_t lastTeam = 8;
    // The slots taken and the maximum, into the session listing's user
    // words (where a network kind has them).
    void publishPlayerCount();
    // The slot of the peer (its session key is the peer's id); null for a
    // null peer or one without a slot.
    PlayerInfo* findPlayer(const Network::Peer* peer);
    // Whether a kicked peer's messages are still coming in (they are ignored).
    bool isKicked(const Network::Peer* peer) const;

    // The records waiting for the next batch, at most a batch's worth; what
    // arrives beyond waits in arrival order for the batches after.
    const CommandBatch& pendingBatch() const { return pending_; }
    // When set, every record the server accepts is also appended here, in
    // arrival order, whatever batch it goes out in (diagnostics and tests:
    // the pending batch alone loses what a sent batch took).
    std::vector<CommandRecord>* acceptedTap = nullptr;
    size_t carriedCount() const { return carried_.size(); }
    // The orders in flight in a saved game: the batch count, then the
    // pending batch and the records carried past it, in batches of at most
    // CommandBatch::maxRecords, each in the replay form (headers zeroed).
    // Reading checks the count against the bytes left and changes nothing
    // unless every batch reads.
    bool writePending(BOStream& out) const;
    bool readPending(BIStream& in);

    String missionFile;
    uint8_t setupBlock[setupBlockSize] = {};
    float timeAccumulator = 0.0f;  // seconds of real time counted
    float frameLength = 0.0f;      // the World's tick length, set each frame
    float nextFrameTime = 0.0f;    // frameCounter x tick length
    int32_t frameCounter = 0;
    int32_t nextBatchFrame = 1;
    uint8_t launched = 0;          // the host launched the game
    uint8_t started = 0;           // every human is ready; the clock runs
    std::vector<PlayerInfo> playerSlots;  // in joining order
    int32_t nextPlayerId = 1;
    uint32_t maxPlayers = 16;

protected:
    // Broadcasts the pending batch as the batch of the frame, naming the
    // frame of the next one; then the records carried over refill it.
    virtual void sendBatch(int32_t frame, int32_t nextFrame);
    // A received record (message 2), judged before it is batched.
    void onCommand(const uint8_t* data, uint32_t size, const Network::Peer* peer);
    // Starts the clock when every human slot is start-ready.
    void startWhenAllReady();
    // A malformed message: the sender is kicked with a warning naming its
    // player id and the message type, and nothing it sends is read again.
    void kickForBadMessage(const Network::Peer* peer, uint32_t type);
    // Whether the record may join the batch; warns why not.
    bool acceptRecord(const CommandRecord& record, uint32_t playerId);

private:
    CommandBatch pending_;
    std::deque<CommandRecord> carried_;
    std::vector<uint32_t> kickedPeers_;
    std::vector<uint32_t> departedBeforeStart_;
    // The peers in the session, from their join to their leaving (the
    // networks own them): a slot names its peer only by id.
    std::vector<const Network::Peer*> peers_;
};
