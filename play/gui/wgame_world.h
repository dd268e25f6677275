#pragma once
// The map view of play: what the pointer is over (the hovered entity, its
// name line and the hit-chance line), the cursor that says what a click
// will do, the two target modes, and the click dispatch that turns clicks
// into the Client's order records. The view never changes the game's state
// itself; only the selection (interface state) is written here.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "play/gui/wmap_window.h"

class Entity;
class MapObjectCore;
class WPopupLine;
class Entity;

// Where a selection sent by one click to the point walks, member by member:
// each on the side it stood from the selection's centre, a place of its own
// apart from the others'; with keepFormation, the selection's own shape
// (drawn in to a radius that grows with its size).
std::vector<Vec3> groupPlaces(const Vec3& point, const std::vector<Entity*>& members, bool keepFormation);

class WGameWorld : public WMapWindow {
public:
    // Modifier bits of mouse events and order words.
    static constexpr uint16_t shiftKey = 0x1;
    static constexpr uint16_t ctrlKey = 0x8;
    static constexpr uint16_t altKey = 0x40;
    static constexpr uint16_t runFlag = 0x800;
    static inline const Vec3 noPoint{-1.0f, -1.0f, -1.0f};
    static inline const Color nameColour{70, 190, 130, 255};
    // The squared distance within which a member may talk.
    static constexpr float talkRange2 = 10000.0f;
    static constexpr float doubleClickRange = 10.0f;
    // A view coordinate no map object is drawn at: the pick point of a
    // pointer that is not over the map.
    static constexpr int32_t nowhere = -1000000;
    // The log's line for a shot at scenery (a wall or a prop of the map).
    static constexpr const char* sceneryUnharmedKey = "log_sceneryUnharmed";

    WGameWorld(WWindow* root, Client* client, const Rect& rect);
    ~WGameWorld() override;

    // The click dispatch; buttons 1 left, 2 right.
    void onClick(const Point& p, uint8_t button, uint16_t modifiers, bool doubleClick);
    void useEntity(EntityHandle target, uint16_t modifiers);
    void talkTo(EntityHandle target, uint16_t modifiers);
    void selectOwn(EntityHandle member, uint16_t modifiers);
    void useSkillOn(EntityHandle target, uint16_t modifiers, const String& skill);
    void useSkill(int32_t n);
    void attackEntity(EntityHandle target, uint16_t modifiers);
    void fireAtPoint(const MapObjectCore* picked, uint16_t modifiers);
    void moveToPoint(const Point& p, uint16_t modifiers);
    // The map point (world units) under the pointer from the picked tiles,
    // or noPoint.
    Vec3 pickGroundPoint(const Point& p);
    Vec3 pickGroundPointNear(const Point& p);
    void groupMoveTo(const Vec3& point, uint16_t modifiers);
    void armItemTarget();
    void cancelTargetMode();
    void updateCursor();
    Cursor* chooseCursor();
    // Whether the pointer lies on this view itself: no modal window apart
    // from its own ancestors takes the input and, from the manager down,
    // every window on the way is the topmost one under the pointer. The
    // view's pointer is shown only then, never over a dialog or menu.
    bool pointerOverView();
    void centreOn(EntityHandle entity);
    void orderSelection(uint16_t type);
    void setSentryMode(uint32_t mode);
    // The skill-use list, clamped to 0..7.
    static String skillUseName(int32_t n);
    // The modifiers of a click for one member with the run flag decided as
    // a click on the map decides it: Shift or a double click runs,
    // "game.runMode" 2 inverts that, and the smart mode runs a standing
    // member who does not sneak.
    uint16_t clickRunFlag(Entity& member, uint16_t modifiers, bool doubleClick) const;

    void selectEntity(EntityHandle entity, bool toggle) override;

    // ---- Popup texts over entities ----
    static constexpr int32_t popupLimit = 7;
    static constexpr int32_t popupGap = 5;
    static constexpr int32_t popupMargin = 50;
    // One stack of popups: an entity's (the null handle: texts of no
    // entity), its lines oldest first.
    struct PopupGroup {
        EntityHandle entity;
        std::vector<WPopupLine*> lines;
    };
    // A short text over a valid entity whose head point is on screen within
    // the margin, in place of the one it had: one notice an entity at a
    // time. It lives clamp(100 x characters, 1500, 4000) ms of the popup
    // clock, and a member's goes at the end of its turn.
    void showEntityPopup(EntityHandle entity, const String& text, const Color& colour);
    static constexpr int32_t noticeShortest = 1500, noticeLongest = 4000;
    // The popups' clock, in milliseconds: the World's tick time, which runs
    // in turns as in real time and stands while the World is paused.
    static int32_t popupClock();
    // The World's floating texts: always taken (true); shown only while the
    // floating-text switch is on, over the entity or, when it is stale or
    // off screen, in the group of no entity.
    bool showEntityText(EntityHandle entity, const String& text, const Color& colour);
    // A new line in the entity's group, the oldest closed (0x10) while the
    // group holds 7 or more.
    WPopupLine* addPopupLine(EntityHandle entity);
    // Expires the lines of every group (and the notices of a member whose
    // turn has ended), stacks the rest above its anchor, each stack clear of
    // the others and of the pointer's name and chance, inside the view.
    void updatePopupGroups();
    const std::vector<PopupGroup>& popupGroups() const { return popupGroups_; }
    // The floating-text switch: off in the program; tests turn it on.
    static bool& floatingTexts();
    // The screen point of the entity's head, relative to this window.
    Point headAnchor(Entity& e) const;
    // Whether the anchor lies within the margin around the window.
    bool anchorOnScreen(const Point& anchor) const;
    // The part of the view, left and right, no side panel of the root's
    // covers (the equipment screen, the loot or steal window); the whole
    // width without them.
    std::pair<int32_t, int32_t> popupSpan();

    EntityHandle hoveredEntity() const { return hovered_; }
    bool entityHover() const { return entityHover_ != 0; }
    bool attackHover() const { return attackHover_ != 0; }
    bool friendlyAttackHover() const { return friendlyAttackHover_ != 0; }
    bool skillTargetMode() const { return skillTarget_ != 0; }
    bool itemTargetMode() const { return itemTarget_ != 0; }
    int32_t pendingSkill() const { return pendingSkill_; }
    WPopupLine* nameLine() const { return nameLine_; }
    // Told each new text the pointer's name line shows, when set (the order
    // trace keeps them, so a road reads what the pointer named).
    inline static std::function<void(const String&)> nameWatcher;
    WPopupLine* chanceLine() const { return chanceLine_; }

    void draw(DrawContext& dc) override;
    void onTick() override;
    bool onMouseMove(const Point& p, uint16_t modifiers) override;
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseDouble(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseWheel(const Point& p, float delta, uint16_t modifiers) override;
    void onMouseLeave() override;

private:
    // The entity a picked object stands for, or null (tiles, overlays).
    static Entity* entityOfPicked(MapObjectCore* o);
    // The run flag for one member (smart run mode).
    uint16_t runFor(Entity& member, uint16_t modifiers) const;
    bool walkableTileUnder() const;
    bool isOwnLiving(Entity& e);
    bool canTalkTo(Entity& e);
    void updateHover();
    // The window rectangles of the actors drawn this frame, but one.
    std::vector<Rect> actorPictures(const Entity* except) const;
    // Moves the line to the first of the places (top left corners) where
    // it crosses none of the rectangles; to the first when every one does.
    // Each place is first moved inside the view, so the line shows whole.
    void placeClear(WPopupLine* line, const std::vector<Point>& places, const std::vector<Rect>& avoid) const;
    // The top left corner that keeps a box of the size inside the view,
    // between left and right (the view's edges by default).
    Point insideView(const Point& at, const Size& size, int32_t left = 0, int32_t right = -1) const;
    // What lies under a click's point, as the screen shows it: the pick and
    // the hover state the click dispatch reads, taken at that point.
    void pickAt(const Point& p);
    // Whether the attack of one member on the target goes ahead; sends the
    // use or reload it turns into. aimed: the weapon's aimed-shot option.
    bool prepareAttack(EntityHandle member, Entity& target, uint16_t modifiers, bool& aimed);

    int32_t pendingSkill_ = 0;
    uint8_t skillTarget_ = 0;
    uint8_t ignoreNextRelease_ = 0;
    uint8_t itemTarget_ = 0;
    uint8_t entityHover_ = 0;
    uint8_t attackHover_ = 0;
    uint8_t friendlyAttackHover_ = 0;
    EntityHandle hovered_;
    WPopupLine* nameLine_ = nullptr;
    WPopupLine* chanceLine_ = nullptr;
    // The modifiers of the last mouse event: the Ctrl state the hover reads.
    uint16_t modifiers_ = 0;
    std::vector<PopupGroup> popupGroups_;
    // The combatant whose turn it was at the last update: its notices go
    // when the turn passes on.
    EntityHandle lastTurn_;
};
