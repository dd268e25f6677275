#pragma once
// The character screen: creation before a game and the in-play review of
// the root window's mode 3. Return and Escape in that mode reach its Done
// and Cancel.
#include "morvane/gui/wwindow.h"

class WCharacter : public WWindow {
public:
    WCharacter(WWindow* parent, const Rect& rect);
    ~WCharacter() override;

    // Keeps the changes and closes the screen.
    virtual void onDone();
    // Throws the changes away and closes the screen.
    virtual void onCancel();
};
