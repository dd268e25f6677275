// The runtime of the object groups: their states and timers during play,
// names, the named-group table, and the group block of the map file.
#include "morvane/map/map_groups.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "morvane/core/log.h"
#include "morvane/core/rect_list.h"
#include "morvane/file/binary_stream.h"
#include "morvane/gui/status.h"
#include "morvane/map/depth_sort.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "morvane/render/render.h"

namespace {

// The smallest group record a map version stores: a name length, and from
// version 8 the two list counts.
int64_t smallestRecord(int32_t mapVersion) { return mapVersion <= 7 ? 4 : 12; }

void writeList(BOStream& out, const std::vector<uint32_t>& list) {
    out << uint32_t(list.size());
    for (uint32_t v : list) out << v;
}

void readList(BIStream& in, std::vector<uint32_t>& list) {
    // Emptied before the count is read, so a failure at the count leaves an empty list, and a
    // later failure leaves just the values read until then.
    list.clear();
    uint32_t n = 0;
    in >> n;
    if (in.fail()) return;
    // A count the stream cannot hold at four bytes a value is refused before the loop. The fail
    // bit makes it look like a short read, so callers need one test for both.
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

// Strict overlap of two half-open ground rectangles.
bool groundOverlap(const GroupRect& a, const GroupRect& b) {
    // With strict comparisons two rectangles that share only an edge do not overlap: x 0 to 10 and
    // x 10 to 20 fail on 10 < 10.
    return a.x0 < b.x1 && b.x0 < a.x1 && a.z0 < b.z1 && b.z0 < a.z1;
}

// An object's rectangle on the screen, without any view offset.
Rect screenRect(const MapObjectCore& o) {
    return Rect{o.screenBox.nearX, o.screenBox.nearY, o.screenBox.farX, o.screenBox.farY};
}

// A group built from nothing, with the name and no lists.
MapGroup newGroup(const char* name) {
    MapGroup g;
    g.name = String(name);
    return g;
}

}  // namespace

void MapGroup::write(BOStream& out) const {
    // Both lists are written whatever the version, so read takes this record back only for map
    // versions 8 and up.
    out << name;
    writeList(out, children);
    writeList(out, otherList);
}

void MapGroup::read(BIStream& in, int32_t mapVersion) {
    in >> name;
    // Cleared before the version test, so an older record, which has just a name, leaves no lists
    // from earlier use of the object.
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
    // The two vectors run in parallel, one visibility word for each built group, and must be
    // cleared and grown together.
    groups.clear();
    groupVisible.clear();
    // Replaces every named entry with a blank one and also restores the full size after freeAll
    // has emptied the table.
    namedGroups.assign(size_t(namedGroupCount), MapGroup());
}

MapGroup* MapManager::groupAt(int32_t number, bool dynamic) {
    std::vector<MapGroup>& table = dynamic ? groups : namedGroups;
    // Null for a negative number or one past the end; the callers here rely on that instead of
    // checking ranges. The pointer goes into the vector, so it must not be kept while groups are
    // added or cleared.
    return number >= 0 && size_t(number) < table.size() ? &table[size_t(number)] : nullptr;
}

const MapGroup* MapManager::groupAt(int32_t number, bool dynamic) const {
    return const_cast<MapManager*>(this)->groupAt(number, dynamic);
}

// States.

void MapManager::setGroupState(int32_t number, uint32_t state, bool dynamic, bool recursive) {
    if (!dynamic) {
        // Named groups take the state alone: no timer starts and no children are followed.
        // tickGroupTimers does not visit this table, so the state does not run out by itself.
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
        // A children list may name a number the table lacks. That entry is skipped and the rest of
        // the stack is still worked through.
        if (!g) continue;
        if (recursive) {
            // This holds for every state, not just popping: a recursive call to set normal passes
            // over a group whose timer is still 200, with its children, until a tick has taken the
            // timer to 199.
            if (g->timer == MapGroup::popFrames) continue;
            if (!pop) {
                if (seen.empty()) seen.assign(groups.size(), 0);
                // The index is in range because groupAt found a group for n and seen has the size
                // of the same table.
                if (seen[size_t(n)]) continue;
                seen[size_t(n)] = 1;
            }
        }
        g->state = state;
        // Each pop winds the timer up again, so a group popped once a frame never runs down. A
        // timer at 150 goes back to 200, and a recursive call goes on to its children too.
        if (pop) g->timer = MapGroup::popFrames;
        if (!recursive) continue;
        // Last pushed is first visited: the children in list order.
        for (auto it = g->children.rbegin(); it != g->children.rend(); ++it) pending.push_back(childNumber(*it));
    }
}

bool MapManager::tickGroupTimers() {
    bool changed = false;
    for (MapGroup& g : groups) {
        // The state is put back only on a tick that finds the timer at 0. After a pop at 200,
        // ticks 1 to 200 count down with the group still popped, and tick 201 returns it to normal
        // and reports the change.
        if (g.timer > 0)
            --g.timer;
        else
            g.state = MapGroup::normal;
        // Compared with the state at the end of the last tick, so changes made by setGroupState
        // between ticks are reported too. The loop does not stop at the first change, since the
        // remaining timers must still run.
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
    // Out of range reads as 0, the value a newly added group starts with.
    return number >= 0 && size_t(number) < groupVisible.size() ? groupVisible[size_t(number)] : 0;
}

void MapManager::setGroupVisible(int32_t number, int32_t value) {
    if (number >= 0 && size_t(number) < groupVisible.size()) groupVisible[size_t(number)] = value;
}

void MapManager::showAllGroups() { std::fill(groupVisible.begin(), groupVisible.end(), 1); }

void MapManager::resetGroupStates() {
    // Both fields are set together so that the next tick does not report the reset itself as a
    // change. The timers are left as they are.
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
    // Entry 0 is passed over because it is never handed out. An empty name is what marks an entry
    // as free, so a caller has to name the group before asking again or it gets the same number.
    for (size_t i = 1; i < namedGroups.size(); ++i)
        if (namedGroups[i].name.isEmpty()) return int32_t(i);
    return -1;
}

bool MapManager::isDescendant(int32_t candidate, int32_t group) const {
    // Each group's children are looked at once: a cycle in the lists ends
    // the walk instead of recursing for ever.
    std::vector<uint8_t> seen(groups.size(), 0);
    // The start group goes on the stack without being compared, so a group counts as its own
    // descendant only when the lists lead back to it.
    std::vector<int32_t> pending{group};
    while (!pending.empty()) {
        const int32_t n = pending.back();
        pending.pop_back();
        const MapGroup* g = groupAt(n, true);
        // The lookup must come before seen is indexed: a child number can be as high as 65535, far
        // past the end of seen.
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
    // The count written is the table's size, entry 0 included, but records start at entry 1. A
    // table of 1024 therefore stores 1024 and is followed by 1023 records; readGroups takes the
    // one off again.
    out << uint32_t(namedGroups.size());
    for (size_t i = 1; i < namedGroups.size(); ++i) namedGroups[i].write(out);
    return out.good();
}

bool MapManager::readGroups(BIStream& in, int32_t mapVersion) {
    // The old groups go before anything is read, so a failed read leaves the records that were
    // complete before the failure, not the previous map's groups.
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
            // A record that broke off is still only in the local g, so it is dropped and the table
            // keeps whole records.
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

    // From version 17 both tables come with their own count. The named count includes entry 0, so
    // one less is read, and the test for m > 0 keeps a stored 0 from wrapping round to a huge
    // number.
    if (mapVersion >= 17) {
        uint32_t n = 0;
        in >> n;
        if (!in.fail()) readDynamic(n);
        uint32_t m = 0;
        in >> m;
        if (!in.fail() && m > 0) readNamed(uint64_t(m) - 1);
        return !in.fail();
    }

    // Older versions fix the size of the named table, and up to version 14 that of the built one,
    // so b stands in for counts the file does not give.
    const uint64_t b = mapVersion < 14 ? 511 : 1023;
    if (mapVersion < 15) {
        // Group 0 is not in the file for these versions and is made blank here. Version 13 then
        // reads 512 records into groups 1 to 512; version 14 reads 1024.
        groups.emplace_back();
        groupVisible.push_back(0);
        readDynamic(b + 1);
    } else {
        uint32_t c = 0;
        in >> c;
        // Versions 15 and 16 store one less than the number of records, so a stored 0 still means
        // one record.
        if (!in.fail()) readDynamic(uint64_t(c) + 1);
    }
    // Reads 510 named records below version 14 and 1022 from there on, starting at entry 1.
    // Entries without a record, and the whole table below version 10, stay as clearGroups left
    // them.
    if (mapVersion >= 10 && !in.fail()) readNamed(b - 1);
    return !in.fail();
}

// Whole-map editing.

void MapManager::selectRecords(const Records& records) {
    forEachRegion([&](MapRegion& region) { region.selectOnly(records); });
}

void MapManager::toggleRecords(const Records& records) {
    forEachRegion([&](MapRegion& region) { region.toggleSelection(records); });
}

int32_t MapManager::deselectRecords(const Records& records) {
    int32_t changed = 0;
    forEachRegion([&](MapRegion& region) { changed += region.selectByIds(records, false, false); });
    return changed;
}

int32_t MapManager::copyInBox(const MapBox& box, Records& out) const {
    int32_t count = 0;
    forEachRegion([&](MapRegion& region) { count += region.collectInBox(box, out); });
    return count;
}

int32_t MapManager::copyAll(Records& out) const {
    int32_t count = 0;
    forEachRegion([&](MapRegion& region) { count += region.collectAll(out); });
    return count;
}

void MapManager::deleteSelection() {
    forEachRegion([](MapRegion& region) { region.removeSelected(); });
}

void MapManager::selectGroup(int16_t number, bool dynamic, bool keep) {
    forEachRegion([&](MapRegion& region) { region.selectByGroup(number, dynamic, keep); });
}

int32_t MapManager::selectionCount() const {
    int32_t count = 0;
    forEachRegion([&](MapRegion& region) { count += region.selectedCount; });
    return count;
}

void MapManager::copySelection(Records& out) {
    // The copies are detached (no render link), so growing the vector moves
    // nothing the render points at.
    out.reserve(out.size() + size_t(std::max(selectionCount(), 0)));
    forEachRegion([&](MapRegion& region) { region.copySelected(out); });
}

void MapManager::cutSelection(Records& out) {
    // The count is taken before the loop, while the selection is still whole. The lower limit of 0
    // keeps a negative count from turning into an enormous size.
    out.reserve(out.size() + size_t(std::max(selectionCount(), 0)));
    forEachRegion([&](MapRegion& region) {
        // Each region is copied before it is emptied; the other way round there would be nothing
        // selected left to copy.
        region.copySelected(out);
        region.removeSelected();
    });
}

void MapManager::pasteAt(const Records& records, const Integer3& offset, int32_t mode) {
    // The result is not looked at: a record whose shifted corner lies outside the map gives no
    // object and is passed over, while the others are still placed.
    for (const MapObjectCore& r : records) placeObject(r, offset, mode != 0);
}

// Rounds to the nearest multiple of the step, with halves going away from zero. With step 16, 23
// becomes 31 / 16 * 16 = 16, 24 becomes 32 and -24 becomes -32.
int32_t MapManager::snapOffset(int32_t offset, uint16_t step) {
    // A step of 0 counts as 1, which avoids a division by zero and leaves the offset unchanged.
    const int64_t s = step ? step : 1;
    const int64_t half = s / 2;
    const int64_t rounded = offset >= 1 ? int64_t(offset) + half : int64_t(offset) - half;
    return clampToInt32(rounded / s * s);
}

void MapManager::pasteClipboardAt(const Records& records, const Integer3& point, int32_t mode) {
    // The search for the lowest corner starts from the first clipboard record, so an empty
    // clipboard has to leave here.
    if (clipboard.empty()) return;
    Integer3 low{clipboard[0].bounds.x0, clipboard[0].bounds.y0, clipboard[0].bounds.z0};
    // Each axis takes its own minimum, so the corner may belong to no single record: corners (0,
    // 0, 50) and (30, 0, 10) give (0, 0, 10).
    for (const MapObjectCore& r : clipboard) {
        low.x = std::min(low.x, r.bounds.x0);
        low.y = std::min(low.y, r.bounds.y0);
        low.z = std::min(low.z, r.bounds.z0);
    }
    Integer3 offset{clampToInt32(int64_t(point.x) - low.x), clampToInt32(int64_t(point.y) - low.y),
                    clampToInt32(int64_t(point.z) - low.z)};
    // A step of 99 turns snapping off. Otherwise only the two ground axes snap; the height offset
    // stays exact.
    if (snapStep != 99) {
        offset.x = snapOffset(offset.x, snapStep);
        offset.z = snapOffset(offset.z, snapStep);
    }
    pasteAt(records, offset, mode);
}

void MapManager::moveSelection(const Integer3& offset) {
    if (selectionCount() <= 0) return;
    Records moved;
    // The cut has to come first. The pasted objects are selected as well, so a cut after the paste
    // would take them along with the old ones.
    cutSelection(moved);
    pasteAt(moved, offset, 1);
    for (MapObjectCore& r : moved) r.clearLink();
}

void MapManager::getClipboard(Records& out) const {
    out.clear();
    out.reserve(clipboard.size());
    for (const MapObjectCore& r : clipboard) {
        out.emplace_back();
        out.back().assign(r);
    }
}

void MapManager::setClipboard(const Records& records) {
    // The old clipboard is emptied before the copy, so records must not be the clipboard vector
    // itself.
    clipboard.clear();
    clipboard.reserve(records.size());
    for (const MapObjectCore& r : records) {
        clipboard.emplace_back();
        clipboard.back().assign(r);
    }
}

void MapManager::getRemovedObjects(Records& out) const {
    out.clear();
    for (const MapObjectCore& r : removedObjects) {
        out.emplace_back();
        out.back().assign(r);
    }
}

// Consistency checks.

void MapManager::checkRegions() const {
    MapRegion::Objects cores, cellObjects;
    // Both lists are gathered from all regions before anything is compared, because an object can
    // be registered in one region and listed by the cells of another.
    forEachRegion([&](MapRegion& region) { region.collectEntities(cores, cellObjects); });
    std::vector<const MapObjectCore*> registered(cores.begin(), cores.end());
    // Sorted by address for the binary search below; the order has no other meaning.
    std::sort(registered.begin(), registered.end());
    for (const MapObjectCore* o : cellObjects) {
        if (std::binary_search(registered.begin(), registered.end(), o)) continue;
        MV_WARNING("Found entity in subRegion, but not in Region...");
        MV_WARNING("...index is: %d", int32_t(o->id));
    }
}

void MapManager::checkUnbound(const MapObjectCore* object) const {
    MapRegion::Objects cores, cellObjects;
    forEachRegion([&](MapRegion& region) { region.collectEntities(cores, cellObjects); });
    for (const MapObjectCore* o : cellObjects) {
        // Only the address is compared, and the id is read through the cell's own entry, after a
        // match. The loop goes on, so each listing that was collected gives its own warning.
        if (o != object) continue;
        MV_WARNING("Found unbound object in subRegion");
        MV_WARNING("...index is: %d", int32_t(o->id));
    }
}

// The group builders.

void MapManager::buildGroups(Status* status) {
    // Rebuilds the built table in three steps: flood each height layer into groups, hand the
    // numbers to the regions, then link each group to those standing over it. A group's number is
    // its index, so the default group must be pushed first to take 0. The named groups are not
    // touched.
    groups.clear();
    groupVisible.clear();
    groups.push_back(newGroup("Defualt Group"));
    groupVisible.push_back(0);
    if (status) {
        status->setText(String("Building Groups"));
        status->setProgress(0, 0);
    }

    constexpr int32_t layers = 256;
    std::vector<RectList> byHeight(layers);
    forEachRegion([&](MapRegion& region) { region.addGroundRects(byHeight); });

    // Each layer's rectangles, grown by one unit so that touching and
    // one-apart tiles connect, flood into groups.
    std::vector<GroupRect> all;
    int32_t number = 0;
    for (int32_t y = 0; y < layers; ++y) {
        std::vector<GroupRect> pending;
        // Growing both sides bridges a gap of one. Tiles at 0 to 10 and 11 to 21 become -1 to 11
        // and 10 to 22, which overlap; a tile at 12 to 22 becomes 11 to 23 and does not meet the
        // first.
        for (const Rect& r : byHeight[size_t(y)])
            pending.push_back(GroupRect{clampToInt32(int64_t(r.left) - 1), clampToInt32(int64_t(r.top) - 1),
                                        clampToInt32(int64_t(r.right) + 1), clampToInt32(int64_t(r.bottom) + 1), y,
                                        0});
        std::vector<GroupRect> component;
        while (!pending.empty()) {
            // The size of pending stands for "none found" until an overlapping rectangle puts its
            // index here.
            size_t take = pending.size();
            // This list holds the layer's earlier groups too, yet a hit belongs to the current
            // one: a new group starts only when no pending rectangle overlaps anything placed so
            // far, and pending only shrinks after that.
            for (const GroupRect& c : component) {
                for (size_t k = 0; k < pending.size() && take == pending.size(); ++k)
                    if (groundOverlap(c, pending[k])) take = k;
                if (take != pending.size()) break;
            }
            if (take == pending.size()) {
                ++number;
                char name[16];
                std::snprintf(name, sizeof name, "g%d", number);
                groups.push_back(newGroup(name));
                groupVisible.push_back(0);
                take = 0;
            }
            // The number is set before the copy, since the copy is what reaches the regions and
            // the children pass.
            pending[take].group = number;
            component.push_back(pending[take]);
            pending.erase(pending.begin() + std::ptrdiff_t(take));
        }
        // Layers are appended from low to high, an order the children pass below depends on.
        all.insert(all.end(), component.begin(), component.end());
    }

    forEachRegion([&](MapRegion& region) { region.assignGroups(all); });

    // Children: every higher rectangle over a lower one, each area once.
    for (size_t l = all.size(); l-- > 0;) {
        const GroupRect& low = all[l];
        RectList recorded;
        // Entries before l are on the same or a lower layer and cannot stand over it, so the scan
        // may start here.
        for (size_t u = l; u < all.size(); ++u) {
            const GroupRect& up = all[u];
            const Rect upRect{up.x0, up.z0, up.x1, up.z1};
            // The nearest layer above comes first and claims its area. With rectangles over the
            // same ground at heights 0, 40 and 80, the lowest records only the one at 40, which in
            // turn records the one at 80; a recursive pop still reaches both.
            if (low.layer >= up.layer || !groundOverlap(low, up) || recorded.intersects(upRect)) continue;
            recorded.add(upRect);
            // The same number may be added more than once, as each pair of rectangles is judged
            // alone. Walks over the lists have to accept repeats.
            groups[size_t(low.group)].children.push_back(uint32_t(up.group));
        }
    }
}

void MapManager::buildPVS(Render* render, Status* status) {
    if (status) status->setProgress(0, 1);
    // Has to run before the objects are compared, because the covering test below goes by group
    // numbers.
    buildGroups(status);
    if (status) {
        status->setText(String("Building PVS Phase 1"));
        status->setProgress(0, 1);
    }
    DepthSort::List objects;
    forEachRegion([&](MapRegion& region) { region.collectShown(objects); });
    // The order matters below: what may cover an object is looked for only among those that come
    // after it.
    DepthSort::order(objects);
    if (status) status->setText(String("Building PVS Phase 2"));
    const size_t n = objects.size();

    std::vector<MapObjectCore*> candidates;
    std::vector<float> coverage;
    for (size_t i = 0; i < n; ++i) {
        if (status && i % 200 == 0) status->setProgress(int32_t(i / 200), int32_t(n / 200));
        MapObjectCore& u = *objects[i];
        const Rect su = screenRect(u);

        candidates.clear();
        for (size_t j = i + 1; j < n; ++j) {
            MapObjectCore& r = *objects[j];
            // Projects the ground distance onto the map's diagonal, 0.7072 being about one over
            // the square root of two. An object 100 lower on both axes gives 141.44 and ends the
            // scan; 100 and 80 give about 127.3 and it goes on. The cut-off ends the scan and does
            // not merely skip the object.
            const double diagonal = (double(u.bounds.x0) - r.bounds.x0) * 0.7072 +
                                    (double(u.bounds.z0) - r.bounds.z0) * 0.7072;
            if (std::trunc(diagonal) > 130.0) break;
            if (r.group != u.group && screenRect(r).overlaps(su)) candidates.push_back(&r);
        }
        // Set before the early exit, so an object nothing covers does not keep the number of an
        // earlier build.
        u.pvsGroup = 0;
        if (candidates.empty() || !render) continue;

        const int64_t w = std::max<int64_t>(int64_t(u.spriteExtent.right) - u.spriteExtent.left, 0);
        const int64_t h = std::max<int64_t>(int64_t(u.spriteExtent.bottom) - u.spriteExtent.top, 0);
        // Only the first w * h cells are used, row by row; the extra border keeps the buffer from
        // being empty when the sprite has no size.
        coverage.assign(size_t((w + 2) * (h + 2)), 0.0f);
        // Groups popped for the previous object must count as covering again for this one.
        resetGroupStates();
        int32_t popped = 0;
        int32_t lastGroup = 0;
        int32_t lastPopped = 0;
        // Sorted from low to high, so the last normal candidate met in a pass belongs to the
        // highest group left, and groups are popped from the top down.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const MapObjectCore* a, const MapObjectCore* b) { return a->bounds.y0 < b->bounds.y0; });
        for (;;) {
            // Counted afresh on each pass, so that the groups popped so far no longer add to it.
            std::fill(coverage.begin(), coverage.begin() + std::ptrdiff_t(w * h), 0.0f);
            bool added = false;
            for (const MapObjectCore* c : candidates) {
                if (getGroupState(c->group, true) != MapGroup::normal) continue;
                lastGroup = c->group;
                added = true;
                const Rect sc = screenRect(*c);
                const int64_t x0 = std::max<int64_t>(sc.left, su.left), y0 = std::max<int64_t>(sc.top, su.top);
                // The limit at su.left + w, with the one for h below, keeps the index inside the
                // buffer even where the screen box is larger than the sprite extent.
                const int64_t x1 = std::min<int64_t>({sc.right, su.right, int64_t(su.left) + w});
                const int64_t y1 = std::min<int64_t>({sc.bottom, su.bottom, int64_t(su.top) + h});
                for (int64_t y = y0; y < y1; ++y)
                    for (int64_t x = x0; x < x1; ++x)
                        coverage[size_t((y - su.top) * w + (x - su.left))] +=
                            render->tileAlphaAt(c->tileIndex, Point{int32_t(x - sc.left), int32_t(y - sc.top)});
            }
            if (!added) break;

            // The first opaque pixel of u decides whether it shows through.
            bool visible = false, decided = false;
            for (int64_t y = 0; y < h && !decided; ++y)
                for (int64_t x = 0; x < w && !decided; ++x)
                    if (render->tileAlphaAt(u.tileIndex, Point{int32_t(x), int32_t(y)}) > 0.3f) {
                        decided = true;
                        // Alphas of all covering sprites add up: two of 0.25 make 0.5, which hides
                        // the pixel although neither would alone. If u has no opaque pixel,
                        // visible stays false and popping goes on until no candidate is left.
                        visible = coverage[size_t(y * w + x)] < 0.4f;
                    }
            if (visible) break;
            // Pops this one group without its children, so each pass removes a single group and
            // the loop comes to an end.
            setGroupState(lastGroup, MapGroup::popped, true, false);
            lastPopped = lastGroup;
            ++popped;
            // A number the table lacks cannot pop: stop rather than loop.
            if (getGroupState(lastGroup, true) != MapGroup::popped) break;
        }
        // The last group that had to go before u showed, or 0 if it showed at once. Under a floor
        // of group 5 at height 40 and a roof of group 9 at 80, both opaque, 9 pops first, then 5,
        // and the result is 5.
        u.pvsGroup = popped > 0 ? int16_t(lastPopped) : 0;
    }
    // The popping was the builder's own; the map starts with every group back.
    resetGroupStates();
}
