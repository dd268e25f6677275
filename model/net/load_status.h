#pragma once
// The wait window a game start shows over its client window while the World
// loads (a picture, a bar and the step's text). The game's widget set defines
// both functions (play/widgets/load_status.cpp): the model opens the window
// without including any window code of play.
class Status;
class WWindow;

// Opens the wait window over parent; the World's loading reports to it.
Status* openLoadStatus(WWindow* parent);
// Closes a window openLoadStatus opened.
void closeLoadStatus(Status* status);
