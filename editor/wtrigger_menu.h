#pragma once
// The mission editor's script windows. WTriggerMenu lists the triggers of a
// TriggerManager and loads and saves trigger files; WEditTriggerMenu edits
// one trigger's name, repeat flag and ordered conditions and actions;
// WEditTriggerPropertyMenu edits one condition or action, its class chosen
// from the registry and its fields in the field tool bar. WLiveTriggerMenu
// and WLiveVarMenu watch a running mission: its triggers with their fire
// counts (a double click forces one to fire), and the mission's and
// campaign's variables and the mission's timers.
//
// Every change applies at once to the live objects, and a dialog closed by
// Ok, Escape or its close box keeps it; the property dialog's Cancel puts
// the condition or action back as it was opened (a new one is not added).
// Editing a live mission works only in single player: opened on a World
// with more than one human player the windows only show. While the trigger
// list or its dialogs are open the World they edit stands (the pause
// nests), so no pass deletes a trigger a dialog holds.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "morvane/gui/wdialog.h"
#include "play/gui/developer_keys.h"

class Trigger;
class TriggerManager;
class TriggerProperty;
class World;
class WButton;
class WCheckBox;
class WEditBox;
class WGroupBox;
class WListBox;
class WPullDownList;
class WToolBar;
class DrawContext;

// How the editor's windows reach the World and the outside: replaceable by
// tests.
namespace trigger_editor {
// The World the manager belongs to, or null (a manager of no World).
World* worldOf(const TriggerManager& manager);
// Whether the World lets its script be edited: single player.
bool editable(const World* world);
// The first change made through the windows to a World's script: a
// recording of the game cannot replay it, so the recording stops.
void noteEdited(World* world);
// Called on each change made through the windows to a World's game: the
// game's recording cannot replay edits, so the game side stops it. The
// listener the window of play gives (onEditorEdits), kept by play.
inline EditorEditsListener& onEdited = editorEditsListener();
// The file dialogs of Load and Save: true with the chosen name.
inline bool (*openDialog)(WWindow* parent, String& path, const String& title) = nullptr;
inline bool (*saveDialog)(WWindow* parent, String& path, const String& title) = nullptr;
// Says a refusal or asks a question in the game's message box: the text of
// the GUI table's key formatted with one argument (or none), then the
// reason when one is given; answers the flag of the pressed button.
// Replaceable: tests answer for the player.
int32_t say(WWindow* parent, const char* key, const String& argument, int32_t flags,
            const String& reason = String());
inline int32_t (*sayHook)(WWindow* parent, const char* key, const String& text, int32_t flags) = nullptr;
// A name of the file system as the player knows it: a user-folder name
// ("/c:/editor/triggers/mine.trg") by its real place, a data name as it is.
String shownName(const String& path);
// Whether edits made through the windows since the last trigger file was
// saved or loaded are unsaved; the game's menu and Load ask before they go.
inline bool unsavedEdits = false;
// The World the last edit was made to: only its own game asks about them.
inline const World* editedWorld = nullptr;
// Before what would lose the World's unsaved edits: asks the GUI table's
// question `key` (Yes saves them through the save dialog, No goes on
// without, Cancel stays). True to go on: no unsaved edits of that World, No,
// or a save that went through.
bool offerToSave(WWindow* parent, World* world, const char* key);
}  // namespace trigger_editor

// Pauses a single-player World for the life of the object and ends exactly
// that pause, when the World is still the current one.
class WorldPauseHold {
public:
    explicit WorldPauseHold(World* world);
    ~WorldPauseHold();
    WorldPauseHold(const WorldPauseHold&) = delete;
    WorldPauseHold& operator=(const WorldPauseHold&) = delete;
    World* world() const { return world_; }

private:
    World* world_ = nullptr;
    bool held_ = false;
};

class WTriggerMenu : public WDialog {
public:
    static constexpr int32_t rowHeight = 18;

    WTriggerMenu(WWindow* parent, const Rect& rect, TriggerManager& manager);
    ~WTriggerMenu() override;

    void draw(DrawContext& dc) override;
    // Refreshes when the manager's list differs from the rows; closes when
    // the World the list was opened on is gone.
    void onTick() override;

    void refresh();
    // The trigger of the selected row while the manager still holds it.
    Trigger* selectedTrigger() const;

    void onNew(Event* event);
    void onEdit(Event* event);
    void onCopy(Event* event);
    void onDelete(Event* event);
    void onLoad(Event* event);
    // Saves the whole script into the user folder; false when nothing was
    // saved (the dialog ended otherwise, an empty name, a failed write).
    bool save();
    void onSave(Event* event) { (void)event; save(); }
    // The same for any script, the dialogs and boxes over the parent's root
    // (the game's menu saves the edits before the game is left); `script`
    // answers the manager, or null once it is gone.
    static bool saveScript(WWindow* parent, const std::function<const TriggerManager*()>& script);
    void onActivate(Event* event);
    void onSelect(Event* event) { (void)event; }

    WListBox* list() const { return list_; }
    TriggerManager& manager() const { return manager_; }
    // The buttons by caption; null when not made (a multiplayer game).
    WButton* button(const char* caption) const;
    // Whether edits are allowed.
    bool editable() const { return editable_; }

    // The dialogs the list opens, on the root at (50, 50)-(750, 550).
    static constexpr Rect dialogRect{50, 50, 750, 550};

private:
    // Runs the trigger's dialog; false when it was cancelled.
    bool edit(Trigger* trigger);
    bool stale() const;

    TriggerManager& manager_;
    World* world_;
    WorldPauseHold pause_;
    bool editable_;
    WListBox* list_ = nullptr;
    std::vector<Trigger*> rows_;
    size_t completedRows_ = 0;
    std::vector<std::pair<const char*, WButton*>> buttons_;
};

// Ok takes the trigger only with a name, at least one action and, given the
// manager's names, a name no other trigger has; each refusal is said in a
// box and the dialog stays. Cancel puts the trigger back as it was opened.
class WEditTriggerMenu : public WDialog {
public:
    WEditTriggerMenu(WWindow* parent, const Rect& rect, Trigger& trigger, const TriggerManager* names = nullptr);
    ~WEditTriggerMenu() override;

    void draw(DrawContext& dc) override;
    void refresh();

    void onName(Event* event);
    void onMode(Event* event);
    void onPreserve(Event* event);
    void onNew(Event* event);
    void onEdit(Event* event);
    void onCopy(Event* event);
    void onDelete(Event* event);
    void onMoveUp(Event* event);
    void onMoveDown(Event* event);
    void onActivate(Event* event);
    void onSelect(Event* event) { (void)event; }
    void onOk(Event* event);
    void onCancel(Event* event);
    bool cancelled() const { return cancelled_; }
    // Escape, while no dialog of its own is over it, is Cancel.
    bool onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;

    // 0 conditions, 1 actions.
    uint8_t mode() const { return mode_; }
    WListBox* list() const { return list_; }
    WEditBox* nameBox() const { return name_; }
    WCheckBox* conditionsBox() const { return conditions_; }
    WCheckBox* actionsBox() const { return actions_; }
    WCheckBox* preserveBox() const { return preserve_; }
    WButton* button(const char* caption) const;

private:
    std::vector<TriggerProperty*> current() const;
    void move(int32_t from, int32_t to);

    Trigger& trigger_;
    const TriggerManager* names_;
    // The trigger as opened, for Cancel.
    std::unique_ptr<Trigger> given_;
    bool cancelled_ = false;
    WorldPauseHold pause_;
    uint8_t mode_ = 0;
    WEditBox* name_ = nullptr;
    WGroupBox* group_ = nullptr;
    WCheckBox* conditions_ = nullptr;
    WCheckBox* actions_ = nullptr;
    WCheckBox* preserve_ = nullptr;
    WListBox* list_ = nullptr;
    std::vector<std::pair<const char*, WButton*>> buttons_;
};

class WEditTriggerPropertyMenu : public WDialog {
public:
    // kind: 1 action, 0 condition. A null property makes a new one of the
    // first offered class.
    WEditTriggerPropertyMenu(WWindow* parent, const Rect& rect, std::unique_ptr<TriggerProperty> property,
                             uint8_t kind);
    ~WEditTriggerPropertyMenu() override;

    void draw(DrawContext& dc) override;

    // Hands the edited property over (moved out); null after Cancel on a
    // new one.
    std::unique_ptr<TriggerProperty> property();
    // Cancel: the property given at opening back, with the values and the
    // blocking flag it had then (the same object, even after a class
    // change), or none for a new one; then the dialog closes.
    void onCancel(Event* event);
    bool cancelled() const { return cancelled_; }
    // Escape, while no dialog of its own is over it, is Cancel.
    bool onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;
    TriggerProperty* current() const { return property_.get(); }

    // The registry's classes of the kind the editor offers, in order.
    static std::vector<String> offeredClasses(bool actions);

    void rebuildToolBar();
    void changeClass(const String& name);
    void onClass(Event* event);
    void onField(Event* event);
    void onBlocking(Event* event);

    WPullDownList* classList() const { return classes_; }
    WToolBar* toolBar() const { return toolBar_; }
    WCheckBox* blockingBox() const { return blocking_; }
    WButton* okButton() const { return ok_; }
    WButton* cancelButton() const { return cancel_; }
    uint8_t kind() const { return kind_; }

private:
    std::unique_ptr<TriggerProperty> property_;
    // What Cancel restores: the property given at opening, kept aside once
    // a class change replaced it, and its fields' bytes and blocking flag
    // as they were.
    TriggerProperty* given_ = nullptr;
    std::unique_ptr<TriggerProperty> replaced_;
    std::string givenFields_;
    bool givenBlocking_ = false;
    bool cancelled_ = false;
    WButton* ok_ = nullptr;
    WButton* cancel_ = nullptr;
    WorldPauseHold pause_;
    uint8_t kind_;
    WPullDownList* classes_ = nullptr;
    WToolBar* toolBar_ = nullptr;
    WCheckBox* blocking_ = nullptr;
};

// A refresh clock in seconds of game time: a view refreshes while it is
// behind the World's clock, one second at a time.
class LiveClock {
public:
    // Whether the view refreshes this frame, at the World's game time in
    // milliseconds.
    bool due(uint64_t gameMs);
    float seconds = 0.0f;
};

class WLiveTriggerMenu : public WDialog {
public:
    // Its size; it opens at the parent's right edge.
    static constexpr Rect defaultRect{0, 0, 400, 550};
    explicit WLiveTriggerMenu(WWindow* parent);

    void draw(DrawContext& dc) override;
    void onTick() override;
    void refresh();
    void onActivate(Event* event);
    void onSelect(Event* event) { (void)event; }

    WListBox* list() const { return list_; }
    const LiveClock& clock() const { return clock_; }
    int32_t refreshes() const { return refreshes_; }

private:
    WListBox* list_ = nullptr;
    std::vector<Trigger*> rows_;
    LiveClock clock_;
    int32_t refreshes_ = 0;
};

class WLiveVarMenu : public WDialog {
public:
    // Below the entity list's title, beside the live triggers: the three
    // views never open over one another.
    static constexpr Rect defaultRect{0, 50, 400, 600};
    explicit WLiveVarMenu(WWindow* parent);

    void draw(DrawContext& dc) override;
    void onTick() override;
    void refresh();
    void onVarSelect(Event* event);
    void onTimerSelect(Event* event);
    void onValue(Event* event);
    void onActivate(Event* event) { (void)event; }

    WListBox* vars() const { return vars_; }
    WListBox* timers() const { return timers_; }
    // Null in a multiplayer game.
    WEditBox* valueBox() const { return value_; }

private:
    void showSelected();

    WListBox* vars_ = nullptr;
    WEditBox* value_ = nullptr;
    WListBox* timers_ = nullptr;
    LiveClock clock_;
};

// Before the game is left: with trigger edits made through the editor and
// not saved to a trigger file, asks whether to save them (Yes runs the
// save, No lets them go, Cancel stays). False when the player stays,
// a save included that did not go through. The windows of play ask it
// through askAboutEditorEdits (installEditorHooks).
bool offerToSaveEditorEdits(WWindow* parent);

// The developer keys' openers: the trigger list on the World's script at
// (50, 50)-(450, 550), and the two live views, over the window of play.
WWindow* openTriggerList(WWindow* host);
WWindow* openLiveTriggers(WWindow* host);
WWindow* openLiveVariables(WWindow* host);
