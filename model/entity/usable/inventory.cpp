#include "model/entity/usable/inventory.h"

#include <cstdio>

#include "model/entity/entity_registry.h"
#include "model/world/world.h"
#include "morvane/core/log.h"

Inventory::ClassTypeInventory Inventory::classType;

namespace {

// The entity a handle names while it is live (not the null entity). A
// deleted entity's slot has a new stamp, so the table lookup alone tells;
// the listing runs every frame and touches no entity it need not.
Entity* liveItem(EntityHandle h) {
    if (h.isNull() || !theWorld) return nullptr;
    Entity* e = theWorld->entityFromHandle(h);
    return h.isNull() ? nullptr : e;
}

const char* key(char (&buffer)[32], const char* format, int32_t i) {
    std::snprintf(buffer, sizeof buffer, format, int(i));
    return buffer;
}

}  // namespace

Entity* Inventory::ClassTypeInventory::create(bool addToWorld) {
    if (addToWorld) return Inventory::create();
    return new Inventory();
}

Inventory::Inventory() { className = "Inventory"; }

Inventory* Inventory::create() {
    auto* inventory = new Inventory();
    if (!theWorld || !theWorld->addEntity(inventory)) {
        delete inventory;
        return nullptr;
    }
    inventory->reset();
    return inventory;
}

void Inventory::reset() { Entity::reset(); }

void Inventory::destroy() {
    if (deleted) return;
    // The base destroys what collectHandles names: every live stack.
    Entity::destroy();
    destroyAll();
}

void Inventory::stamp() { changedFrame = theWorld ? theWorld->frames + 1 : 1; }

ActionResult Inventory::add(EntityHandle item, EntityHandle& stack, int32_t n) {
    ActionResult out;
    out.thing = item;
    Entity* source = liveItem(item);
    if (!source) {
        out.flags = ActionResult::badItem;
        return out;
    }
    if (n < 1) {
        say("trying to add less than 1 item to inventory");
        out.flags = ActionResult::refused;
        out.reasonKey = "badCount";
        return out;
    }
    if (!source->isCollectable()) {
        say("trying to add non-collectable to inventory");
        out.flags = ActionResult::badItem;
        return out;
    }
    out.flags = 0;
    if (!source->isUnique()) {
        purgeInvalid();
        for (EntityHandle held : items) {
            Entity* h = liveItem(held);
            const int32_t before = source->quantity();
            if (!h || !h->merge(item, n)) continue;
            stack = held;
            stamp();
            // A held stack full to the limit takes only part: the rest goes
            // on to the next stack, else into a stack of its own, so that no
            // part is left behind with nobody.
            if (!liveItem(item)) return out;
            n -= before - source->quantity();
            if (n < 1) return out;
        }
    }
    const EntityHandle copy = source->split(n);
    if (!liveItem(copy)) {
        // The copy could not be made (a full table): the rest did not move.
        out.flags = ActionResult::badItem;
        return out;
    }
    stack = copy;
    items.push_back(copy);
    stamp();
    return out;
}

ActionResult Inventory::remove(EntityHandle item, EntityHandle& stack, int32_t n) {
    ActionResult out;
    out.thing = item;
    if (n == 0) {
        out.flags = ActionResult::refused;
        out.reasonKey = "badCount";
        return out;
    }
    if (!hasItem(item)) {
        say("trying to remove non-existant item from inventory");
        out.flags = ActionResult::badItem;
        return out;
    }
    Entity* held = liveItem(item);
    const int32_t have = held->quantity();
    if (have < n || n < 1) {
        say("remove count was not consistent with item count");
        n = have;
    }
    const EntityHandle taken = held->split(n);
    Entity* removed = liveItem(taken);
    if (!removed) {
        out.flags = ActionResult::badItem;
        return out;
    }
    removed->setNlCount(0);
    stack = taken;
    stamp();
    out.flags = 0;
    return out;
}

void Inventory::purgeInvalid() {
    size_t kept = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        Entity* e = liveItem(items[i]);
        if (e && e->quantity() < 1) {
            say("inventory list item was invalid");
            e->destroy();
            e = liveItem(items[i]);
        }
        if (e) items[kept++] = items[i];
    }
    if (kept != items.size()) {
        items.resize(kept);
        stamp();
    }
}

void Inventory::destroyAll() {
    // Handles are copied first: destroying one item may destroy others.
    const std::vector<EntityHandle> held = items;
    for (EntityHandle h : held)
        if (Entity* e = liveItem(h)) e->destroy();
    purgeInvalid();
}

std::vector<Inventory::Row> Inventory::summary() {
    purgeInvalid();
    std::vector<Row> rows;
    for (EntityHandle h : items) {
        Entity* e = liveItem(h);
        rows.push_back(Row{e->entPath, e->quantity(), e->nlCount()});
    }
    return rows;
}

float Inventory::totalWeight() {
    purgeInvalid();
    float total = 0.0f;
    for (EntityHandle h : items) total += liveItem(h)->totalWeight();
    return total;
}

bool Inventory::hasInInventoryNamed(const String& tag) {
    if (tag.isEmpty()) return false;
    purgeInvalid();
    for (EntityHandle h : items)
        if (liveItem(h)->tagName == tag) return true;
    return false;
}

bool Inventory::hasInInventory(EntityHandle item) {
    purgeInvalid();
    for (EntityHandle h : items)
        if (h == item) return true;
    return false;
}

std::vector<EntityHandle> Inventory::contents() {
    purgeInvalid();
    return items;
}

void Inventory::collectHandles(std::vector<EntityHandle>& out) {
    Entity::collectHandles(out);
    for (EntityHandle h : items)
        if (liveItem(h)) out.push_back(h);
}

void Inventory::stream(EntityStream& s) {
    char name[32];
    if (s.mode == EntityStream::Write) {
        // Only live stacks are written: a stale entry would load as a
        // broken item.
        purgeInvalid();
        int32_t n = int32_t(items.size());
        s.field("IListSz", &n, 0, KindInt, 0);
        int32_t i = 0;
        for (EntityHandle h : items) {
            EntityHandle link = h;
            int32_t count = liveItem(h)->quantity();
            s.fieldEntityLink(key(name, "ILink%d", i), &link, true);
            s.field(key(name, "ILinkCnt%d", i), &count, 1, KindInt, 0);
            ++i;
        }
        return;
    }
    if (s.mode == EntityStream::Read) {
        readItems(s, EntityStream::worldLoading);
        return;
    }
    s.beginGroup("Inventory");
    std::vector<StreamChoice> rows;
    if (s.mode == EntityStream::Exchange || s.mode == EntityStream::Describe) {
        for (const Row& r : summary()) rows.push_back(StreamChoice{r.entPath, r.count, r.nlCount});
    }
    const bool targeted = s.mode == EntityStream::Exchange && s.ordinal == s.target;
    s.fieldItemList("Items", &rows, {}, InstanceField | ClassField);
    // Only an edit of this field rebuilds the stacks: an exchange of another
    // field must not remake them and lose their state.
    if (targeted && s.newValues) rebuild(rows);
}

void Inventory::readItems(EntityStream& s, bool overriding) {
    if (overriding) {
        const std::vector<EntityHandle> held = contents();
        for (EntityHandle h : held)
            if (Entity* e = liveItem(h)) e->loadOverride();
    }
    int32_t n = 0;
    s.field("IListSz", &n, 0, KindInt, 0);
    char name[32];
    char countName[32];
    // The entries are bounded by the keys present, never by the count alone.
    int32_t i = 0;
    for (; i < n; ++i) {
        key(name, "ILink%d", i);
        if (!s.keys.find(name)) break;
        EntityHandle link;
        s.fieldEntityLink(name, &link, true);
        if (!overriding) {
            // A plain handle (the World's entity section) may name a slot
            // read later: it is kept, and the purge drops it if it stays
            // stale. An embedded image has made its item by now.
            if (s.embedOwned ? liveItem(link) != nullptr : !link.isNull()) items.push_back(link);
            continue;
        }
        int32_t count = 1;
        s.field(key(countName, "ILinkCnt%d", i), &count, 1, KindInt, 0);
        Entity* item = liveItem(link);
        if (!item) continue;
        item->setQuantity(count);
        // The add copies stacks through the ordinary stream rules.
        ScopedFlag lowered(EntityStream::worldLoading, false);
        EntityHandle stack;
        if (add(link, stack, count).flags != 0) {
            Log::reportTo(warningLog, "game/entity/usable/inventory", 337, "failed to add stream item to inventory");
            if (Entity* left = liveItem(link)) left->destroy();
        } else if (Entity* left = liveItem(link)) {
            // Held stacks full to the limit took only part: the rest is
            // kept apart as a stack of its own rather than left to nobody.
            if (left->quantity() < 1 || add(link, stack, left->quantity()).flags != 0)
                if (Entity* rest = liveItem(link)) rest->destroy();
        }
    }
    if (i < n) {
        Log::reportTo(warningLog, "game/entity/usable/inventory", 0,
                      "inventory lists %d items but holds %d", int(n), int(i));
    }
}

void Inventory::rebuild(const std::vector<StreamChoice>& rows) {
    destroyAll();
    for (const StreamChoice& row : rows) {
        const EntityHandle h = EntityRegistry::loadEntityFile(row.name);
        Entity* item = liveItem(h);
        if (!item) continue;
        if (!item->isCollectable()) {
            item->destroy();
            continue;
        }
        item->setQuantity(row.first);
        item->setNlCount(row.second);
        EntityHandle stack;
        const ActionResult result = add(h, stack, row.first);
        if (result.flags != 0 || liveItem(h)) {
            // Refused, or not wholly taken: what is left belongs to nobody.
            if (result.flags == 0) {
                Entity* left = liveItem(h);
                if (left->quantity() >= 1 && add(h, stack, left->quantity()).flags == 0 && !liveItem(h)) continue;
            }
            if (Entity* left = liveItem(h)) left->destroy();
        }
    }
}
