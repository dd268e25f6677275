#pragma once
// The roster: the six squad slots of one player, each with the member's
// portrait, a name button and a hidden text button, over "gui/squad.png", with two
// cancel buttons; and its companion, the selection window beside it, which
// only takes the size of "gui/squad_selection.png". A developer's view:
// the row buttons do nothing, and closing the roster leaves the selection
// window where it is.
#include <array>
#include <cstdint>

#include "morvane/core/refcount.h"
#include "morvane/gui/wwindow.h"

class Font;
class ImageZAR;
class Player;
class WAnimation;
class WButton;
class WZEMButton;

class WSquadSelectionWindow : public WWindow {
public:
    static constexpr const char* pictureName = "gui/squad_selection.png";

    // At (0, 0)-(600, 472), then the picture's size when it loads. The
    // picture is loaded here, once: resizing inside a draw would change
    // the window tree while the window manager draws it. The roster's mode
    // and player are handed on for a caller that gives them a use; this
    // build has none.
    WSquadSelectionWindow(WWindow* parent, int32_t mode, Player* player);
    ~WSquadSelectionWindow() override;

    // Nothing: the window draws nothing of its own, so what lies under it
    // shows and the mouse goes through to it.
    void draw(DrawContext&) override {}
    bool isTransparent() override { return true; }

    ImageZAR* picture() const { return picture_.get(); }

private:
    RefPtr<ImageZAR> picture_;
};

class WSquadWindow : public WWindow {
public:
    static constexpr int32_t slotCount = 6;
    static constexpr const char* pictureName = "gui/squad.png";
    static constexpr const char* portraitFolder = "gui/character/character pictures/";
    // The slot's offsets: v = (slot mod 2) x 100, x = v, top = (slot div 2)
    // x 130 + 36. Two columns 100 pixels apart fill the roster's 200-pixel
    // width exactly; 36 pixels further right (x = v + 36) the second one
    // would lie a third past its edge. Each box keeps its size: the portrait
    // 86 x 112, the name 88 x 15 under it, the text button 100 x 20 below
    // (hidden: it would lie over the next row).
    struct SlotPlace {
        int32_t v, x, top;
    };
    static SlotPlace slotPlace(int32_t slot) { return {slot % 2 * 100, slot % 2 * 100, slot / 2 * 130 + 36}; }
    static Rect portraitBox(int32_t slot) {
        const SlotPlace p = slotPlace(slot);
        return Rect{p.x, p.top, p.v + 86, p.top + 112};
    }
    static Rect hiddenPortraitBox(int32_t slot) {
        const SlotPlace p = slotPlace(slot);
        return Rect{p.x, p.top, p.v + 100, p.top + 130};
    }
    // Under the portrait and above the next row's (130 pixels on).
    static Rect nameBox(int32_t slot) {
        const SlotPlace p = slotPlace(slot);
        return Rect{p.x, p.top + 114, p.v + 88, p.top + 129};
    }
    static Rect textButtonBox(int32_t slot) {
        const SlotPlace p = slotPlace(slot);
        return Rect{p.x, p.top + 144, p.v + 100, p.top + 164};
    }
    // The name as its button shows it: whole when it fits the width in the
    // font, else cut with "..." to fit (a player's own character may carry
    // a long name).
    static String fittedName(const String& name, Font* font, int32_t width);
    // The two cancel buttons, in a row above the slots. Where they would
    // stand below the slots, 400 pixels further right, they lie past the
    // roster's 200-pixel width: no click reaches them and nothing would
    // close the roster; lower in its width they would cover the last row.
    static constexpr Rect cancelPlaces[2] = {Rect{10, 3, 90, 33}, Rect{105, 3, 185, 33}};

    // At (600, 0)-(800, 472), then the picture's size when it loads; the
    // player's six slots (the player may be null: every slot empty). With
    // the with-selection flag 0 a selection window is made on the same
    // parent.
    WSquadWindow(WWindow* parent, int32_t mode, Player* player, int32_t withSelection);
    ~WSquadWindow() override;

    // The picture at (0, 0) when it loaded.
    void draw(DrawContext& dc) override;
    bool isTransparent() override { return !picture_; }

    ImageZAR* picture() const { return picture_.get(); }
    int32_t mode() const { return mode_; }
    int32_t withSelection() const { return withSelection_; }
    WAnimation* portrait(int32_t slot) const { return portraits_[size_t(slot)]; }
    WZEMButton* nameButton(int32_t slot) const { return nameButtons_[size_t(slot)]; }
    WButton* textButton(int32_t slot) const { return textButtons_[size_t(slot)]; }
    WButton* cancelButton(int32_t which) const { return cancel_[size_t(which)]; }
    // Not owned: a sibling that outlives the roster.
    WSquadSelectionWindow* selectionWindow() const { return selection_; }

private:
    void layoutRows();

    RefPtr<ImageZAR> picture_;
    int32_t mode_ = 0;
    int32_t withSelection_ = 0;
    std::array<WAnimation*, slotCount> portraits_{};
    std::array<WZEMButton*, slotCount> nameButtons_{};
    std::array<WButton*, slotCount> textButtons_{};
    std::array<WWindow*, slotCount> namePlates_{};
    std::array<WButton*, 2> cancel_{};
    // As given; read only while the rows are laid out.
    Player* player_ = nullptr;
    WSquadSelectionWindow* selection_ = nullptr;
};
