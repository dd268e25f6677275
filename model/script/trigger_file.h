#pragma once
// Trigger files ".trg": a whole mission script saved apart from its mission.
// A u32 N, the length of the "<TriggerManager>" block, then a compressed
// body (its own u32 count, equal to N, and a zlib stream inflating to the
// block). Files live under "editor/triggers/"; the editor saves them only
// into the user folder.
//
// A file is read whole into a fresh manager before anything changes: only a
// file that passes every step replaces the live script, so a damaged or
// wrong file never wipes or half-replaces a running mission's triggers.
#include <cstdint>

#include "morvane/string/string.h"

class TriggerManager;

// The largest trigger block a file may declare.
inline constexpr uint32_t triggerFileLimit = uint32_t(64) << 20;
// Where the editor's file dialogs start, in the user folder.
inline constexpr const char* triggerFileFolder = "/c:/editor/triggers/";

// Replaces the manager's triggers with those of the file, or warns and keeps
// them. Each trigger of the file starts as new, polled at the manager's next
// tick; a one-shot one named as one the manager has completed is held as
// completed. Warnings: "Failed to open trigger file (%s) for read" or "Damaged trigger
// file (%s)".
bool readTriggerFile(const String& path, TriggerManager& manager);
// The same over a file's bytes; name is what the warning shows.
bool readTriggerBytes(const String& bytes, TriggerManager& manager, const String& name);

// Writes the manager's whole script (TriggerManager::writeWhole), built whole in memory, to a temporary file
// beside the target renamed over it only when everything went through; the
// target's folder is made when missing. On failure it warns ("Failed to
// open trigger file (%s) for write", "Failed to write trigger file (%s)")
// and the previous file stays as it was.
bool writeTriggerFile(const String& path, const TriggerManager& manager);
// The bytes of the file; false (bytes empty) when the script cannot be
// written.
bool buildTriggerFile(const TriggerManager& manager, String& bytes);
