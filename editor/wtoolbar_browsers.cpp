/*
 * Lets the user pick asset files, and holds the two sheet widgets that need it: a path field and
 * an item list. Both open a WFolderBrowserDialog, wait for doModal and pass its close code to
 * finishDialog, which reads the chosen path only for the codes it accepts. Each widget reports
 * through its changeCallback with itself as the source, so the owner sees one widget and not the
 * controls inside it. The path field sends the new text in its event, while the item list only
 * signals that items_ has changed.
 */
#include "editor/wtoolbar_browsers.h"

#include <algorithm>

#include "model/text/file_processor.h"
#include "model/entity/entity.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/file/file_manager.h"
#include "morvane/gui/gui_image.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wstd_dialogs.h"
#include "morvane/gui/wtext.h"
#include "morvane/style/style_manager.h"
#include "morvane/window/window_manager.h"

// Indexed by the mode number that browserModeOf returns, so the order is fixed. The first column
// has no closing slash and the second no dot, because makeDialog adds them; the root in the third
// needs its slash, since onUp compares it with a folder that ends in one.
const BrowserMode browserModes[5] = {
    {"sprites", "spr", "sprites/", "choose sprite"},
    {"entities", "ent", "entities/", "choose entity"},
    {"gui", "zar", "gui/", "choose zar"},
    {"campaigns/missions", "mis", "campaigns/missions/", "choose mission"},
    {"sound", "wav", "sound/", "choose wav"},
};

namespace {

String lowerCopy(const String& s) {
    String out = s;
    out.toLower();
    return out;
}

}  // namespace

// ---------------------------------------------------------------- chooser

WFolderBrowserDialog::WFolderBrowserDialog(WWindow* parent, const String& title, const String& root,
                                           const String& start, const String& extension)
    : WDialog(parent, Rect{100, 100, 300, 600}, title), root_(root), folder_(start), extension_(extension) {
    const int32_t w = width(), h = height();
    folderImage_ = cachedGuiImage(String(folderIcon));
    fileImage_ = cachedGuiImage(String(fileIcon));
    new WButton(this, Rect{w - 20, 5, w - 1, 25}, makeCallback(this, &WWindow::closeWithCancel), String("X"));
    // The Dir button exists only when entity files are browsed. It closes with closeFolder, a code
    // that WInventoryWindow takes as a request for a whole folder.
    if (lowerCopy(extension_) == ".ent")
        dir_ = new WButton(this, Rect{10, 5, 40, 25}, makeCallback(this, &WFolderBrowserDialog::onDir), String("Dir"));
    up_ = new WButton(this, Rect{w - 42, 5, w - 23, 25}, makeCallback(this, &WFolderBrowserDialog::onUp), String("Up"));
    list_ = new WListBox(this, Rect{5, 30, w - 5, h - 5});
    // Comes last because it needs list_ and both images, and passes the rows raw pointers to
    // images whose handles the dialog keeps.
    list();
}

// Fills the list with the folders first and the matching files after them. The other methods rely
// on that order: a row index below folderRows_ is a folder. If the folder cannot be read, the old
// rows stay.
void WFolderBrowserDialog::list() {
    FolderInfo info;
    if (!fileManager.getFolder(folder_, info)) {
        MV_WARNING("could not get folder information");
        return;
    }
    // An extension of ".ENT" becomes "ent", to compare with the lowered one from splitPath. The
    // length is tested before the first character is read.
    const String wanted = lowerCopy(extension_.length() > 0 && extension_[0] == '.'
                                        ? String(extension_.c_str() + 1)
                                        : extension_);
    const int32_t rowWidth = list_->width() - 16;
    std::vector<WListItem*> rows;
    for (const String& f : info.folders)
        rows.push_back(new WStdItem(Size{rowWidth, 18}, folderImage_.get(), f,
                                    makeCallback(this, &WFolderBrowserDialog::onSelect),
                                    makeCallback(this, &WFolderBrowserDialog::onActivate)));
    folderRows_ = rows.size();
    for (const String& n : info.names) {
        // A name that is also among the folders already has its row and must not turn up again as
        // a file.
        if (std::find(info.folders.begin(), info.folders.end(), n) != info.folders.end()) continue;
        String base, extension;
        FileManager::splitPath(n, nullptr, &base, &extension);
        if (lowerCopy(extension) != wanted) continue;
        rows.push_back(new WStdItem(Size{rowWidth, 18}, fileImage_.get(), base,
                                    makeCallback(this, &WFolderBrowserDialog::onSelect),
                                    makeCallback(this, &WFolderBrowserDialog::onActivate)));
    }
    list_->setItems(rows);
}

std::vector<String> WFolderBrowserDialog::rowTexts() const {
    std::vector<String> out;
    for (WListItem* item : list_->items())
        if (auto* row = dynamic_cast<WStdItem*>(item)) out.push_back(row->text());
    return out;
}

void WFolderBrowserDialog::onUp(Event*) {
    if (folder_ == root_) return;
    const char* text = folder_.c_str();
    // folder_ ends in a slash, so the search starts one character before it. For "sprites/a/b/",
    // 12 long, it starts at 10, finds the slash at 9 and keeps the first 10 characters,
    // "sprites/a/".
    for (int32_t i = int32_t(folder_.length()) - 2; i >= 0; --i) {
        if (text[i] == '/') {
            folder_ = String(text, uint32_t(i + 1));
            // text points into the string that was just replaced, so the loop must not read it
            // again.
            break;
        }
    }
    list();
}

void WFolderBrowserDialog::onDir(Event*) {
    // The folder is later cut from chosen_, so a file has to be picked before this button does
    // anything.
    if (!chosen_.isEmpty()) requestClose(closeFolder);
}

void WFolderBrowserDialog::onSelect(Event*) {
    const int32_t index = list_->selectedIndex();
    // Also covers an index of -1 for no selection. With 3 folders, rows 0 to 2 leave chosen_ as it
    // was and row 3 is the first file.
    if (index < int32_t(folderRows_)) return;
    if (auto* row = dynamic_cast<WStdItem*>(list_->selectedItem())) chosen_ = folder_ + row->text() + extension_;
}

void WFolderBrowserDialog::onActivate(Event*) {
    const int32_t index = list_->selectedIndex();
    auto* row = dynamic_cast<WStdItem*>(list_->selectedItem());
    if (!row) return;
    if (index < int32_t(folderRows_)) {
        // The closing slash is kept up here, because onUp and the joining of paths both depend on
        // it.
        folder_ = folder_ + row->text() + "/";
        list();
        return;
    }
    chosen_ = folder_ + row->text() + extension_;
    // The same code that both finishDialog methods test for before they take a path.
    requestClose(0x4);
}

// ---------------------------------------------------------------- path field

WBrowserWindow::WBrowserWindow(WWindow* parent, const Rect& rect, const Callback& onChange, const String& path,
                               int32_t mode)
    : WWindow(parent, rect), changeCallback(onChange), mode_(mode >= 0 && mode < 5 ? mode : 0) {
    const int32_t w = width(), h = height();
    edit_ = new WEditBox(this, Rect{0, 0, w - 20, h}, path, makeCallback(this, &WBrowserWindow::onEdit));
    browse_ = new WButton(this, Rect{w - 18, 0, w, h}, makeCallback(this, &WBrowserWindow::onBrowse), String("..."));
}

void WBrowserWindow::draw(DrawContext& dc) {
    if (Style* s = style()) s->fillRect(dc, Rect{0, 0, width(), height()}, s->panelFace, true);
}

// Starts from the path already in the field and fills a missing folder or extension from the mode.
// Mode 0 then gives "sprites/" and ".spr". An extension typed in the field overrides the mode's
// and becomes the filter.
WFolderBrowserDialog* WBrowserWindow::makeDialog(WWindow* parent) const {
    const BrowserMode& m = browserModes[mode_];
    String folder, base, extension;
    FileManager::splitPath(edit_->getText(), &folder, &base, &extension);
    if (folder.isEmpty()) folder = String(m.folder);
    if (extension.isEmpty()) extension = String(m.extension);
    return new WFolderBrowserDialog(parent, String(m.title), String(m.root), folder + "/", String(".") + extension);
}

void WBrowserWindow::onBrowse(Event*) {
    WWindow* top = manager() ? static_cast<WWindow*>(manager()) : getRoot();
    WFolderBrowserDialog* dialog = makeDialog(top);
    const int32_t code = dialog->doModal();
    // The chosen path is read after doModal has returned, so the dialog object has to outlive its
    // modal loop.
    finishDialog(dialog, code);
}

void WBrowserWindow::finishDialog(WFolderBrowserDialog* dialog, int32_t code) {
    // Anything but a picked file leaves the field and the record untouched.
    if (code != 0x4) return;
    edit_->setText(dialog->chosenPath());
    post(dialog->chosenPath());
}

// Sends the edit box's change again with this window as the source; WToolBar::onPath could not
// match the inner box to a record.
void WBrowserWindow::onEdit(Event* event) { post(static_cast<TextChangedEvent*>(event)->text); }

void WBrowserWindow::post(const String& path) {
    TextChangedEvent e(this, path, 0, 0.0f, 0);
    changeCallback.post(&e);
}

void WBrowserWindow::setPath(const String& path) { edit_->setText(path); }

String WBrowserWindow::path() const { return edit_->getText(); }

// ---------------------------------------------------------------- item list

WInventoryWindow::WInventoryWindow(WWindow* parent, const Point& at, int32_t width,
                                   const std::vector<StreamChoice>& items, const Callback& onChange)
    : WWindow(parent, Rect{at.x, at.y, at.x + width - 20, at.y + 400}), changeCallback(onChange), items_(items) {
    const int32_t w = this->width(), h = height();
    new WButton(this, Rect{10, 10, 80, 30}, makeCallback(this, &WInventoryWindow::onAdd), String("add"));
    new WButton(this, Rect{100, 10, 170, 30}, makeCallback(this, &WInventoryWindow::onDelete), String("del"));
    list_ = new WListBox(this, Rect{5, 35, w - 5, h - 55});
    new WText(this, Rect{5, h - 50, 100, h - 30}, String("Count:"), 0);
    count_ = new WIntBox(this, Rect{100, h - 50, w - 5, h - 30}, 0, makeCallback(this, &WInventoryWindow::onCount));
    new WText(this, Rect{5, h - 25, 100, h - 5}, String("Non Lootable Count:"), 0);
    nonLootable_ =
        new WIntBox(this, Rect{100, h - 25, w - 5, h - 5}, 0, makeCallback(this, &WInventoryWindow::onNonLootable));
    nonLootable_->tooltip = String(nonLootableTip);
    refresh();
}

void WInventoryWindow::draw(DrawContext& dc) {
    if (Style* s = style()) s->fillRect(dc, Rect{0, 0, width(), height()}, s->panelFace, true);
}

// The event carries no items; the receiver fetches them with items(). items_ must therefore be up
// to date before this is called.
void WInventoryWindow::post() {
    WindowEvent e(this);
    changeCallback.post(&e);
}

void WInventoryWindow::setItems(const std::vector<StreamChoice>& items) {
    items_ = items;
    refresh();
}

// Makes one row per item in the same order, so a row index is also an index into items_. The
// selection goes back to the first row.
void WInventoryWindow::refresh() {
    std::vector<WListItem*> rows;
    for (const StreamChoice& c : items_)
        rows.push_back(new WStdItem(Size{list_->width() - 16, 18}, nullptr, c.name,
                                    makeCallback(this, &WInventoryWindow::onRow), Callback()));
    list_->setItems(rows);
    if (!rows.empty()) {
        list_->selectIndex(0, true);
        // Called directly to load the first item's numbers into the two boxes.
        onRow(nullptr);
    }
}

void WInventoryWindow::onRow(Event*) {
    const int32_t i = list_->selectedIndex();
    if (i < 0 || size_t(i) >= items_.size()) return;
    count_->setValue(items_[size_t(i)].first);
    nonLootable_->setValue(items_[size_t(i)].second);
}

void WInventoryWindow::onDelete(Event*) {
    const int32_t i = list_->selectedIndex();
    if (i < 0 || size_t(i) >= items_.size()) return;
    // Removes by position, so of two entries for the same file only the selected one goes.
    items_.erase(items_.begin() + i);
    post();
    refresh();
}

void WInventoryWindow::onCount(Event* event) {
    const int32_t i = list_->selectedIndex();
    if (i < 0 || size_t(i) >= items_.size()) return;
    // Changes the stored item only; the rows show just names, so no refresh is needed and the
    // selection stays where it is.
    items_[size_t(i)].first = static_cast<TextChangedEvent*>(event)->intValue;
    post();
}

void WInventoryWindow::onNonLootable(Event* event) {
    const int32_t i = list_->selectedIndex();
    if (i < 0 || size_t(i) >= items_.size()) return;
    items_[size_t(i)].second = static_cast<TextChangedEvent*>(event)->intValue;
    post();
}

// Loads the entity only to ask whether it can be collected and to read its two counts, then
// destroys it. The same file may be added twice and gives two items. The list is not redrawn here;
// finishDialog does that once at the end.
bool WInventoryWindow::addEntityFile(const String& path) {
    if (!theWorld) return true;
    EntityHandle h = EntityRegistry::loadEntityFile(path);
    Entity* e = theWorld->entityFromHandle(h);
    // Nothing usable was loaded, and the shared null entity must not reach the destroy call below.
    if (!e || e == theWorld->nullEntity) return true;
    if (e->isCollectable()) {
        items_.push_back(StreamChoice{path, e->quantity(), e->nlCount()});
        post();
    }
    e->destroy();
    return true;
}

void WInventoryWindow::addFolder(const String& folder) {
    if (!theWorld) return;
    FileProcessor files(folder, String("ent"), false);
    WWindow* top = manager() ? static_cast<WWindow*>(manager()) : getRoot();
    WStatusHandle status = WStatus::open(top);
    // Each collectable entity posts a change of its own, so a folder with ten of them reports ten
    // times.
    files.run([this](const String& path) { return addEntityFile(path); }, *status);
}

void WInventoryWindow::onAdd(Event*) {
    WWindow* top = manager() ? static_cast<WWindow*>(manager()) : getRoot();
    auto* dialog = new WFolderBrowserDialog(top, String("choose entity"), String("entities/"), String("entities/"),
                                            String(".ent"));
    const int32_t code = dialog->doModal();
    finishDialog(dialog, code);
}

void WInventoryWindow::finishDialog(WFolderBrowserDialog* dialog, int32_t code) {
    if (theWorld) {
        if (code == 0x4) {
            addEntityFile(dialog->chosenPath());
        } else if (code == WFolderBrowserDialog::closeFolder) {
            String folder;
            // The Dir button leaves a file path in the dialog, so the file's name is cut off to
            // get the folder.
            FileManager::splitPath(dialog->chosenPath(), &folder, nullptr, nullptr);
            addFolder(folder);
        }
    }
    // Runs after a cancel too, which moves the selection back to the first row.
    refresh();
}
