#include "game/world/world.h"

#include <cstdarg>
#include <ctime>

#include "game/entity/entity.h"
#include "morvane/core/log.h"
#include "morvane/string/string.h"

World* theWorld = nullptr;

namespace {

// A float colour channel as a byte: times 255, truncated, limited to 0..255.
uint8_t colourByte(float c) {
    const float v = c * 255.0f;
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return uint8_t(v);
}

}  // namespace

World::World() : randomState(uint32_t(std::time(nullptr)) * 214013u + 2531011u) {
    nullEntity = new Entity();
    // Slot 0 is there from the start, so that every handle resolves even
    // before the first clear.
    clearEntities();
}

World::~World() {
    // Entities left in the table (a World deleted without its teardown) go
    // with it; those deleted and not yet freed are still in their slots.
    for (size_t i = 1; i < entityTable.size(); ++i) {
        Entity* e = entityTable[i].entity;
        if (!e || e == nullEntity) continue;
        entityTable[i].entity = nullEntity;
        map.removeEntity(e);
        delete e;
    }
    pendingDeletes.clear();
    delete nullEntity;
    nullEntity = nullptr;
    if (theWorld == this) theWorld = nullptr;
}

// ---------------------------------------------------------------------------
// Messages

std::deque<World::QueuedText>& World::textQueue() {
    static std::deque<QueuedText> queue;
    return queue;
}

void World::print(const char* fmt, ...) {
    String text;
    va_list args;
    va_start(args, fmt);
    text.vformat(fmt, args);
    va_end(args);
    Log::reportTo(warningLog, "game/world/world", 0, "%s", text.c_str());
    const Color colour{colourByte(defaultTextColour.z), colourByte(defaultTextColour.y),
                       colourByte(defaultTextColour.x), 255};
    postEntityText(EntityHandle(), text, colour);
}

void World::postEntityText(EntityHandle speaker, const String& text, Color colour) {
    std::deque<QueuedText>& queue = textQueue();
    WorldHandler* handler = theWorld ? theWorld->handler : nullptr;
    if (handler) {
        while (!queue.empty() && handler->entityText(queue.front().speaker, queue.front().text, queue.front().colour))
            queue.pop_front();
        if (handler->entityText(speaker, text, colour)) return;
    }
    if (queue.size() >= maxQueuedTexts) queue.pop_front();
    queue.push_back(QueuedText{speaker, text, colour});
}

// ---------------------------------------------------------------------------
// Tag index

void World::addTag(const String& tag, EntityHandle h) {
    if (tag.isEmpty()) return;
    // A multimap inserts after the equal keys it holds.
    tagNames.emplace(tag, h);
}

void World::eraseName(const String& tag, EntityHandle h) {
    if (tag.isEmpty()) return;
    auto [first, last] = tagNames.equal_range(tag);
    while (first != last) {
        if (first->second == h)
            first = tagNames.erase(first);
        else
            ++first;
    }
}

void World::findByName(const String& tag, std::vector<EntityHandle>& out) const {
    out.clear();
    if (tag.isEmpty()) return;
    auto [first, last] = tagNames.equal_range(tag);
    for (; first != last; ++first) out.push_back(first->second);
}

// ---------------------------------------------------------------------------
// Teams and relations

int8_t World::teamRelation(int32_t a, int32_t b) const {
    if (a < 0 || b < 0 || size_t(a) >= players.size() || size_t(b) >= players.size()) return 0;
    const uint16_t ta = players[size_t(a)].team;
    const uint16_t tb = players[size_t(b)].team;
    // Teams come from files and peers: one outside the nine relates to none.
    if (ta >= teamCount || tb >= teamCount) return 0;
    return currentRelations[ta][tb];
}
