// The trigger editor's windows over a live World: the list, one trigger,
// one property, trigger files through the list, the live views, firing
// without a reload, the pause and stale rows, and games of several players.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <typeinfo>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/wtoolbar.h"
#include "play/gui/developer_keys.h"
#include "tests/model/world/world_test_kit.h"
#include "tests/play/app/play_gui_kit.h"
#include "morvane/display/display_events.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wpull_down.h"
#include "morvane/gui/wtext.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_condition.h"
#include "model/script/trigger_file.h"
#include "model/script/trigger_manager.h"
#include "model/text/language.h"
#include "editor/wtrigger_menu.h"
#include "support/temp_folder.h"
#include "support/warning_capture.h"

namespace {

using namespace gui_test;

// Takes the length from the string instead of looking for a terminating zero, so a zero byte
// inside is kept.
std::string text(const String& s) { return std::string(s.c_str(), s.length()); }

// The texts as shown, with any mark or count the window added. The cast relies on the lists of
// these windows holding WStdItem rows.
std::vector<std::string> rowsOf(const WListBox* list) {
    std::vector<std::string> out;
    for (const WListItem* item : list->items()) out.push_back(text(static_cast<const WStdItem*>(item)->text()));
    return out;
}

// The whole set of triggers as bytes, so that two states can be compared in one step. The stream
// goes out of scope before the bytes are read, and the bytes are copied before the file is
// released.
std::string blockOf(TriggerManager& m) {
    auto* file = new StringFile;
    {
        BOStream out(file);
        m.write(out);
    }
    std::string s(file->str().data(), file->str().length());
    file->release();
    return s;
}

// The same for one property, written through the registry. Equal bytes stand for an unchanged
// property in the tests below.
std::string propertyBytes(TriggerProperty& p) {
    auto* file = new StringFile;
    {
        BOStream out(file);
        TriggerPropertyRegistry::write(out, p);
    }
    std::string s(file->str().data(), file->str().length());
    file->release();
    return s;
}

// The names in the order of the bar's records. They are read afresh on each call, since a change
// of a field or a class can rebuild the bar.
std::vector<std::string> fieldNames(const WToolBar* bar) {
    std::vector<std::string> out;
    for (const EntityStreamField& f : bar->fields()) out.push_back(text(f.name));
    return out;
}
bool hasField(const WToolBar* bar, const char* name) {
    const auto names = fieldNames(bar);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A field changed as the tool bar reports it: its record with the new value.
void changeField(WEditTriggerPropertyMenu* d, const char* name, const std::function<void(EntityStreamField&)>& set) {
    // The first record with the name is copied and changed, and the copy goes out in the event, so
    // the bar's own record stays as it was until the dialog acts on it.
    const auto& fields = d->toolBar()->fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name != String(name)) continue;
        EntityStreamField f = fields[i];
        set(f);
        ToolBarParamChangedEvent e(f.widget, int32_t(i), f);
        d->onField(&e);
        // Leaves at once after the handler: it may have rebuilt the bar, and then neither the list
        // nor the index can be relied on any more.
        return;
    }
    ADD_FAILURE() << "no field " << name;
}

// Selects the class and then calls the handler by hand, which takes no data from its event. A name
// that is not offered fails here, but the failed assertion leaves this helper alone and the
// calling test goes on.
void chooseClass(WEditTriggerPropertyMenu* d, const char* name) {
    const auto& c = d->classList()->choices();
    const auto at = std::find(c.begin(), c.end(), String(name));
    ASSERT_NE(at, c.end()) << name;
    d->classList()->setSelection(int32_t(at - c.begin()));
    d->onClass(nullptr);
}

// Every control of the dialog shows what it is (a caption of its own, or
// a caption ending just left of it at its height), the check boxes' captions
// lie clear of their ticks, and no two controls overlap.
void expectLabelledAndApart(WWindow* dialog) {
    // Captions are kept apart from the controls: they are used to find a control's name and take
    // no part in the overlap test. Hidden children count for neither.
    std::vector<WWindow*> shown;
    std::vector<const WText*> captions;
    for (WWindow* c = dialog->firstChild(); c; c = c->nextSibling()) {
        if (!c->isVisible()) continue;
        if (auto* t = dynamic_cast<const WText*>(c))
            captions.push_back(t);
        else
            shown.push_back(c);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        WWindow* c = shown[i];
        SCOPED_TRACE(std::string(typeid(*c).name()) + " at " + std::to_string(c->rect().left) + "," +
                     std::to_string(c->rect().top));
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const Rect& a = c->rect();
            const Rect& b = shown[j]->rect();
            // All are children of one dialog, so their rectangles share one origin. Touching edges
            // are no overlap: one control ending at 100 and the next starting at 100 pass.
            EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                << "over " << typeid(*shown[j]).name();
        }
        if (dynamic_cast<WEditBox*>(c) || dynamic_cast<WPullDownList*>(c)) {
            // The caption must have text and the same top, and must end 0 to 10 pixels before the
            // control: a box that starts at 60 needs one ending between 50 and 60.
            const bool captioned = std::any_of(captions.begin(), captions.end(), [&](const WText* t) {
                return !t->text().isEmpty() && t->rect().top == c->rect().top && t->rect().right <= c->rect().left &&
                       t->rect().right >= c->rect().left - 10;
            });
            EXPECT_TRUE(captioned) << "no caption";
        }
        // Looks at the control itself and one level below it, because the two mode boxes of the
        // trigger's dialog sit inside a holder.
        auto boxes = [](WWindow* w) {
            std::vector<WCheckBox*> out;
            if (auto* b = dynamic_cast<WCheckBox*>(w)) out.push_back(b);
            for (WWindow* k = w->firstChild(); k; k = k->nextSibling())
                if (auto* b = dynamic_cast<WCheckBox*>(k)) out.push_back(b);
            return out;
        };
        for (WCheckBox* b : boxes(c)) {
            EXPECT_FALSE(b->label()->text().isEmpty());
            EXPECT_GE(b->label()->rect().left, 16) << "the caption under the tick";
        }
        if (auto* button = dynamic_cast<WButton*>(c)) EXPECT_FALSE(button->caption().isEmpty());
    }
}

// Puts the editor's windows over a World of the test kit, with a user folder inside the kit's
// temporary data folder. Message boxes and file dialogs are replaced by functions the test
// controls, so no window waits for a person. Much of what it sets is global, so SetUp and TearDown
// both put it back.
class TriggerMenuTest : public PlayKitTest {
protected:
    TriggerMenuTest() { displaySize = Size{800, 600}; }
    void SetUp() override {
        // The base makes the window manager and the app first; the World and the hooks build on
        // them.
        gui_test::PlayKitTest::SetUp();
        kit = std::make_unique<world_test::WorldKit>();
        user = kit->data.folder / "user";
        std::filesystem::create_directories(user);
        // Paths on the "/c:" drive are resolved inside this folder for as long as the object
        // lives, so the files that are saved stay in the temporary folder.
        userEnv = std::make_unique<ScopedEnv>("ZEM_USER_DIR", user.c_str());
        // The GUI's data, then the test's own.
        fileManager.setSearchPath(String((dataFolder().path() + ";" + kit->data.folder.path()).c_str()));
        // A test that loads or saves sets its own function here; one left from an earlier test
        // would answer with that test's path.
        trigger_editor::openDialog = nullptr;
        trigger_editor::saveDialog = nullptr;
        // The boxes the windows open are answered here, and what they said
        // kept: the key and the text with its argument.
        said.clear();
        answers.clear();
        // Global as well: an edit made in an earlier test would make the next one ask about
        // unsaved edits.
        trigger_editor::unsavedEdits = false;
        trigger_editor::editedWorld = nullptr;
        // Each text is its own key with a place for the argument, so a box shows which text was
        // chosen and what was put in it, as in "editor_deleteTrigger: door".
        for (const char* key : {"editor_fileDamaged", "editor_fileUnreadable", "editor_fileNotSaved",
                                "editor_triggerNameTaken", "editor_deleteTrigger"})
            language.guiText.insert(String(key), String(key) + String(": %s"));
        for (const char* key : {"editor_fileNameEmpty", "editor_triggerNameEmpty", "editor_triggerNoAction"})
            language.guiText.insert(String(key), String(key));
        language.guiText.insert(String("editor_triggerDone"), String("%s (has run)"));
        language.guiText.insert(String("editor_noTriggers"), String("No triggers."));
        language.guiText.insert(String("editor_noVariables"), String("No variables."));
        language.guiText.insert(String("editor_noTimers"), String("No timers."));
        // Replaces the message box: it notes what would have been shown and hands back the next
        // prepared answer, oldest first. With none prepared it returns 0, which the questions
        // about unsaved edits treat like Cancel. It captures nothing and reaches the two lists
        // because they are static.
        trigger_editor::sayHook = [](WWindow*, const char* key, const String& text, int32_t flags) {
            said.push_back(Said{key, std::string(text.c_str(), text.length()), flags});
            if (answers.empty()) return 0;
            const int32_t a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
    }
    void TearDown() override {
        trigger_editor::sayHook = nullptr;
        // Drops the texts that SetUp put into the shared language table.
        language = Language();
        trigger_editor::openDialog = nullptr;
        trigger_editor::saveDialog = nullptr;
        trigger_editor::onEdited = nullptr;
        app.reset();  // the windows go before the World
        kit.reset();
        // The user folder setting outlasts the windows and the World, so neither sees another
        // folder while it is taken down.
        userEnv.reset();
        gui_test::PlayKitTest::TearDown();
    }
    World& world() { return *kit->world; }

    // Steps for the modal loops the next call opens, one per frame.
    template <class Dialog>
    void inModal(std::function<void(Dialog*)> step, bool closeAfter = true) {
        // The step is copied into the script because it runs later, from inside a loop that the
        // next call starts. Steps are used in the order they were added, so nested dialogs need
        // them from the outermost in. A failed assertion here ends this step alone.
        app->then([this, step, closeAfter] {
            auto* d = dynamic_cast<Dialog*>(manager->currentModal());
            ASSERT_NE(d, nullptr);
            step(d);
            // This is not the Cancel button: a dialog closed this way keeps its changes, and just
            // its own onCancel takes them back. Pass false when the step closes the dialog itself
            // or leaves that to a key.
            if (closeAfter) d->close(closeCancel);
        });
    }
    void ticks(int32_t n) {
        // Single stepping lets the World advance although it is handed the same real time again in
        // each round, so a test does not depend on the speed of the machine. It is switched off
        // again afterwards.
        client.singleStep = 1;
        for (int32_t i = 0; i < n; ++i) world().frame(world().lastRealMs, &client, &server);
        client.singleStep = 0;
    }
    // Marks entries 1 and 2 as human and leaves entry 0 alone; the assertion confirms that the
    // World now counts as a game of several players.
    void twoHumans() {
        world().players.resize(3);
        world().players[1].human = 1;
        world().players[2].human = 1;
        ASSERT_TRUE(world().isMultiplayer());
    }
    // The manager owns the trigger, so the plain pointer is taken before the move and is good only
    // as long as the manager keeps it. The event mask is not worked out here: a test that wants
    // such a trigger to fire calls computeEventMask itself.
    Trigger* addTrigger(const char* name, std::vector<std::unique_ptr<TriggerProperty>> props = {}) {
        auto t = std::make_unique<Trigger>();
        t->setName(String(name));
        for (auto& p : props) t->addProperty(std::move(p));
        Trigger* raw = t.get();
        world().triggers.addTrigger(std::move(t));
        return raw;
    }
    // 400 by 500 on the 800 by 600 screen. The window works directly on the World's triggers and
    // not on a copy.
    WTriggerMenu* openList() { return new WTriggerMenu(manager, Rect{50, 50, 450, 550}, world().triggers); }
    // The keys said since the last call.
    std::vector<std::string> saidKeys() {
        // Reading empties the record, so each check sees just what was said since the one before.
        std::vector<std::string> keys;
        for (const Said& s : said) keys.push_back(s.key);
        said.clear();
        return keys;
    }

    struct Said {
        std::string key, text;
        int32_t flags;
    };
    // Static so that the hook, which captures nothing, can reach them. They outlive a single test,
    // and SetUp empties them.
    static inline std::vector<Said> said;
    static inline std::vector<int32_t> answers;

    std::unique_ptr<world_test::WorldKit> kit;
    std::string user;
    std::unique_ptr<ScopedEnv> userEnv;
    world_test::ScriptedClient client;
    world_test::RecordingServer server;
};

// ---------------------------------------------------------------- layout

TEST_F(TriggerMenuTest, ChildRectanglesFollowTheDialogSize) {
    struct Case {
        int32_t w, h;
    };
    // 400 by 500 is the size the list opens at, 700 the width of the dialogs, and 300 by 260 is
    // smaller than both, which shows that the distances hold from the edges and not from a fixed
    // size.
    for (const Case c : {Case{400, 500}, Case{700, 500}, Case{300, 260}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const int32_t w = c.w, h = c.h;
        auto* list = new WTriggerMenu(manager, Rect{0, 0, w, h}, world().triggers);
        EXPECT_EQ(list->title(), String("Triggers"));
        // The list stops 120 before the right edge and the buttons start at 110, so at a width of
        // 400 it ends at 280 and they take 290 to 390.
        EXPECT_EQ(list->list()->rect(), (Rect{10, 30, w - 120, h - 10}));
        EXPECT_EQ(list->button("New...")->rect(), (Rect{w - 110, 30, w - 10, 50}));
        EXPECT_EQ(list->button("Delete")->rect(), (Rect{w - 110, 120, w - 10, 140}));
        EXPECT_EQ(list->button("Load...")->rect(), (Rect{w - 110, 160, w - 10, 180}));
        EXPECT_EQ(list->button("Save...")->rect(), (Rect{w - 110, 190, w - 10, 210}));
        // Ok keeps its distance from the bottom edge while the buttons above it are measured from
        // the top; at a height of 500 it takes 470 to 490.
        EXPECT_EQ(list->button("Ok")->rect(), (Rect{w - 110, h - 30, w - 10, h - 10}));

        // The dialog works on this trigger by reference, so the trigger has to last until the
        // dialog has been closed and has gone with the frame that ends the round.
        Trigger t;
        auto* edit = new WEditTriggerMenu(manager, Rect{0, 0, w, h}, t);
        EXPECT_EQ(edit->title(), String("Edit Trigger"));
        // The name's box after its caption.
        EXPECT_EQ(edit->nameBox()->rect(), (Rect{60, 30, w - 120, 50}));
        EXPECT_EQ(edit->conditionsBox()->parent()->rect(), (Rect{10, 60, 210, 80}));
        // Measured inside the holder, which is 200 wide, so the two boxes share it half and half.
        EXPECT_EQ(edit->conditionsBox()->rect(), (Rect{0, 0, 100, 20}));
        EXPECT_EQ(edit->actionsBox()->rect(), (Rect{100, 0, 200, 20}));
        EXPECT_EQ(edit->preserveBox()->rect(), (Rect{w - 220, 60, w - 120, 80}));
        EXPECT_EQ(edit->list()->rect(), (Rect{10, 90, w - 120, h - 10}));
        EXPECT_EQ(edit->button("Move Up")->rect(), (Rect{w - 110, 150, w - 10, 170}));
        EXPECT_EQ(edit->button("Move Down")->rect(), (Rect{w - 110, 180, w - 10, 200}));
        EXPECT_EQ(edit->button("Ok")->rect(), (Rect{w - 110, h - 30, w - 10, h - 10}));

        // Without a property the dialog starts on one of its own; the last argument chooses the
        // kind, 1 for actions and 0 for conditions.
        auto* prop = new WEditTriggerPropertyMenu(manager, Rect{0, 0, w, h}, nullptr, 1);
        EXPECT_EQ(prop->title(), String("Edit Actions"));
        EXPECT_EQ(prop->classList()->rect(), (Rect{60, 30, w - 120, 50}));
        EXPECT_EQ(prop->toolBar()->rect(), (Rect{10, 60, w - 120, h - 10}));
        EXPECT_EQ(prop->blockingBox()->rect(), (Rect{w - 110, 30, w - 10, 50}));
        EXPECT_TRUE(prop->toolBar()->isCompact());
        auto* cond = new WEditTriggerPropertyMenu(manager, Rect{0, 0, w, h}, nullptr, 0);
        EXPECT_EQ(cond->title(), String("Edit Conditions"));
        // Blocking applies to actions, so the dialog for conditions has no such box.
        EXPECT_EQ(cond->blockingBox(), nullptr);
        frame();  // drawn once, with their frames
        for (WWindow* d : {static_cast<WWindow*>(list), static_cast<WWindow*>(edit), static_cast<WWindow*>(prop),
                           static_cast<WWindow*>(cond)}) {
            // At the sizes they open at: the list 400 wide, the dialogs 700.
            if (w >= (d == list ? 400 : 700)) expectLabelledAndApart(d);
            d->close(closeCancel);
        }
        frame();
    }
}

// ---------------------------------------------------------------- the list

TEST_F(TriggerMenuTest, ListButtonsNeedASelectionAndCopyIsDeep) {
    // One action with a known variable is enough to tell a deep copy from a shared one further
    // down.
    addTrigger("door", [] {
        std::vector<std::unique_ptr<TriggerProperty>> v;
        auto set = std::make_unique<ActionSetVariable>();
        set->variable = String("v");
        v.push_back(std::move(set));
        return v;
    }());
    WTriggerMenu* list = openList();
    EXPECT_EQ(rowsOf(list->list()), (std::vector<std::string>{"door"}));
    // Bytes of the untouched script. The buttons without a selection must leave exactly these.
    const std::string before = blockOf(world().triggers);

    // Nothing selected: Edit, Copy and Delete do nothing (Edit opens no dialog).
    list->onEdit(nullptr);
    list->onCopy(nullptr);
    list->onDelete(nullptr);
    EXPECT_EQ(manager->currentModal(), nullptr);
    EXPECT_EQ(blockOf(world().triggers), before);

    // Copy: an independent deep copy.
    list->list()->selectIndex(0, false);
    list->onCopy(nullptr);
    ASSERT_EQ(world().triggers.triggerCount(), 2u);
    // Named apart from the original, with the first free number.
    EXPECT_EQ(rowsOf(list->list()), (std::vector<std::string>{"door", "door 2"}));
    Trigger* original = world().triggers.getTriggers()[0];
    Trigger* copy = world().triggers.getTriggers()[1];
    ASSERT_EQ(copy->getActions().size(), 1u);
    // Different action objects, and a change to the copy's variable does not show in the original:
    // a copy that shared its actions would fail both checks.
    EXPECT_NE(copy->getActions()[0], original->getActions()[0]);
    static_cast<ActionSetVariable*>(copy->getActions()[0])->variable = String("w");
    EXPECT_EQ(static_cast<ActionSetVariable*>(original->getActions()[0])->variable, String("v"));

    // New: "description", polled, its dialog open on it.
    Trigger* shown = nullptr;
    // The step is queued before onNew, which returns only once its dialog has closed. Inside the
    // step the new trigger is already the last one in the manager, so the dialog edits the real
    // trigger and not a draft.
    inModal<WEditTriggerMenu>([&](WEditTriggerMenu* d) {
        EXPECT_EQ(d->title(), String("Edit Trigger"));
        EXPECT_EQ(d->rect(), WTriggerMenu::dialogRect);
        EXPECT_EQ(d->parent(), manager);
        EXPECT_EQ(text(d->nameBox()->getText()), "description");
        shown = world().triggers.getTriggers().back();
    });
    list->onNew(nullptr);
    app->clearQuit();
    ASSERT_EQ(world().triggers.triggerCount(), 3u);
    Trigger* made = world().triggers.getTriggers()[2];
    EXPECT_EQ(shown, made);
    EXPECT_EQ(text(made->getName()), "description");
    EXPECT_EQ(made->getInterval(), 1.0f);
    // A trigger without conditions is polled. It still does not fire by itself, as the firing test
    // shows.
    EXPECT_EQ(made->eventMask, uint32_t(Trigger::Polled));
    EXPECT_EQ(rowsOf(list->list()), (std::vector<std::string>{"door", "door 2", "description"}));

    // A double click on a row edits its trigger.
    inModal<WEditTriggerMenu>([&](WEditTriggerMenu* d) { EXPECT_EQ(text(d->nameBox()->getText()), "door 2"); });
    // Activating the row is what a double click does. It arrives as a posted event, so the dialog
    // opens inside the flush.
    list->list()->itemAt(1)->activate();
    flushEvents();
    app->clearQuit();
    // An empty script shows that the dialog did open; otherwise its step would still be waiting
    // and the text check would never have run.
    EXPECT_TRUE(app->script.empty());

    // Delete asks first: No keeps the trigger, Yes deletes it.
    list->list()->selectIndex(0, false);
    answers = {closeNo};
    list->onDelete(nullptr);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].key, "editor_deleteTrigger");
    EXPECT_EQ(said[0].text, "editor_deleteTrigger: door");
    EXPECT_EQ(said[0].flags, closeYes | closeNo);
    // Compares the pointers, so the order and the identity of the triggers count, not just their
    // number.
    EXPECT_EQ(world().triggers.getTriggers(), (std::vector<Trigger*>{original, copy, made}));
    answers = {closeYes};
    list->onDelete(nullptr);
    EXPECT_EQ(world().triggers.getTriggers(), (std::vector<Trigger*>{copy, made}));
    list->close(closeCancel);
}

TEST_F(TriggerMenuTest, TriggerFilesGoThroughTheDialogsAndTheUserFolder) {
    // What the file dialog was shown and what it answers. Each use sets it anew, which also clears
    // the title and the start path of the use before.
    struct Asked {
        std::string title, start;
        std::string answer;
        bool ok = true;
    };
    static Asked asked;
    // The path is read before it is overwritten, because on entry it holds the place the dialog
    // starts at. When the answer is no, the path is left alone.
    auto dialog = [](WWindow*, String& path, const String& title) {
        asked.title = text(title);
        asked.start = text(path);
        if (asked.ok) path = String(asked.answer.c_str());
        return asked.ok;
    };
    trigger_editor::openDialog = dialog;
    trigger_editor::saveDialog = dialog;
    addTrigger("door");
    WTriggerMenu* list = openList();

    // Save: the folder is made, the file lands in the user folder.
    asked = Asked{"", "", "/c:/editor/triggers/doom.trg", true};
    list->onSave(nullptr);
    EXPECT_EQ(asked.title, "Save Trigger File");
    EXPECT_EQ(asked.start, "/c:/editor/triggers/.trg");
    // The "/c:" drive stands for the user folder, and the folders below it were not there before:
    // saving makes them.
    ASSERT_TRUE(std::filesystem::exists(user + "/editor/triggers/doom.trg"));
    // A name chosen in the data folder is still saved only in the user's.
    asked = Asked{"", "", "editor/triggers/data.trg", true};
    list->onSave(nullptr);
    EXPECT_TRUE(std::filesystem::exists(user + "/editor/triggers/data.trg"));
    EXPECT_FALSE(std::filesystem::exists(kit->data.folder / "editor/triggers/data.trg"));

    // Load: the dialog that ends otherwise does nothing.
    world().triggers.clear();
    // The triggers were removed behind the window's back, so it is told to read them again.
    list->refresh();
    asked = Asked{"", "", "/c:/editor/triggers/doom.trg", false};
    list->onLoad(nullptr);
    EXPECT_EQ(asked.title, "Open Trigger File");
    EXPECT_EQ(asked.start, "/c:/editor/triggers/.trg");
    EXPECT_EQ(world().triggers.triggerCount(), 0u);
    asked.ok = true;
    list->onLoad(nullptr);
    EXPECT_EQ(rowsOf(list->list()), (std::vector<std::string>{"door"}));

    // Only on the search path: it loads; in both places: the user's.
    TriggerManager other;
    auto t = std::make_unique<Trigger>();
    t->setName(String("data's"));
    other.addTrigger(std::move(t));
    String bytes;
    // Makes the bytes of a trigger file without writing one, so the test can put them in the data
    // folder, where saving through the window never goes.
    ASSERT_TRUE(buildTriggerFile(other, bytes));
    kit->data.write("editor/triggers/only.trg", std::string(bytes.data(), bytes.length()));
    kit->data.write("editor/triggers/doom.trg", std::string(bytes.data(), bytes.length()));
    asked = Asked{"", "", "editor/triggers/only.trg", true};
    list->onLoad(nullptr);
    EXPECT_EQ(rowsOf(list->list()), (std::vector<std::string>{"data's"}));
    asked = Asked{"", "", "editor/triggers/doom.trg", true};
    list->onLoad(nullptr);
    EXPECT_EQ(rowsOf(list->list()), (std::vector<std::string>{"door"}));

    // Save ended otherwise: nothing written.
    asked = Asked{"", "", "/c:/editor/triggers/none.trg", false};
    list->onSave(nullptr);
    EXPECT_FALSE(std::filesystem::exists(user + "/editor/triggers/none.trg"));
    list->close(closeCancel);
}

// The file saved in play holds the mission's whole script, the triggers that
// have run too (as new, in their places); loaded into the running mission it
// runs neither again, while the one still waiting fires as before.
TEST_F(TriggerMenuTest, SavedAfterTwoFiredTheFileHoldsTheWholeSetAndALoadFiresNeitherAgain) {
    // Each action sets a variable named after its trigger, so the variables show which triggers
    // have run.
    auto setVariable = [](const char* name) {
        auto a = std::make_unique<ActionSetVariable>();
        a->variable = String(name);
        a->value = String("1");
        return a;
    };
    // A list written in braces would have to copy its entries, which owning pointers do not allow,
    // so they are moved in one at a time.
    auto props = [](std::unique_ptr<TriggerProperty> c, std::unique_ptr<TriggerProperty> a) {
        std::vector<std::unique_ptr<TriggerProperty>> v;
        v.push_back(std::move(c));
        v.push_back(std::move(a));
        return v;
    };
    // This condition needs an event that nothing sends until the end of the test, so the trigger
    // stays waiting between the two that run.
    auto speech = std::make_unique<ConditionSpeechOccured>();
    speech->event = String("later");
    addTrigger("briefing", props(std::make_unique<ConditionAlways>(), setVariable("briefing")));
    addTrigger("waiting", props(std::move(speech), setVariable("waiting")));
    addTrigger("chatter", props(std::make_unique<ConditionAlways>(), setVariable("chatter")));
    // These triggers were not made through the editor, so their masks are worked out here; the
    // World goes by them when it decides when to look at a trigger.
    for (Trigger* t : world().triggers.getTriggers()) t->computeEventMask();
    ticks(40);
    ASSERT_EQ(world().vars.get(String("briefing")), String("1"));
    ASSERT_EQ(world().vars.get(String("chatter")), String("1"));
    // The two that have run are no longer among the active triggers. The saved file must hold them
    // all the same.
    ASSERT_EQ(world().triggers.getTriggers().size(), 1u);

    static const char* answer = "/c:/editor/triggers/after.trg";
    trigger_editor::saveDialog = [](WWindow*, String& path, const String&) {
        path = String(answer);
        return true;
    };
    // One function serves both dialogs, so the file loaded later is the one saved just before.
    trigger_editor::openDialog = trigger_editor::saveDialog;
    WTriggerMenu* list = openList();
    list->onSave(nullptr);
    TriggerManager saved;
    ASSERT_TRUE(readTriggerFile(String(answer), saved));
    std::vector<std::string> names;
    for (Trigger* t : saved.getTriggers()) {
        names.push_back(text(t->getName()));
        // Saved as new: the file holds no trace of having run, so the file alone would let all
        // three fire.
        EXPECT_FALSE(t->fired) << names.back();
        EXPECT_EQ(t->getActions().size(), 1u) << names.back();
        EXPECT_EQ(t->getConditions().size(), 1u) << names.back();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"briefing", "waiting", "chatter"}));

    // Loaded mid-mission: the two that ran stay run.
    world().vars.set(String("briefing"), String("0"));
    world().vars.set(String("chatter"), String("0"));
    list->onLoad(nullptr);
    EXPECT_EQ(rowsOf(list->list()),
              (std::vector<std::string>{"briefing (has run)", "waiting", "chatter (has run)"}));
    // Three rows but one active trigger: the load has matched the two against those that already
    // ran and kept them as run.
    EXPECT_EQ(world().triggers.getTriggers().size(), 1u);
    list->close(closeCancel);
    // An open list holds the World still. It has to be closed and gone before the ticks can prove
    // anything.
    frame();
    ticks(40);
    EXPECT_EQ(world().vars.get(String("briefing")), String("0"));
    EXPECT_EQ(world().vars.get(String("chatter")), String("0"));
    world().triggers.speechOccured(String("later"));
    EXPECT_EQ(world().vars.get(String("waiting")), String("1"));
    // Saved again, the set is still whole.
    String again;
    // By now all three have run, and the file still holds three.
    ASSERT_TRUE(buildTriggerFile(world().triggers, again));
    TriggerManager whole;
    ASSERT_TRUE(readTriggerBytes(again, whole, String("again")));
    EXPECT_EQ(whole.triggerCount(), 3u);
}

// What the list refuses to load or save is said in the game's box, the file
// named by its real place in the user folder; nothing changes.
TEST_F(TriggerMenuTest, FilesRefusedAreSaidWithTheirRealPlace) {
    // Static because the dialog functions capture nothing; each step below sets the path they
    // answer with.
    static std::string answer;
    trigger_editor::openDialog = [](WWindow*, String& path, const String&) {
        path = String(answer.c_str());
        return true;
    };
    trigger_editor::saveDialog = trigger_editor::openDialog;
    addTrigger("door");
    WTriggerMenu* list = openList();
    // The script before any refused load. A file that turns out damaged must not have changed it
    // in part.
    const std::string block = blockOf(world().triggers);
    std::filesystem::create_directories(user + "/editor/triggers");
    std::ofstream(user + "/editor/triggers/garbage.trg", std::ios::binary) << "\x03\x00\x00\x00random bytes";
    std::ofstream(user + "/editor/triggers/text.trg") << "Always -> End Mission\n";
    for (const char* name : {"garbage.trg", "text.trg"}) {
        SCOPED_TRACE(name);
        answer = std::string("/c:/editor/triggers/") + name;
        {
            // A refused file may also raise warnings; they are caught here so that they do not
            // count against the test.
            WarningCapture warnings;
            list->onLoad(nullptr);
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].key, "editor_fileDamaged");
        EXPECT_EQ(said[0].flags, closeOk);
        // The user folder's own path, not the drive name.
        const std::string real = std::filesystem::canonical(user).string() + "/editor/triggers/" + name;
        EXPECT_NE(said[0].text.find(name), std::string::npos) << said[0].text;
        EXPECT_EQ(said[0].text.find("/c:"), std::string::npos) << said[0].text;
        EXPECT_TRUE(said[0].text == "editor_fileDamaged: " + real ||
                    said[0].text.rfind("editor_fileDamaged: ~/", 0) == 0)
            << said[0].text;
        said.clear();
        EXPECT_EQ(blockOf(world().triggers), block);
    }
    // No such file, and so another text: unreadable, not damaged.
    answer = "/c:/editor/triggers/missing.trg";
    {
        WarningCapture warnings;
        list->onLoad(nullptr);
    }
    EXPECT_EQ(saidKeys(), (std::vector<std::string>{"editor_fileUnreadable"}));

    // Save with no name: said, nothing written.
    answer = "/c:/editor/triggers/";
    // Neither a bare folder nor a bare extension counts as a name. Both are refused before
    // anything is written, so the folder still holds just the two files made above.
    EXPECT_FALSE(list->save());
    answer = "/c:/editor/triggers/.trg";
    EXPECT_FALSE(list->save());
    EXPECT_EQ(saidKeys(), (std::vector<std::string>{"editor_fileNameEmpty", "editor_fileNameEmpty"}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(user + "/editor/triggers"),
                            std::filesystem::directory_iterator()),
              2);
    // A named save goes through silently and clears the unsaved edits.
    trigger_editor::unsavedEdits = true;
    answer = "/c:/editor/triggers/mine.trg";
    EXPECT_TRUE(list->save());
    EXPECT_TRUE(saidKeys().empty());
    EXPECT_FALSE(trigger_editor::unsavedEdits);
    list->close(closeCancel);
}

// The trigger's Ok takes only a trigger that can be told apart and does
// something; each refusal is said and the dialog stays. Cancel puts back
// what was opened, and a new trigger cancelled is gone.
TEST_F(TriggerMenuTest, TheTriggerDialogRefusesWhatCannotBeToldApartAndCancels) {
    // This one exists to hold the name "door" when the other trigger asks for it.
    addTrigger("door");
    Trigger* t = addTrigger("gate", [] {
        std::vector<std::unique_ptr<TriggerProperty>> v;
        v.push_back(std::make_unique<ConditionAlways>());
        return v;
    }());
    struct Case {
        const char* name;
        bool withAction;
        const char* refusal;  // null: taken
    };
    // The order matters: the first row needs the trigger without an action, and the action added
    // for the second row stays for the rest. Blanks count as no name, "door" belongs to the other
    // trigger, and "gate" is free because a trigger does not clash with itself.
    const Case cases[] = {
        {"gate", false, "editor_triggerNoAction"},    {"", true, "editor_triggerNameEmpty"},
        {"   ", true, "editor_triggerNameEmpty"},     {"door", true, "editor_triggerNameTaken"},
        {"gate", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.name + "\"");
        t->setName(String(c.name));
        if (c.withAction && t->getActions().empty()) t->addProperty(std::make_unique<ActionSetVariable>());
        // The last argument gives the dialog the set of triggers in which it looks for a name
        // already taken.
        auto* d = new WEditTriggerMenu(manager, WTriggerMenu::dialogRect, *t, &world().triggers);
        ASSERT_NE(d->button("Cancel"), nullptr);
        d->onOk(nullptr);
        if (c.refusal) {
            EXPECT_EQ(saidKeys(), (std::vector<std::string>{c.refusal}));
            // Still under the manager, so a refused dialog has stayed open; one that was taken has
            // no parent any more.
            EXPECT_EQ(d->parent(), manager);
            d->close(closeCancel);
        } else {
            EXPECT_TRUE(saidKeys().empty());
            EXPECT_EQ(d->parent(), nullptr);
        }
        frame();
    }
    ASSERT_TRUE(said.empty());

    // Cancel: the name, the flag and the lists as opened.
    const std::string before = blockOf(world().triggers);
    // The state to go back to is taken when the dialog opens, so the changes made from here on are
    // the ones Cancel must undo, even those made directly on the trigger.
    auto* d = new WEditTriggerMenu(manager, WTriggerMenu::dialogRect, *t, &world().triggers);
    // As the dialog's boxes change it.
    t->setName(String("renamed"));
    d->preserveBox()->setChecked(true, true);
    // The box reports its change by a posted event; without the flush the trigger would not be
    // repeating yet.
    flushEvents();
    t->addProperty(std::make_unique<ConditionAlways>());
    EXPECT_TRUE(t->isRepeating());
    d->onCancel(nullptr);
    EXPECT_TRUE(d->cancelled());
    EXPECT_EQ(blockOf(world().triggers), before);
    frame();

    // New, then Cancel: no trigger added.
    WTriggerMenu* list = openList();
    // False, because onCancel closes the dialog itself.
    inModal<WEditTriggerMenu>([](WEditTriggerMenu* e) { e->onCancel(nullptr); }, false);
    list->onNew(nullptr);
    app->clearQuit();
    EXPECT_EQ(rowsOf(list->list()), (std::vector<std::string>{"door", "gate"}));
    list->close(closeCancel);
}

// Escape is Cancel in the trigger's dialog and in the property dialog it
// opens: each closes only itself (the key pressed while the property
// dialog is up leaves the trigger's dialog open), and what they changed is
// put back.
TEST_F(TriggerMenuTest, EscapeCancelsTheDialogOnTop) {
    Trigger* t = addTrigger("gate", [] {
        std::vector<std::unique_ptr<TriggerProperty>> v;
        v.push_back(std::make_unique<ConditionAlways>());
        v.push_back(std::make_unique<ActionSetVariable>());
        return v;
    }());
    const std::string before = blockOf(world().triggers);
    WTriggerMenu* list = openList();
    list->list()->selectIndex(0, false);
    bool propertyCancelled = false, editStayed = false;
    // The first step runs inside the trigger's dialog and opens the property dialog from there, so
    // the second step runs before this one goes on. Each loop needs its own Escape, and this step
    // posts the second one once the inner dialog has closed.
    inModal<WEditTriggerMenu>(
        [&](WEditTriggerMenu* e) {
            t->setName(String("renamed"));
            e->list()->selectIndex(0, false);
            e->onEdit(nullptr);
            // Read straight after the inner dialog has gone: the first Escape must not have
            // reached this one as well.
            editStayed = manager->currentModal() == e && e->parent() == manager && !e->cancelled();
            postKeyPress(key::escape, 27);
        },
        false);
    inModal<WEditTriggerPropertyMenu>(
        [&](WEditTriggerPropertyMenu* p) {
            chooseClass(p, "Never");
            postKeyPress(key::escape, 27);
            // Delivers the key now, while the step can still ask the dialog whether it was
            // cancelled.
            flushEvents();
            propertyCancelled = p->cancelled();
        },
        false);
    list->onEdit(nullptr);
    app->clearQuit();
    // Checked out here because the steps could only note what they saw. A step that never ran
    // leaves its flag false.
    EXPECT_TRUE(propertyCancelled);
    EXPECT_TRUE(editStayed);
    // Still one condition and still "Always": the "Never" chosen in the dialog was dropped
    // together with its property.
    ASSERT_EQ(t->getConditions().size(), 1u);
    EXPECT_EQ(text(t->getConditions()[0]->name()), "Always");
    // The trigger's dialog cancelled by the second Escape: named as before.
    EXPECT_EQ(blockOf(world().triggers), before);
    EXPECT_EQ(rowsOf(list->list()), (std::vector<std::string>{"gate"}));
    list->close(closeCancel);
}

// A name too long for its row is cut with "...", and what the row adds to
// it stays whole: "(has run)" in the list, the running mark, the fire count
// and "(has run)" in the live view. A name that fits shows whole.
TEST_F(TriggerMenuTest, LongNamesAreCutAndTheirMarksAndCountsStay) {
    const std::string longName = "the raiders' chief falls, the squad holds the cache and the gate opens at last";
    // Makes a fresh list with each call, because adding it to a trigger moves its contents away.
    auto always = [] {
        std::vector<std::unique_ptr<TriggerProperty>> v;
        v.push_back(std::make_unique<ConditionAlways>());
        v.push_back(std::make_unique<ActionSetVariable>());
        return v;
    };
    addTrigger(longName.c_str(), always());
    Trigger* running = addTrigger((longName + " again").c_str());
    addTrigger("gate");
    for (Trigger* x : world().triggers.getTriggers()) x->computeEventMask();
    ticks(1);  // the first has run
    // Set by hand: the trigger has no properties, and the rows need just the flag for the mark and
    // a count of two digits.
    running->fired = true;
    running->fireCount = 12;
    WTriggerMenu* list = openList();
    auto* live = new WLiveTriggerMenu(manager);
    Font* font = style->normalFont;
    // Measured with the normal font of the style, since the width of a cut name depends on its
    // letters and not on their number.
    auto widthOf = [font](const std::string& t) {
        Size size{0, 0};
        font->textSize(&size, String(t.c_str()));
        return size.width;
    };
    struct Case {
        WListBox* box;
        size_t row;
        std::string start, end;
    };
    // A row is checked by how it starts and how it ends, as the place of the cut depends on the
    // font. Where both are the same, the whole row must be exactly that text. In the live view the
    // count and the "(has run)" come after the dots.
    const Case cases[] = {
        {list->list(), 0, "the raiders", "... (has run)"},
        {list->list(), 1, "the raiders", "..."},
        {list->list(), 2, "gate", "gate"},
        {live->list(), 0, "the raiders", "... x 1 (has run)"},
        {live->list(), 1, "*>>>the raiders", "... x 12"},
        {live->list(), 2, "gate x 0", "gate x 0"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> rows = rowsOf(c.box);
        ASSERT_LT(c.row, rows.size());
        const std::string& r = rows[c.row];
        SCOPED_TRACE("row \"" + r + "\"");
        EXPECT_EQ(r.rfind(c.start, 0), 0u);
        ASSERT_GE(r.size(), c.end.size());
        EXPECT_EQ(r.substr(r.size() - c.end.size()), c.end);
        // For the live list, which is 380 wide, a row may take up to 366 pixels. A cut row must
        // also be wider than 276, three quarters of 368, so a name cut much too early fails as
        // well.
        EXPECT_LE(widthOf(r), c.box->width() - 12 - 2);
        if (c.start == c.end) {
            EXPECT_EQ(r, c.start);
        } else {
            EXPECT_GT(widthOf(r), (c.box->width() - 12) * 3 / 4) << "cut shorter than its row";
        }
    }
    live->close(closeCancel);
    list->close(closeCancel);
}

// Leaving the game with trigger edits not saved asks to save them: Cancel
// (or a save that does not go through) stays, No lets them go, Yes saves.
TEST_F(TriggerMenuTest, LeavingWithUnsavedEditsAsksToSaveThem) {
    // Whether the save dialog ends with a chosen file; static because the function captures
    // nothing.
    static bool saveChosen;
    trigger_editor::saveDialog = [](WWindow*, String& path, const String&) {
        path = String("/c:/editor/triggers/kept.trg");
        return saveChosen;
    };
    language.guiText.insert(String("menu_quitUnsavedEdits"), String("Save the edits?"));
    addTrigger("door");
    trigger_editor::unsavedEdits = false;
    // With nothing unsaved it lets the player go and shows no box.
    EXPECT_TRUE(offerToSaveEditorEdits(manager));
    EXPECT_TRUE(said.empty());

    // An edit through the windows marks them unsaved.
    WTriggerMenu* list = openList();
    list->list()->selectIndex(0, false);
    // Copying is an edit like any other, and it is the window that marks it, not the test.
    list->onCopy(nullptr);
    list->close(closeCancel);
    EXPECT_TRUE(trigger_editor::unsavedEdits);
    struct Case {
        int32_t answer;
        bool saveChosen, leaves, stillUnsaved, saved;
    };
    // The first two rows stay because of the answer, with 0 standing for a box closed without a
    // button. In the third the answer is Yes but the save dialog is left, so the edits would be
    // lost and it stays too. The row that really saves comes last, because its file would spoil
    // the check in the others.
    for (const Case& c : {Case{closeCancel, true, false, true, false}, Case{0, true, false, true, false},
                          Case{closeYes, false, false, true, false}, Case{closeYes, true, true, false, true}}) {
        SCOPED_TRACE(c.answer);
        trigger_editor::unsavedEdits = true;
        saveChosen = c.saveChosen;
        answers = {c.answer};
        EXPECT_EQ(offerToSaveEditorEdits(manager), c.leaves);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].text, "Save the edits?");
        EXPECT_EQ(said[0].flags, closeYes | closeNo | closeCancel);
        said.clear();
        EXPECT_EQ(trigger_editor::unsavedEdits, c.stillUnsaved);
        EXPECT_EQ(std::filesystem::exists(user + "/editor/triggers/kept.trg"), c.saved);
    }
    trigger_editor::unsavedEdits = true;
    // Tested apart from the table, as the file already exists by now. No clears the mark although
    // nothing was saved: the edits are given up.
    answers = {closeNo};
    EXPECT_TRUE(offerToSaveEditorEdits(manager));
    EXPECT_FALSE(trigger_editor::unsavedEdits);
}

// Load replaces the script: over edits not saved it asks first. Cancel
// loads nothing; No goes on, the edits unsaved (leaving still asks) until a
// file has replaced them; Yes saves them, then loads.
TEST_F(TriggerMenuTest, LoadOverUnsavedEditsAsksFirst) {
    static bool openChosen;
    // Counts how often the open dialog came up, which tells a load stopped at the question from
    // one left in the file dialog.
    static int32_t opened;
    trigger_editor::openDialog = [](WWindow*, String& path, const String&) {
        ++opened;
        path = String("/c:/editor/triggers/other.trg");
        return openChosen;
    };
    trigger_editor::saveDialog = [](WWindow*, String& path, const String&) {
        path = String("/c:/editor/triggers/edits.trg");
        return true;
    };
    language.guiText.insert(String("editor_loadUnsavedEdits"), String("Save before loading?"));
    language.guiText.insert(String("menu_quitUnsavedEdits"), String("Save the edits?"));
    TriggerManager other;
    auto t = std::make_unique<Trigger>();
    t->setName(String("other"));
    other.addTrigger(std::move(t));
    // Written without the window, so it neither asks anything nor touches the mark for unsaved
    // edits.
    ASSERT_TRUE(writeTriggerFile(String("/c:/editor/triggers/other.trg"), other));
    addTrigger("door");
    WTriggerMenu* list = openList();
    list->list()->selectIndex(0, false);
    list->onCopy(nullptr);
    ASSERT_TRUE(trigger_editor::unsavedEdits);
    // What the list shows after the copy; a load that does not go through must leave these two
    // rows.
    const std::vector<std::string> edited{"door", "door 2"};

    struct Case {
        int32_t answer;
        bool openChosen;
        bool dialogOpened, loaded, stillUnsaved, saved;
    };
    // Cancel and 0 never reach the file dialog. The first No reaches it but chooses no file, so
    // the edits are still there and still unsaved. The second No loads and gives them up. Yes
    // writes them to edits.trg before the other file replaces them.
    for (const Case& c : {Case{closeCancel, true, false, false, true, false}, Case{0, true, false, false, true, false},
                          Case{closeNo, false, true, false, true, false}, Case{closeNo, true, true, true, false, false},
                          Case{closeYes, true, true, true, false, true}}) {
        SCOPED_TRACE(c.answer);
        // A load in the round before has replaced the script and cleared the mark, so the same
        // edited state is built again through the window.
        if (!trigger_editor::unsavedEdits) {
            // Edited again, as the rows were.
            world().triggers.clear();
            addTrigger("door");
            list->refresh();
            list->list()->selectIndex(0, false);
            list->onCopy(nullptr);
        }
        // Removed in each round, so that finding it afterwards means this round saved it.
        std::filesystem::remove(user + "/editor/triggers/edits.trg");
        opened = 0;
        openChosen = c.openChosen;
        answers = {c.answer};
        list->onLoad(nullptr);
        EXPECT_EQ(saidKeys(), (std::vector<std::string>{"editor_loadUnsavedEdits"}));
        EXPECT_EQ(opened, c.dialogOpened ? 1 : 0);
        EXPECT_EQ(rowsOf(list->list()), c.loaded ? std::vector<std::string>{"other"} : edited);
        EXPECT_EQ(trigger_editor::unsavedEdits, c.stillUnsaved);
        EXPECT_EQ(std::filesystem::exists(user + "/editor/triggers/edits.trg"), c.saved);
        // Leaving asks exactly while the edits are unsaved.
        answers = {closeCancel};
        // When nothing is unsaved the call returns true and asks nothing, so the prepared Cancel
        // is not used up; the next round replaces it.
        EXPECT_EQ(offerToSaveEditorEdits(manager), !c.stillUnsaved);
        EXPECT_EQ(saidKeys(), c.stillUnsaved ? std::vector<std::string>{"menu_quitUnsavedEdits"}
                                             : std::vector<std::string>{});
    }
    // Nothing unsaved: Load asks nothing.
    opened = 0;
    list->onLoad(nullptr);
    EXPECT_TRUE(saidKeys().empty());
    EXPECT_EQ(opened, 1);
    list->close(closeCancel);
}

// ---------------------------------------------------------------- one trigger

TEST_F(TriggerMenuTest, EditTriggerNameModeAndOrder) {
    Trigger* t = addTrigger("door");
    // Five conditions named a to e, so that their order can be read from their variables.
    for (const char* v : {"a", "b", "c", "d", "e"}) {
        auto c = std::make_unique<ConditionVariable>();
        c->variable = String(v);
        t->addProperty(std::move(c));
    }
    auto wait = std::make_unique<ActionWait>();
    wait->setBlocking(true);
    t->addProperty(std::move(wait));
    t->addProperty(std::make_unique<ActionSetVariable>());
    // The order in the trigger itself and not in the list's rows. The cast holds because the
    // conditions of this trigger are all of that one class.
    auto names = [&] {
        std::vector<std::string> out;
        for (TriggerProperty* p : t->getConditions()) out.push_back(text(static_cast<ConditionVariable*>(p)->variable));
        return out;
    };
    auto* d = new WEditTriggerMenu(manager, WTriggerMenu::dialogRect, *t);
    EXPECT_EQ(d->mode(), 0);
    EXPECT_TRUE(d->conditionsBox()->isChecked());
    EXPECT_EQ(d->list()->items().size(), 5u);

    // The name box writes the name on every change, Preserve the flag.
    d->nameBox()->setText(String("gate"));
    // Setting the text does not report anything by itself; the commit does, and the flush delivers
    // it to the dialog.
    d->nameBox()->commit();
    flushEvents();
    EXPECT_EQ(text(t->getName()), "gate");
    d->preserveBox()->setChecked(true, true);
    flushEvents();
    EXPECT_TRUE(t->isRepeating());
    d->preserveBox()->setChecked(false, true);
    flushEvents();
    EXPECT_FALSE(t->isRepeating());

    // Move Up on row 0 and Move Down on the last row change nothing.
    d->list()->selectIndex(0, false);
    d->onMoveUp(nullptr);
    d->list()->selectIndex(4, false);
    d->onMoveDown(nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // Elsewhere the rows exchange and the selection follows.
    d->list()->selectIndex(1, false);
    d->onMoveDown(nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "c", "b", "d", "e"}));
    EXPECT_EQ(d->list()->selectedIndex(), 2);
    // The selection has moved along to row 2, so Move Up acts on the same condition and takes it
    // back to where it was.
    d->onMoveUp(nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(d->list()->selectedIndex(), 1);

    // Edit on the third, its class kept: it stays third.
    TriggerProperty* third = t->getConditions()[2];
    inModal<WEditTriggerPropertyMenu>([&](WEditTriggerPropertyMenu* p) {
        EXPECT_EQ(p->current(), third);
        EXPECT_EQ(p->title(), String("Edit Conditions"));
    });
    d->list()->selectIndex(2, false);
    d->onEdit(nullptr);
    app->clearQuit();
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(t->getConditions()[2], third);
    EXPECT_EQ(d->list()->selectedIndex(), 2);

    // The radio group switches to the actions; a blocking one reads "B ".
    d->actionsBox()->setChecked(true, true);
    // The change of mode arrives as an event. Until it is delivered the list still shows the
    // conditions.
    flushEvents();
    EXPECT_EQ(d->mode(), 1);
    EXPECT_FALSE(d->conditionsBox()->isChecked());
    const std::vector<std::string> rows = rowsOf(d->list());
    ASSERT_EQ(rows.size(), 2u);
    // The wait action was set to block and carries the mark; the one after it does not, so the
    // mark belongs to the single row.
    EXPECT_EQ(rows[0], "B " + text(t->getActions()[0]->description()));
    EXPECT_EQ(rows[1], text(t->getActions()[1]->description()));
    d->close(closeCancel);
}

// ---------------------------------------------------------------- one property

TEST_F(TriggerMenuTest, OfferedClassesAreTheRegistrysLessTheHiddenAndTheOtherKind) {
    for (bool actions : {false, true}) {
        std::vector<String> expected;
        // Builds the expected names with the rule itself: the right kind and not hidden, in the
        // order of the registry.
        for (const auto& p : triggerPropertyRegistry().prototypes())
            if (p->isAction() == actions && !p->isHidden()) expected.push_back(p->name());
        EXPECT_EQ(WEditTriggerPropertyMenu::offeredClasses(actions), expected);
        // Named outright, because the loop above would follow along if one of these were no longer
        // marked as hidden.
        for (const char* hidden : {"Gui Open", "Right Click on Tab", "WeaponMode is", "World mode of play is"})
            EXPECT_EQ(std::find(expected.begin(), expected.end(), String(hidden)), expected.end());
    }
    auto* action = new WEditTriggerPropertyMenu(manager, WTriggerMenu::dialogRect, nullptr, 1);
    auto* condition = new WEditTriggerPropertyMenu(manager, WTriggerMenu::dialogRect, nullptr, 0);
    // Opened without a property, each dialog has made one of its own kind to begin with.
    EXPECT_EQ(text(action->current()->name()), "Center View");
    EXPECT_EQ(text(condition->current()->name()), "Always");
    EXPECT_EQ(action->classList()->choices(), WEditTriggerPropertyMenu::offeredClasses(true));
    action->close(closeCancel);
    condition->close(closeCancel);
}

TEST_F(TriggerMenuTest, FieldsClassChangesAndHiddenClasses) {
    auto* d = new WEditTriggerPropertyMenu(manager, WTriggerMenu::dialogRect, nullptr, 1);
    chooseClass(d, "Set Variable");
    EXPECT_EQ(text(d->current()->name()), "Set Variable");
    // The bytes of the class with its default values, compared again after going to another class
    // and back.
    const std::string fresh = propertyBytes(*d->current());
    // A field change reaches the property and its widget.
    changeField(d, "Variable", [](EntityStreamField& f) { f.text = String("stage"); });
    EXPECT_EQ(static_cast<ActionSetVariable*>(d->current())->variable, String("stage"));
    EXPECT_NE(propertyBytes(*d->current()).find("stage"), std::string::npos);
    // The property is not enough: the widget must show the new value as well, whether or not the
    // bar was rebuilt.
    for (const EntityStreamField& f : d->toolBar()->fields())
        if (f.name == String("Variable")) {
            auto* box = dynamic_cast<WEditBox*>(f.widget);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(text(box->getText()), "stage");
        }
    // Blocking set, then a class change: the box shows the new property's.
    d->blockingBox()->setChecked(true, true);
    flushEvents();
    // Blocking belongs to the property and not to the dialog, so the new property made for "Wait"
    // starts without it and the box has to follow.
    EXPECT_TRUE(d->current()->isBlocking());
    chooseClass(d, "Wait");
    EXPECT_FALSE(d->blockingBox()->isChecked());
    EXPECT_FALSE(d->current()->isBlocking());
    // Away and back: default values.
    chooseClass(d, "Set Variable");
    EXPECT_EQ(propertyBytes(*d->current()), fresh);
    d->close(closeCancel);

    // "Gui" and "used Skill" change which fields follow.
    auto gui = std::make_unique<ConditionGUIOpen>();
    gui->gui = String("Barter");
    gui->otherUnit = String("trader");
    // Taken before the property is moved into the dialog, as the pointer is empty after that.
    const std::string guiBytes = propertyBytes(*gui);
    auto* g = new WEditTriggerPropertyMenu(manager, WTriggerMenu::dialogRect, std::move(gui), 0);
    // Kept: its own name after the offered ones, selected.
    EXPECT_EQ(text(g->current()->name()), "Gui Open");
    EXPECT_EQ(g->classList()->choices().back(), String("Gui Open"));
    EXPECT_EQ(g->classList()->selectedText(), String("Gui Open"));
    EXPECT_TRUE(hasField(g->toolBar(), "Other Unit"));
    // With "None" there is no other side to name, so the field goes; "Loot" brings it back. Both
    // changes rebuild the bar from inside the handling of its own change.
    changeField(g, "Gui", [](EntityStreamField& f) { f.choice = String("None"); });
    EXPECT_FALSE(hasField(g->toolBar(), "Other Unit"));
    changeField(g, "Gui", [](EntityStreamField& f) { f.choice = String("Loot"); });
    EXPECT_TRUE(hasField(g->toolBar(), "Other Unit"));
    frame();  // the closed widgets go; nothing touched them
    g->close(closeCancel);

    auto* s = new WEditTriggerPropertyMenu(manager, WTriggerMenu::dialogRect, nullptr, 0);
    chooseClass(s, "Skill Use Occured");
    EXPECT_TRUE(hasField(s->toolBar(), "on Entity"));
    changeField(s, "used Skill", [](EntityStreamField& f) { f.choice = String("sneak"); });
    EXPECT_FALSE(hasField(s->toolBar(), "on Entity"));
    s->close(closeCancel);

    // Opened and closed with Ok, a hidden class keeps its class and bytes.
    auto again = std::make_unique<ConditionGUIOpen>();
    again->gui = String("Barter");
    again->otherUnit = String("trader");
    auto* k = new WEditTriggerPropertyMenu(manager, WTriggerMenu::dialogRect, std::move(again), 0);
    k->close(closeCancel);
    // Closing without the Cancel button hands the property back, and the caller owns it from here.
    std::unique_ptr<TriggerProperty> back = k->property();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(text(back->name()), "Gui Open");
    EXPECT_EQ(propertyBytes(*back), guiBytes);
    frame();
}

// Cancel, clicked where it is drawn, puts the edited condition back as it
// was opened: in its place, the same object, its bytes unchanged, whatever
// was done in the dialog; a new condition cancelled is not added. Ok keeps
// the change.
TEST_F(TriggerMenuTest, CancelLeavesTheConditionAsItWas) {
    Trigger* t = addTrigger("door");
    for (const char* v : {"a", "b", "c"}) {
        auto c = std::make_unique<ConditionVariable>();
        c->variable = String(v);
        c->value = String("1");
        t->addProperty(std::move(c));
    }
    auto* d = new WEditTriggerMenu(manager, WTriggerMenu::dialogRect, *t);
    frame();
    // Clicks the middle of the window through the manager's own mouse handlers, so a button that
    // is drawn elsewhere or covered by another would not get it.
    auto clickOn = [this](WWindow* w) {
        const Point at = w->getScreenPosition();
        const Point p{at.x + w->width() / 2, at.y + w->height() / 2};
        MousePressEvent down(getTimeMs(), 1, 0, p);
        manager->evtMousePress(&down);
        MouseReleaseEvent up(getTimeMs(), 1, 0, p);
        manager->evtMouseRelease(&up);
        flushEvents();
    };
    struct Case {
        const char* what;
        std::function<void(WEditTriggerPropertyMenu*)> edit;
    };
    // The last case replaces the property twice and ends on a new one of the original class.
    // Putting that one back would pass a check of the class, which is why the object and its bytes
    // are compared.
    const Case cases[] = {
        {"nothing changed", [](WEditTriggerPropertyMenu*) {}},
        {"a field changed",
         [](WEditTriggerPropertyMenu* p) {
             changeField(p, "Variable", [](EntityStreamField& f) { f.text = String("zzz"); });
         }},
        {"a field changed, then the class twice",
         [](WEditTriggerPropertyMenu* p) {
             changeField(p, "Variable", [](EntityStreamField& f) { f.text = String("yyy"); });
             chooseClass(p, "Always");
             chooseClass(p, "Variable");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TriggerProperty* second = t->getConditions()[1];
        const std::string before = propertyBytes(*second);
        bool cancelDrawn = false;
        inModal<WEditTriggerPropertyMenu>(
            [&](WEditTriggerPropertyMenu* p) {
                ASSERT_NE(p->cancelButton(), nullptr);
                const Rect& r = p->cancelButton()->rect();
                const int32_t w = p->width(), h = p->height();
                EXPECT_EQ(r, (Rect{w - 110, h - 60, w - 10, h - 40}));
                EXPECT_EQ(text(p->cancelButton()->caption()), "Cancel");
                cancelDrawn = p->cancelButton()->isVisible();
                c.edit(p);
                clickOn(p->cancelButton());
                EXPECT_TRUE(p->cancelled());
            },
            false);
        // The middle one of three, so a condition put back at the front or at the end would show.
        d->list()->selectIndex(1, false);
        d->onEdit(nullptr);
        app->clearQuit();
        EXPECT_TRUE(cancelDrawn);
        ASSERT_EQ(t->getConditions().size(), 3u);
        EXPECT_EQ(t->getConditions()[1], second);
        EXPECT_EQ(propertyBytes(*t->getConditions()[1]), before);
        EXPECT_EQ(d->list()->selectedIndex(), 1);
    }

    // A new condition cancelled is not added.
    inModal<WEditTriggerPropertyMenu>([&](WEditTriggerPropertyMenu* p) { clickOn(p->cancelButton()); }, false);
    d->onNew(nullptr);
    app->clearQuit();
    EXPECT_EQ(t->getConditions().size(), 3u);

    // Ok keeps a change: the dialog's own pattern for every other close.
    inModal<WEditTriggerPropertyMenu>([&](WEditTriggerPropertyMenu* p) {
        changeField(p, "Variable", [](EntityStreamField& f) { f.text = String("kept"); });
        clickOn(p->okButton());
        EXPECT_FALSE(p->cancelled());
    }, false);
    d->list()->selectIndex(1, false);
    d->onEdit(nullptr);
    app->clearQuit();
    EXPECT_EQ(static_cast<ConditionVariable*>(t->getConditions()[1])->variable, String("kept"));
    d->close(closeCancel);
}

TEST_F(TriggerMenuTest, ToolBarRebuiltFromItsOwnChangeHandler) {
    auto gui = std::make_unique<ConditionGUIOpen>();
    auto* d = new WEditTriggerPropertyMenu(manager, WTriggerMenu::dialogRect, std::move(gui), 0);
    // The real road: the choice widget reports, the tool bar posts, the
    // dialog rebuilds the bar while the widget's change is delivered.
    WPullDownList* choice = nullptr;
    // The choice widget is looked up by the name of its field, because the fields in front of it
    // depend on the class.
    for (const EntityStreamField& f : d->toolBar()->fields())
        if (f.name == String("Gui")) choice = dynamic_cast<WPullDownList*>(f.widget);
    ASSERT_NE(choice, nullptr);
    const auto& c = choice->choices();
    const auto at = std::find(c.begin(), c.end(), String("Loot"));
    ASSERT_NE(at, c.end());
    // Changes the selection without reporting it. The event built next does the reporting, as the
    // widget would.
    choice->setSelection(int32_t(at - c.begin()));
    WindowEvent e(choice);
    d->toolBar()->onChoice(&e);
    // The bar's event is delivered here, and the dialog answers it by rebuilding the bar that sent
    // it.
    flushEvents();
    // Lets the closed widgets go. One that was still in use by its own change would show up here.
    frame();
    EXPECT_EQ(static_cast<ConditionGUIOpen*>(d->current())->gui, String("Loot"));
    EXPECT_TRUE(hasField(d->toolBar(), "Other Unit"));
    d->close(closeCancel);
    frame();
}

// ---------------------------------------------------------------- firing

TEST_F(TriggerMenuTest, TriggersMadeInTheEditorFireWithoutAReload) {
    WTriggerMenu* list = openList();
    // New trigger: Speech Occured "hello", Set Variable fired = 1.
    inModal<WEditTriggerMenu>([&](WEditTriggerMenu* t) {
        // A repeating trigger stays in the manager after it has fired, which the second half of
        // the test needs.
        t->preserveBox()->setChecked(true, true);
        flushEvents();
        t->onNew(nullptr);  // a condition (the dialog opens in conditions mode)
        t->actionsBox()->setChecked(true, true);
        flushEvents();
        t->onNew(nullptr);
    });
    inModal<WEditTriggerPropertyMenu>([&](WEditTriggerPropertyMenu* p) {
        chooseClass(p, "Speech Occured");
        changeField(p, "Speech Event was", [](EntityStreamField& f) { f.choice = String("hello"); });
    });
    inModal<WEditTriggerPropertyMenu>([&](WEditTriggerPropertyMenu* p) {
        chooseClass(p, "Set Variable");
        changeField(p, "Variable", [](EntityStreamField& f) { f.text = String("fired"); });
        changeField(p, "Value", [](EntityStreamField& f) { f.text = String("1"); });
    });
    list->onNew(nullptr);
    app->clearQuit();
    ASSERT_EQ(world().triggers.triggerCount(), 1u);
    Trigger* t = world().triggers.getTriggers()[0];
    // The editor has worked out the mask from the new condition. The trigger waits for speech and
    // is not polled, so the ticks below leave it alone.
    EXPECT_EQ(t->eventMask, uint32_t(Trigger::SpeechEvent));
    list->close(closeCancel);
    // The closed list goes with this frame, and with it the hold on the World.
    frame();
    ticks(3);
    EXPECT_EQ(world().vars.get(String("fired")), String(""));
    world().triggers.speechOccured(String("hello"));
    EXPECT_EQ(world().vars.get(String("fired")), String("1"));

    // Its condition turned into "Always" through Edit: polled at once.
    ASSERT_EQ(world().triggers.getTriggers(), std::vector<Trigger*>{t});
    // Back to 0, so that the next firing can be told from the one before.
    world().vars.set(String("fired"), String("0"));
    list = openList();
    list->list()->selectIndex(0, false);
    inModal<WEditTriggerMenu>([&](WEditTriggerMenu* e) {
        e->list()->selectIndex(0, false);
        e->onEdit(nullptr);
    });
    inModal<WEditTriggerPropertyMenu>([&](WEditTriggerPropertyMenu* p) { chooseClass(p, "Always"); });
    list->onEdit(nullptr);
    app->clearQuit();
    EXPECT_EQ(t->eventMask, uint32_t(Trigger::Polled));
    // The game's clock, to tell a World that is held from a trigger that merely did not fire.
    const uint64_t standing = world().gameMs;
    ticks(3);
    EXPECT_EQ(world().gameMs, standing);  // the open list holds the World
    EXPECT_EQ(world().vars.get(String("fired")), String("0"));
    list->close(closeCancel);
    frame();
    ticks(2);
    EXPECT_GT(world().gameMs, standing);
    EXPECT_EQ(world().vars.get(String("fired")), String("1"));

    // A new trigger without conditions fires only when forced.
    world().vars.set(String("forced"), String("0"));
    list = openList();
    inModal<WEditTriggerMenu>([&](WEditTriggerMenu* e) {
        e->actionsBox()->setChecked(true, true);
        flushEvents();
        e->onNew(nullptr);
    });
    inModal<WEditTriggerPropertyMenu>([&](WEditTriggerPropertyMenu* p) {
        chooseClass(p, "Set Variable");
        changeField(p, "Variable", [](EntityStreamField& f) { f.text = String("forced"); });
        changeField(p, "Value", [](EntityStreamField& f) { f.text = String("yes"); });
    });
    list->onNew(nullptr);
    app->clearQuit();
    list->close(closeCancel);
    frame();
    // The new trigger is the last one. It is polled, but having no conditions does not count as
    // having them met, so 40 ticks leave the variable alone.
    Trigger* bare = world().triggers.getTriggers().back();
    EXPECT_EQ(bare->eventMask, uint32_t(Trigger::Polled));
    ticks(40);
    EXPECT_EQ(world().vars.get(String("forced")), String("0"));
    auto* live = new WLiveTriggerMenu(manager);
    // The live view shows the rows but does not hold the World, so the ticks below run while it is
    // open.
    live->refresh();
    ASSERT_EQ(live->list()->items().size(), 2u);
    live->list()->itemAt(1)->activate();
    flushEvents();
    // Activating a row just marks the trigger; the actions run in a later tick.
    EXPECT_TRUE(bare->forceFire);
    ticks(40);
    EXPECT_EQ(world().vars.get(String("forced")), String("yes"));
    live->close(closeCancel);
}

// ---------------------------------------------------------------- pause and stale rows

TEST_F(TriggerMenuTest, StaleRowsAndARecreatedWorld) {
    // One condition, one action and no repeating: the first event finishes this trigger.
    auto speech = std::make_unique<ConditionSpeechOccured>();
    speech->event = String("hello");
    std::vector<std::unique_ptr<TriggerProperty>> props;
    props.push_back(std::move(speech));
    props.push_back(std::make_unique<ActionSetVariable>());
    addTrigger("once", std::move(props));
    addTrigger("other");
    WTriggerMenu* list = openList();
    // In a game of one player the open list holds the World. Events sent directly still reach the
    // triggers.
    EXPECT_TRUE(world().paused);
    list->list()->selectIndex(0, false);
    // The event completes the one-shot trigger while the list shows it: its
    // row stays, marked, on the next frame.
    Trigger* once = world().triggers.getTriggers()[0];
    world().triggers.speechOccured(String("hello"));
    ASSERT_EQ(world().triggers.triggerCount(), 1u);
    frame();
    EXPECT_EQ(rowsOf(list->list()), (std::vector<std::string>{"once (has run)", "other"}));
    // Gone from the manager while its row shows: the buttons pass it over.
    list->list()->selectIndex(0, false);
    world().triggers.removeTrigger(once);
    const std::string before = blockOf(world().triggers);
    // A Yes is ready, so a Delete that asked would also go through and change the script; the
    // empty list of boxes shows that it did not even ask.
    answers = {closeYes};
    list->onEdit(nullptr);
    list->onCopy(nullptr);
    list->onDelete(nullptr);
    EXPECT_EQ(manager->currentModal(), nullptr);
    EXPECT_TRUE(said.empty());
    EXPECT_EQ(blockOf(world().triggers), before);
    frame();
    EXPECT_EQ(rowsOf(list->list()), (std::vector<std::string>{"other"}));

    // The World recreated (a quick load): the list closes itself and leaves
    // the new World's pause alone.
    // A callback bound to the list is unbound when the list is destroyed.
    Callback alive = makeCallback(static_cast<WWindow*>(list), &WWindow::closeWithCancel);
    world().triggers.clear();
    // The global is switched to another World while the list still refers to the triggers of the
    // old one.
    World* fresh = new World();
    World* old = theWorld;
    theWorld = fresh;
    fresh->clear();
    frame();
    frame();
    EXPECT_FALSE(alive.isBound());
    // Closing normally ends the pause the list began. That pause was the old World's, so the new
    // one must be left as it was.
    EXPECT_FALSE(fresh->paused);
    world_test::quietTeardown(*fresh);
    delete fresh;
    // The fixture's World goes back in place, because TearDown takes that one down.
    theWorld = old;
}

// ---------------------------------------------------------------- several players

TEST_F(TriggerMenuTest, AGameOfSeveralPlayersOnlyShows) {
    // Made a game of several players before the windows open, as they settle then which buttons
    // they have and whether to pause.
    twoHumans();
    Trigger* t = addTrigger("door");
    world().vars.set(String("v"), String("1"));
    WTriggerMenu* list = openList();
    EXPECT_FALSE(world().paused);
    // A button that was not made is reported as null, so this checks that it is missing and not
    // merely grey or hidden.
    for (const char* b : {"New...", "Edit...", "Copy", "Delete", "Load..."}) EXPECT_EQ(list->button(b), nullptr) << b;
    ASSERT_NE(list->button("Save..."), nullptr);
    EXPECT_NE(list->button("Ok"), nullptr);
    trigger_editor::saveDialog = [](WWindow*, String& path, const String&) {
        path = String("/c:/editor/triggers/mp.trg");
        return true;
    };
    // Saving changes nothing in the game, so it stays possible here.
    list->onSave(nullptr);
    EXPECT_TRUE(std::filesystem::exists(user + "/editor/triggers/mp.trg"));
    list->list()->itemAt(0)->activate();
    flushEvents();
    EXPECT_EQ(manager->currentModal(), nullptr);

    auto* live = new WLiveTriggerMenu(manager);
    live->refresh();
    live->list()->itemAt(0)->activate();
    flushEvents();
    // Forcing a trigger would change the game for the others, so activating the row leaves the
    // flag alone.
    EXPECT_FALSE(t->forceFire);
    auto* vars = new WLiveVarMenu(manager);
    EXPECT_EQ(vars->valueBox(), nullptr);
    vars->refresh();
    // The letter tells where a variable belongs: "M" for the mission, and "C" for the campaign in
    // the test of the live variables.
    EXPECT_EQ(rowsOf(vars->vars()), (std::vector<std::string>{"M v = 1"}));
    for (WWindow* w : {static_cast<WWindow*>(list), static_cast<WWindow*>(live), static_cast<WWindow*>(vars)})
        w->close(closeCancel);
}

// ---------------------------------------------------------------- live views

TEST_F(TriggerMenuTest, LiveTriggerRowsAndTheirClock) {
    Trigger* door = addTrigger("Door");
    door->fireCount = 2;
    auto* live = new WLiveTriggerMenu(manager);
    // At the right edge of the 800-pixel screen.
    EXPECT_EQ(live->rect(), (Rect{400, 0, 800, 550}));
    EXPECT_EQ(live->list()->rect(), (Rect{10, 30, 390, 510}));
    // Its rows at once, though the game's clock stands at the start.
    EXPECT_EQ(rowsOf(live->list()), (std::vector<std::string>{"Door x 2"}));
    live->refresh();
    EXPECT_EQ(rowsOf(live->list()), (std::vector<std::string>{"Door x 2"}));
    door->fired = true;
    live->refresh();
    EXPECT_EQ(rowsOf(live->list()), (std::vector<std::string>{"*>>>Door x 2"}));

    // Opened at 5.5 s: six frames of catching up, then once a game second.
    LiveClock clock;
    int32_t count = 0;
    for (int i = 0; i < 8; ++i) count += clock.due(5500);
    EXPECT_EQ(count, 6);
    EXPECT_FALSE(clock.due(6000));
    EXPECT_TRUE(clock.due(6001));
    EXPECT_FALSE(clock.due(6900));
    // Another World far behind (a loaded game): at once, from its seconds.
    EXPECT_TRUE(clock.due(2300));
    EXPECT_EQ(clock.seconds, 2.0f);
    EXPECT_TRUE(clock.due(2300));
    EXPECT_FALSE(clock.due(2300));

    // No World: the list says it is empty, and takes no input.
    World* w = theWorld;
    theWorld = nullptr;
    live->refresh();
    EXPECT_EQ(rowsOf(live->list()), (std::vector<std::string>{"No triggers."}));
    // The row that says the list is empty stands where the first trigger would be. Activating it
    // must not be taken for a trigger.
    live->list()->itemAt(0)->activate();
    flushEvents();
    // Put back before the window closes and before the fixture takes the World down.
    theWorld = w;
    live->close(closeCancel);
}

TEST_F(TriggerMenuTest, LiveVariablesAndTimers) {
    campaign.vars.set(String("cv"), String("c0"));
    auto* vars = new WLiveVarMenu(manager);
    EXPECT_EQ(vars->rect(), (Rect{0, 50, 400, 600}));
    EXPECT_EQ(vars->vars()->rect(), (Rect{10, 30, 390, 310}));
    EXPECT_EQ(vars->valueBox()->rect(), (Rect{60, 320, 380, 340}));
    EXPECT_EQ(vars->timers()->rect(), (Rect{10, 360, 390, 510}));
    // The window is at its opening size here, so its captions and gaps can be checked as well.
    expectLabelledAndApart(vars);
    // Its rows at once.
    EXPECT_EQ(rowsOf(vars->vars()), (std::vector<std::string>{"C cv = c0"}));
    // Typing with no selection changes nothing; no mission rows.
    vars->refresh();
    EXPECT_EQ(rowsOf(vars->vars()), (std::vector<std::string>{"C cv = c0"}));
    EXPECT_EQ(rowsOf(vars->timers()), (std::vector<std::string>{"No timers."}));
    vars->valueBox()->setText(String("typed"));
    // The commit reports the text although no row is selected, so it is the window that has to
    // ignore it.
    vars->valueBox()->commit();
    flushEvents();
    EXPECT_EQ(campaign.vars.get(String("cv")), String("c0"));

    for (const char* n : {"a", "b", "c"}) world().vars.set(String(n), String("0"));
    world().timers.start(String("T"), 0, false);
    // Moved back by hand instead of waiting: 1999 ms show as 1, so a started second is not counted
    // until it is full.
    world().timers.timerTimes[0] = world().gameMs - 1999;  // counting up: 1999 ms
    world().timers.start(String("D"), 10, true);
    // For a timer that counts down this entry is the moment it ends, so one that lies 10 seconds
    // back shows as -10.
    world().timers.timerTimes[1] = world().gameMs - 10000;  // ended 10 s ago
    vars->refresh();
    // The mission's variables come first, then the campaign's. A row number has to be read with
    // that in mind.
    EXPECT_EQ(rowsOf(vars->vars()), (std::vector<std::string>{"M a = 0", "M b = 0", "M c = 0", "C cv = c0"}));
    EXPECT_EQ(rowsOf(vars->timers()), (std::vector<std::string>{"T = 1", "D = -10"}));
    // Row 3 is the first campaign variable.
    vars->vars()->selectIndex(3, false);
    // Selecting with false does not report the change, so the handler is called by hand to fill
    // the value box.
    vars->onVarSelect(nullptr);
    EXPECT_EQ(text(vars->valueBox()->getText()), "c0");
    vars->valueBox()->setText(String("c1"));
    vars->valueBox()->commit();
    flushEvents();
    // Row 3 less the three mission rows is the first campaign variable. Written with the wrong
    // offset, the value would land in the mission, which the next line rules out.
    EXPECT_EQ(campaign.vars.get(String("cv")), String("c1"));
    for (const char* n : {"a", "b", "c"}) EXPECT_EQ(world().vars.get(String(n)), String("0"));
    vars->refresh();
    // The refresh makes the rows again, and the selection must still be on the same one, or a
    // value typed next would go to another variable.
    EXPECT_EQ(vars->vars()->selectedIndex(), 3);
    EXPECT_EQ(rowsOf(vars->vars())[3], "C cv = c1");
    vars->close(closeCancel);
}

// ---------------------------------------------------------------- keys

TEST_F(TriggerMenuTest, KeysOpenTheWindowsOnTheGameWindow) {
    auto* host = new WWindow(manager, Rect{0, 0, 800, 600});
    struct Case {
        uint16_t modifiers;
        const char* title;
        Rect rect;
    };
    const Case cases[] = {
        {developerCtrl, "Triggers", Rect{50, 50, 450, 550}},
        {developerShift, "Triggers", Rect{400, 0, 800, 550}},
        {developerAlt, "Vars", Rect{0, 50, 400, 600}},
    };
    // None opens where another does, nor where the entity list does.
    std::vector<Point> corners{Point{0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(std::count(corners.begin(), corners.end(), (Point{c.rect.left, c.rect.top})), 0) << c.title;
        corners.push_back(Point{c.rect.left, c.rect.top});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modifiers);
        // The key is looked up in the table the game itself uses, by place, key and modifier, so a
        // row missing from it fails here.
        const DeveloperKey* row = findDeveloperKey(DeveloperPlace::play, key::f12, c.modifiers);
        ASSERT_NE(row, nullptr);
        WWindow* first = openDeveloperWindow(*row, host);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->parent(), host);
        EXPECT_EQ(first->title(), String(c.title));
        EXPECT_EQ(first->rect(), c.rect);
        // A second press brings the open one to the front.
        EXPECT_EQ(openDeveloperWindow(*row, host), first);
        EXPECT_EQ(host->lastChild(), first);
    }
    // With "--editor" the list opens at the game window's first tick.
    editorMission() = String("campaigns/missions/demo/mission1.mis");
    auto* other = new WWindow(manager, Rect{0, 0, 800, 600});
    for (WWindow* w = host->firstChild(); w; w = w->nextSibling()) w->close(closeCancel);
    frame();
    openEditorAtStart(other);
    editorMission() = String();
    ASSERT_NE(other->lastChild(), nullptr);
    EXPECT_NE(dynamic_cast<WTriggerMenu*>(other->lastChild()), nullptr);
}

}  // namespace
