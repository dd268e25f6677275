#pragma once
// The tour's missions: each mission file of the set loaded as the game
// start loads it (World::loadFile, the random encounter, the players'
// spawn, World::startMission), with each squad it is built for carried in
// the campaign as the menus carry it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "model/campaign/campaign.h"
#include "model/text/language.h"
#include "tests/tools/demo_data/data_tour_bodies.h"
#include "tests/tools/demo_data/data_tour_entities.h"
#include "model/core/game_data.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"
#include "tests/model/world/world_test_kit.h"
#include "morvane/core/object_manager.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "morvane/format/format_manager.h"
#include "model/options/options.h"
#include "model/entity/actor/actor.h"
#include "model/entity/usable/inventory.h"
#include "model/entity/usable/trap.h"
#include "model/net/commands.h"
#include "tests/model/net/local_game.h"
#include "model/script/interface_events.h"
#include "model/script/script_window.h"
#include "model/script/trigger_condition.h"
#include "support/deviceless_sound.h"
#include "tools/demo_data/mission.h"
#include "tools/demo_data/walkthroughs.h"

namespace data_tour {

// The squads a mission is built for: the six of the squad screen's default
// list (a mission from the title screen), the campaign's two (a start
// character and the demo character) or none (the skirmish: its own).
inline std::vector<std::string> squadSix() {
    std::vector<std::string> out;
    for (const char* m : {"zem_01_Stealth", "zem_02_Sniper", "zem_03_SMG", "zem_04_Medic", "zem_05_Trapper",
                          "zem_06_Grenade"})
        out.push_back(std::string("entities/characters/demo/") + m + ".ent");
    return out;
}
inline std::vector<std::string> squadTwo() {
    return {"entities/start/Kell.ent", "entities/characters/demo/zem_leather_rex.ent"};
}

// A mission started on the set: the World is theWorld while it lives.
class MissionStart {
public:
    // The squad's files go into the campaign's carried entities; an empty
    // list starts the mission without a campaign (the lobby's skirmish).
    // With keepCampaign the campaign is left as it is, its carried squad
    // and variables included, and kept when this goes (a campaign's next
    // mission).
    MissionStart(const demo_data::missions::MissionDef& mission, const std::vector<std::string>& squad,
                 bool keepCampaign = false)
        : mission_(mission), keep_(keepCampaign), kept_(keepCampaign ? campaignImage() : std::string()),
          world(set.world()) {
        // A new World kit starts the model's globals afresh, the campaign
        // too: a kept campaign comes back through its own file format.
        if (keep_) restoreCampaign(kept_);
        language.load(String("locale"));
        // The campaign file holds its map picture.
        if (!imageFormatManager.isCreated()) createManager(imageFormatManager);
        const bool saved = gameData.load();
        if (!saved) tourWarning("missions: the rule tables do not load");
        for (const std::string& file : squad) campaign.storeEntity(EntityRegistry::loadEntityFile(String(file.c_str())));
        world.withoutCampaign = squad.empty() && !keep_ ? 1 : 0;
    }
    ~MissionStart() {
        if (keep_) {
            after_.bytes = campaignImage();
            after_.on = true;
            return;
        }
        campaign.clearStoredEntities();
        campaign.reset();
        campaign.currentMission = String();
    }
    MissionStart(const MissionStart&) = delete;
    MissionStart& operator=(const MissionStart&) = delete;

    // Loads and starts as the game start does, with the human players
    // given and then the computer players (ids after the humans'); false
    // (with a tour warning) at the first step that fails.
    bool start(std::vector<int32_t> humans = {1}, std::vector<int32_t> computers = {}) {
        const String file(mission_.file().c_str());
        world.clear();
        if (!world.loadFile(file, true, nullptr, false, nullptr)) return warn("does not load");
        // The mission's own texts are checked as the program's are, and
        // every tile file its map names is opened, as the render cache
        // opens them for the pictures.
        world.speechTexts.setMissListener(language.missListener());
        // Every build checks that no item of the mission is held by nobody.
        world.checkHeldItems = true;
        for (uint32_t i = 1; i < world.map.tileCount(); ++i) (void)world.map.openTileFile(i);
        if (!world.resetRandom()) return warn("resetRandom failed");
        // The campaign's clock goes on, as the game start sets it.
        if (keep_) world.gameMs = campaign.gameClock;
        // A fixed encounter seed: the tour must give the same game in every run.
        if (!world.spawnRandomEncounter(0)) return warn("the random encounter failed");
        for (int32_t n : humans) {
            PlayerInfo info;
            info.number = uint8_t(n);
            info.human = 1;
            info.playerId = uint32_t(n);
            if (!world.spawnPlayers(info)) return warn("the players' spawn failed");
        }
        for (int32_t n : computers) {
            PlayerInfo info;
            info.number = uint8_t(n);
            info.playerId = uint32_t(n);
            if (!world.spawnPlayers(info)) return warn("the computer players' spawn failed");
        }
        campaign.clearStoredEntities();
        if (!world.startMission()) return warn("the mission start failed");
        return true;
    }

    // The spawn point of the player (its tag in tag), or null.
    Entity* spawnPoint(int32_t player) {
        for (size_t i = 1; i < world.entityTable.size(); ++i) {
            EntityHandle h = world.handleOf(uint16_t(i));
            Entity* e = world.entityFromHandle(h);
            if (e != world.nullEntity && !e->deleted && e->isSpawnPoint() && e->playerIndex == player) return e;
        }
        return nullptr;
    }

    // The living members of the player.
    std::vector<Entity*> members(int32_t player) {
        std::vector<Entity*> out;
        Player* p = world.player(player);
        if (!p) return out;
        for (EntityHandle h : p->members) {
            Entity* e = world.entityFromHandle(h);
            if (e != world.nullEntity && e->isAlive()) out.push_back(e);
        }
        return out;
    }

private:
    bool warn(const char* what) {
        tourWarning("missions: " + mission_.file() + ": " + what);
        return false;
    }

    static std::string campaignImage() {
        RefPtr<StringFile> file(new StringFile);
        bool ok = false;
        {
            BOStream out(file.get());
            ok = campaign.write(out) && !out.fail();
        }
        if (!ok) tourWarning("missions: the campaign does not write");
        return std::string(file->str().data(), file->str().length());
    }
    static void restoreCampaign(const std::string& bytes) {
        RefPtr<StringFile> file(new StringFile);
        file->write(bytes.data(), int32_t(bytes.size()));
        file->seek(0);
        BIStream in(file.get());
        if (!campaign.read(in)) tourWarning("missions: the campaign does not read back");
    }

    // Puts a kept campaign back after the World kit has gone (and reset it).
    struct RestoreAfter {
        std::string bytes;
        bool on = false;
        ~RestoreAfter() {
            if (on) restoreCampaign(bytes);
        }
    };

    const demo_data::missions::MissionDef& mission_;
    bool keep_;
    std::string kept_;
    RestoreAfter after_;
    SetWorld set;

public:
    World& world;
};

// The root window's part in a mission's end: the close the script asks for.
class EndWindow : public ScriptWindow {
public:
    EndWindow() { current = this; }
    ~EndWindow() override {
        if (current == this) current = nullptr;
    }
    void setMode(int32_t) override {}
    void setSpeechText(const String&) override {}
    void setCamera(const Vec3&) override {}
    void startMovieTimer(uint32_t) override {}
    void closeWindow(int32_t code) override { closed = code; }
    int32_t closed = 0;
};

// A walkthrough played on a started mission through the real lockstep
// path: its orders go as command records through the client, and a driver
// answers as a player's interface would: code 1 after each text box the
// handler receives, code 3 for each waited sound once the device-less
// mixer has played it out. Records per tick one checksum of every entity's
// sync state.
class Walk {
public:
    using Walkthrough = demo_data::walkthroughs::Walkthrough;
    using Step = demo_data::walkthroughs::Step;
    using Order = demo_data::walkthroughs::Order;
    using Until = demo_data::walkthroughs::Until;

    Walk(World& world, const Walkthrough& walk) : world_(world), walk_(walk), game_(world) {
        world_.handler = &handler;
        // Every human seat is played by this one client (the skirmish's two).
        for (Player& p : world_.players)
            if (p.human) p.playerId = game_.client.playerId;
        game_.client.singleStep = 1;
        world_.lastRealMs = world_test::FixedClocks::realMs;
    }
    ~Walk() { world_.handler = nullptr; }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Plays the steps from first on; false (with a tour warning naming the
    // step) when one runs past its tick limit.
    bool play(size_t first = 0, size_t last = SIZE_MAX) {
        for (size_t i = first; i < walk_.steps.size() && i < last; ++i) {
            const Step& step = walk_.steps[i];
            int32_t ticks = 0;
            while (!reached(step.until)) {
                if (ended_) {
                    if (std::getenv("ZEM_WALK_DEBUG")) debug();
                    return warn(step, "the mission ended toward " + ending());
                }
                if (ticks % 40 == 0 || newTurn_) orders(step, ticks == 0);
                newTurn_ = false;
                tick();
                if (++ticks > step.tickLimit) {
                    if (std::getenv("ZEM_WALK_DEBUG")) debug();
                    return warn(step, "not reached within its tick limit");
                }
            }
        }
        return true;
    }

    // The game saved now, as the quick save builds it (empty when building
    // failed).
    std::string savedGame() {
        String bytes;
        if (!world_.buildFile(bytes, nullptr, true, &game_.client)) return std::string();
        return std::string(bytes.data(), bytes.length());
    }

    // Loads a saved game of the same mission through the real loader with
    // this walk's client, in place of a start; the steps go on from it.
    // False (with a tour warning) when it does not load.
    bool loadSaved(const std::string& bytes) {
        String text;
        text.resize(uint32_t(bytes.size()), 0);
        if (!bytes.empty()) std::memcpy(text.writableData(), bytes.data(), bytes.size());
        BIStream in(new StringFile(text), Stream::Attach::adopt);
        worldSavedGame = true;
        if (!world_.load(in, true, nullptr, true, &game_.client)) {
            tourWarning("walkthrough " + walk_.mission + ": the saved game does not load");
            return false;
        }
        world_.map.mapReady = 1;
        world_.speechTexts.setMissListener(language.missListener());
        world_.handler = &handler;
        world_.lastRealMs = world_test::FixedClocks::realMs;
        // As the game start goes on from a saved game: the seats are the
        // session's (the file keeps no player ids), the squads are the
        // save's own, and the mission starts on its saved lists.
        for (int32_t n : walk_.player == 0 ? std::vector<int32_t>{1, 2} : std::vector<int32_t>{walk_.player}) {
            PlayerInfo info;
            info.number = uint8_t(n);
            info.human = 1;
            info.playerId = game_.client.playerId;
            if (!world_.spawnPlayers(info)) {
                tourWarning("walkthrough " + walk_.mission + ": the saved game's players do not spawn");
                return false;
            }
        }
        if (!world_.startMission()) {
            tourWarning("walkthrough " + walk_.mission + ": the saved game does not start");
            return false;
        }
        return true;
    }

    // "Main Menu", "World Map", "Death Screen" or "Win Screen"; empty while
    // the mission runs.
    std::string ending() const {
        if (!ended_) return std::string();
        // The squad stored for the world map: a win that goes on (which
        // outside a campaign shows the win picture too).
        if (!campaign.carriedEntities.empty()) return "World Map";
        if (showWinScreen) return "Win Screen";
        if (showDeathScreen) return "Death Screen";
        return "Main Menu";
    }
    bool ended() const { return ended_; }
    // The client the walk's orders go through (a test's own orders too).
    Client& client() { return game_.client; }

    // One tick of the World, with the interface's answers.
    void tick() {
        answerInterface();
        const int32_t before = world_.tick;
        for (int i = 0; i < 8 && world_.tick == before; ++i) game_.frame(70);
        std::vector<uint32_t> sums;
        world_.entityChecksums(sums);
        uint32_t h = 2166136261u;
        for (uint32_t v : sums) h = (h ^ v) * 16777619u;
        checksums.push_back(h);
        tickSums[world_.tick] = h;
        if (window_.closed == ScriptWindow::missionEndCode) ended_ = true;
        // The member on turn acts a while, then ends its turn.
        if (!world_.realTime) {
            const EntityHandle on = world_.currentTurnEntity();
            if (on != turnOf_) {
                turnOf_ = on;
                turnSince_ = world_.tick;
                // A member's turn begins: its orders go again.
                Entity* e = liveIn(world_, on);
                newTurn_ = e && ownSide(*e);
            } else if (world_.tick - turnSince_ == 60) {
                Entity* e = liveIn(world_, on);
                if (e && ownSide(*e)) game_.client.sendOrder(on, CommandRecord::EndTurn);
            }
        }
    }

    world_test::RecordingHandler handler;
    std::vector<uint32_t> checksums;
    // The checksum after each tick, by the World's tick.
    std::map<int32_t, uint32_t> tickSums;
    int32_t boxes = 0;

private:
    bool warn(const Step& step, const std::string& what) {
        tourWarning("walkthrough " + walk_.mission + ": step \"" + step.note + "\": " + what);
        return false;
    }

    void debug() {
        std::fprintf(stderr, "tick %d realTime %d\n", world_.tick, world_.realTime);
        for (Player& p : world_.players)
            for (EntityHandle h : p.members)
                if (Entity* e = liveIn(world_, h))
                    std::fprintf(stderr, "  member p%d %s at %.2f %.2f %.2f seq %s alive %d hp %d\n", e->playerIndex,
                                 e->tagName.c_str(), e->position.x, e->position.y, e->position.z,
                                 e->currentAnimation().c_str(), int(e->isAlive()), e->hitPoints()),
                    std::fprintf(stderr, "    hands %s / %s key %d\n",
                                 liveIn(world_, e->itemInSlot(0)) ? liveIn(world_, e->itemInSlot(0))->displayName.c_str() : "-",
                                 liveIn(world_, e->itemInSlot(1)) ? liveIn(world_, e->itemInSlot(1))->displayName.c_str() : "-",
                                 int(e->hasItemNamed(String("gate"))));
        for (size_t i = 0; i < world_.entityTable.size(); ++i)
            if (Entity* e = world_.entityTable[i].entity; e && e != world_.nullEntity && !e->tagName.isEmpty() &&
                                                          !e->isActor())
                std::fprintf(stderr, "  %s at %.2f %.2f %.2f anim %s open %d\n", e->tagName.c_str(), e->position.x,
                             e->position.y, e->position.z, e->currentAnimation().c_str(), int(e->isOpen()));
        for (const std::string& c : handler.calls) std::fprintf(stderr, "  call %s\n", c.c_str());
        for (size_t i = 0; i < world_.entityTable.size(); ++i)
            if (auto* t = dynamic_cast<Trap*>(world_.entityTable[i].entity))
                std::fprintf(stderr, "  trap %s type %s activated %d detonation %lld holder %d now %llu\n",
                             t->tagName.c_str(), t->itemType.c_str(), int(t->activated), (long long)t->detonationTime,
                             int(t->holder.index), (unsigned long long)world_.gameMs);
    }

    bool ownSide(Entity& e) const {
        return walk_.player == 0 ? (e.playerIndex == 1 || e.playerIndex == 2) : e.playerIndex == walk_.player;
    }

    void answerInterface() {
        int32_t seen = 0;
        for (const std::string& c : handler.calls) seen += c.rfind("messageBox", 0) == 0;
        for (; boxes < seen; ++boxes)
            game_.client.sendInterfaceEvent(InterfaceEvent::tutorBoxClosed, 0, 0, EntityHandle());
        const std::vector<uint32_t>& waited = interfaceEvents.waitedSounds;
        std::erase_if(soundsSent_, [&](uint32_t k) { return std::find(waited.begin(), waited.end(), k) == waited.end(); });
        for (uint32_t key : waited) {
            if (soundManager.isPlaying(int32_t(key)) ||
                std::find(soundsSent_.begin(), soundsSent_.end(), key) != soundsSent_.end())
                continue;
            game_.client.sendInterfaceEvent(InterfaceEvent::soundFinished, 0, key, EntityHandle());
            soundsSent_.push_back(key);
        }
    }

    std::vector<Entity*> tagged(const std::string& tag, bool living) {
        std::vector<EntityHandle> handles;
        world_.findByName(String(tag.c_str()), handles);
        std::vector<Entity*> out;
        for (EntityHandle h : handles)
            if (Entity* e = liveIn(world_, h); e && (!living || e->isAlive())) out.push_back(e);
        return out;
    }
    static Entity* nearest(const std::vector<Entity*>& of, Entity& to) {
        Entity* best = of.front();
        for (Entity* m : of) {
            const Vec3 a = m->position - to.position, b = best->position - to.position;
            if (a.x * a.x + a.z * a.z < b.x * b.x + b.z * b.z) best = m;
        }
        return best;
    }
    std::vector<Entity*> members(const std::string& tag) {
        std::vector<Entity*> out;
        for (Entity* e : tagged(tag, true))
            if (e->isActor() && ownSide(*e)) out.push_back(e);
        return out;
    }

    void orders(const Step& step, bool first) {
        for (const Order& o : step.orders) {
            const std::vector<Entity*> who = members(o.who);
            if (who.empty()) continue;
            switch (o.kind) {
                case Order::move:
                case Order::run: {
                    static constexpr float ring[7][2] = {{0, 0},      {1.5f, 0},  {0.75f, -1.3f}, {-0.75f, -1.3f},
                                                         {-1.5f, 0}, {-0.75f, 1.3f}, {0.75f, 1.3f}};
                    for (size_t k = 0; k < who.size(); ++k) {
                        const Vec3 to(float(o.x) + ring[k % 7][0], 0.25f, float(o.z) + ring[k % 7][1]);
                        // Again now and then, until there: a turn-based walk stops
                        // at the end of a turn, and a long way goes in legs of 16
                        // units, as a player clicks ahead on the screen.
                        const Vec3 d = to - who[k]->position;
                        const float far = std::sqrt(d.x * d.x + d.z * d.z);
                        if (!first && far < 1.0f) continue;
                        CommandRecord r = CommandRecord::make(CommandRecord::Move, who[k]->selfHandle);
                        r.point = to;
                        if (far > 16.0f) {
                            const float f = 16.0f / far;
                            r.point = Vec3(std::round(who[k]->position.x + d.x * f), 0.25f,
                                           std::round(who[k]->position.z + d.z * f));
                        }
                        r.setFlag(CommandRecord::runBit, o.kind == Order::run);
                        game_.client.sendCommand(r);
                    }
                    break;
                }
                case Order::attack: {
                    // Every member fires at the one nearest to the first.
                    Entity* best = nullptr;
                    float bestD = 0.0f;
                    for (Entity* t : tagged(o.target, true)) {
                        const Vec3 d = t->position - who.front()->position;
                        const float dd = d.x * d.x + d.z * d.z;
                        if (!best || dd < bestD) best = t, bestD = dd;
                    }
                    if (!best) break;
                    for (Entity* m : who) {
                        // A member down on the ground cannot be ordered to fire.
                        if (auto* a = dynamic_cast<Actor*>(m); a && a->isImmobile(false)) continue;
                        // Far off, the member closes in first, as a player
                        // would walk up before firing.
                        const Vec3 d = best->position - m->position;
                        const float far = std::sqrt(d.x * d.x + d.z * d.z);
                        if (far > float(o.reach)) {
                            CommandRecord r = CommandRecord::make(CommandRecord::Move, m->selfHandle);
                            // Close in for a blow; a throw stops just inside its reach.
                            const float stop = o.reach > 6 ? float(o.reach - 2) : float(o.reach) / 2.0f;
                            const float k = std::min(far - stop, 16.0f) / far;
                            r.point = Vec3(std::round(m->position.x + d.x * k), 0.25f, std::round(m->position.z + d.z * k));
                            r.setFlag(CommandRecord::runBit, true);
                            game_.client.sendCommand(r);
                        } else {
                            game_.client.sendAttack(m->selfHandle, best->selfHandle, false, 0, false);
                        }
                    }
                    break;
                }
                case Order::use:
                case Order::takeAll:
                case Order::pickUp: {
                    const std::vector<Entity*> target = tagged(o.target, false);
                    if (target.empty()) break;
                    const EntityHandle t = target.front()->selfHandle;
                    // The member nearest to it acts; one carrying its key
                    // (an item of the same tag) takes the key in hand first.
                    Entity* actor = who.front();
                    for (Entity* m : who) {
                        const Vec3 a = m->position - target.front()->position, b = actor->position - target.front()->position;
                        if (a.x * a.x + a.z * a.z < b.x * b.x + b.z * b.z) actor = m;
                    }
                    if (o.kind == Order::use)
                        for (Entity* key : tagged(o.target, false)) {
                            if (key == target.front()) continue;
                            Entity* holder = nullptr;
                            for (Entity* m : who)
                                if (m->hasItemNamed(key->tagName)) holder = m;
                            if (!holder) {
                                // A fallen member carried it: the nearest takes all it had.
                                for (Entity* body : tagged(o.who, false)) {
                                    if (body->isAlive() || !ownSide(*body) || !body->hasItemNamed(key->tagName)) continue;
                                    Entity* taker = nearest(who, *body);
                                    const Vec3 d = body->position - taker->position;
                                    const float far = std::sqrt(d.x * d.x + d.z * d.z);
                                    if (far > 1.6f) {
                                        CommandRecord r = CommandRecord::make(CommandRecord::Move, taker->selfHandle);
                                        r.point = taker->position + d * (std::min(far - 1.0f, 16.0f) / far);
                                        r.setFlag(CommandRecord::runBit, true);
                                        game_.client.sendCommand(r);
                                    } else {
                                        game_.client.sendTakeAll(taker->selfHandle, body->selfHandle);
                                    }
                                    return;
                                }
                                continue;
                            }
                            actor = holder;
                            if (!actor->hasEquippedNamed(key->tagName))
                                game_.client.sendEquip(actor->selfHandle, key->selfHandle, 0);
                            // The key's holder steps up to the lock first.
                            const Vec3 d = actor->position - target.front()->position;
                            const float far = std::sqrt(d.x * d.x + d.z * d.z);
                            if (far > 2.2f) {
                                CommandRecord r = CommandRecord::make(CommandRecord::Move, actor->selfHandle);
                                r.point = target.front()->position + Vec3(0.0f, 0.0f, d.z < 0 ? -2.0f : 2.0f);
                                game_.client.sendCommand(r);
                                // The others make way: a row aside.
                                float x = target.front()->position.x - 8.0f;
                                for (Entity* m : who) {
                                    if (m == actor) continue;
                                    CommandRecord away = CommandRecord::make(CommandRecord::Move, m->selfHandle);
                                    away.point = Vec3(x, 0.25f, target.front()->position.z + (d.z < 0 ? -7.0f : 7.0f));
                                    x += 2.0f;
                                    game_.client.sendCommand(away);
                                }
                                return;
                            }
                            break;
                        }
                    if (o.kind == Order::takeAll) {
                        game_.client.sendTakeAll(actor->selfHandle, t);
                    } else {
                        CommandRecord r =
                            CommandRecord::make(o.kind == Order::use ? CommandRecord::Use : CommandRecord::PickUp,
                                                actor->selfHandle);
                        if (o.kind == Order::use)
                            r.setSubject(t);
                        else {
                            r.setItem(t);
                            r.setValue(1);
                        }
                        game_.client.sendCommand(r);
                    }
                    break;
                }
                case Order::arm: {
                    for (Entity* m : who) {
                        auto* a = dynamic_cast<Actor*>(m);
                        if (!a) continue;
                        Entity* inHand = liveIn(world_, a->equipped[Actor::Hand1]);
                        const bool wantTagged = !o.target.empty() && a->hasInInventoryNamed(String(o.target.c_str()));
                        if (inHand && inHand->isWeapon() &&
                            (!wantTagged || inHand->tagName == String(o.target.c_str())))
                            continue;
                        auto* bag = dynamic_cast<Inventory*>(liveIn(world_, a->inventory));
                        if (!bag) continue;
                        Entity* pick = nullptr;
                        for (EntityHandle h : bag->items) {
                            Entity* item = liveIn(world_, h);
                            if (!item || !item->isWeapon()) continue;
                            if (wantTagged ? item->tagName == String(o.target.c_str()) : !pick) pick = item;
                            if (wantTagged && pick) break;
                        }
                        if (pick) game_.client.sendEquip(m->selfHandle, pick->selfHandle, 0);
                    }
                    break;
                }
                case Order::pickLock:
                    for (Entity* t : tagged(o.target, false))
                        game_.client.sendUseSkill(nearest(who, *t)->selfHandle, t->selfHandle,
                                                  uint32_t(Skills::indexOf(String("lockpick"))), false);
                    break;
                case Order::stance: {
                    const CommandRecord::Type type = o.target == "Prone"    ? CommandRecord::Prone
                                                     : o.target == "Crouch" ? CommandRecord::Crouch
                                                                            : CommandRecord::Stand;
                    for (Entity* m : who) game_.client.sendCommand(CommandRecord::make(type, m->selfHandle));
                    break;
                }
                case Order::dialog:
                    if (first)
                        game_.client.sendInterfaceEvent(
                            InterfaceEvent::dialogModeChanged,
                            uint32_t(std::max(0, ConditionGUIOpen::modeOf(String(o.target.c_str())))), 0, EntityHandle());
                    break;
                case Order::charge: {
                    for (Entity* c : tagged(o.target, false)) {
                        if (!c->isTrap()) continue;
                        bool held = false;
                        for (Entity* m : who)
                            if (m->hasItemNamed(c->tagName)) {
                                game_.client.sendDrop(m->selfHandle, c->selfHandle, 1);
                                held = true;
                            }
                        if (held) continue;
                        // On the ground: the nearest member times it.
                        Entity* actor = who.front();
                        for (Entity* m : who) {
                            const Vec3 a = m->position - c->position, b = actor->position - c->position;
                            if (a.x * a.x + a.z * a.z < b.x * b.x + b.z * b.z) actor = m;
                        }
                        game_.client.sendSetTimer(c->selfHandle, actor->selfHandle, 5);
                    }
                    break;
                }
            }
        }
    }

    bool reached(const Until& u) {
        switch (u.kind) {
            case Until::inZone: {
                const Zone zone = world_.findZone(String(u.name.c_str()));
                for (Player& p : world_.players)
                    for (EntityHandle h : p.members)
                        if (Entity* e = liveIn(world_, h); e && e->isAlive() && ownSide(*e) && zone.containsEntity(h))
                            return true;
                return false;
            }
            case Until::dead: return tagged(u.name, true).empty();
            case Until::variable:
                return (u.campaign ? campaign.vars : world_.vars).get(String(u.name.c_str())) == String(u.value.c_str());
            case Until::holds:
                for (Player& p : world_.players)
                    for (EntityHandle h : p.members)
                        if (Entity* e = liveIn(world_, h); e && ownSide(*e) && e->hasItemNamed(String(u.name.c_str())))
                            return true;
                return false;
            case Until::open:
                for (Entity* e : tagged(u.name, false))
                    if (e->isOpen() || e->currentAnimation() == String("Death")) return true;
                return false;
            case Until::ended: return ended_ && ending() == u.value;
            case Until::armed:
                for (Entity* e : tagged(u.name, false))
                    if (auto* t = dynamic_cast<Trap*>(e); t && t->activated) return true;
                return false;
            case Until::emptied:
                for (Entity* e : tagged(u.name, false))
                    for (EntityHandle h : e->contents())
                        if (liveIn(world_, h)) return false;
                return !tagged(u.name, false).empty();
            case Until::unlocked:
                for (Entity* e : tagged(u.name, false))
                    if (!e->isLocked()) return true;
                return false;
            case Until::near:
                for (Entity* t : tagged(u.name, false))
                    for (Player& p : world_.players)
                        for (EntityHandle h : p.members)
                            if (Entity* e = liveIn(world_, h); e && e->isAlive() && ownSide(*e)) {
                                const Vec3 d = e->position - t->position;
                                if (d.x * d.x + d.z * d.z <= 2.0f * 2.0f) return true;
                            }
                return false;
        }
        return false;
    }

    World& world_;
    const Walkthrough& walk_;
    net_test::LocalGame game_;
    EndWindow window_;
    std::vector<uint32_t> soundsSent_;
    bool ended_ = false;
    bool newTurn_ = false;
    EntityHandle turnOf_;
    int32_t turnSince_ = 0;
};

}  // namespace data_tour
