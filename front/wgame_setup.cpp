#include "front/wgame_setup.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/options/options.h"
#include "play/gui/developer_keys.h"
#include "model/net/lobby.h"
#include "model/net/server.h"
#include "model/world/world-players.h"
#include "model/world/world.h"
#include "morvane/core/exception.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/display/draw_context.h"
#include "morvane/file/file_manager.h"
#include "morvane/font/font.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/gui/wpicture.h"
#include "morvane/gui/wstd_dialogs.h"
#include "morvane/string/dictionary.h"
#include "morvane/style/style_manager.h"
#include "front/wmulti_setup.h"

namespace {

// The tints of a rule a guest sees but only the host sets: the box dimmed,
// its label less so, to stay readable on the lobby's panel.
const Vec3 guestRuleTint{0.5f, 0.5f, 0.5f};
const Vec3 guestRuleLabelTint{0.7f, 0.7f, 0.7f};

String lobbyText(const char* key) { return language.guiText.Find(String(key)); }

WCheckBox* checkBoxOf(Event* event) {
    auto* e = dynamic_cast<WindowEvent*>(event);
    return e ? dynamic_cast<WCheckBox*>(e->window) : nullptr;
}

// The mission name's field at the start of a recorded set-up block.
constexpr size_t recordedMissionField = 260;

String shownMission(const String& name) { return name.isEmpty() ? String("<none>") : WGameSetup::missionTitle(name); }

// The data's own default for a new multiplayer lobby, under the user's.
constexpr const char* dataDefaultMissionFile = "def_mission.txt";

// The value of "def_mission" in the dictionary file; false without one.
bool defaultMissionOf(const char* file, String* mission) {
    Dictionary defaults;
    if (!defaults.Load(file) || !defaults.contains(String("def_mission"))) return false;
    *mission = defaults.Find(String("def_mission"));
    return true;
}

// "Difficulty: Normal" from the options page's own names.
String difficultyLine(int32_t level) {
    static const char* const names[] = {"optionsGame_gameDifficulty_easy", "optionsGame_gameDifficulty_normal",
                                        "optionsGame_gameDifficulty_hard", "optionsGame_gameDifficulty_insane"};
    std::string line = lobbyText("optionsGame_gameDifficulty").c_str();
    line += ": ";
    if (level >= 0 && level < 4)
        line += lobbyText(names[level]).c_str();
    else
        line += std::to_string(level);
    return String(line.c_str());
}

}  // namespace

// WSetupItem

WSetupItem::WSetupItem(const Size& size, const PlayerInfo* slot, const Callback& onSelect, bool own)
    : WListItem(size, onSelect, Callback()), hasSlot_(slot != nullptr), own_(own) {
    if (slot) slot_ = *slot;
}

WSetupItem::~WSetupItem() = default;

String WSetupItem::name() const {
    if (!hasSlot_) return String();
    return String(slot_.name, uint32_t(strnlen(slot_.name, sizeof slot_.name)));
}

Color WSetupItem::teamColour(uint16_t team) {
    static constexpr Color colours[] = {{220, 90, 50, 255},  {40, 50, 210, 255},  {60, 170, 50, 255},
                                        {40, 200, 230, 255}, {190, 70, 150, 255}, {30, 130, 235, 255},
                                        {200, 190, 40, 255}, {230, 230, 230, 255}};
    return team >= 1 && team <= 8 ? colours[team - 1] : Color{0, 0, 0, 255};
}

void WSetupItem::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    Font* font = s->consoleFont;
    // The own row's mark stands whole at the name column's end; a long name
    // gives way to it.
    int32_t nameEnd = nameRight;
    if (own_ && font) {
        const String mark = lobbyText(ownKey);
        Size size;
        font->textSize(&size, mark);
        const int32_t left = nameRight - 2 - size.width;
        nameEnd = left - 4;
        drawNameRow(dc, this, name(), isSelected(), s->windowText, nameEnd);
        const Rect area{left, 1, nameRight, height() - 1};
        font->setColor(s->zemText);
        dc.drawText(Point{left, 1 + (height() - 2 - font->height()) / 2}, font, mark, &area);
    } else {
        drawNameRow(dc, this, name(), isSelected(), s->windowText, nameEnd);
    }
    if (ready()) {
        // A tick, two pixels thick.
        const Color green{90, 220, 90, 255};
        const Rect& m = readyMark;
        for (int32_t t = 0; t < 2; ++t) {
            dc.line(Point{m.left, m.top + 5 + t}, Point{m.left + 3, m.bottom - 1 + t}, green, nullptr);
            dc.line(Point{m.left + 3, m.bottom - 1 + t}, Point{m.right, m.top + t}, green, nullptr);
        }
    }
    if (!hasSlot_ || slot_.team < 1 || slot_.team > 8) return;
    dc.rect(swatch, teamColour(slot_.team), true, nullptr);
    if (font) {
        const String team(std::to_string(slot_.team).c_str());
        const Rect area{teamLeft, 1, width(), height() - 1};
        font->setColor(s->windowText);
        dc.drawText(Point{teamLeft, 1 + (height() - 2 - font->height()) / 2}, font, team, &area);
    }
}

// WGameSetup

WGameSetup::WGameSetup(Client* owner, Server* local)
    : Client::ClientWindow(owner, Rect{0, 0, 800, 600}), client(owner), server(local) {
    new WPicture(this, Point{0, 0}, String(picture));
    new WZEMLargeText(this, Rect{0, 12, 800, 46}, lobbyText("gameSetupTitle"), 2);
    leaveButton_ = new WZEMButton(this, Point{18, 423}, makeCallback(this, &WGameSetup::onLeave),
                                  lobbyText("gameSetupLeaveGame"), WZEMButton::big);
    // The mission's label stands beside its name (the two are one field),
    // not over the Leave button; the name starts where the label ends.
    new WZEMText(this, missionLabelRect, lobbyText("missionTitle"), 1);
    missionText_ = new WZEMText(this, missionNameRect, String("<none>"), 0);
    new WZEMMediumText(this, Rect{20, 65, 382, 84}, lobbyText("gameSetupPlayersTitle"), 0);
    // As wide as its three column headings, so that they stand over it.
    playerList_ = new WZEMListBox(this, playerListRect);
    new WZEMMediumText(this, Rect{425, 65, 777, 85}, lobbyText("gameSetupRulesTitle"), 0);
    new WZEMLiteText(this, Rect{31, 90, 187, 106}, lobbyText("gameSetupNameTitle"), 0);
    new WZEMLiteText(this, Rect{225, 90, 297, 106}, lobbyText("gameSetupColorTitle"), 0);
    new WZEMLiteText(this, Rect{304, 90, 336, 106}, lobbyText("gameSetupTeamTitle"), 0);
    new WZEMLiteText(this, Rect{340, 90, 382, 106}, lobbyText("gameSetupReadyTitle"), 0);
    turnBasedBox_ = new WZEMCheckBox(this, Point{441, 104}, makeCallback(this, &WGameSetup::onTurnBased), String(),
                                     false);
    WZEMLiteText* turnBasedLabel = new WZEMLiteText(this, Rect{466, 104, 689, 120}, lobbyText("gameSetupTurnBased"), 0);
    if (!server) {
        // Only the host sets the rule: a guest's box shows it dimmed and
        // takes no clicks, so it does not look like a control.
        turnBasedBox_->setColor(guestRuleTint);
        turnBasedBox_->inputFlags |= mouseTransparent;
        turnBasedLabel->setColor(guestRuleLabelTint);
    }
    for (int32_t i = 0; i < 2; ++i) noticeLines_[i] = new WZEMLiteText(this, noticeRects[i], String(), 0);
    readyBox_ = new WZEMCheckBox(this, Point{441, 124}, makeCallback(this, &WGameSetup::onReady),
                                 lobbyText("gameSetupReady"), client->playerInfo.launchReady != 0);
    difficultyText_ = new WZEMLiteText(this, Rect{441, 164, 777, 180}, String(), 0);
    if (server) {
        startButton_ = new WZEMButton(this, Point{542, 423}, makeCallback(this, &WGameSetup::onStart),
                                      lobbyText("gameSetupStartGame"), WZEMButton::big);
        new WZEMButton(this, Point{229, 379}, makeCallback(this, &WGameSetup::onChooseMission),
                       lobbyText("gameSetupChooseMission"), WZEMButton::medium);
        new WZEMButton(this, Point{220, 198}, makeCallback(this, &WGameSetup::onKick), lobbyText("gameSetupKickPlayer"),
                       WZEMButton::medium);
        addButton_ = new WZEMButton(this, Point{25, 197}, makeCallback(this, &WGameSetup::onAddAI),
                                    lobbyText("gameSetupAddAI"), WZEMButton::medium);
        new WZEMButton(this, Point{229, 354}, makeCallback(this, &WGameSetup::onReplay), lobbyText("gameSetupReplay"),
                       WZEMButton::medium);
        // The user's file decides when it has the key (an empty value: no
        // mission); else the data's default, so that a new lobby can start
        // at once.
        server->missionFile = String();
        if (!defaultMissionOf(defaultMissionFile, &server->missionFile))
            defaultMissionOf(dataDefaultMissionFile, &server->missionFile);
        if (!isSharedMission(server->missionFile)) {
            MV_WARNING("def_mission.txt names a mission outside the data folders: no mission chosen");
            server->missionFile = String();
        }
        developerSwitches_ = {
            new WZEMCheckBox(this, Point{441, 224}, makeCallback(this, &WGameSetup::onOneTick), String(),
                             client->singleStep != 0),
            new WZEMText(this, Rect{466, 224, 689, 240}, String("One Tick per Frame"), 0),
            new WZEMCheckBox(this, Point{441, 244}, makeCallback(this, &WGameSetup::onWriteMovie), String(),
                             client->screenshots != 0),
            new WZEMText(this, Rect{466, 244, 689, 260}, String("Write movie"), 0),
            new WZEMCheckBox(this, Point{441, 264}, makeCallback(this, &WGameSetup::onCameraReplay), String(), false),
            new WZEMText(this, Rect{466, 264, 689, 280}, String("Camera replay"), 0)};
        showDeveloperSwitches();
        // Every peer hears the mission before it hears anything else of it.
        server->sendSetup();
    }
    refreshPlayers();
}

WGameSetup::~WGameSetup() = default;

void WGameSetup::showDeveloperSwitches() {
    for (WWindow* w : developerSwitches_) w->setVisible(developerSwitchesShown());
}

bool WGameSetup::onKeyRelease(uint8_t key, uint8_t character, uint16_t modifiers) {
    // The menus' developer keys reach the lobby's modal loop too.
    if (offerDeveloperKey(DeveloperPlace::menus, key, modifiers, this)) {
        showDeveloperSwitches();
        return true;
    }
    return Client::ClientWindow::onKeyRelease(key, character, modifiers);
}

void WGameSetup::refreshPlayers() {
    // The selection stays on its player while the list changes (the host
    // picks a row to kick, and others join meanwhile).
    uint32_t selected = 0;
    if (auto* row = dynamic_cast<WSetupItem*>(playerList_->selectedItem()); row && row->slot())
        selected = row->slot()->playerId;
    std::vector<WListItem*> rows;
    rows.reserve(client->players.size());
    int32_t select = 0;
    for (const PlayerInfo& slot : client->players) {
        if (selected != 0 && slot.playerId == selected) select = int32_t(rows.size());
        const bool own = client->playerId != 0 && slot.playerId == client->playerId;
        rows.push_back(new WSetupItem(Size{0, WSetupItem::rowHeight}, &slot, Callback(), own));
    }
    playerList_->setItems(rows);
    playerList_->selectIndex(select, false);
    // A loaded replay names itself until another mission is chosen.
    if (!replay_) missionText_->setText(shownMission(server ? server->missionFile : client->missionFile));
    const uint32_t flags = Lobby::optionFlags(client->setupBlock);
    // No notice: the box only mirrors the host's rule here.
    turnBasedBox_->setChecked(Lobby::turnBased(flags), false);
    difficultyText_->setText(difficultyLine(Lobby::difficulty(flags)));
    showAddComputer();
}

bool WGameSetup::hasFreePlace() {
    if (!server) return false;
    if (!(placesOf_ == server->missionFile)) {
        placesOf_ = server->missionFile;
        places_ = missionPlaces(placesOf_);
    }
    const size_t most = places_ >= 0 ? std::min<size_t>(size_t(places_), server->maxPlayers) : server->maxPlayers;
    return server->playerSlots.size() < most;
}

void WGameSetup::showAddComputer() {
    if (addButton_) addButton_->setVisible(hasFreePlace());
}

String WGameSetup::notReadyNames(const std::vector<PlayerInfo>& slots) {
    std::string names;
    for (const PlayerInfo& s : slots) {
        if (!s.used || !s.human || s.launchReady) continue;
        if (!names.empty()) names += ", ";
        names.append(s.name, strnlen(s.name, sizeof s.name));
    }
    return String(names.c_str());
}

void WGameSetup::onSetupChanged() { refreshPlayers(); }

void WGameSetup::onPlayerListFinal() { close(closeOk); }

String WGameSetup::filledText(const char* key, const String& value) {
    std::string text = language.getErrorText(String(key)).c_str();
    for (const char* mark : {"%s", "%d"})
        if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, 2, value.c_str());
    return String(text.c_str());
}

void WGameSetup::onLobbyChange(const PlayerInfo& slot, bool arrived) {
    if (!arrived && slot.playerId == kickedId_) return;
    const String name(slot.name, uint32_t(strnlen(slot.name, sizeof slot.name)));
    addNotice(filledText(arrived ? joinedKey : leftKey, name));
}

void WGameSetup::addNotice(const String& text) {
    noticeLines_[0]->setText(noticeLines_[1]->text());
    noticeLines_[1]->setText(text);
}

String WGameSetup::notice(int32_t line) const {
    return line >= 0 && line < 2 ? noticeLines_[line]->text() : String();
}

void WGameSetup::onTurnBased(Event*) {
    if (server) {
        server->setTurnBased(turnBasedBox_->isChecked());
        return;
    }
    // Only the host decides the rule.
    turnBasedBox_->setChecked(Lobby::turnBased(Lobby::optionFlags(client->setupBlock)), false);
}

void WGameSetup::onReady(Event*) {
    client->playerInfo.launchReady = readyBox_->isChecked() ? 1 : 0;
    client->sendPlayerInfo();
}

void WGameSetup::onStart(Event*) {
    if (!server) return;
    try {
        if (replay_) {
            client->playRecording(*replay_);
            return;
        }
        // Launched, every player would only be told the mission does not open.
        if (server->missionFile.isEmpty()) {
            showErrorBox(this, String(noMissionKey));
            return;
        }
        // More players than places: every one would be thrown back to the
        // title by the failed start; refused here, the lobby stays.
        const int32_t places = missionPlaces(server->missionFile);
        if (places >= 0 && server->playerSlots.size() > size_t(places)) {
            showFilledBox(tooManyKey, String(std::to_string(places).c_str()));
            return;
        }
        // Who holds the start, by name: the list's ticks show the others.
        if (const String waiting = notReadyNames(server->playerSlots); !waiting.isEmpty()) {
            showFilledBox(playersReadyKey, waiting);
            return;
        }
        options.game.turnBased = turnBasedBox_->isChecked() ? 1 : 0;
        server->launch();
    } catch (const XRuntime& e) {
        showExceptionBox(this, e);
    }
}

void WGameSetup::onAddAI(Event*) {
    if (!hasFreePlace()) return;
    if (server->addPlayerSlot()) server->sendSetup();
    showAddComputer();
}

void WGameSetup::onKick(Event*) {
    if (!server) return;
    auto* row = dynamic_cast<WSetupItem*>(playerList_->selectedItem());
    if (!row || !row->slot() || row->slot()->playerId == client->playerId) return;
    const String name = row->name();
    const uint32_t id = row->slot()->playerId;
    if (!server->removePlayer(id)) return;
    kickedId_ = id;
    addNotice(filledText(removedKey, name));
}

int32_t WGameSetup::missionPlaces(const String& mission) {
    if (!theWorld || mission.isEmpty()) return -1;
    try {
        if (!theWorld->loadFile(mission, true, nullptr, false, nullptr)) return -1;
    } catch (const Exception& e) {
        MV_WARNING("The mission's places are not known: %s", e.what().c_str());
        return -1;
    }
    return theWorld->players.empty() ? 0 : int32_t(theWorld->players.size() - 1);
}

void WGameSetup::showFilledBox(const char* key, const String& value) {
    MV_WARNING("%s", key);
    showMessageBox(getRoot(), filledText(key, value), closeOk, Point{0, 0});
}

void WGameSetup::onChooseMission(Event*) {
    if (!server) return;
    // The lobby's missions by their titles, inside their folder only; the
    // current one's title in the name box when it is one of them.
    const String folder("missions/");
    const String& current = server->missionFile;
    String path = current.length() > folder.length() && current.substr(0, folder.length()) == folder
                      ? current
                      : folder + ".mis";
    if (!fileChooseDialog(this, path, lobbyText("gameSetupChooseMission"), lobbyText("fileDialog_missions"),
                          lobbyText("fileDialog_missionKind"), &WGameSetup::missionTitle))
        return;
    if (!isSharedMission(path)) {
        // The dialog also walks the user folder and the whole disk.
        showErrorBox(this, String("net_missionPath"));
        return;
    }
    replay_.reset();
    setMission(path);
}

String WGameSetup::missionTitle(const String& path) {
    const std::string name(path.c_str(), path.length());
    const size_t slash = name.find_last_of("/\\");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
    for (char& c : base) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const String key(("mission_" + base).c_str());
    if (language.guiText.contains(key)) return language.guiText.Find(key);
    return String(base.c_str());
}

bool WGameSetup::isSharedMission(const String& path) {
    return path.isEmpty() || (path.length() < Lobby::missionNameSize && FileManager::isDataName(path));
}

bool WGameSetup::setMission(const String& path) {
    if (!server || !isSharedMission(path)) return false;
    server->missionFile = path;
    server->sendSetup();
    missionText_->setText(shownMission(path));
    showAddComputer();
    return true;
}

bool WGameSetup::loadReplay(const String& path, String* fault) {
    auto refuse = [&](const char* key) {
        if (fault) *fault = String(key);
        return false;
    };
    File* file = fileManager.open(path, FILE_READ);
    if (!file) {
        MV_WARNING("The replay %s could not be opened", path.c_str());
        return refuse("replay_notOpened");
    }
    auto loaded = std::make_unique<Recording>();
    {
        BIStream in(file, Stream::Attach::adopt);
        // The load warns its fault in words.
        if (!loaded->load(in, path)) {
            switch (loaded->fault()) {
                case Recording::Fault::notAReplay: return refuse("replay_notAReplay");
                case Recording::Fault::otherVersion: return refuse("replay_otherVersion");
                default: return refuse("replay_damaged");
            }
        }
    }
    // The mission name must end inside its field of the recorded set-up.
    String mission;
    if (loaded->setup.size() < 4 + recordedMissionField || !Lobby::missionName(loaded->setup.data() + 4, mission)) {
        MV_WARNING("The replay %s names no mission", path.c_str());
        return refuse("replay_damaged");
    }
    if (!isSharedMission(mission)) {
        MV_WARNING("The replay %s names a mission outside the data folders: %s", path.c_str(), mission.c_str());
        return refuse("replay_missionOutside");
    }
    replay_ = std::move(loaded);
    setMission(mission);
    // The replay's mission by its title, marked as a replay: a file's path
    // is no name for a player.
    const std::string shown = std::string(shownMission(mission).c_str()) + " (" + lobbyText("gameSetupReplay").c_str() + ")";
    missionText_->setText(String(shown.c_str()));
    return true;
}

void WGameSetup::onReplay(Event*) {
    if (!server) return;
    // Where the game saves them: the user folder's replays, by their names,
    // inside that folder only.
    String path = String(Recording::folder) + ".rep";
    if (!fileChooseDialog(this, path, lobbyText("gameSetupReplay"), lobbyText("fileDialog_replays"),
                          lobbyText("fileDialog_replayKind"), [](const String& file) {
                              String base;
                              FileManager::splitPath(file, nullptr, &base, nullptr);
                              return base;
                          }))
        return;
    replay_.reset();
    String fault;
    if (loadReplay(path, &fault)) return;
    // A replay that does not load (damaged, of another version, of a
    // mission this data lacks) is said, and the lobby's mission stays. The
    // log has the fault's words from the load.
    missionText_->setText(shownMission(server->missionFile));
    showMessageBox(this, language.getErrorText(fault), closeOk, Point{0, 0});
}

void WGameSetup::onLeave(Event*) { close(closeLeft); }

void WGameSetup::onOneTick(Event* event) {
    if (auto* box = checkBoxOf(event))
        client->singleStep = box->isChecked() ? 1 : 0;
}

void WGameSetup::onWriteMovie(Event* event) {
    if (auto* box = checkBoxOf(event))
        client->screenshots = box->isChecked() ? 1 : 0;
}

void WGameSetup::onCameraReplay(Event* event) {
    if (auto* box = checkBoxOf(event))
        cameraReplay = box->isChecked() ? 1 : 0;
}
