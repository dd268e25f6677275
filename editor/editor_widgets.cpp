/*
 * Builds small captioned controls and shortens row text until it fits a pixel width. A list's
 * window can pass rowTextWidth's result to fitted, which measures the composed string on each try,
 * so whatever compose adds uses up width too.
 */
#include "editor/editor_widgets.h"

#include <string>

#include "morvane/event/event.h"
#include "morvane/font/font.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wtext.h"

namespace editor_widgets {

namespace {

// The tick's drawing ends 15 pixels in (wcheck_box.cpp), and a gap.
constexpr int32_t tickRoom = 18;
// The list's bar and the row's left and right margins.
constexpr int32_t listBarWidth = 12;
constexpr int32_t rowMargins = 6;

int32_t widthIn(Font* font, const String& text) {
    Size size{0, 0};
    font->textSize(&size, text);
    return size.width;
}

}  // namespace

WCheckBox* checkBox(WWindow* parent, const Rect& rect, const Callback& onChange, const String& caption, bool checked) {
    auto* box = new WCheckBox(parent, rect, onChange, caption, checked);
    box->label()->setRect(Rect{tickRoom, 0, box->width(), box->height()});
    return box;
}

// A control at left 100 with width 60 gets a caption from 35 to 95, leaving a gap of 5.
WText* captionBefore(WWindow* parent, const Rect& control, int32_t width, const String& caption) {
    return new WText(parent, Rect{control.left - width - 5, control.top, control.left - 5, control.bottom}, caption, 1);
}

String fitted(Font* font, int32_t width, const String& name, const std::function<String(const String&)>& compose) {
    const String whole = compose(name);
    // Without a font nothing can be measured, so the text comes back uncut.
    if (!font || widthIn(font, whole) <= width) return whole;
    std::string cut(name.c_str(), name.length());
    while (!cut.empty()) {
        // One byte goes per pass and the result is measured again, so the first fit keeps the
        // longest prefix.
        cut.pop_back();
        // No blank before the dots.
        std::string shown = cut;
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        const String text = compose(String((shown + "...").c_str()));
        if (widthIn(font, text) <= width) return text;
    }
    // The last resort, returned even when it is wider than the width.
    return compose(String("..."));
}

// A list 200 wide leaves 200 - 12 - 6 = 182.
int32_t rowTextWidth(const WListBox* list) { return list->width() - listBarWidth - rowMargins; }

}  // namespace editor_widgets
