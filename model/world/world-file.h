#pragma once
// The state of the mission and saved-game file module that outlives a single
// read or write. The reader and writer of "<world>" files set both; entity
// and statistics readers consult the saved-game flag, since saved games
// store more of them than missions do. The reader and writer themselves are
// World operations (world.h, code in world-file.cpp).
#include "morvane/string/string.h"

// The name of the file last opened for reading; after a saved game was read,
// the mission it was made from (a later save records it).
extern String worldFileName;
// True while a saved game is read or written and after one was read; false
// while a mission is read.
extern bool worldSavedGame;

// Raised only while the entities of a saved game being read run their
// post-load fix-ups: an actor then keeps the posture it was saved in.
extern bool worldStartingSavedGame;

// Raised while a saved game is read into a World of its own to check it
// before the running game is touched: the read then leaves the process's
// shared state alone (sounds, the listener, script waits, pronouns, the
// entity class list) and skips the entities' fix-ups.
extern bool worldTrialRead;

// Back to the start-up values: no file, not a saved game.
void resetWorldFileGlobals();

// Whether the name lies in the user folder ("/c:/" and a data name after
// it): the only place saved games are written to.
bool isUserFileName(const String& name);

class BIStream;
class World;

// The player count and the records after it, into the World's players. The
// list grows as records arrive, so a stream that cannot tell its size never
// sizes it from the stored count; a record that fails throws XMissionRead
// with its index.
void readPlayerSection(World& w, BIStream& in);
