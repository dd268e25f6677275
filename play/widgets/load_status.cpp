#include "model/net/load_status.h"

#include "play/widgets/wmisc_gui.h"

Status* openLoadStatus(WWindow* parent) { return new WZEMStatus(parent); }

void closeLoadStatus(Status* status) {
    if (auto* window = dynamic_cast<WZEMStatus*>(status)) window->close(closeCancel);
}
