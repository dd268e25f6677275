#pragma once
// The World's index of tag names: the handles of each tag in tag order,
// equal tags in the order they were added (the order findByName answers
// in), and beside it where each handle's entries lie, so that erasing an
// entity's tag is a look-up rather than a walk over every entity that
// shares the tag (clearing a mission of many tagged entities would be
// quadratic otherwise).
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "model/world/entity_handle.h"
#include "morvane/map/map_manager.h"
#include "morvane/string/string.h"

class TagIndex {
public:
    // After every entry of the tag there is; an empty tag is not kept.
    void add(const String& tag, EntityHandle h);
    // Every entry of the tag for the handle.
    void erase(const String& tag, EntityHandle h);
    // Empties out, then appends the tag's handles in the order they came.
    void find(const String& tag, std::vector<EntityHandle>& out) const;

    size_t size() const { return names_.size(); }
    bool empty() const { return names_.empty(); }
    void clear() {
        places_.clear();
        names_.clear();
    }

private:
    using Names = std::multimap<String, EntityHandle, ExactNameLess>;
    Names names_;
    // By handle value: the handle's entries in names_.
    std::multimap<uint32_t, Names::iterator> places_;
};
