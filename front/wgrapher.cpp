/*
 * Sweeps a value t across the window's width, passes it through a number source and a function,
 * and plots the results as coloured points on an image that keeps them from frame to frame. Each
 * draw() adds a batch of points, copies the image, lays the rectangle list over it and asks for
 * the next draw, so the plot runs by itself. Mode and zoom buttons change a setting and go through
 * reset(), which recomputes the sweep and clears the image. The mouse and the space key edit only
 * the rectangle list, which is drawn over the image and never into it.
 */
#include "front/wgrapher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "front/menu_state.h"
#include "front/main_menu.h"
#include "play/gui/developer_keys.h"
#include "morvane/display/draw_context.h"
#include "morvane/event/key_codes.h"
#include "morvane/file/file.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/text_stream.h"
#include "morvane/gui/wbutton.h"
#include "morvane/image/image.h"
#include "morvane/style/style_manager.h"
#include "morvane/time/profile.h"

namespace {

constexpr float pi = 3.14159265358979323846f;
constexpr uint16_t altModifier = 0x40;

// The Gaussian's second value, kept between calls program-wide.
struct GaussianPair {
    bool haveSecond = false;
    float second = 0.0f;
};
// Shared by every plot window. reset() leaves it alone; only gaussian() and resetGaussian() change
// it.
GaussianPair gaussianPair;

// Blanks skipped, then exactly this character.
bool expect(TIStream& in, char wanted) {
    // The blanks are skipped by the stream's skipWs flag, which readRectRecords sets before any
    // token is read.
    char c = 0;
    in >> c;
    return !in.fail() && c == wanted;
}

// On failure r may be partly filled, so the caller must use it only when this returns true.
bool readRect(TIStream& in, Rect& r) {
    for (const char* p = "Rect"; *p; ++p)
        if (!expect(in, *p)) return false;
    if (!expect(in, '(')) return false;
    int32_t* fields[4] = {&r.left, &r.top, &r.right, &r.bottom};
    for (int32_t i = 0; i < 4; ++i) {
        if (i > 0 && !expect(in, ',')) return false;
        in >> *fields[i];
        if (in.fail()) return false;
    }
    return expect(in, ')');
}

// a − 1000, held at the bottom of the range.
int32_t shifted(int32_t a) { return a < INT32_MIN + 1000 ? INT32_MIN : a - 1000; }

// Clearing the low three bits rounds down for negative values too: 13 gives 8 and -3 gives -8.
int32_t roundDown8(int32_t v) { return v & ~7; }

Vec3 toward(const Vec3& c, const Vec3& target, float share) { return c + (target - c) * share; }

}  // namespace

int32_t readRectRecords(TIStream& in, std::vector<Rect>& records) {
    // The stream belongs to the caller, so its flags are put back at the end. The loop leaves by
    // break, not return, to reach that line.
    const uint32_t savedFlags = in.flags();
    in.setFlags(Stream::skipWs | Stream::dec);
    int32_t count = 0;
    while (!in.fail()) {
        in.skipWhitespace();
        if (in.eof() || in.fail()) break;
        Rect r;
        // A record that breaks off half way is dropped and ends the reading; the ones before it
        // stay in the list.
        if (!readRect(in, r)) break;
        records.push_back(r);
        ++count;
    }
    in.setFlags(savedFlags);
    return count;
}

const char* const WGrapher::sourceCaptions[sourceCount] = {"None", "Random::unit()", "Random32::unit()", "Clock"};
const char* const WGrapher::functionCaptions[functionCount] = {
    "None",
    "Cauchy(T) = tan( T[-pi/2, +pi/2] )",
    "Exp(T) = -ln( T )",
    "Normal(T,U) = sqrt( 2 ln(T) ) x cos( pi x U )",
    "Clamped Normal(T,U) = Normal(T,U) [0,1]",
    "Gaussian",
    "Sqr(T) = T x T",
    "Cube(T) = T x T x T",
    "Pow(T) = T ^ T",
    "Cos(T) = cos(T)",
    "Sqrt(T) = T ^ 1/2",
};
const char* const WGrapher::plotCaptions[plotCount] = {"x = t; y = f(t)", "x = f(t); y = f(t)",
                                                       "x = f(t); y = f(1-t)"};

WGrapher::WGrapher(WWindow* parent, const Rect& rect) : WWindow(parent, rect) {
    const uint32_t seconds = uint32_t(std::time(nullptr));
    random_.setSeed(seconds * 214013u + 2531011u);
    subtractive_.seed(int32_t(seconds));
    modeButtons_[0] = new WButton(this, Rect{5, 5, 305, 23}, makeCallback(this, &WGrapher::nextSource),
                                  String(sourceCaptions[0]));
    modeButtons_[1] = new WButton(this, Rect{5, 25, 305, 43}, makeCallback(this, &WGrapher::nextFunction),
                                  String(functionCaptions[0]));
    modeButtons_[2] = new WButton(this, Rect{5, 45, 305, 63}, makeCallback(this, &WGrapher::nextPlot),
                                  String(plotCaptions[0]));
    new WButton(this, Rect{5, 65, 105, 83}, makeCallback(this, &WGrapher::zoomIn), String("Zoom In"));
    new WButton(this, Rect{5, 85, 105, 103}, makeCallback(this, &WGrapher::zoomOut), String("Zoom Out"));
    // The way back to the menus; Escape does the same.
    closeButton_ = new WButton(this, Rect{5, 105, 105, 123}, makeCallback(this, &WGrapher::closePressed), String("Close"));
    // Pixels per unit. The y scale is negative because screen rows count downward: the value 1 is
    // plotted 200 pixels above the origin.
    xScale_ = 200.0f;
    yScale_ = -200.0f;
    sourceMode_ = functionMode_ = plotMode_ = 0;
    recordIndex_ = 0;
    // Makes the image and runs reset(), which divides by the scales and indexes the captions by
    // the modes, so those are set first.
    onResized();

    // Without the file the list stays empty, and the space key then adds nothing.
    if (File* file = fileManager.open(String("test.txt"), 1)) {
        TIStream in(file, Stream::Attach::adopt);
        readRectRecords(in, records_);
    }
    // Developer state, never game state: the C library's generator.
    for (size_t p = 1; p < records_.size(); ++p)
        std::swap(records_[p], records_[size_t(std::rand()) % (p + 1)]);
}

WGrapher::~WGrapher() = default;

void WGrapher::resetGaussian() { gaussianPair = GaussianPair(); }

// The modes index the caption arrays in reset() and are not checked here, so the caller must keep
// each below its count.
void WGrapher::setModes(int32_t source, int32_t function, int32_t plot) {
    sourceMode_ = source;
    functionMode_ = function;
    plotMode_ = plot;
    reset();
}

void WGrapher::nextSource(Event*) {
    sourceMode_ = sourceMode_ + 1 >= sourceCount ? 0 : sourceMode_ + 1;
    reset();
}

void WGrapher::nextFunction(Event*) {
    functionMode_ = functionMode_ + 1 >= functionCount ? 0 : functionMode_ + 1;
    reset();
}

void WGrapher::nextPlot(Event*) {
    plotMode_ = plotMode_ + 1 >= plotCount ? 0 : plotMode_ + 1;
    reset();
}

// Both scales change by the same factor, which keeps their signs and the plot's proportions.
// Zooming out undoes it: 200 to 300 and back to 200, within rounding.
void WGrapher::zoomIn(Event*) {
    xScale_ *= 1.5f;
    yScale_ *= 1.5f;
    reset();
}

void WGrapher::zoomOut(Event*) {
    xScale_ *= 2.0f / 3.0f;
    yScale_ *= 2.0f / 3.0f;
    reset();
}

void WGrapher::onResized() {
    // The masked 32-bit image whose words also carry alpha: it fills and copies by words.
    image_.reset(Image32::create(Size{width(), height()}));
    reset();
}

void WGrapher::reset() {
    // Fixed seeds make a plot with the same modes repeat the same generator numbers after each
    // reset; the clock source does not repeat.
    random_.setSeed(0);
    subtractive_.seed(0);
    const int32_t w = width(), h = height();
    originX_ = w / 2;
    originY_ = h / 2;
    // One step of t is one pixel column. A width of 800 at scale 200 gives -2 to 2 in steps of
    // 0.005. For an odd width the right half is the larger by one pixel, hence w - w / 2. A width
    // of 0 would divide by zero, so its step is 0.
    tStart_ = -float(w / 2) / xScale_;
    tMax_ = float(w - w / 2) / xScale_;
    tStep_ = w > 0 ? (tMax_ - tStart_) / float(w) : 0.0f;
    t_ = tStart_;
    if (modeButtons_[0]) modeButtons_[0]->setCaption(String(sourceCaptions[sourceMode_]));
    if (modeButtons_[1]) modeButtons_[1]->setCaption(String(functionCaptions[functionMode_]));
    if (modeButtons_[2]) modeButtons_[2]->setCaption(String(plotCaptions[plotMode_]));
    if (!image_) return;
    Image& image = *image_;
    PixelAccess access(&image);
    if (!access) return;
    const Vec3 white{1, 1, 1};
    image.rect(Rect{0, 0, originX_, originY_}, guiColor(Vec3{1, 0, 0} * 0.05f), true, nullptr);
    image.rect(Rect{originX_, 0, w, originY_}, guiColor(Vec3{0, 1, 0} * 0.05f), true, nullptr);
    image.rect(Rect{originX_, originY_, w, h}, guiColor(Vec3{0, 0, 1} * 0.05f), true, nullptr);
    image.rect(Rect{0, originY_, originX_, h}, guiColor(white * 0.05f), true, nullptr);
    const Color blue = guiColor(Vec3{0, 0, 1});
    image.line(Point{0, originY_}, Point{w, originY_}, blue, nullptr);
    image.line(Point{originX_, 0}, Point{originX_, h}, blue, nullptr);
    // The square covers -1 to 1 on both axes. As sy is negative, originY_ + sy is the top: with
    // the origin at 400, 300 and scale 200 the corners are 200, 100 and 600, 500.
    const int32_t sx = truncToInt(xScale_), sy = truncToInt(yScale_);
    image.rect(Rect{originX_ - sx, originY_ + sy, originX_ + sx, originY_ - sy}, guiColor(Vec3{0, 1, 1}), false,
               nullptr);
}

// Mode 0 hands back the argument, so the function is drawn as a curve over t. The other modes
// ignore it and take a new number at each call, which gives a scatter.
float WGrapher::source(float a) {
    switch (sourceMode_) {
        case 1: return float(random_.draw()) * Random::factor;
        case 2: return subtractive_.next(0.0f, 1.0f);
        // The last four decimal digits of the counter become a fraction: 12345678 gives 0.5678.
        // The result stays below 1.
        case 3: return float(readTimestampCounter() % 10000) * 0.0001f;
        default: return a;
    }
}

// The polar method: a point inside the unit circle yields two normal values, one returned now and
// one kept for the next call, which then ignores its argument.
float WGrapher::gaussian(float a) {
    if (gaussianPair.haveSecond) {
        gaussianPair.haveSecond = false;
        return gaussianPair.second;
    }
    // The limit matters with source mode 0, where each try gives the same point: a = 1 gives x = y
    // = 1 and s = 2 every time, and an unlimited loop would never end. After five failures the
    // answer is 0.
    for (int32_t tries = 0; tries < 5; ++tries) {
        const float x = 2.0f * source(a) - 1.0f;
        const float y = 2.0f * source(a) - 1.0f;
        const float s = x * x + y * y;
        // Above 1 the logarithm is positive and the root would be of a negative number; at 0 the
        // logarithm has no finite value.
        if (s >= 1.0f || s == 0.0f) continue;
        const float f = std::sqrt(-2.0f * std::log(s) / s);
        gaussianPair.second = y * f;
        gaussianPair.haveSecond = true;
        return x * f;
    }
    return 0.0f;
}

// Every source() call may draw a new number, so cases that need one number twice keep it in a
// local, and those with two locals fix the order of the draws.
float WGrapher::function(float a) {
    switch (functionMode_) {
        // Stretches 0 to 1 over -pi/2 to pi/2: 0.5 gives 0 and 0.75 gives 1.
        case 1: return std::tan(pi * source(a) - pi / 2.0f);
        case 2: return -std::log(source(a));
        case 3:
        case 4: {
            const float t = source(a);
            const float u = source(a);
            const float n = std::sqrt(-2.0f * std::log(t)) * std::cos(pi * u);
            if (functionMode_ == 3) return n;
            // Maps -4 to 4 onto 0 to 1, with 0 at 0.5; values further out are held at the ends.
            return std::clamp(n / 8.0f + 0.5f, 0.0f, 1.0f);
        }
        case 5: return gaussian(a);
        case 6: {
            const float t = source(a);
            return t * t;
        }
        case 7: {
            const float t = source(a);
            return t * t * t;
        }
        case 8: {
            const float t = source(a);
            const float u = source(a);
            // With source mode 0 both are the argument, giving a to the power a; with the others,
            // base and exponent are separate draws.
            return std::pow(u, t);
        }
        case 9: return std::cos(source(a));
        case 10: return std::sqrt(source(a));
        default: return source(a);
    }
}

// The limits are tested from the highest down, so the first match decides. In plot mode 0 a value
// of 0.95 has c = 0.9 and is green, lightened to 0.75, 1, 0.75.
Vec3 WGrapher::rampColour(float c) const {
    Vec3 colour;
    if (c > 1.0f)
        colour = Vec3{1, 1, 1};
    else if (c > 0.99f)
        colour = Vec3{1, 1, 0};
    else if (c > 0.89f)
        colour = Vec3{0, 1, 0};
    else if (c > 0.667f)
        colour = Vec3{1, 0, 0};
    else
        colour = Vec3{0, 1, 1};
    return toward(colour, Vec3{1, 1, 1}, plotMode_ == 0 ? 0.75f : 0.9f);
}

void WGrapher::plotPoint() {
    float x = 0.0f, y = 0.0f, c = 0.0f;
    if (plotMode_ == 0) {
        x = t_;
        y = function(t_);
        // Twice the distance from 0.5, so values from 0 to 1 give at most 1, and white marks those
        // outside.
        c = 2.0f * std::fabs(y - 0.5f);
    } else {
        x = function(t_);
        y = function(plotMode_ == 1 ? t_ : 1.0f - t_);
        // Twice the distance from the point 0.5, 0.5: c = 1 is the circle that just fits the
        // square from 0 to 1, and the corner 0, 0 gives about 1.41.
        c = 2.0f * std::sqrt((x - 0.5f) * (x - 0.5f) + (y - 0.5f) * (y - 0.5f));
    }
    if (image_) {
        // With the origin at 400, 300 and scales 200 and -200, the point 0.5, 0.5 lands on pixel
        // 500, 200.
        const Point p{truncToInt(float(originX_) + xScale_ * x), truncToInt(float(originY_) + yScale_ * y)};
        image_->putPixel(p, guiColor(rampColour(c)), nullptr);
    }
    t_ += tStep_;
}

void WGrapher::plotFrame() {
    {
        // One access serves the whole batch, and the block ends it before draw() copies the image.
        PixelAccess access(image_.get());
        for (int32_t i = 0; i < pointsPerFrame; ++i) plotPoint();
    }
    // Tested once per batch, so t can run past the maximum: at 0.005 a step, 1000 points go from
    // -2 to about 3.
    if (t_ > tMax_) {
        const float leftEdge = -float(originX_) / xScale_;
        // Each sweep starts a tenth of a step further on, so its points fall between the earlier
        // ones. Once the start has drifted more than a full step from the left edge, it returns
        // there and the cycle begins again.
        if (tStep_ < tStart_ - leftEdge) tStart_ = leftEdge;
        tStart_ += 0.1f * tStep_;
        t_ = tStart_;
    }
}

void WGrapher::draw(DrawContext& dc) {
    plotFrame();
    if (image_) dc.copyFrom(image_.get(), Point{0, 0}, nullptr, nullptr);
    const Color halfBlue = guiColor(Vec3{0, 0, 0.5f});
    const Color blue = guiColor(Vec3{0, 0, 1});
    for (const Rect& r : rects_) {
        dc.rect(r, halfBlue, true, nullptr);
        dc.rect(r, blue, false, nullptr);
    }
    // The mouse capture doubles as the sign that a drag is on. The moving corner is rounded as in
    // onMouseRelease, so the outline shows the corners that will be used.
    if (holdsMouseCapture()) {
        const Point& p = mousePosition();
        dc.rect(Rect{dragStart_.x, dragStart_.y, roundDown8(p.x), roundDown8(p.y)}, guiColor(Vec3{0, 1, 1}), false,
                nullptr);
    }
    // Keeps the plot running: points are added only in draw(), so without this it would advance
    // only when something else caused a redraw.
    invalidate();
}

void WGrapher::requestClose(int32_t code) {
    if (!canClose()) return;
    // Over a screen it goes, and the screen it covered is there again as it
    // was; as the menu manager's own screen it leaves the main menu.
    if (menuManager && parent() == menuManager)
        new WMainMenu(menuManager);
    else
        close(code);
}

bool WGrapher::onMousePress(const Point& p, uint8_t button, uint16_t) {
    if (button == 1) {
        takeMouseCapture();
        dragStart_ = Point{roundDown8(p.x), roundDown8(p.y)};
    }
    return true;
}

bool WGrapher::onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) {
    // A release whose press did not start a drag here leaves the list alone. From 13, 21 to 30, 3
    // the corners round to 8, 16 and 24, 0, and the rectangle is 8, 0, 24, 16.
    if (button == 1 && holdsMouseCapture()) {
        const Point end{roundDown8(p.x), roundDown8(p.y)};
        // Dragged either way, the same rectangle.
        const Rect r{std::min(dragStart_.x, end.x), std::min(dragStart_.y, end.y), std::max(dragStart_.x, end.x),
                     std::max(dragStart_.y, end.y)};
        // Alt counts as it stands at the release, not at the press.
        if (modifiers & altModifier)
            rects_.subtract(r);
        else
            rects_.add(r);
        dropMouseCapture();
    }
    return WWindow::onMouseRelease(p, button, modifiers);
}

void WGrapher::closePressed(Event*) { requestClose(closeCancel); }

bool WGrapher::onKeyPress(uint8_t k, uint8_t character, uint16_t modifiers) {
    if (k == key::escape) {
        requestClose(closeCancel);
        return true;
    }
    if (k != key::space) return WWindow::onKeyPress(k, character, modifiers);
    if (records_.empty()) return true;
    const int32_t count = int32_t(records_.size());
    // The index is advanced after use and may equal the count; the next press then wraps to the
    // first record.
    if (recordIndex_ >= count)
        recordIndex_ = 0;
    else if (recordIndex_ < 0)
        recordIndex_ = count - 1;
    const Rect& r = records_[size_t(recordIndex_)];
    rects_.add(Rect{shifted(r.left), shifted(r.top), shifted(r.right), shifted(r.bottom)});
    ++recordIndex_;
    return true;
}

WWindow* openGrapher(WWindow* host) {
    if (!menuManager || !host) return nullptr;
    // Over the current screen, not in its place: a screen replaced would be
    // gone (the title with its state), and closing must give it back whole.
    // A screen running a loop of its own (the multiplayer list, the lobby)
    // offers the key itself: over that screen.
    WWindow* screen = host == menuManager ? menuManager->screen() : host;
    // With no current screen the menu manager itself becomes the parent, the case in which
    // requestClose opens a main menu.
    auto* grapher = new WGrapher(screen ? screen : host, Rect{0, 0, menuScreenWidth, menuScreenHeight});
    // Sends the keys to the plot window, so that Escape and space reach its onKeyPress.
    grapher->takeFocus();
    return grapher;
}
