/*
 * Shows one hand slot of an actor: its item, magazine gauge, fire mode, action cost and aimed-shot
 * toggle. Each tick reads the World into cached fields and marks the texts dirty where a change
 * affects them; the draw works mostly from those fields, so it follows the last tick. Mouse
 * handling differs from the plain item widget: the click is posted at the release, and the drag
 * picture appears once the drag threshold is passed. The toggle sends its change through the
 * client, and the next tick reads the result back from the item.
 */
#include "play/gui/wiihand.h"

#include <algorithm>

#include "model/text/language.h"
#include "model/entity/entity.h"
#include "model/entity/usable/weapon_mode.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/font/font.h"
#include "morvane/gui/gui_image.h"
#include "morvane/gui/wbutton.h"
#include "morvane/image/color.h"
#include "morvane/style/style_manager.h"
#include "morvane/time/profile.h"

namespace {

// The hand's entity in the World, or null (no World, stale handle).
Entity* handEntity(EntityHandle handle) {
    if (!theWorld || handle.isNull()) return nullptr;
    Entity* e = theWorld->entityFromHandle(handle);
    return e == theWorld->nullEntity ? nullptr : e;
}

// Converts by truncation and then clamps, as lit colours may exceed 1: 0.5 gives 127 and 1.5 gives
// 382, cut to 255.
uint8_t colourByte(float c) { return uint8_t(std::clamp(int32_t(c * 255.0f), 0, 255)); }

Vec3 times(const Vec3& a, const Vec3& b) { return Vec3{a.x * b.x, a.y * b.y, a.z * b.z}; }

}  // namespace

WCheck::WCheck(WWindow* parent, const Rect& rect, const Callback& onChange)
    : WCheckBox(parent, rect, onChange, String(), false) {}

WCheck::~WCheck() = default;

// The suffix order must match the image indices the draw uses. Hand 1 with index 3 gives
// "gui/btn/rhand_upa"; an index outside the table is clamped to its ends, and a hand other than 0
// takes the right-hand images.
String WIIHand::imageName(int32_t hand, int32_t which) {
    static const char* const suffixes[imageCount] = {"dn", "up", "dna", "upa", "dnt0", "upt0", "dnt1", "upt1"};
    return String(hand == 0 ? "gui/btn/lhand_" : "gui/btn/rhand_") + suffixes[std::clamp(which, 0, imageCount - 1)];
}

WIIHand::WIIHand(WWindow* parent, Client* client, const Rect& rect, const Callback& onMouse, const Callback& onDrop,
                 int32_t hand)
    : WIIBase(parent, rect, onMouse, onDrop), client_(client), hand_(hand) {
    id = hand;
    for (int32_t i = 0; i < imageCount; ++i) images_[size_t(i)] = cachedGuiImage(imageName(hand, i));
    // The slot takes the size of its "dn" image; if that did not load, it keeps the rectangle it
    // was given.
    if (ImageZAR* d = images_[down].get()) resize(Size{d->width(), d->height()});
    toggle_ = new WCheck(this, toggleRect, makeCallback(this, &WIIHand::onAimedShot));
    // Hidden until a tick finds a mode that allows aimed shots.
    toggle_->hide();
    toggle_->tooltip = String("hand_target");
}

WIIHand::~WIIHand() = default;

// The item is not touched here: the next tick reads the new actor's slot and calls setItem if the
// handle differs.
void WIIHand::setActor(EntityHandle actor) {
    if (actor == actor_) return;
    actor_ = actor;
    textDirty_ = 1;
}

// Changes nothing locally. The item and its mode are looked up again because either may have
// changed since the last tick, and while the toggle is in use each tick sets it from isTargeted(),
// so a change that did not take effect is undone on screen.
void WIIHand::onAimedShot(Event* event) {
    auto* change = dynamic_cast<CheckBoxChangeEvent*>(event);
    Entity* item = handEntity(item_);
    if (!change || !item || !client_) return;
    if (item->isWeapon() && item->currentMode().canCallShot) client_->sendWeaponOption(item_, change->checked != 0);
}

// Works from the cached fields, so they must be up to date before the call. An empty usable weapon
// with a magazine and two modes gets the out-of-ammo, reload and swap lines, but no cycle line. An
// item both broken and unusable gets the "can't use" line in place of the broken one.
void WIIHand::updateHelpText() {
    std::vector<const char*> keys;
    if (broken_) {
        keys.push_back(usable_ ? "hand_broken" : "hand_cantuse");
    } else if (!usable_) {
        keys.push_back("hand_cantuse");
    } else {
        if (capacity_ > 0) {
            if (outOfAmmo_) keys.push_back("hand_outammo");
            keys.push_back("hand_reload");
        }
        if (!outOfAmmo_ && modeCount_ > 1) keys.push_back("hand_cyclem");
    }
    keys.push_back("hand_swap");
    String suffix;
    for (const char* key : keys) suffix += String("\n") + language.helpText.Find(String(key));
    // An unchanged suffix leaves the texts alone, which saves a rebuild.
    if (suffix == helpSuffix_) return;
    helpSuffix_ = suffix;
    // The popup shows the name and these lines together.
    textDirty_ = 1;
}

void WIIHand::onTick() {
    static Profile profile("WIIHand::onTick");
    ProfileScope section(profile);
    if (theWorld) {
        Entity* actor = handEntity(actor_);
        // Without a valid actor the null entity stands in, so the slot can be read without a null
        // test at each step.
        Entity* holder = actor ? actor : theWorld->nullEntity;
        bool changedItem = false;
        // 1. The item in the hand (an empty hand answers the unarmed weapon).
        EntityHandle held = holder->itemInSlot(hand_);
        Entity* item = theWorld->entityFromHandle(held);
        if (held != item_) {
            // setItem marks the texts dirty by itself; changedItem additionally has the help lines
            // rebuilt at the end.
            setItem(held);
            changedItem = true;
        }
        // 2, 3. Magazine.
        const int32_t capacity = item->maxCharges(), loaded = item->charges();
        capacity_ = capacity;
        // The value -1 means no magazine and hides the gauge, 0 means an empty one, and 6 of 12
        // gives 0.5. The exact comparison below is sound because equal counts give the same
        // quotient.
        const float fraction = capacity < 1 ? -1.0f : float(loaded) / float(capacity);
        if (fraction != fraction_) {
            fraction_ = fraction;
            textDirty_ = 1;
        }
        // An item without a magazine that holds no charges is marked as out too, so the "no
        // ammunition" text also depends on capacity_.
        const uint8_t out = loaded < 1 ? 1 : 0;
        if (out != outOfAmmo_) {
            outOfAmmo_ = out;
            changedItem = true;
        }
        // 4. Fire-mode label.
        const WeaponMode& mode = item->currentMode();
        String label;
        if (!mode.displayName.isEmpty()) {
            const String key = String("mode_") + mode.displayName;
            // A mode without a text entry gets an empty label, and the draw then leaves the line
            // out.
            if (language.weaponText.contains(key)) label = language.weaponText.Find(key).toUpper();
        }
        if (!(label == modeLabel_)) {
            modeLabel_ = label;
            textDirty_ = 1;
        }
        // 5. Fire modes.
        modeCount_ = std::clamp(item->modeCount(), 0, 6);
        // 6. Aimed shots.
        const uint8_t aimed = mode.canCallShot ? 1 : 0;
        if (aimed != aimedShot_) {
            aimedShot_ = aimed;
            toggle_->setVisible(aimed != 0);
            textDirty_ = 1;
        }
        if (aimedShot_) toggle_->setChecked(item->isTargeted(), false);
        // 7. Cost.
        const int32_t cost = item->actionCost(actor_);
        if (cost != actionCost_) {
            actionCost_ = cost;
            textDirty_ = 1;
        }
        // 8. Active hand.
        const uint8_t active = actor && hand_ == int32_t(actor->activeHand()) ? 1 : 0;
        if (active != active_) {
            active_ = active;
            textDirty_ = 1;
        }
        // 9. Usable.
        const uint8_t usable = actor && actor->canUseItem(held).flags == 0 ? 1 : 0;
        if (usable != usable_) {
            usable_ = usable;
            textDirty_ = 1;
            changedItem = true;
        }
        // 10. Broken, and the help lines.
        const uint8_t broken = item->isBroken() ? 1 : 0;
        if (broken != broken_) {
            // The help lines come last because they read the magazine, mode, usable and broken
            // fields set above, and before the base tick, which puts them into the tooltip in the
            // same frame.
            broken_ = broken;
            textDirty_ = 1;
            updateHelpText();
        } else if (changedItem) {
            updateHelpText();
        }
    }
    // 11.
    WIIBase::onTick();
}

// Calls WListItem directly and passes over WIIBase's press, which would post the click and show
// the drag picture at once. The capture is taken for whichever button is pressed, so a right click
// also arrives at the release.
bool WIIHand::onMousePress(const Point& p, uint8_t button, uint16_t modifiers) {
    playInterfaceClick();
    if (!holdsMouseCapture()) {
        pressed_ = 1;
        pressPoint_ = p;
        invalidate();
        takeMouseCapture();
        setDragFlag(true);
    }
    WListItem::onMousePress(p, button, modifiers);
    return true;
}

bool WIIHand::onMouseMove(const Point& p, uint16_t modifiers) {
    if (!holdsMouseCapture()) return true;
    const uint8_t inside = p.x >= 0 && p.x < width() && p.y >= 0 && p.y < height() ? 1 : 0;
    // The slot looks pressed only while the pointer is over it, which shows whether a release
    // would count as a click.
    if (inside != pressed_) {
        pressed_ = inside;
        invalidate();
    }
    const bool wasStarted = dragStarted_ != 0;
    WIIBase::onMouseMove(p, modifiers);
    // The picture is made at the moment the base turns the press into a drag. Testing for that
    // change matters, as setDragging(true) creates a new picture on each call.
    if (!wasStarted && dragStarted_) setDragging(true);
    return true;
}

bool WIIHand::onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) {
    if (!holdsMouseCapture()) return true;
    pressed_ = 0;
    invalidate();
    setDragging(false);
    const bool inside = p.x >= 0 && p.x < width() && p.y >= 0 && p.y < height();
    // A drag that ends back on the slot is no click: it would fire, reload
    // or arm what the player only meant to move.
    if (inside && !dragStarted_) postClick(button, false, modifiers);
    // endDrag clears dragStarted_, so the click test has to come before it. A press that slips off
    // the edge by a few pixels, still under the threshold, gives neither click nor drop.
    if (endDrag()) postDrop(p);
    return true;
}

Rect WIIHand::countBox() const { return countRect; }

// The picture first, then every text: the picture keeps to the band between
// the fire-mode line and the cost line, so no text is drawn over it; only
// "no ammunition" lies across the gun, on its own dark plate.
void WIIHand::draw(DrawContext& dc) {
    if (!handEntity(actor_)) return;
    // An inactive hand is drawn lowered like a pressed one, and its texts and item picture move 3
    // pixels left with it.
    const bool raised = active_ && !pressed_;
    const int32_t dx = raised ? 0 : -3;
    const Vec3 slot = active_ ? Vec3{1.0f, 1.0f, 1.0f} : inactiveColour;
    auto put = [&](int32_t which, const Point& at) {
        ImageZAR* image = images_[size_t(which)].get();
        if (!image) return;
        // Set for white as well, so the tint of an earlier inactive draw does not stay on the
        // palette.
        if (Palette* palette = image->palette()) palette->setTint(slot);
        dc.copyFrom(image, at, nullptr, nullptr);
    };
    put(raised ? up : down, Point{0, 0});
    if (fraction_ >= 0.0f) put(raised ? upGauge : downGauge, Point{129, 5});
    if (aimedShot_) {
        const bool on = toggle_->isChecked();
        put(raised ? (on ? upMarkOn : upMarkOff) : (on ? downMarkOn : downMarkOff), Point{117, 47});
    }
    Vec3 colour{1.0f, 1.0f, 1.0f};
    if (!usable_) colour = Vec3{1.5f * colour.x, 0.0f, 0.0f};
    // The tints combine: broken and unusable gives (0.45, 0, 0). An empty magazine halves green
    // and blue, so a sound, usable weapon turns to (1, 0.5, 0.5).
    if (broken_) colour = Vec3{colour.x * 0.3f, colour.y * 0.3f, colour.z * 0.3f};
    if (fraction_ == 0.0f) colour = Vec3{colour.x, colour.y * 0.5f, colour.z * 0.5f};
    pictureColour_ = colour;
    // Centred in its band (the item widget centres it in the slot).
    pictureOffset_ = Point{dx + pictureInset, (pictureBand.top + pictureBand.bottom - height()) / 2};
    // Needs the colour and offset set above. The base centres the frame in the slot, and the
    // offset moves that centre to the band's: with a slot 70 high and a band from 24 to 50 it
    // would be 2, from 35 to 37.
    drawPicture(dc);
    Style* s = style();
    const Vec3 text = times(s ? s->zemText : Vec3{1.0f, 1.0f, 1.0f}, slot);
    if (s && actionCost_ > 0) {
        String cost;
        cost.format("%d%s", int(actionCost_), language.weaponText.Find(String("mode_AP")).c_str());
        s->drawText(dc, s->mediumFont, text, Rect{dx + 4, 52, dx + 134, 68}, cost, 0, false);
    }
    if (s && !modeLabel_.isEmpty())
        s->drawText(dc, s->mediumFont, text, Rect{dx + 6, 6, dx + 126, 22}, modeLabel_, 1, false);
    if (!outOfAmmo_ && capacity_ > 0) {
        const int32_t n = int32_t(fraction_ * float(gaugeLines));
        const Vec3 green = times(s ? s->consoleGreen : Style::byteColor(60, 248, 0), slot);
        const Color c{colourByte(green.z), colourByte(green.y), colourByte(green.x), 255};
        // Draws every second row upwards from y = 44: n = 7 lights 44, 42, 40 and 38. The
        // gaugeLines limit keeps the bar in bounds if the charges exceed the capacity, and a
        // nearly empty magazine may round down to no row.
        for (int32_t i = 0; i <= gaugeLines && i < n; i += 2) {
            dc.putPixel(Point{dx + 134, 44 - i}, c, nullptr);
            dc.putPixel(Point{dx + 135, 44 - i}, c, nullptr);
        }
    }
    drawLabels(dc);
    if (s && outOfAmmo_ && capacity_ > 0) {
        const String noAmmo = language.statNames.Find(String("desc_noammo"));
        const Rect box{dx + 4, 27, dx + 134, 43};
        if (Font* font = s->mediumFont) {
            Size size{0, 0};
            // The plate is measured from the text, which depends on the language. A text 50 wide
            // in the 130 wide box starts at dx + 44, and the plate runs from dx + 41 to dx + 97.
            // It must be drawn before the text, and after the picture it covers.
            font->textSize(&size, noAmmo);
            const int32_t left = box.left + (box.width() - size.width) / 2;
            const int32_t top = box.top + (box.height() - font->height()) / 2;
            dc.rect(Rect{left - 3, top - 1, left + size.width + 3, top + font->height() + 1}, Color{0, 0, 0, 255}, true,
                    nullptr);
        }
        s->drawText(dc, s->mediumFont, Vec3{text.x * 5.0f, text.y * 5.0f, text.z * 5.0f}, box, noAmmo, 2, false);
    }
}
