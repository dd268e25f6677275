#include "main_menu.h"

#include "campaign/menu_state.h"
#include "morvane/core/application.h"
#include "morvane/core/log.h"
#include "morvane/display/draw_context.h"
#include "morvane/window/window_manager.h"

// ---------------------------------------------------------------- menu manager

WMenuManager::WMenuManager(WWindowManager* parent) : WWindow(parent, Rect{0, 0, parent->width(), parent->height()}) {
    takeFocus();
}

WMenuManager::~WMenuManager() {
    if (menuManager == this) menuManager = nullptr;
}

void WMenuManager::draw(DrawContext& dc) {
    dc.rect(Rect{0, 0, width(), height()}, Color{0, 0, 0, 255}, true, nullptr);
}

void WMenuManager::addChild(WWindow* child, bool atBottom) {
    if (!child || child == this) return;
    if (WWindow* current = firstChild(); current && current != child) current->close(closeCancel);
    WWindow::addChild(child, atBottom);
    centerScreen();
    invalidate();
}

void WMenuManager::centerScreen() {
    if (WWindow* s = screen()) s->moveTo(Point{(width() - s->width()) / 2, (height() - s->height()) / 2});
}

void WMenuManager::onParentResize(const Size& size) {
    resize(size);
    centerScreen();
}

void WMenuManager::requestClose(int32_t) {
    WWindow* s = screen();
    if (!s) {
        MV_FATAL("Menu did not exit correctly!!");
        return;
    }
    s->requestClose(closeCancel);
}

void quitApplication() {
    WWindowManager* manager = menuManager ? menuManager->manager() : nullptr;
    if (manager && manager->application()) manager->application()->quit();
}
