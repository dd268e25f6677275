// The game's buttons, check boxes, edit boxes, tabs, texts, list box and
// progress bar.
#include <algorithm>
#include <cstdio>

#include "play/widgets/wmisc_gui.h"
#include "morvane/display/draw_context.h"
#include "morvane/font/font.h"
#include "morvane/gui/gui_image.h"
#include "morvane/image/image_zar.h"
#include "morvane/style/style_manager.h"

namespace {

// A style colour times a factor, as a fill.
Color scaled(const Vec3& color, float factor) { return guiColor(color * factor); }

String faceName(int32_t sizeKind, const char* which) {
    static const char* const kinds[3] = {"big", "med", "small"};
    String s;
    // The clamp keeps the index inside kinds: 1 with "dn" gives "gui/btn/med/dn", and a kind of 7
    // falls back to "small".
    s.format("gui/btn/%s/%s", kinds[std::clamp(sizeKind, 0, 2)], which);
    return s;
}

}  // namespace

// WZEMButton

int32_t WZEMButton::faceIndex(const String& label) { return ((label.hash() % 11) + 11) % 11; }

// The label's hash picks one of eleven faces, so a given label gets the same face each time. The
// second modulo in faceIndex brings a negative remainder into 0 to 10: a hash of -3 gives 8. Both
// face names handed to the base are equal; the pressed look comes from the overlays in draw.
WZEMButton::WZEMButton(WWindow* parent, const Point& position, const Callback& press, const String& label,
                       int32_t sizeKind)
    : WImageButton(parent, position, false, press, faceName(sizeKind, std::to_string(faceIndex(label)).c_str()),
                   faceName(sizeKind, std::to_string(faceIndex(label)).c_str()), true),
      downOverlay_(cachedGuiImage(faceName(sizeKind, "dn"))),
      upOverlay_(cachedGuiImage(faceName(sizeKind, "up"))) {
    if (sizeKind == big)
        label_ = new WZEMLargeText(this, Rect{57, 2, 227, 39}, label, 0);
    else if (sizeKind == medium)
        label_ = new WZEMMediumText(this, Rect{32, 1, 146, 21}, label, 0);
    else
        label_ = new WZEMMediumText(this, Rect{32, 1, 122, 21}, label, 0);
    // The base took the face's size at the position; without a face it
    // stays zero-sized there.
}

WZEMButton::~WZEMButton() = default;

void WZEMButton::draw(DrawContext& dc) {
    WImageButton::draw(dc);
    // Drawn after the base so that it lies over the face; an overlay that did not load is left
    // out.
    if (ImageZAR* overlay = isPressed() ? downOverlay_.get() : upOverlay_.get())
        dc.copyFrom(overlay, Point{0, 0}, nullptr, nullptr);
}

// WZEMCheckBox

WZEMCheckBox::WZEMCheckBox(WWindow* parent, const Point& position, const Callback& change, const String& label,
                           bool checked)
    : WImageCheckBox(parent, position, change, String("gui/btn/check_up"), String("gui/btn/check_dn"), checked) {
    // Taken before the resize below, while the window still has the size the base gave it.
    const int32_t imageWidth = width(), h = height();
    int32_t textWidth = 0;
    if (Style* s = style(); s && s->liteFont) {
        Size size{};
        s->liteFont->textSize(&size, label);
        textWidth = size.width;
    }
    // Leaves 10 before the text and 10 after it: an image 20 wide with a text of 60 makes a window
    // 100 wide, its label running from 30 to 100. Without a style or lite font the text counts as
    // 0 wide.
    resize(Size{imageWidth + textWidth + 20, h});
    labelText_ = new WZEMLiteText(this, Rect{imageWidth + 10, 0, imageWidth + textWidth + 20, h}, label, 2);
    enterCallback = makeCallback(this, &WZEMCheckBox::onHoverEnter);
    leaveCallback = makeCallback(this, &WZEMCheckBox::onHoverLeave);
}

WZEMCheckBox::~WZEMCheckBox() = default;

bool WZEMCheckBox::hitTest(const Point& p) {
    // The whole rectangle counts, label and gaps included, so pointing at the text works like
    // pointing at the image. The right and bottom edges lie outside.
    return isVisible() && p.x >= 0 && p.x < width() && p.y >= 0 && p.y < height();
}

void WZEMCheckBox::onHoverEnter(Event*) {
    if (labelText_) labelText_->setColor(Vec3{2.0f, 2.0f, 2.0f});
}

void WZEMCheckBox::onHoverLeave(Event*) {
    if (labelText_) labelText_->setColor(Vec3{1.0f, 1.0f, 1.0f});
}

// WZEMEditBox

WZEMEditBox::WZEMEditBox(WWindow* parent, const Rect& rect, const String& text, const Callback& change)
    : WEditBox(parent, rect, text, change) {}

WZEMEditBox::~WZEMEditBox() = default;

void WZEMEditBox::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    const int32_t w = width(), h = height();
    // The caret may stand on either side of the anchor: caret 5 and anchor 2 select 3 characters
    // from 2. The band is painted before the text so that it stays behind it, and starts from
    // scrollX_ because the text does too.
    if (caret_ != anchor_) {
        const int32_t from = std::min(caret_, anchor_), count = std::abs(caret_ - anchor_);
        const int32_t left = scrollX_ + textWidth(0, from);
        dc.rect(Rect{left, 0, left + textWidth(from, count), h}, scaled(s->consoleGreen, 0.25f), true, nullptr);
    }
    if (textFont_) {
        // The colour is kept in the font object, which others may have set since the last draw.
        textFont_->setColor(s->consoleGreen);
        const Rect area{0, 0, w, h};
        dc.drawText(Point{scrollX_, (h - textFont_->height()) / 2}, textFont_, shownText(), &area);
    }
    if ((state_ & onFocusPath) && (editFlags_ & caretShown)) {
        const int32_t left = caretX_ - 1;
        if (editFlags_ & insertMode) {
            dc.rect(Rect{left, 0, left + 1, h}, Color{0, 255, 0, 255}, true, nullptr);
        } else {
            // Outside insert mode the caret is a half-transparent block over the character it
            // stands on. At the end of the text there is no character to measure, so a space gives
            // the width and text_ is not read past its end.
            const int32_t cw = charWidth(caret_ < length() ? text_[uint32_t(caret_)] : ' ');
            dc.rect(Rect{left, 0, left + cw, h}, Color{0, 255, 0, 128}, true, nullptr);
        }
    }
}

// WTabGroup and WTab

WTabGroup::WTabGroup(WWindow* parent, const Rect& rect) : WGroupBox(parent, rect) {}

WTabGroup::~WTabGroup() = default;

// The group, not the tab, paints the picture: the first checked tab supplies its image for the
// group's top left corner, and the walk stops there even if that tab has no image. Children that
// are not tabs are skipped.
void WTabGroup::draw(DrawContext& dc) {
    for (WWindow* c = firstChild(); c; c = c->nextSibling()) {
        WTab* tab = dynamic_cast<WTab*>(c);
        if (!tab || !tab->isChecked()) continue;
        if (tab->image()) dc.copyFrom(tab->image(), Point{0, 0}, nullptr, nullptr);
        return;
    }
}

void WTabGroup::select(WCheckBox* box) {
    WGroupBox::select(box);
    // The picture shown depends on which tab is checked, so the group itself has to be repainted.
    invalidate();
}

WTab::WTab(WTabGroup* parent, const Rect& rect, const Callback& change, const String& imageName, bool checked)
    : WCheckBox(parent, rect, change, String(), checked), image_(cachedGuiImage(imageName)) {
    // A tab built checked is its group's selection, so that checking
    // another one later unchecks it.
    if (checked && parent) parent->select(this);
}

WTab::~WTab() = default;

// The text family

WZEMText::WZEMText(WWindow* parent, const Rect& rect, const String& text, int32_t justification)
    : WZEMText(parent, rect, text, justification, &Style::consoleFont, &Style::consoleGreen) {}

// The member pointers name which font and colour to take from the style, so the lite, medium and
// large texts differ only in what they pass here. Both are read once, at construction; without a
// style the base's own settings stay.
WZEMText::WZEMText(WWindow* parent, const Rect& rect, const String& text, int32_t justification, Font* Style::*font,
                   Vec3 Style::*color)
    : WText(parent, rect, text, justification) {
    if (Style* s = style()) {
        setFont(s->*font);
        setColor(s->*color);
    }
}

WZEMText::~WZEMText() = default;

WZEMLiteText::WZEMLiteText(WWindow* parent, const Rect& rect, const String& text, int32_t justification)
    : WZEMText(parent, rect, text, justification, &Style::liteFont, &Style::zemText) {}

WZEMMediumText::WZEMMediumText(WWindow* parent, const Rect& rect, const String& text, int32_t justification)
    : WZEMText(parent, rect, text, justification, &Style::mediumFont, &Style::zemText) {}

WZEMLargeText::WZEMLargeText(WWindow* parent, const Rect& rect, const String& text, int32_t justification)
    : WZEMText(parent, rect, text, justification, &Style::largeFont, &Style::zemText) {}

WZEMSelectText::WZEMSelectText(WWindow* parent, const Rect& rect, const Callback& select, const String& text,
                               int32_t justification)
    : WZEMText(parent, rect, text, justification), onSelect(select) {
    // A plain text is never the mouse child; a selectable line is.
    inputFlags &= uint8_t(~mouseTransparent);
    // A copy, so a later setColor changes the main text but not the value. WZEMSelectTextLarge
    // does just that, and its value text keeps the console colour set here.
    valueColour_ = color();
    if (Style* s = style()) selectedColour_ = s->consoleSelect;
}

WZEMSelectText::~WZEMSelectText() = default;

void WZEMSelectText::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    const int32_t w = width(), h = height();
    s->drawText(dc, textFont(), selected_ ? selectedColour_ : color(), Rect{0, 0, w, h}, text(), justification(),
                false);
    // The value is a second column from valueX_ to the right edge; a valueX_ of 0 or less hides
    // it. Selection recolours both columns.
    if (!valueText_.isEmpty() && valueX_ > 0)
        s->drawText(dc, textFont(), selected_ ? selectedColour_ : valueColour_, Rect{valueX_, 0, w, h}, valueText_,
                    justification(), false);
}

bool WZEMSelectText::hitTest(const Point& p) {
    return isVisible() && p.x >= 0 && p.x < width() && p.y >= 0 && p.y < height();
}

bool WZEMSelectText::onMousePress(const Point&, uint8_t, uint16_t) {
    fireSelect();
    return true;
}

void WZEMSelectText::fireSelect() {
    // The event lives on the stack, so a handler must not keep the pointer.
    WindowEvent e(this);
    onSelect.post(&e);
}

void WZEMSelectText::setSelected(bool selected) {
    // selected_ is a number and is turned into a bool for the comparison. Repainting only on a
    // real change keeps repeated calls cheap.
    if ((selected_ != 0) == selected) return;
    selected_ = selected ? 1 : 0;
    invalidate();
}

void WZEMSelectText::setSelectedColour(const Vec3& color) {
    if (color == selectedColour_) return;
    selectedColour_ = color;
    invalidate();
}

void WZEMSelectText::setValueColour(const Vec3& color) {
    if (color == valueColour_) return;
    valueColour_ = color;
    invalidate();
}

void WZEMSelectText::setValueText(const String& text) {
    if (text == valueText_) return;
    valueText_ = text;
    invalidate();
}

WZEMSelectTextLarge::WZEMSelectTextLarge(WWindow* parent, const Rect& rect, const Callback& select,
                                         const String& text, int32_t justification)
    : WZEMSelectText(parent, rect, select, text, justification) {
    // Replaces the font and colour the base constructor has just set; the selected colour stays as
    // the base chose it.
    if (Style* s = style()) {
        setFont(s->largeFont);
        setColor(s->zemText);
    }
}

WZEMHiliteText::WZEMHiliteText(WWindow* parent, const Rect& rect, const Callback& select, const String& text,
                               int32_t justification)
    : WZEMSelectText(parent, rect, select, text, justification) {}

WZEMHiliteText::~WZEMHiliteText() = default;

// The press is taken without firing, since this kind of line fires on release; inheriting the
// base's handler would fire twice per click.
bool WZEMHiliteText::onMousePress(const Point&, uint8_t, uint16_t) { return true; }

bool WZEMHiliteText::onMouseRelease(const Point&, uint8_t, uint16_t) {
    fireSelect();
    return true;
}

// Hovering uses the same flag as selection, so a setSelected from outside lasts only until the
// mouse next enters or leaves.
void WZEMHiliteText::onMouseEnter(const Point&) { setSelected(true); }

void WZEMHiliteText::onMouseLeave() { setSelected(false); }

// WZEMListBox

WZEMListBox::WZEMListBox(WWindow* parent, const Rect& rect) : WListBox(parent, rect) {}

WZEMListBox::~WZEMListBox() = default;

// WZEMProgressBar

WZEMProgressBar::WZEMProgressBar(WWindow* parent, const Rect& rect) : WProgressBar(parent, rect) {}

WZEMProgressBar::~WZEMProgressBar() = default;

void WZEMProgressBar::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    const int32_t w = width(), h = height();
    // The full rectangle is filled first and the black one, 2 smaller on each side, leaves a frame
    // of it standing. A bar of 760 by 18 keeps an inside of 756 by 14, and the fill grows from its
    // left edge.
    dc.rect(Rect{0, 0, w, h}, scaled(s->consoleGreen, 0.75f), true, nullptr);
    dc.rect(Rect{2, 2, w - 2, h - 2}, Color{0, 0, 0, 255}, true, nullptr);
    // Dark enough that the status text over it keeps its contrast.
    if (fillWidth() > 0) dc.rect(Rect{2, 2, 2 + fillWidth(), h - 2}, scaled(s->consoleGreen, 0.35f), true, nullptr);
}
