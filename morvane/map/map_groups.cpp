// The runtime of the object groups: their states and timers during play,
// names, the named-group table, and the group block of the map file.
#include "morvane/map/map_groups.h"

#include <algorithm>

#include "morvane/file/binary_stream.h"
#include "morvane/map/map_manager.h"

namespace {

// The smallest group record a map version stores: a name length, and from
// version 8 the two list counts.
int64_t smallestRecord(int32_t mapVersion) { return mapVersion <= 7 ? 4 : 12; }

void writeList(BOStream& out, const std::vector<uint32_t>& list) {
    out << uint32_t(list.size());
    for (uint32_t v : list) out << v;
}

void readList(BIStream& in, std::vector<uint32_t>& list) {
    list.clear();
    uint32_t n = 0;
    in >> n;
    if (in.fail()) return;
    if (!in.mayHold(n, 4)) {
        in.setState(Stream::failBit);
        return;
    }
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t v = 0;
        in >> v;
        if (in.fail()) return;
        list.push_back(v);
    }
}

// A number of a children list names the group of its low 16 bits.
int32_t childNumber(uint32_t entry) { return int32_t(entry & 0xFFFF); }

}  // namespace

void MapGroup::write(BOStream& out) const {
    out << name;
    writeList(out, children);
    writeList(out, otherList);
}

void MapGroup::read(BIStream& in, int32_t mapVersion) {
    in >> name;
    children.clear();
    otherList.clear();
    if (mapVersion >= 8) {
        readList(in, children);
        readList(in, otherList);
    }
    // Popped in no frame yet, but unlike its last tick: the first tick
    // after loading reports a change and the view is redrawn.
    state = normal;
    previousState = popped;
    timer = 0;
}

// Tables.

void MapManager::clearGroups() {
    groups.clear();
    groupVisible.clear();
    namedGroups.assign(size_t(namedGroupCount), MapGroup());
}

MapGroup* MapManager::groupAt(int32_t number, bool dynamic) {
    std::vector<MapGroup>& table = dynamic ? groups : namedGroups;
    return number >= 0 && size_t(number) < table.size() ? &table[size_t(number)] : nullptr;
}

const MapGroup* MapManager::groupAt(int32_t number, bool dynamic) const {
    return const_cast<MapManager*>(this)->groupAt(number, dynamic);
}

// States.

void MapManager::setGroupState(int32_t number, uint32_t state, bool dynamic, bool recursive) {
    if (!dynamic) {
        if (MapGroup* g = groupAt(number, false)) g->state = state;
        return;
    }
    // Depth first over the children, as the recursive form would go, but on
    // a stack of our own: children lists come from files and may be deep.
    // Popping stops at a group already popped this frame (timer 200), which
    // also ends cycles; other states mark each group once a call instead,
    // where the recursive form would never end on a cycle.
    std::vector<int32_t> pending{number};
    std::vector<uint8_t> seen;
    const bool pop = state == MapGroup::popped;
    while (!pending.empty()) {
        const int32_t n = pending.back();
        pending.pop_back();
        MapGroup* g = groupAt(n, true);
        if (!g) continue;
        if (recursive) {
            if (g->timer == MapGroup::popFrames) continue;
            if (!pop) {
                if (seen.empty()) seen.assign(groups.size(), 0);
                if (seen[size_t(n)]) continue;
                seen[size_t(n)] = 1;
            }
        }
        g->state = state;
        if (pop) g->timer = MapGroup::popFrames;
        if (!recursive) continue;
        // Last pushed is first visited: the children in list order.
        for (auto it = g->children.rbegin(); it != g->children.rend(); ++it) pending.push_back(childNumber(*it));
    }
}

bool MapManager::tickGroupTimers() {
    bool changed = false;
    for (MapGroup& g : groups) {
        if (g.timer > 0)
            --g.timer;
        else
            g.state = MapGroup::normal;
        if (g.state != g.previousState) changed = true;
        g.previousState = g.state;
    }
    return changed;
}

uint32_t MapManager::getGroupState(int32_t number, bool dynamic) const {
    const MapGroup* g = groupAt(number, dynamic);
    return g ? g->state : MapGroup::normal;
}

int32_t MapManager::getGroupVisible(int32_t number) const {
    return number >= 0 && size_t(number) < groupVisible.size() ? groupVisible[size_t(number)] : 0;
}

void MapManager::setGroupVisible(int32_t number, int32_t value) {
    if (number >= 0 && size_t(number) < groupVisible.size()) groupVisible[size_t(number)] = value;
}

void MapManager::showAllGroups() { std::fill(groupVisible.begin(), groupVisible.end(), 1); }

void MapManager::resetGroupStates() {
    for (MapGroup& g : groups) g.state = g.previousState = MapGroup::normal;
    for (MapGroup& g : namedGroups) g.state = g.previousState = MapGroup::normal;
}

// Names.

String MapManager::getGroupName(int32_t number, bool dynamic) const {
    const MapGroup* g = groupAt(number, dynamic);
    return g ? g->name : String();
}

void MapManager::setGroupName(int32_t number, const String& name, bool dynamic) {
    if (MapGroup* g = groupAt(number, dynamic)) g->name = name;
}

int32_t MapManager::findFreeNamedGroup(bool dynamic) const {
    if (dynamic) return -1;
    for (size_t i = 1; i < namedGroups.size(); ++i)
        if (namedGroups[i].name.isEmpty()) return int32_t(i);
    return -1;
}

bool MapManager::isDescendant(int32_t candidate, int32_t group) const {
    // Each group's children are looked at once: a cycle in the lists ends
    // the walk instead of recursing for ever.
    std::vector<uint8_t> seen(groups.size(), 0);
    std::vector<int32_t> pending{group};
    while (!pending.empty()) {
        const int32_t n = pending.back();
        pending.pop_back();
        const MapGroup* g = groupAt(n, true);
        if (!g || seen[size_t(n)]) continue;
        seen[size_t(n)] = 1;
        for (auto it = g->children.rbegin(); it != g->children.rend(); ++it) {
            if (childNumber(*it) == candidate) return true;
            pending.push_back(childNumber(*it));
        }
    }
    return false;
}

// The group block of the map file.

bool MapManager::writeGroups(BOStream& out) const {
    out << uint32_t(groups.size());
    for (const MapGroup& g : groups) g.write(out);
    out << uint32_t(namedGroups.size());
    for (size_t i = 1; i < namedGroups.size(); ++i) namedGroups[i].write(out);
    return out.good();
}

bool MapManager::readGroups(BIStream& in, int32_t mapVersion) {
    clearGroups();
    const int64_t each = smallestRecord(mapVersion);
    // Reads up to `count` records onto the list (each visibility word 0),
    // stopping at the first failure.
    auto readDynamic = [&](uint64_t count) {
        if (!in.mayHold(count, each)) {
            in.setState(Stream::failBit);
            return;
        }
        for (uint64_t k = 0; k < count && !in.fail(); ++k) {
            MapGroup g;
            g.read(in, mapVersion);
            if (in.fail()) return;
            groups.push_back(std::move(g));
            groupVisible.push_back(0);
        }
    };
    // Named records 1 to count; the table keeps its 1024 entries, so
    // records beyond it are read and dropped.
    auto readNamed = [&](uint64_t count) {
        if (!in.mayHold(count, each)) {
            in.setState(Stream::failBit);
            return;
        }
        for (uint64_t i = 1; i <= count && !in.fail(); ++i) {
            MapGroup g;
            g.read(in, mapVersion);
            if (in.fail()) return;
            if (i < namedGroups.size()) namedGroups[size_t(i)] = std::move(g);
        }
    };

    if (mapVersion >= 17) {
        uint32_t n = 0;
        in >> n;
        if (!in.fail()) readDynamic(n);
        uint32_t m = 0;
        in >> m;
        if (!in.fail() && m > 0) readNamed(uint64_t(m) - 1);
        return !in.fail();
    }

    const uint64_t b = mapVersion < 14 ? 511 : 1023;
    if (mapVersion < 15) {
        groups.emplace_back();
        groupVisible.push_back(0);
        readDynamic(b + 1);
    } else {
        uint32_t c = 0;
        in >> c;
        if (!in.fail()) readDynamic(uint64_t(c) + 1);
    }
    if (mapVersion >= 10 && !in.fail()) readNamed(b - 1);
    return !in.fail();
}
