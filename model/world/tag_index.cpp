/*
 * Keeps two multimaps in step: names_ orders handles by tag, and places_ maps each handle's 32-bit
 * value to iterators into names_, which stay valid while other entries come and go.
 */
#include "model/world/tag_index.h"

void TagIndex::add(const String& tag, EntityHandle h) {
    if (tag.isEmpty()) return;
    // A multimap inserts after the equal keys it holds.
    places_.emplace(h.value(), names_.emplace(tag, h));
}

void TagIndex::erase(const String& tag, EntityHandle h) {
    if (tag.isEmpty()) return;
    const ExactNameLess less;
    auto [first, last] = places_.equal_range(h.value());
    while (first != last) {
        const String& name = first->second->first;
        // Neither sorting before the other is equality under the map's own order.
        if (!less(name, tag) && !less(tag, name)) {
            names_.erase(first->second);
            first = places_.erase(first);
        } else {
            ++first;
        }
    }
}

void TagIndex::find(const String& tag, std::vector<EntityHandle>& out) const {
    out.clear();
    if (tag.isEmpty()) return;
    auto [first, last] = names_.equal_range(tag);
    for (; first != last; ++first) out.push_back(first->second);
}
