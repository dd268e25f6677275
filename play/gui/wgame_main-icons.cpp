// The status icons of the window of play: the conditions of the one
// selected living member along the top, its extras above the game bar.
#include "model/text/language.h"
#include "model/entity/entity.h"
#include "play/gui/wgame_bar.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "model/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/gui/gui_image.h"
#include "morvane/image/image_zar.h"

// Turns the state of the one selected member into two rows of captioned icons. updateStatusIcons
// has collectKeys gather short keys for what applies, compares them with the lists shown last, and
// only on a difference stores them and calls layoutStatusIcons. The layout fills the ready-made
// buttons from the front and hides the rest. The keys double as suffixes of the language entries,
// so their spelling must match those exactly.
const std::array<const char*, 13> WGameMain::conditionKeys = {
    "poisoned",   "radiated", "unconcious", "blind",    "immobile",  "concussed", "encumbered",
    "winded",     "crippled", "addicted",   "overdosed", "withdrawl", "bandaged"};
const std::array<const char*, 2> WGameMain::extraKeys = {"levelup", "sneak"};

// ---------------------------------------------------------------- WEffectButton

WEffectButton::WEffectButton(WWindow* parent, const Rect& rect, const Callback& onPress)
    : WButton(parent, rect, onPress, String()), image_(cachedGuiImage(String(imageName))) {
    framed_ = 0;
    // The layout steps by each icon's own width and height, so the button takes its picture's
    // size; without a picture it keeps the size of rect.
    if (image_) resize(Size{image_->width(), image_->height()});
}

WEffectButton::~WEffectButton() = default;

void WEffectButton::draw(DrawContext& dc) {
    if (image_) dc.copyFrom(image_.get(), Point{0, 0}, nullptr, nullptr);
    WButton::draw(dc);
}

// ---------------------------------------------------------------- the lists

void WGameMain::collectKeys(World* world, EntityHandle member, std::vector<String>& conditions,
                            std::vector<String>& extras) {
    // Cleared before the checks, so a missing world or member leaves both lists empty and every
    // icon gets hidden.
    conditions.clear();
    extras.clear();
    if (!world || member.isNull()) return;
    Entity* e = world->entityFromHandle(member);
    if (!e || e == world->nullEntity) return;
    const ActorStatus& s = e->status();
    // Paired with conditionKeys by position: a new condition needs its entry at the same index in
    // both, and both sizes raised. The four limb tests share one entry, so two crippled limbs
    // still give a single icon.
    const bool shown[13] = {
        s.poisonLevel > 0,
        s.radLevel > 0,
        e->isUnconscious(),
        e->isBlind(true),
        e->isImmobile(true),
        e->isConcussed(true),
        e->isEncumbered(),
        e->isWinded(true),
        e->isCrippledRightLeg(true) || e->isCrippledLeftLeg(true) || e->isCrippledRightArm(true) ||
            e->isCrippledLeftArm(true),
        e->isAddicted(),
        e->isOverdosed(),
        e->isInWithdrawal(),
        e->isBandaged(),
    };
    for (size_t i = 0; i < conditionKeys.size(); ++i)
        if (shown[i]) conditions.push_back(String(conditionKeys[i]));
    if (e->baseAttributes().goneUpLevel) extras.push_back(String(extraKeys[0]));
    if (e->isConcealed()) extras.push_back(String(extraKeys[1]));
}

void WGameMain::updateStatusIcons() {
    std::vector<String> conditions, extras;
    collectKeys(theWorld, mapView_ ? mapView_->getSingleSelected() : EntityHandle(), conditions, extras);
    // Only the keys are compared, so a moved bar or a resized window goes unnoticed here and needs
    // its own call of layoutStatusIcons.
    if (conditions == shownConditions_ && extras == shownExtras_) return;
    shownConditions_ = std::move(conditions);
    shownExtras_ = std::move(extras);
    layoutStatusIcons();
}

void WGameMain::layoutStatusIcons() {
    ++iconLayouts_;
    // Each row wraps to x 0 once the next icon would pass the root's width.
    const auto place = [this](const std::vector<WEffectButton*>& icons, const std::vector<String>& keys, int32_t y,
                              int32_t rowStep, bool storeKey) {
        int32_t x = 1;
        for (size_t i = 0; i < icons.size(); ++i) {
            WEffectButton* icon = icons[i];
            if (i >= keys.size()) {
                icon->hide();
                continue;
            }
            icon->setCaption(language.guiText.Find(String("name_") + keys[i]));
            icon->tooltip = language.guiText.Find(String("desc_") + keys[i]);
            if (storeKey) icon->name = keys[i];
            icon->moveTo(Point{x, y});
            icon->show();
            x += icon->width();
            // With icons 100 wide in a root 800 wide, the seventh ends at 701; an eighth would
            // reach 801, past 799, so it starts the next row.
            if (x + icon->width() > width() - 1) {
                x = 0;
                y += rowStep * icon->height();
            }
        }
    };
    place(statusIcons_, shownConditions_, 1, 1, false);
    const int32_t iconHeight = extraIcons_.empty() ? 0 : extraIcons_.front()->height();
    const int32_t barTop = gameBar_ ? gameBar_->rect().top : height() - barHeight;
    // The extras stack upwards: with the bar's top at 472 and icons 20 high, the first row lies at
    // 451 and the next at 431. Their keys are stored as names for onStatusIconClick.
    place(extraIcons_, shownExtras_, barTop - iconHeight - 1, -1, true);
}

void WGameMain::onStatusIconClick(Event* event) {
    auto* press = static_cast<ButtonPressEvent*>(event);
    if (press && press->button && press->button->name == String("sneak")) return;
    toggleMode(characterMode);
}
