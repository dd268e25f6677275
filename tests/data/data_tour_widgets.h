#pragma once
// The tour's steps over the game's widget set: the message box with each
// button row, the tool-tip window over every help text, the wait window and
// popup lines in both placements, each built and drawn once headless over
// the set's style (the cursor set is read by the start-up steps).
#include <memory>
#include <vector>

#include "common/language.h"
#include "common/wmisc_gui.h"
#include "data/data_tour_step.h"
#include "game/gui/wpopup_help.h"
#include "game/gui/wpopup_line.h"
#include "morvane/core/log.h"
#include "morvane/core/rect_list.h"
#include "morvane/display/draw_context.h"
#include "morvane/font/font_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image_32.h"
#include "morvane/style/style_manager.h"

namespace data_tour {

// A screen-sized root with the set's style, drawn into memory; the style
// and its fonts live as long as the root.
class TourScreen : public WWindow {
public:
    TourScreen() : WWindow(nullptr, Rect{0, 0, 800, 600}) {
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
    }

private:
    FontManager fonts_;
    FontManager* saved_ = nullptr;
};

inline std::vector<Step> widgetSteps() {
    return {
        {"message boxes (each button row)",
         [] {
             TourScreen screen;
             std::vector<int32_t> rows;
             for (int32_t flag = closeYes; flag <= closeSave; flag <<= 1) rows.push_back(flag);
             rows.push_back(closeOk | closeCancel);
             rows.push_back(closeYes | closeNo);
             for (int32_t flags : rows) {
                 new WZEMMessageBox(&screen, Rect{199, 213, 601, 387}, String("Message"),
                                    messageBoxLabelKeys(flags));
                 screen.drawOnce();
                 delete screen.lastChild();
             }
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
