/*
 * Keeps one message history for the whole program and copies it into a log window as that opens,
 * after which addLine feeds both the history and the current box.
 */
#include "play/gui/wlog.h"

#include "play/gui/wtext_box.h"
#include "morvane/gui/wbutton.h"

WLog::WLog(WWindow* parent) : WDialog(parent, Rect{0, 0, dialogWidth, dialogHeight}, String("Log")) {
    const int32_t w = width(), h = height();
    textBox_ = new WTextBox(this, Rect{5, 30, w - 5, h - 5});
    close_ = new WButton(this, Rect{w - 25, 5, w - 5, 25}, makeCallback(this, &WWindow::closeWithOk), String("X"));
    for (const String& line : messageHistory()) textBox_->addLine(line);
    WTextBox*& current = currentTextBox();
    if (current)
        if (auto* previous = dynamic_cast<WLog*>(current->parent())) previous->close(closeCancel);
    // Written through the reference after the older window is told to close, so the new box ends
    // up current.
    current = textBox_;
}

WLog::~WLog() {
    // An older window destroyed late must not clear a newer one's box.
    if (currentTextBox() == textBox_) currentTextBox() = nullptr;
}

std::vector<String>& WLog::messageHistory() {
    static std::vector<String> history;
    return history;
}

WTextBox*& WLog::currentTextBox() {
    static WTextBox* box = nullptr;
    return box;
}

void WLog::addLine(const String& line) {
    messageHistory().push_back(line);
    if (WTextBox* box = currentTextBox()) box->addLine(line);
}
