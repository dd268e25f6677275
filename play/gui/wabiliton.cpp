/*
 * Builds the skill-use screen and keeps its numbers current. One index n ties together a skill's
 * button, its spinner and its name from WGameWorld::skillUseName, so the arrays and that list must
 * keep the same order. Each tick recomputes the values from the selected squad members, and a
 * skill press passes n to the map view before the dialog mode is reset.
 */
#include "play/gui/wabiliton.h"

#include <algorithm>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/core/attributes.h"
#include "model/entity/entity.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "model/world/world.h"
#include "morvane/gui/wpicture.h"
#include "morvane/style/style_manager.h"

WAbiliton::WAbiliton(WGameMain* root) : WWindow(root, Rect{0, 0, 0, 0}), root_(root) {
    background_ = new WPicture(this, Point{0, 0}, String(backgroundName));
    // The window starts with an empty rectangle and takes the picture's size. This must come
    // before the Close button, which is placed from height().
    resize(Size{background_->width(), background_->height()});
    title_ = new WZEMLargeText(this, Rect{46, 34, 153, 58}, language.guiText.Find(String("abiliton")), 2);
    Style* s = style();
    const String tipFormat = language.helpText.Find(String("useskill"));
    for (int32_t n = 0; n < skillCount; ++n) {
        auto* b = new WImageButton(this, buttonPosition(n), makeCallback(this, &WAbiliton::onSkill),
                                   String("gui/btn/skill_up"), String("gui/btn/skill_dn"), true);
        const String label = language.statNames.Find(String("name_") + WGameWorld::skillUseName(n));
        if (s) {
            b->setFont(s->mediumFont);
            b->setLabelColour(s->zemText);
        }
        b->setCaption(label);
        // The tip shows the skill's number counted from 1, so n = 0 reads as 1.
        b->tooltip = formatChecked(String("useskill"), tipFormat, {FormatArg(label), FormatArg(n + 1)});
        buttons_[size_t(n)] = b;
        spinners_[size_t(n)] = new WZEMSpinnerLarge(this, spinnerPosition(n), spinnerDigits);
    }
    close_ = new WZEMButton(this, Point{17, height() - 38}, makeCallback(this, &WAbiliton::onCloseButton),
                            language.guiText.Find(String("genericGui_close")), WZEMButton::medium);
    refreshValues();
}

WAbiliton::~WAbiliton() = default;

int32_t WAbiliton::bestValue(int32_t n) const {
    WGameWorld* view = root_ ? root_->mapView() : nullptr;
    Player* player = view ? view->getPlayer() : nullptr;
    if (!player || !theWorld) return 0;
    const String skill = WGameWorld::skillUseName(n);
    // Starting from 0 makes an empty selection show 0 and keeps a negative value from appearing.
    int32_t best = 0;
    for (EntityHandle m : player->members) {
        Entity* e = theWorld->entityFromHandle(m);
        // A handle may lead to no entity or to the world's null entity; neither counts.
        if (!e || e == theWorld->nullEntity || !e->selected) continue;
        best = std::max(best, e->currentAttributes().skills.value(skill));
    }
    return best;
}

void WAbiliton::refreshValues() {
    for (int32_t n = 0; n < skillCount; ++n) spinners_[size_t(n)]->setValueNow(bestValue(n));
}

void WAbiliton::onTick() { refreshValues(); }

void WAbiliton::onSkill(Event* event) {
    auto* press = dynamic_cast<ButtonPressEvent*>(event);
    if (!press || !root_) return;
    for (int32_t n = 0; n < skillCount; ++n) {
        // The press is matched by the button's address; a button that is not in the array changes
        // nothing and leaves the screen open.
        if (buttons_[size_t(n)] != press->button) continue;
        // The map view's skill state outlives this screen, which the mode
        // change closes.
        if (WGameWorld* view = root_->mapView()) view->useSkill(n);
        root_->setMode(WGameMain::noDialog);
        return;
    }
}

void WAbiliton::onCloseButton(Event*) {
    if (root_) root_->setMode(WGameMain::noDialog);
}
