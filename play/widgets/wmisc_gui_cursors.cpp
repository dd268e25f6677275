// The game's cursor set.
#include "play/widgets/wmisc_gui.h"
#include "morvane/core/log.h"
#include "morvane/display/cursor.h"
#include "morvane/string/dictionary.h"
#include "morvane/style/style_manager.h"

// Loads the game's mouse cursors from a table file into one shared set and releases them again.
// create looks up each name from keys() and stores the result in the slot at the same index of
// fields(), so the two lists must agree in order and length. A cursor that is not listed or cannot
// be read is null, and all() hands such nulls on to its caller.
GameCursors gameCursors;

namespace {

constexpr const char* namedKeys[] = {"cursor_hand",     "cursor_skill",  "cursor_use",       "cursor_attack",
                                     "cursor_attackFriendly", "cursor_move", "cursor_run", "cursor_moveBad",
                                     "cursor_cancelUse", "cursor_select", "cursor_speech",   "cursor_drag"};

}  // namespace

std::vector<String> GameCursors::keys() {
    std::vector<String> out;
    for (const char* k : namedKeys) out.push_back(String(k));
    for (int32_t i = 0; i < scrollCount; ++i) {
        String k;
        k.format("cursor_scroll%d", i);
        out.push_back(k);
    }
    return out;
}

// The twelve named slots come first, then the scroll ones, so slot 12 pairs with "cursor_scroll0".
// A new named cursor has to go at the same place here and in namedKeys, or the names after it load
// into the wrong slots.
std::vector<RefPtr<Cursor>*> GameCursors::fields() {
    std::vector<RefPtr<Cursor>*> out = {&hand, &skill, &use, &attack, &attackFriendly, &move,
                                        &run,  &moveBad, &cancelUse, &select, &speech, &drag};
    for (RefPtr<Cursor>& c : scroll) out.push_back(&c);
    return out;
}

std::vector<Cursor*> GameCursors::all() const {
    std::vector<Cursor*> out;
    // The cast only lets a const method reuse fields(); the slots are read, not changed.
    for (RefPtr<Cursor>* f : const_cast<GameCursors*>(this)->fields()) out.push_back(f->get());
    return out;
}

void GameCursors::create() {
    Dictionary table;
    // A missing or broken file leaves the table (partly) empty: those
    // cursors stay null, and the windows show the normal one.
    table.Load(fileName);
    const std::vector<String> names = keys();
    const std::vector<RefPtr<Cursor>*> slots = fields();
    for (size_t i = 0; i < slots.size(); ++i) {
        const String value = table.Find(names[i]);
        Cursor* cursor = value.isEmpty() ? nullptr : readCursor(value);
        if (!cursor && !value.isEmpty()) MV_WARNING("Bad cursor entry %s in %s", names[i].c_str(), fileName);
        // Runs for null too, so a second create clears a cursor whose entry has gone.
        slots[i]->reset(cursor);
    }
}

void GameCursors::destroy() {
    for (RefPtr<Cursor>* f : fields()) f->reset();
}
