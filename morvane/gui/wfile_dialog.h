#pragma once
// WFileDialog: the modal dialog that chooses a file to open or a name to
// save under. It browses the folders of the file manager: double-clicks go
// down into folders, "up" and "root" go up, and a typed path is walked one
// component at a time. The result is a name relative to the file devices,
// ready for FileManager::open. fileOpenDialog and fileSaveDialog (in
// wstd_dialogs) run it.
//
// Folders are absolute names as FileManager::resolve gives them ("/"
// followed by the host path, "/C:" for the user folder); "/" is the top,
// labelled "root", which lists the drives. What a folder lists is the
// listing of its device-relative name over every folder of the search
// path, merged: a name present in several folders (or listed by every
// folder device, like the drives) is one row, and a drive is a folder row
// only. Typed names are looked up in that same listing, so a name the user
// sees is always found. Names match without regard to case; the listed
// spelling is used for files.
#include <cstdint>
#include <functional>
#include <vector>

#include "morvane/core/refcount.h"
#include "morvane/gui/wdialog.h"

class ImageZAR;
class WEditBox;
class WListBox;
class WText;

class WFileDialog : public WDialog {
public:
    static constexpr int32_t dialogWidth = 400;
    static constexpr int32_t dialogHeight = 500;
    static constexpr Rect listRect{7, 52, 393, 443};
    static constexpr int32_t rowHeight = 20;

    // A dialog of 400 by 500 centred in the parent, starting from `path`:
    // its folder part is the first folder shown (the top, with the warning
    // "Invalid path", when it does not exist), its base name fills the name
    // box and its extension is the filter. The caller runs it modally; it
    // closes with 0x400 (open) or 0x800 (save) once a name is accepted, or
    // 0x10 from Cancel.
    WFileDialog(WWindow* parent, const String& title, const String& path, bool saveMode);
    // Releases the icons.
    ~WFileDialog() override;

    // A player's dialog: the starting folder is all it shows (no folder
    // rows, "up" and "root" hidden, typed paths never leave it), labelled
    // `folderName`; "Files of type:" reads `kind`; each file's row shows
    // `title` of its device-relative name (the file's own name when that is
    // empty), and a typed name matches a title too. No drive, path or file
    // name of the machine reaches the player.
    using TitleOf = std::function<String(const String& file)>;
    void confine(const String& folderName, const String& kind, TitleOf title);
    bool isConfined() const { return confined_ != 0; }

    // The dialog, then the field frame around the list.
    void draw(DrawContext& dc) override;

    // The rows of the current folder: folders, then the files the filter
    // lets through, each sorted without regard to case.
    void fillList();
    // Walks a typed path: a leading "/" starts at the top; ".." goes up;
    // folders are entered; the last component may be a file. A blank name
    // is refused in a box. Entered from Open or Save, and from the name box
    // by Return only.
    void enterPath(const String& text);
    // Nothing but blanks: no name typed or chosen.
    static bool blankName(const String& text);
    // One component; false ends the walk (a file was accepted or refused).
    bool acceptPath(const String& component, bool last);
    // Makes the result from the current folder and the name (with the
    // filter's extension when the name has none) and closes, asking first
    // before a save over an existing file.
    void acceptFile(const String& name);
    void goUp();
    void goRoot();

    // The folder "up" goes to: cut before the last "/" found scanning back
    // from the second-to-last character ("/" when that leaves nothing);
    // unchanged without such a "/" and at the top.
    static String parentFolder(const String& folder);
    // What the folder label shows: "root" at the top, else the text after
    // the "/" parentFolder would cut at, or nothing without one.
    static String folderLabel(const String& folder);
    // Takes the next component off the front of `rest` (backslashes made
    // "/", one leading "/" dropped, cut at the first "/").
    static String nextComponent(String& rest);

    // Targets of the controls and the rows.
    void onUp(Event* event);
    void onRoot(Event* event);
    void onEnterButton(Event* event);
    void onCancel(Event* event);
    void onNameCommit(Event* event);
    void onFileSelect(Event* event);
    void onFileActivate(Event* event);
    void onFolderActivate(Event* event);

    const String& result() const { return result_; }
    const String& currentFolder() const { return currentFolder_; }
    const String& filter() const { return filter_; }
    bool isTouched() const { return touched_ != 0; }
    bool isSaveMode() const { return saveMode_ != 0; }
    WText* folderText() const { return folderLabel_; }
    WEditBox* nameBox() const { return nameBox_; }
    WListBox* listBox() const { return listBox_; }
    WText* typeText() const { return typeText_; }
    ImageZAR* fileIcon() const { return fileIcon_.get(); }
    ImageZAR* folderIcon() const { return folderIcon_.get(); }
    ImageZAR* deviceIcon() const { return deviceIcon_.get(); }

private:
    // The merged listing of the current folder's device-relative name: the
    // folder names, then the other names whose kind is a plain file. A
    // folder that cannot be listed gives nothing and the warning "getFolder
    // failed" under `line`.
    struct Listing {
        std::vector<String> folders;
        std::vector<String> files;
    };
    Listing readListing(int32_t line);
    void walkPath(const String& text);

    WText* folderLabel_ = nullptr;
    WEditBox* nameBox_ = nullptr;
    WListBox* listBox_ = nullptr;
    WText* typeText_ = nullptr;
    WWindow* upButton_ = nullptr;
    WWindow* rootButton_ = nullptr;
    // A confined dialog's folder label and file titles.
    uint8_t confined_ = 0;
    String confinedLabel_;
    TitleOf titleOf_;
    // The file a row of a confined dialog stands for, by its title.
    String fileOfTitle(const String& title);
    String result_;
    String currentFolder_;
    String filter_;
    uint8_t touched_ = 0;
    uint8_t saveMode_ = 0;
    // Set while a typed path is walked.
    uint8_t entering_ = 0;
    RefPtr<ImageZAR> fileIcon_;
    RefPtr<ImageZAR> folderIcon_;
    RefPtr<ImageZAR> deviceIcon_;
};
