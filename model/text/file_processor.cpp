/*
 * Gathers the paths of matching files by walking a folder tree, then hands them one by one to an
 * operation while a dialog shows progress. The walk is finished in the constructor; run only goes
 * through the stored list.
 */
#include "model/text/file_processor.h"

#include <algorithm>
#include <cstring>

#include "morvane/core/log.h"
#include "morvane/file/file_manager.h"
#include "morvane/gui/status.h"

FileProcessor::FileProcessor(const String& folder, const String& pattern, bool recursive) {
    collect(folder, pattern, recursive, 0);
}

// Apart from "*", the pattern is a bare extension, not a wildcard expression. A name without an
// extension matches "*" alone.
bool FileProcessor::matches(const String& name, const String& pattern) {
    if (pattern == "*") return true;
    String extension;
    FileManager::splitPath(name, nullptr, nullptr, &extension);
    if (extension.isEmpty()) return false;
    String a = extension, b = pattern;
    a.toUpper();
    b.toUpper();
    return std::strcmp(a.c_str(), b.c_str()) == 0;
}

void FileProcessor::collect(const String& folder, const String& pattern, bool recursive, int32_t depth) {
    FolderInfo info;
    if (!fileManager.getFolder(folder, info)) {
        MV_WARNING("getFolder failed");
        return;
    }
    auto isFolder = [&](const String& name) {
        return std::find(info.folders.begin(), info.folders.end(), name) != info.folders.end();
    };
    for (const String& name : info.names) {
        // Names also listed as folders are passed over, so a folder with a matching extension is
        // not taken for a file.
        if (!isFolder(name) && matches(name, pattern)) files.push_back(folder + "/" + name);
    }
    if (!recursive) return;
    // Depth starts at 0, so a folder 64 levels down still gives its own files, but its subfolders
    // are not entered.
    if (depth >= maxDepth) {
        MV_WARNING("Folder nested too deep: %s", folder.c_str());
        return;
    }
    for (const String& sub : info.folders) {
        // A listing may name the folder itself or its parent; never climb.
        if (sub == "." || sub == ".." || sub.isEmpty()) continue;
        collect(folder + "/" + sub, pattern, recursive, depth + 1);
    }
}

void FileProcessor::run(const Operation& operation, Status& dialog) const {
    dialog.setText(String("Processing File"));
    const int32_t count = int32_t(files.size());
    for (int32_t i = 1; i <= count; ++i) {
        dialog.setProgress(i, count);
        if (!operation(files[size_t(i - 1)])) break;
        // Checked after the operation, so the file in hand is finished before a cancel takes
        // effect.
        if (dialog.isCancelled()) break;
    }
}
