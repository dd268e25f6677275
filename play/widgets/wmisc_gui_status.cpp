// The wait window.
#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "morvane/core/application.h"
#include "morvane/display/draw_context.h"
#include "morvane/gui/wpicture.h"
#include "morvane/window/window_manager.h"

WZEMStatus::WZEMStatus(WWindow* parent) : WWindow(parent, Rect{0, 0, windowWidth, windowHeight}) {
    if (parent) moveTo(Point{(parent->width() - windowWidth) / 2, (parent->height() - windowHeight) / 2});
    picture_ = new WPicture(this, Point{0, 0}, String(pictureName));
    bar_ = new WZEMProgressBar(this, Rect{20, 525, 780, 543});
    bar_->setProgress(0.0f);
    text_ = new WZEMText(this, Rect{25, 525, 225, 543}, String(), 0);
    nextRedrawMs_ = getTimeMs();
}

WZEMStatus::~WZEMStatus() = default;

bool& WZEMStatus::completed() {
    static bool flag = false;
    return flag;
}

void WZEMStatus::setText(const String& key) {
    String text = language.guiText.Find(key);
    text_->setText(text.isEmpty() ? key : text);
}

void WZEMStatus::setFraction(float fraction) {
    bool& done = completed();
    if (fraction < 1.0f) {
        done = false;
    } else {
        if (done) return;
        done = true;
    }
    // The last report always shows; the others keep to the schedule.
    if (!done && getTimeMs() <= nextRedrawMs_) return;
    bar_->setProgress(fraction);
    // One turn of the application from inside the job: input is dispatched
    // and the screen, with the new bar, presented before the job goes on.
    if (WWindowManager* m = manager())
        if (Application* app = m->application()) {
            app->processEvents();
            app->process();
            app->render();
        }
    nextRedrawMs_ += redrawMs;
}

void WZEMStatus::draw(DrawContext& dc) { dc.rect(Rect{0, 0, width(), height()}, Color{0, 0, 0, 255}, true, nullptr); }
