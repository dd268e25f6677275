// The digit counter.
#include "play/widgets/wmisc_gui.h"
#include "morvane/display/draw_context.h"
#include "morvane/gui/gui_image.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"

// Shows a number as a row of equally wide glyphs cut from one strip image, with a short roll when
// digits change. setValue marks the changing cells in shown_ and starts the timer; onRollEnd then
// copies target_ over them, and draw paints whatever shown_ holds. setValueNow and showDashes set
// both strings at once and so skip the roll. Without an image the window keeps its empty size and
// draws nothing.
WZEMSpinner::WZEMSpinner(WWindow* parent, const Point& position, int32_t digits, const String& imageName)
    : WWindow(parent, Rect{}),
      image_(cachedGuiImage(imageName)),
      rollTimer_(makeCallback(this, &WZEMSpinner::onRollEnd)),
      digits_(digits > 0 ? digits : 0) {
    moveTo(position);
    if (image_) resize(Size{(glyphWidth() + 2) * digits_, image_->height()});
}

WZEMSpinner::~WZEMSpinner() = default;

uint32_t& WZEMSpinner::rollCounter() {
    // One counter serves all spinners and advances with each rolling cell drawn, so neighbouring
    // cells show different frames: glyphs 11, 12, 10, then 11 again.
    static uint32_t n = 0;
    return n;
}

int32_t WZEMSpinner::glyphWidth() const { return image_ ? image_->width() / glyphCount : 0; }

String WZEMSpinner::format(int32_t value) const {
    String s;
    // Pads with zeros to digits_: with four digits, 37 gives "0037" and -5 gives "-005". A longer
    // number is not cut.
    s.format("%0*d", digits_, value);
    return s;
}

void WZEMSpinner::setValue(int32_t value) {
    if (hasValue_ && value == value_) return;
    hasValue_ = true;
    shown_ = target_;
    value_ = value;
    target_ = format(value);
    // Cells whose digit changes roll, in the direction of the change.
    int32_t i = int32_t(shown_.length()) - 1, j = int32_t(target_.length()) - 1;
    // Compared from the right, so that units meet units even if the lengths differ. From "0099" to
    // "0100" shown_ becomes "0<>>": the first cell stays and the other three roll.
    for (; i >= 0 && j >= 0; --i, --j) {
        const char shownChar = shown_[uint32_t(i)], targetChar = target_[uint32_t(j)];
        if (targetChar < shownChar)
            shown_.writableData()[i] = '>';
        else if (targetChar > shownChar)
            shown_.writableData()[i] = '<';
    }
    rollTimer_.start(rollMs);
    rollTimer_.active = 0;  // one shot
    invalidate();
}

void WZEMSpinner::setValueNow(int32_t value) {
    if (hasValue_ && value == value_) return;
    hasValue_ = true;
    value_ = value;
    target_ = format(value);
    // A roll timer still running may fire after this; onRollEnd then merely copies the same text
    // again.
    shown_ = target_;
    invalidate();
}

void WZEMSpinner::showDashes() {
    String row;
    for (int32_t i = 0; i < digits_; ++i) row += "-";
    if (shown_ == row) return;
    shown_ = row;
    target_ = row;
    invalidate();
}

void WZEMSpinner::setColour(const Vec3& color) {
    if (color == colour_) return;
    colour_ = color;
    invalidate();
}

void WZEMSpinner::onRollEnd(Event*) {
    shown_ = target_;
    invalidate();
}

void WZEMSpinner::draw(DrawContext& dc) {
    ImageZAR* image = image_.get();
    if (!image) return;
    // The tint belongs to the image's palette, not to this window, so it is set anew before the
    // glyphs are copied.
    if (Palette* palette = image->palette()) palette->setTint(colour_);
    const int32_t g = glyphWidth(), h = image->height(), w = width();
    const int32_t n = int32_t(shown_.length());
    for (int32_t k = 0; k < n; ++k) {
        const char c = shown_[uint32_t(n - 1 - k)];
        int32_t glyph = -1;
        if (c >= '0' && c <= '9')
            glyph = c - '0';
        else if (c == '-')
            glyph = 13;
        else if (c == '<' || c == '>')
            glyph = int32_t((rollCounter()++ + 1) % 3) + 10;
        if (glyph < 0) continue;
        const Rect source{glyph * g, 0, (glyph + 1) * g, h};
        // Cells are laid out from the right edge with a gap of 2. With glyphs 10 wide and three
        // digits the window is 36 wide, and the cells start at 26, 14 and 2.
        dc.copyFrom(image, Point{w - g - k * (g + 2), 0}, &source, nullptr);
    }
}

WZEMSpinnerLarge::WZEMSpinnerLarge(WWindow* parent, const Point& position, int32_t digits)
    : WZEMSpinner(parent, position, digits, String("gui/font/spin_large")) {}

WZEMSpinnerSmall::WZEMSpinnerSmall(WWindow* parent, const Point& position, int32_t digits)
    : WZEMSpinner(parent, position, digits, String("gui/font/spin_small")) {}
