#include "front/main_menu.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/campaign/campaign.h"
#include "front/menu_state.h"
#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "play/gui/developer_keys.h"
#include "play/gui/wgame_bar.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/woptions_menu.h"
#include "model/options/options.h"
#include "model/entity/actor/actor.h"
#include "play/gui/wpopup_help.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/core/application.h"
#include "morvane/core/exception.h"
#include "morvane/core/log.h"
#include "morvane/display/draw_context.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wpicture.h"
#include "morvane/image/image_zar.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/style/style_manager.h"
#include "morvane/window/window_manager.h"
#include "play/app/std_app.h"
#include "play/gui/wmovie_window.h"
#include "front/wsingle_main.h"
#include "front/wsquad_setup.h"

namespace {

constexpr Rect screenRect{0, 0, menuScreenWidth, menuScreenHeight};
constexpr Color black{0, 0, 0, 255};
constexpr int32_t keyEscape = 11;
constexpr int32_t keyF6 = 134;
constexpr int32_t keyF7 = 135;

// A column of big buttons at x = 550: each next one starts below the one
// before by that one's height and its own gap.
struct MenuRow {
    const char* key;
    int32_t gap;
    Callback onPress;
};

void stackButtons(WWindow* screen, int32_t top, const std::vector<MenuRow>& rows) {
    int32_t y = top;
    int32_t previous = 0;
    for (const MenuRow& row : rows) {
        y += previous + row.gap;
        auto* button = new WZEMButton(screen, Point{550, y}, row.onPress, language.guiText.Find(String(row.key)),
                                      WZEMButton::big);
        previous = button->height();
    }
}

void fillBlack(WWindow* window, DrawContext& dc) {
    dc.rect(Rect{0, 0, window->width(), window->height()}, black, true, nullptr);
}

// What the player wrote, shown as written in a box: cut to a length a line
// holds, its markup characters doubled so that they show.
std::string shownAsWritten(const std::string& text) {
    constexpr size_t most = 24;
    std::string out;
    for (size_t i = 0; i < text.size() && i < most; ++i) {
        const char c = text[i] == '\n' || text[i] == '\r' || text[i] == '\t' ? ' ' : text[i];
        if (c == '<' || c == '~') out += c;
        out += c;
    }
    if (text.size() > most) out += "...";
    return out;
}

// The error text of the key with each "<name>" of the table filled in one
// pass: a value holding "<taken>" stays as it is.
String filledIn(const char* key, const std::vector<std::pair<std::string, std::string>>& fields) {
    const String format = language.getErrorText(String(key));
    const std::string text(format.c_str(), format.length());
    std::string out;
    for (size_t at = 0; at < text.size();) {
        bool replaced = false;
        for (const auto& [name, value] : fields) {
            if (text.compare(at, name.size(), name) != 0) continue;
            out += value;
            at += name.size();
            replaced = true;
            break;
        }
        if (!replaced) out += text[at++];
    }
    return String(out.c_str());
}

String settingNotTakenText(const SettingNotTaken& note) {
    using Kind = SettingNotTaken::Kind;
    const std::string key = shownAsWritten(note.key), value = shownAsWritten(note.value);
    switch (note.kind) {
        case Kind::value:
            return filledIn("options_valueNotTaken",
                            {{"<key>", key}, {"<value>", value}, {"<taken>", shownAsWritten(note.taken)}});
        case Kind::unknownKey: return filledIn("options_keyUnknown", {{"<key>", key}});
        case Kind::brokenLine: return filledIn("options_lineNotRead", {{"<num>", std::to_string(note.line)}});
        case Kind::file: break;
    }
    const char* reason = note.error == EISDIR                         ? "options_fileIsFolder"
                         : note.error == ENXIO                        ? "options_fileNotPlain"
                         : note.error == EACCES || note.error == EPERM ? "options_fileNoPermission"
                                                                       : "options_fileOther";
    const String why = language.getErrorText(String(reason));
    return filledIn("options_fileNotRead", {{"<reason>", std::string(why.c_str(), why.length())}});
}

// The settings start-up did not take, each named, as many as the title's
// box holds; the rest counted (standard error has every one).
String settingsNotTakenText(const std::vector<SettingNotTaken>& notes) {
    constexpr size_t shown = 3;
    if (notes.empty()) return String();
    if (notes.front().kind == SettingNotTaken::Kind::file) return settingNotTakenText(notes.front());
    String text = language.getErrorText(String("options_notTaken"));
    for (size_t i = 0; i < notes.size() && i < shown; ++i) text += String("\n") + settingNotTakenText(notes[i]);
    if (notes.size() > shown)
        text += String("\n") + filledIn("options_notTakenMore", {{"<num>", std::to_string(notes.size() - shown)}});
    return text;
}

}  // namespace

// ---------------------------------------------------------------- menu manager

WMenuManager::WMenuManager(WWindowManager* parent) : WWindow(parent, Rect{0, 0, parent->width(), parent->height()}) {
    new WDemoMain(this);
    takeFocus();
}

WMenuManager::~WMenuManager() {
    if (menuManager == this) menuManager = nullptr;
}

void WMenuManager::draw(DrawContext& dc) { fillBlack(this, dc); }

void WMenuManager::addChild(WWindow* child, bool atBottom) {
    if (!child || child == this) return;
    if (WWindow* current = firstChild(); current && current != child) current->close(closeCancel);
    WWindow::addChild(child, atBottom);
    centerScreen();
    invalidate();
}

bool WMenuManager::onKeyRelease(uint8_t key, uint8_t, uint16_t modifiers) {
    return offerDeveloperKey(DeveloperPlace::menus, key, modifiers, this);
}

void WMenuManager::centerScreen() {
    if (WWindow* s = screen()) s->moveTo(Point{(width() - s->width()) / 2, (height() - s->height()) / 2});
}

void WMenuManager::onParentResize(const Size& size) {
    resize(size);
    centerScreen();
}

void WMenuManager::requestClose(int32_t) {
    WWindow* s = screen();
    if (!s) {
        MV_FATAL("Menu did not exit correctly!!");
        return;
    }
    s->requestClose(closeCancel);
}

void quitApplication() {
    WWindowManager* manager = menuManager ? menuManager->manager() : nullptr;
    if (manager && manager->application()) manager->application()->quit();
}

// ---------------------------------------------------------------- footer

void addTitleTexts(WWindow* window, Style* style) {
    const Rect r{10, window->height() - 20, 790, window->height() - 8};
    Font* font = style ? style->findFont(String("font_console")) : nullptr;
    const Vec3 white{1.0f, 1.0f, 1.0f};
    String right = appTitle;
    right += ".  ";
    right += appVersion;
    for (auto [text, justification] : {std::pair{appNotice, 0}, std::pair{right, 1}}) {
        auto* line = new WZEMText(window, r, text, justification);
        line->setFont(font);
        line->setColor(white);
    }
}

// ---------------------------------------------------------------- title screen

WDemoMain::WDemoMain(WWindow* menus)
    : WWindow(menus, screenRect),
      introTimer_(makeCallback(this, &WDemoMain::playIntro)),
      multiplayerTimer_(makeCallback(this, &WDemoMain::onMultiplayerTimer)) {
    World::recreate();
    campaign.reset();
    if (manager_) manager_->setHelpWindow(new WPopupHelp(style()));
    if (introPlayed) {
        buildMenu();
    } else {
        introTimer_.start(introDelayMs);
        introTimer_.active = 0;  // one pass
    }
}

WDemoMain::~WDemoMain() = default;

void WDemoMain::draw(DrawContext& dc) { fillBlack(this, dc); }

void WDemoMain::requestClose(int32_t) {
    if (canClose()) quitApplication();
}

void WDemoMain::playIntro(Event*) {
    introTimer_.stop();
    soundManager.stopAll();
    auto* movie = new WMovieWindow(this, Rect{0, 0, width(), height()});
    movie->setMovies({String(introMovie)});
    movie->doModal();
    if (musicSwitch) soundManager.playRandomMusic();
    buildMenu();
    introPlayed = 1;
}

void WDemoMain::buildMenu() {
    if (menuBuilt_) return;
    menuBuilt_ = true;
    new WPicture(this, Point{0, 0}, String(picture));
    addTitleTexts(this, style());
    stackButtons(this, 50,
                 {{"demoMenu_tutorials", 0, makeCallback(this, &WDemoMain::onTutorials)},
                  {"demoMenu_mission1", 26, makeCallback(this, &WDemoMain::onMission1)},
                  {"demoMenu_mission2", 6, makeCallback(this, &WDemoMain::onMission2)},
                  {"demoMenu_loadSaveGame", 26, makeCallback(this, &WDemoMain::onLoadSaveGame)},
                  {"mainMenu_options", 6, makeCallback(this, &WDemoMain::onOptions)},
                  {"mainMenu_exit", 6, makeCallback(this, &WDemoMain::onExit)},
                  {"mainMenu_singlePlayer", 26, makeCallback(this, &WDemoMain::onSinglePlayer)},
                  {"mainMenu_multiplayer", 6, makeCallback(this, &WDemoMain::onMultiplayer)}});
    invalidate();
    // Said once: the start-up found that nothing the game writes can be
    // kept, or settings it could not take as written (one box for both).
    String said;
    if (userFolderUnwritable) said = language.getErrorText(String("user_notWritable"));
    if (settingsNotTaken > 0) {
        const String settings = settingsNotTakenText(options.readWarnings);
        said = said.isEmpty() ? settings : said + String("\n") + settings;
    }
    userFolderUnwritable = 0;
    settingsNotTaken = 0;
    if (!said.isEmpty()) openMessageBox(this, said, closeOk);
}

void WDemoMain::onTutorials(Event*) {
    if (WWindow* menus = parent()) new WTutMain(menus);
}

// The game starts close this screen: nothing of it is touched after them.
void WDemoMain::onMission1(Event*) {
    if (WWindow* menus = parent()) startDemoMission(menus, String(demoMissionFiles[0]));
}

void WDemoMain::onMission2(Event*) {
    if (WWindow* menus = parent()) startDemoMission(menus, String(demoMissionFiles[1]));
}

void WDemoMain::onLoadSaveGame(Event*) {
    if (WWindow* menus = parent()) loadQuickSave(menus);
}

void WDemoMain::onOptions(Event*) { (new WOptionsWindow(this))->doModal(); }

void WDemoMain::onMultiplayer(Event*) {
    if (WWindow* menus = parent()) startMultiplayer(menus);
}

void WDemoMain::openMultiplayerSoon() {
    multiplayerTimer_.start(10);
    multiplayerTimer_.active = 0;  // one pass
}

void WDemoMain::onMultiplayerTimer(Event* event) {
    multiplayerTimer_.stop();
    // A program that is ending opens no further screen.
    if (WWindowManager* windows = manager();
        windows && windows->application() && windows->application()->quitRequested())
        return;
    onMultiplayer(event);
}

void WDemoMain::onSinglePlayer(Event*) {
    if (WWindow* menus = parent()) new WSingleMain(menus);
}

void WDemoMain::onExit(Event*) {
    if (WWindow* menus = parent()) startExitSequence(menus);
}

void startExitSequence(WWindow* menus) {
    exitRequested = 1;
    new WEndScreen(menus, String(exitPicture), true, true);
}

// ---------------------------------------------------------------- tutorial menu

WTutMain::WTutMain(WWindow* menus) : WWindow(menus, screenRect) {
    new WPicture(this, Point{0, 0}, String(WDemoMain::picture));
    const Callback tutorial = makeCallback(this, &WTutMain::onTutorial);
    stackButtons(this, 150,
                 {{"demoMenu_tut1", 0, tutorial},
                  {"demoMenu_tut2a", 16, tutorial},
                  {"demoMenu_tut2b", 6, tutorial},
                  {"demoMenu_tut2c", 6, tutorial},
                  {"genericGui_back", 16, makeCallback(this, &WTutMain::onBack)}});
    // The buttons in their order: the first four are the tutorials.
    size_t i = 0;
    for (WWindow* c = firstChild(); c && i < 4; c = c->nextSibling())
        if (dynamic_cast<WZEMButton*>(c)) tutorialButtons_[i++] = c;
}

WTutMain::~WTutMain() = default;

void WTutMain::requestClose(int32_t) {
    if (!canClose()) return;
    if (WWindow* menus = parent()) new WDemoMain(menus);
}

void WTutMain::onBack(Event*) { requestClose(closeCancel); }

void WTutMain::onTutorial(Event* event) {
    const auto* press = dynamic_cast<ButtonPressEvent*>(event);
    int32_t index = -1;
    for (int32_t i = 0; i < 4; ++i)
        if (press && press->button == tutorialButtons_[i]) index = i;
    // The start closes this screen: nothing of it is touched after it.
    if (WWindow* menus = parent()) startTutorial(menus, index);
}

// ---------------------------------------------------------------- games

String tutorialFile(int32_t index) {
    return index >= 0 && index < 4 ? String(tutorialFiles[index]) : String();
}

void runGameFromFile(Client& client, const String& file) { client.startFromSave(file); }

GameRun& gameRun() {
    static GameRun run;
    return run;
}

namespace {

// Appends "frame F CRC" for each checksum frame to the --checksum-log file in
// the user folder: the CRC-32 of the frame's checksums in order, each as its
// four little-endian bytes. The file opens once, on the first frame, so
// that its lines of every game of the run follow each other.
std::function<void(const ChecksumFrame&)> checksumLogWriter() {
    static std::shared_ptr<File> file;
    static bool failed = false;
    return [](const ChecksumFrame& frame) {
        if (!file && !failed) {
            File* opened = fileManager.open(String("/c:/") + options.network.checksumLog, FILE_APPEND);
            if (opened)
                file.reset(opened, [](File* f) { f->release(); });
            else
                MV_WARNING("The checksum log %s does not open", options.network.checksumLog.c_str());
            failed = !opened;
        }
        if (!file) return;
        uLong crc = crc32(0, nullptr, 0);
        for (const uint32_t c : frame.checksums) {
            const Bytef bytes[4] = {Bytef(c), Bytef(c >> 8), Bytef(c >> 16), Bytef(c >> 24)};
            crc = crc32(crc, bytes, 4);
        }
        // Flushed a line at a time: a peer compares the log while it grows.
        file->printf("frame %u %08x\n", frame.frame, uint32_t(crc));
        if (file->flush() == 0) return;
        // A disk that refuses it (full, past a size limit) ends the log, once.
        MV_WARNING("The checksum log %s could not be written (%s): it ends here", options.network.checksumLog.c_str(),
                   std::strerror(errno ? errno : EIO));
        file.reset();
        failed = true;
    };
}

// The order trace of --command-log, appended to the file in the user
// folder, a line each, flushed as written (a watcher reads it while it
// grows):
//   game                       a game starts on a new Client (a quick load too)
//   sent T A P T2 V            a record this client sent
//   run F T A P T2 V ...       a record of frame F's batch, after it ran
// with T the type, A the actor and T2 the target as "index:stamp", P the
// point "x,y,z" and V the flags word; a run record's actor then as
// "at x,y,z orders N path P; now T think T start T hold T action A" (a
// character: its place, its waiting orders, whether it follows a path, the
// game time, when it thinks next, when its head order starts, until when
// its sequence holds, and its action),
// "entity" (another kind) or "stale" (no entity has the handle); an
// interface event has none of these. Every tenth frame or so, after its
// batch ran, a line for each member of a player's squad:
//   place F A P x,y,z hp H action A
// with A the member as "index:stamp" and P its player, so that a fight that
// went wrong shows where each side stood; each line the message log shows,
// as it comes:
//   log TEXT
// and, when the World's mode or the combatant whose turn it is has changed
// by a batch, a line
//   turn F A N                 A the combatant as "index:stamp" ("0:0" none),
//                              N its display name
//   realtime F                 the World back in real time
// so a trace shows whether a fight stayed in turns; each new text of the
// pointer's name line, its lines joined by "|":
//   name TEXT
// and whenever a
// member's action points have changed by a batch (a turn's refill, a
// charge), a line
//   points F A P X             X the points it has now, two decimals
// so that what an action charged can be read against what the bar shows.
class CommandLog {
public:
    static CommandLog& instance() {
        static CommandLog log;
        return log;
    }
    void attach(Client& client) {
        line("game");
        client.commandSent = [this](const CommandRecord& r) { line("sent " + fields(r)); };
        WGameBar::lineWatcher = [this](const String& text) { line(std::string("log ") + text.c_str()); };
        WGameWorld::nameWatcher = [this](const String& text) {
            std::string named = text.c_str();
            std::replace(named.begin(), named.end(), '\n', '|');
            line("name " + named);
        };
        client.commandExecuted = [this](uint32_t frame, const CommandRecord& r, const Entity* actor) {
            String text;
            text.format("run %u ", frame);
            std::string out = std::string(text.c_str()) + fields(r);
            if (r.type != CommandRecord::InterfaceEvent) {
                if (const auto* a = dynamic_cast<const Actor*>(actor)) {
                    text.format(" at %.3f,%.3f,%.3f orders %d path %d; now %.3f think %.3f start %.3f hold %.3f "
                                "action %s",
                                double(a->position.x), double(a->position.y), double(a->position.z),
                                int(a->orders.size()), a->path ? 1 : 0, theWorld ? double(theWorld->tickTime) : 0.0,
                                double(a->nextEngineThink), double(a->orderStartTime), double(a->sequenceHoldTime),
                                a->currentAction.isEmpty() ? "-" : a->currentAction.c_str());
                    out += text.c_str();
                } else {
                    out += actor ? " entity" : " stale";
                }
            }
            line(out);
        };
        lastPlaced_ = 0;
        lastTurn_ = ~0u;
        lastPoints_.clear();
        client.batchExecuted = [this](uint32_t frame) {
            if (!theWorld) return;
            EntityHandle turn = theWorld->currentTurnEntity();
            const uint32_t now = theWorld->realTime ? 0xFFFFFFFEu : uint32_t(turn.index) << 16 | turn.stamp;
            if (now != lastTurn_) {
                lastTurn_ = now;
                String text;
                if (theWorld->realTime)
                    text.format("realtime %u", frame);
                else
                    text.format("turn %u %u:%u %s", frame, unsigned(turn.index), unsigned(turn.stamp),
                                theWorld->entityFromHandle(turn)->displayName.c_str());
                line(text.c_str());
            }
            points(*theWorld, frame);
            if (lastPlaced_ != 0 && frame < lastPlaced_ + placeEvery) return;
            lastPlaced_ = frame;
            place(*theWorld, frame);
        };
    }

private:
    static std::string fields(const CommandRecord& r) {
        String text;
        text.format("%u %u:%u %.3f,%.3f,%.3f %u:%u %u", unsigned(r.type), unsigned(r.actor.index),
                    unsigned(r.actor.stamp), double(r.point.x), double(r.point.y), double(r.point.z),
                    unsigned(r.target.index), unsigned(r.target.stamp), unsigned(r.flags));
        return text.c_str();
    }
    static constexpr uint32_t placeEvery = 10;
    void place(World& world, uint32_t frame) {
        for (size_t i = 1; i < world.entityTable.size(); ++i) {
            const auto* a = dynamic_cast<const Actor*>(world.entityTable[i].entity);
            if (!a || a->deleted || a->playerIndex <= 0) continue;
            String text;
            text.format("place %u %u:%u %d %.3f,%.3f,%.3f hp %d action %s", frame, unsigned(i),
                        unsigned(world.entityTable[i].stamp), int(a->playerIndex), double(a->position.x),
                        double(a->position.y), double(a->position.z), int(a->status_.hitPoints),
                        a->currentAction.isEmpty() ? "-" : a->currentAction.c_str());
            line(text.c_str());
        }
    }
    void points(World& world, uint32_t frame) {
        for (size_t i = 1; i < world.entityTable.size(); ++i) {
            const auto* a = dynamic_cast<const Actor*>(world.entityTable[i].entity);
            if (!a || a->deleted || a->playerIndex <= 0) continue;
            const uint32_t key = uint32_t(i) << 16 | world.entityTable[i].stamp;
            const int32_t hundredths = int32_t(std::lround(double(a->status_.actionPoints) * 100.0));
            const auto known = lastPoints_.find(key);
            if (known != lastPoints_.end() && known->second == hundredths) continue;
            lastPoints_[key] = hundredths;
            String text;
            text.format("points %u %u:%u %d %.2f", frame, unsigned(i), unsigned(world.entityTable[i].stamp),
                        int(a->playerIndex), double(a->status_.actionPoints));
            line(text.c_str());
        }
    }
    void line(const std::string& text) {
        if (!file_ && !failed_) {
            File* opened = fileManager.open(String("/c:/") + options.network.commandLog, FILE_APPEND);
            if (opened)
                file_.reset(opened, [](File* f) { f->release(); });
            else
                MV_WARNING("The command log %s does not open", options.network.commandLog.c_str());
            failed_ = !opened;
        }
        if (!file_) return;
        file_->printf("%s\n", text.c_str());
        if (file_->flush() == 0) return;
        MV_WARNING("The command log %s could not be written (%s): it ends here", options.network.commandLog.c_str(),
                   std::strerror(errno ? errno : EIO));
        file_.reset();
        failed_ = true;
    }
    std::shared_ptr<File> file_;
    bool failed_ = false;
    uint32_t lastPlaced_ = 0;
    uint32_t lastTurn_ = ~0u;
    std::map<uint32_t, int32_t> lastPoints_;
};

// Why the last game's replay was not written, for the box after it; empty
// when it was.
String replayNotSaved;

// One game on a new Client, which becomes the menu manager's screen: the
// key of the error that ended it, empty when it ran to its end. The closed
// Client is deleted by the window manager's next deferred deletion.
String playOnClient(WWindow* menus, const std::function<void(Client&)>& play) {
    String error;
    auto* client = new Client(menus);
    client->checksums = options.network.checksums;
    if (!options.network.checksumLog.isEmpty()) client->checksumFrameComputed = checksumLogWriter();
    if (!options.network.commandLog.isEmpty()) CommandLog::instance().attach(*client);
    // Bound to the Client, it loses its target if the Client is deleted
    // meanwhile (a screen that replaced it during the game, then a frame).
    const Callback alive = makeCallback(static_cast<WWindow*>(client), &WWindow::closeWithCancel);
    try {
        play(*client);
    } catch (const XRuntime& e) {
        // XNetwork is one too.
        error = e.what();
    }
    if (alive.target() && client->replaySaveFailure)
        replayNotSaved = language.guiText.Find(String("replayNotSaved")) + String(" ") +
                         StandardApplication::saveFailureReason(*client->replaySaveFailure);
    if (alive.target()) client->close(closeCancel);
    return error;
}

String playGame(WWindow* menus, const String& file) {
    return playOnClient(menus, [&file](Client& client) {
        if (const GameRun& run = gameRun())
            run(client, file);
        else
            runGameFromFile(client, file);
    });
}

void startGame(WWindow* menus, const String& file, bool demoReturn, bool tutorialReturn) {
    if (!menus) return;
    const String error = playGame(menus, file);
    finishGame(menus, error, demoReturn, tutorialReturn);
}

// A mission started from the title has no campaign squad (the title empties
// the campaign): it gets the squad screen's default members. A saved game
// carries its own squad.
void carryTitleSquad(const String& file) {
    const std::string name(file.c_str(), file.length());
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == "sav") return;
    campaign.clearStoredEntities();
    for (const char* member : WSquadSetup::defaultMembers)
        if (!campaign.carryEntityFile(String(member)))
            MV_WARNING("Squad member %s is missing", member);
}

// Set when a multiplayer game ran: the screen after its end (or after its
// picture) goes back to the Multiplayer screen the players came from.
bool multiplayerReturn = false;

WWindow* addNextScreen(WWindow* menus, bool demoReturn, bool tutorialReturn) {
    if (tutorialReturn) return new WTutMain(menus);
    if (demoReturn) return new WDemoMain(menus);
    return new WMainMenu(menus);
}

// The title that follows a multiplayer game opens the Multiplayer screen.
void returnToMultiplayer(WWindow* next) {
    if (auto* title = dynamic_cast<WDemoMain*>(next); title && multiplayerReturn) title->openMultiplayerSoon();
    multiplayerReturn = false;
}

}  // namespace

void startDemoMission(WWindow* menus, const String& file) {
    carryTitleSquad(file);
    startGame(menus, file, true, false);
}

void loadQuickSave(WWindow* menus) {
    if (!menus) return;
    // No save, or one that cannot load: the title stays, with the reason.
    const String problem = World::savedGameProblem(String(WGameMain::quickSaveFile));
    if (!problem.isEmpty()) {
        showErrorBox(menus, problem);
        return;
    }
    startGame(menus, String(WGameMain::quickSaveFile), true, false);
}

void startTutorial(WWindow* menus, int32_t index) {
    const String file = tutorialFile(index);
    carryTitleSquad(file);
    startGame(menus, file, true, true);
}

CampaignRun& campaignRun() {
    static CampaignRun run;
    return run;
}

void startCampaignGame(WWindow* menus) {
    if (!menus) return;
    const String error = playOnClient(menus, [](Client& client) {
        if (const CampaignRun& run = campaignRun())
            run(client);
        else
            client.start(3);
    });
    finishGame(menus, error, true, false);
}

void startMultiplayer(WWindow* menus) {
    if (!menus) return;
    bool played = false;
    const String error = playOnClient(menus, [&played](Client& client) {
        // However the game ended, a thrown loss of the host included.
        struct Seen {
            Client& client;
            bool& played;
            ~Seen() { played = client.started != 0 || client.lobbyEntered != 0; }
        } seen{client, played};
        client.start(1);
    });
    multiplayerReturn = played;
    // The reason shows over the Multiplayer screen the players go back to,
    // after the game's picture, not over the title on the way.
    if (played && !error.isEmpty()) {
        multiplayerNotice = error;
        finishGame(menus, String(), true, false);
        return;
    }
    finishGame(menus, error, true, false);
}

void finishGame(WWindow* menus, const String& errorText, bool demoReturn, bool tutorialReturn) {
    if (!menus) return;
    String error = errorText;
    // A quick load during a game queues its saved game: it starts here, and
    // what that game leaves decides the next turn. A loop, so that quick
    // loads in a row do not stack a whole game's frames each.
    for (;;) {
        if (!queuedMovie.isEmpty()) {
            soundManager.stopAll();
            auto* movie = new WMovieWindow(menus, Rect{0, 0, menus->width(), menus->height()});
            movie->setMovies({queuedMovie});
            queuedMovie = String();
            movie->doModal();
            if (musicSwitch) soundManager.playRandomMusic();
        }
        if (queuedGameFile.isEmpty()) break;
        // A program that is ending starts no queued game.
        if (WWindowManager* windows = menus->manager();
            windows && windows->application() && windows->application()->quitRequested()) {
            queuedGameFile = String();
            break;
        }
        // A game that failed drops the load it asked for: kept, it would
        // fire after the next, unrelated game.
        if (!error.isEmpty()) {
            queuedGameFile = String();
            break;
        }
        // No menu between the two games: a plain empty screen closes the
        // current one, and the closed windows go before the next game.
        new WWindow(menus, screenRect);
        if (WWindowManager* windows = menus->manager()) windows->deleteWindows();
        const String file = queuedGameFile;
        queuedGameFile = String();
        error = playGame(menus, file);
    }
    // A load that never opened its window leaves no log to the next game.
    WGameBar::carriedLog().clear();

    WWindow* next = nullptr;
    if (showDeathScreen) {
        new WEndScreen(menus, String(losePicture), demoReturn, tutorialReturn);
    } else if (showWinScreen) {
        // Within a campaign only its end is won this way (its missions send
        // the squad on), so the campaign's last mission shows it too.
        new WEndScreen(menus, String(winPicture), demoReturn, tutorialReturn);
    } else {
        next = addNextScreen(menus, demoReturn, tutorialReturn);
    }
    showDeathScreen = showWinScreen = 0;

    if (!error.isEmpty()) showErrorBox(menus, error);
    const String unsaved = replayNotSaved;
    replayNotSaved = String();
    WWindowManager* windows = menus->manager();
    const bool ending = windows && windows->application() && windows->application()->quitRequested();
    // Over the menus, not one of their screens: a child of theirs would be
    // taken for the next screen.
    if (!unsaved.isEmpty() && !ending) showMessageBox(menus->getRoot(), unsaved, closeOk, Point{0, 0});
    // After the error's box: the Multiplayer screen replaces the title.
    if (next) returnToMultiplayer(next);
}

// ---------------------------------------------------------------- end screen

WEndScreen::WEndScreen(WWindow* menus, const String& pictureName, bool demoReturn, bool tutorialReturn)
    : WWindow(menus, screenRect),
      tutorialReturn_(tutorialReturn),
      demoReturn_(demoReturn),
      readyTimer_(makeCallback(this, &WEndScreen::onReady)),
      closeTimer_(makeCallback(this, &WEndScreen::onCloseTimer)) {
    takeFocus();
    takeMouseCapture();
    picture_ = RefPtr<ImageZAR>(imageFormatManager.getImage(pictureName));
}

WEndScreen::~WEndScreen() = default;

void WEndScreen::draw(DrawContext& dc) {
    fillBlack(this, dc);
    if (picture_) dc.copyFrom(picture_.get(), Point{0, 0}, nullptr, nullptr);
    // The first draw starts the wait; the screen is ready from then on.
    if (!ready_ && !readyTimer_.isArmed()) {
        readyTimer_.start(readyMs);
        readyTimer_.active = 0;
    }
}

void WEndScreen::onReady(Event*) { ready_ = 1; }

void WEndScreen::onCloseTimer(Event*) { requestClose(0); }

void WEndScreen::pressed() {
    if (ready_ && !closeTimer_.isArmed()) {
        closeTimer_.start(closeMs);
        closeTimer_.active = 0;
    }
}

bool WEndScreen::onMousePress(const Point&, uint8_t, uint16_t) {
    pressed();
    return true;
}

bool WEndScreen::onKeyPress(uint8_t, uint8_t, uint16_t) {
    pressed();
    return true;
}

void WEndScreen::requestClose(int32_t) {
    // The exit sequence has one picture: dismissing it confirms the exit.
    if (exitRequested) {
        exitRequested = 0;
        exitConfirmed = 1;
        quitApplication();
        return;
    }
    if (exitConfirmed) {
        quitApplication();
        return;
    }
    if (WWindow* menus = parent()) returnToMultiplayer(addNextScreen(menus, demoReturn_ != 0, tutorialReturn_ != 0));
}

// ---------------------------------------------------------------- main menu

WMainMenu::WMainMenu(WWindow* menus) : WWindow(menus, screenRect), timer_(makeCallback(this, &WMainMenu::onTimer)) {}

void showMainMenu(WWindow* menus) {
    if (!menus) menus = menuManager;
    if (menus) new WMainMenu(menus);
}

WMainMenu::~WMainMenu() = default;

void WMainMenu::draw(DrawContext& dc) { fillBlack(this, dc); }

bool WMainMenu::onKeyPress(uint8_t key, uint8_t, uint16_t) {
    if (key == keyEscape)
        requestClose(closeCancel);
    else if (key == keyF6)
        debugSwitches[0] ^= 1;
    else if (key == keyF7)
        debugSwitches[1] ^= 1;
    return true;
}

void WMainMenu::requestClose(int32_t) {
    if (canClose()) quitApplication();
}

// ---------------------------------------------------------------- profile selection

WProfileSelection::WProfileSelection(WWindow* menus) : WWindow(menus, screenRect) {
    new WPicture(this, Point{0, 0}, String("gui/misc/title_screen.jpg"));
    addTitleTexts(this, style());
    profiles_ = new WListBox(this, Rect{20, 400, 530, height() - 30});
    int32_t y = 400;
    const std::pair<const char*, Callback> rows[] = {
        {"profileMenu_select", makeCallback(this, &WProfileSelection::onSelect)},
        {"profileMenu_new", Callback()},
        {"profileMenu_delete", Callback()},
        {"genericGui_exit", makeCallback(this, &WProfileSelection::onExit)}};
    for (const auto& [key, onPress] : rows) {
        auto* button = new WZEMButton(this, Point{550, y}, onPress, language.guiText.Find(String(key)),
                                      WZEMButton::big);
        y += button->height() + 5;
    }
}

WProfileSelection::~WProfileSelection() = default;

void WProfileSelection::requestClose(int32_t) {
    if (canClose()) quitApplication();
}

void WProfileSelection::onSelect(Event*) {
    if (WWindow* menus = parent()) new WMainMenu(menus);
}

void WProfileSelection::onExit(Event*) { quitApplication(); }
