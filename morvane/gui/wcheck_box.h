#pragma once
// Toggles. WCheckBox is a field frame with a drawn tick and a label,
// toggled by a left click released over it. WImageCheckBox draws its two
// states from an off and an on image and is hit only where the on image is
// not transparent, so clicks through its clear parts reach what lies
// behind. WGroupBox turns the check boxes among its children into a radio
// group: checking one unchecks the one checked before.
//
// Changes reach the owner as a CheckBoxChangeEvent through the box's one
// Callback, one flush later. In a group a box is only ever checked by a
// click: clicking the checked box changes nothing and posts nothing, and
// the box a new one replaces is unchecked silently.
#include <cstdint>

#include "morvane/core/refcount.h"
#include "morvane/gui/wwindow.h"

class ImageZAR;
class WText;

// Of type "checkbox change": the box and its new state.
class CheckBoxChangeEvent : public WindowEvent {
public:
    CheckBoxChangeEvent(WWindow* box, bool state) : WindowEvent(box), checked(state ? 1 : 0) {}
    int32_t typeId() const override;
    Event* clone() const override { return new CheckBoxChangeEvent(*this); }

    uint8_t checked;
};

class WCheckBox : public WWindow {
public:
    // The label is a centred caption over the whole box.
    WCheckBox(WWindow* parent, const Rect& rect, const Callback& onChange, const String& label, bool checked);

    // The field frame, filled, and when checked the tick in the window text
    // colour; pressing does not change the drawing.
    void draw(DrawContext& dc) override;
    bool onMouseMove(const Point& p, uint16_t modifiers) override;
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;

    // Nothing when the state is unchanged. With notify the change is posted
    // and a group parent selects the box; a box of a group cannot be
    // unchecked with notify (the group checks it again, so it stays checked
    // and nothing is posted). Without notify the state changes silently and
    // the group is not involved.
    void setChecked(bool checked, bool notify);

    bool isChecked() const { return checked_ != 0; }
    bool isPressed() const { return pressed_ != 0; }
    WText* label() const { return label_; }

    Callback onChange;

protected:
    // The box after a click released over it: toggled, or in a group
    // checked and selected; posted when it changed.
    void clicked();

    WText* label_ = nullptr;
    uint8_t pressed_ = 0;
    uint8_t checked_ = 0;
};

class WImageCheckBox : public WCheckBox {
public:
    // At the position with the on image's size (empty without one); images
    // by name through the picture cache.
    WImageCheckBox(WWindow* parent, const Point& position, const Callback& onChange, const String& offImage,
                   const String& onImage, bool checked);
    ~WImageCheckBox() override;

    // The on image while checked differs from pressed (the state a release
    // would give), else the off image, tinted by the window colour.
    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    // Inside the rectangle where the on image's alpha is above 10; without an
    // on image, anywhere inside the rectangle.
    bool hitTest(const Point& p) override;

    ImageZAR* onImage() const { return onImage_.get(); }
    ImageZAR* offImage() const { return offImage_.get(); }

private:
    RefPtr<ImageZAR> onImage_;
    RefPtr<ImageZAR> offImage_;
};

class WGroupBox : public WWindow {
public:
    WGroupBox(WWindow* parent, const Rect& rect);

    // The panel face over the whole box.
    void draw(DrawContext& dc) override;
    // The selected box leaves the group with its window.
    void removeChild(WWindow* child) override;
    // Unchecks the previous selection and checks the box, both silently.
    virtual void select(WCheckBox* box);

    WCheckBox* selected() const { return selected_; }

private:
    WCheckBox* selected_ = nullptr;
};
