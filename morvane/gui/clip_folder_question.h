#pragma once
// The map library asks for the base folder of a saved clip's missing tiles
// through a hook, since it links no GUI code; the program installs this one,
// which asks with the file dialog.
void installClipFolderQuestion();
