#pragma once
// The tour's steps over the game's widget set: the message box with each
// button row, the tool-tip window over every help text, the wait window and
// popup lines in both placements, each built and drawn once headless over
// the set's style (the cursor set is read by the start-up steps).
#include <functional>
#include <memory>
#include <vector>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "tests/tools/demo_data/data_tour_step.h"
#include "play/gui/wpopup_help.h"
#include "play/gui/wpopup_line.h"
#include "morvane/gui/wcolor_dialog.h"
#include "morvane/gui/wcolor_picker.h"
#include "morvane/gui/wfile_dialog.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wstd_dialogs.h"
#include "morvane/core/log.h"
#include "morvane/core/rect_list.h"
#include "morvane/display/draw_context.h"
#include "morvane/font/font_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image_32.h"
#include "morvane/style/style_manager.h"

namespace data_tour {

// The size of the tour's screens: the layout check runs the tour at two.
inline Size& tourScreenSize() {
    static Size size{800, 600};
    return size;
}

// Called with the root and its picture after each drawing of a tour screen
// (the layout check's hook; empty: nothing).
inline std::function<void(WWindow&, Image*)>& afterTourDraw() {
    static std::function<void(WWindow&, Image*)> hook;
    return hook;
}

// A screen-sized root with the set's style, drawn into memory; the style
// and its fonts live as long as the root.
class TourScreen : public WWindow {
public:
    TourScreen() : WWindow(nullptr, Rect{0, 0, tourScreenSize().width, tourScreenSize().height}) {
        if (!imageFormatManager.isCreated()) createManager(imageFormatManager);
        saved_ = fontManager;
        fontManager = &fonts_;
        // A font that cannot be made ends the program; here it is heard as
        // a warning, so the check names it and goes on.
        const Log::Output fatal = fatalLog.output();
        fatalLog.setOutput([](const char* line) { return warningLog.output()(line); });
        style_ = DefaultStyle::create(String("gui/def_style.cfg"));
        fatalLog.setOutput(fatal);
    }
    ~TourScreen() override {
        deleteChildren();
        if (style_) style_->release();
        style_ = nullptr;
        fontManager = saved_;
    }
    void drawOnce() {
        RefPtr<Image32> image(Image32::create(width(), height()));
        RectList all;
        all.add(Rect{0, 0, width(), height()});
        DrawContext dc(image.get(), all, Point{0, 0});
        drawTree(dc);
        if (afterTourDraw()) afterTourDraw()(*this, image.get());
    }

private:
    FontManager fonts_;
    FontManager* saved_ = nullptr;
};

inline std::vector<Step> widgetSteps() {
    return {
        {"engine dialogs: file, colour, picker, input, message, list box",
         [] {
             TourScreen screen;
             // The file dialog over the user folder, for opening and saving.
             for (bool save : {false, true}) {
                 new WFileDialog(&screen, String("Files"), String("/c:/*.sav"), save);
                 screen.drawOnce();
                 delete screen.lastChild();
             }
             new WColorDialog(&screen, Point{100, 100}, Vec3{0.5f, 0.25f, 1.0f}, Callback(), String("Colour"));
             screen.drawOnce();
             delete screen.lastChild();
             for (int32_t mode = 0; mode <= 5; ++mode) {
                 new WColorPicker(&screen, Point{10, 10}, Vec3{0.2f, 0.6f, 0.9f}, Callback(), mode, mode == 5, true);
                 screen.drawOnce();
                 delete screen.lastChild();
             }
             new WInputBox(&screen, Rect{300, 250, 500, 350}, String("Input:"), String("Name"), String("zem"));
             screen.drawOnce();
             delete screen.lastChild();
             new WInputBox(&screen, Rect{300, 250, 500, 350}, String("Input:"), String("Count"), 12);
             screen.drawOnce();
             delete screen.lastChild();
             new WMessageBox(&screen, Rect{250, 250, 550, 350}, String("Message"), String("A question?"),
                             messageBoxLabels(0x1 | 0x2 | 0x8));
             screen.drawOnce();
             delete screen.lastChild();
             // More rows than fit, so the scroll bar shows.
             auto* list = new WListBox(&screen, Rect{20, 20, 220, 120});
             std::vector<WListItem*> items;
             for (int32_t i = 0; i < 12; ++i)
                 items.push_back(new WStdItem(Size{0, 20}, nullptr, formatString("Row %d", i), Callback(),
                                              Callback()));
             list->setItems(items);
             screen.drawOnce();
             delete list;
         }},
        {"message boxes (each button row)",
         [] {
             TourScreen screen;
             std::vector<int32_t> rows;
             for (int32_t flag = closeYes; flag <= closeSave; flag <<= 1) rows.push_back(flag);
             rows.push_back(closeOk | closeCancel);
             rows.push_back(closeYes | closeNo);
             rows.push_back(closeYes | closeNo | closeCancel);
             // Four and five buttons: two rows, on the taller picture.
             rows.push_back(closeYes | closeNo | closeRetry | closeCancel);
             rows.push_back(closeOk | closeRetry | closeIgnore | closeAbort | closeCancel);
             for (int32_t flags : rows) {
                 new WZEMMessageBox(&screen, Rect{199, 213, 601, 387}, String("Message"),
                                    messageBoxLabelKeys(flags));
                 screen.drawOnce();
                 delete screen.lastChild();
             }
         }},
        {"help texts through the checked formatter (gui/help_text.txt)",
         [] {
             // The help texts the windows format, with their callers' argument
             // kinds; every other text is shown as written, so it may hold no
             // conversion (the formatter warns naming the key).
             const std::vector<std::pair<const char*, std::vector<FormatArg>>> formatted = {
                 {"squadmember", {FormatArg("Name"), FormatArg(12), FormatArg(40), FormatArg(3)}},
                 {"useskill", {FormatArg("Skill"), FormatArg(2)}},
             };
             std::vector<String> keys;
             language.helpText.keys(keys);
             for (const String& key : keys) {
                 std::vector<FormatArg> args;
                 for (const auto& [name, with] : formatted)
                     if (key == name) args = with;
                 formatChecked(key, language.helpText.Find(key), args);
             }
             for (const auto& [name, with] : formatted) formatChecked(String(name), language.helpText.Find(String(name)), with);
         }},
        {"tool-tip window (gui/help_text.txt)",
         [] {
             TourScreen screen;
             WPopupHelp* help = new WPopupHelp(screen.style());
             screen.addChild(help, false);
             std::vector<String> keys;
             language.helpText.keys(keys);
             for (const String& key : keys) {
                 help->moveTo(Point{400, 300});
                 help->setTitle(key);
                 screen.drawOnce();
             }
         }},
        {"wait window (gui/wait/wait.jpg)",
         [] {
             TourScreen screen;
             auto* wait = new WZEMStatus(&screen);
             wait->setText(String("genericGui_save"));
             wait->setFraction(0.5f);
             screen.drawOnce();
         }},
        {"popup lines",
         [] {
             TourScreen screen;
             auto* popup = new WPopupLine(&screen);
             for (bool left : {false, true}) {
                 popup->setText(String("Popup"), Point{400, 300}, Color{255, 255, 255, 255}, left);
                 screen.drawOnce();
             }
         }},
    };
}

}  // namespace data_tour
