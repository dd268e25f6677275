#pragma once
// Read-only panes of the equipment, loot and steal windows: WEntityDisplay
// draws an entity's figure, which the player may turn; WEntityStatDisplay a
// character's statistics, hit points, weapon, ammunition and armour beside
// a small figure; WItemDisplay the name and description of the selected
// item. All read the entity through its handle each frame and redraw only
// when what they show changed; none sends an order.
#include <array>
#include <cstdint>

#include "model/core/attributes.h"
#include "model/world/entity_handle.h"
#include "morvane/core/refcount.h"
#include "morvane/gui/wwindow.h"
#include "morvane/sprite/sprite_data.h"

class Dictionary;
class SpriteAnimation;
class WTextList;

class WEntityDisplay : public WWindow {
public:
    static constexpr float lightGain = 1.5f;

    // Lit: drawn in the console look (green monochrome).
    WEntityDisplay(WWindow* parent, const Rect& rect, bool lit);
    ~WEntityDisplay() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    // Redraws for another entity or a change of it; a new entity starts
    // at its last frame.
    void onTick() override;
    // Button 2 turns back, any other on.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseWheel(const Point& p, float delta, uint16_t modifiers) override;

    // The layer light of the console look for a layer: S + (L x S - S) x w
    // with S the console colour and w the layer's strength, fully
    // desaturated.
    static LayerLight litLayer(const LayerLight& layer, const Vec3& console);
    // The frame the index shows among n (below 0: the last; n or more: the
    // first); -1 when there are no frames.
    static int32_t frameShown(int32_t index, int32_t n);

    // Set by the owner.
    EntityHandle entity;
    bool lit() const { return lit_ != 0; }
    int32_t turnIndex() const { return turn_; }
    // The frame the last draw showed, -1 for none.
    int32_t drawnFrame() const { return drawnFrame_; }

private:
    uint8_t lit_ = 0;
    EntityHandle seen_;
    int32_t seenStamp_ = 0;
    int32_t turn_ = 0;
    int32_t drawnFrame_ = -1;
    // The set with its images and (sprite << 16 | set) + 1 it was read for.
    RefPtr<SpriteAnimation> picture_;
    uint32_t pictureKey_ = 0;
};

class WEntityStatDisplay : public WWindow {
public:
    // Makes its figure at (0, 14)-(93, 107), lit.
    WEntityStatDisplay(WWindow* parent, const Rect& rect);
    ~WEntityStatDisplay() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    // Gathers the shown values and lines; invalidates only when one moved.
    void onTick() override;

    // What the pane shows besides its lines.
    struct Values {
        Stats stats;
        int32_t hitPoints = 0, maxHitPoints = 0;
        uint8_t hasFireMode = 0;
        int32_t damageMin = 0, damageMax = 0, range = 0, armorClass = 0;
        // Threshold and resistance: normal, fire, gas, explode, energy.
        std::array<std::array<int32_t, 2>, 5> resistances{};
        bool operator==(const Values& o) const;
    };
    // The values of an actor now (zeros for none).
    static Values gather(EntityHandle actor);
    // The text of prefix + key in the table, or "[" prefix + key "]" when
    // the table has no such entry.
    static String lookup(const Dictionary& table, const char* prefix, const String& key);

    // Set by the owner.
    EntityHandle actor;
    WEntityDisplay* picture() const { return picture_; }
    const Values& values() const { return values_; }
    const String& nameLine() const { return nameLine_; }
    const String& weaponLine() const { return weaponLine_; }
    const String& ammoLine() const { return ammoLine_; }

private:
    WEntityDisplay* picture_ = nullptr;
    String nameLine_, weaponLine_, ammoLine_, nameKey_;
    Values values_;
    // The name line was built once (an empty key is a key too).
    uint8_t named_ = 0;
};

class WItemDisplay : public WWindow {
public:
    // The description's colour until an item is set.
    static inline const Vec3 blankColour{20.0f / 255.0f, 20.0f / 255.0f, 0.0f};

    WItemDisplay(WWindow* parent, const Rect& rect);
    ~WItemDisplay() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    // Name and description from the items text table by the item's name
    // key; an item without a description shows "desc_null".
    void setItem(EntityHandle item);

    const String& itemName() const { return name_; }
    WTextList* descriptionList() const { return list_; }

private:
    String name_;
    WTextList* list_ = nullptr;
};
