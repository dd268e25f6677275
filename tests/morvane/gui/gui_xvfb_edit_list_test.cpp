// Edit boxes and a list box in a dialog as a person sees them, on a
// virtual X server with synthetic SDL input: typing, a shifted selection, copy and paste
// through the real clipboard, commits, the wheel, a click and a double
// click on rows. After each step X's dump must equal the back buffer, and
// the field, selection, caret and rows must equal pictures drawn in memory
// from the widgets' rectangles and the generated style's colours.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/morvane/gui/gui_kit.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "tests/morvane/gui/widget_kit.h"
#include "morvane/format/format_manager.h"
#include "morvane/gui/wdialog.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wscroll_bar.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"

namespace {

using gui_xvfb::motionEvent;
using gui_xvfb::Picture;
using gui_xvfb::Stage;
using gui_test::stdString;

// A box that remembers whether its last drawing showed the caret: the
// caret blinks on the real clock, so the check draws the phase X shows.
template <class Box>
class CaretWatched : public Box {
public:
    using Box::Box;
    void draw(DrawContext& dc) override {
        drawnCaret = this->isEditing() && (this->editFlags() & WEditBox::caretShown);
        Box::draw(dc);
    }
    bool drawnCaret = false;
};

// The keys that type the text (lower-case letters, digits and spaces).
std::vector<SDL_Scancode> scancodesOf(const std::string& text) {
    std::vector<SDL_Scancode> out;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') out.push_back(SDL_Scancode(SDL_SCANCODE_A + (c - 'a')));
        if (c >= '1' && c <= '9') out.push_back(SDL_Scancode(SDL_SCANCODE_1 + (c - '1')));
        if (c == '0') out.push_back(SDL_SCANCODE_0);
        if (c == ' ') out.push_back(SDL_SCANCODE_SPACE);
    }
    return out;
}

TEST_F(GuiXvfbClient, EditBoxesAndListBox) {
    Stage stage(*this, display);
    Style* style = stage.style;
    Font* font = style->normalFont;
    gui_test::Recorder changes, selects, activates;

    auto* dialog = new WDialog(stage.manager, Rect{20, 20, 780, 580}, String("Squad set-up"));
    auto* edit = new CaretWatched<WEditBox>(dialog, Rect{20, 20, 320, 44}, String(), changes.callback());
    auto* ints = new CaretWatched<WIntBox>(dialog, Rect{20, 60, 120, 84}, 7, changes.callback());
    new WFloatBox(dialog, Rect{140, 60, 240, 84}, 2.5f, changes.callback());
    auto* list = new WListBox(dialog, Rect{20, 110, 320, 410});
    const char* const iconNames[3] = {"gui/misc/file", "gui/misc/folder", "gui/misc/device"};
    RefPtr<ImageZAR> icons[3];
    for (int i = 0; i < 3; ++i) {
        icons[i].reset(imageFormatManager.getImage(String(iconNames[i])));
        ASSERT_TRUE(icons[i]);
    }
    std::vector<WListItem*> rows;
    for (int i = 0; i < 50; ++i) {
        String text;
        text.format("Row %02d", i);
        rows.push_back(new WStdItem(Size{0, 20}, icons[i % 3].get(), text, selects.callback(), activates.callback()));
    }
    list->setItems(rows);
    ASSERT_TRUE(list->scrollBar()->isVisible());

    // Screen rectangles.
    const Rect editRect{40, 40, 340, 64}, intRect{40, 80, 140, 104};
    const int32_t listLeft = 40, listTop = 130, rowWidth = 300 - 12 - 2;

    auto textWidth = [&](const std::string& s) {
        Size size;
        font->textSize(&size, String(s.c_str()));
        return size.width;
    };
    // The field as the edit box's rules place it: the frame, the selection
    // fill, the text clipped to the text area, the caret in insert mode.
    auto fieldPicture = [&](WEditBox* box, const Rect& r, bool caret) {
        auto want = std::make_unique<Picture>();
        gui_test::paintFrameModel(want->dc, *style, gui_test::painterCases()[0], r, true);
        const std::string text = stdString(box->getText());
        if (box->caret() != box->anchor()) {
            const int32_t from = std::min(box->caret(), box->anchor()), to = std::max(box->caret(), box->anchor());
            const int32_t left = 2 + box->scrollX() + textWidth(text.substr(0, size_t(from)));
            const int32_t right = left + textWidth(text.substr(size_t(from), size_t(to - from)));
            want->dc.rect(Rect{r.left + std::max(left, 2), r.top + 2, r.left + std::min(right, r.width() - 2),
                               r.bottom - 2},
                          guiColor(style->selectionFill), true, nullptr);
        }
        font->setColor(style->windowText);
        DrawContext inside = want->clipped(Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2});
        inside.drawText(Point{r.left + 2 + box->scrollX(), r.top + (r.height() - font->height()) / 2}, font,
                        String(text.c_str()), nullptr);
        if (caret) {
            const int32_t x = r.left + textWidth(text.substr(0, size_t(box->caret()))) + box->scrollX() + 1;
            want->dc.rect(Rect{x, r.top + 2, x + 1, r.bottom - 2}, guiColor(style->windowText), true, nullptr);
        }
        return want;
    };
    // A row of the list at the scroll position: the list's fill, the icon
    // (tinted halfway to the selection colour when selected) and the text.
    auto rowArea = [&](int32_t index) {
        const int32_t top = listTop + index * 20 - list->scrollPosition();
        return Rect{listLeft, top, listLeft + rowWidth, top + 20};
    };
    auto paintRow = [&](Picture& want, int32_t index, bool selected) {
        const Rect r = rowArea(index);
        want.dc.rect(r, guiColor(style->windowFill), true, nullptr);
        ImageZAR* icon = icons[index % 3].get();
        icon->palette()->resetAdjustments();
        if (selected) icon->palette()->setBlend(style->consoleSelect, 0.5f);
        want.dc.copyFrom(icon, Point{r.left + 2, r.top + (20 - 16 - 2) / 2}, nullptr, nullptr);
        String text;
        text.format("Row %02d", index);
        font->setColor(selected ? style->consoleSelect : style->consoleGreen);
        want.dc.drawText(Point{r.left + 16 + 4 + 2, r.top + 1 + (18 - font->height()) / 2}, font, text, nullptr);
    };

    stage.push({motionEvent(stage.window, 600, 500, false)});
    stage.run();
    stage.check("first frame", fieldPicture(edit, editRect, false)->image.get(), editRect);

    // Click the field and type.
    stage.push({motionEvent(stage.window, 60, 52, false), stage.button(true, 60, 52), stage.button(false, 60, 52)});
    for (SDL_Scancode sc : scancodesOf("hello world")) stage.push(stage.strokes({sc}));
    stage.run();
    ASSERT_TRUE(edit->isEditing());
    EXPECT_EQ(stdString(edit->getText()), "hello world");
    EXPECT_EQ(edit->caret(), 11);
    stage.check("typed", fieldPicture(edit, editRect, edit->drawnCaret)->image.get(), editRect);

    // "world" selected with shift and the left arrow.
    std::vector<SDL_Event> select{stage.key(true, SDL_SCANCODE_LSHIFT)};
    for (int i = 0; i < 5; ++i)
        for (const SDL_Event& e : stage.strokes({SDL_SCANCODE_LEFT})) select.push_back(e);
    select.push_back(stage.key(false, SDL_SCANCODE_LSHIFT));
    stage.push(select);
    stage.run();
    EXPECT_EQ(edit->caret(), 6);
    EXPECT_EQ(edit->anchor(), 11);
    stage.check("selected", fieldPicture(edit, editRect, edit->drawnCaret)->image.get(), editRect);

    // Copied through the system's clipboard, pasted at the end, committed.
    stage.push({stage.key(true, SDL_SCANCODE_LCTRL), stage.key(true, SDL_SCANCODE_C),
                stage.key(false, SDL_SCANCODE_C), stage.key(false, SDL_SCANCODE_LCTRL)});
    stage.run();
    char* copied = SDL_GetClipboardText();
    EXPECT_STREQ(copied, "world");
    SDL_free(copied);
    stage.push(stage.strokes({SDL_SCANCODE_END}));
    stage.push({stage.key(true, SDL_SCANCODE_LCTRL), stage.key(true, SDL_SCANCODE_V),
                stage.key(false, SDL_SCANCODE_V), stage.key(false, SDL_SCANCODE_LCTRL)});
    stage.run();
    EXPECT_EQ(stdString(edit->getText()), "hello worldworld");
    EXPECT_EQ(edit->caret(), 16);
    stage.check("pasted", fieldPicture(edit, editRect, edit->drawnCaret)->image.get(), editRect);
    EXPECT_TRUE(changes.events.empty());
    stage.push(stage.strokes({SDL_SCANCODE_RETURN}));
    stage.run();
    EXPECT_FALSE(edit->isEditing());
    ASSERT_EQ(changes.of<TextChangedEvent>().size(), 1u);
    EXPECT_EQ(changes.of<TextChangedEvent>()[0]->window, edit);
    EXPECT_EQ(stdString(changes.of<TextChangedEvent>()[0]->text), "hello worldworld");
    EXPECT_EQ(changes.of<TextChangedEvent>()[0]->reason, 1);
    stage.check("committed", fieldPicture(edit, editRect, false)->image.get(), editRect);

    // Letters and digits into the int box: only the digits stay; Tab commits.
    stage.push({motionEvent(stage.window, 90, 92, false), stage.button(true, 90, 92), stage.button(false, 90, 92)});
    stage.push(stage.strokes({SDL_SCANCODE_A, SDL_SCANCODE_1, SDL_SCANCODE_B, SDL_SCANCODE_2, SDL_SCANCODE_C,
                              SDL_SCANCODE_3}));
    stage.run();
    EXPECT_EQ(stdString(ints->getText()), "123");
    stage.check("digits", fieldPicture(ints, intRect, ints->drawnCaret)->image.get(), intRect);
    stage.push(stage.strokes({SDL_SCANCODE_TAB}));
    stage.run();
    ASSERT_EQ(changes.of<TextChangedEvent>().size(), 2u);
    EXPECT_EQ(changes.of<TextChangedEvent>()[1]->window, ints);
    EXPECT_EQ(changes.of<TextChangedEvent>()[1]->intValue, 123);
    EXPECT_EQ(changes.of<TextChangedEvent>()[1]->reason, 2);
    EXPECT_EQ(ints->value(), 123);

    // Two wheel notches toward the user over the list: 60 pixels down.
    stage.push({motionEvent(stage.window, 150, 250, false), dtest::wheelEvent(stage.window, -2.0f, 150, 250)});
    stage.run();
    EXPECT_EQ(list->scrollPosition(), 60);
    {
        Picture want;
        for (int32_t i = 3; i < 18; ++i) paintRow(want, i, false);
        stage.check("wheel", want.image.get(), Rect{listLeft, listTop, listLeft + rowWidth, listTop + 300});
    }

    // A click selects row 5.
    stage.push({motionEvent(stage.window, 150, 180, false), stage.button(true, 150, 180),
                stage.button(false, 150, 180)});
    stage.run();
    EXPECT_EQ(list->selectedIndex(), 5);
    {
        Picture want;
        paintRow(want, 5, true);
        stage.check("row selected", want.image.get(), rowArea(5));
    }

    // A double click on row 8: selected by its first press, then activated.
    stage.push({motionEvent(stage.window, 150, 240, false), stage.button(true, 150, 240, 1),
                stage.button(false, 150, 240, 1), stage.button(true, 150, 240, 2), stage.button(false, 150, 240, 2)});
    stage.run();
    EXPECT_EQ(list->selectedIndex(), 8);
    {
        Picture want;
        paintRow(want, 5, false);
        paintRow(want, 8, true);
        stage.check("double click: the old row", want.image.get(), rowArea(5));
        stage.check("double click: the new row", want.image.get(), rowArea(8));
    }
    const auto selected = selects.of<WindowEvent>();
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0]->window, list->itemAt(5));
    EXPECT_EQ(selected[1]->window, list->itemAt(8));
    ASSERT_EQ(activates.of<WindowEvent>().size(), 1u);
    EXPECT_EQ(activates.of<WindowEvent>()[0]->window, list->itemAt(8));
}

}  // namespace
