/*
 * Answers the map library's request for a clip folder by passing it on to the GUI's file-open
 * dialog.
 */
#include "morvane/gui/clip_folder_question.h"

#include "morvane/gui/wstd_dialogs.h"
#include "morvane/map/map_manager.h"
#include "morvane/window/window_manager.h"

namespace {

bool askWithFileDialog(WWindowManager* parent, String& path, const String& title) {
    return fileOpenDialog(parent, path, title);
}

}  // namespace

void installClipFolderQuestion() { MapManager::setClipFolderQuestion(&askWithFileDialog); }
