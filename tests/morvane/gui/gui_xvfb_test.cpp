// GUI scenarios as a person sees them: drawn into the program's window on
// a virtual X server and compared with X's own dump of the window (see
// gui_xvfb_util.h). Fails, naming the package, where Xvfb or xwd is not
// installed.
#include <gtest/gtest.h>

#include <SDL.h>

#include "tests/morvane/display/display_test_util.h"
#include "tests/morvane/gui/gui_kit.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "morvane/display/cursor.h"
#include "morvane/gui/text_format.h"

namespace {

using gui_xvfb::motionEvent;

TEST(GuiXvfb, Scenarios) { gui_xvfb::runScenarios(); }

// The style's five frames, captions in every justification and a page of
// marked-up text in the generated fonts, drawn through a draw context into
// the window. X's dump must equal the screen image, and the same picture
// drawn in memory from plain fills and single glyph copies.
TEST_F(GuiXvfbClient, StyleFramesCaptionsAndMarkedUpText) {
    RefPtr<DefaultStyle> style = generatedStyle();
    const Color background{70, 40, 30, 255};
    const Rect screenRect{0, 0, gui_xvfb::width, gui_xvfb::height};
    RefPtr<Image32> expected(Image32::create(gui_xvfb::width, gui_xvfb::height));
    RectList all;
    all.add(screenRect);
    DrawContext want(expected.get(), all, Point{0, 0});
    Image* screen = display->screenImage();
    std::unique_ptr<DrawContext> dc(display->newDrawContext(screen, all, Point{0, 0}));

    display->lockScreen();
    dc->rect(screenRect, background, true, nullptr);
    want.rect(screenRect, background, true, nullptr);

    // Frames along the top, filled and hollow.
    int32_t x = 20;
    for (const gui_test::PainterCase& c : gui_test::painterCases()) {
        for (bool fill : {true, false}) {
            const Rect r{x, 20, x + 64, 70};
            (style.get()->*c.paint)(*dc, r, fill);
            gui_test::paintFrameModel(want, *style, c, r, fill);
            x += 76;
        }
    }

    // Captions: one line in each justification, then wrapped ones.
    Font* font = style->normalFont;
    const Vec3 ink = style->buttonText;
    Size size;
    const int32_t fh = font->height();
    int32_t y = 90;
    const char* caption = "Fire at ~will: 12 rounds";
    const int32_t tw = font->textSize(&size, caption)->width;
    for (int32_t j : {0, 1, 2}) {
        const Rect r{20, y, 380, y + 24};
        style->drawField(*dc, r, true);
        style->drawText(*dc, font, ink, r, caption, j, j == 2);
        (style.get()->*gui_test::painterCases()[0].paint)(want, r, true);
        font->setColor(ink);
        const int32_t cx = j == 0 ? 20 : j == 1 ? 380 - tw : 20 + (360 - tw) / 2;
        const int32_t cy = y + (24 - fh) / 2;
        want.drawText(Point{cx, cy}, font, caption, nullptr);
        if (j == 2) want.line(Point{cx, cy + fh}, Point{cx + tw, cy + fh}, guiColor(ink), nullptr);
        y += 30;
    }
    Font* console = style->consoleFont;
    const char* lines[] = {"Squad orders: hold ", "position "};
    // Wide enough for the first three words and their blanks only.
    const int32_t wrapWidth = console->textSize(&size, lines[0])->width;
    for (int32_t j : {3, 4, 5}) {
        const Rect r{20, y, 20 + wrapWidth, y + 40};
        style->drawText(*dc, console, ink, r, "Squad orders: hold position", j, false);
        console->setColor(ink);
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t lw = console->textSize(&size, lines[k])->width;
            const int32_t lx = j == 3 ? 20 : j == 4 ? 20 + wrapWidth - lw : 20 + (wrapWidth - lw) / 2;
            want.drawText(Point{lx, y + k * (console->height() + console->height() / 4)}, console, lines[k],
                          nullptr);
        }
        y += 50;
    }

    // A page of marked-up text in a clipped window, scrolled a little.
    TextFormat page;
    page.setFont(style->consoleFont);
    page.wrapWidth = 360;
    page.defaultColor = guiColor(style->windowText);
    page.clear();
    const std::string text = gui_data::helpText(6);
    page.addText(text.c_str(), uint32_t(text.size()));
    const Rect pageRect{420, 90, 780, 580};
    style->drawField(*dc, Rect{416, 86, 784, 584}, true);
    gui_test::paintFrameModel(want, *style, gui_test::painterCases()[0], Rect{416, 86, 784, 584}, true);
    RectList pageClip;
    pageClip.add(Rect{0, 0, pageRect.width(), pageRect.height()});
    std::unique_ptr<DrawContext> pageDc(
        display->newDrawContext(screen, pageClip, Point{pageRect.left, pageRect.top}));
    page.drawScrolled(*pageDc, Point{0, 0}, 30, pageRect.height());
    display->unlockScreen();

    // The same page as single glyphs and pictures, replayed in memory.
    gui_test::RecordingContext record;
    page.drawScrolled(record, Point{0, 0}, 30, pageRect.height());
    EXPECT_GT(record.glyphs.size(), 1000u);
    EXPECT_GE(record.pictures.size(), 3u);
    DrawContext wantPage(expected.get(), pageClip, Point{pageRect.left, pageRect.top});
    for (const gui_test::RecordingContext::Glyph& g : record.glyphs) {
        style->consoleFont->setColor(g.tint);
        wantPage.drawText(g.at, style->consoleFont, g.text.c_str(), nullptr);
    }
    RefPtr<Image> icon(imageFormatManager.loadImage("gui/misc/file.zar"));
    ASSERT_TRUE(icon);
    for (const gui_test::RecordingContext::Picture& p : record.pictures)
        wantPage.copyFrom(icon.get(), p.at, nullptr, nullptr);

    presentAll();
    xvfb::Dump shown;
    ASSERT_NO_FATAL_FAILURE(dump(&shown, "style"));
    EXPECT_EQ(mismatches(shown, screen, "against the screen image"), 0);
    EXPECT_EQ(mismatches(shown, expected.get(), "against the picture drawn in memory"), 0);
    // And the picture is not empty: the frames' colours and some ink show.
    EXPECT_EQ(shown.rgb[size_t(45) * gui_xvfb::width + 50], guiColor(style->windowFill).word() & 0xFFFFFF);
    EXPECT_EQ(shown.rgb[size_t(20) * gui_xvfb::width + 20], guiColor(style->panelShadow).word() & 0xFFFFFF);
}

// A panel of the window-tree scenario: a plain fill (or an outline when
// transparent) that comes to the front when pressed, can be dragged while
// it holds the mouse, can open a modal dialog on "M" and closes on Escape.
class Panel : public WWindow {
public:
    Panel(WWindow* parent, const Rect& r, const Color& c) : WWindow(parent, r), fill(c) {}
    void draw(DrawContext& dc) override { dc.rect(Rect{0, 0, width(), height()}, fill, !transparent, nullptr); }
    bool isTransparent() override { return transparent; }
    // Presses a panel does not use climb to its parent.
    bool onMousePress(const Point& p, uint8_t, uint16_t) override {
        if (raises) bringToFront();
        if (drags && parent()->captureMouse(this, false)) {
            grab = p;
            dragging = true;
        }
        return raises || drags;
    }
    bool onMouseMove(const Point& p, uint16_t) override {
        if (dragging) moveBy(Point{p.x - grab.x, p.y - grab.y});
        return dragging;
    }
    bool onMouseRelease(const Point&, uint8_t, uint16_t) override {
        if (!dragging) return false;
        dragging = false;
        parent()->releaseMouse(this);
        return true;
    }
    bool onKeyPress(uint8_t key, uint8_t, uint16_t) override {
        if (opensDialog && key == 'M') {
            Panel* dialog = new Panel(parent(), Rect{250, 180, 550, 400}, Color{40, 40, 160, 255});
            dialog->closesOnEscape = true;
            new Panel(dialog, Rect{20, 20, 280, 60}, Color{200, 200, 80, 255});
            opened = dialog;
            dialog->doModal();
            return true;
        }
        if (closesOnEscape && key == 11) {
            close(closeCancel);
            return true;
        }
        return false;
    }

    Color fill;
    bool transparent = false, raises = false, drags = false, dragging = false;
    bool opensDialog = false, closesOnEscape = false;
    Point grab;
    WWindow* opened = nullptr;
};

// A tree of panels in the real window driven by synthetic SDL input: a
// click brings a panel to the front, a press-drag-release moves one that
// captures the mouse, "M" opens a modal dialog and Escape closes it. After
// each step X's dump equals the manager's back buffer and the windows and
// software cursor painted in memory with plain fills in tree order.
TEST_F(GuiXvfbClient, WindowTreeInputAndModalDialog) {
    ASSERT_TRUE(styleManager.createDefaultStyle(String()));
    Style* style = styleManager.findStyle(String());
    gui_test::TestApplication app;
    auto* manager = new WWindowManager(&app, nullptr);
    app.windowManager = manager;
    ASSERT_TRUE(manager->openDisplay(display));
    manager->setCursorMode("software");
    const platform::HWND window = static_cast<DD7Display*>(display)->window().handle();

    Panel* back = new Panel(manager, Rect{0, 0, 800, 600}, Color{60, 30, 20, 255});
    back->opensDialog = true;
    Panel* a = new Panel(manager, Rect{60, 60, 260, 220}, Color{0, 0, 200, 255});
    a->raises = true;
    Panel* b = new Panel(manager, Rect{180, 140, 380, 300}, Color{0, 200, 0, 255});
    b->raises = true;
    Panel* outline = new Panel(manager, Rect{120, 100, 330, 260}, Color{255, 255, 255, 255});
    outline->transparent = true;
    outline->inputFlags = WWindow::mouseTransparent;
    Panel* drag = new Panel(manager, Rect{480, 60, 600, 140}, Color{200, 120, 0, 255});
    drag->drags = true;
    new Panel(drag, Rect{10, 10, 50, 40}, Color{250, 250, 250, 255});
    Panel* busy = new Panel(manager, Rect{560, 380, 760, 560}, Color{120, 0, 120, 255});
    busy->setCursor(style->waitCursor);

    // The picture in memory: every window in tree order, clipped to its
    // ancestors, then the software cursor.
    auto model = [&] {
        RefPtr<Image32> want(Image32::create(gui_xvfb::width, gui_xvfb::height));
        RectList all;
        all.add(Rect{0, 0, gui_xvfb::width, gui_xvfb::height});
        DrawContext dc(want.get(), all, Point{0, 0});
        std::function<void(WWindow*, const Point&, const Rect&)> paint = [&](WWindow* w, const Point& origin,
                                                                              const Rect& clip) {
            for (WWindow* c = w->firstChild(); c; c = c->nextSibling()) {
                auto* panel = static_cast<Panel*>(c);
                const Rect r = c->rect().offsetBy(origin.x, origin.y);
                const Rect inside = r.intersection(clip);
                if (inside.isEmpty() || !c->isVisible()) continue;
                dc.rect(r, panel->fill, !panel->transparent, &inside);
                paint(c, Point{r.left, r.top}, inside);
            }
        };
        paint(manager, Point{0, 0}, Rect{0, 0, gui_xvfb::width, gui_xvfb::height});
        if (Cursor* c = manager->currentCursor())
            dc.copyFrom(c->image(), Point{manager->mousePosition().x - c->hotSpot().x,
                                          manager->mousePosition().y - c->hotSpot().y},
                        nullptr, nullptr);
        return want;
    };
    auto check = [&](const std::string& step) {
        SCOPED_TRACE(step);
        xvfb::Dump shown;
        ASSERT_NO_FATAL_FAILURE(dump(&shown, step));
        EXPECT_EQ(mismatches(shown, display->screenImage(), "against the back buffer"), 0);
        RefPtr<Image32> want = model();
        EXPECT_EQ(mismatches(shown, want.get(), "against the windows painted in memory"), 0);
    };
    // Frames with time for X to show them.
    auto frames = [&](int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            app.then([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    };
    // X's dump of the window can take the focus from it for a moment, and an
    // inactive window drops its input: each step gives the focus back first.
    auto push = [&](std::initializer_list<SDL_Event> events) {
        std::vector<SDL_Event> all{dtest::windowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED)};
        all.insert(all.end(), events.begin(), events.end());
        app.then([all] {
            for (SDL_Event e : all) SDL_PushEvent(&e);
        });
    };

    push({motionEvent(window, 300, 450, false)});
    frames(6);
    app.runScript();
    check("first frame");

    // A click on the part of a that b covers brings a to the front.
    push({motionEvent(window, 100, 100, false), dtest::buttonEvent(window, true, SDL_BUTTON_LEFT, 1, 100, 100),
          dtest::buttonEvent(window, false, SDL_BUTTON_LEFT, 1, 100, 100)});
    frames(4);
    app.runScript();
    EXPECT_EQ(manager->lastChild(), a);
    check("raised");

    // Press on the drag panel, drag it by (-200, +120) beyond itself, release.
    push({motionEvent(window, 500, 80, false), dtest::buttonEvent(window, true, SDL_BUTTON_LEFT, 1, 500, 80)});
    frames(2);
    for (int32_t k = 1; k <= 4; ++k) {
        push({motionEvent(window, 500 - 50 * k, 80 + 30 * k, true)});
        frames(1);
    }
    push({dtest::buttonEvent(window, false, SDL_BUTTON_LEFT, 1, 300, 200)});
    frames(4);
    app.runScript();
    EXPECT_EQ(drag->rect(), (Rect{280, 180, 400, 260}));
    EXPECT_FALSE(manager->stateFlags() & WWindow::holdsCapture);
    check("dragged");

    // "M" opens a modal dialog; inside its loop the dialog is shown and
    // checked, and Escape closes it.
    push({dtest::keyEvent(window, true, SDL_SCANCODE_M, SDLK_m), dtest::keyEvent(window, false, SDL_SCANCODE_M, SDLK_m)});
    frames(5);
    app.then([&] {
        EXPECT_NE(manager->currentModal(), nullptr);
        check("dialog open");
    });
    push({dtest::keyEvent(window, true, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE),
          dtest::keyEvent(window, false, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)});
    frames(5);
    app.runScript();
    ASSERT_NE(back->opened, nullptr);
    EXPECT_EQ(manager->currentModal(), nullptr);
    EXPECT_FALSE(app.quitRequested());
    check("dialog closed");

    // The mouse over the panel with its own cursor shows that cursor.
    push({motionEvent(window, 650, 470, false)});
    frames(4);
    app.runScript();
    EXPECT_EQ(manager->currentCursor(), style->waitCursor);
    check("own cursor");

    delete manager;
    app.windowManager = nullptr;
    styleManager.removeStyle(style);
}

}  // namespace
