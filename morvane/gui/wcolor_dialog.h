#pragma once
// The widgets built on the colour picker. WColorDialog is a modal dialog
// around a WColorPicker with numeric fields for H, S, V, R, G, B and the
// colour's length (M), radio boxes choosing the picker's layout, swatches,
// and Ok and Cancel. Every change is sent at once, so the owner sees the
// colour live while the dialog is open, and Cancel ends by sending the
// initial colour again.
//
// WColoredButton shows a colour; WColorPickButton opens the dialog when
// pressed and follows what it reports. WToolbarColorPicker and
// WSegmentColorPicker are the compact composites the mission editor puts
// on its tool bar: they notify with a plain WindowEvent and the receiver
// reads their value back.
//
// Numbers typed into the dialog are used as they are (over-bright channels
// stay over-bright), but every colour it keeps and sends is a finite
// number: results past the float range saturate and a colour without a
// length (black) keeps its direction-less black.
#include <cstdint>

#include "morvane/gui/wbutton.h"
#include "morvane/gui/wdialog.h"
#include "morvane/gui/wslider.h"

class WCheckBox;
class WColorPicker;
class WFloatBox;

class WColoredButton : public WButton {
public:
    WColoredButton(WWindow* parent, const Rect& rect, const Callback& onPress, const Vec3& color,
                   const String& caption);
    ~WColoredButton() override;

    // The bevel, the colour inside it and the caption; all one pixel right
    // and down while pressed.
    void draw(DrawContext& dc) override;
    // Stores the colour and redraws, only when some channel differs.
    void setColor(const Vec3& color) override;

    // The colour shown (not the window colour).
    const Vec3& color() const { return buttonColor_; }

private:
    Vec3 buttonColor_;
};

class WColorPickButton : public WColoredButton {
public:
    static constexpr int32_t defaultWidth = 90;
    static constexpr int32_t defaultHeight = 14;

    // Each change the dialog reports sets the button's colour and reaches
    // `pickedCallback` as the dialog's own ColorChangedEvent.
    WColorPickButton(WWindow* parent, const Rect& rect, const Vec3& color, const Callback& pickedCallback,
                     const String& caption);
    // A button 90 by 14 at the position.
    WColorPickButton(WWindow* parent, const Point& position, const Vec3& color, const Callback& pickedCallback,
                     const String& caption);
    ~WColorPickButton() override;

    // The press: runs a colour dialog over the whole screen at the
    // button's screen position (moved inside the screen), titled with the
    // caption or "Pick a color".
    void onPressed(Event* event);
    // The dialog's changes.
    void onDialogChange(Event* event);

    // The title the dialog gets.
    String dialogTitle() const;

    Callback pickedCallback;
};

class WColorDialog : public WDialog {
public:
    static constexpr int32_t dialogWidth = 470;
    static constexpr int32_t dialogHeight = 296;
    // Row ids: the float boxes and the check boxes carry them.
    enum Row : int32_t { rowR = 0, rowG = 1, rowB = 2, rowH = 3, rowS = 4, rowV = 5, rowM = 6 };

    // Top-left at the position, 470 by 296; the picker in mode 5 and the
    // controls showing the colour. The caller runs it modally.
    WColorDialog(WWindow* parent, const Point& position, const Vec3& color, const Callback& changeCallback,
                 const String& title);
    ~WColorDialog() override;

    // Sets the initial and the current colour and refreshes the controls;
    // no event.
    void setColor(const Vec3& color) override;

    // Targets of the controls.
    void onValueBox(Event* event);
    void onModeCheck(Event* event);
    void onPickerChange(Event* event);
    void onSwatch(Event* event);
    void onOk(Event* event);
    void onCancel(Event* event);

    const Vec3& initialColor() const { return initialColor_; }
    const Vec3& currentColor() const { return currentColor_; }
    WColorPicker* picker() const { return picker_; }
    // By row id.
    WFloatBox* valueBox(int32_t row) const { return valueBoxes_[row]; }
    WCheckBox* modeCheck(int32_t row) const { return modeChecks_[row]; }
    WColoredButton* unitSwatch() const { return unitSwatch_; }
    WColoredButton* currentSwatch() const { return currentSwatch_; }
    WColoredButton* initialSwatch() const { return initialSwatch_; }

    Callback changeCallback;

private:
    // The controls from the current colour; the picker's marks too unless
    // the colour came from them.
    void refresh(bool movePicker = true);
    // Sends the current colour and redraws.
    void notify();

    Vec3 initialColor_;
    Vec3 currentColor_;
    WColorPicker* picker_ = nullptr;
    WFloatBox* valueBoxes_[7] = {};
    WCheckBox* modeChecks_[7] = {};
    WColoredButton* unitSwatch_ = nullptr;
    WColoredButton* currentSwatch_ = nullptr;
    WColoredButton* initialSwatch_ = nullptr;
};

// The colour with length 1 (black for a colour without length), and the
// colour scaled to a length; both saturate to finite floats.
Vec3 unitColor(const Vec3& color);
Vec3 scaledToLength(const Vec3& color, float length);
// The length of a colour, saturated to the float range.
float colorLength(const Vec3& color);

class WToolbarColorPicker : public WWindow {
public:
    // 100 by 26 at the position; the pick button at 6, 6, 76, 20.
    WToolbarColorPicker(WWindow* parent, const Point& position, const Vec3& color, const Callback& changeCallback);
    ~WToolbarColorPicker() override;

    // The field frame over the whole window.
    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    // The button's colour; no notification.
    void setColor(const Vec3& color) override;
    Vec3 color() const;

    // The button's target.
    void onPicked(Event* event);

    WColorPickButton* button() const { return button_; }

    Callback changeCallback;

private:
    WColorPickButton* button_ = nullptr;
};

// A segment's colour: red, green and blue, then the A and S values, each
// 0..1.
struct SegmentColor {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 0.0f;
    float s = 0.0f;
};

class WSegmentColorPicker : public WWindow {
public:
    static constexpr int32_t sliderLength = 70;

    // 100 by 50 at the position: "C" with the pick button, "S" and "A"
    // with their sliders, showing the value.
    WSegmentColorPicker(WWindow* parent, const Point& position, const SegmentColor& value,
                        const Callback& changeCallback);
    ~WSegmentColorPicker() override;

    // The field frame over the whole window.
    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }

    // The button's colour and the sliders at 70 times A and S, truncated;
    // no notification.
    void setValue(const SegmentColor& value);
    // A and S are the sliders' values divided by 70.
    SegmentColor color() const;

    // Targets of the button and the sliders.
    void onPicked(Event* event);
    void onSlider(Event* event);

    WColorPickButton* button() const { return button_; }
    WHorizontalSlider* aSlider() const { return aSlider_; }
    WHorizontalSlider* sSlider() const { return sSlider_; }

    Callback changeCallback;

private:
    void notify();

    WColorPickButton* button_ = nullptr;
    WHorizontalSlider* aSlider_ = nullptr;
    WHorizontalSlider* sSlider_ = nullptr;
};
