/*
 * Builds the editor's trigger windows: a list of a World's triggers, a dialog for one trigger, a
 * dialog for one condition or action, and two live views of triggers and variables. The dialogs
 * run modally and nested, and they change the real objects as the user works, so Ok merely closes
 * while Cancel puts back a copy taken at opening. The World can go away while a modal dialog runs,
 * so handlers check their World or their pointers again before touching a manager. Changes pass
 * through noteEdited, which sets the unsaved flag that loading later asks about. The live views
 * rebuild their rows about once per second of game time.
 */
#include "editor/wtrigger_menu.h"

#include <algorithm>
#include <functional>
#include <string>

#include "model/campaign/campaign.h"
#include "editor/editor_widgets.h"
#include "editor/wtoolbar.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/string_file.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wpull_down.h"
#include "morvane/gui/wstd_dialogs.h"
#include "morvane/gui/wtext.h"
#include "morvane/event/key_codes.h"
#include "morvane/window/window_manager.h"
#include "morvane/style/style_manager.h"
#include "model/text/language.h"
#include "play/app/std_app.h"
#include "play/widgets/wmisc_gui.h"
#include "model/script/trigger_file.h"
#include "model/script/trigger_manager.h"
#include "model/script/trigger_property.h"

namespace {

using ButtonColumn = std::vector<std::pair<const char*, WButton*>>;

// One row of a dialog's button column on its right edge.
template <class Dialog>
struct ColumnButton {
    // Kept as a bare pointer in the button column as well, so it must be a string literal or
    // otherwise outlive the dialog.
    const char* caption;
    int32_t top;
    void (Dialog::*handler)(Event*);
    // Marks a button that changes the script. Such a row is skipped when the dialog is not
    // editable; rows that leave the field out count as editing.
    bool edits = true;
};

// The column's buttons, 100 by 20 at 10 from the right edge, then "Ok" at
// the bottom closing with 0x10. The framework has no disabled state:
// buttons that would change a game of several players are not made.
template <class Dialog, size_t N>
void makeButtonColumn(Dialog* dialog, ButtonColumn& out, const ColumnButton<Dialog> (&rows)[N], bool editable,
                      void (Dialog::*onOk)(Event*) = nullptr) {
    // The size is read once here, so the column stands where the dialog was when built. In a
    // dialog 400 wide and 500 high the buttons run from x 290 to 390 and Ok from y 470 to 490.
    const int32_t w = dialog->width(), h = dialog->height();
    for (const ColumnButton<Dialog>& b : rows) {
        if (b.edits && !editable) continue;
        out.emplace_back(b.caption, new WButton(dialog, Rect{w - 110, b.top, w - 10, b.top + 20},
                                                makeCallback(dialog, b.handler), String(b.caption)));
    }
    const Callback ok = onOk ? makeCallback(dialog, onOk)
                             : makeCallback(static_cast<WWindow*>(dialog), &WWindow::closeWithCancel);
    out.emplace_back("Ok", new WButton(dialog, Rect{w - 110, h - 30, w - 10, h - 10}, ok, String("Ok")));
}

// Compares the text, not the pointers, so a caller may pass its own literal. Null is a normal
// answer: an editing button that was left out has no entry in the column.
WButton* findButton(const ButtonColumn& column, const char* caption) {
    for (const auto& [c, b] : column)
        if (std::string(c) == caption) return b;
    return nullptr;
}

// The style's input-field frame 2 pixels outside the widget.
void frameAround(WWindow& dialog, DrawContext& dc, const WWindow* widget) {
    // The dialogs call this after their own draw, passing members that may still be null. Without
    // a style there is no frame to draw, and the dialog stays usable.
    if (!widget || !dialog.style()) return;
    const Rect& r = widget->rect();
    dialog.style()->drawField(dc, Rect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}, false);
}

WStdItem* row(const String& text, void* data, const Callback& onSelect, const Callback& onActivate) {
    return new WStdItem(Size{0, WTriggerMenu::rowHeight}, nullptr, text, data, onSelect, onActivate);
}

// The cast is unchecked, so a list handed to this may hold WStdItem rows and no other kind. Both
// row makers here keep to that. No item gives null, as does a row made without data.
void* dataOf(const WListItem* item) { return item ? static_cast<const WStdItem*>(item)->userData : nullptr; }

// Whether the manager holds the trigger: live, or with completedToo also
// one that has run.
bool holds(const TriggerManager& manager, const Trigger* t, bool completedToo = false) {
    // Compares the address alone and does not read through it. That is why a pointer from an old
    // row may be passed in even when its trigger has been deleted; callers must get true here
    // before they use it.
    if (!t) return false;
    const std::vector<Trigger*> held = completedToo ? manager.getAll() : manager.getTriggers();
    return std::find(held.begin(), held.end(), t) != held.end();
}

// A completed trigger's row text: the text marked as having run.
String doneText(const String& text) {
    // Without a text in the GUI table the name is shown unmarked, so a missing translation does
    // not leave an empty row.
    const char* key = "editor_triggerDone";
    const String format = language.guiText.Find(String(key));
    return format.isEmpty() ? text : formatChecked(String(key), format, {FormatArg(text)});
}

// The row a list shows when it has none: the GUI table's text, no data.
WStdItem* emptyRow(const char* key) {
    return new WStdItem(Size{0, WTriggerMenu::rowHeight}, nullptr, language.guiText.Find(String(key)), nullptr,
                        Callback(), Callback());
}

// Runs the dialog modally with the keyboard's focus, so its keys reach it
// before the game's; the focus goes back afterwards.
int32_t runWithFocus(WWindow* dialog) {
    // The focused window has to be noted before takeFocus replaces it. Callers read results from
    // the dialog after this returns, such as cancelled() or property(), so the dialog object must
    // outlive its own close.
    WWindow* root = dialog->parent();
    WWindow* focused = root ? root->focusChild() : nullptr;
    dialog->takeFocus();
    const int32_t code = dialog->doModal();
    if (root && focused && focused->parent() == root && root->focusChild() != focused) focused->takeFocus();
    return code;
}

// Escape pressed for the dialog: only while it is the topmost modal window
// (a dialog it opened answers its own).
bool escapeFor(WWindow* dialog, uint8_t key) {
    // When the root is no window manager there is no modal stack to ask, and the dialog takes the
    // key. Otherwise a lower dialog declines it, so one Escape closes one level and not the whole
    // nest.
    if (key != key::escape) return false;
    auto* manager = dynamic_cast<WWindowManager*>(dialog->getRoot());
    return !manager || manager->currentModal() == dialog;
}

// A trigger's row in a list: its name whole, or cut so that what the row
// adds to it stays.
String fittedRow(const WListBox* list, const String& name, const std::function<String(const String&)>& compose) {
    // The compose function adds the marks around a name and is handed to the fitting code, so the
    // room for the marks is counted when the name is shortened. A list without a style passes a
    // null font.
    Font* font = list->style() ? list->style()->normalFont : nullptr;
    return editor_widgets::fitted(font, editor_widgets::rowTextWidth(list), name, compose);
}

// The name after the last folder separator.
String baseName(const String& path) {
    // Both kinds of slash count. "a/b\c.trg" gives "c.trg", a name without a separator comes back
    // whole, and a path ending in a separator gives an empty string, which callers test for.
    const std::string s(path.c_str(), path.length());
    const size_t slash = s.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? s : s.substr(slash + 1);
    return String(base.c_str());
}

// A property's declared fields as the entity stream writes them, and back.
std::string fieldBytes(TriggerProperty& p) {
    // The inner block ends the stream before the file's contents are read. The bytes are copied
    // into a std::string before release, because the file's buffer may go with it.
    auto* file = new StringFile;
    {
        BOStream out(file);
        EntityStream::writeBinary(p, out, false);
    }
    std::string bytes(file->str().data(), file->str().length());
    file->release();
    return bytes;
}
// The property must be of the class the bytes came from, since they are read back into whatever
// fields it declares. The last argument has to match the one used for writing. Writing leaves the
// position at the end, so without the seek the reader would find nothing.
void restoreFields(TriggerProperty& p, const std::string& bytes) {
    auto* file = new StringFile;
    {
        BOStream out(file);
        out.write(bytes.data(), int32_t(bytes.size()));
    }
    file->seek(0);
    {
        BIStream in(file);
        EntityStream::readBinary(p, in, false);
    }
    file->release();
}

}  // namespace

// ---------------------------------------------------------------- shared

namespace trigger_editor {

// Decided by address: only the current World's own manager gives a World. For any other manager
// the result is null, which the dialogs take as no World to watch, to pause or to be barred from
// editing.
World* worldOf(const TriggerManager& manager) {
    return theWorld && &theWorld->triggers == &manager ? theWorld : nullptr;
}

// No World counts as editable, so a trigger manager that stands alone can be worked on. Only a
// World with several players refuses.
bool editable(const World* world) { return !world || !world->isMultiplayer(); }

// The flag is set even without a World. The World is recorded beside it so that offerToSave can
// tell edits of the running World from those of an earlier one.
void noteEdited(World* world) {
    unsavedEdits = true;
    if (!world) return;
    editedWorld = world;
    if (onEdited) onEdited(world);
}

// Returns the close flag of the pressed button, or 0 when there was no usable answer. Callers
// compare with the flag they need, so 0 works as a refusal: a delete does not happen and a load
// stops. The argument fills the text's placeholder, and the reason is added after a space.
int32_t say(WWindow* parent, const char* key, const String& argument, int32_t flags, const String& reason) {
    const String format = language.guiText.Find(String(key));
    String text = argument.isEmpty() ? format : formatChecked(String(key), format, {FormatArg(argument)});
    if (!reason.isEmpty()) text += String(" ") + reason;
    if (sayHook) return sayHook(parent, key, text, flags);
    WWindow* root = parent ? parent->getRoot() : nullptr;
    if (!root) return 0;
    // The game's box, centred, with the keyboard's focus while it runs:
    // key presses follow the focus, and Return or Escape should close it.
    const std::vector<String> labels = messageBoxLabelKeys(flags);
    const int32_t left = root->width() / 2 - WZEMMessageBox::boxWidth / 2;
    const int32_t top = root->height() / 2 - WZEMMessageBox::boxHeight / 2;
    auto* box = new WZEMMessageBox(
        root, Rect{left, top, left + WZEMMessageBox::boxWidth, top + WZEMMessageBox::boxHeight}, text, labels);
    // The code counts the labels from 1. With Yes and No asked for, code 2 means labels[1], and
    // the loop below finds which of the requested flags carries that label.
    const int32_t code = runWithFocus(box);
    // The pressed button's place among the labels, back to its flag.
    if (code < 1 || size_t(code) > labels.size()) return 0;
    // Stops at bit 30, so the shift never reaches the sign bit of the 32-bit flag. Bits that were
    // not asked for are skipped, and the rest are matched by label, so the result does not depend
    // on the order of the labels.
    for (int32_t bit = 0; bit < 31; ++bit) {
        const int32_t flag = int32_t(1) << bit;
        if (!(flags & flag)) continue;
        const std::vector<String> own = messageBoxLabelKeys(flag);
        if (own.size() == 1 && own[0] == labels[size_t(code - 1)]) return flag;
    }
    return 0;
}

String shownName(const String& path) { return FileManager::shownPath(path); }

// True means the caller may go on and replace the script: nothing was unsaved for this World, the
// user said No, or said Yes and the save went through. Cancel, a closed box and a failed save give
// false. The function passed on yields null once the World has changed, without reading through
// the old pointer.
bool offerToSave(WWindow* parent, World* world, const char* key) {
    if (!unsavedEdits || !world || editedWorld != world) return true;
    const int32_t answer = say(parent, key, String(), closeYes | closeNo | closeCancel);
    if (answer == closeNo) return true;
    return answer == closeYes && WTriggerMenu::saveScript(parent, [world]() -> const TriggerManager* {
               return theWorld == world ? &world->triggers : nullptr;
           });
}

}  // namespace trigger_editor

// Without a World, or with several players, nothing is held and the destructor has nothing to
// undo.
WorldPauseHold::WorldPauseHold(World* world) {
    if (!world || world->isMultiplayer()) return;
    world_ = world;
    world_->pause(true);
    held_ = true;
}

// The World may have been replaced while the dialog stood open. The stored pointer is only
// compared until it proves to be the current World, and a new World's pause is left alone.
WorldPauseHold::~WorldPauseHold() {
    if (held_ && theWorld == world_) world_->pause(false);
}

// ---------------------------------------------------------------- list

WTriggerMenu::WTriggerMenu(WWindow* parent, const Rect& rect, TriggerManager& manager)
    : WDialog(parent, rect, String("Triggers")),
      manager_(manager),
      world_(trigger_editor::worldOf(manager)),
      pause_(trigger_editor::editable(world_) ? world_ : nullptr),
      editable_(trigger_editor::editable(world_)) {
    const int32_t w = width(), h = height();
    list_ = new WListBox(this, Rect{10, 30, w - 120, h - 10});
    // Save changes nothing in the script and is marked so, which leaves it as the one button
    // besides Ok in a game of several players.
    const ColumnButton<WTriggerMenu> made[] = {
        {"New...", 30, &WTriggerMenu::onNew, true},    {"Edit...", 60, &WTriggerMenu::onEdit, true},
        {"Copy", 90, &WTriggerMenu::onCopy, true},     {"Delete", 120, &WTriggerMenu::onDelete, true},
        {"Load...", 160, &WTriggerMenu::onLoad, true}, {"Save...", 190, &WTriggerMenu::onSave, false},
    };
    makeButtonColumn(this, buttons_, made, editable_);
    refresh();
}

WTriggerMenu::~WTriggerMenu() = default;

WButton* WTriggerMenu::button(const char* caption) const { return findButton(buttons_, caption); }

void WTriggerMenu::draw(DrawContext& dc) {
    WDialog::draw(dc);
    frameAround(*this, dc, list_);
}

// A menu without a World is never stale. With one, it turns stale as soon as another World, or
// none, is current; from then on manager_ must not be touched, as it was a part of the old one.
bool WTriggerMenu::stale() const { return world_ && theWorld != world_; }

// Both checks are needed to notice a change. A one-shot trigger that completes may leave the same
// pointers in the full list, and then only the number of completed ones differs. The stale check
// comes first because the second one reads the manager.
void WTriggerMenu::onTick() {
    // The manager went with its World (a quick load, the end of the mission).
    if (stale()) {
        close(closeCancel);
        return;
    }
    // A one-shot trigger completed since the last refresh.
    if (manager_.getAll() != rows_ || manager_.getCompleted().size() != completedRows_) refresh();
}

// Safe to call at the end of a handler whatever happened in between: when the World has gone it
// leaves the rows as they are, and the next tick closes the window.
void WTriggerMenu::refresh() {
    if (stale()) return;
    // The whole script, as a trigger file holds it: those that have run
    // are marked, and may be edited or deleted like the others.
    rows_ = manager_.getAll();
    const std::vector<Trigger*> completed = manager_.getCompleted();
    completedRows_ = completed.size();
    std::vector<WListItem*> items;
    items.reserve(rows_.size());
    for (Trigger* t : rows_) {
        // Captured by value below along with the row's text, so a shortened name still carries its
        // mark. Being in the completed list is what decides, not a flag on the trigger.
        const bool done = std::find(completed.begin(), completed.end(), t) != completed.end();
        const String text =
            fittedRow(list_, t->getName(), [done](const String& name) { return done ? doneText(name) : name; });
        items.push_back(
            row(text, t, makeCallback(this, &WTriggerMenu::onSelect), makeCallback(this, &WTriggerMenu::onActivate)));
    }
    list_->setItems(items);
}

// The row's pointer is tested against the manager before it is returned, completed triggers
// included. Null therefore covers no selection, a row whose trigger has gone and a stale menu
// alike, and handlers need this one test.
Trigger* WTriggerMenu::selectedTrigger() const {
    if (stale()) return nullptr;
    auto* t = static_cast<Trigger*>(dataOf(list_->selectedItem()));
    return holds(manager_, t, true) ? t : nullptr;
}

// True when the dialog was not cancelled. The modal code is no help, because the trigger dialog
// closes with the same code for Ok and Cancel.
bool WTriggerMenu::edit(Trigger* trigger) {
    auto* dialog = new WEditTriggerMenu(getRoot(), dialogRect, *trigger, &manager_);
    runWithFocus(dialog);
    return !dialog->cancelled();
}

void WTriggerMenu::onNew(Event*) {
    if (!editable_ || stale()) return;
    auto made = std::make_unique<Trigger>();
    // No condition yet: polled, so a forced fire reaches it.
    made->computeEventMask();
    // The plain pointer is taken before ownership moves to the manager, since the unique pointer
    // is empty afterwards. The trigger is already in the manager while it is edited; the dialog's
    // check for duplicate names skips it by address.
    Trigger* t = made.get();
    manager_.addTrigger(std::move(made));
    trigger_editor::noteEdited(world_);
    // A new trigger cancelled is no trigger.
    if (!edit(t) && !stale()) manager_.removeTrigger(t);
    refresh();
}

void WTriggerMenu::onEdit(Event*) {
    if (!editable_) return;
    Trigger* t = selectedTrigger();
    if (!t) return;
    edit(t);
    refresh();
}

void WTriggerMenu::onActivate(Event* event) {
    // The double-clicked row's trigger, while the manager still holds it.
    auto* item = static_cast<WListItem*>(static_cast<WindowEvent*>(event)->window);
    // Taken from the event and not from the selection, so the row that was double-clicked is the
    // one opened. Until holds has confirmed the pointer it must not be read.
    auto* t = static_cast<Trigger*>(dataOf(item));
    if (!editable_ || stale() || !holds(manager_, t, true)) return;
    edit(t);
    refresh();
}

void WTriggerMenu::onCopy(Event*) {
    if (!editable_) return;
    Trigger* t = selectedTrigger();
    if (!t) return;
    if (auto copy = t->copy()) {
        // Two triggers of one name could not be told apart in the list: the
        // copy takes the first free number after the name.
        auto taken = [this](const String& name) {
            std::vector<Trigger*> all = manager_.getTriggers();
            for (Trigger* c : manager_.getCompleted()) all.push_back(c);
            for (Trigger* other : all)
                if (other->getName() == name) return true;
            return false;
        };
        String name;
        // The condition assigns the name it tests, so the free one is left in the variable when
        // the loop ends. Copying "Patrol" gives "Patrol 2", or "Patrol 3" when that exists;
        // copying "Patrol 2" gives "Patrol 2 2".
        for (int32_t n = 2; taken(name = t->getName() + String(" ") + String(std::to_string(n).c_str())); ++n) {
        }
        copy->setName(name);
        manager_.addTrigger(std::move(copy));
        trigger_editor::noteEdited(world_);
    }
    refresh();
}

void WTriggerMenu::onDelete(Event*) {
    if (!editable_) return;
    Trigger* t = selectedTrigger();
    if (!t) return;
    if (trigger_editor::say(this, "editor_deleteTrigger", t->getName(), closeYes | closeNo) != closeYes) return;
    // The question ran modally, and the trigger or the World may have gone meanwhile. The pointer
    // fetched before it has to be checked again.
    if (stale() || !holds(manager_, t, true)) return;
    manager_.removeTrigger(t);
    trigger_editor::noteEdited(world_);
    refresh();
}

void WTriggerMenu::onLoad(Event*) {
    if (!editable_ || stale()) return;
    // The file replaces the whole script: edits not saved are offered a save
    // first. Answered No they stay unsaved until a file has replaced them.
    if (!trigger_editor::offerToSave(this, world_, "editor_loadUnsavedEdits") || stale()) return;
    fileManager.makeDirectory(String("/c:/editor"));
    fileManager.makeDirectory(String(triggerFileFolder));
    // The dialog starts from this path and writes the user's choice back into it.
    String path = String(triggerFileFolder) + ".trg";
    auto* dialog = trigger_editor::openDialog ? trigger_editor::openDialog : &fileOpenDialog;
    if (!dialog(getRoot(), path, String("Open Trigger File")) || stale()) return;
    // The user's own file of that name first, then the data's.
    const String base = baseName(path);
    // The order is the trigger folder, then the path exactly as the dialog returned it, then the
    // data folder. If the name exists in none of them, the path stays and found below is false.
    String chosen = path;
    if (!base.isEmpty()) {
        const String user = String(triggerFileFolder) + base;
        const String data = String("editor/triggers/") + base;
        if (fileManager.exists(user))
            chosen = user;
        else if (!fileManager.exists(path) && fileManager.exists(data))
            chosen = data;
    }
    // Asked before reading, so a failure can be told apart: a file that is there but did not load
    // is reported as damaged, one that is not there as unreadable.
    const bool found = fileManager.exists(chosen);
    if (readTriggerFile(chosen, manager_)) {
        // The order matters. noteEdited records the World and calls the hook but also sets the
        // unsaved flag; clearing it afterwards leaves a freshly loaded script counted as saved.
        trigger_editor::noteEdited(world_);
        trigger_editor::unsavedEdits = false;
    } else {
        trigger_editor::say(this, found ? "editor_fileDamaged" : "editor_fileUnreadable",
                            trigger_editor::shownName(chosen), closeOk);
    }
    refresh();
}

bool WTriggerMenu::save() {
    return !stale() && saveScript(this, [this]() -> const TriggerManager* { return stale() ? nullptr : &manager_; });
}

// The script comes as a function because the file dialog is modal: the function is called again
// after it, and a null then means the manager is gone and nothing is written. False covers a
// cancelled dialog, an empty name and a failed write, and offerToSave relies on that to stop a
// load.
bool WTriggerMenu::saveScript(WWindow* parent, const std::function<const TriggerManager*()>& script) {
    if (!parent || !script()) return false;
    fileManager.makeDirectory(String("/c:/editor"));
    fileManager.makeDirectory(String(triggerFileFolder));
    String path = String(triggerFileFolder) + ".trg";
    auto* dialog = trigger_editor::saveDialog ? trigger_editor::saveDialog : &fileSaveDialog;
    // The manager may have gone with its World while the dialog ran.
    if (!dialog(parent->getRoot(), path, String("Save Trigger File")) || !script()) return false;
    // Saved only into the user folder's trigger folder, whatever folder the
    // dialog ended in: nothing is written into the data.
    const String base = baseName(path);
    // The dialog opens on the bare extension, so confirming it without typing returns ".trg". That
    // is treated like no name at all.
    if (base.isEmpty() || base == ".trg") {
        trigger_editor::say(parent, "editor_fileNameEmpty", String(), closeOk);
        return false;
    }
    const String target = String(triggerFileFolder) + base;
    // The function is called once more here; no dialog has run since the last check, so its result
    // is not null. The unsaved flag below is cleared only after the write succeeded.
    if (!writeTriggerFile(target, *script())) {
        trigger_editor::say(parent, "editor_fileNotSaved", trigger_editor::shownName(target), closeOk,
                            StandardApplication::saveFailureReason(fileManager.lastSaveError()));
        return false;
    }
    trigger_editor::unsavedEdits = false;
    return true;
}

// ---------------------------------------------------------------- trigger

WEditTriggerMenu::WEditTriggerMenu(WWindow* parent, const Rect& rect, Trigger& trigger, const TriggerManager* names)
    : WDialog(parent, rect, String("Edit Trigger")),
      trigger_(trigger),
      names_(names),
      given_(trigger.copy()),
      pause_(theWorld) {
    // The controls work directly on the trigger given. The copy taken before this point is what
    // Cancel goes back to. With a null names_ the check for duplicate names is left out.
    const int32_t w = width(), h = height();
    const Rect nameRect{60, 30, w - 120, 50};
    editor_widgets::captionBefore(this, nameRect, 45, String("Name:"));
    name_ = new WEditBox(this, nameRect, trigger.getName(), makeCallback(this, &WEditTriggerMenu::onName));
    group_ = new WGroupBox(this, Rect{10, 60, 210, 80});
    conditions_ = editor_widgets::checkBox(group_, Rect{0, 0, 100, 20}, makeCallback(this, &WEditTriggerMenu::onMode),
                                           String("Conditions"), false);
    actions_ = editor_widgets::checkBox(group_, Rect{100, 0, 200, 20}, makeCallback(this, &WEditTriggerMenu::onMode),
                                        String("Actions"), false);
    group_->select(conditions_);
    preserve_ = editor_widgets::checkBox(this, Rect{w - 220, 60, w - 120, 80},
                                         makeCallback(this, &WEditTriggerMenu::onPreserve), String("Preserve"),
                                         trigger.isRepeating());
    list_ = new WListBox(this, Rect{10, 90, w - 120, h - 10});
    const ColumnButton<WEditTriggerMenu> made[] = {
        {"New...", 30, &WEditTriggerMenu::onNew},       {"Edit...", 60, &WEditTriggerMenu::onEdit},
        {"Copy", 90, &WEditTriggerMenu::onCopy},        {"Delete", 120, &WEditTriggerMenu::onDelete},
        {"Move Up", 150, &WEditTriggerMenu::onMoveUp}, {"Move Down", 180, &WEditTriggerMenu::onMoveDown},
        // Above Ok in the buttons' column, as in the property dialog.
        {"Cancel", h - 60, &WEditTriggerMenu::onCancel},
    };
    makeButtonColumn(this, buttons_, made, true, &WEditTriggerMenu::onOk);
    refresh();
}

// Nothing is applied here, since every change has already reached the trigger. Ok is a gate: it
// refuses to close until the name is not blank, there is an action and no other trigger bears the
// name.
void WEditTriggerMenu::onOk(Event*) {
    // Spaces and tabs alone count as blank, so a name of two spaces is refused while " a" passes.
    std::string name(trigger_.getName().c_str(), trigger_.getName().length());
    if (name.find_first_not_of(" \t") == std::string::npos) {
        trigger_editor::say(this, "editor_triggerNameEmpty", String(), closeOk);
        return;
    }
    if (trigger_.getActions().empty()) {
        trigger_editor::say(this, "editor_triggerNoAction", String(), closeOk);
        return;
    }
    if (names_) {
        // Completed triggers are included because they stay in the list beside the live ones. Two
        // names clash only when exactly equal, and the trigger under edit is left out by address.
        std::vector<Trigger*> all = names_->getTriggers();
        for (Trigger* c : names_->getCompleted()) all.push_back(c);
        for (const Trigger* other : all)
            if (other != &trigger_ && other->getName() == trigger_.getName()) {
                trigger_editor::say(this, "editor_triggerNameTaken", trigger_.getName(), closeOk);
                return;
            }
    }
    // The same code as after Cancel. Whoever opened the dialog has to ask cancelled() to tell them
    // apart.
    close(closeCancel);
}

void WEditTriggerMenu::onCancel(Event*) {
    // The restoring below swaps contents, so a second run would bring the discarded edits back.
    if (cancelled_) return;
    cancelled_ = true;
    if (given_) {
        trigger_.setName(given_->getName());
        trigger_.setRepeating(given_->isRepeating());
        // Swapping keeps the trigger object itself in place, so pointers held by the manager and
        // the list rows stay good. The edited conditions and actions end up in the copy and go
        // with it.
        trigger_.actions.swap(given_->actions);
        trigger_.conditions.swap(given_->conditions);
        // The mask was last worked out for the edited conditions and must follow the ones just put
        // back.
        trigger_.computeEventMask();
    }
    close(closeCancel);
}

bool WEditTriggerMenu::onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers) {
    if (!escapeFor(this, key)) return WDialog::onKeyPress(key, character, modifiers);
    // Escape takes the path of the Cancel button; a plain close would leave the edits in the
    // trigger. The handler does not read its event, so null will do.
    onCancel(nullptr);
    return true;
}

WEditTriggerMenu::~WEditTriggerMenu() = default;

WButton* WEditTriggerMenu::button(const char* caption) const { return findButton(buttons_, caption); }

void WEditTriggerMenu::draw(DrawContext& dc) {
    WDialog::draw(dc);
    frameAround(*this, dc, list_);
}

// Mode 0 is the conditions and anything else the actions. The result is in list order, which lets
// the handlers use a row's index as the property's index.
std::vector<TriggerProperty*> WEditTriggerMenu::current() const {
    return mode_ ? trigger_.getActions() : trigger_.getConditions();
}

void WEditTriggerMenu::refresh() {
    std::vector<WListItem*> items;
    for (TriggerProperty* p : current()) {
        const String text = mode_ && p->isBlocking() ? String("B ") + p->description() : p->description();
        items.push_back(row(text, p, makeCallback(this, &WEditTriggerMenu::onSelect),
                            makeCallback(this, &WEditTriggerMenu::onActivate)));
    }
    list_->setItems(items);
}

void WEditTriggerMenu::onName(Event* event) {
    trigger_.setName(static_cast<TextChangedEvent*>(event)->text);
    trigger_editor::noteEdited(theWorld);
}

void WEditTriggerMenu::onMode(Event* event) {
    auto* e = static_cast<CheckBoxChangeEvent*>(event);
    // Switching produces a change for the box that was cleared too. Only the box that became
    // checked decides which list is shown.
    if (!e->checked) return;
    mode_ = e->window == actions_ ? 1 : 0;
    refresh();
}

void WEditTriggerMenu::onPreserve(Event* event) {
    trigger_.setRepeating(static_cast<CheckBoxChangeEvent*>(event)->checked != 0);
    trigger_editor::noteEdited(theWorld);
}

void WEditTriggerMenu::onNew(Event*) {
    auto* dialog = new WEditTriggerPropertyMenu(getRoot(), WTriggerMenu::dialogRect, nullptr, mode_);
    runWithFocus(dialog);
    // After a cancel property() is empty, so addProperty gets a null pointer here and has to
    // accept one.
    trigger_.addProperty(dialog->property());
    trigger_editor::noteEdited(theWorld);
    refresh();
}

void WEditTriggerMenu::onEdit(Event*) {
    const std::vector<TriggerProperty*> props = current();
    const int32_t i = list_->selectedIndex();
    if (i < 0 || size_t(i) >= props.size()) return;
    // The property leaves the trigger and belongs to the dialog while it is edited. It must be
    // fetched back afterwards on every way out, Cancel included, or it would be lost with the
    // dialog.
    auto* dialog =
        new WEditTriggerPropertyMenu(getRoot(), WTriggerMenu::dialogRect, trigger_.removeProperty(props[size_t(i)]), mode_);
    runWithFocus(dialog);
    trigger_.addProperty(dialog->property());
    trigger_editor::noteEdited(theWorld);
    refresh();
    // Back from the end of the list to its place.
    const int32_t n = int32_t(current().size());
    // The returned property is the last entry, and each move up shifts it by one. With 5 entries
    // and the edited one formerly at index 1, it starts at 4 and needs 5 - 1 - 1 = 3 moves. The
    // selection has to be set first because onMoveUp acts on the selected row and carries it
    // along.
    list_->selectIndex(n - 1, false);
    for (int32_t k = 0; k < n - 1 - i; ++k) onMoveUp(nullptr);
}

void WEditTriggerMenu::onActivate(Event* event) {
    auto* item = static_cast<WListItem*>(static_cast<WindowEvent*>(event)->window);
    // onEdit works from the selected index, so the activated row is selected first, without a
    // select callback.
    list_->selectItem(item, false);
    onEdit(event);
}

void WEditTriggerMenu::onCopy(Event*) {
    const std::vector<TriggerProperty*> props = current();
    const int32_t i = list_->selectedIndex();
    if (i < 0 || size_t(i) >= props.size()) return;
    trigger_.addProperty(props[size_t(i)]->copy());
    trigger_editor::noteEdited(theWorld);
    refresh();
}

void WEditTriggerMenu::onDelete(Event*) {
    const std::vector<TriggerProperty*> props = current();
    const int32_t i = list_->selectedIndex();
    if (i < 0 || size_t(i) >= props.size()) return;
    // The call hands back ownership, as onEdit uses it; dropping the result here destroys the
    // property. The rows still point to it until the refresh.
    trigger_.removeProperty(props[size_t(i)]);
    trigger_editor::noteEdited(theWorld);
    refresh();
}

void WEditTriggerMenu::move(int32_t from, int32_t to) {
    if (mode_)
        trigger_.moveAction(from, to);
    else
        trigger_.moveCondition(from, to);
    trigger_editor::noteEdited(theWorld);
    refresh();
}

void WEditTriggerMenu::onMoveUp(Event*) {
    const int32_t i = list_->selectedIndex();
    if (i <= 0) return;
    // Moves the entry above down past the selected one. With index 2 selected, entry 1 goes to 2
    // and the selected entry becomes 1. The selection is set again because move rebuilds the rows.
    move(i - 1, i);
    list_->selectIndex(i - 1, false);
}

void WEditTriggerMenu::onMoveDown(Event*) {
    const int32_t i = list_->selectedIndex();
    const int32_t n = int32_t(current().size());
    // The last row has no place to go, and an empty list gives n - 1 = -1, which stops here too.
    if (i < 0 || i >= n - 1) return;
    move(i, i + 1);
    list_->selectIndex(i + 1, false);
}

// ---------------------------------------------------------------- property

std::vector<String> WEditTriggerPropertyMenu::offeredClasses(bool actions) {
    // The names follow the registry's order, and the first one becomes the class of a new
    // property. The same list is asked for again when the class changes, so both calls agree on
    // what is offered.
    std::vector<String> names;
    for (const auto& proto : triggerPropertyRegistry().prototypes())
        if (proto->isAction() == actions && !proto->isHidden()) names.push_back(proto->name());
    return names;
}

WEditTriggerPropertyMenu::WEditTriggerPropertyMenu(WWindow* parent, const Rect& rect,
                                                   std::unique_ptr<TriggerProperty> property, uint8_t kind)
    : WDialog(parent, rect, String(kind ? "Edit Actions" : "Edit Conditions")),
      property_(std::move(property)),
      pause_(theWorld),
      kind_(kind) {
    const int32_t w = width(), h = height();
    ok_ = new WButton(this, Rect{w - 110, h - 30, w - 10, h - 10},
                      makeCallback(static_cast<WWindow*>(this), &WWindow::closeWithCancel), String("Ok"));
    // Above Ok in the buttons' column.
    cancel_ = new WButton(this, Rect{w - 110, h - 60, w - 10, h - 40},
                          makeCallback(this, &WEditTriggerPropertyMenu::onCancel), String("Cancel"));
    // Must come before a new property is made below: given_ stays null for a new one, and that is
    // how Cancel knows whether to restore or to discard. Fields and the blocking flag are saved
    // separately because the field bytes are not relied on for the flag.
    if (property_) {
        given_ = property_.get();
        givenFields_ = fieldBytes(*property_);
        givenBlocking_ = property_->isBlocking();
    }
    std::vector<String> offered = offeredClasses(kind_ != 0);
    // A new property starts as a clone of the first offered class, so the tool bar has fields to
    // show at once. If no class is offered it stays null, and the other methods allow for that.
    if (!property_ && !offered.empty()) {
        if (const TriggerProperty* first = triggerPropertyRegistry().find(offered.front())) property_ = first->clone();
    }
    if (kind_)
        blocking_ = editor_widgets::checkBox(this, Rect{w - 110, 30, w - 10, 50},
                                             makeCallback(this, &WEditTriggerPropertyMenu::onBlocking),
                                             String("Blocking"), property_ && property_->isBlocking());
    const Rect classRect{60, 30, w - 120, 50};
    editor_widgets::captionBefore(this, classRect, 45, String("Class:"));
    classes_ = new WPullDownList(this, classRect, makeCallback(this, &WEditTriggerPropertyMenu::onClass));
    // A property of a class the editor does not offer (a hidden one) keeps
    // its class and values: its name follows the offered ones.
    if (property_ && std::find(offered.begin(), offered.end(), property_->name()) == offered.end())
        offered.push_back(property_->name());
    classes_->setChoices(offered);
    if (property_) {
        const auto at = std::find(offered.begin(), offered.end(), property_->name());
        classes_->setSelection(int32_t(at - offered.begin()));
    }
    toolBar_ = new WToolBar(this, Rect{10, 60, w - 120, h - 10}, makeCallback(this, &WEditTriggerPropertyMenu::onField),
                            true);
    rebuildToolBar();
}

WEditTriggerPropertyMenu::~WEditTriggerPropertyMenu() = default;

// Gives ownership away, so it can be taken once, after the dialog has closed; a second call
// returns null.
std::unique_ptr<TriggerProperty> WEditTriggerPropertyMenu::property() { return std::move(property_); }

void WEditTriggerPropertyMenu::onCancel(Event*) {
    if (cancelled_) return;
    cancelled_ = true;
    // Nothing was given, so the property was made in this dialog and is thrown away. The caller
    // then receives null.
    if (!given_) {
        property_.reset();
    } else {
        // A different object here means the class was changed and the given property waits in
        // replaced_. It has to return first, as the saved bytes fit its class alone. If the class
        // was kept, the same object was edited in place and only needs its old values.
        if (property_.get() != given_) property_ = std::move(replaced_);
        restoreFields(*property_, givenFields_);
        property_->setBlocking(givenBlocking_);
    }
    close(closeCancel);
}

bool WEditTriggerPropertyMenu::onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers) {
    if (!escapeFor(this, key)) return WDialog::onKeyPress(key, character, modifiers);
    onCancel(nullptr);
    return true;
}

void WEditTriggerPropertyMenu::draw(DrawContext& dc) {
    WDialog::draw(dc);
    frameAround(*this, dc, toolBar_);
}

void WEditTriggerPropertyMenu::rebuildToolBar() {
    if (!property_) {
        toolBar_->setFields({}, false);
        return;
    }
    // The records come from the property itself, so the tool bar shows what this class declares at
    // the moment, in the order in which onField's index counts.
    EntityStream s;
    s.describe(*property_, {}, 0, false);
    toolBar_->setFields(s.records, false);
}

void WEditTriggerPropertyMenu::changeClass(const String& name) {
    // The dialog's kind decides: a condition never turns into an action.
    const TriggerProperty* proto = nullptr;
    // Kind and name must both match, so an action that shares a condition's name is not picked. An
    // unknown name changes nothing.
    for (const auto& p : triggerPropertyRegistry().prototypes())
        if (p->isAction() == (kind_ != 0) && p->name() == name) {
            proto = p.get();
            break;
        }
    if (!proto) return;
    // The property given at opening is kept for Cancel; later ones go.
    if (property_ && property_.get() == given_)
        replaced_ = std::move(property_);
    // The new property starts with its prototype's values; nothing is carried over from the old
    // class. Unless it was the given one, the old property is destroyed by this assignment.
    property_ = proto->clone();
    if (blocking_) blocking_->setChecked(property_->isBlocking(), false);
    // A hidden class left behind is offered no longer.
    const std::vector<String> offered = offeredClasses(kind_ != 0);
    const auto at = std::find(offered.begin(), offered.end(), name);
    // The sizes differ only while an extra hidden name is still in the list. With 12 classes
    // offered and 13 shown, choosing an offered one cuts the list to 12 and sets the selection
    // again. Choosing the hidden name leaves the list as it is.
    if (at != offered.end() && offered.size() != classes_->choices().size()) {
        classes_->setChoices(offered);
        classes_->setSelection(int32_t(at - offered.begin()));
    }
    trigger_editor::noteEdited(theWorld);
    rebuildToolBar();
}

void WEditTriggerPropertyMenu::onClass(Event*) { changeClass(classes_->selectedText()); }

void WEditTriggerPropertyMenu::onField(Event* event) {
    if (!property_) return;
    auto* e = static_cast<ToolBarParamChangedEvent*>(event);
    const EntityStreamField field = e->field;
    const int32_t index = e->index;
    EntityStreamField old;
    EntityStream s;
    // Writes this single field into the property by its index and leaves the others alone. The
    // tool bar then shows the same value, since it keeps its own view of the fields.
    s.exchange(*property_, index, 0, &field, &old, false);
    toolBar_->showFieldValue(index, field);
    trigger_editor::noteEdited(theWorld);
    // These two decide which further fields the property declares. The
    // rebuild closes the widget whose change runs now; it is deleted only
    // later, and nothing of the old widgets is touched after this.
    if (field.name == "Gui" || field.name == "used Skill") rebuildToolBar();
}

void WEditTriggerPropertyMenu::onBlocking(Event* event) {
    if (!property_) return;
    property_->setBlocking(static_cast<CheckBoxChangeEvent*>(event)->checked != 0);
    trigger_editor::noteEdited(theWorld);
}

// ---------------------------------------------------------------- live views

bool LiveClock::due(uint64_t gameMs) {
    // The clock steps by whole seconds behind the game. With seconds at 5 and the game at 5400 ms
    // the call is due and moves to 6; at 5500 ms it is not, and it stays quiet until the game has
    // passed 6000 ms.
    const double now = double(gameMs) / 1000.0;
    // Far ahead of the game: another World (a loaded game) started earlier.
    if (double(seconds) > now + 1.0) {
        // Whole seconds, cut down: a clock at 100 in a game at 20500 ms is set to 20. Without
        // this, the view would stand still for the 80 seconds between.
        seconds = float(gameMs / 1000);
        return true;
    }
    if (double(seconds) >= now) return false;
    // One second per call, even when further behind. From 2 with the game at 5000 ms, three calls
    // in a row are due before the clock rests at 5.
    seconds += 1.0f;
    return true;
}

WLiveTriggerMenu::WLiveTriggerMenu(WWindow* parent) : WDialog(parent, defaultRect, String("Triggers")) {
    // At the parent's right edge: beside the variables, off the entity list.
    if (parent) moveTo(Point{std::max(parent->width() - width(), 0), 0});
    const int32_t w = width(), h = height();
    new WButton(this, Rect{w - 110, h - 30, w - 10, h - 10},
                makeCallback(static_cast<WWindow*>(this), &WWindow::closeWithCancel), String("Ok"));
    list_ = new WListBox(this, Rect{10, 30, w - 10, h - 40});
    // Shown at once: on a mission standing at its start (the trigger list's
    // pause) the refresh clock would never fall behind the game.
    refresh();
}

void WLiveTriggerMenu::draw(DrawContext& dc) {
    WDialog::draw(dc);
    frameAround(*this, dc, list_);
}

// A hidden view does not advance its clock, so when shown again it refreshes on successive ticks
// until it has caught up. Without a World the old rows are only asked whether there are any; their
// pointers are not followed.
void WLiveTriggerMenu::onTick() {
    if (!isVisible()) return;
    if (!theWorld) {
        // Between missions: nothing to show.
        if (!rows_.empty()) refresh();
        return;
    }
    if (clock_.due(theWorld->gameMs)) refresh();
}

void WLiveTriggerMenu::refresh() {
    ++refreshes_;
    // The one-shot triggers that have run stay listed with their counts.
    rows_ = theWorld ? theWorld->triggers.getAll() : std::vector<Trigger*>();
    const std::vector<Trigger*> completed = theWorld ? theWorld->triggers.getCompleted() : std::vector<Trigger*>();
    std::vector<WListItem*> items;
    for (Trigger* t : rows_) {
        const bool done = std::find(completed.begin(), completed.end(), t) != completed.end();
        // A trigger named Ambush that has fired 3 times and has its flag set reads "*>>>Ambush x
        // 3". Only the name gives way when room is short, so the mark and the count stay readable.
        const String text = fittedRow(list_, t->getName(), [t, done](const String& name) {
            String composed;
            // A one-shot trigger that has run keeps its fired flag: it runs
            // nothing any more.
            composed.format("%s%s x %u", t->fired && !done ? "*>>>" : "", name.c_str(), t->fireCount);
            return done ? doneText(composed) : composed;
        });
        items.push_back(row(text, t, makeCallback(this, &WLiveTriggerMenu::onSelect),
                            makeCallback(this, &WLiveTriggerMenu::onActivate)));
    }
    if (items.empty()) items.push_back(emptyRow("editor_noTriggers"));
    list_->setItems(items);
}

void WLiveTriggerMenu::onActivate(Event* event) {
    if (!theWorld || !trigger_editor::editable(theWorld)) return;
    auto* item = static_cast<WindowEvent*>(event)->window;
    auto* t = static_cast<Trigger*>(dataOf(static_cast<WListItem*>(item)));
    // The row may outlive its trigger by up to a second.
    if (!holds(theWorld->triggers, t)) return;
    // Sets a request and runs nothing itself. A completed trigger does not get this far, because
    // holds was asked for live ones only.
    t->forceFire = true;
    trigger_editor::noteEdited(theWorld);
}

WLiveVarMenu::WLiveVarMenu(WWindow* parent) : WDialog(parent, defaultRect, String("Vars")) {
    const int32_t w = width(), h = height();
    new WButton(this, Rect{w - 110, h - 30, w - 10, h - 10},
                makeCallback(static_cast<WWindow*>(this), &WWindow::closeWithCancel), String("Ok"));
    vars_ = new WListBox(this, Rect{10, 30, w - 10, h - 240});
    // Decided once, at opening. In a game of several players the box is not made and value_ stays
    // null, which showSelected checks for.
    if (trigger_editor::editable(theWorld)) {
        const Rect valueRect{60, h - 230, w - 20, h - 210};
        editor_widgets::captionBefore(this, valueRect, 45, String("Value:"));
        value_ = new WEditBox(this, valueRect, String(), makeCallback(this, &WLiveVarMenu::onValue));
    }
    new WText(this, Rect{20, h - 210, w - 10, h - 190}, String("Timers"), 0);
    timers_ = new WListBox(this, Rect{10, h - 190, w - 10, h - 40});
    // Shown at once, as the trigger view is.
    refresh();
}

void WLiveVarMenu::draw(DrawContext& dc) {
    WDialog::draw(dc);
    frameAround(*this, dc, vars_);
}

void WLiveVarMenu::onTick() {
    if (!isVisible()) return;
    if (!theWorld) {
        if (!vars_->items().empty() || !timers_->items().empty()) refresh();
        return;
    }
    if (clock_.due(theWorld->gameMs)) refresh();
}

namespace {

// Names and values are parallel lists, and an index must be valid in both. With 5 names and 4
// values, 4 variables are shown. The rows and the editing code use the same counts, which keeps
// row numbers and variables in step.
size_t missionVarCount(const World& w) { return std::min(w.vars.varNames.size(), w.vars.varValues.size()); }
size_t campaignVarCount() { return std::min(campaign.vars.varNames.size(), campaign.vars.varValues.size()); }

}  // namespace

void WLiveVarMenu::refresh() {
    // Noted before the rows are replaced, so that the selection survives the refresh that comes
    // every second.
    const int32_t selected = vars_->selectedIndex();
    std::vector<WListItem*> vars, timers;
    const Callback varSelect = makeCallback(this, &WLiveVarMenu::onVarSelect);
    const Callback timerSelect = makeCallback(this, &WLiveVarMenu::onTimerSelect);
    const Callback activate = makeCallback(this, &WLiveVarMenu::onActivate);
    if (theWorld) {
        const WorldVars& m = theWorld->vars;
        // Mission variables come first and campaign variables after them, and the rows carry no
        // data. The position is the sole link from a row to its variable, so this order must match
        // showSelected and onValue.
        for (size_t i = 0; i < missionVarCount(*theWorld); ++i) {
            String text;
            text.format("M %s = %s", m.varNames[i].c_str(), m.varValues[i].c_str());
            vars.push_back(row(text, nullptr, varSelect, activate));
        }
        const WorldVars& c = campaign.vars;
        for (size_t i = 0; i < campaignVarCount(); ++i) {
            String text;
            text.format("C %s = %s", c.varNames[i].c_str(), c.varValues[i].c_str());
            vars.push_back(row(text, nullptr, varSelect, activate));
        }
        const WorldTimers& t = theWorld->timers;
        for (size_t i = 0; i < t.timerNames.size(); ++i) {
            // Signed, as the timer condition reads it: a countdown past its
            // end is negative.
            const int64_t ms = int64_t(t.value(t.timerNames[i]));
            String text;
            // Shown in whole seconds, cut toward zero: 2999 ms reads 2, -1500 ms reads -1 and -500
            // ms reads 0.
            text.format("%s = %lld", t.timerNames[i].c_str(), static_cast<long long>(ms / 1000));
            timers.push_back(row(text, nullptr, timerSelect, activate));
        }
    }
    // An empty list says so: a mission at its start has set nothing yet.
    if (vars.empty()) vars.push_back(emptyRow("editor_noVariables"));
    if (timers.empty()) timers.push_back(emptyRow("editor_noTimers"));
    vars_->setItems(vars);
    timers_->setItems(timers);
    // Selected by position without a callback, hence the explicit showSelected afterwards. If
    // variables were added before it, the same row may now stand for another one.
    if (selected >= 0) vars_->selectIndex(selected, false);
    showSelected();
}

void WLiveVarMenu::showSelected() {
    if (!value_) return;
    const int32_t i = vars_->selectedIndex();
    if (i < 0 || !theWorld) {
        value_->setText(String());
        return;
    }
    // Rows below n are mission variables; the rest count on into the campaign's. With 3 mission
    // and 2 campaign variables, row 4 is campaign index 1. The row that stands for an empty list
    // matches neither and shows an empty value.
    const size_t n = missionVarCount(*theWorld);
    if (size_t(i) < n)
        value_->setText(theWorld->vars.varValues[size_t(i)]);
    else if (size_t(i) - n < campaignVarCount())
        value_->setText(campaign.vars.varValues[size_t(i) - n]);
    else
        value_->setText(String());
}

void WLiveVarMenu::onVarSelect(Event*) { showSelected(); }
// Timers cannot be edited here. The value box goes on showing the selected variable, not the
// timer.
void WLiveVarMenu::onTimerSelect(Event*) { showSelected(); }

void WLiveVarMenu::onValue(Event* event) {
    if (!theWorld || !trigger_editor::editable(theWorld)) return;
    const int32_t i = vars_->selectedIndex();
    if (i < 0) return;
    // The text goes straight into the variable as it is typed, while the list row shows it from
    // the next refresh on. A row that stands for no variable returns before anything is marked as
    // edited.
    const String& text = static_cast<TextChangedEvent*>(event)->text;
    const size_t n = missionVarCount(*theWorld);
    if (size_t(i) < n)
        theWorld->vars.varValues[size_t(i)] = text;
    else if (size_t(i) - n < campaignVarCount())
        campaign.vars.varValues[size_t(i) - n] = text;
    else
        return;
    trigger_editor::noteEdited(theWorld);
}

// ---------------------------------------------------------------- openers

WWindow* openTriggerList(WWindow* host) {
    // The menu keeps a reference to this World's manager, so it cannot open without a World. The
    // live views below need only a host, as they look up the World at each refresh.
    if (!theWorld || !host) return nullptr;
    return new WTriggerMenu(host, Rect{50, 50, 450, 550}, theWorld->triggers);
}

WWindow* openLiveTriggers(WWindow* host) { return host ? new WLiveTriggerMenu(host) : nullptr; }
WWindow* openLiveVariables(WWindow* host) { return host ? new WLiveVarMenu(host) : nullptr; }
