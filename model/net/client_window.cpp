// The Client's window side: its place in the window tree, the client
// windows it hosts and the class's virtual tables (the destructor is its
// first virtual operation). Apart from the game model (model_client_window),
// which links no window code.
#include "model/net/client.h"

#include "model/net/server.h"

Client::ClientWindow::ClientWindow(WWindow* parent, const Rect& rect) : WWindow(parent, rect) {
    centerInParent();
}

Client::ClientWindow::~ClientWindow() = default;

void Client::ClientWindow::onParentResized(const Size&) { centerInParent(); }

namespace {

Rect parentArea(WWindow* parent) { return parent ? Rect{0, 0, parent->width(), parent->height()} : Rect{}; }

}  // namespace


Client::Client(WWindow* parent) : WWindow(parent, parentArea(parent)) {}

// The World stays: whoever made it deletes it (Client::reset does for the
// start sequences).
Client::~Client() {
    delete server_;
    server_ = nullptr;
    recording.clear();
}

Client::ClientWindow* Client::getClientWindow() const {
    for (WWindow* child = firstChild(); child; child = child->nextSibling())
        if (auto* window = dynamic_cast<ClientWindow*>(child)) return window;
    return nullptr;
}

std::function<void(WWindow* menus)>& Client::mainMenuOpener() {
    static std::function<void(WWindow*)> opener;
    return opener;
}

void Client::requestClose(int32_t) {
    if (connecting) return;
    WWindow* menus = parent();
    if (menus && mainMenuOpener()) mainMenuOpener()(menus);
}

void Client::onTick() { process(); }

void Client::onParentResized(const Size& size) { resize(size); }
