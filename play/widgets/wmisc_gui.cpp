// The game's message box and its four entry points, and the module's reset.
#include "play/widgets/wmisc_gui.h"

#include <algorithm>


#include "model/text/language.h"
#include "morvane/core/exception.h"
#include "morvane/core/log.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/wpicture.h"
#include "morvane/gui/wstd_dialogs.h"
#include "morvane/style/style_manager.h"

namespace {

struct FlagLabel {
    int32_t flag;
    const char* key;
};
constexpr FlagLabel flagLabels[] = {
    {closeYes, "genericGui_yes"},       {closeNo, "genericGui_no"},         {closeOk, "genericGui_ok"},
    {closeAccept, "genericGui_accept"}, {closeCancel, "genericGui_cancel"}, {closeClose, "genericGui_close"},
    {closeRetry, "genericGui_retry"},   {closeApply, "genericGui_apply"},   {closeIgnore, "genericGui_ignore"},
    {closeAbort, "genericGui_abort"},   {closeOpen, "genericGui_open"},     {closeSave, "genericGui_save"},
};

// The text's colour: amber, exactly (252, 156, 72) in bytes (0.988, 0.612
// and 0.282 would truncate to 251, 156 and 71).
const Vec3 messageColour = Style::byteColor(252, 156, 72);

Rect boxAt(int32_t left, int32_t top) {
    return Rect{left, top, left + WZEMMessageBox::boxWidth, top + WZEMMessageBox::boxHeight};
}

}  // namespace

WZEMMessageBox::WZEMMessageBox(WWindow* parent, const Rect& rect, const String& text,
                               const std::vector<String>& labelKeys)
    : WWindow(parent, rect) {
    // The buttons first: how many rows they take picks the background.
    const int32_t n = int32_t(labelKeys.size());
    for (int32_t i = 0; i < n; ++i) {
        String label = language.guiText.Find(labelKeys[size_t(i)]);
        const int32_t marker = label.findFirstOf("~");
        if (marker >= 0) label.eraseAt(uint32_t(marker), 1);
        buttons_.push_back(new WZEMButton(this, Point{0, 0}, makeCallback(this, &WZEMMessageBox::onButton), label,
                                          WZEMButton::small));
    }
    // One row of slots buttonSpacing apart, centred; when the buttons are
    // wider than their slots they go in rows of as many as fit, the last
    // row at the bottom, and the text gives up the room the rows take. The
    // two backgrounds share their width.
    constexpr int32_t pad = 6;
    const int32_t W = width();
    const int32_t bw = n ? buttons_[0]->width() : 0, bh = n ? buttons_[0]->height() : 0;
    const int32_t spare = std::max(W - buttonSpacing * n, 0);
    const int32_t gap = spare / (n + 1);
    const bool oneRow = bw <= buttonSpacing + gap;
    const int32_t perRow = oneRow ? n : std::clamp((W - pad) / std::max(bw + pad, 1), 1, std::max(n, 1));
    const int32_t rows = n ? (n + perRow - 1) / perRow : 0;
    const int32_t rowHeight = bh + 4;

    // A box of two rows takes the taller picture with the same panel and
    // rule, so no row covers them; the normal one when it can't be had.
    WPicture* background = nullptr;
    if (rows == 2) {
        background = new WPicture(this, Point{0, 0}, String(tallBackgroundName));
        if (!background->image() || background->height() < height() + rowHeight) {
            delete background;
            background = nullptr;
        }
    }
    if (!background) background = new WPicture(this, Point{0, 0}, String(backgroundName));
    background->inputFlags |= mouseTransparent;
    background->sendToBack();
    if (background->width() > 0 && background->height() > 0)
        resize(Size{background->width(), background->height()});

    // The keys answer by the buttons' flags, whatever order the labels came in.
    int32_t flags = 0;
    for (const String& key : labelKeys)
        for (const FlagLabel& f : flagLabels)
            if (key == f.key) flags |= f.flag;
    const auto buttonOf = [&](int32_t flag) -> WWindow* {
        for (size_t i = 0; i < labelKeys.size(); ++i)
            for (const FlagLabel& f : flagLabels)
                if (f.flag == flag && labelKeys[i] == f.key) return buttons_[i];
        return nullptr;
    };
    setKeyButtons(buttonOf(enterAnswer(flags)), buttonOf(escapeAnswer(flags)));

    textList_ = new WTextList(this, Rect{30, 25, 376, 119}, style() ? style()->consoleFont : nullptr);
    textList_->setTextColor(messageColour, false);
    textList_->setText(String("<Jc>") + text, 0);

    if (n == 0) return;
    if (oneRow) {
        for (int32_t i = 0; i < n; ++i) buttons_[size_t(i)]->moveTo(Point{gap + i * (gap + buttonSpacing), height() - 32});
        return;
    }
    const int32_t H = height();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t row = i / perRow, inRow = std::min(perRow, n - row * perRow);
        const int32_t rowGap = std::max(W - bw * inRow, 0) / (inRow + 1);
        buttons_[size_t(i)]->moveTo(
            Point{rowGap + (i % perRow) * (rowGap + bw), H - 32 - (rows - 1 - row) * rowHeight});
    }
    const int32_t textBottom = H - 32 - (rows - 1) * rowHeight - 4;
    if (textBottom < textList_->rect().bottom)
        textList_->setHeight(std::max(textBottom - textList_->rect().top, 0));
}

WZEMMessageBox::~WZEMMessageBox() = default;

bool WZEMMessageBox::onKeyPress(uint8_t k, uint8_t character, uint16_t modifiers) {
    answerKey(k, character, modifiers);
    return true;
}

// A box without buttons (a wait) still goes at a key: nothing else would
// close it.
bool WZEMMessageBox::answerKey(uint8_t k, uint8_t character, uint16_t modifiers) {
    if (!buttons_.empty()) return WWindow::answerKey(k, character, modifiers);
    if (k != key::ret && k != key::npenter && k != key::escape) return false;
    requestClose(keyCloseCode);
    return true;
}

void WZEMMessageBox::onButton(Event* event) {
    const ButtonPressEvent* press = dynamic_cast<const ButtonPressEvent*>(event);
    if (!press) return;
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i] == press->button) {
            requestClose(int32_t(i) + 1);
            return;
        }
}

std::vector<String> messageBoxLabelKeys(int32_t flags) {
    std::vector<String> keys;
    for (const FlagLabel& f : flagLabels)
        if (flags & f.flag) keys.push_back(String(f.key));
    return keys;
}

int32_t showMessageBox(WWindow* parent, const String& text, int32_t flags, const Point& offset) {
    if (!parent) return 0;
    const int32_t left = offset.x + parent->width() / 2 - WZEMMessageBox::boxWidth / 2;
    const int32_t top = offset.y + parent->height() / 2 - WZEMMessageBox::boxHeight / 2;
    WZEMMessageBox* box = new WZEMMessageBox(parent, boxAt(left, top), text, messageBoxLabelKeys(flags));
    const int32_t code = box->doModal();
    int32_t position = 0;
    for (const FlagLabel& f : flagLabels) {
        if (!(flags & f.flag)) continue;
        if (++position == code) return f.flag;
    }
    return 0;
}

int32_t openMessageBox(WWindow* parent, const String& text, int32_t flags) {
    if (!parent) return 0;
    const int32_t left = parent->width() / 2 - WZEMMessageBox::boxWidth / 2;
    const int32_t top = parent->height() / 2 - WZEMMessageBox::boxHeight / 2;
    new WZEMMessageBox(parent, boxAt(left, top), text, messageBoxLabelKeys(flags));
    return 0;
}

void showErrorBox(WWindow* window, const String& errorKey) {
    MV_WARNING("%s", errorKey.c_str());
    if (!window) return;
    const String text = language.getErrorText(errorKey);
    const int32_t left = window->width() / 2 - WZEMMessageBox::boxWidth / 2;
    const int32_t top = window->height() / 2 - WZEMMessageBox::boxHeight / 2;
    WZEMMessageBox* box =
        new WZEMMessageBox(window->getRoot(), boxAt(left, top), text, messageBoxLabelKeys(closeOk));
    box->doModal();
}

void showExceptionBox(WWindow* window, const Exception& e) { showErrorBox(window, e.what()); }

void resetGameWidgetState() {
    WZEMSpinner::resetRollCounter();
    gameCursors.destroy();
    WZEMStatus::resetCompleted();
}
