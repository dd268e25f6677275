// The character screen's editing rules on a real actor of the race table
// of the rules tests ("ZEM": minimum 1, start 5 6 6 4 7 7 5, maximum 10):
// statistic points and age, tags and optional traits, skill points in the
// review, race, name and sex, perks and the level buttons, and the
// validation of a creation. Refusals the player is told about are the
// message boxes' texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/front/single_kit.h"
#include "model/core/character_sprite.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wstd_dialogs.h"
#include "model/entity/entity_registry.h"
#include "play/gui/wcharacter.h"
#include "play/gui/wpick_list.h"
#include "play/gui/wviz_desc.h"
#include "morvane/gui/wtext.h"

namespace {

using namespace single_test;

// The modes are bits: the tables below combine them with bitwise or, so creation | unrestricted
// opens a creation screen whose limits are lifted.
constexpr int32_t creation = WCharacter::ModeCreate;
constexpr int32_t review = WCharacter::ModeInPlay;
constexpr int32_t unrestricted = WCharacter::ModeUnrestricted;

// Row 1 of a race's three rows holds its start values; rows 0 and 2 are the minimum and the
// maximum, as the race row checks further down use them.
const Stats& zemStart() { return raceBaseStats(gameData.getRaceIndex(String("ZEM")))[1]; }

// Tests open a screen with open() and call its handlers directly or post input to it. Handlers
// that show a dialog run it modally, so its answers have to be queued as script steps before the
// call; app->script.clear() afterwards drops steps that were not used, which would otherwise
// answer a later dialog.
class RulesTest : public SingleTest {
protected:
    // A ZEM actor with a new character's base, changed by the test, in the
    // World; the screen over an 800 by 600 window.
    WCharacter* open(int32_t mode, const std::function<void(Attributes&)>& change = {},
                     const std::function<void(Attributes&)>& modifiers = {}) {
        // Stays in scope until the return, so it covers creating the actor, the attribute update
        // and the construction of the screen.
        WarningCapture quiet;
        actor = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
        // The callers check the result with ASSERT_NE, so a failed creation ends the test there
        // instead of crashing in it.
        if (!actor) return nullptr;
        actor->displayName = String("startRex");
        actor->itemType = String("ZEM");
        actor->attributes.initForRace(String("ZEM"));
        // The order matters: initForRace first writes the race's start values, the test then
        // overwrites the ones it needs, and update() runs last so that the derived and current
        // blocks are computed from the changed values.
        if (change) change(actor->attributes.base);
        if (modifiers) modifiers(actor->attributes.modifiers);
        actor->attributes.update();
        // Each open overwrites this pointer and the actor's, so a test that wants to close a
        // screen through host has to do it before it opens the next one.
        host = new WWindow(manager, Rect{0, 0, 800, 600});
        // Owed perks are offered while the screen is being constructed. A test that expects such
        // pickers has to queue their answers before it calls open().
        return new WCharacter(host, actor->selfHandle, mode);
    }

    // The natural value of a skill for a base block of race ZEM.
    static int32_t naturalSkill(const Attributes& base, int32_t skill) {
        // Works on a local copy: the race fills in the derived base, which is then combined with
        // the base and an empty second block, so neither the actor nor temporary modifiers have a
        // part in the result.
        AttributeSet set;
        set.base = base;
        set.setRace(String("ZEM"), false);
        Attributes block = set.base;
        block.combine(set.derivedBase, Attributes(), false);
        return block.skills[skill];
    }

    // The next frame answers a pick list: the key (none: Cancel); notes
    // what it offered.
    void answerPicker(const std::string& key) {
        // The key is captured by value because the step runs in a later frame, after the caller's
        // string may be gone.
        app->then([this, key] {
            auto* picker = dynamic_cast<WPickList*>(manager->currentModal());
            // Without a picker nothing is recorded, so the size of pickers counts the pickers that
            // really opened, not the answers that were queued.
            if (!picker) return;
            std::vector<std::string> offered;
            WListItem* chosen = nullptr;
            for (WListItem* item : picker->list()->items()) {
                offered.push_back(stdString(item->name));
                if (stdString(item->name) == key) chosen = item;
            }
            // Recorded before the answer is given, so a cancelled picker counts as well as a
            // confirmed one.
            pickers.push_back(offered);
            // A key that is not in the list also ends in Cancel. A misspelt name therefore shows
            // up as an unchanged character, not as a failure here.
            if (chosen) {
                picker->list()->selectItem(chosen, false);
                picker->onDone();
            } else {
                picker->onCancel();
            }
        });
    }

    // Points to the actor of the latest open. The tests read displayName from it directly, since a
    // confirmed name is written to the actor itself.
    Actor* actor = nullptr;
    WWindow* host = nullptr;
    // One list of offered names per picker, in the order they opened. It grows until a test clears
    // it, which is why tests with several phases clear it between them.
    std::vector<std::vector<std::string>> pickers;
};

// ---------------------------------------------------------------- statistics and age

TEST_F(RulesTest, StatisticsMoveWithinTheRaceRowsAgainstThePool) {
    struct Case {
        const char* name;
        int32_t mode;
        int32_t value;      // strength in the base
        int32_t points;     // statsAvailable
        bool bruiser;       // a trait that adds strength to the derived base
        int32_t delta;
        // Strength in the base and the points left after the change; a refused change repeats the
        // starting numbers.
        int32_t value2, points2;
        const char* refusal;  // the box's text key, or none
    };
    // At 10 with an empty pool the answer is char_statmax, so the maximum is tested before the
    // pool. With a trait bonus the limit applies to the derived value: a base of 9 is already
    // refused. Unrestricted changes skip both tests, so raising 10 with no points gives 11 and a
    // pool of -1.
    const Case cases[] = {
        {"raise", creation, 5, 5, false, 1, 6, 4, ""},
        {"raise without a point", creation, 5, 0, false, 1, 5, 0, "char_statsnone"},
        {"raise at the maximum", creation, 10, 5, false, 1, 10, 5, "char_statmax"},
        {"raise at the maximum without a point", creation, 10, 0, false, 1, 10, 0, "char_statmax"},
        {"raise with a trait bonus at the maximum", creation, 9, 5, true, 1, 9, 5, "char_statmax"},
        {"lower", creation, 5, 0, false, -1, 4, 1, ""},
        {"lower at the minimum", creation, 1, 0, false, -1, 1, 0, "char_statmin"},
        {"unrestricted raise past everything", creation | unrestricted, 10, 0, false, 1, 11, -1, ""},
        {"unrestricted lower past the minimum", creation | unrestricted, 1, 0, false, -1, 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WCharacter* s = open(c.mode, [&](Attributes& base) {
            base.stats[Stats::strength] = c.value;
            base.traits[Traits::statsAvailable] = c.points;
            base.oTraits[OTraits::indexOf(String("bruiser"))] = c.bruiser;
        });
        ASSERT_NE(s, nullptr);
        if (c.bruiser) {
            // Makes sure that the trait really adds strength. Without a bonus a base of 9 could
            // rise to 10, and the case would not test the limit it is named for.
            ASSERT_GT(s->attributeSet().derivedBase.stats[Stats::strength], 9);
        }
        const std::vector<std::string> told = boxesOf([&] { s->changeStat(String("strength"), c.delta); });
        if (*c.refusal) {
            EXPECT_EQ(told, std::vector<std::string>{guiText(c.refusal)});
            // If the text were missing on both sides, two empty strings would compare equal above;
            // this check rules that out.
            EXPECT_FALSE(guiText(c.refusal).empty());
        } else {
            EXPECT_TRUE(told.empty());
        }
        EXPECT_EQ(s->attributeSet().base.stats[Stats::strength], c.value2);
        // A change that succeeds moves the pool by the opposite amount: raising 5 to 6 takes the
        // pool from 5 to 4, lowering 5 to 4 takes it from 0 to 1.
        EXPECT_EQ(s->attributeSet().base.traits[Traits::statsAvailable], c.points2);
        // The panel shows the value either way.
        EXPECT_EQ(s->statRow(Stats::strength).value->value(), s->attributeSet().current.stats[Stats::strength]);
        host->close(closeCancel);
    }
}

TEST_F(RulesTest, TheAgeStaysWithin16And36) {
    struct Case {
        int32_t age;
        bool plus;
        int32_t after;
    };
    // The steps from 35 and 17 show that the limits themselves can be reached; the steps from 36
    // and 16 show that they cannot be passed.
    for (const Case& c : {Case{19, true, 20}, Case{19, false, 18}, Case{36, true, 36}, Case{16, false, 16},
                          Case{35, true, 36}, Case{17, false, 16}}) {
        SCOPED_TRACE(std::to_string(c.age) + (c.plus ? " plus" : " minus"));
        WCharacter* s = open(creation, [&](Attributes& base) { base.traits[Traits::age] = c.age; });
        ASSERT_NE(s, nullptr);
        if (c.plus)
            s->onAgePlus();
        else
            s->onAgeMinus();
        EXPECT_EQ(s->attributeSet().base.traits[Traits::age], c.after);
        host->close(closeCancel);
    }
}

// ---------------------------------------------------------------- tags and traits

TEST_F(RulesTest, TagsComeFromTheirPoolAndTraitsAreTwoAtMost) {
    WCharacter* s = open(creation, [](Attributes& base) { base.traits[Traits::tagsAvailable] = 1; });
    ASSERT_NE(s, nullptr);
    // A reference into the screen's own attribute set, so the checks below see each change without
    // fetching the block again.
    const Attributes& base = s->attributeSet().base;
    EXPECT_TRUE(boxesOf([&] { s->onTagSkill(String("smallGuns")); }).empty());
    EXPECT_EQ(base.skills.tags[Skills::smallGuns], 1);
    EXPECT_EQ(base.traits[Traits::tagsAvailable], 0);
    // The pool went from 1 to 0 with the first tag, so the second skill is refused with a message.
    EXPECT_EQ(boxesOf([&] { s->onTagSkill(String("sneak")); }), std::vector<std::string>{guiText("char_tagserr")});
    EXPECT_EQ(base.skills.tags[Skills::sneak], 0);
    // The check box has to agree with the rule: after a refusal it must not stay checked.
    EXPECT_FALSE(s->skillRow(Skills::sneak).tag->isChecked());
    // The same handler takes a tag off again when the skill already has one, and the point returns
    // to the pool.
    EXPECT_TRUE(boxesOf([&] { s->onTagSkill(String("smallGuns")); }).empty());
    EXPECT_EQ(base.skills.tags[Skills::smallGuns], 0);
    EXPECT_EQ(base.traits[Traits::tagsAvailable], 1);

    const int32_t a = OTraits::indexOf(String("bruiser"));
    const int32_t b = OTraits::indexOf(String("kamikaze"));
    const int32_t third = OTraits::indexOf(String("finesse"));
    // The indices are used directly as subscripts of oTraits below, so an unknown name has to stop
    // the test here.
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(third, 0);
    EXPECT_TRUE(boxesOf([&] {
                    s->onTagTrait(a);
                    s->onTagTrait(b);
                }).empty());
    EXPECT_EQ(boxesOf([&] { s->onTagTrait(third); }), std::vector<std::string>{guiText("char_traitserr")});
    EXPECT_EQ(base.oTraits[third], 0);
    // Clearing always works; the race rows are those of the race.
    EXPECT_TRUE(boxesOf([&] { s->onTagTrait(a); }).empty());
    EXPECT_EQ(base.oTraits[a], 0);
    EXPECT_EQ(base.oTraits[b], 1);
    // The trait refused before is accepted now, because clearing the first one left only one of
    // the two picks in use.
    EXPECT_TRUE(boxesOf([&] { s->onTagTrait(third); }).empty());
    EXPECT_EQ(base.oTraits[third], 1);
    // The rows are looked up by the race stored in the base, and the screen's limits are compared
    // with its row 0 (minimum) and row 2 (maximum) for each statistic.
    const RaceBaseStats& rows = raceBaseStats(base.traits[Traits::race]);
    for (int32_t i = 0; i < Stats::count; ++i) {
        EXPECT_EQ(s->raceMinimum()[i], rows[0][i]);
        EXPECT_EQ(s->raceMaximum()[i], rows[2][i]);
    }
}

// ---------------------------------------------------------------- skills in review

TEST_F(RulesTest, SkillPointsFollowTheNaturalValueInReview) {
    struct Case {
        const char* name;
        int32_t mode;
        bool tagged;
        int32_t from;     // the natural value at load
        int32_t points;   // skillPoints
        std::vector<int32_t> deltas;
        // Matched with deltas by index, so both lists of a case need the same length.
        std::vector<std::pair<int32_t, int32_t>> after;  // natural value and points after each
    };
    // The price depends on the value: 99 to 100 costs 1 point, 100 to 101 costs 2, and stepping
    // back returns the same amount. A tagged skill gains 2 per step, so 99 becomes 101 for 1
    // point. In review a skill cannot go below its value at load; unrestricted it can, and the
    // pool may become negative.
    const std::vector<Case> cases = {
        {"untagged from 99", review, false, 99, 10, {1, -1}, {{100, 9}, {99, 10}}},
        {"untagged from 100", review, false, 100, 10, {1, -1}, {{101, 8}, {100, 10}}},
        {"tagged from 99", review, true, 99, 10, {1, -1}, {{101, 9}, {99, 10}}},
        {"below the value at load", review, false, 99, 10, {-1}, {{99, 10}}},
        {"too few points", review, false, 100, 1, {1}, {{100, 1}}},
        {"unrestricted", review | unrestricted, false, 100, 0, {1, -1, -1}, {{101, -2}, {100, 0}, {99, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WCharacter* s = open(c.mode, [&](Attributes& base) {
            // Set before the next line, because naturalSkill reads the whole base and any effect
            // of the tag has to be included.
            base.skills.tags[Skills::smallGuns] = c.tagged;
            // The stored value is only a part of the natural value, so it is shifted by the
            // difference. If the natural value were 35 and the case wanted 99, 64 would be added.
            base.skills[Skills::smallGuns] += c.from - naturalSkill(base, Skills::smallGuns);
            base.traits[Traits::skillPoints] = c.points;
        });
        ASSERT_NE(s, nullptr);
        // changeSkill takes no skill; it works on the selected line, so the line has to be chosen
        // first.
        s->onSkillLine(Skills::smallGuns);
        ASSERT_EQ(s->natural().skills[Skills::smallGuns], c.from);
        for (size_t k = 0; k < c.deltas.size(); ++k) {
            SCOPED_TRACE(k);
            const std::string shown = stdString(s->skillRow(Skills::smallGuns).line->valueText());
            s->changeSkill(c.deltas[k]);
            EXPECT_EQ(s->natural().skills[Skills::smallGuns], c.after[k].first);
            EXPECT_EQ(s->attributeSet().base.traits[Traits::skillPoints], c.after[k].second);
            // The first step is compared with the starting value, later ones with the step before.
            // The displayed text has to change exactly when the value did, so a refused step
            // leaves it as it was.
            const bool moved = c.after[k].first != (k ? c.after[k - 1].first : c.from);
            EXPECT_EQ(stdString(s->skillRow(Skills::smallGuns).line->valueText()) != shown, moved);
        }
        host->close(closeCancel);
    }
}

TEST_F(RulesTest, SkillsStopAt300AndControlSpendsEveryPoint) {
    // With 1000 points in the pool a lack of points cannot be the reason for the refusal; only the
    // limit of 300 can.
    WCharacter* s = open(review, [](Attributes& base) {
        base.skills[Skills::sneak] = 300;
        base.traits[Traits::skillPoints] = 1000;
    });
    ASSERT_NE(s, nullptr);
    s->onSkillLine(Skills::sneak);
    s->changeSkill(1);
    EXPECT_EQ(s->attributeSet().base.skills[Skills::sneak], 300);
    EXPECT_EQ(s->attributeSet().base.traits[Traits::skillPoints], 1000);
    host->close(closeCancel);

    s = open(review, [](Attributes& base) { base.traits[Traits::skillPoints] = 40; });
    ASSERT_NE(s, nullptr);
    const int32_t before = s->natural().skills[Skills::repair];
    s->onSkillLine(Skills::repair);
    // With true, one press keeps raising the skill until the points left no longer pay for the
    // next step. The check below compares the rest with the price at the value reached.
    s->onSkillUp(true);
    const int32_t after = s->natural().skills[Skills::repair];
    EXPECT_GT(after, before);
    EXPECT_LT(s->attributeSet().base.traits[Traits::skillPoints], Skills::pointCost(after));
    EXPECT_EQ(s->skillCounter()->value(), s->attributeSet().base.traits[Traits::skillPoints]);
}

TEST_F(RulesTest, ASkillLineMovesTheSliderInReviewOnly) {
    WCharacter* s = open(review);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->slider(), nullptr);
    // Only the height may follow the chosen line, so the horizontal position is noted once and
    // expected unchanged.
    const int32_t x = s->slider()->topLeft().x;
    for (int32_t i : {0, 7, 17}) {
        s->onSkillLine(i);
        EXPECT_EQ(s->selectedSkill(), i);
        EXPECT_EQ(s->slider()->topLeft(), (Point{x, 58 + 10 * i}));
    }
    host->close(closeCancel);
    s = open(creation);
    s->onSkillLine(7);
    EXPECT_EQ(s->selectedSkill(), 0);
}

// ---------------------------------------------------------------- race, name, sex

TEST_F(RulesTest, ChoosingARaceStartsTheCharacterAfresh) {
    // Gives the fields that a race change resets values unlike those of a new character, so a
    // field that is not reset shows up in the checks.
    const auto worn = [](Attributes& base) {
        for (int32_t i = 0; i < Stats::count; ++i) base.stats[i] = 9;
        base.traits[Traits::age] = 30;
        base.traits[Traits::sex] = 1;
        base.traits[Traits::statsAvailable] = 0;
        base.traits[Traits::tagsAvailable] = 0;
        base.skills.tags[Skills::sneak] = 1;
        base.oTraits[OTraits::indexOf(String("bruiser"))] = 1;
        base.perks[Perks::awareness] = 1;
    };
    const auto boosted = [](Attributes& modifiers) { modifiers.stats[Stats::luck] = 3; };
    // Cancelled: nothing changes.
    WCharacter* s = open(creation, worn, boosted);
    ASSERT_NE(s, nullptr);
    // A copy, not a reference, because it has to keep the state from before the choice for the
    // comparisons below.
    const Attributes before = s->attributeSet().base;
    // The empty key matches no race in the list, so the picker is cancelled.
    answerPicker("");
    s->onRace();
    app->script.clear();
    ASSERT_EQ(pickers.size(), 1u);
    EXPECT_EQ(pickers[0], (std::vector<std::string>{"ZEM", "Skarn", "Tribal"}));
    EXPECT_EQ(rules_test::image(s->attributeSet().base), rules_test::image(before));
    EXPECT_EQ(stdString(s->raceName()), "ZEM");

    // The player is asked before the choices go; No keeps them.
    for (int32_t answer : {2, 1}) {
        // No (2) is tried before Yes (1): refusing must leave the base equal to the copy taken
        // before, and accepting changes it for good.
        SCOPED_TRACE(answer);
        std::vector<std::string> asked;
        answerPicker("Tribal");
        // Queued after the picker's answer, because the question appears only once a race has been
        // picked.
        app->then([&, answer] {
            if (auto* box = dynamic_cast<WZEMMessageBox*>(manager->currentModal())) {
                asked.push_back(boxText(box));
                box->close(answer);
            }
        });
        s->onRace();
        app->script.clear();
        EXPECT_EQ(asked, std::vector<std::string>{guiText("char_racereset")});
        if (answer == 2) {
            EXPECT_EQ(rules_test::image(s->attributeSet().base), rules_test::image(before));
            EXPECT_EQ(stdString(s->raceName()), "ZEM");
        }
    }
    const Attributes& base = s->attributeSet().base;
    EXPECT_EQ(stdString(s->raceName()), "Tribal");
    EXPECT_EQ(base.traits[Traits::race], gameData.getRaceIndex(String("Tribal")));
    // The Tribal character is expected to start with the same seven values as a ZEM.
    for (int32_t i = 0; i < Stats::count; ++i) EXPECT_EQ(base.stats[i], zemStart()[i]) << i;
    EXPECT_EQ(base.traits[Traits::age], 19);
    EXPECT_EQ(base.traits[Traits::sex], 0);
    // The pools of a new character: 5 statistic points, 3 tags and 2 trait picks, whatever had
    // been used up before.
    EXPECT_EQ(base.traits[Traits::statsAvailable], 5);
    EXPECT_EQ(base.traits[Traits::tagsAvailable], 3);
    EXPECT_EQ(base.skills.tags[Skills::sneak], 0);
    EXPECT_EQ(base.oTraits.picksLeft(), 2);
    EXPECT_EQ(base.perks[Perks::awareness], 0);
    // The boost of 3 to luck was put into the modifiers, so this shows that the reset covers them
    // as well as the base.
    EXPECT_EQ(rules_test::image(s->attributeSet().modifiers), rules_test::image(Attributes()));

    // A character with nothing chosen changes race without a question.
    pickers.clear();
    answerPicker("ZEM");
    EXPECT_TRUE(boxesOf([&] { s->onRace(); }).empty());
    EXPECT_EQ(pickers.size(), 1u);
    EXPECT_EQ(stdString(s->raceName()), "ZEM");
}

// The character made is the character played: a Skarn made from a ZEM
// start character, accepted, handed to the campaign and placed again as a
// mission places its squad, keeps the sheet's race, every statistics block
// and the hit points the sheet showed, at full health.
TEST_F(RulesTest, TheCreatedSkarnsSheetIsTheCharacterInPlay) {
    // The rules tests' Skarn row is broken on purpose: here a sound one,
    // unlike ZEM's in every row.
    const int32_t skarn = gameData.getRaceIndex(String("Skarn"));
    ASSERT_GE(skarn, 0);
    // The table is only grown when it is too short, so the rows of the other races keep their
    // places.
    if (gameData.baseStats.size() <= size_t(skarn)) gameData.baseStats.resize(size_t(skarn) + 1);
    gameData.baseStats[size_t(skarn)] = {Stats{}, Stats{}, Stats{}};
    for (int32_t i = 0; i < Stats::count; ++i) {
        gameData.baseStats[size_t(skarn)][0][i] = 2;
        // Gives 3 4 5 3 4 5 3 for the seven statistics, each different from ZEM's start, so values
        // left over from the first race cannot pass for Skarn ones.
        gameData.baseStats[size_t(skarn)][1][i] = 3 + i % 3;
        gameData.baseStats[size_t(skarn)][2][i] = 12;
    }
    WCharacter* s = open(creation);
    ASSERT_NE(s, nullptr);
    answerPicker("Skarn");
    s->onRace();
    app->script.clear();
    ASSERT_EQ(stdString(s->raceName()), "Skarn");
    // Every point spent, as Done asks.
    EXPECT_TRUE(boxesOf([&] {
                    // The five points alternate between the first two statistics, 3 for one and 2
                    // for the other. From 3 and 4 both reach 6, well below the maximum of 12, so
                    // no refusal interferes.
                    for (int32_t i = 0; i < 5; ++i) s->changeStat(String(Stats::names[i % 2]), 1);
                    for (int32_t i = 0; i < 3; ++i) s->onTagSkill(String(Skills::names[i]));
                }).empty());
    EXPECT_EQ(s->attributeSet().base.traits[Traits::statsAvailable], 0);
    EXPECT_EQ(s->attributeSet().base.traits[Traits::tagsAvailable], 0);
    EXPECT_TRUE(boxesOf([&] { s->onDone(); }).empty());
    ASSERT_EQ(s->closeCode(), closeOk);
    // Both copies are taken before the host closes, because the comparisons below are made after
    // the screen has gone.
    const AttributeSet sheet = s->attributeSet();
    const ActorStatus shown = s->statusCopy();
    host->close(closeCancel);
    EXPECT_EQ(shown.hitPoints, sheet.current.derived[Derived::maxHitPoints]) << "the sheet showed a hurt character";

    campaign.storeEntity(actor->selfHandle);
    ASSERT_EQ(campaign.carriedEntities.size(), 1u);
    WarningCapture quiet;
    // Reading has to start at the beginning of the stored data, wherever writing it left the
    // position.
    campaign.carriedEntities[0]->seek(0);
    // Attached as shared, since the campaign's own pointer still holds this stream.
    BIStream in(campaign.carriedEntities[0].get(), Stream::Attach::share);
    EntityHandle h = EntityRegistry::createFromStream(in);
    auto* played = dynamic_cast<Actor*>(h.getEntity());
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(stdString(played->raceName()), "Skarn");
    EXPECT_EQ(rules_test::image(played->attributes.base), rules_test::image(sheet.base));
    EXPECT_EQ(rules_test::image(played->attributes.derivedBase), rules_test::image(sheet.derivedBase));
    EXPECT_EQ(rules_test::image(played->attributes.current), rules_test::image(sheet.current));
    EXPECT_EQ(played->hitPoints(), shown.hitPoints);
    EXPECT_EQ(played->hitPoints(), played->attributes.current.derived[Derived::maxHitPoints]);
    // The actor read from the stream is a second entity beside the one the screen edited, so the
    // test removes it itself.
    played->destroy();
}

TEST_F(RulesTest, TheNameReachesTheActorOnlyWhenConfirmed) {
    // The actor's displayName is the key startRex. With this text the screen shows Rex, so the
    // test can tell the shown name from the key.
    language.characterText.insert(String("name_startRex"), String("Rex"));
    WCharacter* s = open(creation);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(stdString(s->nameButton()->caption()), "Rex");
    // Escape cancels, Return confirms, each at the first press while the
    // entry has the focus: the keys reach the box through its entry.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        std::string prompt;
        bool typing = false;
        // The locals are captured by reference, which works because onName returns only after the
        // dialog has ended, while they still exist.
        app->then([&, confirm] {
            auto* box = dynamic_cast<WNameBox*>(manager->currentModal());
            if (!box) return;
            prompt = stdString(box->entryBox()->getText());
            typing = box->entryBox()->isEditing();
            box->entryBox()->setText(String("Vera"));
            postKeyPress(confirm ? key::ret : key::escape);
            postKeyRelease(confirm ? key::ret : key::escape);
        });
        // Frames later the box is gone: a box still open when the script
        // runs out would close only by the script's end.
        bool stillOpen = false;
        app->idle(2);
        app->then([&] { stillOpen = dynamic_cast<WNameBox*>(manager->currentModal()) != nullptr; });
        s->onName();
        app->script.clear();
        // The box offers the shown name, not its key.
        EXPECT_EQ(prompt, "Rex");
        EXPECT_TRUE(typing);
        EXPECT_FALSE(stillOpen);
        // Escape comes first in the loop, so the actor still has its key then; after Return it
        // holds the typed name.
        EXPECT_EQ(stdString(actor->displayName), confirm ? "Vera" : "startRex");
    }
    EXPECT_EQ(stdString(s->nameButton()->caption()), "Vera");
}

// The creation screen answers the keys as a box: Escape cancels it, Enter
// is Done, refused while points are left, accepted once they are spent.
TEST_F(RulesTest, TheCreationScreenAnswersEnterAndEscape) {
    struct Case {
        const char* name;
        uint8_t key;
        int32_t statsLeft;
        int32_t code;          // the screen's close code; -1: still open
        const char* refusal;   // the box's text key, or none
    };
    const Case cases[] = {
        {"Escape", key::escape, 0, closeCancel, ""},
        {"Enter", key::ret, 0, closeOk, ""},
        {"Enter with points left", key::ret, 2, -1, "char_statsused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WCharacter* s = open(creation, [&](Attributes& base) {
            // The tags are set to zero in each case, so only leftover statistic points can cause a
            // refusal.
            base.traits[Traits::statsAvailable] = c.statsLeft;
            base.traits[Traits::tagsAvailable] = 0;
        });
        ASSERT_NE(s, nullptr);
        std::vector<std::string> told;
        bool stillOpen = false;
        app->then([&] {
            postKeyPress(c.key);
            postKeyRelease(c.key);
        });
        // Leaves frames for the posted key to be handled before the next step looks for a message
        // box.
        app->idle(2);
        app->then([&] {
            if (auto* box = dynamic_cast<WZEMMessageBox*>(manager->currentModal())) {
                told.push_back(boxText(box));
                box->close(closeOk);
            }
        });
        app->idle(1);
        // Looked at only after the message box has been closed, so the current modal window can be
        // the screen itself again.
        app->then([&] { stillOpen = manager->currentModal() == s; });
        const int32_t code = s->doModal();
        app->script.clear();
        EXPECT_EQ(told, c.refusal[0] ? std::vector<std::string>{guiText(c.refusal)} : std::vector<std::string>{});
        EXPECT_EQ(stillOpen, c.code < 0);
        // When the screen stayed open, the result comes from the end of the script and not from a
        // key, so it is compared only in the cases that expect a close.
        if (c.code >= 0) EXPECT_EQ(code, c.code);
    }
}

// A name of nothing, or of blanks only, is refused with the reason and the
// name before it stays.
TEST_F(RulesTest, ABlankNameIsRefusedWithItsReason) {
    WCharacter* s = open(creation);
    ASSERT_NE(s, nullptr);
    for (const char* typed : {"", "   ", " \t "}) {
        SCOPED_TRACE(std::string("\"") + typed + "\"");
        std::vector<std::string> told;
        app->then([&, typed] {
            auto* box = dynamic_cast<WNameBox*>(manager->currentModal());
            if (!box) return;
            box->entryBox()->setText(String(typed));
            postKeyPress(key::ret);
            postKeyRelease(key::ret);
        });
        app->then([&] {
            if (auto* box = dynamic_cast<WZEMMessageBox*>(manager->currentModal())) {
                told.push_back(boxText(box));
                box->close(closeOk);
            }
        });
        // Leaves frames after the refusal has been answered before the script runs out.
        app->idle(3);
        s->onName();
        app->script.clear();
        EXPECT_EQ(told, std::vector<std::string>{guiText("char_noname")});
        EXPECT_EQ(stdString(actor->displayName), "startRex");
    }
}

// The description pane keeps the character's text and portrait after the
// sex changes and after a rename; its name line shows the typed name.
TEST_F(RulesTest, TheDescriptionPaneKeepsTheCharactersTextAfterASexChangeAndARename) {
    language.characterText.insert(String("name_startRex"), String("Rex"));
    language.characterText.insert(String("desc_startRex"), String("A scout of the wastes."));
    WCharacter* s = open(creation);
    ASSERT_NE(s, nullptr);
    WVizDesc* pane = s->descriptionPane();
    ASSERT_NE(pane, nullptr);
    const auto expectCharacter = [&](const char* name) {
        EXPECT_EQ(stdString(pane->nameLine()->text()), name);
        EXPECT_EQ(stdString(pane->descriptionText()), "A scout of the wastes.");
        EXPECT_EQ(stdString(pane->pictureName()), "gui/char/startRex");
    };
    // Puts another description into the pane first, so the sex change has to bring the character's
    // text back rather than merely leave it alone.
    s->describe(String("strength"));
    s->onSex();
    expectCharacter("Rex");
    app->then([&] {
        auto* box = dynamic_cast<WNameBox*>(manager->currentModal());
        if (!box) return;
        box->entryBox()->setText(String("Vera"));
        postKeyPress(key::ret);
        postKeyRelease(key::ret);
    });
    app->idle(3);
    s->onName();
    app->script.clear();
    ASSERT_EQ(stdString(actor->displayName), "Vera");
    // Only the name line follows the new name; the description and the picture still belong to
    // startRex, although the actor's displayName is now Vera.
    expectCharacter("Vera");
    s->describe(String("strength"));
    s->onSex();
    expectCharacter("Vera");
}

TEST_F(RulesTest, SexTogglesInCreationOnly) {
    WCharacter* s = open(creation);
    ASSERT_NE(s, nullptr);
    std::vector<int32_t> seen;
    for (int32_t i = 0; i < 3; ++i) {
        s->onSex();
        seen.push_back(s->attributeSet().base.traits[Traits::sex]);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 0, 1}));
    host->close(closeCancel);
    s = open(review);
    s->onSex();
    EXPECT_EQ(s->attributeSet().base.traits[Traits::sex], 0);
}

// ---------------------------------------------------------------- perks and levels

TEST_F(RulesTest, OwedPerksAreOfferedOneByOne) {
    // Builds a change for open(): enough experience for level 3, 8 in each statistic and n perks
    // owed.
    const auto owed = [](int32_t n) {
        return [n](Attributes& base) {
            base.traits[Traits::experience] = Traits::experienceForLevel(3);
            for (int32_t i = 0; i < Stats::count; ++i) base.stats[i] = 8;
            base.traits[Traits::perksToTake] = n;
        };
    };
    // Two owed: two pickers, each perk in the base at once.
    answerPicker("awareness");
    answerPicker("toughness");
    WCharacter* s = open(creation, owed(2));
    app->script.clear();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(pickers.size(), 2u);
    EXPECT_NE(std::find(pickers[0].begin(), pickers[0].end(), "awareness"), pickers[0].end());
    // A perk of one rank is not offered again.
    EXPECT_EQ(std::find(pickers[1].begin(), pickers[1].end(), "awareness"), pickers[1].end());
    EXPECT_EQ(s->attributeSet().base.perks[Perks::awareness], 1);
    EXPECT_EQ(s->attributeSet().base.perks[Perks::toughness], 1);
    EXPECT_EQ(s->attributeSet().base.traits[Traits::perksToTake], 0);
    EXPECT_FALSE(s->perksPostponed());
    host->close(closeCancel);

    // Cancelled: postponed, and the perks button shows until they are taken.
    pickers.clear();
    answerPicker("");
    s = open(creation, owed(1));
    app->script.clear();
    ASSERT_EQ(pickers.size(), 1u);
    EXPECT_TRUE(s->perksPostponed());
    EXPECT_TRUE(s->perksButton()->isVisible());
    answerPicker("awareness");
    // The postponed perk is offered again by a direct call, and taking it hides the button.
    EXPECT_TRUE(s->grantPerks());
    app->script.clear();
    EXPECT_FALSE(s->perksButton()->isVisible());
    host->close(closeCancel);

    // Available only through a temporary effect: no picker opens.
    pickers.clear();
    // If a picker opened against expectation, this step would record and cancel it, so the check
    // for an empty list below would catch it.
    answerPicker("");
    s = open(
        creation,
        [&](Attributes& base) {
            owed(1)(base);
            base.stats[Stats::perception] = 1;
            // Every perk but awareness is filled to its highest rank, so none of them can be a
            // reason for a picker. The lower bound of 0 covers rows whose rank count is negative.
            for (int32_t p = 0; p < Perks::count; ++p)
                if (p != Perks::awareness) base.perks[p] = std::max(Perks::row(p)->ranks, 0);
        },
        [](Attributes& modifiers) { modifiers.stats[Stats::perception] = 9; });
    app->script.clear();
    ASSERT_NE(s, nullptr);
    // Shows that the modified perception of the current block would allow the perk. That no picker
    // opens means the offer goes by the values without temporary effects.
    EXPECT_TRUE(s->attributeSet().current.canTakePerk(Perks::awareness, 3));
    EXPECT_TRUE(pickers.empty());
    EXPECT_FALSE(s->perksPostponed());
}

TEST_F(RulesTest, LevelButtonsAddAndTakeBackALevel) {
    WCharacter* s = open(review | unrestricted, [](Attributes& base) {
        // Ten points above the threshold of level 2, so the check after the level up can tell a
        // jump to the exact threshold of level 3 from an added amount.
        base.traits[Traits::experience] = Traits::experienceForLevel(2) + 10;
        for (int32_t i = 0; i < Stats::count; ++i) base.stats[i] = 8;
    });
    ASSERT_NE(s, nullptr);
    const Attributes loaded = s->attributeSet().base;
    // A new level may owe a perk: cancelled, it is postponed.
    answerPicker("");
    s->onLevelUp();
    app->script.clear();
    const Attributes& base = s->attributeSet().base;
    EXPECT_EQ(base.traits[Traits::experience], Traits::experienceForLevel(3));
    EXPECT_EQ(Traits::levelForExperience(base.traits[Traits::experience]), 3);
    EXPECT_FALSE(base.goneUpLevel);
    // Going up adds one block to the undo list and going down takes one off, so the list holds 2
    // here and 1 after onLevelDown.
    EXPECT_EQ(s->undoList().size(), 2u);
    EXPECT_EQ(rules_test::image(s->snapshot()), rules_test::image(loaded));

    s->onLevelDown();
    EXPECT_EQ(rules_test::image(s->attributeSet().base), rules_test::image(loaded));
    EXPECT_EQ(s->undoList().size(), 1u);
    // One block left: the race starts again with the seven statistics kept.
    s->attributeSet().base.stats[Stats::luck] = 4;
    s->attributeSet().base.traits[Traits::age] = 30;
    s->onLevelDown();
    EXPECT_EQ(s->attributeSet().base.stats[Stats::luck], 4);
    EXPECT_EQ(s->attributeSet().base.stats[Stats::strength], 8);
    EXPECT_EQ(s->attributeSet().base.traits[Traits::age], 19);
    EXPECT_EQ(s->attributeSet().base.traits[Traits::experience], 0);
}

// ---------------------------------------------------------------- validation

TEST_F(RulesTest, ACreationIsAcceptedWithEveryPointSpent) {
    struct Case {
        const char* name;
        int32_t mode;
        int32_t tags, stats;
        std::vector<std::string> boxes;
        // 0 stands for a screen that Done did not accept.
        int32_t closeCode;
    };
    // With both pools left only the tag message appears, so tags are checked first and the first
    // refusal ends the check. Unrestricted, points left over do not matter.
    const std::vector<Case> cases = {
        {"a tag left", creation, 1, 0, {"char_tagsused"}, 0},
        {"a statistic point left", creation, 0, 2, {"char_statsused"}, 0},
        {"both left", creation, 2, 2, {"char_tagsused"}, 0},
        {"all spent", creation, 0, 0, {}, closeOk},
        {"unrestricted", creation | unrestricted, 3, 5, {}, closeOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WCharacter* s = open(c.mode, [&](Attributes& base) {
            base.traits[Traits::tagsAvailable] = c.tags;
            base.traits[Traits::statsAvailable] = c.stats;
        });
        ASSERT_NE(s, nullptr);
        std::vector<std::string> expected;
        for (const std::string& key : c.boxes) expected.push_back(guiText(key.c_str()));
        EXPECT_EQ(boxesOf([&] { s->onDone(); }), expected);
        EXPECT_EQ(s->closeCode(), c.closeCode);
        host->close(closeCancel);
    }
}

// ---------------------------------------------------------------- presses

// Every creation control answers a press of the mouse as its operation
// says: the picture buttons post button presses, the boxes and lines
// window events, and each must reach the rule behind it.
TEST_F(RulesTest, EveryCreationControlWorksByAPress) {
    WCharacter* s = open(creation);
    ASSERT_NE(s, nullptr);
    const Attributes& base = s->attributeSet().base;
    // The click is taken in the first frame; the answers of the dialogs it
    // opens follow.
    const auto press = [&](WWindow* w, const std::function<void()>& answers = {}) {
        // A failed ASSERT leaves only this lambda, not the test, so the checks after a press still
        // run.
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible());
        click(w);
        app->idle(1);
        // Queued after the first idle frame, so the answers run once the click has been taken and
        // its dialog is up.
        if (answers) answers();
        app->idle(2);
        app->runScript();
    };
    const int32_t strength = base.stats[Stats::strength];
    press(s->statRow(Stats::strength).plus);
    EXPECT_EQ(base.stats[Stats::strength], strength + 1);
    EXPECT_EQ(base.traits[Traits::statsAvailable], 4);
    EXPECT_EQ(s->pointsSpinner()->value(), 4);
    press(s->statRow(Stats::strength).minus);
    press(s->statRow(Stats::strength).minus);
    // The pool starts at 5: the plus takes it to 4, and the two presses of minus bring it to 6,
    // with strength one below its start.
    EXPECT_EQ(base.stats[Stats::strength], strength - 1);
    EXPECT_EQ(base.traits[Traits::statsAvailable], 6);

    press(s->skillRow(Skills::sneak).tag);
    EXPECT_EQ(base.skills.tags[Skills::sneak], 1);
    EXPECT_TRUE(s->skillRow(Skills::sneak).tag->isChecked());
    // In creation the counter shows the tags left, 3 less the one just used; in review the same
    // counter shows skill points.
    EXPECT_EQ(s->skillCounter()->value(), 2);

    press(s->traitRow(1).box);
    // The id of the check box is the index of its trait, which need not be the number of the row.
    EXPECT_EQ(base.oTraits[s->traitRow(1).box->id], 1);
    EXPECT_EQ(base.oTraits.picksLeft(), 1);

    const int32_t age = base.traits[Traits::age];
    press(s->agePlus());
    press(s->agePlus());
    press(s->ageMinus());
    EXPECT_EQ(base.traits[Traits::age], age + 1);
    press(s->sexButton());
    EXPECT_EQ(base.traits[Traits::sex], 1);

    press(s->nameButton(), [&] {
        app->then([&] {
            if (auto* box = dynamic_cast<WNameBox*>(manager->currentModal())) {
                box->entryBox()->setText(String("Vera"));
                box->onDone();
            }
        });
    });
    EXPECT_EQ(stdString(actor->displayName), "Vera");

    // The race asks before it throws the choices away.
    boxes.clear();
    // The picker's answer is queued first and the box's second, in the order in which the two
    // dialogs appear.
    press(s->raceButton(), [&] {
        answerPicker("Tribal");
        answerBox();
    });
    EXPECT_EQ(pickers.size(), 1u);
    EXPECT_EQ(boxes, std::vector<std::string>{guiText("char_racereset")});
    EXPECT_EQ(stdString(s->raceName()), "Tribal");
    EXPECT_EQ(base.skills.tags[Skills::sneak], 0);
}

}  // namespace
