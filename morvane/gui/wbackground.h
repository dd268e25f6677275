#pragma once
// Three small display windows. WBackground paints its area with a flat
// colour or with an image repeated across it; the repetition is aligned to
// the screen, so neighbouring backgrounds continue one pattern across their
// edges. WAnimation shows one run-length image that it owns. WProgressBar
// shows a fraction 0..1 as a filled panel inside a field frame.
#include <cstdint>

#include "morvane/core/refcount.h"
#include "morvane/gui/wwindow.h"
#include "morvane/image/color.h"

class Image;
class ImageZAR;

class WBackground : public WWindow {
public:
    // Holds a reference to the image (none: the flat colour). Clicks pass
    // through it to what lies under it.
    WBackground(WWindow* parent, const Rect& rect, Image* image);
    ~WBackground() override;

    // The image repeated from the screen's origin (or the window's own
    // corner with alignToWindow); an image without pixels draws nothing.
    void draw(DrawContext& dc) override;

    Image* image() const { return image_.get(); }

    // Repeat from the window's top-left instead of the screen origin; set
    // by the creator.
    bool alignToWindow = false;
    // The flat fill: the style's panel face.
    Color color;

private:
    RefPtr<Image> image_;
};

class WAnimation : public WWindow {
public:
    WAnimation(WWindow* parent, const Rect& rect, const String& imageName);
    ~WAnimation() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }

    // A copy of the named image file (read past the cache) replaces the
    // shown one; a name that does not load keeps it. Redraws in any case.
    void setImageByName(const String& name);
    // A copy of the image (which stays the caller's) replaces the shown one;
    // none keeps it. Redraws in any case.
    void setImage(Image* image);
    // Shows the image itself, holding a reference; none shows nothing.
    void setImageShared(ImageZAR* image);

    ImageZAR* image() const { return image_.get(); }

private:
    RefPtr<ImageZAR> image_;
};

class WProgressBar : public WWindow {
public:
    WProgressBar(WWindow* parent, const Rect& rect);

    // The field frame, then the filled part as a panel.
    void draw(DrawContext& dc) override;

    // The fraction within 0..1 (not a number counts as 0) of the width
    // inside the frame, truncated; redraws when the filled width changes. A
    // bar narrower than its frame fills nothing.
    void setProgress(float fraction);

    int32_t fillWidth() const { return fillWidth_; }

private:
    int32_t fillWidth_ = 0;
};
