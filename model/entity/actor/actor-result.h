#pragma once
// The two shapes of ActionResult the actor's operations answer with: a
// success naming what it acted on, and a refusal with its bits and key.
// ActionResult's own default is "does nothing", so every answer starts
// from one of these.
#include "model/core/action_result.h"

namespace actor_result {

inline ActionResult refusal(uint32_t flags, ReasonKey key = {}, EntityHandle thing = EntityHandle()) {
    ActionResult out;
    out.flags = flags;
    out.thing = thing;
    out.reasonKey = key;
    return out;
}

inline ActionResult done(EntityHandle thing = EntityHandle()) { return refusal(0, {}, thing); }

}  // namespace actor_result
