/*
 * Drives the open and save dialog over the file manager's folders. The constructor splits the
 * starting path into folder, base name and filter, and fillList turns the current folder's listing
 * into rows. A typed name goes through enterPath, walkPath and acceptPath one component at a time,
 * while a double-clicked file row goes straight to acceptFile, which makes the result and asks to
 * close. currentFolder_ and filter_ steer what is listed, and touched_ records that the user has
 * moved or chosen something. A confined dialog looks a typed name up among its rows instead of
 * walking folders.
 */
#include "morvane/gui/wfile_dialog.h"

#include <algorithm>

#include "morvane/core/log.h"
#include "morvane/file/file_manager.h"
#include "morvane/gui/gui_image.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wstd_dialogs.h"
#include "morvane/gui/wtext.h"
#include "morvane/style/style_manager.h"

namespace {

// The source and lines the dialog's warnings are reported under.
constexpr const char* warningSource = "morvane/gui/wfile_dialog";
constexpr int32_t invalidPathLine = 67;
// readListing has two callers and one message, so each passes its own line and the log tells which
// of them failed.
constexpr int32_t acceptListingLine = 159;
constexpr int32_t fillListingLine = 294;

String slashes(const String& s) {
    String out = s;
    for (uint32_t i = 0; i < out.length(); ++i)
        if (out[i] == '\\') out.writableData()[i] = '/';
    return out;
}

bool equalNoCase(const String& a, const String& b) {
    // The guard has to be alive while compare runs: it makes the comparison ignore case.
    StringNoCase noCase;
    return a.compare(b) == 0;
}

bool lessNoCase(const String& a, const String& b) {
    StringNoCase noCase;
    return a.compare(b) < 0;
}

// Ascending without regard to case: byte order of the lowered text over the
// common length, then shorter first; of names equal but for case only the
// first listed stays (the devices list a folder's drives, and a name found
// in several folders of the search path, once each).
void sortUniqueNoCase(std::vector<String>& names) {
    // One guard covers both steps, since the sort and the removal must agree on what is equal. The
    // sort must be stable for the first listed spelling to win: "b", "A", "a" becomes "A", "a",
    // "b", then "A", "b".
    StringNoCase noCase;
    std::stable_sort(names.begin(), names.end(), [](const String& a, const String& b) { return a.compare(b) < 0; });
    names.erase(std::unique(names.begin(), names.end(), [](const String& a, const String& b) { return a.compare(b) == 0; }),
                names.end());
}

// A binary search, so `sorted` must be in the order sortUniqueNoCase gives; in another order it
// could miss names that are there.
bool containsNoCase(const std::vector<String>& sorted, const String& name) {
    return std::binary_search(sorted.begin(), sorted.end(), name, lessNoCase);
}

// The index of the "/" that going up cuts at, or -1.
int32_t upSlash(const String& folder) {
    // Starting at the second-to-last character skips the trailing "/" that acceptPath leaves on a
    // folder: "/C:/a" and "/C:/a/" both cut at index 3. The index is signed because an empty
    // folder starts it at -2.
    for (int32_t i = int32_t(folder.length()) - 2; i >= 0; --i)
        if (folder[uint32_t(i)] == '/') return i;
    return -1;
}

// Width 0 makes the item take the list's whole usable width, which also puts each row on a line of
// its own.
WStdItem* row(ImageZAR* icon, const String& name, const Callback& select, const Callback& activate) {
    return new WStdItem(Size{0, WFileDialog::rowHeight}, icon, name, select, activate);
}

}  // namespace

WFileDialog::WFileDialog(WWindow* parent, const String& title, const String& path, bool saveMode)
    : WDialog(parent, Rect{0, 0, dialogWidth, dialogHeight}, title), saveMode_(saveMode ? 1 : 0) {
    centerInParent();
    fileIcon_ = cachedGuiImage(String("gui/misc/file"));
    folderIcon_ = cachedGuiImage(String("gui/misc/folder"));
    deviceIcon_ = cachedGuiImage(String("gui/misc/device"));

    new WText(this, Rect{5, 25, 85, 45}, String("Look in:"), 0);
    folderLabel_ = new WText(this, Rect{90, 25, 320, 45}, String(), 0);
    upButton_ = new WButton(this, Rect{325, 25, 345, 45}, makeCallback(this, &WFileDialog::onUp), String("up"));
    rootButton_ = new WButton(this, Rect{350, 25, 395, 45}, makeCallback(this, &WFileDialog::onRoot), String("root"));
    listBox_ = new WListBox(this, listRect);
    WButton* enter = new WButton(this, Rect{300, 450, 395, 470}, makeCallback(this, &WFileDialog::onEnterButton),
                                 String(saveMode ? "Save" : "Open"));
    WButton* cancel =
        new WButton(this, Rect{300, 475, 395, 495}, makeCallback(this, &WFileDialog::onCancel), String("Cancel"));
    setKeyButtons(enter, cancel);
    // The name box enters its text on any commit, a press outside too: had
    // it the focus from the start, the first click on a row would accept
    // the name it held.
    setFocusFirstField(false);
    nameBox_ = new WEditBox(this, Rect{90, 450, 295, 470}, String(), makeCallback(this, &WFileDialog::onNameCommit));
    new WText(this, Rect{5, 450, 85, 470}, String("File name:"), 0);
    typeText_ = new WText(this, Rect{90, 475, 295, 495}, String(), 0);
    new WText(this, Rect{5, 475, 85, 495}, String("Files of type:"), 0);

    String base;
    // The folder scans here look for "/" only, so backslashes are converted before the path is
    // split.
    const String resolved = slashes(fileManager.resolve(path));
    FileManager::splitPath(resolved, &currentFolder_, &base, &filter_);
    // The length test keeps a lone "/", which names the top; "/C:/" becomes "/C:".
    while (currentFolder_.length() > 1 && currentFolder_[currentFolder_.length() - 1] == '/')
        currentFolder_ = currentFolder_.substr(0, currentFolder_.length() - 1);
    typeText_->setText(filter_.isEmpty() ? String("All files") : filter_);
    if (!fileManager.exists(fileManager.makeRelative(currentFolder_))) {
        currentFolder_ = String("/");
        Log::reportTo(warningLog, warningSource, invalidPathLine, "Invalid path");
    }
    // Needs currentFolder_ and filter_ in their final state. touched_ stays 0, as nothing has come
    // from the user yet.
    fillList();
    nameBox_->setText(base);
    // The name box showed its text pointer as it was made, wherever the
    // pointer is: the plain one until the pointer enters a box.
    if (WWindow* owner = WWindow::parent()) owner->requestCursor(this, nullptr, false);
}

WFileDialog::~WFileDialog() = default;

// The constructor has already filled the list with folders and file names, so the confined state,
// label and titles are set first and fillList then rebuilds the rows from them.
void WFileDialog::confine(const String& folderName, const String& kind, TitleOf title) {
    confined_ = 1;
    confinedLabel_ = folderName;
    titleOf_ = std::move(title);
    upButton_->hide();
    rootButton_->hide();
    typeText_->setText(kind);
    fillList();
    // The base name the path gave is a file name: a title or nothing.
    const String typed = nameBox_->getText();
    nameBox_->setText(String());
    if (!typed.isEmpty())
        for (WListItem* item : listBox_->items()) {
            auto* r = dynamic_cast<WStdItem*>(item);
            String base;
            if (r) FileManager::splitPath(r->name, nullptr, &base, nullptr);
            // With the base name "m1", a row for "m1.mis" titled "First light" puts "First light"
            // in the box, which fileOfTitle can later turn back into the file.
            if (r && equalNoCase(base, typed)) nameBox_->setText(r->text());
        }
}

// Rows are tried from the top, so of two files with the same title the upper one is taken. An
// empty string means no match.
String WFileDialog::fileOfTitle(const String& title) {
    for (WListItem* item : listBox_->items())
        if (auto* r = dynamic_cast<WStdItem*>(item); r && (equalNoCase(r->text(), title) || equalNoCase(r->name, title)))
            return r->name;
    return String();
}

void WFileDialog::draw(DrawContext& dc) {
    WDialog::draw(dc);
    // The frame lies 2 pixels outside the list, at (5, 50) to (395, 445), so the list does not
    // cover it.
    if (style())
        style()->drawField(dc, Rect{listRect.left - 2, listRect.top - 2, listRect.right + 2, listRect.bottom + 2},
                           false);
}

String WFileDialog::parentFolder(const String& folder) {
    if (folder == "/") return folder;
    const int32_t i = upSlash(folder);
    if (i < 0) return folder;
    // "/C:" cuts at index 0, where the text before the cut is empty, so the top is named outright.
    return i == 0 ? String("/") : folder.substr(0, uint32_t(i));
}

String WFileDialog::folderLabel(const String& folder) {
    if (folder == "/") return String("root");
    const int32_t i = upSlash(folder);
    return i < 0 ? String() : folder.substr(uint32_t(i) + 1);
}

// "\a\b" returns "a" and leaves "b" in `rest`. "a/" returns "a" and leaves nothing, so a trailing
// slash still counts as the last component.
String WFileDialog::nextComponent(String& rest) {
    String text = slashes(rest);
    if (!text.isEmpty() && text[0] == '/') text = text.substr(1);
    const int32_t cut = text.findFirstOf("/");
    if (cut < 0) {
        rest = String();
        return text;
    }
    rest = text.substr(uint32_t(cut) + 1);
    return text.substr(0, uint32_t(cut));
}

WFileDialog::Listing WFileDialog::readListing(int32_t line) {
    Listing out;
    FolderInfo info;
    if (!fileManager.getFolder(fileManager.makeRelative(currentFolder_), info)) {
        Log::reportTo(warningLog, warningSource, line, "getFolder failed");
        return out;
    }
    out.folders = info.folders;
    sortUniqueNoCase(out.folders);
    // names and entries are read by one index, so it is held within both. The folders must already
    // be sorted here, because containsNoCase searches them by halves.
    for (size_t i = 0; i < info.names.size() && i < info.entries.size(); ++i)
        if (info.entries[i].flags == 0 && !containsNoCase(out.folders, info.names[i]))
            out.files.push_back(info.names[i]);
    sortUniqueNoCase(out.files);
    return out;
}

void WFileDialog::fillList() {
    folderLabel_->setText(confined_ ? confinedLabel_ : folderLabel(currentFolder_));
    const Listing listing = readListing(fillListingLine);
    std::vector<WListItem*> rows;
    rows.reserve(listing.folders.size() + listing.files.size());
    const Callback folderActivate = makeCallback(this, &WFileDialog::onFolderActivate);
    // Folder rows get no select callback, so a single click on one leaves the name box alone. The
    // filter does not apply to them.
    if (!confined_)
        for (const String& f : listing.folders) rows.push_back(row(folderIcon_.get(), f, Callback(), folderActivate));
    const Callback fileSelect = makeCallback(this, &WFileDialog::onFileSelect);
    const Callback fileActivate = makeCallback(this, &WFileDialog::onFileActivate);
    for (const String& f : listing.files) {
        if (!filter_.isEmpty()) {
            String extension;
            FileManager::splitPath(f, nullptr, nullptr, &extension);
            if (!equalNoCase(extension, filter_)) continue;
        }
        String shown = f;
        if (confined_ && titleOf_) {
            const String title = titleOf_(fileManager.makeRelative(FileManager::joinPath(currentFolder_, f, String())));
            if (!title.isEmpty()) shown = title;
        }
        WStdItem* r = row(fileIcon_.get(), shown, fileSelect, fileActivate);
        // The row's text may be a title, so the real file name is kept beside it for activation
        // and lookup.
        r->name = f;
        rows.push_back(r);
    }
    // The list box closes its old rows here, so a callback that came from a row must read what it
    // needs from the row before calling fillList.
    listBox_->setItems(rows);
}

void WFileDialog::enterPath(const String& text) {
    // A box this walk opens runs a modal loop; a commit arriving from inside
    // it (the name box losing its focus to the box) is the same entry.
    if (entering_) return;
    entering_ = 1;
    walkPath(text);
    entering_ = 0;
}

void WFileDialog::walkPath(const String& text) {
    if (!confined_ && blankName(text)) {
        errorBox(this, String("Type or choose a file name first."));
        return;
    }
    if (confined_) {
        // One name of the folder's rows, by title or file name; none typed asks for a choice.
        touched_ = 1;
        const String file = fileOfTitle(text);
        if (file.isEmpty()) errorBox(this, String(blankName(text) ? "Choose one from the list first." : "Could not locate file!"));
        else acceptFile(file);
        return;
    }
    String rest = text;
    // "/C:/a.mis" starts at "/", enters "C:" and then hands over "a.mis" as the last component.
    // Without the leading "/" the walk goes on from the folder shown.
    if (!rest.isEmpty() && rest[0] == '/') currentFolder_ = String("/");
    while (!rest.isEmpty()) {
        const String component = nextComponent(rest);
        if (component.isEmpty()) break;
        // nextComponent has already shortened `rest`, so an empty `rest` means that this component
        // is the last one.
        if (!acceptPath(component, rest.isEmpty())) break;
    }
    touched_ = 1;
    // A path of "/" alone changes the folder without reaching acceptPath, so the rows are
    // refreshed here as well. Folders entered before a refusal stay entered.
    fillList();
}

bool WFileDialog::acceptPath(const String& component, bool last) {
    touched_ = 1;
    if (component == "..") {
        goUp();
        return true;
    }
    // The listing is read afresh and without the filter, so a typed file is found even when the
    // filter keeps it out of the rows.
    const Listing listing = readListing(acceptListingLine);
    // Folders are tried before files in both modes, so typing a folder's name in a save enters it
    // rather than saving under that name.
    if (containsNoCase(listing.folders, component)) {
        folderLabel_->setText(component);
        // The top already ends in "/", so "/" and "C:" give "/C:/" and not "//C:/".
        if (currentFolder_.isEmpty() || currentFolder_[currentFolder_.length() - 1] != '/') currentFolder_ += "/";
        currentFolder_ += component;
        currentFolder_ += "/";
        fillList();
        return true;
    }
    // A name to save under need not exist, but each component before it must be a listed folder.
    if (saveMode_) {
        if (last)
            acceptFile(component);
        else
            errorBox(this, String("invalid filname"));
        return false;
    }
    const String* found = nullptr;
    {
        // The inner block ends the guard before acceptFile or a box runs. `found` points into
        // `listing`, which lives until the return, and carries the listed spelling, not the typed
        // one.
        StringNoCase noCase;
        for (const String& f : listing.files)
            if (f.compare(component) == 0) {
                found = &f;
                break;
            }
    }
    if (!found)
        errorBox(this, String("Could not locate file!"));
    else if (last)
        acceptFile(*found);
    else
        errorBox(this, String("invalid filename"));
    return false;
}

void WFileDialog::acceptFile(const String& name) {
    String extension, own;
    FileManager::splitPath(name, nullptr, nullptr, &own);
    // The filter's extension is added only to a name that has none of its own; a different
    // extension typed by the user is kept.
    if (!filter_.isEmpty() && own.isEmpty()) extension = filter_;
    // Set before the overwrite question, so result_ is filled even if the user then says no. Only
    // a close with closeOpen or closeSave makes it the answer.
    result_ = fileManager.makeRelative(FileManager::joinPath(currentFolder_, name, extension));
    if (!saveMode_) {
        requestClose(closeOpen);
        return;
    }
    // A typed name sets touched_ on its way here, so it is asked about even when it is the name
    // the dialog began with.
    if (touched_ && fileManager.exists(result_)) {
        const String question = String("Are you sure you wish to overwrite\n") + FileManager::shownPath(result_) + String("?");
        if (messageBox(this, String("Caution!"), question, closeYes | closeNo) == closeYes) requestClose(closeSave);
        return;
    }
    requestClose(closeSave);
}

void WFileDialog::goUp() {
    // The buttons are hidden in a confined dialog, but a direct call must not leave its folder
    // either.
    if (currentFolder_ == "/" || confined_) return;
    currentFolder_ = parentFolder(currentFolder_);
    touched_ = 1;
    fillList();
}

void WFileDialog::goRoot() {
    if (confined_) return;
    currentFolder_ = String("/");
    fillList();
    touched_ = 1;
}

void WFileDialog::onUp(Event*) { goUp(); }

void WFileDialog::onRoot(Event*) { goRoot(); }

void WFileDialog::onEnterButton(Event*) { enterPath(nameBox_->getText()); }

void WFileDialog::onCancel(Event*) { requestClose(closeCancel); }

void WFileDialog::onNameCommit(Event* event) {
    // Only Return enters the name: a press outside commits it too, and the
    // press may be on Open or Save, which enters it once more, or on Cancel
    // or a row, which enter nothing.
    const auto* e = static_cast<TextChangedEvent*>(event);
    if (e->reason == TextChangedEvent::byEnter) enterPath(e->text);
}

void WFileDialog::onFileSelect(Event* event) {
    const auto* item = dynamic_cast<WStdItem*>(static_cast<WindowEvent*>(event)->window);
    if (!item) return;
    // Takes the row's text, not its name, so a confined dialog shows the title here; fileOfTitle
    // maps it back on entry.
    nameBox_->setText(item->text());
    touched_ = 1;
}

void WFileDialog::onFileActivate(Event* event) {
    const auto* item = dynamic_cast<WStdItem*>(static_cast<WindowEvent*>(event)->window);
    // Uses the row's own file name, so two rows with the same title still open their own files.
    if (item) acceptFile(item->name);
}

void WFileDialog::onFolderActivate(Event* event) {
    const auto* item = dynamic_cast<WStdItem*>(static_cast<WindowEvent*>(event)->window);
    if (!item) return;
    // The row's text is read before fillList, which closes the row this event came from.
    currentFolder_ = FileManager::joinPath(currentFolder_, item->text(), String());
    touched_ = 1;
    fillList();
}

bool WFileDialog::blankName(const String& text) {
    // An empty text has no character to fail the test, so it counts as blank too.
    return std::all_of(text.c_str(), text.c_str() + text.length(), [](char c) { return c == ' ' || c == '\t'; });
}
