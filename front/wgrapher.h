#pragma once
// The plot window: a developer's test bench with two uses. It draws a
// source of uniform numbers (the game's two generators, or the processor's
// counter) through one of the distributions the rules use, as a curve or a
// scatter; and it exercises the rectangle list the renderer's dirty regions
// are built on: a drag adds a rectangle (with Alt it cuts one out), space
// adds the next rectangle of "test.txt".
//
// It is no game state: it keeps generators of its own, uses the C library's
// maths and shuffle, and nothing it computes reaches the World. The
// developer key F12 on the menus shows it over the current menu screen,
// which its close request uncovers again.
#include <cstdint>
#include <vector>

#include "morvane/core/geometry.h"
#include "morvane/core/rect.h"
#include "morvane/core/rect_list.h"
#include "morvane/core/refcount.h"
#include "morvane/gui/wwindow.h"
#include "morvane/image/image_32.h"

class TIStream;
class WButton;

// Reads "Rect( x0, y0, x1, y1 )" records until the end of the stream or the
// first record that does not match; blanks between tokens are skipped and
// integers are decimal within 32 bits. Only records read in full are
// appended; answers how many were.
int32_t readRectRecords(TIStream& in, std::vector<Rect>& records);

class WGrapher : public WWindow {
public:
    static constexpr int32_t sourceCount = 4, functionCount = 11, plotCount = 3;
    static constexpr int32_t pointsPerFrame = 1000;
    // The captions of the modes, in mode order.
    static const char* const sourceCaptions[sourceCount];
    static const char* const functionCaptions[functionCount];
    static const char* const plotCaptions[plotCount];

    // Five buttons at the top left, the plot image of the window's size and
    // the records of "test.txt", shuffled.
    WGrapher(WWindow* parent, const Rect& rect);
    ~WGrapher() override;

    // One frame's points, the image, the rectangle list and a drag's outline;
    // then the window asks to be drawn again.
    void draw(DrawContext& dc) override;
    // Over a menu screen: closes, uncovering the screen. As the menu
    // manager's own screen: a new main menu, which closes this one.
    void requestClose(int32_t code) override;
    // Left button: starts a drag at the point rounded down to multiples of
    // 8; every press is consumed.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    // Left button during a drag: adds the dragged rectangle, or with Alt
    // (0x40) subtracts it.
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;
    // Space: the next record, shifted by −1000 on each coordinate, is added;
    // Escape closes like the Close button.
    bool onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;
    // A plot image of the new size, then Reset.
    void onResized() override;

    // The generators back at 0, the sweep over the window's width, the
    // captions, and the image cleared to its quadrants, axes and unit square.
    void reset();
    // Plots one point at the sweep value and advances it; past the maximum
    // after a frame's points the next sweep starts a tenth of a step later.
    void plotPoint();
    void plotFrame();

    // The three parts of a point, exposed for the tests and the benchmark.
    float source(float a);
    float function(float a);
    // The ramp colour of c, moved toward white by the plot mode's share.
    Vec3 rampColour(float c) const;

    // The button presses.
    void nextSource(Event* event = nullptr);
    void nextFunction(Event* event = nullptr);
    void nextPlot(Event* event = nullptr);
    void zoomIn(Event* event = nullptr);
    void zoomOut(Event* event = nullptr);

    // The Gaussian's stored pair and alternation are program-wide; back to
    // none (tests).
    static void resetGaussian();

    Image32* image() const { return image_.get(); }
    float t() const { return t_; }
    float tMaximum() const { return tMax_; }
    float tStart() const { return tStart_; }
    float tStep() const { return tStep_; }
    float xScale() const { return xScale_; }
    float yScale() const { return yScale_; }
    Point origin() const { return Point{originX_, originY_}; }
    Random& random() { return random_; }
    int32_t sourceMode() const { return sourceMode_; }
    int32_t functionMode() const { return functionMode_; }
    int32_t plotMode() const { return plotMode_; }
    WButton* modeButton(int32_t i) const { return modeButtons_[i]; }
    WButton* closeButton() const { return closeButton_; }
    const std::vector<Rect>& records() const { return records_; }
    int32_t recordIndex() const { return recordIndex_; }
    const RectList& rects() const { return rects_; }
    Point dragStart() const { return dragStart_; }

    void setModes(int32_t source, int32_t function, int32_t plot);

private:
    float gaussian(float a);

    RefPtr<Image32> image_;
    float t_ = 0.0f;
    float tMax_ = 0.0f;
    float tStart_ = 0.0f;
    float tStep_ = 0.0f;
    float xScale_ = 200.0f;
    float yScale_ = -200.0f;
    int32_t originX_ = 0;
    int32_t originY_ = 0;
    Random random_;
    SubtractiveRandom subtractive_;
    int32_t sourceMode_ = 0;
    int32_t functionMode_ = 0;
    int32_t plotMode_ = 0;
    WButton* modeButtons_[3] = {};
    WButton* closeButton_ = nullptr;
    void closePressed(Event* event);
    std::vector<Rect> records_;
    int32_t recordIndex_ = 0;
    Point dragStart_{0, 0};
    RectList rects_;
};

// The menus' F12 opener (installed as the developer key's by
// installFrontHooks): a plot window of the menu screens' size over the menu
// manager's screen, or over the screen that offered the key from its own
// loop (the multiplayer list, the lobby); nothing without the menus.
WWindow* openGrapher(WWindow* host);
