// The character screen: construction, loading, the panels' refresh, the
// write-back and the following of the selection; the squad portraits.
#include "play/gui/wcharacter.h"

#include <algorithm>
#include <cstdio>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/core/character_sprite.h"
#include "model/core/game_data.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wviz_desc.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/event/key_codes.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"
#include "morvane/style/style_manager.h"
#include "model/script/interface_events.h"
#include "play/gui/wpick_list.h"

namespace {

// A counter's first number at once (rolled from nothing it would leave the
// box empty for the roll's time), later ones rolled.
void showNumber(WZEMSpinner* spinner, int32_t value) {
    if (spinner->hasValue())
        spinner->setValue(value);
    else
        spinner->setValueNow(value);
}

const Vec3 white{1.0f, 1.0f, 1.0f};
const Vec3 grey{160 / 255.0f, 160 / 255.0f, 160 / 255.0f};
const Vec3 green{60 / 255.0f, 248 / 255.0f, 0.0f};
const Vec3 paleYellow{252 / 255.0f, 252 / 255.0f, 124 / 255.0f};
const Vec3 blue{110 / 255.0f, 160 / 255.0f, 255 / 255.0f};
const Vec3 red{255 / 255.0f, 60 / 255.0f, 30 / 255.0f};
const Vec3 dimmed{0.5f, 0.5f, 0.5f};

const char* const splusUp = "gui/btn/splus_up";
const char* const splusDown = "gui/btn/splus_dn";
const char* const sminusUp = "gui/btn/sminus_up";
const char* const sminusDown = "gui/btn/sminus_dn";

String rulesText(const String& key) { return language.statNames.Find(key); }
String rulesText(const char* key) { return rulesText(String(key)); }
String guiText(const char* key) { return language.guiText.Find(String(key)); }

template <class... A>
String format(const char* f, A... args) {
    // Longer results are cut at 511 characters. The arguments go to a C variadic function, so a
    // String has to be passed as its c_str().
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, f, args...);
    return String(buffer);
}

// A raised skill of the review shows 40 % nearer white.
Vec3 lightened(const Vec3& c) {
    // A channel of 0.5 becomes 0.5 + 0.5 * 0.4 = 0.7, while 1.0 stays as it is, so no channel
    // leaves the range.
    return Vec3{c.x + (1.0f - c.x) * 0.4f, c.y + (1.0f - c.y) * 0.4f, c.z + (1.0f - c.z) * 0.4f};
}

// The text and value colour of a value against its natural value.
Vec3 againstNatural(int32_t value, int32_t natural, const Vec3& plain) {
    // The natural value comes from recompute, which leaves the modifiers out. Blue therefore marks
    // a value the modifiers raised, red one they lowered, and an equal value keeps the plain
    // colour.
    if (value > natural) return blue;
    if (value < natural) return red;
    return plain;
}

// In which of the screen's uses a widget exists.
enum Uses : uint8_t { always = 3, creationOnly = 1, reviewOnly = 2 };
// The uses are bits: always (3) holds both, so it passes in either case, while creationOnly (1)
// against reviewOnly (2) gives 0 and the widget is not built.
bool present(uint8_t uses, bool creating) { return (uses & (creating ? creationOnly : reviewOnly)) != 0; }

// The header's picture buttons.
struct HeaderButton {
    Point at;
    const char* up;
    const char* down;
    const char* name;
    // The WCharacter field that receives the button. A row skipped for the present use does not
    // write its field, which is why refreshHeader tests the buttons it captions.
    WImageButton* WCharacter::*slot;
    void (WCharacter::*action)(Event*);
    uint8_t uses;
};

// The derived lines, in order.
constexpr const char* derivedKeys[WCharacter::derivedLines] = {
    "armorClass",      "meleeDamage",     "bonusDamage",    "normalResist",   "poisonResist",  "radiationResist",
    "maxActionPoints", "maxCarryWeight",  "healRate",       "criticalChance", "skillPerLevel", "levelsPerPerk"};
// The numbers are positions in derivedKeys, from bonusDamage (2) to radiationResist (5).
// Reordering that list means changing this range too.
bool percentDerived(int32_t k) { return k >= 2 && k <= 5; }

// The status tabs: rectangle in the group, picture, name.
struct TabRow {
    Rect place;
    const char* image;
    const char* name;
};
// The name does three jobs: it is the value compared with currentTab_, the key of the description,
// and, after "name_", the key of the tab's label.
constexpr TabRow tabRows[3] = {{{6, 0, 102, 36}, "gui/btn/statustab1", "perks"},
                               {{100, 0, 194, 36}, "gui/btn/statustab2", "status"},
                               {{194, 0, 287, 36}, "gui/btn/statustab3", "kills"}};

// The place's index is also the squad member's index, since buildPortraits hands the same number
// to both.
constexpr Point portraitPlaces[WCharacter::portraitCount] = {{626, 36},  {706, 36},  {626, 167},
                                                             {706, 167}, {626, 298}, {706, 298}};

// The conditions in the order the panel lists them.
struct ConditionQuery {
    const char* key;
    bool (*reported)(Entity&);
};
// The order matters beyond looks: refreshCondition fills its lines from the front, so when more
// conditions are reported than lines remain, the later ones in this table are not shown.
const ConditionQuery conditionQueries[] = {
    {"unconcious", [](Entity& e) { return e.isUnconscious(); }},
    {"blind", [](Entity& e) { return e.isBlind(true); }},
    {"immobile", [](Entity& e) { return e.isImmobile(true); }},
    {"concussed", [](Entity& e) { return e.isConcussed(true); }},
    {"encumbered", [](Entity& e) { return e.isEncumbered(); }},
    {"winded", [](Entity& e) { return e.isWinded(true); }},
    {"cripRArm", [](Entity& e) { return e.isCrippledRightArm(true); }},
    {"cripLArm", [](Entity& e) { return e.isCrippledLeftArm(true); }},
    {"cripRLeg", [](Entity& e) { return e.isCrippledRightLeg(true); }},
    {"cripLLeg", [](Entity& e) { return e.isCrippledLeftLeg(true); }},
    {"addicted", [](Entity& e) { return e.isAddicted(); }},
    {"overdosed", [](Entity& e) { return e.isOverdosed(); }},
    {"withdrawl", [](Entity& e) { return e.isInWithdrawal(); }},
    {"bandaged", [](Entity& e) { return e.isBandaged(); }},
};

// The optional traits a race refuses to a new character.
struct TraitFilter {
    const char* race;
    std::vector<int32_t> excluded;
};
const TraitFilter& traitFilter(int32_t row) {
    using O = OTraits;
    // The race names are compared with raceName_ in refreshTraits, which walks exactly four rows;
    // a fifth race needs that loop changed as well. A race without a row is refused nothing.
    static const TraitFilter filters[4] = {
        {"Mutant", {O::smallFrame, O::finesse}},
        {"Secret",
         {O::fastMetabolism, O::goodNatured, O::chemReliant, O::chemResistant, O::nightPerson, O::skilled, O::gifted}},
        {"Zadide", {O::fastShot, O::goodNatured}},
        {"Skarn", {O::fastMetabolism, O::bruiser, O::heavyHanded}},
    };
    return filters[row];
}

constexpr uint32_t statusRowHeight = 12;

WStdItem* statusRow(const String& text, const String& name, const Callback& onSelect, bool header) {
    auto* item = new WStdItem(Size{0, int32_t(statusRowHeight)}, nullptr, text, onSelect, Callback(), true, 0, header);
    // The name is the key that onDescribe passes to the description panel; a row with an empty
    // name has nothing of its own to describe.
    item->name = name;
    return item;
}

// The widget that fired: picture buttons post a button press, check boxes,
// select texts and tabs a window event.
WWindow* sourceOf(Event* event) {
    if (auto* press = dynamic_cast<ButtonPressEvent*>(event)) return press->button;
    auto* we = dynamic_cast<WindowEvent*>(event);
    return we ? we->window : nullptr;
}

bool firstTutorial(const World& world) { return world.speechFile == WCharacter::firstTutorialText; }

}  // namespace

// ---------------------------------------------------------------- WPortrait

WPortrait::WPortrait(WWindow* parent, const Point& position, int32_t member, const Callback& onPress)
    : WPicture(parent, Rect{position.x, position.y, position.x + portraitWidth, position.y + portraitHeight},
               String()),
      member_(member), onPress_(onPress) {}

WPortrait::~WPortrait() = default;

// Compares the member's picture name and selection with those shown last and invalidates on a
// difference alone. That makes it cheap enough for the repeating timer, which is how a changed
// squad order or selection reaches the screen.
void WPortrait::update() {
    WGameMain* root = WGameMain::current();
    Player* player = root && root->mapView() ? root->mapView()->getPlayer() : nullptr;
    EntityHandle h = player ? player->getMember(uint32_t(member_)) : EntityHandle();
    Entity* member = nullptr;
    if (theWorld && !h.isNull()) {
        member = theWorld->entityFromHandle(h);
        if (member == theWorld->nullEntity) member = nullptr;
    }
    // A missing member gives an empty name, which differs from the last picture's name and so
    // clears the image of a member who left.
    const String name = member ? String("gui/char/") + characterKeyOf(*member) : String();
    if (name != imageName_) {
        // A player types the name: one that leaves the data folders loads
        // nothing.
        RefPtr<ImageZAR> image;
        if (member && FileManager::isDataName(name)) {
            image.reset(imageFormatManager.getImage(name));
            ++loads_;
        }
        image_ = image;
        // The name is kept even when no image was loaded, so a missing or refused picture is not
        // tried again on each update.
        imageName_ = name;
        invalidate();
    }
    const uint8_t selected = member && member->selected ? 1 : 0;
    if (selected != selected_) {
        selected_ = selected;
        invalidate();
    }
}

void WPortrait::draw(DrawContext& dc) {
    if (!image_) return;
    if (Palette* palette = image_->palette()) {
        // The tint lives in the image's palette, not in this window, so earlier adjustments are
        // cleared and the tint is set again before each drawing.
        palette->resetAdjustments();
        palette->setTint(selected_ ? white : dimmed);
    }
    dc.copyFrom(image_.get(), Point{0, 0}, nullptr, nullptr);
}

bool WPortrait::onMousePress(const Point&, uint8_t button, uint16_t modifiers) {
    WGameMain* root = WGameMain::current();
    if (button == 1) {
        // The second argument is true for a plain click and false when Shift or Control is held.
        // The member is named by its squad index, not by its handle.
        if (root) root->selectMember(member_, (modifiers & (modifier::shift | modifier::control)) == 0);
    } else if (button == 2) {
        // The squad order is game state: it changes through a record, and
        // not at all in a game of several human players.
        Player* player = root && root->mapView() ? root->mapView()->getPlayer() : nullptr;
        EntityHandle h = player ? player->getMember(uint32_t(member_)) : EntityHandle();
        Entity* e = theWorld && !h.isNull() ? theWorld->entityFromHandle(h) : nullptr;
        if (e && e != theWorld->nullEntity && !theWorld->isMultiplayer() && root->client())
            root->client()->sendInterfaceEvent(InterfaceEvent::squadOrderChange, uint32_t(member_),
                                               uint32_t(e->squadSlot()), h);
    } else {
        // Other buttons are left unhandled, and the callback below is not posted for them.
        return false;
    }
    // In this screen the callback is updatePortraits, so a click that changed the selection shows
    // on all portraits at once instead of at the timer's next call.
    WindowEvent e(this);
    onPress_.post(&e);
    return true;
}

// ---------------------------------------------------------------- construction

WCharacter::WCharacter(WWindow* parent, EntityHandle actor, int32_t flags)
    : WWindow(parent, Rect{0, 0, screenWidth, screenHeight}), handle_(actor), currentTab_("perks") {
    // 1.
    create_ = (flags & ModeCreate) ? 1 : 0;
    inPlay_ = (flags & ModeInPlay) ? 1 : 0;
    unrestricted_ = (flags & ModeUnrestricted) ? 1 : 0;
    allRaces_ = (flags & ModeAllRaces) ? 1 : 0;
    // Vertically the screen is placed as a box 600 high, whatever screenHeight is. In a parent 768
    // high the top lies at (768 - 600) / 2 = 84.
    if (parent) moveTo(Point{(parent->width() - screenWidth) / 2, (parent->height() - 600) / 2});
    // 2. Only a game of one human player pauses, and the first tutorial
    // keeps running.
    if (theWorld && !firstTutorial(*theWorld) && !theWorld->isMultiplayer()) {
        // The pause is held for the life of the screen and given back in the destructor, so each
        // way of closing ends it.
        worldPause_.take(*theWorld);
    }
    // 3.
    loadFromActor();
    // 4.
    buildCommon();
    // The builders make the widgets and their fixed texts; the values come from refreshAll. The
    // refresh methods use most widgets without a null test, so they must run after the builders
    // for the same create_ setting.
    buildHeader();
    buildStats();
    buildSkills();
    buildCondition();
    // 5.
    if (inPlay_ && WGameMain::current()) buildPortraits();
    // 6.
    if (create_) buildTraits();
    else buildStatus();
    // 7, 8.
    refreshAll();
    showActor();
    // 9.
    if (!grantPerks()) perksPostponed_ = 1;
    // refreshAll has already run, but perksPostponed_ may have been set since, and the Perks
    // button's visibility depends on it.
    refreshHeader();
}

WCharacter::~WCharacter() {
    // The timer's callback is bound to this screen, so it is stopped before the portraits and
    // other members go.
    portraitTimer_.stop();
    worldPause_.release();
}

void WCharacter::buildCommon() {
    // Made first, so it lies beneath the widgets added after it.
    background_ = new WPicture(this, Point{0, 0}, String(create_ ? "gui/back/CharCreate" : "gui/back/CharReview"));
    perksButton_ = new WZEMButton(this, Point{645, 429}, makeCallback(this, &WCharacter::onPerksButton),
                                  rulesText("name_perks"), WZEMButton::small);
    perksButton_->name = String("perks");
    doneButton_ = new WZEMButton(this, Point{320, 440}, makeCallback(this, &WCharacter::onDoneButton),
                                 guiText("genericGui_done"), WZEMButton::small);
    cancelButton_ = new WZEMButton(this, Point{450, 440}, makeCallback(this, &WCharacter::onCancelButton),
                                   guiText("genericGui_cancel"), WZEMButton::small);
    desc_ = new WVizDesc(this, Point{305, 261});
    // A creation runs as a box of its own: Enter is Done, Escape Cancel. In
    // play the game's own keys close the screen.
    if (create_ && !inPlay_) setKeyButtons(doneButton_, cancelButton_);
}

void WCharacter::buildHeader() {
    static const HeaderButton rows[] = {
        {{0, 0}, "gui/btn/cname_up", "gui/btn/cname_dn", "name", &WCharacter::nameButton_,
         &WCharacter::onNameButton, always},
        {{135, 0}, "gui/btn/cage_up", "gui/btn/cage_dn", "age", &WCharacter::ageButton_,
         &WCharacter::onActorButton, always},
        {{135, 6}, splusUp, splusDown, "age", &WCharacter::agePlus_, &WCharacter::onAgePlusButton, creationOnly},
        {{135, 16}, sminusUp, sminusDown, "age", &WCharacter::ageMinus_, &WCharacter::onAgeMinusButton,
         creationOnly},
        {{215, 0}, "gui/btn/csex_up", "gui/btn/csex_dn", "sex", &WCharacter::sexButton_,
         &WCharacter::onSexButton, always},
        {{296, 0}, "gui/btn/crace_up", "gui/btn/crace_dn", "race", &WCharacter::raceButton_,
         &WCharacter::onRaceButton, always},
    };
    Style* s = style();
    for (const HeaderButton& row : rows) {
        if (!present(row.uses, create_)) continue;
        auto* b = new WImageButton(this, row.at, makeCallback(this, row.action), String(row.up), String(row.down),
                                   true);
        b->name = String(row.name);
        // Stored through the row's member pointer, which lets one loop fill differently named
        // fields.
        this->*row.slot = b;
        // Only the four captioned buttons show text.
        if (row.slot == &WCharacter::agePlus_ || row.slot == &WCharacter::ageMinus_) continue;
        b->setLabelColour(white);
        if (s) b->setFont(s->normalFont);
    }
}

void WCharacter::buildStats() {
    for (int32_t i = 0; i < Stats::count; ++i) {
        // Rows lie 32 pixels apart. The second one (i = 1) has y = 91, with its plus button at 71
        // and its minus button at 83.
        const int32_t y = 59 + 32 * i;
        const String key(Stats::names[i]);
        StatRow& row = statRows_[i];
        const Callback describeIt = makeCallback(this, &WCharacter::onDescribe);
        // The name, the value's digits and the rating share one middle
        // line, y - 9: the name's box 4 lower than the layout's and the
        // rating's 2 higher, each centring its font.
        row.label = new WZEMSelectTextLarge(this, Rect{7, y - 18, 36, y + 4}, describeIt, rulesText(String("short_") + key), 2);
        row.value = new WZEMSpinnerLarge(this, Point{39, y - 19}, 2);
        row.rating = new WZEMSelectText(this, Rect{78, y - 20, 132, y + 2}, describeIt, String(), 0);
        // The three widgets share the statistic's key as their name, so a click on the label or
        // the rating describes the same statistic.
        row.label->name = row.value->name = row.rating->name = key;
        if (create_) {
            row.plus = new WImageButton(this, Point{135, y - 20}, makeCallback(this, &WCharacter::onStatPlus),
                                        String(splusUp), String(splusDown), true);
            row.minus = new WImageButton(this, Point{135, y - 8}, makeCallback(this, &WCharacter::onStatMinus),
                                         String(sminusUp), String(sminusDown), true);
            // The key tells onStatPlus and onStatMinus which statistic to change; without it one
            // handler could not serve the rows.
            row.plus->name = row.minus->name = key;
        }
    }
    const Callback describeIt = makeCallback(this, &WCharacter::onDescribe);
    if (create_) {
        pointsLabel_ = new WZEMSelectTextLarge(this, Rect{5, 276, 107, 301}, describeIt, rulesText("name_charPoints"), 2);
        points_ = new WZEMSpinnerLarge(this, Point{112, 278}, 2);
        pointsLabel_->name = points_->name = String("charPoints");
    } else {
        struct Line {
            Rect place;
            const char* name;
            WZEMSelectText* WCharacter::*slot;
        };
        // In from the panel's border, in line with the statistics' names.
        static const Line lines[] = {{{7, 275, 120, 285}, "level", &WCharacter::levelLine_},
                                     {{7, 286, 120, 296}, "experience", &WCharacter::experienceLine_},
                                     {{7, 297, 120, 307}, "nextLevel", &WCharacter::nextLevelLine_}};
        // These lines exist in a review alone. refreshStats returns before touching them during a
        // creation.
        for (const Line& l : lines) {
            auto* line = new WZEMSelectText(this, l.place, describeIt, String(), 0);
            line->name = String(l.name);
            this->*l.slot = line;
        }
        // The level buttons need both a review and the unrestricted flag; elsewhere their fields
        // are not filled.
        if (unrestricted_) {
            levelPlus_ = new WImageButton(this, Point{127, 275}, makeCallback(this, &WCharacter::onLevelUpButton),
                                          String(splusUp), String(splusDown), true);
            levelMinus_ = new WImageButton(this, Point{112, 275}, makeCallback(this, &WCharacter::onLevelDownButton),
                                           String(sminusUp), String(sminusDown), true);
            levelPlus_->name = levelMinus_->name = String("level");
        }
    }
}

void WCharacter::buildSkills() {
    const int32_t x = rightX_;
    const Callback describeIt = makeCallback(this, &WCharacter::onDescribe);
    skillsTitle_ = new WZEMSelectTextLarge(this, Rect{x + 25, 36, x + 153, 63}, describeIt, rulesText("name_skills"), 0);
    skillsTitle_->name = String("skills");
    for (int32_t i = 0; i < Skills::count; ++i) {
        const int32_t y = 68 + 10 * i;
        const String key(Skills::names[i]);
        SkillRow& row = skillRows_[i];
        row.tag = new WImageCheckBox(this, Point{x + 8, y}, makeCallback(this, &WCharacter::onTagSkillBox),
                                     String("gui/btn/tag_up"), String("gui/btn/tag_dn"), false);
        row.tag->name = key;
        row.tag->id = i;
        // In a review the box is hidden, not left out, because refreshSkills sets the tag of each
        // row without testing for a box.
        if (!create_) row.tag->hide();
        row.line = new WZEMSelectText(this, Rect{x + 40, y, x + 275, y + 10},
                                      makeCallback(this, &WCharacter::onSkillLineSelect),
                                      rulesText(String("name_") + key), 0);
        row.line->name = key;
        // The index goes to onSkillLine when the line is selected, while the name serves the
        // description.
        row.line->id = i;
        row.line->setValueColumn(200);
    }
    // A creation counts the tags still to give, a review the skill points still to spend.
    // refreshSkills makes the same choice for the number, so the two must change together.
    const char* counterKey = create_ ? "tagSkills" : "skillPoints";
    skillCounterLabel_ = new WZEMSelectTextLarge(this, Rect{x + 230, 36, x + 281, 63}, describeIt,
                                                 rulesText(String("short_") + counterKey), 0);
    skillCounter_ = new WZEMSpinnerLarge(this, Point{x + 191, 40}, 2);
    skillCounterLabel_->name = skillCounter_->name = String(counterKey);
    if (!create_) {
        // The slider itself has an empty callback. Its plus and minus are its children, so they go
        // along when it is moved to another skill's line.
        slider_ = new WImageButton(this, Point{x + 254, 58}, Callback(), String("gui/btn/sk_slider"),
                                   String("gui/btn/sk_slider"), true);
        sliderPlus_ = new WImageButton(slider_, Point{24, 4}, makeCallback(this, &WCharacter::onSkillUpButton),
                                       String(splusUp), String(splusDown), true);
        sliderMinus_ = new WImageButton(slider_, Point{24, 15}, makeCallback(this, &WCharacter::onSkillDownButton),
                                        String(sminusUp), String(sminusDown), true);
    }
}

void WCharacter::buildCondition() {
    const Callback describeIt = makeCallback(this, &WCharacter::onDescribe);
    for (int32_t k = 0; k < conditionLines; ++k)
        conditionLines_[k] = new WZEMSelectText(this, Rect{170, 47 + 11 * k, 288, 58 + 11 * k}, describeIt, String(), 0);
    for (int32_t k = 0; k < derivedLines; ++k) {
        const String key(derivedKeys[k]);
        auto* line = new WZEMSelectText(this, Rect{170, 174 + 11 * k, 288, 185 + 11 * k}, describeIt,
                                        rulesText(String("short_") + key), 0);
        // The key is also how refreshCondition's description finds the value, while the line's
        // position k decides whether a percent sign follows it.
        line->name = key;
        line->setValueColumn(87);
        derivedLines_[k] = line;
    }
}

void WCharacter::buildPortraits() {
    const Callback pressed = makeCallback(this, &WCharacter::updatePortraits);
    for (int32_t i = 0; i < portraitCount; ++i) {
        // The first update is made here, so the pictures are there when the screen opens and do
        // not wait for the timer.
        portraits_[i] = new WPortrait(this, portraitPlaces[i], i, pressed);
        portraits_[i]->update();
    }
    portraitTimer_.callback = pressed;
    portraitTimer_.start(10);
}

void WCharacter::buildTraits() {
    const Callback describeIt = makeCallback(this, &WCharacter::onDescribe);
    traitsTitle_ = new WZEMSelectTextLarge(this, Rect{45, 317, 225, 344}, describeIt, rulesText("name_otraits"), 0);
    traitsTitle_->name = String("otraits");
    for (int32_t r = 0; r < optionalTraitRows; ++r) {
        // Two columns of eight rows each: r = 9 falls in the right column, second row, at y = 346
        // + 13 = 359.
        const int32_t y = 346 + 13 * (r % 8);
        const bool left = r < 8;
        TraitRow& row = traitRows_[r];
        row.box = new WImageCheckBox(this, Point{left ? 6 : 279, y + 1}, makeCallback(this, &WCharacter::onTagTraitBox),
                                     String("gui/btn/tag_up"), String("gui/btn/tag_dn"), false);
        // The columns mirror each other: on the left the box stands before the text, on the right
        // after it.
        row.text = new WZEMSelectText(this, left ? Rect{35, y - 1, 145, y + 12} : Rect{160, y - 1, 270, y + 12},
                                      describeIt, String(), 0);
    }
}

void WCharacter::buildStatus() {
    tabGroup_ = new WTabGroup(this, Rect{2, 318, 294, 354});
    for (int32_t i = 0; i < 3; ++i) {
        const TabRow& t = tabRows[i];
        // The tab matching currentTab_ starts checked, which is "perks" as set by the constructor.
        // The list's contents come later, from refreshStatusList.
        tabs_[i] = new WTab(tabGroup_, t.place, makeCallback(this, &WCharacter::onTabSelect), String(t.image),
                            currentTab_ == t.name);
        tabs_[i]->name = String(t.name);
        auto* label = new WZEMLargeText(tabs_[i], Rect{0, 0, t.place.width(), t.place.height()},
                                        rulesText(String("name_") + t.name), 2);
        label->name = String(t.name);
    }
    statusList_ = new WZEMListBox(this, Rect{14, 360, 288, 461});
}

// ---------------------------------------------------------------- loading

bool WCharacter::readOnly() const { return inPlay_ && theWorld && theWorld->isMultiplayer(); }

// Looked up again on each call and null once the actor is gone, so callers test the result and
// either use defaults or do nothing.
Entity* WCharacter::actor() {
    // The handle resets itself when it went stale.
    return handle_.getEntity();
}

// Takes copies of the actor's records. The screen edits set_ and status_, and the actor itself
// stays untouched until commit. It runs when the screen opens and again whenever the selection
// moves to another actor.
void WCharacter::loadFromActor() {
    Entity* e = actor();
    raceName_ = e ? e->raceName() : String("None");
    set_.base = e ? e->baseAttributes() : Attributes::defaultRecord();
    // The state as loaded, which refreshSkills compares with the edited base to show which skills
    // were raised in this visit.
    snapshot_ = set_.base;
    // Cleared before the new state goes in as the first entry, so one character's earlier values
    // cannot come back on another.
    undo_.clear();
    undo_.push_back(set_.base);
    set_.modifiers = e ? e->modifierAttributes() : Attributes::defaultRecord();
    // Needs the race from set_.base, so it follows the copy above. recompute comes last because it
    // works from the base, the modifiers and the race name together.
    loadRaceRows();
    status_ = e ? e->status() : ActorStatus::defaultRecord();
    recompute();
}

void WCharacter::loadRaceRows() {
    const int32_t race = set_.base.traits[Traits::race];
    const RaceBaseStats& rows = raceBaseStats(race);
    // Rows 0 and 2 serve refreshStats as the lowest and highest value the race allows. They belong
    // to the race in set_.base, so a change of race has to load them again.
    for (int32_t r = 0; r < 3; ++r) raceRows_[r] = rows[size_t(r)];
}

void WCharacter::recompute() {
    set_.setRace(raceName_, unrestricted_ != 0);
    // Works on a copy, so emptying its modifiers leaves set_ whole. With a natural value of 6 and
    // a modifier of +2, the screen shows 8 in blue, because natural_ still holds 6.
    AttributeSet natural = set_;
    natural.modifiers = Attributes();
    natural.recombine();
    natural_ = natural.current;
}

// ---------------------------------------------------------------- refresh

void WCharacter::refreshAll() {
    // Nothing is recombined here: the methods read set_.current and natural_ as recompute left
    // them, so a changed base needs recompute first.
    refreshHeader();
    refreshStats();
    refreshSkills();
    refreshCondition();
    if (create_) refreshTraits();
    else refreshStatusList();
}

void WCharacter::refreshHeader() {
    Entity* e = actor();
    const String key = e ? e->displayName : String();
    // A character without a name shows the "trait_noname" text. Any other name passes through
    // language.getName, as it may be a text key and not the words to show.
    if (nameButton_) nameButton_->setCaption(key.isEmpty() ? rulesText("trait_noname") : language.getName(key));
    if (ageButton_) ageButton_->setCaption(format("%s %d", rulesText("name_age").c_str(), set_.base.traits[Traits::age]));
    if (sexButton_)
        sexButton_->setCaption(rulesText(set_.base.traits[Traits::sex] != 0 ? "trait_female" : "trait_male"));
    if (raceButton_) raceButton_->setCaption(rulesText(String("name_") + raceName_));
    // Two conditions must hold: perks are still to be taken, and the player has put off the
    // choice. A character with no perk left to choose does not show the button.
    if (perksButton_) perksButton_->setVisible(set_.base.traits[Traits::perksToTake] > 0 && perksPostponed_);
}

void WCharacter::refreshStats() {
    const Attributes& current = set_.current;
    for (int32_t i = 0; i < Stats::count; ++i) {
        const StatRow& row = statRows_[i];
        const int32_t v = current.stats[i];
        showNumber(row.value, v);
        Vec3 colour = againstNatural(v, natural_.stats[i], white);
        // During a creation the race's limits outrank the comparison with the natural value. With
        // an upper limit of 8, a 9 is red even if a modifier raised it and it would otherwise be
        // blue.
        if (create_ && (v < raceRows_[0][i] || v > raceRows_[2][i])) colour = red;
        row.value->setColour(colour);
        row.rating->setText(rulesText(ratingKey(v)));
    }
    if (create_) {
        const int32_t points = set_.base.traits[Traits::statsAvailable];
        // The points come from the base record and may fall below 0 while the player shifts
        // values; red then marks the debt.
        showNumber(points_, points);
        points_->setColour(points >= 0 ? white : red);
        // The level lines below are built in a review alone, so going on during a creation would
        // use null widgets.
        return;
    }
    // The level is worked out from the experience and not read from a field, so the three lines
    // cannot contradict one another.
    const int32_t level = Traits::levelForExperience(current.traits[Traits::experience]);
    levelLine_->setText(format("%s: %d", rulesText("name_level").c_str(), level));
    int32_t exp = current.traits[Traits::experience];
    int32_t next = Traits::experienceForLevel(level + 1);
    // scaleExperience shortens both numbers in place, so it must run before either line is
    // written. Its 0 makes the suffix an empty string.
    const char suffix[2] = {scaleExperience(exp, next), 0};
    experienceLine_->setText(format("%s: %d%s", rulesText("name_experience").c_str(), exp, suffix));
    nextLevelLine_->setText(format("%s: %d%s", rulesText("name_nextLevel").c_str(), next, suffix));
}

char WCharacter::scaleExperience(int32_t& experience, int32_t& next) {
    // The next level's figure sets the unit for both, so they stay comparable. With 950,000 of
    // 1,200,000 the lines read 950K and 1200K; with 99,500,000 of 100,000,000 they read 99M and
    // 100M, the remainder being cut off.
    if (next < 1000000) return 0;
    experience /= 1000, next /= 1000;
    if (next < 100000) return 'K';
    experience /= 1000, next /= 1000;
    return 'M';
}

// Ratings run from 1 to 10, so modified values outside are clamped: 0 uses "stat_rate1" and 12
// uses "stat_rate10".
String WCharacter::ratingKey(int32_t value) { return format("stat_rate%d", value < 1 ? 1 : value > 10 ? 10 : value); }

void WCharacter::refreshSkills() {
    const Attributes& current = set_.current;
    for (int32_t i = 0; i < Skills::count; ++i) {
        const SkillRow& row = skillRows_[i];
        const bool tagged = current.skills.tags[i] != 0;
        row.tag->setChecked(tagged, false);
        Vec3 text = tagged ? grey : green;
        Vec3 selected = tagged ? white : paleYellow;
        Vec3 value = againstNatural(current.skills[i], natural_.skills[i], text);
        // Compares the base values, not the current ones, so a skill changed by a modifier alone
        // is not marked as raised. The colours chosen above are lightened and not replaced, which
        // keeps tagged and untagged skills apart.
        if (!create_ && set_.base.skills[i] != snapshot_.skills[i]) {
            text = lightened(text);
            selected = lightened(selected);
            value = lightened(value);
        }
        row.line->setColor(text);
        row.line->setSelectedColour(selected);
        row.line->setValueColour(value);
        row.line->setValueText(format("%d%%", current.skills[i]));
    }
    // Read from the base record, because that is the copy the player's edits work on and the one
    // commit uses.
    const int32_t counter = set_.base.traits[create_ ? Traits::tagsAvailable : Traits::skillPoints];
    showNumber(skillCounter_, counter);
    skillCounter_->setColour(counter >= 0 ? white : red);
}

// The division is between whole numbers, so a level from 0 up gives just two colours: the light
// red below one divisor and the deep red from it on. The lower limit of 1 on the divisor prevents
// a division by zero.
Vec3 WCharacter::conditionLevelColour(int32_t level, int32_t divisor) {
    // The level's weight, 0.4 for a light dose, 1 from one whole divisor up.
    const float weight = std::min(float(level / std::max(divisor, 1)) + 0.4f, 1.0f);
    // From a light red to the deep red (1, 60/255, 30/255): a dark red
    // for a light dose would not read on the screen's dark well.
    const float t = (weight - 0.4f) / 0.6f;
    return Vec3{1.0f, (150.0f - 90.0f * t) / 255.0f, (120.0f - 90.0f * t) / 255.0f};
}

void WCharacter::refreshCondition() {
    const Attributes& current = set_.current;
    // A new character starts unhurt.
    if (create_) status_.hitPoints = current.derived[Derived::maxHitPoints];
    // This line is always shown, so it is set up in full here at each refresh, its value column
    // included.
    WZEMSelectText* hp = conditionLines_[0];
    hp->name = String("maxHitPoints");
    hp->setText(rulesText("name_maxHitPoints"));
    hp->setValueColumn(73);
    hp->setValueText(format("%d/%d", status_.hitPoints, current.derived[Derived::maxHitPoints]));
    hp->setValueColour(
        againstNatural(current.derived[Derived::maxHitPoints], natural_.derived[Derived::maxHitPoints], green));

    struct Level {
        int32_t value;
        int32_t divisor;
        const char* key;
    };
    // The divisor is the dose at which the deep red begins. Poison 99 is still light and 100 deep;
    // for radiation the change lies between 5 and 6.
    const Level levels[2] = {{status_.poisonLevel, 100, "poisoned"}, {status_.radLevel, 6, "radiated"}};
    for (int32_t k = 0; k < 2; ++k) {
        WZEMSelectText* line = conditionLines_[1 + k];
        if (levels[k].value < 1) {
            // The line is hidden and the others keep their places, so a character with radiation
            // alone shows a gap where the poison line would be.
            line->hide();
            continue;
        }
        line->name = String(levels[k].key);
        line->setText(rulesText(String("name_") + levels[k].key));
        line->setColor(conditionLevelColour(levels[k].value, levels[k].divisor));
        line->show();
    }

    std::vector<const char*> keys;
    // Without an actor the list stays empty, and the loop below then hides each condition line.
    if (Entity* e = actor())
        for (const ConditionQuery& q : conditionQueries)
            if (q.reported(*e)) keys.push_back(q.key);
    for (int32_t k = 3; k < conditionLines; ++k) {
        WZEMSelectText* line = conditionLines_[k];
        const size_t n = size_t(k - 3);
        if (n >= keys.size()) {
            // The name is cleared as well, so that no condition's key stays on a hidden line.
            line->name = String();
            line->hide();
            continue;
        }
        line->setColor(red);
        line->setText(rulesText(String("name_") + keys[n]));
        // A line may show another condition than before, so a selection made for the old one must
        // not carry over.
        line->setSelected(false);
        line->name = String(keys[n]);
        line->show();
    }

    for (int32_t k = 0; k < derivedLines; ++k) {
        // The panel's order differs from the record's, so the index is looked up by key. Using k
        // itself would show another value.
        const int32_t d = Derived::indexOf(String(derivedKeys[k]));
        const int32_t v = current.derived[d];
        WZEMSelectText* line = derivedLines_[k];
        line->setValueColour(againstNatural(v, natural_.derived[d], green));
        line->setValueText(format(percentDerived(k) ? "%d%%" : "%d", v));
    }
}

void WCharacter::refreshTraits() {
    offeredTraits_.clear();
    // Stays null for a race without a filter row, and then no trait is left out.
    const std::vector<int32_t>* excluded = nullptr;
    for (int32_t f = 0; f < 4; ++f)
        if (raceName_ == traitFilter(f).race) excluded = &traitFilter(f).excluded;
    for (int32_t t = 0; t < optionalTraitRows; ++t) {
        if (excluded && std::find(excluded->begin(), excluded->end(), t) != excluded->end()) continue;
        // Offered traits are packed without gaps, so the row r and the trait t part ways after the
        // first refusal: if trait 3 is refused, trait 4 goes into row 3.
        const size_t r = offeredTraits_.size();
        offeredTraits_.push_back(String(OTraits::names[t]));
        const TraitRow& row = traitRows_[r];
        const bool chosen = set_.current.oTraits[t] != 0;
        row.box->setChecked(chosen, false);
        // The id holds the trait's number and not the row's, since onTagTraitBox passes it
        // straight to onTagTrait.
        row.box->id = t;
        row.box->show();
        row.text->id = t;
        row.text->setColor(chosen ? grey : green);
        row.text->setSelectedColour(chosen ? white : paleYellow);
        row.text->setText(rulesText(String("short_") + OTraits::names[t]));
        row.text->name = String(OTraits::names[t]);
        row.text->show();
    }
    // Rows past the offered traits would otherwise offer a trait the race
    // refuses.
    for (size_t r = offeredTraits_.size(); r < size_t(optionalTraitRows); ++r) {
        traitRows_[r].box->hide();
        // The -1 is what onTagTraitBox tests for, so a press from a hidden row's box changes no
        // trait.
        traitRows_[r].box->id = -1;
        traitRows_[r].text->hide();
        traitRows_[r].text->name = String();
    }
}

void WCharacter::refreshStatusList() {
    // A creation builds the trait rows and no status list, so the method has nothing to fill
    // there.
    if (!statusList_) return;
    const Attributes& current = set_.current;
    const Callback describeIt = makeCallback(this, &WCharacter::onDescribe);
    std::vector<WListItem*> rows;
    if (currentTab_ == "perks") {
        bool anyTrait = false;
        // A first pass looks for any trait, so that the heading and the blank row after it do not
        // appear over an empty section. The perks and chems follow the same pattern.
        for (int32_t t = 0; t < OTraits::choosable; ++t) anyTrait = anyTrait || current.oTraits[t] != 0;
        if (anyTrait) {
            rows.push_back(statusRow(format("             %s                   ", rulesText("name_sttraits").c_str()),
                                     String("otraits"), describeIt, true));
            for (int32_t t = 0; t < OTraits::choosable; ++t)
                if (current.oTraits[t])
                    rows.push_back(statusRow(rulesText(String("name_") + OTraits::names[t]), String(OTraits::names[t]),
                                             describeIt, false));
            rows.push_back(new WStatusItem(Size{0, int32_t(statusRowHeight)}, nullptr, String(), describeIt,
                                           Callback(), true, 0, false));
        }
        bool anyPerk = false;
        for (int32_t p = 0; p < Perks::count; ++p) anyPerk = anyPerk || current.perks[p] != 0;
        if (anyPerk) {
            rows.push_back(statusRow(format("             %s                   ", rulesText("name_stperks").c_str()),
                                     String("perks"), describeIt, true));
            for (int32_t p = 0; p < Perks::count; ++p) {
                const int32_t rank = current.perks[p];
                if (rank == 0) continue;
                const String text = rulesText(String("name_") + Perks::names[p]);
                // A perk taken once shows its plain name; at rank 2 the row reads the name
                // followed by "(2)".
                rows.push_back(statusRow(rank == 1 ? text : format("%s (%d)", text.c_str(), rank),
                                         String(Perks::names[p]), describeIt, false));
            }
        }
    } else if (currentTab_ == "status") {
        rows.push_back(statusRow(format("%s: %d", rulesText("name_rank").c_str(), set_.base.traits[Traits::rank]),
                                 String("rank"), describeIt, false));
        rows.push_back(statusRow(format("%s: %d (%s)", rulesText("name_reputation").c_str(),
                                        set_.base.traits[Traits::reputation], "???"),
                                 String("reputation"), describeIt, false));
        rows.push_back(statusRow(String(), String(), describeIt, false));
        bool anyChem = false;
        for (int32_t c = 0; c < Chems::count; ++c) anyChem = anyChem || current.chems[c] != 0;
        if (anyChem) {
            rows.push_back(statusRow(format("          %s                  ", rulesText("name_staddict").c_str()),
                                     String("addict"), describeIt, true));
            for (int32_t c = 0; c < 8; ++c)
                if (current.chems[c] != 0)
                    rows.push_back(statusRow(rulesText(String("name_") + Chems::names[c]), String(Chems::names[c]),
                                             describeIt, false));
        }
    } else if (currentTab_ == "kills") {
        std::vector<int32_t> kills;
        // killsByRace fills a vector indexed by race. Without an actor it stays empty and the tab
        // shows no rows.
        if (Entity* e = actor()) e->killsByRace(kills);
        for (size_t race = 0; race < kills.size(); ++race) {
            // The loop still counts skipped races, because the index is what finds the name in
            // gameData.raceNames.
            if (kills[race] <= 0) continue;
            // The race's name as players read it, not its table key.
            const String raceName =
                race < gameData.raceNames.size() ? rulesText(String("name_") + gameData.raceNames[race]) : String();
            auto* item = new WStatusItem(Size{0, int32_t(statusRowHeight)}, nullptr,
                                         format("%s : %d", raceName.c_str(), kills[race]), describeIt, Callback(),
                                         true, 0, false);
            // The rows share one key, so selecting any race describes kills in general.
            item->name = String("kills");
            rows.push_back(item);
        }
    }
    statusList_->setItems(rows);
}

void WCharacter::onTab(const String& name) {
    // Comes before the test for the current tab, so pressing the open tab again brings back its
    // description without rebuilding the list.
    describe(name);
    if (name == currentTab_) return;
    currentTab_ = name;
    refreshStatusList();
}

void WCharacter::describe(const String& name) {
    if (desc_) desc_->select(name);
}

void WCharacter::showActor() {
    if (!desc_) return;
    Entity* e = actor();
    const String name = e ? e->displayName : String();
    // A character's description and portrait are found by its text key,
    // whatever name it goes by.
    if (keyOf_ != handle_) {
        // Another actor is shown now, so the key kept for the former one is dropped; otherwise a
        // character without text of its own would get the former one's story.
        keyOf_ = handle_;
        characterKey_ = String();
    }
    const String key = e ? characterKeyOf(*e) : String();
    // A key replaces the kept one only if it has text. While the same actor is shown, a rename
    // that leads to a key without text therefore keeps the story and portrait found before.
    if (!key.isEmpty() && language.characterText.contains(String("name_") + key)) characterKey_ = key;
    // The second form is needed just when the shown name differs from the key: the key then finds
    // the text, and the name is passed along with it.
    if (characterKey_.isEmpty() || characterKey_ == name) desc_->showCharacter(name);
    else desc_->showCharacter(characterKey_, name);
}

// ---------------------------------------------------------------- write-back

void WCharacter::onDone() {
    // A creation that does not pass validate stays open with nothing written. A review goes
    // straight to commit.
    if (create_ && !validate()) return;
    commit();
    if (WGameMain* root = WGameMain::current(); root && inPlay_) {
        // The mode change takes this screen down, so the changes are committed before it and
        // nothing of the object is used after it. Outside play the screen closes itself and
        // reports closeOk.
        root->setMode(WGameMain::noDialog);
        return;
    }
    close(closeOk);
}

void WCharacter::onCancel() {
    // Nothing has to be undone: the edits were made on the screen's own copies, which go with it.
    if (WGameMain* root = WGameMain::current(); root && inPlay_) {
        root->setMode(WGameMain::noDialog);
        return;
    }
    close(closeCancel);
}

void WCharacter::commit() {
    Entity* e = actor();
    // Neither a vanished actor nor the world's null entity takes changes; the edits are dropped in
    // silence.
    if (!e || e == (theWorld ? theWorld->nullEntity : nullptr)) return;
    if (create_) {
        // Before any game is recorded: the actor takes the copy directly.
        e->applyAttributes(set_.base);
        e->setStatus(status_);
        const int32_t race = set_.base.traits[Traits::race];
        // A race number outside the table leaves the actor's internal name and type as they were.
        if (race >= 0 && size_t(race) < gameData.raceNames.size()) {
            e->setInternalName(gameData.raceNames[size_t(race)]);
            // An actor's race is its type, from which every later load
            // derives its values: left as the file's, the character would
            // play as the race it was made from.
            if (auto* a = dynamic_cast<Actor*>(e)) a->itemType = gameData.raceNames[size_t(race)];
        }
        // The character keeps its story and portrait by its key, and plays
        // under a name: the one typed, else the one the sheet showed.
        if (auto* a = dynamic_cast<Actor*>(e)) {
            const String key = characterKeyOf(*e);
            if (language.characterText.contains(String("name_") + key)) {
                a->characterKey = key;
                // A display name equal to the key means no name was typed, so the name belonging
                // to the key is written in; a typed name stays.
                if (e->displayName == key) e->displayName = language.getName(key);
            }
        }
        // The records below are for play, so a creation must not reach them.
        return;
    }
    // In play the World applies the changes at the tick their records run;
    // a game of several human players takes none.
    if (readOnly()) return;
    WGameMain* root = WGameMain::current();
    Client* client = root ? root->client() : nullptr;
    if (!client) return;
    using namespace InterfaceEvent;
    // The differences are taken against the actor's present base and not against snapshot_, so a
    // change the actor has received since loading is not sent a second time.
    const Attributes& was = e->baseAttributes();
    const Attributes& now = set_.base;
    // Perks first: a perk may itself raise a statistic.
    Attributes afterPerks = was;
    // One record goes out per rank gained: from rank 1 to rank 3 the same perk is sent twice. A
    // perk that was not raised sends nothing.
    for (int32_t p = 0; p < Perks::count; ++p)
        for (int32_t r = was.perks[p]; r < now.perks[p]; ++r) {
            client->sendInterfaceEvent(characterChange, firstPerkChange + uint32_t(p), 0, handle_);
            // The perk is added to the local copy too, so its own effect is not sent again as a
            // raise. If a perk lifts a statistic from 5 to 6 and the sheet shows 6, the loop below
            // starts at 7 and sends nothing.
            Perks::add(afterPerks, p);
        }
    // Statistics are sent one point at a time: from 5 to 7 there are two records, with the values
    // 6 and 7. A lower value sends none.
    for (int32_t i = 0; i < Stats::count; ++i)
        for (int32_t v = afterPerks.stats[i] + 1; v <= now.stats[i]; ++v)
            client->sendInterfaceEvent(characterChange, uint32_t(i), uint32_t(v), handle_);
    // A skill differs from a statistic here: however many points it gained, one record carries its
    // final value.
    for (int32_t i = 0; i < Skills::count; ++i)
        if (now.skills[i] > afterPerks.skills[i])
            client->sendInterfaceEvent(characterChange, firstSkillChange + uint32_t(i), uint32_t(now.skills[i]),
                                       handle_);
    // Sent when the flag is still set on the actor but cleared on the sheet's copy, so that the
    // actor's flag is settled once.
    if (was.goneUpLevel && !now.goneUpLevel) client->sendInterfaceEvent(characterChange, levelAccepted, 0, handle_);
}

// ---------------------------------------------------------------- following

void WCharacter::onTick() {
    WGameMain* root = WGameMain::current();
    if (!inPlay_ || !root || !root->mapView()) return;
    EntityHandle h = root->mapView()->getCurrentActor();
    Entity* e = h.isNull() ? nullptr : h.getEntity();
    // With no living actor selected there is nothing to show. The screen closes without a commit,
    // so edits not yet sent are lost.
    if (h.isNull() || !e || (theWorld && e == theWorld->nullEntity)) {
        root->setMode(WGameMain::noDialog);
        return;
    }
    if (h == handle_) return;
    // The old actor's edits are sent while handle_ still names it. After the next line they would
    // go to the newly selected actor.
    commit();
    handle_ = h;
    // Reloads the copies, the undo list and the race's limits before the widgets are refreshed
    // from them; the widgets themselves are reused.
    loadFromActor();
    refreshAll();
    showActor();
    grantPerks();
}

void WCharacter::updatePortraits(Event*) {
    for (WPortrait* p : portraits_)
        if (p) p->update();
}

// ---------------------------------------------------------------- widget adapters

void WCharacter::onStatPlus(Event* event) {
    if (WWindow* w = sourceOf(event)) {
        // The change comes first, so the description is chosen after the sheet has been updated,
        // and the button's name gives the key for both.
        changeStat(w->name, 1);
        describe(w->name);
    }
}

void WCharacter::onStatMinus(Event* event) {
    if (WWindow* w = sourceOf(event)) {
        changeStat(w->name, -1);
        describe(w->name);
    }
}

void WCharacter::onTagSkillBox(Event* event) {
    if (WWindow* w = sourceOf(event)) onTagSkill(w->name);
}

void WCharacter::onSkillLineSelect(Event* event) {
    if (WWindow* w = sourceOf(event)) onSkillLine(w->id);
}

void WCharacter::onSkillUpButton(Event*) {
    // In a game of several human players commit sends nothing, so the edit is refused here, before
    // the sheet could show a value that will not be kept.
    if (readOnly()) return;
    // Either Control key counts; their state is read at the moment the button's event arrives.
    onSkillUp((keysDown[key::lcontrol] | keysDown[key::rcontrol]) != 0);
}

void WCharacter::onSkillDownButton(Event*) {
    if (!readOnly()) onSkillDown();
}

void WCharacter::onTagTraitBox(Event* event) {
    // A hidden row's box carries no trait.
    if (WWindow* w = sourceOf(event); w && w->id >= 0) onTagTrait(w->id);
}

void WCharacter::onRaceButton(Event*) { onRace(); }
void WCharacter::onNameButton(Event*) { onName(); }
void WCharacter::onSexButton(Event*) { onSex(); }
void WCharacter::onAgePlusButton(Event*) { onAgePlus(); }
void WCharacter::onAgeMinusButton(Event*) { onAgeMinus(); }

void WCharacter::onPerksButton(Event*) {
    // The same choice the constructor offers on opening, reached again through the button for
    // perks that were put off.
    if (!readOnly()) grantPerks();
}

void WCharacter::onLevelUpButton(Event*) {
    if (!readOnly()) onLevelUp();
}

void WCharacter::onLevelDownButton(Event*) {
    if (!readOnly()) onLevelDown();
}

void WCharacter::onDescribe(Event* event) {
    // The widgets bound here carry the key of their text as their name, which is why the builders
    // and refresh methods set names with care.
    if (WWindow* w = sourceOf(event)) describe(w->name);
}

void WCharacter::onTabSelect(Event* event) {
    auto* tab = dynamic_cast<WTab*>(sourceOf(event));
    // A tab that is no longer checked after the event is passed over, so a switch between two tabs
    // fills the list for the new one alone.
    if (tab && tab->isChecked()) onTab(tab->name);
}

// Bound to the age button in buildHeader: it turns the description panel from a statistic or skill
// back to the character.
void WCharacter::onActorButton(Event*) { showActor(); }
void WCharacter::onDoneButton(Event*) { onDone(); }
void WCharacter::onCancelButton(Event*) { onCancel(); }
