#pragma once
// The wait window a game start shows over its client window while the World
// loads (a picture, a bar and the step's text). The windows of play install
// it at start-up (play/widgets/load_status.h, from StandardApplication's
// constructor): the model opens the window without including any window
// code of play. Without it (the model's tests and tools) a start shows none.
class Status;
class WWindow;

// Installs the window's opener and closer; nulls take the default back.
void setLoadStatusWindow(Status* (*open)(WWindow* parent), void (*close)(Status* status));
// Opens the wait window over parent; the World's loading reports to it.
// Null when no window is installed: the loading reports to nothing.
Status* openLoadStatus(WWindow* parent);
// Closes a window openLoadStatus opened; nothing for null.
void closeLoadStatus(Status* status);
