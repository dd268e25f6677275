/*
 * Keeps commands in a deque with current_ at the last one in effect: those up to it can be undone,
 * those after it redone. Operations that change the list or the saved mark run inside changing,
 * which compares isDirty before and after and posts an event on a flip. savedIndex_ is a position
 * in the same list, so removeFrom and dropOldest adjust it together with current_ and totalBytes_
 * when they delete commands.
 */
#include "morvane/gui/undo_history.h"

#include "morvane/event/event_types.h"

int32_t DirtyChangedEvent::typeId() const { return eventTypes().dirtyChanged; }

UndoHistory::UndoHistory(const Callback& dirtyCallback, int32_t byteLimit, int32_t levelLimit)
    : byteLimit_(byteLimit), levelLimit_(levelLimit), dirtyCallback_(dirtyCallback) {}

UndoHistory::~UndoHistory() {
    for (UndoCommand* c : commands_) delete c;
}

UndoCommand* UndoHistory::commandAt(int32_t index) const {
    return index >= 0 && index < count() ? commands_[size_t(index)] : nullptr;
}

template <class Change>
void UndoHistory::changing(Change change) {
    // One comparison spans the whole change, so a group undo that passes through the saved state
    // on its way posts at most one event.
    const bool before = isDirty();
    change();
    const bool after = isDirty();
    if (before != after) sendDirty(after);
}

void UndoHistory::sendDirty(bool dirty) {
    DirtyChangedEvent e(this, dirty);
    dirtyCallback_.post(&e);
}

bool UndoHistory::isDirty() const {
    if (savedLost_) return true;
    if (baseDirty_ && (current_ < 0 || current_ != savedIndex_)) return true;
    if (commands_.empty() || current_ == savedIndex_) return false;
    // The commands between the saved position and the current one.
    const int32_t from = (current_ > savedIndex_ ? savedIndex_ : current_) + 1;
    // Saved at 1 with current 4, or saved at 4 with current 1, both check commands 2 to 4. The
    // document counts as unmodified when none of them is modifying.
    const int32_t to = current_ > savedIndex_ ? current_ : savedIndex_;
    for (int32_t i = from; i <= to; ++i)
        if (UndoCommand* c = commandAt(i); c && c->isModifying()) return true;
    return false;
}

void UndoHistory::execute(UndoCommand* command) {
    if (!command) return;
    changing([&] {
        command->execute();
        // With 5 commands and current_ at 2, commands 3 and 4 are deleted and the new one becomes
        // number 3. A saved position of 3 or 4 is lost with them.
        removeFrom(current_ + 1);
        commands_.push_back(command);
        ++current_;
        totalBytes_ += command->size();
        trim();
    });
}

void UndoHistory::undo() {
    if (current_ < 0) return;
    changing([&] {
        commands_[size_t(current_)]->undo();
        --current_;
    });
}

void UndoHistory::redo() {
    if (current_ + 1 >= count()) return;
    changing([&] {
        ++current_;
        commands_[size_t(current_)]->execute();
    });
}

void UndoHistory::undoGroup() {
    if (current_ < 0) return;
    changing([&] {
        const String name = commands_[size_t(current_)]->name();
        do {
            commands_[size_t(current_)]->undo();
            --current_;
        } while (current_ >= 0 && commands_[size_t(current_)]->name() == name);
    });
}

void UndoHistory::redoGroup() {
    if (current_ + 1 >= count()) return;
    changing([&] {
        const String name = commands_[size_t(current_ + 1)]->name();
        do {
            ++current_;
            commands_[size_t(current_)]->execute();
        } while (current_ + 1 < count() && commands_[size_t(current_ + 1)]->name() == name);
    });
}

String UndoHistory::undoName() const {
    UndoCommand* c = commandAt(current_);
    return c ? c->name() : String();
}

String UndoHistory::redoName() const {
    UndoCommand* c = commandAt(current_ + 1);
    return c ? c->name() : String();
}

void UndoHistory::markSaved() {
    changing([&] {
        savedIndex_ = current_;
        savedLost_ = 0;
        // Saved before any command: the fresh state itself is now the saved
        // one, modified or not when it was made.
        if (current_ < 0) baseDirty_ = 0;
    });
}

void UndoHistory::clear(bool modified) {
    changing([&] {
        removeFrom(0);
        // Reset after removeFrom, which may just have marked the saved state as lost.
        savedIndex_ = -1;
        savedLost_ = 0;
        baseDirty_ = modified ? 1 : 0;
    });
}

void UndoHistory::setByteLimit(int32_t bytes) {
    changing([&] {
        byteLimit_ = bytes;
        trim();
    });
}

void UndoHistory::setLevelLimit(int32_t levels) {
    changing([&] {
        levelLimit_ = levels;
        trim();
    });
}

void UndoHistory::removeFrom(int32_t index) {
    while (count() > index) {
        UndoCommand* c = commands_.back();
        // size() is asked again on removal, so a command must report the same size while it is
        // held, or totalBytes_ drifts.
        totalBytes_ -= c->size();
        commands_.pop_back();
        delete c;
    }
    // Whatever is kept counts as in effect, so index must not be above the old current_ + 1.
    current_ = count() - 1;
    if (current_ < savedIndex_) {
        savedIndex_ = -1;
        savedLost_ = 1;
    }
}

void UndoHistory::dropOldest() {
    if (current_ < 0) {
        // The oldest command is not in effect, and every later one was made
        // on top of it: none of them can be redone any more. A saved state
        // among them is lost with them.
        removeFrom(0);
        return;
    }
    UndoCommand* c = commands_.front();
    totalBytes_ -= c->size();
    commands_.pop_front();
    delete c;
    // The remaining commands move down by one place. A saved position of 0 becomes -1: the state
    // after the dropped command is now the start of the list.
    --current_;
    // The saved state lay before the dropped command: it is gone.
    if (savedIndex_ >= 0)
        --savedIndex_;
    else
        savedLost_ = 1;
}

void UndoHistory::trim() {
    // Even the newest command goes when it alone is over the limit; the loop then ends on the
    // empty list.
    if (byteLimit_ >= 0)
        while (totalBytes_ > byteLimit_ && !commands_.empty()) dropOldest();
    if (levelLimit_ >= 0)
        while (count() > levelLimit_) dropOldest();
}
