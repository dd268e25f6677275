/*
 * Forwards opening and closing of the wait window to two installed function pointers, so game
 * starts can call it whether or not one exists.
 */
#include "model/net/load_status.h"

namespace {

Status* (*loadStatusOpener)(WWindow*) = nullptr;
void (*loadStatusCloser)(Status*) = nullptr;

}  // namespace

void setLoadStatusWindow(Status* (*open)(WWindow*), void (*close)(Status*)) {
    loadStatusOpener = open;
    loadStatusCloser = close;
}

Status* openLoadStatus(WWindow* parent) { return loadStatusOpener ? loadStatusOpener(parent) : nullptr; }

void closeLoadStatus(Status* status) {
    if (status && loadStatusCloser) loadStatusCloser(status);
}
