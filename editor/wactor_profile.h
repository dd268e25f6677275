#pragma once
// The actor profile: a developer's dialog that watches one entity, the
// program-wide inspected entity, and twice a second lists the weights of its
// brain's demeanours as coloured bars and plots them as a scrolling graph,
// with the brain's current demeanour in the title. It only asks queries that draw
// nothing from the World, so it may watch any game, networked ones
// included, without touching its state; its timer runs on the program's
// clock, so it goes on updating while the World is paused.
//
// The developer key Ctrl+Shift+F12 in play opens it (play/gui/developer_keys.cpp).
#include <cstdint>
#include <utility>
#include <vector>

#include "model/world/entity_handle.h"
#include "morvane/core/refcount.h"
#include "morvane/gui/wdialog.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/image/image_32.h"
#include "morvane/time/time_manager.h"

// The entity the profile watches: the null handle until one is picked, and
// again once the one picked is gone.
EntityHandle& inspectedEntity();
// Back to the null handle (test fixtures).
void resetInspectedEntity();

// One row of the profile's list: a bar as long as the value's percentage in
// the value's colour, the rest of the row in a quarter of it, the
// percentage and the label over it.
class WActorProfileItem : public WListItem {
public:
    static constexpr int32_t rowHeight = 12;

    WActorProfileItem(const std::pair<String, float>& value, const Vec3& colour, const Callback& onSelect,
                      const Callback& onActivate);
    ~WActorProfileItem() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return false; }

    // The value × 100 truncated, saturated; 0 for a value that is not finite.
    static int32_t percentageOf(float value);

    const String& label() const { return label_; }
    float value() const { return value_; }
    int32_t percentage() const { return percentage_; }
    const Vec3& colour() const { return colour_; }

private:
    String label_;
    float value_;
    int32_t percentage_;
    Vec3 colour_;
};

class WActorProfile : public WDialog {
public:
    static constexpr int32_t dialogWidth = 430, dialogHeight = 160;
    static constexpr Rect listRect{6, 23, 226, 153};
    static constexpr Rect plotRect{233, 23, dialogWidth - 6, 153};
    static constexpr Rect closeRect{dialogWidth - 65, 3, dialogWidth - 5, 17};
    static constexpr int32_t periodMs = 500;

    // "Actor", centred in the parent, its timer first due a period from now.
    explicit WActorProfile(WWindow* parent);
    // Takes the timer out of the time manager's list.
    ~WActorProfile() override;

    // The frame and title, the field frames around the list and the plot,
    // then the plot image.
    void draw(DrawContext& dc) override;

    // One update: the title, the list and the next column of the plot from
    // the inspected entity (the null entity's answers when it is gone or no
    // World exists, the handle then reset).
    void onTimer(Event* event);

    // The colour of the value at an index: six darkened, six brightened,
    // grey after them.
    static Vec3 valueColour(size_t index);
    // The plot row of a value in a plot that high: height − trunc(height ×
    // value), saturated; false for a value that is not finite.
    static bool plotRow(float value, int32_t height, int32_t& row);

    WListBox* list() const { return list_; }
    Image32* plot() const { return plot_.get(); }
    int32_t column() const { return column_; }
    const PeriodicTimer& timer() const { return timer_; }
    const std::vector<std::pair<String, float>>& values() const { return values_; }

private:
    WListBox* list_ = nullptr;
    RefPtr<Image32> plot_;
    int32_t column_ = 0;
    PeriodicTimer timer_;
    std::vector<std::pair<String, float>> values_;
};

// The developer key's two parts in play, over the window of play: the entity
// under the map view's pointer becomes the inspected entity; over none, the
// living actor nearest the current actor (the camera's point without one)
// whose brain weighs demeanours, else the current actor; and the profile
// opens as the host's child. Both do nothing over another host.
void inspectEntityUnderPointer(WWindow* host);
// The living actor nearest the point whose brain weighs demeanours; the
// null handle when there is none or no World.
EntityHandle nearestWeighingActor(const Vec3& from);
WWindow* openActorProfile(WWindow* host);
