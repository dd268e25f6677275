#pragma once
// The browsers of the editor's file fields: WBrowserWindow, a path field
// whose "..." button opens WFolderBrowserDialog, the modal chooser over one
// folder of the data search path, in five modes (sprites, entities,
// interface images, missions, sounds).
#include <cstdint>
#include <vector>

#include "model/entity/estream.h"

#include "morvane/gui/wdialog.h"
#include "morvane/gui/wwindow.h"
#include "morvane/image/image_zar.h"

class WButton;
class WEditBox;
class WIntBox;
class WListBox;

struct BrowserMode {
    const char* folder;     // the default folder
    const char* extension;  // the default extension, without "."
    const char* root;       // the chooser's root folder
    const char* title;      // the chooser's title
};
// Modes 0 to 4: sprites, entities, interface images, missions, sounds.
extern const BrowserMode browserModes[5];

class WFolderBrowserDialog : public WDialog {
public:
    // Asks the caller to take the chosen path's whole folder.
    static constexpr int32_t closeFolder = 8392;
    static constexpr const char* folderIcon = "gui/misc/folder";
    static constexpr const char* fileIcon = "gui/misc/file";

    // (100, 100)-(300, 600); lists the start folder at once.
    WFolderBrowserDialog(WWindow* parent, const String& title, const String& root, const String& start,
                         const String& extension);

    // Lists the current folder in the file manager's order (sorted by
    // name): its subfolders, then its files of the extension (any case) by
    // base name. A folder that cannot be listed
    // warns and keeps the rows.
    void list();
    // The parent folder, never above the root.
    void onUp(Event* event);
    // With a chosen path: closes with closeFolder.
    void onDir(Event* event);
    void onSelect(Event* event);
    void onActivate(Event* event);

    const String& folder() const { return folder_; }
    const String& chosenPath() const { return chosen_; }
    WListBox* listBox() const { return list_; }
    WButton* dirButton() const { return dir_; }
    WButton* upButton() const { return up_; }
    // The rows' texts, in order, and how many are folders.
    std::vector<String> rowTexts() const;
    size_t folderRows() const { return folderRows_; }

private:
    String root_;
    String folder_;
    String extension_;
    String chosen_;
    size_t folderRows_ = 0;
    RefPtr<ImageZAR> folderImage_;
    RefPtr<ImageZAR> fileImage_;
    WListBox* list_ = nullptr;
    WButton* dir_ = nullptr;
    WButton* up_ = nullptr;
};

class WBrowserWindow : public WWindow {
public:
    // The path's edit box at (0, 0)-(w - 20, h) and "..." at (w - 18, 0)-(w, h).
    WBrowserWindow(WWindow* parent, const Rect& rect, const Callback& onChange, const String& path, int32_t mode);

    void draw(DrawContext& dc) override;
    // The chooser on the path's folder (or the mode's), modally.
    void onBrowse(Event* event);
    // The chooser the button opens, not yet run.
    WFolderBrowserDialog* makeDialog(WWindow* parent) const;
    // Ends a chooser run: with 0x4 the chosen path goes into the box and is
    // posted.
    void finishDialog(WFolderBrowserDialog* dialog, int32_t code);
    void onEdit(Event* event);
    // Shows a path without posting.
    void setPath(const String& path);
    String path() const;

    int32_t mode() const { return mode_; }
    WEditBox* editBox() const { return edit_; }

    Callback changeCallback;

private:
    void post(const String& path);
    int32_t mode_ = 0;
    WEditBox* edit_ = nullptr;
    WButton* browse_ = nullptr;
};

// The editor of an item list: entity files, each with a count and a
// non-lootable count (StreamChoice {path, count, non-lootable count}).
// Entries are read by loading each file into the World, so Add does
// nothing without one; the loaded entity is destroyed again at once.
class WInventoryWindow : public WWindow {
public:
    static constexpr const char* nonLootableTip = "Warning: set this to 0 for human controlled actors";

    // (width - 20) by 400 at the position.
    WInventoryWindow(WWindow* parent, const Point& at, int32_t width, const std::vector<StreamChoice>& items,
                     const Callback& onChange);

    void draw(DrawContext& dc) override;
    // The chooser on "entities/": Ok adds the file, "Dir" every entity file
    // of the chosen file's folder, with a progress window; then refreshes.
    void onAdd(Event* event);
    void finishDialog(WFolderBrowserDialog* dialog, int32_t code);
    // Appends the entry of a collectable item's file and posts; any other
    // file adds nothing. Answers true, so a batch goes on.
    bool addEntityFile(const String& path);
    void addFolder(const String& folder);
    void onDelete(Event* event);
    void onRow(Event* event);
    void onCount(Event* event);
    void onNonLootable(Event* event);
    // The rows anew, row 0 selected and its numbers shown.
    void refresh();
    // Shows a list without posting.
    void setItems(const std::vector<StreamChoice>& items);

    const std::vector<StreamChoice>& items() const { return items_; }
    WListBox* listBox() const { return list_; }
    WIntBox* countBox() const { return count_; }
    WIntBox* nonLootableBox() const { return nonLootable_; }

    Callback changeCallback;

private:
    void post();
    std::vector<StreamChoice> items_;
    WListBox* list_ = nullptr;
    WIntBox* count_ = nullptr;
    WIntBox* nonLootable_ = nullptr;
};
