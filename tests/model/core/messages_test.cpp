// Action results and combat messages phrased from the reason and combat
// tables of a locale written by the tests, shown through a recording
// handler for the entities of a squad-mode player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/text/language.h"
#include "model/core/action_result.h"
#include "model/core/game_data.h"
#include "model/core/messages.h"
#include "model/script/script_window.h"
#include "tests/model/world/world_test_kit.h"
#include "support/locale_fixture.h"
#include "support/warning_capture.h"

namespace {

using locale_fixture::Entries;
using world_test::make;
using world_test::RecordingHandler;
using world_test::TestActor;
using world_test::TestEntity;

// Drives action results, reported reasons, refused attacks and combat messages and compares the
// strings they leave in the recording handler. SetUp writes the text tables, loads them into the
// global language and creates a hero and a rat, both with player index 1. Log lines and notices
// land in handler.calls in the order they are made, while an entity's own complaints land in
// handler.texts. What gets shown also depends on the message filter, the player's mode and the
// current ScriptWindow, so the tests set these before they post. Several tests reuse one message
// or result object, and later steps rely on the fields left from earlier ones.
constexpr const char* white = " 4294967295";

// An actor whose sex and animation the test sets.
class Creature : public TestActor {
public:
    bool isMale() override { return male; }
    String currentAnimation() override { return animation; }
    bool male = false;
    String animation;
};

// The 18 pronoun texts: "he", "she" and "it" sets, each form its own word.
Entries pronounEntries(const std::string& mark = "") {
    Entries e;
    const char* sets[3][2] = {{"Male", "he"}, {"Female", "she"}, {"Thing", "it"}};
    // Key and text come from the same pair, so an expected line tells which set and form was
    // picked: Male with Him gives the key CombatSexMaleHim and the text he.Him. The mark goes on
    // the text alone; with mark 2 the same key reads he.Him2, which tells a reloaded table from
    // the old one.
    for (auto& [set, word] : sets) {
        for (const char* form : {"He", "Him", "Himself", "His", "Other1", "Other2"})
            e.emplace_back(std::string("CombatSex") + set + form, std::string(word) + "." + form + mark);
    }
    return e;
}

// The mark reaches only the pronouns; the phrases stay the same in every table, so a difference
// after a reload can only come from a pronoun.
Entries combatEntries(const std::string& mark = "") {
    Entries e = pronounEntries(mark);
    // Variant phrases carry their own number (H1 to H4, M1 to M3) so a test can see which one was
    // chosen, and the _Size entry must match the number of variants. Location and extra-effect
    // keys put a plain 0 before the number rather than padding it: location 3 is Critter03 and
    // location 10 is Critter010.
    const Entries phrases = {
        {"CombatHitTargetLocation_Size", "4"},
        {"CombatHitTargetLocation_1", "H1 <attacker> hits <target> for <amount_string> in <location_string>"},
        {"CombatHitTargetLocation_2", "H2 <attacker> hits <target> for <amount_string> in <location_string>"},
        {"CombatHitTargetLocation_3", "H3 <attacker> hits <target> for <amount_string> in <location_string>"},
        {"CombatHitTargetLocation_4", "H4 <attacker> hits <target> for <amount_string> in <location_string>"},
        {"CombatHitTarget", "<attacker> hits <target> for <amount_string>"},
        {"CombatAmountNoDamage", "no damage"},
        {"CombatAmountSingleDamage", "1 point"},
        {"CombatAmountMultipleDamage", "<amount> points"},
        {"CombatLocationCritter03", "<sex1_his> leg"},
        {"CombatLocationCritter010", "the tail"},
        {"CombatMissTarget_Size", "3"},
        {"CombatMissTarget_1", "M1 <attacker> misses <target>"},
        {"CombatMissTarget_2", "M2 <attacker> misses <target>"},
        {"CombatMissTarget_3", "M3 <attacker> misses <target>"},
        {"CombatMiss", "<attacker> shoots at nothing"},
        {"CombatHitSelfLocation", "<attacker> hurts <sex1_himself> in <location_string>"},
        {"CombatLocationHumanoid03", "the arm"},
        {"CombatCriticalMissSelf", "<attacker> fumbles <critical_string>"},
        {"CriticalMissFumble", "badly"},
        {"CombatCriticalHitTarget", "<attacker> crits <target>: <critical_string>"},
        {"CriticalHitMultiple", ", "},
        {"CriticalHitBypassArmour", "bypass"},
        {"CriticalHitKnockOver", "knock"},
        {"CriticalHitMegaDamage", "mega"},
        {"ExtraCritter03", "<person> bleeds"},
        {"ExtraCritter09", "<person> loses <amount_string>"},
        {"ExtraCritterDeathMelt", "<person> melts"},
    };
    e.insert(e.end(), phrases.begin(), phrases.end());
    return e;
}

// A log_ text feeds the log line and the ent_ text of the same key feeds the notice over the
// entity. count, half and where have no ent_ partner, so they are expected to give a log line
// alone. Of the ten refusal keys only three have texts here, and the last test counts on exactly
// that gap.
const Entries reasonEntries = {
    {"log_doesNothing", "<user> does nothing."}, {"ent_doesNothing", "Nothing happens."},
    {"log_badItem", "bad item"},                 {"ent_badItem", "not with that"},
    {"log_badAP", "too tired"},                  {"ent_badAP", "tired"},
    {"log_brokenItem", "<thing> is broken."},    {"ent_brokenItem", "Broken!"},
    {"log_count", "<amount> left"},              {"log_half", "a < b"},
    {"log_where", "hit in <location_string>"},   {"CombatFailIsBlocked", "blocked"},
    {"CombatFailBadAmmo", "no ammo"},            {"CombatTooInjured", "<sex1_he> is hurt"},
};

class MessagesTest : public world_test::WorldTest {
protected:
    void SetUp() override {
        // gameData outlives the test, so its type list is kept here and put back in TearDown.
        types_ = gameData.physicalTypes;
        // The race trait indexes this list: the rat's race 1 selects Critter, hence keys such as
        // CombatLocationCritter03, while the hero's lines use the Humanoid keys. Swapping the two
        // names would change every location text.
        gameData.physicalTypes = {String("Humanoid"), String("Critter")};
        world.handler = &handler;
        world.player(1)->setSquadMode();
        // The files must exist before language.load reads them; writing tables later in a test
        // changes nothing until they are loaded again.
        writeTables(combatEntries());
        language.load(String("locale"));
        hero = make<Creature>("Hero");
        hero->playerIndex = 1;
        hero->male = true;
        // The rat's male flag stays false, and the expected texts give it the "it" set. Its shown
        // name, the rat, comes from name_Rat in the characters table, whereas the hero has no
        // entry there and appears as Hero.
        rat = make<Creature>("Rat");
        rat->attributes.traits[Traits::race] = 1;
        rat->playerIndex = 1;
    }
    void TearDown() override {
        gameData.physicalTypes = types_;
        language = Language();
        // The handler is a member of this fixture, so the world must let go of it before the
        // fixture is destroyed.
        world.handler = nullptr;
    }
    void writeTables(const Entries& combat) {
        locale_fixture::writeLocale(kit.data, {{"game/combat.txt", combat},
                                               {"game/reason.txt", reasonEntries},
                                               {"game/characters.txt", {{"name_Rat", "the rat"}}},
                                               {"game/items.txt", {{"name_Knife", "a knife"}}}});
    }
    static std::string h(const Entity* e) { return RecordingHandler::h(EntityHandle(e)); }
    std::vector<std::string> logLines() const {
        std::vector<std::string> out;
        // rfind with position 0 is a starts-with test. Notices are dropped here, so tests that
        // care about them compare handler.calls directly.
        for (const std::string& c : handler.calls)
            if (c.rfind("logMessage ", 0) == 0 || c.rfind("logEntityMessage ", 0) == 0) out.push_back(c);
        return out;
    }
    // Posts the message and answers the log lines it gave.
    std::vector<std::string> post(CombatMessage& m) {
        // Clearing first means the answer holds only this post's lines. handler.texts is left
        // alone, so a test that compares complaints as a whole has to clear it itself. The message
        // is taken by reference because posting can change it, as the extraDead flag shows.
        handler.calls.clear();
        m.post();
        return logLines();
    }
    CombatMessage attack(Entity* from, Entity* to) {
        CombatMessage m;
        m.attacker = EntityHandle(from);
        // A null target becomes an empty handle, which is how the tests express a shot at nothing.
        m.target = to ? EntityHandle(to) : EntityHandle();
        return m;
    }

    RecordingHandler handler;
    Creature* hero = nullptr;
    Creature* rat = nullptr;

private:
    std::vector<String> types_;
};

// ---- Action results ----

TEST_F(MessagesTest, ResultsShowTheTextsTheirKeyOrFirstReasonBitSelects) {
    TestEntity* knife = make<TestEntity>("Knife");
    TestEntity* rock = make<TestEntity>("Rock");
    // The log text of a failed result gets the user's name in front and a capital first letter:
    // "bad item" becomes "Hero: Bad item". A text that names the user through its own token gets
    // no prefix. With flags 0 and a key, the text is a remark and stays unchanged, as in "0 left".
    // A lone "<" as in "a < b" does not count as an unfilled token.
    struct Case {
        const char* name;
        uint32_t flags;
        const char* key;
        int32_t amount;
        Entity* thing;
        std::vector<std::string> calls;  // {log line, notice}
    } cases[] = {
        {"default", ActionResult::doesNothing, "", -1, nullptr, {"Hero does nothing.", "Nothing happens."}},
        {"first bit wins", 0x8 | 0x4, "", -1, nullptr, {"Hero: Bad item", "not with that"}},
        {"explicit key", 1, "brokenItem", -1, knife, {"Hero: A knife is broken.", "Broken!"}},
        {"no key", 1, "", -1, nullptr, {}},
        {"success", 0, "", -1, nullptr, {}},
        {"amount 0", 1, "count", 0, nullptr, {"Hero: 0 left"}},
        {"a remark reads as it is", 0, "count", 0, nullptr, {"0 left"}},
        {"half a token", 1, "half", -1, nullptr, {"Hero: A < b"}},
        {"item without name", 1, "brokenItem", -1, rock, {"Hero: [Rock] is broken.", "Broken!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler.calls.clear();
        ActionResult r;
        r.flags = c.flags;
        r.reasonKey = ReasonKey::unlisted(c.key);
        r.amount = c.amount;
        if (c.thing) r.thing = EntityHandle(c.thing);
        r.report(EntityHandle(hero));
        // report is called with the user as its argument and also stores it in the result, which
        // started without one.
        EXPECT_EQ(r.user, EntityHandle(hero));
        std::vector<std::string> expect;
        // The log line comes before the notice, and only the log line has the extra 0 field. An
        // empty calls list therefore means that nothing at all may be recorded.
        if (c.calls.size() > 0) expect.push_back("logEntityMessage " + h(hero) + " " + c.calls[0] + " 0" + white);
        if (c.calls.size() > 1) expect.push_back("entityNotice " + h(hero) + " " + c.calls[1] + white);
        EXPECT_EQ(handler.calls, expect);
    }
    // The nameless item complained through its own say.
    EXPECT_NE(std::find(handler.texts.begin(), handler.texts.end(),
                        h(rock) + " Entity: Rock: No localised name found."),
              handler.texts.end());
}

TEST_F(MessagesTest, AnUnfilledTokenEmptiesTheTextAndTheUserComplains) {
    ActionResult r;
    r.flags = 1;
    r.reasonKey = ReasonKey::unlisted("count");
    r.report(EntityHandle(hero));
    // No amount was set, so "<amount> left" cannot be completed. The whole line is dropped instead
    // of being shown with a raw token, and the complaint appears among the texts.
    EXPECT_TRUE(handler.calls.empty());
    ASSERT_FALSE(handler.texts.empty());
    EXPECT_EQ(handler.texts.back(), h(hero) + " Entity: Hero: Error, didnt replace tokens in string.");

    // A location fills its phrase with the thing's pronouns.
    r.reasonKey = ReasonKey::unlisted("where");
    // flags is still 1 from above. Location 3 on a Critter looks up "<sex1_his> leg", whose
    // pronoun then resolves to the rat and not to the reporting hero, giving it.His leg.
    r.thing = EntityHandle(rat);
    r.location = 3;
    r.report(EntityHandle(hero));
    EXPECT_EQ(handler.calls, std::vector<std::string>{"logEntityMessage " + h(hero) + " Hero: Hit in it.His leg 0" + white});
}

TEST_F(MessagesTest, OnlyASquadModePlayersEntitiesAreExplainedWithinTheFilter) {
    for (int32_t mode : {Player::Disabled, Player::ControllerMode}) {
        // calls is not cleared between the two modes, because neither may add anything to it.
        world.player(1)->mode = mode;
        reportFailure(EntityHandle(hero), "badAP");
        EXPECT_TRUE(handler.calls.empty()) << mode;
    }
    world.player(1)->setSquadMode();
    // The filter governs the log line only: at 0 the notice "tired" still appears, and at 1 both
    // are recorded.
    options.game.messageFilter = 0;
    reportReason(EntityHandle(hero), "badAP");
    EXPECT_EQ(handler.calls, std::vector<std::string>{"entityNotice " + h(hero) + " tired" + white});
    options.game.messageFilter = 1;
    handler.calls.clear();
    reportReason(EntityHandle(hero), "badAP");
    EXPECT_EQ(handler.calls.size(), 2u);
}

// With several players a result shows only on the program of the member's
// own player; a window that knows no player, or a side without an id (a
// single-player game's), shows every result.
TEST_F(MessagesTest, AResultShowsOnlyAtItsOwnPlayersWindow) {
    // Only localPlayerId matters here; the other overrides exist so that the struct can be
    // instantiated.
    struct Window : ScriptWindow {
        void setMode(int32_t) override {}
        void setSpeechText(const String&) override {}
        void setCamera(const Vec3&) override {}
        void startMovieTimer(uint32_t) override {}
        void closeWindow(int32_t) override {}
        uint32_t localPlayerId() const override { return local; }
        uint32_t local = 0;
    } window;
    ScriptWindow::current = &window;
    // At filter 1 a shown badAP gives a log line and a notice, which is where the count of 2 below
    // comes from.
    options.game.messageFilter = 1;
    struct Case {
        const char* what;
        uint32_t local, owner;
        bool shown;
    } cases[] = {
        {"the owner's program", 2, 2, true},
        {"the other player's program", 1, 2, false},
        {"a window without a player", 0, 2, true},
        {"a side without an id", 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.local = c.local;
        // The hero's playerIndex stays 1 throughout. What varies is the id stored in that player's
        // record, and it is this id that has to match the window's.
        world.player(1)->playerId = c.owner;
        handler.calls.clear();
        reportFailure(EntityHandle(hero), "badAP");
        EXPECT_EQ(handler.calls.size(), c.shown ? 2u : 0u);
        // A refused attack is such a result too.
        handler.calls.clear();
        AttackCheck check;
        check.failureBits = 0x8;
        CombatResultMessage(EntityHandle(hero), check).post();
        EXPECT_EQ(handler.calls.size(), c.shown ? 2u : 0u);
    }
    // A combat line is everyone's.
    window.local = 1;
    // These ids differ, a combination that hid the results in the loop above, yet the combat line
    // must still come through.
    world.player(1)->playerId = 2;
    handler.calls.clear();
    CombatMessage m = attack(hero, rat);
    m.rounds = 1;
    m.amount = 5;
    m.post();
    EXPECT_FALSE(handler.calls.empty());
    // window is a local of this test, so the global pointer has to be cleared before it goes out
    // of scope.
    ScriptWindow::current = nullptr;
}

TEST_F(MessagesTest, AReportedReasonCarriesItsThingAndAmountIntoTheText) {
    options.game.messageFilter = 1;
    reportReason(EntityHandle(hero), ReasonKey::unlisted("count"), EntityHandle(), 3);
    reportReason(EntityHandle(hero), ReasonKey::unlisted("brokenItem"), EntityHandle(rat));
    // Reported reasons read as remarks: "3 left" and "the rat is broken." have neither the hero's
    // name in front nor a raised first letter. The first gives no notice because count has no ent_
    // text.
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"logEntityMessage " + h(hero) + " 3 left 0" + white,
                                                       "logEntityMessage " + h(hero) + " the rat is broken. 0" + white,
                                                       "entityNotice " + h(hero) + " Broken!" + white}));
}

// ---- Combat messages ----

TEST_F(MessagesTest, HitsPickTheirVariantBySeverityAndMissesAtRandom) {
    // Amounts 0, 40 and 200 pick variants 1, 3 and 4. Location 0 means no location, so the phrase
    // without one is used. The amount text has three forms: none at 0, the singular at 1 and the
    // number above that.
    struct Case {
        int32_t amount;
        int32_t location;
        std::string line;
    } cases[] = {
        {40, 3, "H3 Hero hits the rat for 40 points in it.His leg"},
        {200, 10, "H4 Hero hits the rat for 200 points in the tail"},
        {0, 3, "H1 Hero hits the rat for no damage in it.His leg"},
        {1, 0, "Hero hits the rat for 1 point"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        CombatMessage m = attack(hero, rat);
        m.amount = c.amount;
        m.location = c.location;
        // The filter is set to 3 for the hit without damage and to 1 for the others. The loop
        // checks that the line appears at that setting, not that a lower one hides it.
        const int32_t level = c.amount > 0 ? 1 : 3;
        options.game.messageFilter = level;
        EXPECT_EQ(post(m), std::vector<std::string>{"logMessage " + c.line + " 0" + white});
    }
    // A miss is a level-1 line, as a hit is: hidden only below it; its
    // variant is trunc(u + 0.5) with u in [1, 3).
    for (uint32_t seed : {1u, 77u, 4242u, 99999u}) {
        SCOPED_TRACE(seed);
        world.randomState.setSeed(seed);
        // A second generator with the same seed predicts the variant and serves as the reference
        // for how far the world's generator may advance.
        Random copy(seed);
        // For u below 1.5 this gives 1, from 1.5 up to 2.5 it gives 2 and from 2.5 it gives 3, so
        // the middle variant covers half the range and the outer ones a quarter each.
        const int32_t n = int32_t(std::trunc(copy.uniform(1.0f, 3.0f) + 0.5f));
        CombatMessage m = attack(hero, rat);
        // Zero rounds is what makes the message a miss; the hits above leave the field at its
        // default.
        m.rounds = 0;
        options.game.messageFilter = 0;
        EXPECT_TRUE(post(m).empty());
        // The variant is drawn even when the filter hides the line. Otherwise a display option
        // would change every later roll of the world.
        EXPECT_EQ(world.randomState.seed(), copy.seed());
        // The hidden post has used up the draw, so the seed is set again to make the visible one
        // pick variant n.
        world.randomState.setSeed(seed);
        options.game.messageFilter = 1;
        EXPECT_EQ(post(m), std::vector<std::string>{"logMessage M" + std::to_string(n) + " Hero misses the rat 0" + white});
    }
    CombatMessage nowhere = attack(hero, nullptr);
    nowhere.rounds = 0;
    EXPECT_EQ(post(nowhere), std::vector<std::string>{std::string("logMessage Hero shoots at nothing 0") + white});
}

TEST_F(MessagesTest, CriticalPhrasesJoinTheirEffectsInOrder) {
    CombatMessage fumble = attack(hero, hero);
    fumble.rounds = 0;
    fumble.critical.fumbleEffects = 0x1;
    // A fumble is a level-1 line even with the filter at 1.
    EXPECT_EQ(post(fumble), std::vector<std::string>{std::string("logMessage Hero fumbles badly 0") + white});

    // On oneself: the "Self" keys and the attacker's physical type.
    CombatMessage self = attack(hero, hero);
    self.amount = 5;
    self.location = 3;
    EXPECT_EQ(post(self), std::vector<std::string>{std::string("logMessage Hero hurts he.Himself in the arm 0") + white});

    CombatMessage crit = attack(hero, rat);
    // Effects 0x1, 0x4 and 0x100 yield bypass, knock and mega in rising bit order, joined by the
    // CriticalHitMultiple text.
    crit.critical.hitEffects = 0x1 | 0x4 | 0x100;
    EXPECT_EQ(post(crit), std::vector<std::string>{"logMessage Hero crits the rat: bypass, knock, mega 0" + std::string(white)});

    // 0x8 has no text: the line keeps its token and the target complains.
    crit.critical.hitEffects = 0x8;
    // post clears only calls, and the complaint below is compared with the entire list.
    handler.texts.clear();
    EXPECT_TRUE(post(crit).empty());
    EXPECT_EQ(handler.texts, std::vector<std::string>{h(rat) + " Entity: Rat: Error, didnt replace tokens in string."});
}

TEST_F(MessagesTest, ExtraEffectsFollowTheOutcomeInBitOrder) {
    CombatMessage m = attack(hero, rat);
    m.amount = 1;
    // The number in the key is the bit position plus one: 0x4 is bit 2 and reads ExtraCritter03, 1
    // << 8 is bit 8 and reads ExtraCritter09. The latter also takes its amount text from the
    // message, here 1 point.
    m.critical.extraEffects = 0x4 | (1u << 8);
    EXPECT_EQ(post(m), (std::vector<std::string>{"logMessage Hero hits the rat for 1 point 0" + std::string(white),
                                                 "logMessage the rat bleeds 0" + std::string(white),
                                                 "logMessage the rat loses 1 point 0" + std::string(white)}));
    EXPECT_EQ(m.critical.extraEffects & CriticalRecord::extraDead, 0u);
    rat->alive = false;
    // The animation name completes the death key: Melt leads to ExtraCritterDeathMelt. With the
    // rat no longer alive, the post gives the hit, the bleeding and then the death, and marks the
    // message with extraDead.
    rat->animation = "Melt";
    m.critical.extraEffects = 0x4;
    const std::vector<std::string> lines = post(m);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "logMessage the rat melts 0" + std::string(white));
    EXPECT_NE(m.critical.extraEffects & CriticalRecord::extraDead, 0u);
    // A later miss at the body tells the miss alone: the death was told.
    CombatMessage miss = attack(hero, rat);
    miss.rounds = 0;
    options.game.messageFilter = 3;  // a plain miss is a level-3 line
    const std::vector<std::string> missed = post(miss);
    ASSERT_EQ(missed.size(), 1u);
    EXPECT_EQ(missed[0].find("melts"), std::string::npos) << missed[0];
    options.game.messageFilter = GameOptions().messageFilter;
}

TEST_F(MessagesTest, PronounsFollowSexAndWarnWithoutASecondPerson) {
    String text("<sex1_he> hits <sex2_him>");
    CombatMessage::replacePronouns(EntityHandle(hero), EntityHandle(rat), text);
    EXPECT_EQ(text, String("he.He hits it.Him"));
    WarningCapture w;
    text = "<sex1_his> and <sex2_his> and <sex3_x>";
    // With no second person, the sex2 tokens fall back to the first person's pronouns after a
    // warning that shows the text as it stood then. sex3 belongs to nobody, so it stays and causes
    // the second warning.
    CombatMessage::replacePronouns(EntityHandle(rat), EntityHandle(), text);
    EXPECT_EQ(text, String("it.His and it.His and <sex3_x>"));
    EXPECT_TRUE(w.saw("Remaining sex strings and no second person in: it.His and <sex2_his> and <sex3_x>"));
    EXPECT_TRUE(w.saw("Remaining sex strings in: it.His and it.His and <sex3_x>"));

    // A new locale brings its own pronouns, as does every cleared World.
    writeTables(combatEntries("2"));
    language.load(String("locale"));
    text = "<sex1_he>";
    CombatMessage::replacePronouns(EntityHandle(hero), EntityHandle(), text);
    EXPECT_EQ(text, String("he.He2"));
    writeTables(combatEntries("3"));
    // Loading the combat table alone does not refresh the pronouns: the next call still gives
    // he.He2, as they are kept apart from the table. Clearing the world drops them, and the call
    // after that reads the texts marked 3.
    language.combatText.Load(String("locale/game/combat.txt"));
    text = "<sex1_he>";
    CombatMessage::replacePronouns(EntityHandle(hero), EntityHandle(), text);
    EXPECT_EQ(text, String("he.He2"));
    world.clear();
    text = "<sex1_he>";
    CombatMessage::replacePronouns(EntityHandle(), EntityHandle(), text);
    EXPECT_EQ(text, String("it.He3"));
}

TEST_F(MessagesTest, RefusedAttacksNameTheirFirstReasonBit) {
    // With 0x1 and 0x8 both set, only the lowest bit is explained. 0x400 lies beyond the ten known
    // bits: it logs an empty line, gives no notice and raises two warnings.
    struct Case {
        uint16_t code;
        std::vector<std::string> lines;
    } cases[] = {
        {0, {}},
        {0x1 | 0x8, {"Hero: Blocked"}},
        {0x8, {"Hero: No ammo"}},
        {0x200, {"Hero is hurt"}},  // the pronoun as the subject is the name
        {0x400, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        handler.calls.clear();
        AttackCheck check;
        check.failureBits = c.code;
        WarningCapture w;
        CombatResultMessage(EntityHandle(hero), check).post();
        std::vector<std::string> expect;
        for (const std::string& l : c.lines) {
            expect.push_back("logEntityMessage " + h(hero) + " " + l + " 0" + white);
            // Also over the refused member.
            if (!l.empty()) expect.push_back("entityNotice " + h(hero) + " " + l + white);
        }
        EXPECT_EQ(handler.calls, expect);
        EXPECT_EQ(w.saw("Error missing message for CombatResultMessage"), c.code == 0x400);
        EXPECT_EQ(w.saw("Could not find combat string: "), c.code == 0x400);
    }
    // The ten keys, in bit order.
    const char* keys[] = {"CombatFailIsBlocked", "CombatFailIsDead",      "CombatBadWeapon", "CombatFailBadAmmo",
                          "CombatFailBadRange",  "CombatFailBadTarget",   "CombatFailBadSequence",
                          "CombatFailBadAP",     "CombatBadStats",        "CombatTooInjured"};
    for (int bit = 0; bit < 10; ++bit) {
        SCOPED_TRACE(bit);
        AttackCheck check;
        // Bit 9 is set as well and has a text, so the warning for a lower bit shows that its
        // missing text is not passed over in favour of a later reason.
        check.failureBits = uint16_t((1u << bit) | 0x200);
        WarningCapture w;
        CombatResultMessage(EntityHandle(hero), check).post();
        // These are the bits whose keys appear in reasonEntries; adding a text there for another
        // refusal key means adding its bit here.
        const bool known = bit == 0 || bit == 3 || bit == 9;
        EXPECT_EQ(w.saw(std::string("Could not find combat string: ") + keys[bit]), !known);
    }
}

}  // namespace
