// A whole round trip: the stream test entity's records in a tool bar, every
// widget changed through its handler, each event written back with the
// exchange mode at its ordinal, and a fresh describe equal to the tool
// bar's copies field for field.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/wtoolbar.h"
#include "editor/wtoolbar_browsers.h"
#include "editor/wtoolbar_pickers.h"
#include "tests/model/entity/entity_test_util.h"
#include "model/entity/link_hack.h"
#include "tests/play/app/play_gui_kit.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/gui/wcolor_dialog.h"
#include "morvane/gui/wpull_down.h"

namespace {

using namespace gui_test;

// Keeps a clone of every change the tool bar posts, with the ordinal and the whole field record,
// so the changes can be replayed on the entity later. The unchecked cast relies on the tool bar
// being the callback's only user.
class RoundTripLog : public EventHandler {
public:
    void onChange(Event* event) {
        events.emplace_back(static_cast<ToolBarParamChangedEvent*>(event->clone()));
    }
    std::vector<std::unique_ptr<ToolBarParamChangedEvent>> events;
};

// The value a record's code shows, as text.
std::string roundTripValue(const EntityStreamField& f) {
    char buf[160];
    // Only the member that belongs to the record's type is rendered; what the other members hold
    // does not count in the comparison.
    switch (f.type) {
        case RecordCheckBox: return std::to_string(f.flag);
        // The %g format keeps six significant digits, so differences beyond those do not count.
        case RecordFloat: std::snprintf(buf, sizeof buf, "%g", double(f.floatValue)); return buf;
        case RecordInt: return std::to_string(f.intValue);
        case RecordText: return stdString(f.text);
        case RecordColour:
            std::snprintf(buf, sizeof buf, "%g %g %g", double(f.colour.x), double(f.colour.y), double(f.colour.z));
            return buf;
        case RecordColourLayer:
            std::snprintf(buf, sizeof buf, "%g %g %g %g %g", double(f.layer.red), double(f.layer.green),
                          double(f.layer.blue), double(f.layer.strength), double(f.layer.desaturation));
            return buf;
        // Code 8 carries an item list too and is rendered the same way, each entry as name, first
        // and second: "entities/x.ent:3:1;".
        case 8:
        case RecordItemList: {
            std::string s;
            for (const StreamChoice& c : f.items)
                s += stdString(c.name) + ":" + std::to_string(c.first) + ":" + std::to_string(c.second) + ";";
            return s;
        }
        case RecordSprite: return stdString(f.sprite);
        case RecordChoice: return stdString(f.choice);
        case RecordEntityFile: return stdString(f.entityFile);
        case RecordImage: return stdString(f.image);
        case RecordPlayer: return std::to_string(f.player.mode) + " " + std::to_string(f.player.player);
        case RecordQualifiedNumber:
            return std::to_string(f.qualified.mode) + " " + std::to_string(f.qualified.low) + " " +
                   std::to_string(f.qualified.high);
        case RecordUnit: return stdString(f.unit);
        case RecordStringPair: return stdString(f.pair.first) + "/" + stdString(f.pair.second);
        case RecordLocation: return stdString(f.location);
        case RecordModifier:
            return std::to_string(f.modifier.mode) + " " + std::to_string(f.modifier.low) + " " +
                   std::to_string(f.modifier.high);
        case RecordRandomRange: return std::to_string(f.randomRange.low) + " " + std::to_string(f.randomRange.high);
        case RecordMissionFile: return stdString(f.missionFile);
        case RecordSoundFile: return stdString(f.soundFile);
        // A type not listed gives an empty string on both sides, so such records are compared by
        // their type alone.
        default: return "";
    }
}

using ToolBarRoundTrip = PlayKitTest;

// The tool bar is given only the entity's records, never the entity, so its changes stay in its
// own copies and in the logged events until the second loop writes them back. The last loop then
// compares the entity with those copies.
TEST_F(ToolBarRoundTrip, EveryChangeWrittenBackDescribesAsTheToolBarHoldsIt) {
    // The World has to exist before the entity is created in it, and as the first local it also
    // outlives the entity and the streams.
    entity_test::WorldScope scope;
    scope.world.clear();
    Entity* hack = LinkHack::classType.create(true);
    ASSERT_NE(hack, nullptr);
    EntityStream first;
    first.describe(*hack, {}, 0, false);
    RoundTripLog log;
    auto* bar = new WToolBar(manager, Rect{0, 0, 400, 600}, makeCallback(&log, &RoundTripLog::onChange), false);
    bar->setFields(first.records, false);
    flushEvents();
    // Whatever filling the tool bar posted is dropped, so the log holds only the changes made by
    // the loop below.
    log.events.clear();

    std::set<int32_t> changedCodes;
    for (size_t i = 0; i < bar->fields().size(); ++i) {
        const EntityStreamField& f = bar->fields()[i];
        WWindow* w = f.widget;
        // A record without a widget cannot be edited. It keeps its value and is still compared at
        // the end.
        if (!w) continue;
        // Counts from 1 and differs for each field, so values built from it tell fields of one
        // type apart. For the third field n is 3, giving 3.5 as a float, 103 as an integer and
        // "text 3" as a text.
        const int32_t n = int32_t(i) + 1;
        switch (f.type) {
            // Sends the opposite of the present flag, so the value is sure to change.
            case RecordCheckBox: { CheckBoxChangeEvent e(w, f.flag == 0); bar->onCheckBox(&e); break; }
            case RecordFloat: { TextChangedEvent e(w, String("x"), 0, 0.5f + float(n), 0); bar->onNumberOrText(&e); break; }
            case RecordInt: { TextChangedEvent e(w, String("x"), 100 + n, 0.0f, 0); bar->onNumberOrText(&e); break; }
            case RecordText: { TextChangedEvent e(w, String("text ") + String(std::to_string(n).c_str()), 0, 0.0f, 0); bar->onNumberOrText(&e); break; }
            case RecordColour: {
                // A plain WindowEvent carries no value, so the widget must hold the new colour
                // before the handler is called. The layer colour, the item list and the choice
                // follow the same order.
                static_cast<WToolbarColorPicker*>(w)->setColor(Vec3{0.25f, 0.5f, 0.75f});
                WindowEvent e(w);
                bar->onColour(&e);
                break;
            }
            case RecordColourLayer: {
                static_cast<WSegmentColorPicker*>(w)->setValue(SegmentColor{0.5f, 0.25f, 0.125f, 0.5f, 0.0f});
                WindowEvent e(w);
                bar->onSegmentColour(&e);
                break;
            }
            case 8:
            case RecordItemList: {
                static_cast<WInventoryWindow*>(w)->setItems({StreamChoice{String("entities/x.ent"), n, 1}});
                WindowEvent e(w);
                bar->onItems(&e);
                break;
            }
            case RecordChoice: {
                auto* list = static_cast<WPullDownList*>(w);
                // With fewer than two choices there is nothing else to pick. The continue goes to
                // the next field, past the insert below, so the code is not counted as changed.
                if (list->choices().size() < 2) continue;
                list->setSelection(int32_t(list->choices().size()) - 1);
                WindowEvent e(w);
                bar->onChoice(&e);
                break;
            }
            case RecordSprite:
            case RecordEntityFile:
            case RecordImage:
            case RecordMissionFile:
            case RecordSoundFile: {
                TextChangedEvent e(w, String("path/") + String(std::to_string(n).c_str()), 0, 0.0f, 0);
                bar->onPath(&e);
                break;
            }
            case RecordPlayer: { PlayerChangedEvent e(w, StreamPlayer{3, 1}); bar->onPlayer(&e); break; }
            case RecordQualifiedNumber: {
                QualifiedNumber q;
                q.mode = 1;
                // A negative low bound checks that the sign survives being written to the entity
                // and read back.
                q.low = -2;
                q.high = int16_t(n);
                NumberChangedEvent e(w, q);
                bar->onQualified(&e);
                break;
            }
            case RecordUnit:
            case RecordLocation: { TextChangedEvent e(w, String("name"), 0, 0.0f, 0); bar->onName(&e); break; }
            case RecordStringPair: { TypeChangedEvent e(w, StreamPair{String("Skill"), String("sneak")}); bar->onType(&e); break; }
            case RecordModifier: { ModifierChangedEvent e(w, StreamModifier{2, uint16_t(-5), 7}); bar->onModifier(&e); break; }
            case RecordRandomRange: { RandomChangedEvent e(w, StreamRandomRange{uint16_t(-1), 9}); bar->onRandom(&e); break; }
            default: continue;
        }
        // Reached only by the cases that break, so the set holds just the codes whose handler was
        // called.
        changedCodes.insert(f.type);
    }
    flushEvents();
    ASSERT_FALSE(log.events.empty());
    // The stream test entity has a field of nearly every kind.
    EXPECT_GE(changedCodes.size(), 10u);
    // Replayed in posting order, each at the ordinal the tool bar reported. The streams are new on
    // each turn, so nothing carries over from one write to the next.
    for (const auto& e : log.events) {
        EntityStreamField old;
        EntityStream write;
        write.exchange(*hack, e->index, 0, &e->field, &old, false);
    }
    // A new stream, so that its records come from the entity as it now stands and not from the
    // first description.
    EntityStream again;
    again.describe(*hack, {}, 0, false);
    // The loop below pairs records by index, so equal counts are required before it may run.
    ASSERT_EQ(again.records.size(), bar->fields().size());
    for (size_t i = 0; i < again.records.size(); ++i) {
        SCOPED_TRACE(stdString(bar->fields()[i].name) + " code " + std::to_string(bar->fields()[i].type));
        EXPECT_EQ(again.records[i].type, bar->fields()[i].type);
        // Compared with the tool bar's copies rather than with the values sent, so fields nobody
        // changed are checked as well.
        EXPECT_EQ(roundTripValue(again.records[i]), roundTripValue(bar->fields()[i]));
    }
    bar->close(closeCancel);
    hack->destroy();
}

}  // namespace
