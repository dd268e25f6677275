#pragma once
// Windows that show one image of the picture cache, named by path without
// extension: WPicture centres it, WTileWindow repeats it over the window,
// and WHorizTileWindow and WVertTileWindow stretch a bar-shaped image to
// any length by keeping its two end caps and repeating its middle (a
// three-slice image). Screens use them for backgrounds, frames, bars and
// decorations.
//
// A window without its image draws nothing and is transparent, so what lies
// under it shows. Pictures swallow the clicks that reach them.
#include <cstdint>

#include "morvane/core/refcount.h"
#include "morvane/gui/wwindow.h"

class ImageZAR;

class WPicture : public WWindow {
public:
    // The window holds a reference to the named image (none for an empty
    // name or one that does not load).
    WPicture(WWindow* parent, const Rect& rect, const String& imageName);
    // At the position, with the image's size when there is one.
    WPicture(WWindow* parent, const Point& position, const String& imageName);
    ~WPicture() override;

    // The whole image centred (halves truncated: an image larger than the
    // window starts left of and above it).
    void draw(DrawContext& dc) override;
    bool isTransparent() override { return !image_; }

    ImageZAR* image() const { return image_.get(); }

protected:
    RefPtr<ImageZAR> image_;
};

class WTileWindow : public WPicture {
public:
    WTileWindow(WWindow* parent, const Rect& rect, const String& imageName);
    WTileWindow(WWindow* parent, const Point& position, const String& imageName);

    void draw(DrawContext& dc) override;
};

class WHorizTileWindow : public WTileWindow {
public:
    // At the position, the given width and the image's height; each cap is
    // capSize pixels of the image's left and right ends.
    WHorizTileWindow(WWindow* parent, const Point& position, int32_t width, int32_t capSize,
                     const String& imageName);

    // Left cap, as many whole middles as fit before the right cap, the start
    // of one more middle for what remains, the right cap at the end. A bar
    // shorter than its caps draws them overlapping.
    void draw(DrawContext& dc) override;

    int32_t capSize() const { return capSize_; }

private:
    int32_t capSize_;
};

class WVertTileWindow : public WTileWindow {
public:
    // The image's width and the given height; caps at the top and bottom.
    WVertTileWindow(WWindow* parent, const Point& position, int32_t height, int32_t capSize,
                    const String& imageName);

    void draw(DrawContext& dc) override;

    int32_t capSize() const { return capSize_; }

private:
    int32_t capSize_;
};
