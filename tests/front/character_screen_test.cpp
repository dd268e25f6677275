// The character screen in creation and in the review of play, and its pick
// lists, over the root window's kit: real actors of the World, the local
// player's single-player Client and the program's art.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/core/game_data.h"
#include "model/entity/entity_registry.h"
#include "morvane/file/string_file.h"
#include "tests/play/gui/root_kit.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wviz_desc.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/image/palette.h"
#include "tools/gui_data.h"
#include "play/gui/wcharacter.h"
#include "play/gui/wpick_list.h"

namespace {

using namespace InterfaceEvent;

std::string str(const String& s) { return std::string(s.c_str(), s.length()); }
// Gives the position alone, for widgets whose size the tests leave out of the comparison.
Point topLeft(const WWindow* w) { return Point{w->rect().left, w->rect().top}; }

// The screen's pictures and two portraits, once per program.
void writeCharacterArt() {
    // The initialiser of a function-local static runs on the first call only, so the lambda writes
    // the art once and later SetUp() calls skip it. This relies on dataFolder() naming the same
    // folder for each test in the program.
    static const bool written = [] {
        const std::string folder = gui_test::dataFolder().path();
        gui_data::writeArtworkStarting(folder, {"gui/back/CharCreate", "gui/back/CharReview", "gui/back/Perks",
                                                "gui/btn/", "gui/font/spin"});
        // The two names match the display names that the tests give their actors: a member called
        // "Alpha" makes the screen look for gui/char/Alpha. An actor with another name has no
        // portrait file here.
        for (const char* name : {"Alpha", "Bravo"})
            gui_data::writeArtwork(folder, gui_data::portraitArtwork(std::string("gui/char/") + name + ".zar", name,
                                                                     WPortrait::portraitWidth,
                                                                     WPortrait::portraitHeight));
        return true;
    }();
    (void)written;
}

// Fixture that fills in the texts the screen looks up and offers two ways to open it. create()
// builds a creation screen directly on a window, while review() goes through the root window's
// character mode, as play does. The review shows a selected living member, so call hero() before
// review(); a change made to the actor's attributes is seen by the screen if it comes before the
// screen is opened, since the screen edits a copy.
class CharacterTest : public root_test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        writeCharacterArt();
        Dictionary& rules = language.statNames;
        // Short rating texts that carry their own number, so a test can build the expected text
        // from the value: 7 has the key stat_rate7 and reads "R7".
        for (int32_t r = 1; r <= 10; ++r) rules.insert(String(("stat_rate" + std::to_string(r)).c_str()), String(("R" + std::to_string(r)).c_str()));
        // The texts differ from their keys, so a row that reads "Korvex" shows that the look-up of
        // name_korvexAddiction took place.
        const std::pair<const char*, const char*> texts[] = {
            {"name_level", "Level"},        {"name_experience", "Exp"},  {"name_nextLevel", "Next"},
            {"name_maxHitPoints", "HP"},    {"name_sttraits", "TRAITS"}, {"name_stperks", "PERKS"},
            {"name_rank", "Rank"},          {"name_reputation", "Rep"},  {"name_staddict", "ADDICT"},
            {"name_awareness", "Awareness"}, {"name_toughness", "Toughness"}, {"name_bruiser", "Bruiser"},
            {"name_korvexAddiction", "Korvex"}, {"name_poisoned", "Poisoned"}};
        for (const auto& [k, v] : texts) rules.insert(String(k), String(v));
    }

    // A member of the local player: race "ZEM" (index 0), the start row's
    // statistics, named after a portrait.
    Actor* hero(float x, bool selected = true, const char* name = "Alpha") {
        // A failed member() passes through as null; the tests assert on the result before they use
        // the actor.
        Actor* a = member(x, 0.0f, selected);
        if (!a) return nullptr;
        a->displayName = String(name);
        a->itemType = String("ZEM");
        // The order matters: initForRace() fills the base values from the race, the lines below
        // then replace some of them, and update() derives the current values from the result. A
        // test that changes the base afterwards has to call update() again.
        a->attributes.initForRace(String("ZEM"));
        Attributes& b = a->attributes.base;
        // No points are left to hand out, which is why the creation screen's point counter is
        // expected to read "00".
        b.traits[Traits::statsAvailable] = 0;
        b.traits[Traits::tagsAvailable] = 0;
        b.traits[Traits::skillPoints] = 20;
        a->attributes.update();
        a->status_.hitPoints = 20;
        return a;
    }
    // Without a parent the screen hangs on the window manager. The tests end it with close(),
    // onCancel() or onDone() and never delete it; closeCode() can still be read right after.
    WCharacter* create(Actor* a, WWindow* parent = nullptr) {
        return new WCharacter(parent ? parent : manager, a->selfHandle, WCharacter::ModeCreate);
    }
    // The root window in character mode.
    WCharacter* review() {
        // The root window is opened on first use, so a test may also call open() itself beforehand
        // to look at the world without the screen. The cast gives null when the mode brought up no
        // character screen, hence the assert at the callers.
        if (!root) open();
        root->setMode(WGameMain::characterMode);
        return dynamic_cast<WCharacter*>(root->dialogs().character);
    }
    // Reads the rows of the tab now shown, top to bottom. The cast is unchecked and relies on the
    // rows being WStdItem objects, those of type WStatusItem included.
    std::vector<std::string> rowTexts(WCharacter* c) {
        std::vector<std::string> out;
        for (WListItem* i : c->statusList()->items()) out.push_back(str(static_cast<WStdItem*>(i)->text()));
        return out;
    }
};

// ---------------------------------------------------------------- layout

TEST_F(CharacterTest, PlacesItsPanelsAndShowsEachUseItsOwn) {
    Actor* a = hero(0.0f);
    ASSERT_TRUE(a);
    auto* parent = new WWindow(manager, Rect{0, 0, 1000, 700});
    WCharacter* c = create(a, parent);
    // The screen is 800 by 472. Its left edge is where centring in the parent puts it, (1000 -
    // 800) / 2 = 100, but its top is 50, not the 114 that centring in a height of 700 would give.
    EXPECT_EQ(c->rect(), (Rect{100, 50, 900, 522}));
    for (int32_t i = 0; i < Stats::count; ++i) {
        SCOPED_TRACE(i);
        const WCharacter::StatRow& row = c->statRow(i);
        // Rows lie 32 pixels apart, so the third one, i = 2, has d = 64 and its label starts at 41
        // + 64 = 105.
        const int32_t d = 32 * i;
        // Name, value and rating on one middle line.
        EXPECT_EQ(row.label->rect(), (Rect{7, 41 + d, 36, 63 + d}));
        EXPECT_EQ(topLeft(row.value), (Point{39, 40 + d}));
        EXPECT_EQ(str(row.value->shownText()), str(row.value->targetText())) << "the first value shown at once";
        EXPECT_EQ(row.rating->rect(), (Rect{78, 39 + d, 132, 61 + d}));
        // The value's height isn't fixed here, so its middle is worked out from its rectangle. In
        // the first row the label's middle is (41 + 63) / 2 = 52 and the rating's is (39 + 61) / 2
        // = 50; with 2 pixels allowed to each, the value's middle has to fall between 50 and 52.
        const int32_t middle = (row.value->rect().top + row.value->rect().bottom) / 2;
        EXPECT_LE(std::abs((row.label->rect().top + row.label->rect().bottom) / 2 - middle), 2);
        EXPECT_LE(std::abs((row.rating->rect().top + row.rating->rect().bottom) / 2 - middle), 2);
        EXPECT_EQ(topLeft(row.plus), (Point{135, 39 + d}));
        EXPECT_EQ(topLeft(row.minus), (Point{135, 51 + d}));
        EXPECT_EQ(str(row.rating->name), Stats::names[i]);
    }
    for (int32_t i = 0; i < Skills::count; ++i) {
        SCOPED_TRACE(i);
        // Ten pixels a row with lines ten high, so each line's bottom is the next one's top: row 0
        // covers 68 to 78, row 1 covers 78 to 88.
        const int32_t y = 68 + 10 * i;
        EXPECT_EQ(topLeft(c->skillRow(i).tag), (Point{308, y}));
        EXPECT_EQ(c->skillRow(i).line->rect(), (Rect{340, y, 575, y + 10}));
        EXPECT_TRUE(c->skillRow(i).tag->isVisible());
    }
    // Creation: the point counter, tag boxes and traits; no slider,
    // portraits or tabs.
    EXPECT_NE(c->pointsSpinner(), nullptr);
    EXPECT_NE(c->traitRow(0).box, nullptr);
    EXPECT_NE(c->agePlus(), nullptr);
    EXPECT_EQ(c->slider(), nullptr);
    EXPECT_EQ(c->portrait(0), nullptr);
    EXPECT_EQ(c->tabGroup(), nullptr);
    EXPECT_EQ(c->levelLine(), nullptr);
    EXPECT_TRUE(c->background()->image());
    c->close(closeCancel);

    // Review: the reverse.
    hero(3.0f, false, "Bravo");
    WCharacter* r = review();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rect().width(), 800);
    EXPECT_EQ(r->rect().height(), 472);
    EXPECT_EQ(r->pointsSpinner(), nullptr);
    EXPECT_EQ(r->traitRow(0).box, nullptr);
    EXPECT_EQ(r->agePlus(), nullptr);
    EXPECT_EQ(r->statRow(0).plus, nullptr);
    EXPECT_NE(r->slider(), nullptr);
    EXPECT_NE(r->tabGroup(), nullptr);
    EXPECT_NE(r->levelLine(), nullptr);
    // In from the panel's border, as the names above them.
    EXPECT_EQ(r->levelLine()->rect(), (Rect{7, 275, 120, 285}));
    // The tag boxes are built in the review too and merely hidden, unlike the point counter, trait
    // boxes and plus buttons, whose pointers are null there. Code that touches the latter has to
    // check the pointer first.
    EXPECT_FALSE(r->skillRow(0).tag->isVisible());
    // Two columns 80 pixels apart and three rows 131 apart. With portraits of 75 by 100 that
    // leaves gaps of 5 across (626 + 75 = 701, next at 706) and 31 down (36 + 100 = 136, next at
    // 167).
    const Point places[6] = {{626, 36}, {706, 36}, {626, 167}, {706, 167}, {626, 298}, {706, 298}};
    for (int32_t i = 0; i < WCharacter::portraitCount; ++i) {
        ASSERT_NE(r->portrait(i), nullptr);
        EXPECT_EQ(r->portrait(i)->rect(), (Rect{places[i].x, places[i].y, places[i].x + 75, places[i].y + 100}));
    }
    EXPECT_EQ(str(r->currentTab()), "perks");
    EXPECT_TRUE(r->portraitTimer().isArmed());
}

// ---------------------------------------------------------------- refresh

TEST(CharacterRules, RatingKeysClampAndExperienceScales) {
    // Keys exist for 1 to 10 only, so a value outside that range takes the nearest end: 12 gives
    // stat_rate10, while 0 and -3 give stat_rate1.
    const std::pair<int32_t, const char*> ratings[] = {{12, "stat_rate10"}, {0, "stat_rate1"}, {-3, "stat_rate1"},
                                                       {7, "stat_rate7"},   {10, "stat_rate10"}};
    for (const auto& [v, key] : ratings) EXPECT_EQ(str(WCharacter::ratingKey(v)), key) << v;

    // One pair of experience numbers going in, with the two numbers and the suffix expected back;
    // a suffix of 0 means unscaled.
    struct Case {
        int32_t exp, next;
        int32_t wantExp, wantNext;
        char suffix;
    };
    // The next level's number alone picks the unit, and both numbers are divided by it, so they
    // stay comparable. Up to 999999 nothing changes, from 1000000 thousands are used and from
    // 100000000 millions. Division drops the remainder: 1234567 becomes 1234 with K. In the last
    // case 99999999 becomes 99 because next has just reached the millions, whereas the case before
    // it still reads in thousands.
    const Case cases[] = {
        {500000, 999999, 500000, 999999, 0},
        {1234567, 1275000, 1234, 1275, 'K'},
        {120000000, 150000000, 120, 150, 'M'},
        {99000000, 99999999, 99000, 99999, 'K'},
        {1000, 1000000, 1, 1000, 'K'},
        {99999999, 100000000, 99, 100, 'M'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        // scaleExperience() changes its arguments in place, so it gets copies of the constant
        // case.
        int32_t exp = c.exp, next = c.next;
        EXPECT_EQ(WCharacter::scaleExperience(exp, next), c.suffix);
        EXPECT_EQ(exp, c.wantExp);
        EXPECT_EQ(next, c.wantNext);
    }
}

TEST_F(CharacterTest, StatisticsSkillsAndConditionsShowTheirValuesAndColours) {
    Actor* a = hero(0.0f);
    ASSERT_TRUE(a);
    Attributes& b = a->attributes.base;
    b.stats[Stats::strength] = 12;
    b.skills.tags[Skills::sneak] = 1;
    a->attributes.update();
    // A temporary effect: agility above its natural value, luck below.
    a->attributes.modifiers.stats[Stats::agility] = 2;
    a->attributes.modifiers.stats[Stats::luck] = -1;
    // recombine() works the modifiers into the current values and leaves the base alone. The
    // colours below depend on that difference between current and base.
    a->attributes.recombine();
    a->status_.poisonLevel = 0;
    a->status_.radLevel = 7;
    a->status_.bandageLevel = 3;
    a->unconscious = 1;
    a->injured = {0, 1, 1, 1, 1, 0, 0, 0, 0};
    WCharacter* c = review();
    ASSERT_TRUE(c);
    // The screen's own copy of the attributes, not the actor's; the expected texts are built from
    // the same current values that the screen shows.
    const Attributes& cur = c->attributeSet().current;
    const Vec3 white{1, 1, 1}, blue{110 / 255.0f, 160 / 255.0f, 1.0f}, red{1.0f, 60 / 255.0f, 30 / 255.0f};
    for (int32_t i = 0; i < Stats::count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c->statRow(i).value->value(), cur.stats[i]);
        // The value shows the number as it is, while the rating text stops at 10: a statistic of
        // 12 reads 12 beside "R10".
        EXPECT_EQ(str(c->statRow(i).rating->text()), "R" + std::to_string(std::clamp(cur.stats[i], 1, 10)));
        // Strength was raised in the base, so 12 is its natural value and stays white. Agility and
        // luck differ from theirs through the modifiers, by +2 and -1.
        const Vec3 want = i == Stats::agility ? blue : i == Stats::luck ? red : white;
        EXPECT_EQ(c->statRow(i).value->colour(), want);
    }
    // Skills: "%d%%", tagged grey with white selection.
    const WZEMSelectText* sneak = c->skillRow(Skills::sneak).line;
    EXPECT_EQ(str(sneak->valueText()), std::to_string(cur.skills[Skills::sneak]) + "%");
    EXPECT_EQ(sneak->color(), (Vec3{160 / 255.0f, 160 / 255.0f, 160 / 255.0f}));
    EXPECT_EQ(sneak->selectedColour(), white);
    const Vec3 green{60 / 255.0f, 248 / 255.0f, 0.0f};
    EXPECT_EQ(c->skillRow(0).line->color(), green);
    // Conditions: hit points, poison hidden at 0, radiation shown, then the
    // reported conditions in table order.
    EXPECT_EQ(str(c->conditionLine(0)->valueText()),
              "20/" + std::to_string(cur.derived[Derived::maxHitPoints]));
    EXPECT_EQ(c->conditionLine(0)->valueColumn(), 73);
    EXPECT_FALSE(c->conditionLine(1)->isVisible());
    EXPECT_TRUE(c->conditionLine(2)->isVisible());
    EXPECT_EQ(c->conditionLine(2)->color(), red);
    // A light dose reads light red on the dark well; a whole divisor of
    // level and more the deep red.
    struct Dose {
        int32_t level, divisor;
        Vec3 colour;
    };
    const Vec3 light{1.0f, 150 / 255.0f, 120 / 255.0f};
    for (const Dose& d : {Dose{1, 100, light}, Dose{99, 100, light}, Dose{100, 100, red}, Dose{250, 100, red},
                          Dose{5, 6, light}, Dose{6, 6, red}}) {
        const Vec3 got = WCharacter::conditionLevelColour(d.level, d.divisor);
        EXPECT_NEAR(got.x, d.colour.x, 1e-6) << d.level << "/" << d.divisor;
        EXPECT_NEAR(got.y, d.colour.y, 1e-6) << d.level << "/" << d.divisor;
        EXPECT_NEAR(got.z, d.colour.z, 1e-6) << d.level << "/" << d.divisor;
    }
    // Lines 3 to 8: the first six reported, in the table's order; the
    // last one reported (bandaged) falls off.
    const std::vector<std::string> order = {"unconcious", "blind",    "immobile", "concussed", "encumbered",
                                            "winded",     "cripRArm", "cripLArm", "cripRLeg",  "cripLLeg",
                                            "addicted",   "overdosed", "withdrawl", "bandaged"};
    EXPECT_EQ(str(c->conditionLine(3)->name), "unconcious");
    // The position in the table after the last match. Each search starts there, so a name that
    // comes too early or appears twice isn't found and fails the assert.
    size_t at = 0;
    for (int32_t k = 3; k < 9; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(c->conditionLine(k)->isVisible());
        const std::string name = str(c->conditionLine(k)->name);
        const auto found = std::find(order.begin() + std::ptrdiff_t(at), order.end(), name);
        ASSERT_NE(found, order.end());
        at = size_t(found - order.begin()) + 1;
        EXPECT_NE(name, "bandaged");
        EXPECT_EQ(c->conditionLine(k)->color(), red);
    }
    // Derived lines: "%d%%" for the four resistances and the bonus.
    const char* keys[12] = {"armorClass",      "meleeDamage",    "bonusDamage", "normalResist",
                            "poisonResist",    "radiationResist", "maxActionPoints", "maxCarryWeight",
                            "healRate",        "criticalChance", "skillPerLevel", "levelsPerPerk"};
    for (int32_t k = 0; k < 12; ++k) {
        SCOPED_TRACE(keys[k]);
        const int32_t v = cur.derived[Derived::indexOf(String(keys[k]))];
        EXPECT_EQ(str(c->derivedLine(k)->name), keys[k]);
        // Indices 2 to 5 carry the percent sign: bonusDamage, normalResist, poisonResist and
        // radiationResist. The others are plain numbers, criticalChance at index 9 among them.
        EXPECT_EQ(str(c->derivedLine(k)->valueText()), std::to_string(v) + (k >= 2 && k <= 5 ? "%" : ""));
    }
    // The level lines.
    const int32_t level = Traits::levelForExperience(cur.traits[Traits::experience]);
    EXPECT_EQ(str(c->levelLine()->text()), "Level: " + std::to_string(level));
    // The line gives the total experience at which the next level starts, not the amount still
    // missing.
    EXPECT_EQ(str(c->nextLevelLine()->text()), "Next: " + std::to_string(Traits::experienceForLevel(level + 1)));
}

// Covers both sides of the colouring: the review compares a skill with what it was when the screen
// opened, while creation compares a statistic with the limits of the race.
TEST_F(CharacterTest, ARaisedSkillLightensAndCreationStartsUnhurtWithRaceColours) {
    Actor* a = hero(0.0f);
    ASSERT_TRUE(a);
    WCharacter* c = review();
    ASSERT_TRUE(c);
    c->attributeSet().base.skills[Skills::repair] += 2;
    // recompute() has to come before refreshSkills(): the first carries the changed base into the
    // current values, the second brings the lines up to date with them.
    c->recompute();
    c->refreshSkills();
    const Vec3 green{60 / 255.0f, 248 / 255.0f, 0.0f};
    // Each channel moves 40 percent of the way to white. Red goes from 0.235 to 0.235 + 0.765 *
    // 0.4 = 0.541, and blue from 0 to 0.4.
    const Vec3 lighter{green.x + (1 - green.x) * 0.4f, green.y + (1 - green.y) * 0.4f, 0.4f};
    const WZEMSelectText* repair = c->skillRow(Skills::repair).line;
    EXPECT_FLOAT_EQ(repair->color().x, lighter.x);
    EXPECT_FLOAT_EQ(repair->color().y, lighter.y);
    EXPECT_FLOAT_EQ(repair->color().z, lighter.z);
    // A skill without new points keeps the plain green, so the lightening is decided skill by
    // skill.
    EXPECT_EQ(c->skillRow(Skills::smallGuns).line->color(), green);
    root->setMode(WGameMain::noDialog);

    // Creation: the hit points read full, a statistic outside the race's
    // rows is red.
    a->attributes.base.stats[Stats::luck] = 11;
    a->attributes.update();
    WCharacter* n = create(a);
    const int32_t max = n->attributeSet().current.derived[Derived::maxHitPoints];
    EXPECT_EQ(n->statusCopy().hitPoints, max);
    EXPECT_EQ(str(n->conditionLine(0)->valueText()), std::to_string(max) + "/" + std::to_string(max));
    EXPECT_EQ(n->statRow(Stats::luck).value->colour(), (Vec3{1.0f, 60 / 255.0f, 30 / 255.0f}));
    EXPECT_EQ(n->statRow(Stats::strength).value->colour(), (Vec3{1, 1, 1}));
    EXPECT_EQ(n->pointsSpinner()->value(), 0);
    EXPECT_EQ(str(n->pointsSpinner()->targetText()), "00");
    // The full hit points stand in the screen's status copy alone. The actor keeps the 20 from
    // hero() until Done writes the copy back.
    EXPECT_EQ(a->status_.hitPoints, 20);
    n->close(closeCancel);
}

// ---------------------------------------------------------------- lists

TEST_F(CharacterTest, StatusListsAndTheirTabs) {
    Actor* a = hero(0.0f);
    ASSERT_TRUE(a);
    Attributes& b = a->attributes.base;
    // One optional trait, one perk taken once and one taken twice, so that both row forms appear
    // in the first tab; rank, reputation and addiction feed the second.
    b.oTraits[OTraits::bruiser] = 1;
    b.perks[Perks::awareness] = 1;
    b.perks[Perks::toughness] = 2;
    b.traits[Traits::rank] = 3;
    b.traits[Traits::reputation] = -4;
    b.chems[Chems::korvexAddiction] = 2;
    a->attributes.update();
    // Indexed like gameData.raceNames: two kills of race 1 and five of race 3. The zeros give no
    // row in the kills tab.
    a->killsPerRace = {0, 2, 0, 5};
    WCharacter* c = review();
    ASSERT_TRUE(c);
    const std::string header = std::string(13, ' ') + "%s" + std::string(19, ' ');
    // Section headers are padded with 13 spaces before and 19 after the text, and the padding
    // belongs to the row's text. The ADDICT header in the status tab has 10 and 18 instead, so it
    // is spelled out there.
    auto headed = [&](const char* text) {
        return std::string(13, ' ') + text + std::string(19, ' ');
    };
    // A perk held once shows its bare name and one held twice adds its count, "Toughness (2)". An
    // empty row parts the two sections.
    EXPECT_EQ(rowTexts(c), (std::vector<std::string>{headed("TRAITS"), "Bruiser", "", headed("PERKS"), "Awareness",
                                                     "Toughness (2)"}));
    const auto& items = c->statusList()->items();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_TRUE(static_cast<WStdItem*>(items[0])->underline());
    EXPECT_FALSE(static_cast<WStdItem*>(items[1])->underline());
    EXPECT_NE(dynamic_cast<WStatusItem*>(items[2]), nullptr);
    // The item's name keeps the table key while its text is the translated one, so the row can
    // still be matched to its perk in any language.
    EXPECT_EQ(str(items[4]->name), "awareness");

    c->onTab(String("status"));
    // The question marks are built by count because in a literal the characters before the closing
    // bracket would form a trigraph, which older C++ standards turn into another character. The
    // addiction shows no number although its level is 2.
    EXPECT_EQ(rowTexts(c), (std::vector<std::string>{"Rank: 3", "Rep: -4 (" + std::string(3, '?') + ")", "",
                                                     std::string(10, ' ') + "ADDICT" + std::string(18, ' '),
                                                     "Korvex"}));
    // The blank row of this tab is a plain item, unlike the WStatusItem that parts traits from
    // perks. Code that tells rows apart by type can't treat all blank rows alike.
    EXPECT_EQ(dynamic_cast<WStatusItem*>(c->statusList()->items()[2]), nullptr);
    // The same tab again keeps the rows it has.
    WListItem* first = c->statusList()->items()[0];
    c->onTab(String("status"));
    EXPECT_EQ(c->statusList()->items()[0], first);

    // Kills name each race as players read it, not by its table key.
    language.statNames.insert(String("name_") + gameData.raceNames[1], String("Race One"));
    language.statNames.insert(String("name_") + gameData.raceNames[3], String("Race Three"));
    // The rows are built at this call, so race names inserted after the screen was opened are
    // still found.
    c->onTab(String("kills"));
    EXPECT_EQ(rowTexts(c), (std::vector<std::string>{"Race One : 2", "Race Three : 5"}));
    for (WListItem* i : c->statusList()->items()) EXPECT_NE(dynamic_cast<WStatusItem*>(i), nullptr);
    // A click on a tab goes through the same road.
    c->tab(1)->setChecked(true, true);
    // The click's message is delivered by flush(); the current tab is read only after it.
    flush();
    EXPECT_EQ(str(c->currentTab()), "status");
    EXPECT_EQ(rowTexts(c).size(), 5u);
}

// Opens a creation screen for each race in turn and checks that the offered traits fill the rows
// from the top, with the rest hidden and without effect.
TEST_F(CharacterTest, TheRaceDecidesWhichTraitsAreOffered) {
    Actor* a = hero(0.0f);
    ASSERT_TRUE(a);
    struct Case {
        const char* race;
        size_t rows;
    };
    const Case cases[] = {{"Mutant", 14}, {"Secret", 9}, {"ZEM", 16}, {"Skarn", 13}, {"Zadide", 14}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.race);
        // Only the race name changes and the attributes stay those of "ZEM", so the offered rows
        // follow from itemType.
        a->itemType = String(k.race);
        WCharacter* c = create(a);
        EXPECT_EQ(c->offeredTraits().size(), k.rows);
        for (int32_t r = 0; r < WCharacter::optionalTraitRows; ++r) {
            // Rows are filled without gaps. For "Secret" with 9 traits, rows 0 to 8 are shown and
            // 9 to 15 hidden.
            const bool offered = size_t(r) < k.rows;
            EXPECT_EQ(c->traitRow(r).box->isVisible(), offered) << r;
            EXPECT_EQ(c->traitRow(r).text->isVisible(), offered) << r;
            if (offered) {
                EXPECT_EQ(str(c->traitRow(r).text->name), str(c->offeredTraits()[size_t(r)]));
            }
        }
        // "ZEM" fills all 16 rows and has no hidden one to try. For the other races the last row,
        // 15, is hidden.
        if (k.rows < 16) {
            // A hidden row's box carries no trait: a click on it sets none.
            WImageCheckBox* box = c->traitRow(15).box;
            EXPECT_LT(box->id, 0);
            // A copy by value, as the flags compared below would otherwise be the same memory.
            const Attributes before = c->attributeSet().base;
            box->setChecked(true, true);
            flush();
            EXPECT_EQ(std::vector<uint8_t>(c->attributeSet().base.oTraits.flags, c->attributeSet().base.oTraits.flags + OTraits::count),
                      std::vector<uint8_t>(before.oTraits.flags, before.oTraits.flags + OTraits::count));
        }
        // The screen is closed and the queue emptied before the next race opens its own, so no two
        // of them are at work together.
        c->close(closeCancel);
        flush();
    }
}

// ---------------------------------------------------------------- write-back

TEST_F(CharacterTest, CreationDoneWritesTheCopyAndCancelWritesNothing) {
    Actor* a = hero(0.0f);
    ASSERT_TRUE(a);
    const int32_t hitPoints = a->status_.hitPoints;
    // A marker to recognise: it has to survive Cancel, and Done replaces it with the name of the
    // actor's race.
    a->setInternalName(String("None"));
    {
        WCharacter* c = create(a);
        c->attributeSet().base.traits[Traits::age] = 30;
        c->onCancel();
        EXPECT_EQ(c->closeCode(), closeCancel);
        // 19 is the age that hero() got from its race; the 30 above went into the screen's copy
        // and is dropped with it.
        EXPECT_EQ(a->attributes.base.traits[Traits::age], 19);
        EXPECT_EQ(a->status_.hitPoints, hitPoints);
        EXPECT_EQ(str(a->internalName()), "None");
    }
    WCharacter* c = create(a);
    c->attributeSet().base.traits[Traits::age] = 30;
    c->onDone();
    EXPECT_EQ(c->closeCode(), closeOk);
    EXPECT_EQ(a->attributes.base.traits[Traits::age], 30);
    EXPECT_EQ(a->status_.hitPoints, a->attributes.current.derived[Derived::maxHitPoints]);
    EXPECT_EQ(str(a->internalName()), str(gameData.raceNames[0]));
    // Nothing went to the network.
    EXPECT_TRUE(interfaceRecords().empty());
}

// In the review the screen doesn't touch the actor. Done compares the copy with the actor and
// sends a record for each difference, and the actor changes when those records are run. This is
// why a hit taken meanwhile isn't undone.
TEST_F(CharacterTest, ReviewDoneSendsTheChangesAndKeepsWhatHappenedMeanwhile) {
    Actor* a = hero(0.0f);
    ASSERT_TRUE(a);
    WCharacter* c = review();
    ASSERT_TRUE(c);
    // Empties the list of records gathered so far, so that the later call returns just those sent
    // by Done.
    interfaceRecords();
    // Two skill points on repair, one perk taken.
    Attributes& copy = c->attributeSet().base;
    const int32_t repair = copy.skills[Skills::repair];
    copy.skills[Skills::repair] = repair + 2;
    copy.traits[Traits::skillPoints] -= 2;
    copy.perks[Perks::awareness] = 1;
    copy.traits[Traits::perksToTake] = 0;
    // The actor still has its perk to take while the copy has none left, which is the state after
    // a choice on the screen that hasn't been carried out yet.
    a->attributes.base.traits[Traits::perksToTake] = 1;
    a->attributes.base.traits[Traits::experience] = Traits::experienceForLevel(3);
    a->attributes.update();
    // A hit lands while the screen is open.
    a->status_.hitPoints -= 5;
    // Noted after the hit. Had Done written the screen's status copy back, the actor would have
    // regained the 5 points and the last check would fail.
    const int32_t hurt = a->status_.hitPoints;
    c->onDone();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    std::vector<CommandRecord> records;
    const auto sent = interfaceRecords(&records);
    std::vector<std::pair<uint32_t, uint32_t>> changes;
    for (const auto& r : sent)
        if (r.first == characterChange) changes.push_back(r);
    // The order is fixed, perks before skills. Awareness is perk 0, hence the + 0. The two points
    // on repair go out as a single record, and running it raises the skill by 2.
    EXPECT_EQ(changes, (std::vector<std::pair<uint32_t, uint32_t>>{{characterChange, firstPerkChange + 0},
                                                                   {characterChange, firstSkillChange + Skills::repair}}));
    // Nothing was written directly; the records, run, make the change.
    EXPECT_EQ(a->attributes.base.skills[Skills::repair], repair);
    // The test runs the records itself, and just the character changes among them.
    for (const CommandRecord& r : records)
        if (r.type == CommandRecord::InterfaceEvent && code(r.value()) == characterChange) {
            EXPECT_EQ(r.target, a->selfHandle);
            executeInterfaceEvent(*world, r);
        }
    EXPECT_EQ(a->attributes.base.skills[Skills::repair], repair + 2);
    EXPECT_EQ(a->attributes.base.perks[Perks::awareness], 1);
    EXPECT_EQ(a->status_.hitPoints, hurt);
}

// Saves one actor to an entity file, loads it as a second one and reviews the loaded one, to show
// that attributes, perks and display name come through the file and reach the screen.
TEST_F(CharacterTest, ReviewsAMemberReadFromItsEntityFile) {
    Actor* model = hero(0.0f, false, "Bravo");
    ASSERT_TRUE(model);
    model->attributes.base.skills[Skills::lockpick] = 77;
    model->attributes.base.perks[Perks::awareness] = 1;
    model->attributes.update();
    RefPtr<StringFile> file(new StringFile);
    {
        // The inner block ends the stream's life before the file's bytes are read below.
        BOStream out(file.get());
        ASSERT_TRUE(EntityRegistry::saveEntityFile(out, model->selfHandle));
    }
    // Written below the test's data folder, where loadEntityFile() finds it by the same relative
    // path.
    play->kit->data.write("entities/hero.ent", tool_files::bytesOf(file.get()));
    EntityHandle h = EntityRegistry::loadEntityFile(String("entities/hero.ent"));
    auto* a = dynamic_cast<Actor*>(world->entityFromHandle(h));
    ASSERT_TRUE(a);
    // Loading alone doesn't put the actor in the squad. The player index and the member list of
    // that player have to agree, and the screen needs the actor selected. It is added behind the
    // model, so it takes portrait 1.
    a->playerIndex = 1;
    a->selected = 1;
    a->status_.hitPoints = 20;
    world->players[1].members.push_back(a->selfHandle);
    WCharacter* c = review();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->actorHandle(), a->selfHandle);
    EXPECT_EQ(c->attributeSet().base.skills[Skills::lockpick], 77);
    // 77 is the base value. The line shows the current one, which the statistics may alter, so the
    // text is built from the copy instead of a fixed "77%".
    EXPECT_EQ(str(c->skillRow(Skills::lockpick).line->valueText()),
              std::to_string(c->attributeSet().current.skills[Skills::lockpick]) + "%");
    // The actor has no optional traits, so both the TRAITS header and the blank row after it are
    // left out.
    EXPECT_EQ(rowTexts(c), (std::vector<std::string>{std::string(13, ' ') + "PERKS" + std::string(19, ' '),
                                                     "Awareness"}));
    EXPECT_EQ(str(c->portrait(1)->imageName()), "gui/char/Bravo");
    EXPECT_TRUE(c->portrait(1)->drawnSelected());
    EXPECT_FALSE(c->portrait(0)->drawnSelected());
}

// ---------------------------------------------------------------- following

TEST_F(CharacterTest, FollowsTheSelectionAndClosesWhenNobodyIsLeft) {
    Actor* first = hero(0.0f, true, "Alpha");
    Actor* second = hero(3.0f, false, "Bravo");
    ASSERT_TRUE(first && second);
    WCharacter* c = review();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->actorHandle(), first->selfHandle);
    interfaceRecords();
    c->attributeSet().base.skills[Skills::barter] += 1;
    c->attributeSet().base.traits[Traits::skillPoints] -= 1;
    // Another member selected: the shown one's changes go out, the new one
    // loads.
    root->selectMember(1, true);
    // The screen takes notice of a new selection during a frame, not inside selectMember().
    frame();
    EXPECT_EQ(c->actorHandle(), second->selfHandle);
    // The added barter point belonged to the first member. It must not carry over to the second
    // one's copy.
    EXPECT_EQ(c->attributeSet().base.skills[Skills::barter], second->attributes.base.skills[Skills::barter]);
    const auto sent = interfaceRecords();
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::pair<uint32_t, uint32_t>{characterChange,
                                                                             firstSkillChange + Skills::barter}),
              sent.end());
    // The shown member dies: the screen closes.
    second->status_.hitPoints = 0;
    frame();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_EQ(root->dialogs().character, nullptr);

    // Nobody selected: closed too.
    second->status_.hitPoints = 20;
    // With hit points again, the second member, still selected, can be reviewed; the old screen is
    // gone, so the pointer is taken anew.
    c = review();
    ASSERT_TRUE(c);
    first->selected = 0;
    second->selected = 0;
    frame();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
}

TEST_F(CharacterTest, ClosesWhenItsActorIsDestroyed) {
    Actor* a = hero(0.0f);
    ASSERT_TRUE(a);
    WCharacter* c = review();
    ASSERT_TRUE(c);
    // The actor may be gone after this call, so a isn't used again. The screen knows its actor by
    // handle and can find out that it no longer exists.
    world->deleteEntity(a->selfHandle);
    frame();
    frame();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
}

TEST_F(CharacterTest, PortraitsLoadOnceTintTheSelectedAndTakePresses) {
    Actor* first = hero(0.0f, true, "Alpha");
    Actor* second = hero(3.0f, false, "Bravo");
    // The third member's display name climbs out of the portrait folder, to show that such a name
    // is turned down before a load is tried.
    Actor* third = hero(6.0f, false, "../../x");
    ASSERT_TRUE(first && second && third);
    WCharacter* c = review();
    ASSERT_TRUE(c);
    WPortrait* p0 = c->portrait(0);
    WPortrait* p1 = c->portrait(1);
    EXPECT_EQ(str(p0->imageName()), "gui/char/Alpha");
    EXPECT_TRUE(p0->portraitImage());
    EXPECT_TRUE(p0->drawnSelected());
    EXPECT_FALSE(p1->drawnSelected());
    // A name that leaves the data folders loads nothing.
    EXPECT_EQ(c->portrait(2)->portraitImage(), nullptr);
    EXPECT_EQ(c->portrait(2)->loads(), 0);
    EXPECT_TRUE(c->portrait(3)->imageName().isEmpty());
    // Five frames move the test clock on by 100 ms, which gives the screen repeated chances to
    // load again; the counts have to stay at 1.
    for (int32_t i = 0; i < 5; ++i) {
        gui_test::clockMs() += 20;
        frame();
    }
    EXPECT_EQ(p0->loads(), 1);
    EXPECT_EQ(p1->loads(), 1);
    // Drawn white when selected, dimmed otherwise.
    redrawAll();
    // The tint is read after redrawAll() because it is set on the picture's palette while the
    // portrait is drawn. The palette pointer is checked first, as the next lines read through it.
    ASSERT_TRUE(p1->portraitImage() && p1->portraitImage()->palette());
    EXPECT_EQ(p1->portraitImage()->palette()->tint(), (Vec3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(p0->portraitImage()->palette()->tint(), (Vec3{1, 1, 1}));

    // Left press: exclusive; with Shift it toggles.
    EXPECT_TRUE(p1->onMousePress(Point{5, 5}, 1, 0));
    flush();
    EXPECT_EQ(first->selected, 0);
    EXPECT_EQ(second->selected, 1);
    EXPECT_TRUE(p1->drawnSelected());
    EXPECT_FALSE(p0->drawnSelected());
    // Builds on the press before it: the second member alone is selected, so Shift on the first
    // adds it and leaves the second as it was.
    EXPECT_TRUE(p0->onMousePress(Point{5, 5}, 1, modifier::shift));
    flush();
    EXPECT_EQ(first->selected, 1);
    EXPECT_EQ(second->selected, 1);
    // Right press: the squad order changes through a record.
    interfaceRecords();
    EXPECT_TRUE(p1->onMousePress(Point{5, 5}, 2, 0));
    const auto sent = interfaceRecords();
    EXPECT_EQ(sent, (std::vector<std::pair<uint32_t, uint32_t>>{{squadOrderChange, 1}}));
}

// Guards against work in idle frames: once the screen has settled, further frames may neither load
// a portrait nor ask for a redraw.
TEST_F(CharacterTest, AnUnchangedScreenLoadsAndRedrawsNothing) {
    hero(0.0f, true, "Alpha");
    hero(3.0f, false, "Bravo");
    WCharacter* c = review();
    ASSERT_TRUE(c);
    for (int32_t i = 0; i < 3; ++i) {
        gui_test::clockMs() += 20;
        frame();
    }
    // Draw first, then clear the dirty mark. What the first frames and the drawing left behind
    // would otherwise count as a change in the check at the end.
    redrawAll();
    takeDirty();
    int32_t loads = 0;
    for (int32_t i = 0; i < WCharacter::portraitCount; ++i) loads += c->portrait(i)->loads();
    // Ten frames of 20 ms, so 200 ms of the test clock pass without any change to the actors.
    for (int32_t i = 0; i < 10; ++i) {
        gui_test::clockMs() += 20;
        frame();
    }
    int32_t after = 0;
    for (int32_t i = 0; i < WCharacter::portraitCount; ++i) after += c->portrait(i)->loads();
    EXPECT_EQ(after, loads);
    EXPECT_FALSE(takeDirty());
}

// ---------------------------------------------------------------- pauses

TEST_F(CharacterTest, PausesASinglePlayerMissionOnly) {
    Actor* a = hero(0.0f);
    ASSERT_TRUE(a);
    // Opened here and not through review(), so that the world can be seen running before the
    // screen comes up.
    open();
    EXPECT_FALSE(world->paused);
    WCharacter* c = review();
    ASSERT_TRUE(c);
    EXPECT_TRUE(world->paused);
    root->setMode(WGameMain::noDialog);
    // Closing is followed by flush() and a frame before the world is expected to run again.
    flush();
    frame();
    EXPECT_FALSE(world->paused);

    // The first tutorial runs on.
    world->speechFile = String(WCharacter::firstTutorialText);
    ASSERT_TRUE(review());
    EXPECT_FALSE(world->paused);
    root->setMode(WGameMain::noDialog);
    frame();
    EXPECT_FALSE(world->paused);
    // Back to another mission's text, so that the second human player is the sole reason left for
    // not pausing.
    world->speechFile = String("locale/missions/m1/m1.txt");

    // Two human players: no pause, and the review writes nothing back.
    addSecondHuman();
    c = review();
    ASSERT_TRUE(c);
    EXPECT_FALSE(world->paused);
    EXPECT_TRUE(c->readOnly());
    interfaceRecords();
    // The copy can still be changed in a read-only review. The change is simply not sent, and Done
    // closes the screen as usual.
    c->attributeSet().base.skills[Skills::repair] += 2;
    c->onDone();
    EXPECT_TRUE(interfaceRecords().empty());
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
}

// ---------------------------------------------------------------- pick lists

TEST_F(CharacterTest, PickListsPlaceListAndReturnTheirChoice) {
    language.statNames.insert(String("name_ZEM"), String("Zem"));
    // The pick list takes the string by reference and changes it on Done alone, so a value is set
    // beforehand to show that Cancel leaves it.
    String race("Skarn");
    auto* races = new WPickRace(manager, race, false);
    ASSERT_TRUE(races->background()->image());
    const Size bg{races->background()->width(), races->background()->height()};
    // The window takes the size of its background picture and is centred on a screen of 800 by
    // 600: a picture 300 wide would start at (800 - 300) / 2 = 250.
    EXPECT_EQ(races->rect(), (Rect{(800 - bg.width) / 2, (600 - bg.height) / 2, (800 - bg.width) / 2 + bg.width,
                                   (600 - bg.height) / 2 + bg.height}));
    EXPECT_EQ(races->list()->rect(), (Rect{36, 47, 238, 181}));
    EXPECT_EQ(topLeft(races->doneButton()), (Point{30, 190}));
    EXPECT_EQ(topLeft(races->cancelButton()), (Point{140, 190}));
    // With false as the last argument the list holds the usable races; with true, further down, it
    // holds all race names.
    ASSERT_EQ(races->list()->items().size(), gameData.usableRaces.size());
    for (size_t i = 0; i < gameData.usableRaces.size(); ++i) {
        EXPECT_EQ(races->list()->items()[i]->name, gameData.usableRaces[i]);
        EXPECT_EQ(races->list()->items()[i]->height(), 12);
    }
    // The first row highlighted and described.
    EXPECT_EQ(races->list()->selectedIndex(), 0);
    EXPECT_EQ(str(races->descriptionPane()->nameLine()->text()), "Zem");
    // Cancel keeps the caller's race.
    races->onCancel();
    EXPECT_EQ(races->closeCode(), closeCancel);
    EXPECT_EQ(str(race), "Skarn");

    auto* all = new WPickRace(manager, race, true);
    EXPECT_EQ(all->list()->items().size(), gameData.raceNames.size());
    // Rows follow the order of the race table, so row 1 has to come back as raceNames[1].
    all->list()->selectIndex(1, false);
    all->onDone();
    EXPECT_EQ(all->closeCode(), closeOk);
    EXPECT_EQ(race, gameData.raceNames[1]);

    // Perks: all 98 in table order with offer-all; none for an empty block.
    String perk("unchanged");
    const Attributes none;
    auto* perks = new WPickPerk(manager, perk, none, 1, true);
    ASSERT_EQ(perks->list()->items().size(), size_t(Perks::count));
    for (int32_t p = 0; p < Perks::count; ++p) EXPECT_EQ(str(perks->list()->items()[size_t(p)]->name), Perks::names[p]);
    perks->onCancel();
    // Without offer-all, a default block qualifies for no perk at level 0, and the description
    // pane stays blank with nothing to describe.
    auto* empty = new WPickPerk(manager, perk, none, 0, false);
    EXPECT_TRUE(empty->list()->items().empty());
    EXPECT_TRUE(empty->descriptionPane()->nameLine()->text().isEmpty());
    // With no row highlighted Done has nothing to return, so the list stays open: the close code
    // remains 0 and the caller's string is untouched. Cancel still closes it.
    empty->onDone();
    EXPECT_EQ(empty->closeCode(), 0);
    EXPECT_EQ(str(perk), "unchanged");
    empty->onCancel();
    EXPECT_EQ(empty->closeCode(), closeCancel);
    // A block that may take perks lists exactly those, and Done hands the
    // highlighted one back.
    Attributes able;
    able.stats[Stats::perception] = 10;
    // The expectation comes from the same function that decides on the perks. What is checked is
    // that the list shows them and returns the right one, not the rules for taking a perk.
    const std::vector<String> offered = WPickPerk::offeredPerks(able, 3, false);
    auto* some = new WPickPerk(manager, perk, able, 3, false);
    ASSERT_EQ(some->list()->items().size(), offered.size());
    // The block may qualify for no perk at all; Done would then return nothing, so the check is
    // skipped.
    if (!offered.empty()) {
        some->onDone();
        EXPECT_EQ(perk, offered[0]);
    }
}

}  // namespace
