// The character screen's editing rules: what its statistic, skill, trait,
// header, perk and level buttons may change in the screen's copy of the
// character, and the refusals the player is told about. Nothing here
// reaches the actor except the name; Done writes the copy back.
#include <algorithm>
#include <cctype>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/core/attributes.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity.h"
#include "model/world/world.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wpicture.h"
#include "morvane/gui/wtext.h"
#include "morvane/style/style_manager.h"
#include "morvane/gui/wstd_dialogs.h"
#include "play/gui/wcharacter.h"
#include "play/gui/wpick_list.h"

namespace {

constexpr int32_t youngest = 16;
constexpr int32_t oldest = 36;
constexpr int32_t skillCeiling = 300;

// A refusal the player is told about: the GUI text in a box with an ok
// button, over the screen.
void refuse(WWindow* screen, const char* key) {
    showMessageBox(screen, language.guiText.Find(String(key)), closeOk, Point{0, 0});
}

// The block the character would have without temporary effects.
Attributes naturalOf(const AttributeSet& set) {
    Attributes block = set.base;
    block.combine(set.derivedBase, Attributes(), false);
    return block;
}

bool isNullEntity(Entity* e) { return !e || (theWorld && e == theWorld->nullEntity); }

}  // namespace

// ---------------------------------------------------------------- name box

WNameBox::WNameBox(WWindow* parent, const String& prompt, const String& initial)
    : WWindow(parent, Rect{parent ? parent->width() / 2 - boxWidth / 2 : 0,
                           parent ? parent->height() / 2 - boxHeight / 2 : 0,
                           (parent ? parent->width() / 2 - boxWidth / 2 : 0) + boxWidth,
                           (parent ? parent->height() / 2 - boxHeight / 2 : 0) + boxHeight}) {
    auto* background = new WPicture(this, Point{0, 0}, String("gui/back/error"));
    background->inputFlags |= mouseTransparent;
    Style* s = style();
    // The message box's look: amber console text in its well.
    auto* question = new WTextList(this, Rect{30, 30, 376, 56}, s ? s->consoleFont : nullptr);
    question->setTextColor(Style::byteColor(252, 156, 72), false);
    question->setText(String("<Jc>") + prompt, 0);
    entry_ = new WZEMEditBox(this, Rect{60, 64, 346, 84}, initial, makeCallback(this, &WNameBox::onEntry));
    entry_->setMaxLength(32);
    // Two small buttons spread along the bottom as the message box spreads
    // them.
    const int32_t gap = (boxWidth - 2 * WZEMMessageBox::buttonSpacing) / 3;
    done_ = new WZEMButton(this, Point{gap, boxHeight - 32}, makeCallback(this, &WNameBox::onDone),
                           language.guiText.Find(String("genericGui_done")), WZEMButton::small);
    cancel_ = new WZEMButton(this, Point{2 * gap + WZEMMessageBox::buttonSpacing, boxHeight - 32},
                             makeCallback(this, &WNameBox::onCancel),
                             language.guiText.Find(String("genericGui_cancel")), WZEMButton::small);
    // Escape cancels even while the entry has the focus: the entry puts its
    // text back, then the box presses Cancel. Enter commits the entry, whose
    // change reports it (onEntry), or presses Done when the entry is idle.
    setKeyButtons(done_, cancel_);
}

WNameBox::~WNameBox() = default;

void WNameBox::onDoModal() {
    setFocus(entry_);
    entry_->selectAll();
}

void WNameBox::onEntry(Event* event) {
    auto* change = dynamic_cast<TextChangedEvent*>(event);
    if (change && change->reason == TextChangedEvent::byEnter) onDone();
}

void WNameBox::onDone(Event*) {
    confirmed_ = 1;
    close(closeOk);
}

void WNameBox::onCancel(Event*) { close(closeCancel); }

// ---------------------------------------------------------------- editing

void WCharacter::changeStat(const String& key, int32_t delta) {
    const int32_t i = Stats::indexOf(key);
    if (i >= 0) {
        Attributes& base = set_.base;
        // The upper bound counts trait bonuses (the derived base); the lower
        // one the points bought (the base).
        // A refused step says why, as the tag and trait refusals do: the
        // pool is empty, or the statistic is at the race's bound.
        const char* refusal = nullptr;
        if (!unrestricted_ && delta > 0) {
            if (set_.derivedBase.stats[i] >= raceRows_[2][i]) refusal = "char_statmax";
            else if (base.traits[Traits::statsAvailable] <= 0) refusal = "char_statsnone";
        } else if (!unrestricted_ && delta < 0 && base.stats[i] <= raceRows_[0][i]) {
            refusal = "char_statmin";
        }
        if (refusal) {
            refuse(this, refusal);
        } else if (delta != 0) {
            base.stats[i] += delta;
            base.traits[Traits::statsAvailable] -= delta;
        }
    }
    recompute();
    refreshSkills();
    refreshCondition();
    refreshStats();
}

void WCharacter::onTagSkill(const String& key) {
    const int32_t i = Skills::indexOf(key);
    if (i >= 0) {
        Attributes& base = set_.base;
        int32_t& tags = base.traits[Traits::tagsAvailable];
        if (base.skills.tags[i]) {
            base.skills.tags[i] = 0;
            ++tags;
        } else if (tags > 0 || unrestricted_) {
            base.skills.tags[i] = 1;
            --tags;
        } else {
            refuse(this, "char_tagserr");
        }
    }
    recompute();
    refreshSkills();
    describe(key);
}

void WCharacter::onSkillLine(int32_t i) {
    if (i < 0 || i >= Skills::count) return;
    describe(String(Skills::names[i]));
    if (create_) return;
    if (slider_) slider_->moveTo(Point{slider_->topLeft().x, 58 + 10 * i});
    selectedSkill_ = i;
}

void WCharacter::changeSkill(int32_t delta) {
    const int32_t i = selectedSkill_;
    if (i < 0 || i >= Skills::count) return;
    Attributes& base = set_.base;
    const int32_t natural = naturalOf(set_).skills[i];
    const int32_t step = base.skills.tags[i] ? 2 * delta : delta;
    const int32_t cost = Skills::pointCost(natural) * delta;
    int32_t& points = base.traits[Traits::skillPoints];
    // A refused change is silent and leaves the panels as they are. Points
    // spent before the screen opened cannot be taken back.
    if (!unrestricted_ &&
        (base.skills[i] + step > skillCeiling || base.skills[i] + step < snapshot_.skills[i] ||
         (step > 0 && points < cost)))
        return;
    base.skills[i] += step;
    if (step > 0) points -= cost;
    if (step < 0) {
        // The refund is the price of the value the skill fell back to.
        set_.update();
        points += Skills::pointCost(naturalOf(set_).skills[i]);
    }
    recompute();
    refreshSkills();
    refreshCondition();
}

void WCharacter::onSkillUp(bool allPoints) {
    if (!allPoints) {
        changeSkill(1);
        return;
    }
    set_.spendSkillPoints(selectedSkill_, set_.base.traits[Traits::skillPoints]);
    recompute();
    refreshSkills();
    refreshCondition();
}

void WCharacter::onSkillDown() { changeSkill(-1); }

void WCharacter::onTagTrait(int32_t index) {
    if (index < 0 || index >= OTraits::choosable) return;
    OTraits& traits = set_.base.oTraits;
    if (traits[index])
        traits[index] = 0;
    else if (traits.picksLeft() > 0)
        traits[index] = 1;
    else
        refuse(this, "char_traitserr");
    recompute();
    loadRaceRows();
    describe(String(OTraits::names[index]));
    refreshAll();
}

void WCharacter::onRace() {
    if (create_) {
        String race = raceName_;
        if ((new WPickRace(this, race, allRaces_ != 0))->doModal() == closeOk && confirmRaceReset()) {
            raceName_ = race;
            set_.initForRace(race);
            set_.modifiers = Attributes();
            loadRaceRows();
            recompute();
            refreshAll();
        }
    }
    showActor();
}

bool WCharacter::hasChoices() const {
    const Attributes& base = set_.base;
    AttributeSet freshSet;
    freshSet.initForRace(raceName_);
    const Attributes& fresh = freshSet.base;
    for (int32_t i = 0; i < Stats::count; ++i)
        if (base.stats[i] != fresh.stats[i]) return true;
    for (int32_t t : {Traits::age, Traits::sex, Traits::statsAvailable, Traits::tagsAvailable})
        if (base.traits[t] != fresh.traits[t]) return true;
    for (int32_t i = 0; i < Skills::count; ++i)
        if (base.skills.tags[i] != 0) return true;
    for (int32_t t = 0; t < OTraits::choosable; ++t)
        if (base.oTraits[t] != 0) return true;
    for (int32_t p = 0; p < Perks::count; ++p)
        if (base.perks[p] != 0) return true;
    return false;
}

// A new race starts the character afresh: the player is asked first when
// that would throw away choices already made.
bool WCharacter::confirmRaceReset() {
    if (!hasChoices()) return true;
    return showMessageBox(this, language.guiText.Find(String("char_racereset")), closeYes | closeNo, Point{0, 0}) ==
           closeYes;
}

// The name reaches the actor at once; a cancelled box keeps the old one.
void WCharacter::onName() {
    if (create_) {
        Entity* e = actor();
        if (!isNullEntity(e)) {
            bool confirmed = false;
            // The box offers the name the header shows: a start character's
            // name is a text key until the player types one.
            auto* box = new WNameBox(this, String("Name?"), language.getName(e->displayName));
            box->doModal();
            confirmed = box->isConfirmed();
            const String name = box->entryBox()->getText();
            if (!(box->stateFlags() & queuedForDeletion)) box->close(0);
            // The box's modal loop may have outlived the actor.
            e = actor();
            // A name of nothing but blanks would show as none on the sheet
            // and the squad button: refused with the reason, the old kept.
            bool blank = true;
            for (uint32_t i = 0; i < name.length() && blank; ++i)
                blank = std::isspace(static_cast<unsigned char>(name[i])) != 0;
            if (confirmed && blank) {
                refuse(this, "char_noname");
            } else if (confirmed && !isNullEntity(e)) {
                // The key the story and portrait are found by outlives the
                // name it was.
                const String key = characterKeyOf(*e);
                if (auto* a = dynamic_cast<Actor*>(e); a && language.characterText.contains(String("name_") + key))
                    a->characterKey = key;
                e->displayName = name;
                refreshHeader();
            }
        }
    }
    showActor();
}

void WCharacter::onSex() {
    if (create_) {
        int32_t& sex = set_.base.traits[Traits::sex];
        sex = sex != 0 ? 0 : 1;
        refreshHeader();
    }
    showActor();
}

void WCharacter::onAgePlus() {
    int32_t& age = set_.base.traits[Traits::age];
    age = std::clamp(age + 1, youngest, oldest);
    refreshHeader();
}

void WCharacter::onAgeMinus() {
    int32_t& age = set_.base.traits[Traits::age];
    age = std::clamp(age - 1, youngest, oldest);
    refreshHeader();
}

bool WCharacter::grantPerks() {
    const int32_t level = Traits::levelForExperience(set_.current.traits[Traits::experience]);
    // Counted on the block the picker filters: a perk that only a temporary
    // effect makes available would otherwise open an empty picker.
    int32_t available = 0;
    for (int32_t p = 0; p < Perks::count; ++p)
        if (set_.derivedBase.canTakePerk(p, level)) ++available;
    int32_t& owed = set_.base.traits[Traits::perksToTake];
    if (owed <= 0) return true;
    bool taken = true;
    bool changed = false;
    while (owed > 0) {
        if (available == 0 && !unrestricted_) break;
        String perk;
        auto* picker = new WPickPerk(this, perk, set_.derivedBase, level, unrestricted_ != 0);
        lastPerkPicker_ = picker;
        const int32_t code = picker->doModal();
        lastPerkPicker_ = nullptr;
        if (code != closeOk) {
            taken = false;
            break;
        }
        Perks::add(set_.base, Perks::indexOf(perk));
        --owed;
        changed = true;
        // The next picker offers what the character may take now: a perk
        // of one rank is not offered twice.
        recompute();
    }
    if (changed) refreshAll();
    return taken;
}

void WCharacter::onLevelUp() {
    undo_.push_back(set_.base);
    snapshot_ = set_.base;
    const int32_t experience = set_.current.traits[Traits::experience];
    const int32_t level = Traits::levelForExperience(experience);
    const int32_t need = Traits::experienceForLevel(level + 1) - experience;
    if (!set_.addExperience(need, false) && undo_.size() > 1) {
        set_.base = undo_.back();
        undo_.pop_back();
        snapshot_ = undo_.back();
    }
    set_.base.goneUpLevel = false;
    recompute();
    refreshAll();
    if (!perksPostponed_ && !grantPerks()) perksPostponed_ = 1;
    refreshHeader();
}

void WCharacter::onLevelDown() {
    if (undo_.size() < 2) {
        const Stats kept = set_.base.stats;
        set_.initForRace(raceName_);
        set_.base.stats = kept;
    } else {
        set_.base = undo_.back();
        undo_.pop_back();
        snapshot_ = undo_.back();
    }
    recompute();
    refreshAll();
}

bool WCharacter::validate() {
    if (unrestricted_) return true;
    const Traits& traits = set_.base.traits;
    if (traits[Traits::tagsAvailable] != 0) {
        refuse(this, "char_tagsused");
        return false;
    }
    if (traits[Traits::statsAvailable] >= 1) {
        refuse(this, "char_statsused");
        return false;
    }
    return true;
}
