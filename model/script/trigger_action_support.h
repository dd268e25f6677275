#pragma once
// What the action files share: the one warning source, tag look-ups and
// the unit tag field. Only the action sources include it.
#include <vector>

#include "model/entity/entity.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "model/script/trigger_property.h"

// Warnings of the script's actions name one source, whichever file runs them.
#define ACTION_WARNING(...) Log::reportTo(warningLog, "script/trigger_action", __LINE__, __VA_ARGS__)

namespace script_action {

// The entities stored under the tag, in the order of the tag index. A stale
// handle resolves to the null entity (and the copy of it is cleared).
inline std::vector<Entity*> entitiesOf(const String& tag, std::vector<EntityHandle>* handles = nullptr) {
    std::vector<EntityHandle> found;
    std::vector<Entity*> out;
    if (!theWorld || tag.isEmpty()) return out;
    theWorld->findByName(tag, found);
    for (EntityHandle& h : found) out.push_back(theWorld->entityFromHandle(h));
    if (handles) *handles = found;
    return out;
}

inline void unitMissing() { ACTION_WARNING("script did not specify a unit - aborting"); }

inline void unitField(EntityStream& s, const char* key, String* tag) {
    s.fieldString(key, tag, String(), KindUnit, {}, 0, ClassField);
}

}  // namespace script_action
