/*
 * Clears the current window pointer on destruction, unless another window holds it.
 */
#include "model/script/script_window.h"

ScriptWindow::~ScriptWindow() {
    if (current == this) current = nullptr;
}
