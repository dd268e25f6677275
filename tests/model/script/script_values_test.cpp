// The script's parameter types and its own state: variables, timers and
// waits, and the descriptions of this engine's properties.
#include <gtest/gtest.h>

#include "model/campaign/campaign.h"
#include "script_test_kit.h"
#include "support/warning_capture.h"

using namespace script_test;

namespace {

// Both texts share the same number format: equal bounds print one number, different bounds print
// "low-high". The mode picks the words in front, and a mode outside the known ones, 5 here, gives
// an empty text, not a bare number.
TEST(ScriptTypes, Descriptions) {
    struct Case {
        uint8_t mode;
        int16_t low, high;
        const char* number;
        const char* modifier;
    };
    const Case cases[] = {
        {0, 1, 1, "Less than 1", "Set to 1"},
        {1, 3, 5, "More than 3-5", "Add 3-5"},
        {2, 7, 7, "Exactly 7", "Subtract 7"},
        {2, 1, 4, "Exactly 1-4", "Subtract 1-4"},
        {1, -2, -2, "More than -2", "Add -2"},
        {5, 1, 1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ((QualifiedNumber{c.mode, c.low, c.high}.describe()), String(c.number));
        Modifier m;
        m.mode = c.mode;
        // Modifier keeps its bounds unsigned, so -2 is stored as 0xFFFE. The expected "Add -2"
        // holds only if describe() reads the bits back as signed.
        m.low = uint16_t(c.low);
        m.high = uint16_t(c.high);
        EXPECT_EQ(m.describe(), String(c.modifier));
    }
    struct Quantity {
        const char* type;
        const char* quantity;
        const char* text;
    };
    // Whether the quantity is printed depends on the type: "Kills" drops its "x", and "Attribute"
    // also appends a percent sign. The type is matched case-sensitively, so "skill" is not "Skill"
    // and loses its "sneak".
    const Quantity quantities[] = {
        {"Skill", "sneak", "Skill sneak"},
        {"Attribute", "hitPoints", "Attribute hitPoints%"},
        {"Kills", "x", "Kills"},
        {"skill", "sneak", "skill"},
        {"ItemsTaggedEquipped", "key", "ItemsTaggedEquipped key"},
    };
    for (const Quantity& q : quantities) {
        SCOPED_TRACE(q.text);
        EXPECT_EQ((QuantityType{String(q.type), String(q.quantity)}.describe()), String(q.text));
    }
}

// Adds nothing to WorldTest but a suite name. The tests below call conditions and actions directly
// on the kit World, without triggers or frames.
class ScriptValues : public world_test::WorldTest {};

TEST_F(ScriptValues, QualifiedNumberTests) {
    struct Case {
        QualifiedNumber n;
        int32_t value;
        bool holds;
    };
    // Modes 0, 1 and 2 are less than, more than and exactly. The first two are strict: 0 is not
    // more than 0, and 1 is not less than 1.
    const Case cases[] = {
        {{2, 7, 7}, 7, true},   {{2, 7, 7}, 6, false}, {{2, 7, 7}, 8, false},
        {{1, 0, 0}, 1, true},   {{1, 0, 0}, 0, false}, {{1, 0, 0}, 1000000, true},
        {{0, 1, 1}, 0, true},   {{0, 1, 1}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.n.test(c.value, scriptRandom()), c.holds);
    }
    // {0, 10, 3} from state 0: r = 3 + trunc(7 x 38 / 32768) = 3.
    world.randomState.setSeed(0);
    // The bounds are given in reverse order here, and the smaller one is still the base of the
    // result.
    EXPECT_EQ((QualifiedNumber{0, 10, 3}.random(scriptRandom())), 3);
    // Every test draws once, also with equal bounds.
    Random expected(1234);
    // Both generators start from the same seed, so equal seeds after five rounds show that each
    // test() made exactly one draw. A shortcut for equal bounds would shift every later random
    // result of the script.
    world.randomState.setSeed(1234);
    for (int i = 0; i < 5; ++i) {
        QualifiedNumber{2, 4, 4}.test(4, scriptRandom());
        expected.draw();
    }
    EXPECT_EQ(world.randomState.seed(), expected.seed());
    WarningCapture warnings;
    const uint32_t before = world.randomState.seed();
    // An unknown mode answers false for its value but still draws, as the changed seed shows, so
    // the random sequence does not depend on the mode being valid.
    EXPECT_FALSE((QualifiedNumber{3, 0, 0}.test(-5, scriptRandom())));
    EXPECT_NE(world.randomState.seed(), before);
}

TEST_F(ScriptValues, PlayerSets) {
    const int32_t n = int32_t(world.players.size());
    ASSERT_GE(n, 2);
    // Turns the matching players into their positions in the World's player vector. The
    // subtraction works because the set hands out pointers into that vector. Since whole lists are
    // compared, the order of the players counts too.
    auto indices = [](const PlayerSet& s) {
        std::vector<Player*> out;
        s.matchingPlayers(out);
        std::vector<int32_t> idx;
        for (Player* p : out) idx.push_back(int32_t(p - theWorld->players.data()));
        return idx;
    };
    std::vector<int32_t> all;
    for (int32_t i = 0; i < n; ++i) all.push_back(i);
    PlayerSet s;
    s.mode = 0;
    EXPECT_EQ(indices(s), all);
    s.mode = 1;
    s.player = 1;
    EXPECT_EQ(indices(s), std::vector<int32_t>{1});
    // The index n is one past the last player, so mode 1 finds nobody. The value stays in place
    // for the mode 4 check that follows.
    s.player = uint8_t(n);
    EXPECT_TRUE(indices(s).empty());
    s.mode = 4;  // the relation with a missing player is 0
    EXPECT_EQ(indices(s), all);
    // Modes 2 to 4 never include the player itself.
    for (uint8_t mode : {2, 3, 4}) {
        SCOPED_TRACE(int(mode));
        s.mode = mode;
        s.player = 0;
        // An empty set passes as well: this only rules out player 0 and does not ask that the mode
        // finds anyone.
        for (int32_t i : indices(s)) EXPECT_NE(i, 0);
    }
    s.mode = 7;
    EXPECT_TRUE(indices(s).empty());
    EXPECT_TRUE(s.describe().isEmpty());
    s.mode = 3;
    // The description prints the stored number as it is, with no offset and no look at the player
    // list. Mode 0 leaves the number out, although player is still 7 there.
    s.player = 7;
    EXPECT_EQ(s.describe(), String("Enemies of Player 7"));
    s.mode = 1;
    EXPECT_EQ(s.describe(), String("Player 7"));
    s.mode = 0;
    EXPECT_EQ(s.describe(), String("All players"));
}

TEST_F(ScriptValues, VariableCondition) {
    world.vars.set(String("DoorOpen"), String("YES"));
    campaign.vars.set(String("Chapter"), String("two"));
    struct Case {
        bool campaign;
        const char* variable;
        const char* value;
        bool holds;
    };
    // Names and values both compare without regard to case. A variable that was never set reads as
    // empty and so equals "", but an empty variable name fails even against "". The last case
    // shows that the campaign flag picks one store with no fallback: DoorOpen exists only in the
    // World's variables.
    const Case cases[] = {
        {false, "dooropen", "yes", true}, {false, "DoorOpen", "no", false}, {false, "never set", "", true},
        {false, "never set", "x", false}, {false, "", "", false},          {true, "chapter", "TWO", true},
        {true, "DoorOpen", "YES", false},
    };
    WarningCapture warnings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        ConditionVariable v;
        v.campaign = c.campaign;
        v.variable = String(c.variable);
        v.value = String(c.value);
        EXPECT_EQ(v.test(), c.holds);
    }
    // Asking for an unset variable or an empty name is an ordinary answer and must not warn.
    EXPECT_EQ(warnings.count(), 0u);
}

TEST_F(ScriptValues, TimerCondition) {
    // The clock starts well above zero because the end times are unsigned: 5000 ms are subtracted
    // from it below.
    world.gameMs = 100000;
    world.timers.start(String("down"), 0, true);
    world.timers.timerTimes[0] = world.gameMs + 2500;  // 2.5 s left
    world.timers.start(String("late"), 0, true);
    world.timers.timerTimes[1] = world.gameMs - 5000;  // 5 s past its end
    world.timers.start(String("frozen"), 40, false);
    world.timers.stop(String("frozen"));
    // The clock moves 7 s to show that the stopped timer stays at 40. The two running timers get
    // their end times moved by the same 7 s, so they keep 2.5 s left and 5 s past.
    world.gameMs += 7000;
    world.timers.timerTimes[0] += 7000;
    world.timers.timerTimes[1] += 7000;
    // Seconds are whole numbers with the fraction cut off: 2500 ms give 2, not 3. A descending
    // timer goes on below zero after its end, and an unknown name reads 0.
    EXPECT_EQ(ConditionTimer::seconds(String("down")), 2);
    EXPECT_EQ(ConditionTimer::seconds(String("late")), -5);
    EXPECT_EQ(ConditionTimer::seconds(String("frozen")), 40);
    EXPECT_EQ(ConditionTimer::seconds(String("none")), 0);
    ConditionTimer c;
    c.timer = String("down");
    c.number = QualifiedNumber{0, 3, 3};
    EXPECT_TRUE(c.test());
    // The condition compares the whole seconds, so 2.5 s left counts as exactly 2.
    c.number = QualifiedNumber{2, 2, 2};
    EXPECT_TRUE(c.test());
}

TEST_F(ScriptValues, VariableAndTimerActions) {
    ActionSetVariable set;
    set.variable = String("Stage");
    set.value = String("1");
    set.update();
    ActionSetVariable again;
    again.variable = String("STAGE");
    again.value = String("2");
    again.update();
    // The second action found the entry despite the different case. It replaced the value but kept
    // the first spelling, "Stage", so there is still one variable.
    ASSERT_EQ(world.vars.varNames.size(), 1u);
    EXPECT_EQ(world.vars.varNames[0], String("Stage"));
    EXPECT_EQ(world.vars.get(String("stage")), String("2"));
    ActionSetVariable camp;
    camp.campaign = true;
    camp.variable = String("done");
    camp.value = String("yes");
    camp.update();
    EXPECT_EQ(campaign.vars.get(String("done")), String("yes"));
    EXPECT_TRUE(world.vars.get(String("done")).isEmpty());

    // Bounds 10 and 5 start a descending timer at 5 to 9 s, "Add" included.
    for (uint8_t op : {0, 1}) {
        // The length is drawn at random, hence the repeats. They also show that "Add" does not
        // build on the running timer: a second round would otherwise reach at least 5 + 5 = 10 s,
        // above the limit of 9.
        for (int i = 0; i < 20; ++i) {
            ActionSetTimer t;
            t.modifier.mode = op;
            t.modifier.low = 10;
            t.modifier.high = 5;
            t.timer = String("T");
            t.update();
            const int64_t ms = int64_t(world.timers.value(String("T")));
            EXPECT_TRUE(ms >= 5000 && ms <= 9000 && ms % 1000 == 0) << ms;
            EXPECT_EQ(world.timers.timerCountsDown[0], 1);
        }
    }
    // Stop false on a running timer changes nothing; Stop on an unknown
    // name makes a stopped timer at 0.
    const std::vector<uint64_t> times = world.timers.timerTimes;
    ActionStopTimer go;
    go.timer = String("T");
    go.stop = false;
    go.update();
    EXPECT_EQ(world.timers.timerTimes, times);
    EXPECT_EQ(world.timers.timerStopped[0], 0);
    ActionStopTimer stop;
    stop.timer = String("new");
    stop.update();
    // The unknown name was appended behind "T", which holds index 0.
    ASSERT_EQ(world.timers.indexOf(String("new")), 1);
    EXPECT_EQ(world.timers.timerStopped[1], 1);
    EXPECT_EQ(world.timers.value(String("new")), 0u);
}

TEST_F(ScriptValues, ModifierRecordUnderTheEmptyKey) {
    ActionSetTimer t;
    t.modifier.mode = 1;
    t.modifier.low = 0x0102;
    t.modifier.high = 0xFFFE;
    const std::string bytes = propertyBytes(t);
    // Empty key length, kind 22, size 5, then the mode byte and the two bounds in little-endian
    // order: 0x0102 becomes 02 01 and 0xFFFE becomes FE FF. The explicit length 5 keeps the
    // payload at exactly these bytes.
    const std::string record = u32(0) + u32(22) + u32(5) + std::string("\x01\x02\x01\xFE\xFF", 5);
    EXPECT_NE(bytes.find(record), std::string::npos);
    struct Case {
        const char* what;
        std::string from, to;
    };
    const Case cases[] = {
        {"kind 21", u32(0) + u32(22), u32(0) + u32(21)},
        {"size 4", u32(22) + u32(5), u32(22) + u32(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string changed = bytes;
        // Both patterns have the same length, so only the one header word changes and everything
        // after it keeps its place.
        changed.replace(changed.find(c.from), c.from.size(), c.to);
        readBytes(changed, [&](BIStream& in) {
            auto p = triggerPropertyRegistry().read(in, String("t"));
            auto* s = dynamic_cast<ActionSetTimer*>(p.get());
            // A record of the wrong kind or size does not make the whole property fail: the action
            // is still created, and its modifier keeps the default value.
            EXPECT_TRUE(s && s->modifier == StreamModifier{});
            return true;
        });
    }
    // The record type is 21 while the stream carries 22 for this field. The two numbers must not
    // be mixed up: a stored 21 is refused above.
    EXPECT_EQ(recordTypeOfKind(KindModifier), 21);
}

TEST_F(ScriptValues, WaitAndPollIntervals) {
    struct Case {
        int32_t duration;
        int32_t finishTick;  // ticks after the starting one
    };
    // 15 ticks of 0.07 s make a poll interval of 1.0 s.
    const Case cases[] = {{3, 45}, {0, 15}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        ActionWait w;
        w.duration = c.duration;
        int32_t finishedAt = -1;
        // The loop stops at the first true, so a finished action is not updated again. An action
        // that never finishes within 60 ticks leaves -1, which matches no case.
        for (int32_t tick = 0; tick <= 60 && finishedAt < 0; ++tick) {
            world.tickTime = 10.0001f + 0.07f * float(tick);
            if (w.update()) finishedAt = tick;
        }
        EXPECT_EQ(finishedAt, c.finishTick);
    }
    ActionWait fresh;
    const std::string bytes = propertyBytes(fresh);
    // Expire starts at 0, its default, so a fresh Wait stores no key for it.
    EXPECT_EQ(fresh.expire, 0.0f);
    EXPECT_EQ(bytes.find("Expire"), std::string::npos);
    EXPECT_EQ(ActionSetVariable().pollInterval(), 3.0f);
    EXPECT_EQ(ActionSetTimer().pollInterval(), 3.0f);
    EXPECT_EQ(ActionStopTimer().pollInterval(), 3.0f);
    // Wait polls more often than the other actions here; with their 3 s it could overrun its time
    // by far more.
    EXPECT_EQ(ActionWait().pollInterval(), 1.0f);
}

TEST(ScriptDescriptions, EveryClass) {
    ActionSetVariable sv;
    sv.variable = String("v");
    sv.value = String("1");
    ActionSetVariable cv;
    cv.campaign = true;
    cv.variable = String("v");
    cv.value = String("1");
    ActionSetTimer st;
    st.modifier.low = st.modifier.high = 5;
    st.timer = String("T");
    ActionSetTimer up;
    up.modifier.mode = 2;
    up.modifier.low = 1;
    up.modifier.high = 4;
    up.timer = String("T");
    up.descending = false;
    ActionStopTimer stop;
    stop.timer = String("T");
    ActionStopTimer resume;
    resume.timer = String("T");
    resume.stop = false;
    ActionWait wait;
    wait.duration = 3;
    ConditionSpeechOccured speech;
    speech.event = String("hello");
    ConditionSkillUseOccured skill;
    skill.entity = String("a");
    skill.skill = String("steal");
    skill.target = String("b");
    ConditionVariable var;
    var.variable = String("v");
    var.value = String("x");
    ConditionVariable cvar;
    cvar.campaign = true;
    cvar.variable = String("v");
    cvar.value = String("x");
    ConditionTimer timer;
    // The number is left alone, so the expected "Less than 1" also pins the defaults: mode 0 with
    // both bounds 1.
    timer.timer = String("T");
    ConditionRightClickOnTab tab;
    tab.entity = String("Hero");
    ConditionAlways always;
    ConditionNever never;
    struct Case {
        // Not owned: the pointers refer to the locals above, which outlive the table.
        TriggerProperty* p;
        const char* text;
    };
    const Case cases[] = {
        {&sv, "Set mission variable 'v' to '1'"},
        {&cv, "Set campaign variable 'v' to '1'"},
        {&st, "Set to 5 to Timer 'T' and set descending"},
        {&up, "Subtract 1-4 to Timer 'T' and set ascending"},
        {&stop, "Stop Timer 'T'"},
        {&resume, "Start Timer 'T' descending"},
        {&wait, "Wait 3 seconds"},
        {&speech, "Speech Event hello Occured"},
        {&skill, "'a' used skill 'steal' on 'b'"},
        {&var, "If mission variable 'v' is 'x'"},
        {&cvar, "If campaign variable 'v' is 'x'"},
        {&timer, "If Timer 'T' is Less than 1"},
        {&tab, "user right clicked on Hero tab"},
        {&always, "Always"},
        {&never, "Never"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.p->description(), String(c.text));
}

}  // namespace
