#pragma once
// FileProcessor: runs one operation over every file of a data folder that
// matches a simple pattern, optionally through its subfolders, while a
// progress dialog shows how far it has come and lets the user stop. The
// mission editor uses it over the entity files ("entities", "ent"). The
// list is collected once, at construction, so the operation may write
// files without changing what is visited.
#include <cstdint>
#include <functional>
#include <vector>

#include "morvane/string/string.h"

class Status;

class FileProcessor {
public:
    // Takes a path and answers whether to go on.
    using Operation = std::function<bool(const String& path)>;

    // Collects: the folder's own matching files in listed order, then (when
    // recursive) each subfolder's in listed order. The pattern "*" matches
    // every file; any other matches the extension, ignoring case. A folder
    // that cannot be listed warns "getFolder failed" and gives nothing.
    FileProcessor(const String& folder, const String& pattern, bool recursive);

    // Sets the dialog's text to "Processing File"; for i from 1 shows i of
    // n, runs the operation on path i, and stops when it answers false or
    // the dialog was cancelled.
    void run(const Operation& operation, Status& dialog) const;

    // folder + "/" + name, in collection order.
    std::vector<String> files;

private:
    // Folders nested deeper are not entered (a linked folder may contain
    // itself).
    static constexpr int32_t maxDepth = 64;
    void collect(const String& folder, const String& pattern, bool recursive, int32_t depth);
    static bool matches(const String& name, const String& pattern);
};
