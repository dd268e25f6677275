// The squad member button.
#include "play/gui/wsquad_member.h"

#include <algorithm>
#include <cmath>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/core/attributes.h"
#include "model/entity/entity.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/gui/gui_image.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"
#include "morvane/style/style_manager.h"
#include "model/script/interface_events.h"

namespace {

// Maps the World's null entity, which a stale handle resolves to, to a plain nullptr, so callers
// need a single test for an empty slot, a missing World and a member that is gone.
Entity* squadMemberEntity(EntityHandle h) {
    if (!theWorld || h.isNull()) return nullptr;
    Entity* e = theWorld->entityFromHandle(h);
    return e == theWorld->nullEntity ? nullptr : e;
}

// The vector carries red, green and blue in x, y and z, while the Color is filled from z to x. The
// clamp comes before the narrowing to a byte: a component of 1.5 gives 382 and stays at 255
// instead of wrapping to 126.
Color squadLineColour(const Vec3& c) {
    auto channel = [](float v) { return uint8_t(std::clamp(int32_t(v * 255.0f), 0, 255)); };
    return Color{channel(c.z), channel(c.y), channel(c.x), WSquadMember::lineAlpha};
}

// Arms a one-shot deadline: it fires once, then leaves the time manager.
void armSquadQuiet(PeriodicTimer& timer, int32_t ms) {
    timer.start(ms);
    timer.active = 0;
}

}  // namespace

WSquadMember::WSquadMember(WWindow* parent, const Rect& rect, int32_t slot, WMapWindow* mapView)
    : WWindow(parent, rect),
      upImage_(cachedGuiImage(String("gui/btn/squad_up"))),
      downImage_(cachedGuiImage(String("gui/btn/squad_dn"))),
      mapView_(mapView),
      slot_(slot) {
    // Only the two flash timers get a callback. The quiet timer does no work of its own and is
    // merely asked whether it is still armed.
    flash1Timer_.callback = makeCallback(this, &WSquadMember::flash1Tick);
    flash2Timer_.callback = makeCallback(this, &WSquadMember::flash2Tick);
}

WSquadMember::~WSquadMember() = default;

// ---------------------------------------------------------------- tick

void WSquadMember::onTick() {
    // The member handle is looked up afresh on every tick, so no entity pointer is kept between
    // ticks. An empty slot hides the button, and the same tick shows it again once the handle
    // resolves.
    Entity* e = squadMemberEntity(member);
    if (!e) {
        if (isVisible()) hide();
        return;
    }
    auto* game = dynamic_cast<WGameWorld*>(mapView_);
    const bool waiting = game && (game->skillTargetMode() || game->itemTargetMode());
    Cursor* wanted = waiting ? gameCursors.skill.get() : nullptr;
    // Compared first, so the cursor is set only when the target mode starts or ends, not on every
    // tick.
    if (cursor() != wanted) setCursor(wanted);
    if (!isVisible()) show();

    const int32_t hp = e->hitPoints();
    const int32_t maxHp = e->currentAttributes().derived[Derived::maxHitPoints];
    float fraction = maxHp != 0 ? float(hp) / float(maxHp) : 0.0f;
    // The negated test also catches a NaN, which a plain comparison with zero or less would let
    // through to the integer conversion.
    if (!(fraction > 0.0f)) fraction = 0.0f;
    // Rounded down: 45 of 90 points give 0.5 x 67 = 33 pixels. The length is deliberately not
    // capped here: 120 of 100 points give 80, and draw() takes a length over 67 as the sign for
    // the over-healed colour.
    const int32_t length = int32_t(std::floor(fraction * float(barPixels)));
    // The stored length starts at -1, which no computed length can equal, so the first tick with a
    // member always draws the bar and builds the tooltip.
    if (length != barLength_) {
        barLength_ = length;
        // The rectangle covers both places of the bar, since the unselected button draws it one
        // pixel further right and down.
        invalidateRect(barRect);
        rebuildTooltip_ = 1;
    }
    const uint8_t dead = e->isAlive() ? 0 : 1;
    if (dead != dead_) {
        dead_ = dead;
        invalidate();
        rebuildTooltip_ = 1;
    }
    // Below 0.33 the bar is red, below 0.66 orange, else green: 30 of 100 points are red, 50
    // orange and 70 green.
    barColour_ = fraction < 0.33f ? Vec3{1.0f, 0.0f, 0.0f}
                 : fraction < 0.66f ? Vec3{1.0f, 0.5f, 0.0f}
                                    : Vec3{0.0f, 1.0f, 0.0f};
    if (e->displayName != name_) {
        name_ = e->displayName;
        rebuildTooltip_ = 1;
        invalidate();
    }
    if (e->selected != selected_) {
        selected_ = e->selected;
        invalidate();
    }
    // Runs after all the comparisons above, so several changes in one tick cost one rebuild. It
    // also refreshes the translated name that draw() prints.
    if (rebuildTooltip_) {
        rebuildTooltip_ = 0;
        shownName_ = language.getName(name_);
        if (!dead_)
            tooltip = formatChecked(String("squadmember"), language.helpText.Find(String("squadmember")),
                                    {shownName_, hp, maxHp, slot_ + 1});
        else
            tooltip = formatChecked(String("squadmember_dead"),
                                    language.helpText.Find(String("squadmember_dead")), {shownName_});
    }
}

// ---------------------------------------------------------------- drawing

void WSquadMember::draw(DrawContext& dc) {
    const bool selected = selected_ != 0;
    const float brightness = selected ? 1.0f : 0.7f;
    // The unselected button's bar and name sit one pixel right and down of the selected one's, to
    // follow its other picture.
    const int32_t off = selected ? 0 : 1;
    ImageZAR* image = selected ? downImage_.get() : upImage_.get();
    if (image) {
        if (Palette* palette = image->palette()) {
            // The tint is set on the image's own palette and would stay there for the next draw,
            // so each draw starts by clearing it. A selected button without a flash relies on
            // this, as it sets no tint.
            palette->resetAdjustments();
            if (selected) {
                if (flash1On_) palette->setTint(alertColour);
                else if (flash2On_) palette->setTint(noticeColour);
            } else {
                const Vec3 tint = flash1On_ ? alertColour : flash2On_ ? noticeColour : Vec3{1.0f, 1.0f, 1.0f};
                // The flash colour is dimmed along with the rest of an unselected button: the
                // alert tint 2.0, 0.5, 0.5 becomes 1.4, 0.35, 0.35.
                palette->setTint(tint * 0.7f);
            }
        }
        dc.copyFrom(image, Point{0, 0}, nullptr, nullptr);
    }
    const Vec3 c = barLength_ > barPixels ? overHealedColour : barColour_;
    // An over-healed member keeps a full bar of 67 pixels and shows the excess by colour alone.
    const int32_t len = std::min(barLength_, barPixels);
    if (len > 0) {
        const int32_t x0 = off + 7, x1 = off + 7 + len;
        dc.rect(Rect{x0, off + 21, x1, off + 22}, squadLineColour(c * brightness), true, nullptr);
        // The lines above and below the middle one are darker by a further 0.7, which gives the
        // bar a rounded look: 0.7 when selected, 0.49 when not.
        const Color outer = squadLineColour(c * (brightness * 0.7f));
        dc.rect(Rect{x0, off + 20, x1, off + 21}, outer, true, nullptr);
        dc.rect(Rect{x0, off + 22, x1, off + 23}, outer, true, nullptr);
    }
    if (Style* s = style(); s && !shownName_.isEmpty()) {
        const Vec3 base = dead_ ? Vec3{0.0f, 0.0f, 0.0f} : Vec3{1.0f, 1.0f, 1.0f};
        s->drawText(dc, s->liteFont, base * (2.0f * brightness), Rect{off, off + 3, off + width(), off + 13},
                    shownName_, 2, false);
    }
}

// ---------------------------------------------------------------- flashes

void WSquadMember::flashAlert() {
    // Alert wins over notice: the green flash is stopped and its lit state cleared by hand, since
    // its tick will no longer come to do so.
    if (flash2Timer_.isArmed()) {
        flash2Timer_.stop();
        flash2On_ = 0;
        invalidate();
    }
    // A new alert during a running one only restarts the count, so the flash goes on without a
    // break, and the quiet time starts again in full.
    flash1Count_ = 0;
    if (!flash1Timer_.isArmed()) flash1Timer_.start(flashMs);
    armSquadQuiet(quietTimer_, alertQuietMs);
}

void WSquadMember::flashNotice() {
    if (quietTimer_.isArmed() || flash1Timer_.isArmed()) return;
    flash2Count_ = 0;
    if (!flash2Timer_.isArmed()) flash2Timer_.start(flashMs);
    armSquadQuiet(quietTimer_, noticeQuietMs);
}

void WSquadMember::flash1Tick(Event*) {
    flash1On_ = flash1On_ ? 0 : 1;
    // The sixth toggle ends the flash. The lit state is forced off there because a restart in a
    // lit phase shifts the parity, and the last toggle would then leave the button lit.
    if (++flash1Count_ > flashToggles - 1) {
        flash1Timer_.stop();
        flash1On_ = 0;
    }
    invalidate();
}

void WSquadMember::flash2Tick(Event*) {
    flash2On_ = flash2On_ ? 0 : 1;
    if (++flash2Count_ > flashToggles - 1) {
        flash2Timer_.stop();
        flash2On_ = 0;
    }
    invalidate();
}

// ---------------------------------------------------------------- mouse

bool WSquadMember::onMousePress(const Point&, uint8_t button, uint16_t modifiers) {
    Entity* e = squadMemberEntity(member);
    // An empty slot still consumes the press, so it does not go on to whatever lies behind the
    // button.
    if (!e) return true;
    auto* game = dynamic_cast<WGameWorld*>(mapView_);
    if (button == 1) {
        // A pending skill or item use takes the left click before selection does, and the mode
        // ends after one click.
        if (game && game->skillTargetMode()) {
            game->useSkillOn(member, modifiers, WGameWorld::skillUseName(game->pendingSkill()));
            game->cancelTargetMode();
        } else if (game && game->itemTargetMode()) {
            const EntityHandle actorHandle = game->getCurrentActor();
            Entity* actor = squadMemberEntity(actorHandle);
            // The item used is the current actor's active weapon, looked up at the time of the
            // click. If the actor or the item is gone or the item is not usable, nothing is sent,
            // yet the mode below still ends.
            Entity* item = actor ? squadMemberEntity(actor->activeWeapon()) : nullptr;
            if (actor && item && item->isUsableObject() && game->client()) {
                const uint16_t run = game->clickRunFlag(*actor, modifiers, false);
                game->client()->sendUse(actorHandle, member, item->selfHandle, (run & WGameWorld::runFlag) != 0);
            }
            game->cancelTargetMode();
        } else if (WGameMain* root = WGameMain::current()) {
            root->selectMember(slot_, (modifiers & 0x9) == 0);
        }
    } else if (button == 2) {
        // While a target is awaited a right click only calls that off; the view does not move and
        // the script hears nothing.
        if (game && (game->skillTargetMode() || game->itemTargetMode())) {
            game->cancelTargetMode();
        } else if (game) {
            game->centreOn(member);
            if (game->client()) game->client()->sendInterfaceEvent(InterfaceEvent::squadTabRightClick, 0, 0, member);
        }
    }
    return true;
}
