#pragma once
// The editor's start-up: what it installs into the windows of play, which
// never include the editor (play/gui/developer_keys.h).

// Sets the openers of the developer keys' rows of play (the trigger list,
// the live triggers and variables, the actor profile, the entity list, the
// log window, the roster windows) and the question about unsaved trigger
// edits that leaving a game asks. The front end's installFrontHooks calls it.
void installEditorHooks();
