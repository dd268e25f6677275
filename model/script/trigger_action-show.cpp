// The presentation actions: the camera, the tutor box, speech and chat,
// sounds and movies.
#include <algorithm>

#include "model/entity/entity.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/file/file_manager.h"
#include "morvane/sound/sound_manager.h"
#include "model/script/interface_events.h"
#include "model/script/script_window.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_action_support.h"

namespace {

using script_action::entitiesOf;
using script_action::unitField;
using script_action::unitMissing;

// A game of several human players: each peer's interface differs, so no
// wait may depend on it.
bool multiplayer() { return theWorld && theWorld->isMultiplayer(); }

// The dictionary keys of the speech file, for the editor's list.
void speechKeys(const EntityStream& s, std::vector<String>& out) {
    if (editingStream(s) && theWorld) theWorld->speechTexts.keys(out);
}

// The voice of a text key: a file named after the key in the speech file's
// folder. Nothing without a speech file, a folder or a key that is a data
// name: the key comes from a mission file.
void playVoice(const String& key) {
    if (!theWorld || theWorld->speechFile.isEmpty() || !FileManager::isDataName(key)) return;
    String folder;
    FileManager::splitPath(theWorld->speechFile, &folder, nullptr, nullptr);
    if (folder.isEmpty()) return;
    const String path = FileManager::joinPath(folder, key, String("mp3"));
    if (!FileManager::isDataName(path)) return;
    soundManager.playSample(World::speechSoundKey, path, false, 1);
}

// A started wait is shown and waited for again after a saved game is read:
// the flag it waits for is not part of the save.
void restartAfterRead(const EntityStream& s, TriggerAction& a) {
    if (s.mode == EntityStream::Read && a.started && !a.finished) a.started = false;
}

}  // namespace

// ---- Center View ----

void ActionCenterView::stream(EntityStream& s) {
    TriggerAction::stream(s);
    s.field("Player", static_cast<StreamPlayer*>(&players), StreamPlayer{1, 0}, KindPlayer, ClassField);
    unitField(s, "on Unit", &unit);
}

String ActionCenterView::description() const {
    return formatted("Center View for %s on %s", players.describe().c_str(), unit.c_str());
}

void ActionCenterView::start() {
    const std::vector<Entity*> found = entitiesOf(unit);
    if (found.empty()) return unitMissing();
    if (!theWorld->handler) return;
    // A squad's tag names its spawn point as well as its members: the view
    // goes to the first living one of them, else to the first entity.
    const auto living = std::find_if(found.begin(), found.end(), [](Entity* e) { return e->isAlive(); });
    const Vec3 at = (living != found.end() ? *living : found.front())->position;
    std::vector<Player*> selected;
    players.matchingPlayers(selected);
    for (Player* p : selected) theWorld->handler->centreView(p, &at);
}

// ---- Display World Text ----

void ActionDisplayWorldText::stream(EntityStream& s) {
    TriggerAction::stream(s);
    std::vector<String> keys;
    speechKeys(s, keys);
    s.fieldChoice("Text Label", &label, String(), keys, choiceListHeight(keys.size()), ClassField);
    restartAfterRead(s, *this);
}

String ActionDisplayWorldText::description() const { return formatted("Display Text %s", label.c_str()); }

// In a game of several players nothing waits for a box, so a text shows at
// once; alone, it waits while another text's box is open.
void ActionDisplayWorldText::start() {
    waiting_ = !multiplayer() && interfaceEvents.tutorBoxClosed == 0;
    if (!waiting_) show();
}

void ActionDisplayWorldText::show() {
    waiting_ = false;
    interfaceEvents.tutorBoxClosed = 0;
    shownAs_ = ++interfaceEvents.textsShown;
    if (!theWorld) return;
    String title = theWorld->speechTexts.Find(String("title_") + label);
    if (title.isEmpty()) title = String("???");
    const String text = theWorld->speechTexts.Find(label);
    if (theWorld->handler) theWorld->handler->messageBox(title, text);
    playVoice(label);
}

bool ActionDisplayWorldText::isDone() {
    if (multiplayer()) return true;
    if (waiting_) {
        if (interfaceEvents.tutorBoxClosed != 0) show();
        return false;
    }
    return interfaceEvents.textsClosed >= shownAs_;
}

// ---- Entity Speek ----

void ActionEntitySpeek::stream(EntityStream& s) {
    TriggerAction::stream(s);
    std::vector<String> keys;
    speechKeys(s, keys);
    unitField(s, "Unit", &unit);
    s.fieldChoice("will say", &key, String(), keys, choiceListHeight(keys.size()), ClassField);
}

String ActionEntitySpeek::description() const {
    return formatted("Entity '%s' will say '%s'", unit.c_str(), key.c_str());
}

void ActionEntitySpeek::start() {
    const std::vector<Entity*> found = entitiesOf(unit);
    if (!found.empty() && ScriptWindow::current) {
        ScriptWindow& window = *ScriptWindow::current;
        window.setMode(ScriptWindow::speechMode);
        window.setSpeechText(theWorld->speechTexts.Find(key));
        window.setCamera(found.front()->position);
    }
    playVoice(key);
}

// ---- Entity Chat ----

void ActionEntityChat::stream(EntityStream& s) {
    TriggerAction::stream(s);
    unitField(s, "Unit", &unit);
}

String ActionEntityChat::description() const { return formatted("Entity %s will chat", unit.c_str()); }

void ActionEntityChat::start() {
    std::vector<EntityHandle> handles;
    if (entitiesOf(unit, &handles).empty()) return unitMissing();
    // A chat may raise a speech event inside this trigger pass; the manager
    // keeps the pass valid.
    for (EntityHandle h : handles) theWorld->speechFor(h);
}

// ---- Set Speech ----

void ActionSetSpeech::stream(EntityStream& s) {
    TriggerAction::stream(s);
    std::vector<String> speeches, chats;
    if (editingStream(s) && theWorld) {
        speeches.emplace_back("None");
        theWorld->collectSpeechNames(speeches);
        chats.emplace_back("None");
        theWorld->collectChatNames(chats);
    }
    unitField(s, "Set Unit", &unit);
    s.fieldChoice("to Speech Node", &speechNode, String("None"), speeches, choiceListHeight(speeches.size(), 300),
                  ClassField);
    s.fieldChoice("and Chat Node", &chatNode, String("None"), chats, choiceListHeight(chats.size(), 300), ClassField);
}

String ActionSetSpeech::description() const {
    return formatted("Set Speech for unit '%s' to '%s'", unit.c_str(), speechNode.c_str());
}

void ActionSetSpeech::start() {
    const std::vector<Entity*> found = entitiesOf(unit);
    if (found.empty()) return unitMissing();
    for (Entity* e : found) {
        e->setSpeechNode(speechNode);
        e->setChatNode(chatNode);
    }
}

// ---- Play Wav ----

void ActionPlayWav::stream(EntityStream& s) {
    TriggerAction::stream(s);
    s.fieldSoundFile("Filename", &fileName, String(), ClassField);
    s.field("Sound Id", &soundId, 1000, KindInt, ClassField);
    unitField(s, "Set Unit", &unit);
    restartAfterRead(s, *this);
}

String ActionPlayWav::description() const { return formatted("Play Sound: %s", fileName.c_str()); }

void ActionPlayWav::start() {
    // The file name comes from a mission file.
    const bool playable = FileManager::isDataName(fileName);
    std::vector<EntityHandle> handles;
    const std::vector<Entity*> found = entitiesOf(unit, &handles);
    if (found.empty()) {
        if (!playable) return;
        soundManager.playSample(soundId, fileName, false, 0);
        // The root window reports when nothing plays under the key any more.
        if (!multiplayer()) waitForSound(uint32_t(soundId));
        return;
    }
    if (!playable) return;
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i] != theWorld->nullEntity)
            soundManager.playSample3D(int32_t(handles[i].index), fileName, found[i]->position, Vec3(), 0.0f, 0.0f,
                                      false, 0);
}

bool ActionPlayWav::isDone() { return multiplayer() || !waitingForSound(uint32_t(soundId)); }

// ---- Play Bink Movie ----

void ActionPlayBink::stream(EntityStream& s) {
    TriggerAction::stream(s);
    s.fieldText("Bink File", &movie, String(), ClassField);
    restartAfterRead(s, *this);
}

String ActionPlayBink::description() const { return formatted("Play Bink Movie: %s", movie.c_str()); }

void ActionPlayBink::start() {
    // Queued movies are not played in a game of several human players.
    if (multiplayer()) return;
    interfaceEvents.pendingMovie = FileManager::isDataName(movie) ? movie : String();
    interfaceEvents.movieDone = 0;
    // Without a root window nothing is armed; the code-2 record of a replay
    // or a headless driver still ends the wait.
    if (ScriptWindow::current) ScriptWindow::current->startMovieTimer(ScriptWindow::movieDelayMs);
}

bool ActionPlayBink::isDone() { return multiplayer() || interfaceEvents.movieDone != 0; }
