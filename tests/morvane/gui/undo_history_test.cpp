// The undo history: sequences of operations against the expected position,
// saved index, modified state, the DirtyChangedEvents they send and the
// commands in effect on the document.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/morvane/gui/widget_kit.h"
#include "morvane/event/event_manager.h"
#include "morvane/gui/undo_history.h"

namespace undo_test {

// The document: the names of the commands in effect, in order. Every
// command adds its name on execute and removes it (from the end) on undo.
struct Document {
    std::vector<std::string> applied;
    // Commands constructed and not yet destroyed. Compared with the history's count, it exposes
    // both a leaked command and one deleted too early.
    int32_t liveCommands = 0;
    std::string text() const {
        std::string out;
        for (const std::string& s : applied) out += (out.empty() ? "" : " ") + s;
        return out;
    }
};

// Holds a reference to its Document and writes to it even from the destructor, so the Document
// must outlive the history that owns the command.
class Command : public UndoCommand {
public:
    Command(Document& doc, std::string name, int32_t size, bool modifying)
        : doc_(doc), name_(std::move(name)), size_(size), modifying_(modifying) {
        ++doc_.liveCommands;
    }
    ~Command() override { --doc_.liveCommands; }
    String name() const override { return String(name_.c_str()); }
    int32_t size() const override { return size_; }
    bool isModifying() const override { return modifying_; }
    void execute() override { doc_.applied.push_back(name_); }
    void undo() override {
        EXPECT_FALSE(doc_.applied.empty());
        EXPECT_EQ(doc_.applied.back(), name_) << "undone out of order";
        if (!doc_.applied.empty()) doc_.applied.pop_back();
    }

private:
    Document& doc_;
    std::string name_;
    int32_t size_;
    bool modifying_;
};

class UndoHistoryTest : public ::testing::Test {
protected:
    // Dirty changes are sent through the event manager, so it must exist before a history does
    // anything.
    void SetUp() override { createManager(eventManager); }
    void TearDown() override { eventManager.destroy(); }

    // Runs one operation: "x:Name" executes a modifying command of 10 bytes,
    // "n:Name" a non-modifying one, "big:Name" a modifying one of 100 bytes,
    // "null" a null command; "u", "r", "U", "R" undo, redo and their group
    // forms; "s" marks saved; "c1"/"c0" clear; "L<n>"/"B<n>" set the limits.
    static void run(UndoHistory& h, Document& doc, const std::string& op) {
        // Cuts the prefix off: 2 characters for "x:" and "n:", 4 for "big:".
        auto named = [&](size_t at) { return op.substr(at); };
        // rfind with position 0 can match only at the start, which makes it a prefix test. The
        // one-letter limit forms are tried last, after the whole-word operations.
        if (op.rfind("x:", 0) == 0)
            h.execute(new Command(doc, named(2), 10, true));
        else if (op.rfind("n:", 0) == 0)
            h.execute(new Command(doc, named(2), 10, false));
        else if (op.rfind("big:", 0) == 0)
            h.execute(new Command(doc, named(4), 100, true));
        else if (op == "null")
            h.execute(nullptr);
        else if (op == "u")
            h.undo();
        else if (op == "r")
            h.redo();
        else if (op == "U")
            h.undoGroup();
        else if (op == "R")
            h.redoGroup();
        else if (op == "s")
            h.markSaved();
        else if (op == "c1" || op == "c0")
            h.clear(op == "c1");
        else if (op[0] == 'L')
            h.setLevelLimit(std::stoi(op.substr(1)));
        else if (op[0] == 'B')
            h.setByteLimit(std::stoi(op.substr(1)));
        else
            ADD_FAILURE() << "unknown operation " << op;
    }

    gui_test::Recorder recorder;
};

// One row: the operations to run on a fresh history and the complete state expected afterwards. A
// limit of -1 means no limit.
struct Case {
    const char* what;
    int32_t byteLimit;
    std::vector<std::string> ops;
    // current is the index of the last command in effect, -1 for none. savedIndex is -1 both when
    // the document was saved while empty and when the saved state has been lost, so equal indices
    // do not prove a clean document; dirty has to be checked on its own.
    int32_t current, savedIndex;
    bool dirty;
    // The dirty values of the events sent, in order.
    std::string events;
    // The commands in effect and the number held.
    std::string applied;
    // Includes undone commands that can still be redone, so it may be larger than current + 1.
    int32_t count;
    int64_t totalBytes;
};

TEST_F(UndoHistoryTest, OperationSequences) {
    // Dropping from the old end moves the indices. With A B saved, then C D E and limit 2, the
    // commands A, B and C go: current falls from 4 to 1 and the saved state is lost. If instead C
    // was saved, the saved index moves from 2 to 1 and stays valid. When the cut passes the
    // current command, as with A to E, three undone and limit 2, D and E cannot be redone without
    // C, so they go too and the history is empty. Dropped commands stay in effect on the document.
    const Case cases[] = {
        {"execute, save, undo, redo: one event per flip", -1, {"x:A", "s", "u", "r"}, 0, 0, false, "1010", "A", 1, 10},
        {"two undone and redone: events on the first undo and the last redo",
         -1,
         {"x:A", "x:B", "s", "u", "u", "r", "r"},
         1, 1, false, "1010", "A B", 2, 20},
        {"requests that cannot be met do nothing", -1, {"u", "r", "U", "R", "null", "x:A", "r", "R"}, 0, -1, true, "1",
         "A", 1, 10},
        {"non-modifying commands keep the document clean", -1, {"x:A", "s", "n:View", "u", "r"}, 1, 0, false, "10",
         "A View", 2, 20},
        {"level limit 2 over five commands: the saved state is dropped", -1,
         {"x:A", "x:B", "s", "x:C", "x:D", "x:E", "L2"}, 1, -1, true, "101", "A B C D E", 2, 20},
        {"a state dropped by the limits stays modified back at -1", -1,
         {"x:A", "x:B", "s", "x:C", "x:D", "x:E", "L2", "u", "u"}, -1, -1, true, "101", "A B C", 2, 20},
        {"a saved state kept by the limit moves down", -1, {"x:A", "x:B", "x:C", "s", "L2", "u", "r"}, 1, 1, false,
         "1010", "A B C", 2, 20},
        {"byte limit 0 empties the history", -1, {"x:A", "x:B", "B0"}, -1, -1, true, "1", "A B", 0, 0},
        {"a command larger than the byte limit is dropped at once", 50, {"big:Huge", "u"}, -1, -1, true, "1", "Huge",
         0, 0},
        {"the byte limit drops the oldest", 25, {"x:A", "x:B", "x:C"}, 1, -1, true, "1", "A B C", 2, 20},
        {"undoGroup over Move, Move, Paint, Move", -1, {"x:Move", "x:Move", "x:Paint", "x:Move", "U"}, 2, -1, true,
         "1", "Move Move Paint", 4, 40},
        {"a second undoGroup undoes Paint, a third both Moves", -1,
         {"x:Move", "x:Move", "x:Paint", "x:Move", "U", "U", "U"}, -1, -1, false, "10", "", 4, 40},
        {"redoGroup redoes the run of equal names", -1,
         {"x:Move", "x:Move", "x:Paint", "x:Move", "U", "U", "U", "R"}, 1, -1, true, "101", "Move Move", 4, 40},
        {"clear(true) on a clean history", -1, {"c1"}, -1, -1, true, "1", "", 0, 0},
        {"clear(false) after changes", -1, {"x:A", "c0"}, -1, -1, false, "10", "A", 0, 0},
        {"a fresh modified document saved while empty is clean", -1, {"c1", "s"}, -1, -1, false, "10", "", 0, 0},
        {"after clear(true), going back to the start is modified", -1, {"c1", "x:A", "s", "u"}, -1, 0, true, "101", "",
         1, 10},
        {"execute after undo discards the saved redo tail", -1, {"x:A", "x:B", "s", "u", "u", "x:C", "u"}, -1, -1,
         true, "101", "", 1, 10},
        {"a new save after the loss is clean again", -1, {"x:A", "x:B", "s", "u", "u", "x:C", "s"}, 0, 0, false,
         "1010", "C", 1, 10},
        {"saved while empty: still clean back at -1", -1, {"s", "x:A", "u"}, -1, -1, false, "10", "", 1, 10},
        {"limits over commands all undone drop every one (none can be redone)", -1,
         {"x:A", "x:B", "x:C", "u", "u", "u", "L2", "r"}, -1, -1, false, "10", "", 0, 0},
        {"limits reaching past the current command drop the redo tail", -1,
         {"x:A", "x:B", "x:C", "x:D", "x:E", "u", "u", "u", "L2", "r"}, -1, -1, true, "1", "A B", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared outside the inner block so that it is still alive when the history is destroyed
        // there and deletes its commands.
        Document doc;
        {
            UndoHistory h(recorder.callback(), c.byteLimit, -1);
            for (const std::string& op : c.ops) run(h, doc, op);
            // The events are queued, so none has reached the recorder until this runs.
            gui_test::flushEvents();
            EXPECT_EQ(h.current(), c.current);
            EXPECT_EQ(h.savedIndex(), c.savedIndex);
            EXPECT_EQ(h.isDirty(), c.dirty);
            EXPECT_EQ(doc.text(), c.applied);
            EXPECT_EQ(h.count(), c.count);
            EXPECT_EQ(h.totalBytes(), c.totalBytes);
            EXPECT_EQ(doc.liveCommands, c.count) << "the history deletes every command it lets go";
            std::string events;
            for (const DirtyChangedEvent* e : recorder.of<DirtyChangedEvent>()) {
                // Turns the events into a string of digits: "1010" is modified, clean, modified,
                // clean. An event without a real change would add a digit and fail the comparison.
                events += char('0' + e->dirty);
                EXPECT_EQ(e->source, &h);
            }
            EXPECT_EQ(events, c.events);
        }
        // Flushed again after the history is gone, so that an event sent by its destructor would
        // arrive and be counted below.
        gui_test::flushEvents();
        EXPECT_EQ(doc.liveCommands, 0);
        EXPECT_TRUE(recorder.of<DirtyChangedEvent>().size() == c.events.size()) << "the destructor sends nothing";
        // The recorder is shared by all cases; events left in it would be counted for the next
        // one.
        recorder.clear();
    }
}

TEST_F(UndoHistoryTest, NamesAndQueuedEvents) {
    Document doc;
    UndoHistory h(recorder.callback(), -1, -1);
    EXPECT_EQ(h.undoName(), String());
    EXPECT_EQ(h.redoName(), String());
    h.execute(new Command(doc, "Paint", 10, true));
    h.execute(new Command(doc, "Move", 10, true));
    // Leaves Paint as the last command in effect and Move as the next to redo, so the two names
    // must differ.
    h.undo();
    EXPECT_EQ(h.undoName(), String("Paint"));
    EXPECT_EQ(h.redoName(), String("Move"));
    EXPECT_TRUE(recorder.events.empty()) << "queued, not delivered inside the call";
    gui_test::flushEvents();
    // Three operations but one event: the first command made the document modified, and the second
    // one and the undo left it so.
    ASSERT_EQ(recorder.of<DirtyChangedEvent>().size(), 1u);
    // The clone is a separate object owned here. It must keep its type and both fields, which the
    // casts below read.
    const std::unique_ptr<Event> copy(recorder.of<DirtyChangedEvent>()[0]->clone());
    EXPECT_EQ(static_cast<DirtyChangedEvent*>(copy.get())->source, &h);
    EXPECT_EQ(static_cast<DirtyChangedEvent*>(copy.get())->dirty, 1);
    EXPECT_STREQ(Event::typeName(copy->typeId()), "dirty changed");
}

}  // namespace undo_test
