/*
 * Sends debug text to an installed hook or else to standard error, with the hook kept in a
 * function-local static that both functions share.
 */
#include "platform/debug_output.h"

#include <cstdio>
#include <utility>

namespace platform {
namespace {
std::function<void(const char*)>& hook() {
    static std::function<void(const char*)> h;
    return h;
}
}  // namespace

void outputDebugString(const char* text) {
    if (!text) return;
    if (hook()) {
        hook()(text);
        return;
    }
    std::fputs(text, stderr);
}

void setDebugOutputHook(std::function<void(const char*)> h) { hook() = std::move(h); }

}  // namespace platform
