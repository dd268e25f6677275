/*
 * Registers a pair of functions through which the model opens and closes the wait window, seeing
 * it only as a Status.
 */
#include "play/widgets/load_status.h"

#include "model/net/load_status.h"
#include "play/widgets/wmisc_gui.h"

namespace {

Status* openStatusWindow(WWindow* parent) { return new WZEMStatus(parent); }

void closeStatusWindow(Status* status) {
    // A null status, or one of another class, fails the cast and is left alone.
    if (auto* window = dynamic_cast<WZEMStatus*>(status)) window->close(closeCancel);
}

}  // namespace

void installLoadStatusWindow() { setLoadStatusWindow(&openStatusWindow, &closeStatusWindow); }
