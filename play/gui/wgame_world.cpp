/*
 * Turns the pointer and the mouse buttons over the map into hover lines, a cursor and orders. A
 * mouse move sets the map's pick rectangle; updateHover reads the resulting pick list and sets
 * hovered_ and three hover flags, which chooseCursor and onClick then read, so both answer from
 * the same state. A click therefore picks again and refreshes the hover before it acts. Orders
 * leave through the Client, while selection flags are written straight into the entities. Floating
 * texts are kept in one stack per entity and placed each tick after the pointer's lines, which
 * they must avoid.
 */
#include "play/gui/wgame_world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/core/attributes.h"
#include "model/core/combat.h"
#include "model/options/options.h"
#include "model/entity/entity.h"
#include "model/entity/usable/weapon_mode.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wpopup_line.h"
#include "play/gui/wtarget.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/display/display.h"
#include "morvane/display/draw_context.h"
#include "morvane/map/map_render_info.h"
#include "morvane/map/map_renderer.h"
#include "morvane/map/tile.h"
#include "morvane/render/render.h"
#include "morvane/style/style_manager.h"
#include "morvane/window/window_manager.h"

namespace {



// Tile kinds (the tile record's byteA) that are floors, and the upright and
// not-walkable bits of the low byte of the tile flags.
bool isFloorKind(uint8_t kind) { return kind == 1 || kind == 3 || kind == 4; }
constexpr uint8_t notWalkable = 0x02;
constexpr uint8_t upright = 0x10;

// Gives 0 when there is no World, when the index lies past the tile table or when its slot is
// null. Since 0 is not a floor kind, such a tile is then treated as no floor.
uint8_t tileKind(const MapObjectCore& o) {
    if (!theWorld || o.tileIndex >= theWorld->map.tiles.size()) return 0;
    const Tile* t = theWorld->map.tiles[o.tileIndex];
    return t ? t->byteA : 0;
}

// Red, green, blue floats to the byte colour, stored blue first.
Color toBytes(const Vec3& c) {
    // The product is cut, not rounded, and then held in 0 to 255: 0.5 gives 127, 1.2 gives 255 and
    // a negative value 0.
    auto channel = [](float v) { return uint8_t(std::clamp(int32_t(v * 255.0f), 0, 255)); };
    return Color{channel(c.z), channel(c.y), channel(c.x), 255};
}

// Needs theWorld to be set. A handle that no longer names an entity shows by the result being the
// World's nullEntity, so loops over members compare the address with it before using the entity.
Entity& resolve(EntityHandle h) { return *theWorld->entityFromHandle(h); }

// A handle can be non-null and still name an entity that is gone, so both are tested. Ask this
// before resolve for a handle kept from an earlier tick, such as hovered_ at a click.
bool live(EntityHandle h) {
    if (!theWorld || h.isNull()) return false;
    return theWorld->entityFromHandle(h) != theWorld->nullEntity;
}

}  // namespace

// The two pointer lines are made once and then reused by updateHover, which shows, moves and hides
// them. The lines of the popup stacks are made on demand instead.
WGameWorld::WGameWorld(WWindow* root, Client* client, const Rect& rect) : WMapWindow(root, client, rect) {
    nameLine_ = new WPopupLine(this);
    chanceLine_ = new WPopupLine(this);
    // The map keeps the pick rectangle of the view before (a quick load
    // makes the window of play again over another camera): it would name
    // whatever now lies where the pointer was. Nothing is picked until the
    // pointer moves.
    if (World* w = world()) w->map.pickRect = Rect{nowhere, nowhere, nowhere + 1, nowhere + 1};
}

WGameWorld::~WGameWorld() = default;

Entity* WGameWorld::entityOfPicked(MapObjectCore* o) {
    // This test must come before the static_cast below, which checks nothing: tile objects and
    // overlays have to be turned away while o is still a plain MapObjectCore. The dynamic_cast
    // then gives null for a map entity of another class.
    if (!o || o->isTileObject() || (o->flags & MapObjectCore::FLAG_OVERLAY)) return nullptr;
    auto* e = dynamic_cast<Entity*>(static_cast<MapEntity*>(o));
    // An entity deleted in this frame is still in the last pick list.
    if (!e || !live(e->selfHandle)) return nullptr;
    return e;
}

// The order of this table is the meaning of pendingSkill_ and of useSkill's n. A number outside it
// is pulled to the nearest end: -1 gives "sneak" and 12 gives "repair".
String WGameWorld::skillUseName(int32_t n) {
    static const char* const names[8] = {"sneak", "lockpick", "steal", "traps", "firstAid", "doctor", "science", "repair"};
    return String(names[std::clamp(n, 0, 7)]);
}

// Adds the run flag under run mode 1 for a member that stands and is not concealed; it takes no
// flag away. It is asked for each member at the moment of sending, because the members of one
// group can differ in stance.
uint16_t WGameWorld::runFor(Entity& member, uint16_t modifiers) const {
    if (!(modifiers & runFlag) && options.game.runMode == 1 && member.isStanding() && !member.isConcealed())
        modifiers |= runFlag;
    return modifiers;
}

// The choice of gait for a click on behalf of one member. onClick makes the same first two steps
// itself and leaves runFor to the single orders.
uint16_t WGameWorld::clickRunFlag(Entity& member, uint16_t modifiers, bool doubleClick) const {
    if ((modifiers & shiftKey) || doubleClick) modifiers |= runFlag;
    // Run mode 2 turns the meaning round, so this must follow the line that sets the flag: a plain
    // click goes from clear to set and runs, a shift click from set to clear and walks.
    if (options.game.runMode == 2) modifiers ^= runFlag;
    return runFor(member, modifiers);
}

// One walkable tile anywhere in the pick list is enough, even below other objects. The cursor and
// the click both ask here, so the move cursor and the move order agree.
bool WGameWorld::walkableTileUnder() const {
    if (!theWorld) return false;
    for (MapObjectCore* o : theWorld->map.pickedObjects)
        if (o->isTileObject() && !(uint8_t(o->tileFlags) & notWalkable)) return true;
    return false;
}

// A dead member does not count as own. A click on one therefore passes over selection and speech
// in onClick and can reach useEntity, which accepts corpses.
bool WGameWorld::isOwnLiving(Entity& e) {
    Player* p = getPlayer();
    if (!p || !e.isAlive()) return false;
    return std::find(p->members.begin(), p->members.end(), e.selfHandle) != p->members.end();
}

bool WGameWorld::canTalkTo(Entity& e) {
    if (!e.isActor() || !e.isAlive()) return false;
    // A speech node that is empty or reads "None" means the actor has nothing to say, and the
    // click goes on to the next kind of order.
    const String s = e.speechNode();
    return !s.isEmpty() && s != "None";
}

// ---------------------------------------------------------------- tick

void WGameWorld::onTick() {
    World* w = world();
    if (w) {
        // The map's focus follows the current actor. With no current actor the last focus stays as
        // it was.
        const EntityHandle current = getCurrentActor();
        if (!current.isNull()) w->map.focus = resolve(current).position;
    }
    WMapWindow::onTick();
    // The pointer's lines first: the notices keep clear of them.
    updateHover();
    updatePopupGroups();
}

// Works out what the pointer means right now. It runs in every tick, and from pickAt just before a
// click is carried out, so it must not depend on an event: the modifiers come from modifiers_,
// stored by the mouse handlers.
void WGameWorld::updateHover() {
    World* w = world();
    hovered_ = EntityHandle();
    if (w) {
        // The top-most entity; but an enemy standing in a doorway is what a
        // click there means, not the door drawn over it.
        const EntityHandle current = getCurrentActor();
        Entity* me = current.isNull() ? nullptr : &resolve(current);
        EntityHandle enemy;
        // The list is drawn from the bottom up, so it is read from its end. The condition tests
        // before it decrements: with three objects i takes 2, 1 and 0 and then stops, without
        // wrapping round below zero.
        for (size_t i = w->map.pickedObjects.size(); i-- > 0;)
            if (Entity* e = entityOfPicked(w->map.pickedObjects[i])) {
                if (hovered_.isNull()) hovered_ = e->selfHandle;
                // Hostility is judged by the current actor, so without one nothing counts as an
                // enemy. With a door at the end of the list and a living enemy before it, hovered_
                // first takes the door and the enemy replaces it after the loop.
                if (enemy.isNull() && me && e != me && e->isActor() && e->isAlive() && me->isHostileTo(e->selfHandle))
                    enemy = e->selfHandle;
            }
        if (!enemy.isNull()) hovered_ = enemy;
    }
    // Cleared ahead of both early returns: during a large band, or over bare ground, no flag of
    // the entity hovered before may steer the cursor or a click.
    entityHover_ = attackHover_ = friendlyAttackHover_ = 0;
    if (bandIsLarge()) return;
    const bool several = hasSeveralSelected();
    if (hovered_.isNull() || !w) {
        nameLine_->startHide(100);
        chanceLine_->hide();
        return;
    }
    Entity& target = resolve(hovered_);
    const EntityHandle actorHandle = getCurrentActor();
    Entity* actor = actorHandle.isNull() ? nullptr : &resolve(actorHandle);
    const bool labelled = target.noLabel == 0;

    bool chanceShown = false;
    // The chance line needs two different living entities and a target that allows a label. In the
    // other cases attackHover_ stays 0, and a left click selects, talks, takes or uses instead of
    // attacking.
    if (actor && actor->isAlive() && target.isAlive() && hovered_ != actorHandle && labelled) {
        // A member down or unable to move attacks nobody: its chance is not
        // asked of the rules (which would complain every frame), an X shows.
        const bool immobile = actor->isImmobile(false);
        AttackCheck hit{};
        if (immobile) hit.failureBits = AttackCheck::badSequence;
        else hit = Combat::hitChance(*actor, target);
        Vec3 colour = Vec3::white;
        bool show = true;
        // Against somebody not hostile the chance appears only while Ctrl is held. Without Ctrl
        // attackHover_ stays 0 as well, so a plain click on a friend is not an attack.
        if (!actor->isHostileTo(hovered_)) {
            Style* s = style();
            colour = s ? s->consoleGreen : Vec3{80.0f / 255, 230.0f / 255, 40.0f / 255};
            if (modifiers_ & ctrlKey)
                friendlyAttackHover_ = 1;
            else
                show = false;
        }
        // Halves the colour when the attack could not be made now. An immobile actor is tested
        // first, so the check is not asked for it. The red of "R" and "X" is set further down and
        // is not dimmed.
        if (immobile || actor->checkAttackOn(hovered_).failureBits != 0) colour = colour * 0.5f;
        if (show) {
            attackHover_ = 1;
            String text;
            Entity& item = resolve(actor->activeWeapon());
            // Only the low byte decides between letter and percentage, and only values 0x01 to
            // 0x7F give a letter. Bits 0x108 leave 0x08 and show "R"; bits 0x88 reach 0x80 and
            // leave the percentage standing.
            const uint32_t reason = hit.failureBits & 0xFFu;
            if (!several && reason != 0 && reason < 0x80 && item.isWeapon()) {
                text = (hit.failureBits & 0x08) ? String("R") : String("X");
                colour = Vec3{1.0f, 0.0f, 0.0f};
            } else if (!skillTarget_ && !itemTarget_) {
                // Sixteen bytes hold the longest result: eleven characters for the smallest 32-bit
                // number, the percent sign and the closing zero.
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "%d%%", int32_t(hit.chance));
                text = several ? String("--%") : String(buffer);
            }
            // Placed every frame; laid out again (and the map under it
            // redrawn) only when it changed.
            const Point at{lastMouse_.x + 16, lastMouse_.y + 16};
            if (!chanceLine_->keepShowing(text, at, toBytes(colour), false))
                chanceLine_->setText(text, at, toBytes(colour), false);
            chanceShown = true;
        }
    }
    if (!chanceShown) chanceLine_->hide();
    // Labels keep off the other actors' pictures where a place beside the
    // pointer or the target allows: across another character's legs they
    // could not be read. The hovered one's own picture may lie under them.
    const std::vector<Rect> others = actorPictures(&target);

    // worldToScreen gives a point in this view's coordinates, the same ones the popup lines are
    // placed in.
    const Point anchor = worldToScreen(target.position + target.centreOffset);
    String text;
    if (!target.displayName.isEmpty()) {
        // Actors and things have their names in different tables, and a thing is looked up under
        // "name_" and its display name. An entity without a display name gets no condition line
        // either.
        text = target.isActor() ? language.getName(target.displayName)
                                : language.itemText.Find(String("name_") + target.displayName);
        text = text + "\n" + language.guiText.Find(target.conditionText());
    }
    // The perk is read from the current actor, not from the target, and its lines are added for
    // living actors only.
    if (actor && actor->currentAttributes().perks.value(String("awareness")) != 0 && target.isActor() &&
        target.isAlive()) {
        // Room enough for any hit points: twelve characters of label, at most eleven of number and
        // the closing zero make 24.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "Hit Points: %d", target.hitPoints());
        Entity& item = resolve(target.activeWeapon());
        text = text + "\n" + buffer + "\n" + language.itemText.Find(String("name_") + item.displayName);
    }
    // An effect leaves this at 0, so unless an attack is shown, a click on it is treated like one
    // on bare ground.
    if (!target.isEffect()) entityHover_ = 1;
    // Without a line of its own the last entity's line must not stay up.
    if (labelled && !target.isEffect()) {
        if (!nameLine_->keepShowing(text, anchor, nameColour, false)) {
            // Told only when the text differs from the one the line holds; a target that merely
            // moves is laid out again without a call.
            if (nameWatcher && !(text == nameLine_->text())) nameWatcher(text);
            nameLine_->setText(text, anchor, nameColour, false);
        }
        // Under the feet, centred (where setText puts it); else above the
        // head, or beside the picture.
        const Size size{nameLine_->width(), nameLine_->height()};
        // The text list lies inset in the line, so its left edge is taken off as well as half the
        // layout width. With an anchor at 400, an inset of 10 and a layout width of 200 the line
        // would start at 290.
        const Point under{anchor.x - nameLine_->textList()->rect().left - WPopupLine::layoutWidth / 2, anchor.y};
        // Without render information the picture shrinks to the anchor point, and the places above
        // and beside are then measured from that point.
        Rect own{anchor.x, anchor.y, anchor.x, anchor.y};
        if (target.renderInfo) {
            // Picture rectangles are kept without the view offset. Adding it brings them into
            // window coordinates; the pick code subtracts it for the way back.
            const Point off = w->map.render() ? w->map.render()->viewOffset() : Point{0, 0};
            own = target.renderInfo->screenRect.offsetBy(off.x, off.y);
        }
        const int32_t middle = (own.top + own.bottom - size.height) / 2;
        placeClear(nameLine_,
                   {under, Point{under.x, own.top - size.height - 2}, Point{own.left - size.width - 4, middle},
                    Point{own.right + 4, middle}},
                   others);
    } else {
        nameLine_->startHide(100);
    }
    if (chanceShown) {
        // The name line was placed just before and is avoided here too, so the two must be placed
        // in this order. The candidates are the four corners round the pointer, 16 pixels off,
        // with the lower right first.
        std::vector<Rect> avoid = others;
        if (nameLine_->isVisible()) avoid.push_back(nameLine_->rect());
        const Size size{chanceLine_->width(), chanceLine_->height()};
        const Point m = lastMouse_;
        placeClear(chanceLine_,
                   {Point{m.x + 16, m.y + 16}, Point{m.x - 16 - size.width, m.y + 16},
                    Point{m.x + 16, m.y - 16 - size.height}, Point{m.x - 16 - size.width, m.y - 16 - size.height}},
                   avoid);
    }
}

// The screen rectangles of the actors drawn in the current frame, without the given one, in window
// coordinates. Without a render state the list is empty and a label simply takes its first place.
std::vector<Rect> WGameWorld::actorPictures(const Entity* except) const {
    std::vector<Rect> out;
    const World* w = theWorld;
    const MapRenderState* state = w ? w->map.renderState : nullptr;
    if (!state) return out;
    const Point off = w->map.render() ? w->map.render()->viewOffset() : Point{0, 0};
    for (const MapRenderInfo* info : state->current) {
        // An entry whose stamp is not the current frame count belongs to another frame, and its
        // rectangle may no longer be where the actor stands.
        if (!info || info->skip || info->stamp != state->frameCount) continue;
        Entity* e = entityOfPicked(info->object);
        if (!e || e == except || !e->isActor() || info->screenRect.isEmpty()) continue;
        out.push_back(info->screenRect.offsetBy(off.x, off.y));
    }
    return out;
}

// Moves a box of the given size into the view, or between left and right where these are given; a
// negative right means the view's width.
Point WGameWorld::insideView(const Point& at, const Size& size, int32_t left, int32_t right) const {
    if (right < 0) right = width();
    // The left edge wins when the box is too wide: 300 pixels between 100 and 300 start at 100 and
    // run over on the right. std::clamp would need its lower bound not above the upper one, which
    // is why the height below has the max with 0.
    return Point{std::max(left, std::min(at.x, right - size.width)),
                 std::clamp(at.y, 0, std::max(0, height() - size.height))};
}

// Takes the first place, in the caller's order of preference, that meets none of the rectangles.
// When every place is blocked the first one is used all the same, so the line stays readable
// inside the view. A hidden line is left where it is.
void WGameWorld::placeClear(WPopupLine* line, const std::vector<Point>& places, const std::vector<Rect>& avoid) const {
    if (places.empty() || !line->isVisible()) return;
    const Size size{line->width(), line->height()};
    Point chosen = insideView(places.front(), size);
    for (const Point& place : places) {
        // The place is tested after it was moved inside the view, because that move can push it
        // onto a rectangle it was clear of.
        const Point p = insideView(place, size);
        const Rect r{p.x, p.y, p.x + size.width, p.y + size.height};
        if (std::none_of(avoid.begin(), avoid.end(), [&r](const Rect& a) { return a.overlaps(r); })) {
            chosen = p;
            break;
        }
    }
    if (!(line->topLeft() == chosen)) line->moveTo(chosen);
}

// ---------------------------------------------------------------- cursor

Cursor* WGameWorld::chooseCursor() {
    // The tests run from the strongest claim to the weakest. The friendly attack must be asked
    // before attackHover_, since holding Ctrl over a friend sets both flags.
    if (bandIsLarge()) return gameCursors.drag.get();
    // Matches the click in this mode: with an entity under the pointer the skill or item is used
    // on it, without one the mode is cancelled.
    if (skillTarget_ || itemTarget_) return live(hovered_) ? gameCursors.skill.get() : gameCursors.cancelUse.get();
    if (friendlyAttackHover_) return gameCursors.attackFriendly.get();
    if (attackHover_) return gameCursors.attack.get();
    if (!entityHover_) return walkableTileUnder() ? gameCursors.move.get() : gameCursors.moveBad.get();
    Entity& e = resolve(hovered_);
    // In turn-based play a click on an own member selects nobody, so another cursor than the
    // select one shows.
    if (isOwnLiving(e)) return theWorld->realTime ? gameCursors.select.get() : gameCursors.cancelUse.get();
    if (canTalkTo(e)) return gameCursors.speech.get();
    return gameCursors.use.get();
}

void WGameWorld::updateCursor() { setCursor(chooseCursor()); }

// Whether this view is the window a click at the pointer would reach. It collects the windows from
// here up to the manager, then goes down again from the outermost and requires the top-most window
// hit at every level to be the next one of that chain.
bool WGameWorld::pointerOverView() {
    WWindowManager* m = manager();
    if (!m || !isVisible()) return false;
    std::vector<WWindow*> chain;
    for (WWindow* w = this; w && w != m; w = w->parent()) {
        if (!w->isVisible()) return false;
        chain.push_back(w);
    }
    // A modal window outside the chain takes the input even where it does not cover the pointer.
    // One inside the chain is this view or a parent of it and does no harm.
    if (WWindow* modal = m->currentModal(); modal && std::find(chain.begin(), chain.end(), modal) == chain.end())
        return false;
    Point p = m->mousePosition();
    WWindow* at = m;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        WWindow* top = nullptr;
        // The last child lies on top, so the search goes backwards. Windows that let the mouse
        // through are passed over as if they were not there.
        for (WWindow* c = at->lastChild(); c && !top; c = c->prevSibling()) {
            if (!c->isVisible() || (c->inputFlags & mouseTransparent)) continue;
            if (c->hitTest(Point{p.x - c->rect().left, p.y - c->rect().top})) top = c;
        }
        if (top != *it) return false;
        // Each level measures its children from its own corner, so the point is moved into the
        // window just found before its children are tested.
        p = Point{p.x - top->rect().left, p.y - top->rect().top};
        at = top;
    }
    return true;
}

// ---------------------------------------------------------------- mouse

bool WGameWorld::onMouseMove(const Point& p, uint16_t modifiers) {
    // Kept because updateHover also runs from the tick, where no event tells whether Ctrl is held.
    modifiers_ = modifiers;
    if (World* w = world()) {
        Point off{0, 0};
        if (Render* r = w->map.render()) off = r->viewOffset();
        // The pick rectangle is one pixel in the coordinates of the render view. With the pointer
        // at 300 and an offset of 20 it covers 280 to 281.
        w->map.pickRect = Rect{p.x - off.x, p.y - off.y, p.x + 1 - off.x, p.y + 1 - off.y};
    }
    return WMapWindow::onMouseMove(p, modifiers);
}

// A click in the frame of a move would otherwise act on the pick of the
// frame before, where the pointer was. The move set the pick rectangle at
// the pointer; a click away from it picks its own point.
void WGameWorld::pickAt(const Point& p) {
    World* w = world();
    if (!w || bandIsLarge()) return;
    Point off{0, 0};
    if (Render* r = w->map.render()) off = r->viewOffset();
    const Point at{p.x - off.x, p.y - off.y};
    if (!w->map.pickRect.contains(at)) w->map.pickRect = Rect{at.x, at.y, at.x + 1, at.y + 1};
    // The order is fixed: the rectangle first, then the new pick list, then the hover built from
    // it. onClick reads hovered_ and the flags straight afterwards and would otherwise act on the
    // previous target.
    w->map.repick();
    updateHover();
}

// A pointer over the game bar or another window above the map is over no
// entity: the next frame picks nothing, so the last hovered entity's lines go
// as they go when the pointer moves onto bare floor. A band being dragged
// keeps its pick: the capture still brings its moves here.
void WGameWorld::onMouseLeave() {
    World* w = world();
    if (!w || isDragging()) return;
    w->map.pickRect = Rect{nowhere, nowhere, nowhere + 1, nowhere + 1};
}

bool WGameWorld::onMousePress(const Point& p, uint8_t button, uint16_t modifiers) {
    // A press gives no order of its own here; clicks are carried out on the release, or at once on
    // a double click.
    modifiers_ = modifiers;
    return WMapWindow::onMousePress(p, button, modifiers);
}

bool WGameWorld::onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) {
    modifiers_ = modifiers;
    // The release that ends a double click is passed over, since onMouseDouble has already acted.
    // The flag is cleared below either way, so it swallows one release and not the next click too.
    if (!ignoreNextRelease_) {
        pickAt(p);
        onClick(p, button, modifiers, false);
    }
    ignoreNextRelease_ = 0;
    return WMapWindow::onMouseRelease(p, button, modifiers);
}

bool WGameWorld::onMouseDouble(const Point& p, uint8_t button, uint16_t modifiers) {
    modifiers_ = modifiers;
    // Set before the order goes out, so that the release following this second press does not
    // repeat it.
    ignoreNextRelease_ = 1;
    pickAt(p);
    onClick(p, button, modifiers, true);
    if (live(hovered_)) {
        Entity& h = resolve(hovered_);
        if (isOwnLiving(h)) {
            // Cannot be null here: isOwnLiving has just found the entity among this player's
            // members.
            Player* player = getPlayer();
            for (EntityHandle m : player->members) {
                Entity& e = resolve(m);
                if (&e == theWorld->nullEntity) continue;
                // Sets the flag of every member afresh: those within the range of the clicked one
                // become selected, and those farther off lose their selection.
                e.selected = (e.position - h.position).length() < doubleClickRange ? 1 : 0;
            }
            redrawSelection();
        }
    }
    return WMapWindow::onMousePress(p, button, modifiers);
}

bool WGameWorld::onMouseWheel(const Point&, float delta, uint16_t) {
    const EntityHandle current = getCurrentActor();
    // The wheel counts as handled even when there is no actor, no Client or no weapon to switch.
    if (current.isNull() || !client_) return true;
    const EntityHandle weapon = resolve(current).activeWeapon();
    if (live(weapon) && resolve(weapon).isWeapon()) client_->sendCycleWeaponMode(weapon, delta <= 0.0f);
    return true;
}

void WGameWorld::draw(DrawContext& dc) {
    // When the map cannot be drawn the view is filled with black first, so that no old picture
    // stays in its area.
    if (!canDraw()) dc.rect(Rect{0, 0, width(), height()}, Color{0, 0, 0, 255}, true, nullptr);
    WMapWindow::draw(dc);
}

// ---------------------------------------------------------------- clicks

void WGameWorld::onClick(const Point& p, uint8_t button, uint16_t modifiers, bool doubleClick) {
    World* w = world();
    if (!w || bandIsLarge()) return;
    // Settles the run flag once for the click. Each order below still passes the modifiers through
    // runFor for the member it goes to.
    if ((modifiers & shiftKey) || doubleClick) modifiers |= runFlag;
    if (options.game.runMode == 2) modifiers ^= runFlag;
    // Beyond this point the list has at least one object, which the calls of back() below rely on.
    if (w->map.pickedObjects.empty()) return;
    const bool hoverValid = live(hovered_);
    // The right button first leaves a pending skill or item use. Otherwise it attacks the hovered
    // entity, whatever attackHover_ says, or fires at the top-most object under the pointer.
    if (button == 2) {
        if (skillTarget_ || itemTarget_)
            cancelTargetMode();
        else if (hoverValid)
            attackEntity(hovered_, modifiers);
        else
            fireAtPoint(w->map.pickedObjects.back(), modifiers);
        return;
    }
    if (button != 1) return;
    if (skillTarget_ || itemTarget_) {
        if (!hoverValid) {
            cancelTargetMode();
            return;
        }
        if (skillTarget_) {
            useSkillOn(hovered_, modifiers, skillUseName(pendingSkill_));
            // One click, one use: the mode ends even if no selected member was found for the
            // skill.
            skillTarget_ = 0;
            updateCursor();
            return;
        }
        // Cleared before the actor and the item are checked, so the mode ends also where no order
        // can be sent.
        itemTarget_ = 0;
        updateCursor();
        const EntityHandle current = getCurrentActor();
        if (current.isNull() || !client_) return;
        Entity& actor = resolve(current);
        // The item used is the one the actor holds at the moment of the click, not the one it held
        // when the mode was armed.
        const EntityHandle item = actor.activeWeapon();
        if (live(item) && resolve(item).isUsableObject())
            client_->sendUse(current, hovered_, item, runFor(actor, modifiers) & runFlag);
        return;
    }
    // Ctrl with the left button means a move, even with an entity under the pointer. An attack on
    // somebody not hostile goes by Ctrl and the right button.
    if (modifiers & ctrlKey) {
        if (walkableTileUnder()) moveToPoint(p, modifiers);
        return;
    }
    // From here the first kind that fits decides: ground, own member, talker, thing to pick up,
    // anything else. An actor that can talk is therefore spoken to and not used.
    if (!attackHover_) {
        if (!entityHover_ || !hoverValid) {
            if (walkableTileUnder()) moveToPoint(p, modifiers);
            return;
        }
        Entity& h = resolve(hovered_);
        if (isOwnLiving(h)) {
            // In turn-based play the click ends here without effect; it does not fall through to
            // another order.
            if (w->realTime) selectOwn(hovered_, modifiers);
        } else if (canTalkTo(h)) {
            talkTo(hovered_, modifiers);
        } else if (h.isCollectable() && !h.isVehicleWeapon()) {
            const EntityHandle current = getCurrentActor();
            if (!current.isNull() && client_)
                client_->sendCountOrder(current, hovered_, 0, runFor(resolve(current), modifiers) & runFlag);
        } else {
            useEntity(hovered_, modifiers);
        }
        return;
    }
    if (hoverValid)
        attackEntity(hovered_, modifiers);
    else
        fireAtPoint(w->map.pickedObjects.back(), modifiers);
}

// ---------------------------------------------------------------- orders

void WGameWorld::useEntity(EntityHandle target, uint16_t modifiers) {
    const EntityHandle current = getCurrentActor();
    if (current.isNull() || !client_ || !live(target)) return;
    Entity& t = resolve(target);
    // Scenery that is neither usable nor a corpse takes the click without an order.
    if (!t.isUsableObject() && !t.isCorpse()) return;
    // The empty third handle marks a use with no item; use of a held item on a target passes that
    // item there.
    client_->sendUse(current, target, EntityHandle(), runFor(resolve(current), modifiers) & runFlag);
}

void WGameWorld::talkTo(EntityHandle target, uint16_t modifiers) {
    Player* p = getPlayer();
    if (!p || !client_ || !live(target)) return;
    const Vec3 at = resolve(target).position;
    EntityHandle best;
    // Distances are compared squared, which saves the root. Starting at the range itself means a
    // member must be nearer than that to be chosen, and when nobody is, no order goes out.
    float bestD = talkRange2;
    for (EntityHandle m : p->members) {
        Entity& e = resolve(m);
        if (&e == theWorld->nullEntity || !e.selected) continue;
        const Vec3 d = e.position - at;
        const float d2 = d.dot(d);
        if (d2 < bestD) bestD = d2, best = m;
    }
    if (best.isNull()) return;
    client_->sendOrder22(best, target, runFor(resolve(best), modifiers) & runFlag);
}

void WGameWorld::selectOwn(EntityHandle member, uint16_t modifiers) {
    if (!live(member)) return;
    Entity& e = resolve(member);
    // Shift adds or removes this one member and leaves the rest of the selection as it is.
    if (modifiers & shiftKey) {
        e.selected = e.selected ? 0 : 1;
    } else {
        // Tested before the others are deselected, so that a click on a dead member does not empty
        // the selection.
        if (!e.isAlive()) return;
        if (Player* p = getPlayer()) p->deselectAll();
        e.selected = 1;
    }
    redrawSelection(&e);
}

// Sends the use for one member only, the selected one with the highest value in the skill.
void WGameWorld::useSkillOn(EntityHandle target, uint16_t modifiers, const String& skill) {
    Player* p = getPlayer();
    if (!p || !client_) return;
    EntityHandle best;
    int32_t bestValue = 0;
    for (EntityHandle m : p->members) {
        Entity& e = resolve(m);
        if (&e == theWorld->nullEntity || !e.selected) continue;
        const int32_t v = e.currentAttributes().skills.value(skill);
        // The first selected member is taken whatever its value, even 0. After that only a higher
        // value replaces it: among 40, 55 and 55 the second member is chosen.
        if (best.isNull() || v > bestValue) bestValue = v, best = m;
    }
    if (best.isNull()) return;
    client_->sendUseSkill(best, target, uint32_t(Skills::indexOf(skill)), runFor(resolve(best), modifiers) & runFlag);
}

void WGameWorld::useSkill(int32_t n) {
    itemTarget_ = 0;
    const String name = skillUseName(n);
    // Sneaking needs no target and is ordered at once below. Every other skill only arms the
    // cursor and waits for onClick to name the target.
    if (name != "sneak") {
        skillTarget_ = 1;
        pendingSkill_ = n;
        updateCursor();
        return;
    }
    Player* p = getPlayer();
    if (!p || !client_) return;
    int32_t sneaking = 0, walking = 0;
    for (EntityHandle m : p->members) {
        Entity& e = resolve(m);
        if (&e == theWorld->nullEntity || !e.selected) continue;
        (e.isConcealed() ? sneaking : walking) += 1;
    }
    // A mixed group is brought to one state: with two concealed and three walking members only the
    // three get the order. A group already of one kind gets it as a whole.
    const bool onlyWalking = sneaking && walking;
    // The record carries the number from Skills, looked up by name; n counts only within the eight
    // names of skillUseName and must not be sent.
    const uint32_t index = uint32_t(Skills::indexOf(name));
    for (EntityHandle m : p->members) {
        Entity& e = resolve(m);
        if (&e == theWorld->nullEntity || !e.selected) continue;
        if (onlyWalking && e.isConcealed()) continue;
        client_->sendUseSkill(m, EntityHandle(), index, false);
    }
}

// True when the caller should send an attack, and only then is aimed written. On false the
// member's order may already have gone out as a use or a reload, so the caller must send nothing
// more for it. Needs client_ set and a live target.
bool WGameWorld::prepareAttack(EntityHandle member, Entity& target, uint16_t modifiers, bool& aimed) {
    Entity& actor = resolve(member);
    const EntityHandle weapon = actor.activeWeapon();
    Entity& w = resolve(weapon);
    const EntityHandle targetHandle = target.selfHandle;
    // A held thing that is no weapon but works on a target is used rather than fired, on an ally
    // or, with Ctrl, on anybody.
    if (!w.isWeapon() && w.isUsableObject() && w.isUsedOnTarget()) {
        if ((modifiers & ctrlKey) || actor.isAlliedTo(targetHandle))
            client_->sendUse(member, targetHandle, weapon, runFor(actor, modifiers) & runFlag);
        return false;
    }
    // Comes before the question of hostility, so an empty weapon is reloaded even when the target
    // would not have been attacked.
    if (!w.hasAmmo()) {
        client_->sendReload(member, EntityHandle());
        return false;
    }
    if (!(modifiers & ctrlKey) && !actor.isHostileTo(targetHandle)) return false;
    aimed = w.isTargeted();
    return true;
}

void WGameWorld::attackEntity(EntityHandle target, uint16_t modifiers) {
    Player* p = getPlayer();
    if (!p || !client_ || !live(target)) return;
    Entity& t = resolve(target);
    const bool ctrl = (modifiers & ctrlKey) != 0;
    const EntityHandle single = getSingleSelected();
    // One selected member can choose where to aim: with an aimed mode and a living target a window
    // opens and the attack is not sent from here. A group gets no such window; its aimed members
    // send a 1 in that field instead.
    if (!single.isNull()) {
        bool aimed = false;
        if (!prepareAttack(single, t, modifiers, aimed)) return;
        if (aimed && t.isAlive()) {
            WTarget::open(this, single, target, client_);
            return;
        }
        client_->sendAttack(single, target, runFor(resolve(single), modifiers) & runFlag, 0, ctrl);
        return;
    }
    for (EntityHandle m : p->members) {
        Entity& e = resolve(m);
        if (&e == theWorld->nullEntity || !e.selected || !e.isAlive()) continue;
        bool aimed = false;
        if (!prepareAttack(m, t, modifiers, aimed)) continue;
        client_->sendAttack(m, target, runFor(e, modifiers) & runFlag, aimed ? 1 : 0, ctrl);
    }
}

void WGameWorld::fireAtPoint(const MapObjectCore* picked, uint16_t modifiers) {
    Player* p = getPlayer();
    if (!p || !client_ || !picked) return;
    const MapBox& b = picked->bounds;
    // The centre of the object's box, turned from map units into world units: edges at 10 and 14
    // give 12 times mapToWorld.
    const Vec3 point{float(b.x0 + b.x1) * 0.5f * mapToWorld, float(b.y0 + b.y1) * 0.5f * mapToWorld,
                     float(b.z0 + b.z1) * 0.5f * mapToWorld};
    bool fired = false;
    for (EntityHandle m : p->members) {
        Entity& e = resolve(m);
        if (&e == theWorld->nullEntity || !e.selected) continue;
        Entity& w = resolve(e.activeWeapon());
        if (!w.isWeapon()) continue;
        const String& mode = w.currentMode().displayName;
        // These modes need an opponent within reach, so members using them get no order for a bare
        // point.
        if (mode == "Hand2Hand" || mode == "Melee") continue;
        if (w.hasAmmo()) {
            client_->sendAtPoint(m, point, runFor(e, modifiers) & runFlag);
            fired = true;
        } else {
            // Does not set fired: the log line about scenery below is meant for a real shot, not
            // for a reload.
            client_->sendReload(m, EntityHandle());
        }
    }
    // A wall or a prop of the map is scenery that no shot harms: said in the
    // log, or the player keeps shooting at it waiting for a hit or a miss.
    if (fired && picked->isTileObject() && !isFloorKind(tileKind(*picked)) && theWorld->handler)
        theWorld->handler->logMessage(language.guiText.Find(String(sceneryUnharmedKey)), 1, 0);
}

// The world point under the pointer on the top-most floor or upright tile; other tiles are passed
// over. Gives noPoint when there is none, which callers must test before they use it.
Vec3 WGameWorld::pickGroundPoint(const Point& p) {
    World* w = world();
    if (!w) return noPoint;
    Point off{0, 0};
    if (Render* r = w->map.render()) off = r->viewOffset();
    const Point v{p.x - off.x, p.y - off.y};
    const EntityHandle current = getCurrentActor();
    // Half the current actor's depth in map units, used to keep it clear of a wall. Without an
    // actor it is 0 and the point lies on the wall's edge.
    const float half = current.isNull() ? 0.0f : float(resolve(current).bounds.z1 - resolve(current).bounds.z0) * 0.5f;
    for (size_t i = w->map.pickedObjects.size(); i-- > 0;) {
        const MapObjectCore& o = *w->map.pickedObjects[i];
        if (!o.isTileObject()) continue;
        const MapBox& b = o.bounds;
        // A screen point alone does not fix a world point, so the height is given: here the top of
        // the floor tile.
        if (isFloorKind(tileKind(o))) return w->map.projection.screenToWorldFloat(v, float(b.y1) * mapToWorld);
        if (uint8_t(o.tileFlags) & upright) {
            Vec3 at = w->map.projection.screenToWorldFloat(v, float(b.y0 + b.y1) * 0.5f * mapToWorld);
            // The thinner side of the box tells which way the wall faces. With 8 units in x and 1
            // in z the point is set before z0: a z0 of 40 and a half depth of 3 give 37, then
            // scaled.
            if (b.z1 - b.z0 < b.x1 - b.x0)
                at.z = (float(b.z0) - half) * mapToWorld;
            else
                at.x = (float(b.x0) - half) * mapToWorld;
            return at;
        }
    }
    return noPoint;
}

// The variant for a move with Ctrl. Among all tiles under the pointer it takes the one nearest in
// height to the current actor's feet: at height 0, a floor at 0 is chosen over a roof at 96 drawn
// above it.
Vec3 WGameWorld::pickGroundPointNear(const Point& p) {
    World* w = world();
    if (!w) return noPoint;
    Point off{0, 0};
    if (Render* r = w->map.render()) off = r->viewOffset();
    const Point v{p.x - off.x, p.y - off.y};
    const EntityHandle current = getCurrentActor();
    const int32_t base = current.isNull() ? 0 : resolve(current).bounds.y0;
    const MapObjectCore* best = nullptr;
    // The start value is also the limit: a tile 256 map units or more above or below the feet is
    // not taken.
    int32_t bestD = 256, bestHeight = 0;
    // From the top-most down, so that on a tie the upper tile stays.
    for (size_t i = w->map.pickedObjects.size(); i-- > 0;) {
        const MapObjectCore& o = *w->map.pickedObjects[i];
        if (!o.isTileObject()) continue;
        int32_t height;
        if (isFloorKind(tileKind(o)))
            height = o.bounds.y1;
        else if (uint8_t(o.tileFlags) & upright)
            height = (o.bounds.y0 + o.bounds.y1) / 2;
        else
            continue;
        const int32_t d = std::abs(height - base);
        // At equal distance the higher tile wins: with feet at 10, tiles at 14 and 6 are both 4
        // away and 14 is taken. At equal height the one met first stays.
        if (d < bestD || (d == bestD && best && height > bestHeight)) bestD = d, bestHeight = height, best = &o;
    }
    if (!best) return noPoint;
    return w->map.projection.screenToWorldFloat(v, float(best->bounds.y1) * mapToWorld);
}

void WGameWorld::moveToPoint(const Point& p, uint16_t modifiers) {
    // Both ways of picking answer noPoint for a click that hits no fitting tile, and then nobody
    // is ordered to move.
    const Vec3 at = (modifiers & ctrlKey) ? pickGroundPointNear(p) : pickGroundPoint(p);
    if (at == noPoint) return;
    groupMoveTo(at, modifiers);
}

// Gives one place for each member, in the order of the members; groupMoveTo pairs the two lists by
// index, so no member may be left out here.
std::vector<Vec3> groupPlaces(const Vec3& point, const std::vector<Entity*>& members, bool keepFormation) {
    std::vector<Vec3> taken;
    // Must stay ahead of the division by the number of members below.
    if (members.empty()) return taken;
    Vec3 centre{};
    for (Entity* e : members) centre = centre + e->position;
    const float n = float(members.size());
    centre = centre * (1.0f / n);
    // The limit for a kept formation grows with the squad: four members give 4, so one standing 8
    // from the centre is drawn in to 4 in the same direction.
    const float radius = 0.5f * n + 2.0f;
    // Each member gets a place of its own, a body's width and a little
    // from every other: places closer than that block one another, and
    // the later walkers stop short of a point a squadmate stands on.
    constexpr float apart = 1.4f;
    const auto free = [&](const Vec3& at) {
        return std::none_of(taken.begin(), taken.end(), [&](const Vec3& t) {
            // Height is left out and the distance is compared squared: 1 in x and 1 in z make 2,
            // just above 1.96, and the place counts as free.
            const float dx = t.x - at.x, dz = t.z - at.z;
            return dx * dx + dz * dz < apart * apart;
        });
    };
    for (Entity* e : members) {
        Vec3 d = e->position - centre;
        const float len = d.length();
        Vec3 target;
        // Keeping the formation moves the members' offsets to the new point as they are; neither
        // free space nor standing room is tested.
        if (keepFormation) {
            if (len > radius) d = d * (radius / len);
            target = point + d;
        } else {
            // On the side it stood from the squad's centre, out as far as
            // the spawn's ring, which holds six; else the ring's first free
            // place, then the ring twice as far.
            target = len > 0.0f ? point + d * (World::squadRing / len) : point;
            // A member alone is its own centre, so len is 0 and the point clicked is tried first.
            if (!free(target) || !e->canStandAt(target, 1)) {
                bool placed = false;
                for (int32_t ring = 1; ring <= 2 && !placed; ++ring)
                    for (const auto& offset : World::squadOffsets) {
                        // The second round uses the same offsets at twice the distance: an offset
                        // of 1 in x stands for point.x + 1 and then point.x + 2.
                        const float k = float(ring);
                        const Vec3 at(point.x + k * offset[0], point.y, point.z + k * offset[1]);
                        if (!free(at) || !e->canStandAt(at, 1)) continue;
                        target = at;
                        placed = true;
                        break;
                    }
                // With both rings full the member is still sent, to the point itself, even if
                // another has that place.
                if (!placed) target = point;
            }
        }
        taken.push_back(target);
    }
    return taken;
}

void WGameWorld::groupMoveTo(const Vec3& point, uint16_t modifiers) {
    Player* p = getPlayer();
    if (!p || !client_) return;
    std::vector<Entity*> members;
    for (EntityHandle m : p->members) {
        Entity& e = resolve(m);
        if (&e == theWorld->nullEntity || !e.selected) continue;
        members.push_back(&e);
    }
    const std::vector<Vec3> places = groupPlaces(point, members, (modifiers & altKey) != 0);
    // Unlike the other orders this one passes all the modifiers on, not just the run flag.
    for (size_t i = 0; i < members.size(); ++i)
        client_->sendMoveTo(members[i]->selfHandle, places[i], runFor(*members[i], modifiers));
}

void WGameWorld::armItemTarget() {
    // A skill and an item cannot both wait for a target, so arming one drops the other.
    skillTarget_ = 0;
    itemTarget_ = 1;
    updateCursor();
}

void WGameWorld::cancelTargetMode() {
    skillTarget_ = itemTarget_ = 0;
    updateCursor();
}

void WGameWorld::selectEntity(EntityHandle entity, bool toggle) {
    // Comes first, or the next click would still be read as the use of a skill or item, now by the
    // newly selected member.
    cancelTargetMode();
    WMapWindow::selectEntity(entity, toggle);
}

void WGameWorld::centreOn(EntityHandle entity) {
    if (!live(entity)) {
        MV_WARNING("Tried to center camera on null entity");
        return;
    }
    setCamera(resolve(entity).position);
}

void WGameWorld::orderSelection(uint16_t type) {
    Player* p = getPlayer();
    if (!p || !client_) return;
    for (EntityHandle m : p->members)
        if (resolve(m).selected) client_->sendOrder(m, type);
}

void WGameWorld::setSentryMode(uint32_t mode) {
    Player* p = getPlayer();
    // Sentry modes are given in real time only, and below only to living members.
    if (!p || !client_ || !theWorld->realTime) return;
    for (EntityHandle m : p->members) {
        Entity& e = resolve(m);
        if (e.selected && e.isAlive()) client_->sendSentryMode(m, mode);
    }
}

// ---------------------------------------------------------------- popup texts

bool& WGameWorld::floatingTexts() {
    // One switch for the whole process, off at the start. While it is off showEntityText adds no
    // line; showEntityPopup does not ask it.
    static bool on = false;
    return on;
}

Point WGameWorld::headAnchor(Entity& e) const {
    Vec3 head = e.position;
    // Raises the point from the position by a share of the body's height: a box 8 map units high
    // adds 0.95 * 8 * 0.25 = 1.9 in world units.
    head.y += 0.95f * float(e.bounds.y1 - e.bounds.y0) * 0.25f;
    return worldToScreen(head);
}

// The stretch between the side panels, in this view's own x coordinates. An equipment window
// covering 0 to 300 and a loot window starting at 500 leave 300 to 500 when the view starts at the
// screen's left edge.
std::pair<int32_t, int32_t> WGameWorld::popupSpan() {
    int32_t left = 0, right = width();
    WGameMain* root = WGameMain::current();
    if (!root) return {left, right};
    const int32_t originX = getScreenPosition().x;
    // The equipment screen stands at the left, the loot and steal windows
    // at the right: lines keep to the map between them.
    if (WWindow* panel = root->dialogs().equipment; panel && panel->isVisible())
        left = std::max(left, panel->getScreenPosition().x + panel->width() - originX);
    for (WWindow* panel : {root->dialogs().loot, root->dialogs().steal})
        if (panel && panel->isVisible()) right = std::min(right, panel->getScreenPosition().x - originX);
    // Between panels that leave no room the view's own edges stand.
    if (right - left < 2 * popupMargin) return {0, width()};
    return {left, right};
}

bool WGameWorld::anchorOnScreen(const Point& a) const {
    // The margin lets an anchor lie a little outside: an entity just past the edge still gets its
    // line, which is then moved inside.
    return a.x >= -popupMargin && a.x < width() + popupMargin && a.y >= -popupMargin && a.y < height() + popupMargin;
}

// Adds a line to the entity's stack and makes the stack when there is none. A null handle is a
// stack as well, the one for texts without an entity in view.
WPopupLine* WGameWorld::addPopupLine(EntityHandle entity) {
    auto group = std::find_if(popupGroups_.begin(), popupGroups_.end(),
                              [&](const PopupGroup& g) { return g.entity == entity; });
    if (group == popupGroups_.end()) group = popupGroups_.insert(popupGroups_.end(), PopupGroup{entity, {}});
    std::vector<WPopupLine*>& lines = group->lines;
    // Drops the oldest until there is room for one more, so the stack holds at most popupLimit
    // lines afterwards. The line leaves the list before it is closed, which keeps closed windows
    // out of it.
    while (int32_t(lines.size()) >= popupLimit) {
        WPopupLine* oldest = lines.front();
        lines.erase(lines.begin());
        oldest->close(closeCancel);
    }
    auto* line = new WPopupLine(this);
    lines.push_back(line);
    return line;
}

int32_t WGameWorld::popupClock() {
    if (!theWorld) return 0;
    // Lifetimes run on the World's tick time in milliseconds: 12.5 seconds give 12500. The limit
    // is applied while the value is still a double, since converting one beyond the range of
    // int32_t is undefined.
    return int32_t(std::min(double(theWorld->tickTime) * 1000.0, double(INT32_MAX)));
}

// Shows one notice at a time for an entity. For an entity out of view it is dropped, not kept for
// later.
void WGameWorld::showEntityPopup(EntityHandle entity, const String& text, const Color& colour) {
    if (!live(entity)) return;
    if (!anchorOnScreen(headAnchor(resolve(entity)))) return;
    auto group = std::find_if(popupGroups_.begin(), popupGroups_.end(),
                              [&](const PopupGroup& g) { return g.entity == entity; });
    if (group == popupGroups_.end()) group = popupGroups_.insert(popupGroups_.end(), PopupGroup{entity, {}});
    // The newest notice in place of the older: piled up, they would cover
    // one another and whoever stands above.
    for (WPopupLine* older : group->lines) older->close(closeCancel);
    group->lines.clear();
    auto* line = new WPopupLine(this);
    group->lines.push_back(line);
    // A tenth of a second for each character, within the two limits: 30 characters ask for 3000
    // ms.
    const int32_t life = std::clamp(100 * int32_t(text.length()), noticeShortest, noticeLongest);
    line->expiryTime = popupClock() + life;
    // The position is only a spot away from the view; updatePopupGroups finds the real one, after
    // the stacks before it are known.
    line->setText(text, Point{-2000, -2000}, colour, false);
}

// Texts pile up here to popupLimit instead of replacing each other. The answer is true in every
// case, also when nothing is shown.
bool WGameWorld::showEntityText(EntityHandle entity, const String& text, const Color& colour) {
    if (!floatingTexts() || !theWorld) return true;
    EntityHandle group = entity;
    // The text of an entity out of view is not lost: it goes to the stack without an entity.
    if (!live(group) || !anchorOnScreen(headAnchor(resolve(group)))) group = EntityHandle();
    WPopupLine* line = addPopupLine(group);
    // 300 ms for each character but no less than three seconds: up to 10 characters stay 3000 ms,
    // 20 characters 6000 ms.
    const int32_t life = std::max(3000, 300 * int32_t(text.length()));
    line->expiryTime = popupClock() + life;
    line->setText(text, Point{-2000, -2000}, colour, false);
    return true;
}

void WGameWorld::updatePopupGroups() {
    if (!theWorld) return;
    const int32_t now = popupClock();
    // A turn that has passed on takes its member's notices with it.
    const EntityHandle turn = theWorld->currentTurnEntity();
    // Setting the expiry one below now makes the strict comparison further down true, so these
    // lines close in this same call.
    if (!(turn == lastTurn_)) {
        for (PopupGroup& g : popupGroups_)
            if (!lastTurn_.isNull() && g.entity == lastTurn_)
                for (WPopupLine* line : g.lines) line->expiryTime = now - 1;
        lastTurn_ = turn;
    }
    // What the stacks keep clear of: the pointer's lines, then each stack
    // placed before; and the panels at the sides.
    std::vector<Rect> taken;
    // Only visible lines take up room; a hidden one keeps its last rectangle and would push stacks
    // away for nothing.
    for (WPopupLine* line : {nameLine_, chanceLine_})
        if (line && line->isVisible()) taken.push_back(line->rect());
    const auto [left, right] = popupSpan();
    for (PopupGroup& g : popupGroups_) {
        std::vector<WPopupLine*>& lines = g.lines;
        // From the oldest, up to the first line still alive.
        size_t expired = 0;
        while (expired < lines.size() && lines[expired]->expiryTime < now) lines[expired++]->close(closeCancel);
        lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(expired));
        if (lines.empty()) continue;
        int32_t total = 0, widest = 0;
        for (WPopupLine* line : lines) {
            // The gap is counted after the last line too, so a stack placed above the head ends
            // one gap short of the anchor.
            total += line->height() + popupGap;
            widest = std::max(widest, line->width());
        }
        // Stays at the corner for the stack without an entity and for one whose entity is gone;
        // insideView then puts the stack at the top, beside the left panel if there is one.
        Point anchor{0, 0};
        if (!g.entity.isNull() && live(g.entity)) anchor = headAnchor(resolve(g.entity));
        // Above the head, or higher, or below it, where it crosses nothing
        // placed; whole where the player can read it, never under a panel
        // at the side nor past the view's edge.
        const Size size{widest, total};
        Point at = insideView(Point{anchor.x - widest / 2, anchor.y - total}, size, left, right);
        std::vector<Point> places;
        // Six places upward, then five below, each a stack's height apart. With the anchor at 200
        // and a total of 40 the tops are 160, 120, 80, 40, 0 and -40, the last moved back inside,
        // then 240 to 400.
        for (int32_t step = 0; step < 6; ++step) places.push_back(Point{at.x, at.y - step * total});
        for (int32_t step = 1; step < 6; ++step) places.push_back(Point{at.x, anchor.y + step * total});
        for (const Point& place : places) {
            const Point p = insideView(place, size, left, right);
            const Rect r{p.x, p.y, p.x + size.width, p.y + size.height};
            if (std::none_of(taken.begin(), taken.end(), [&r](const Rect& t) { return t.overlaps(r); })) {
                at = p;
                break;
            }
        }
        // Entered even when no free place was found, so the stacks that follow at least keep clear
        // of this one where they can.
        taken.push_back(Rect{at.x, at.y, at.x + size.width, at.y + size.height});
        int32_t y = at.y;
        for (WPopupLine* line : lines) {
            // Centres each line on the anchor but keeps it within the stack's box. With the box at
            // 0, 100 wide, the anchor at 20 and a line of 60 the centred start would be -10 and
            // becomes 0.
            const Point to{std::clamp(anchor.x - line->width() / 2, at.x, at.x + widest - line->width()), y};
            // A line already in place and visible is left alone; a new one is moved first and
            // shown after, so it does not appear at its first position.
            if (line->rect().left != to.x || line->rect().top != to.y || !line->isVisible()) {
                line->moveTo(to);
                line->show();
            }
            y += line->height() + popupGap;
        }
    }
    // Emptied stacks are removed after the loop, since erasing inside it would invalidate the
    // reference and the iteration.
    std::erase_if(popupGroups_, [](const PopupGroup& g) { return g.lines.empty(); });
}
