#pragma once
// The undo and redo list of an editor. The owner wraps every change of its
// document in an UndoCommand and hands it to execute; the history runs it,
// keeps it (and owns it from then on), and walks back and forth through the
// list on undo and redo. Two limits, a number of commands and a total size
// in bytes, drop the oldest commands; -1 means no limit.
//
// The history also knows where the document was last saved, and tells its
// owner through a DirtyChangedEvent (queued, one per flip) whenever the
// document's modified state changes. Once the saved state can no longer be
// reached (dropped by the limits, or discarded with the redo tail), the
// document counts as modified until the next markSaved or clear.
#include <cstdint>
#include <deque>

#include "morvane/event/event.h"
#include "morvane/string/string.h"

class UndoHistory;

// One change of the document, implemented by the owner.
class UndoCommand {
public:
    virtual ~UndoCommand() = default;
    // The display name; consecutive commands with equal names form a group.
    virtual String name() const = 0;
    // The bytes the command holds, counted against the byte limit.
    virtual int32_t size() const = 0;
    // False for commands that never make the document modified.
    virtual bool isModifying() const = 0;
    // Does, or redoes, the change.
    virtual void execute() = 0;
    virtual void undo() = 0;
};

// Of type "dirty changed": the history and the new modified state.
class DirtyChangedEvent : public Event {
public:
    DirtyChangedEvent(UndoHistory* history, bool isDirty) : source(history), dirty(isDirty ? 1 : 0) {}
    int32_t typeId() const override;
    Event* clone() const override { return new DirtyChangedEvent(*this); }

    UndoHistory* source;
    uint8_t dirty;
};

class UndoHistory {
public:
    // Empty and clean; the callback receives the DirtyChangedEvents.
    UndoHistory(const Callback& dirtyCallback, int32_t byteLimit, int32_t levelLimit);
    // Deletes every command; sends nothing.
    ~UndoHistory();
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // Runs the command, discards the redo tail, appends the command and
    // trims to the limits. The history owns the command (it may be deleted
    // at once, when it alone exceeds the byte limit). Null is ignored.
    void execute(UndoCommand* command);
    // Each does nothing when there is nothing to undo or redo.
    void undo();
    void redo();
    // Undoes (redoes) the run of consecutive commands sharing the name of
    // the next one to undo (redo).
    void undoGroup();
    void redoGroup();
    // The name of the next command to undo (redo); empty when there is none.
    String undoName() const;
    String redoName() const;
    // The document as it stands now is the saved one.
    void markSaved();
    // Deletes every command; the fresh document counts as modified when
    // `modified` is set.
    void clear(bool modified);
    void clear() { clear(true); }
    // Each stores the limit (-1: none) and drops the oldest commands beyond it.
    void setByteLimit(int32_t bytes);
    void setLevelLimit(int32_t count);
    bool isDirty() const;

    int32_t byteLimit() const { return byteLimit_; }
    int32_t levelLimit() const { return levelLimit_; }
    int64_t totalBytes() const { return totalBytes_; }
    // The index of the last executed command, -1 when none is in effect.
    int32_t current() const { return current_; }
    // `current` when the document was last saved; -1 when that was before
    // the first command held, or is unknown or unreachable.
    int32_t savedIndex() const { return savedIndex_; }
    // The saved state was dropped or discarded since the last save or clear.
    bool savedStateLost() const { return savedLost_ != 0; }
    bool baseDirty() const { return baseDirty_ != 0; }
    int32_t count() const { return int32_t(commands_.size()); }
    // Null outside 0..count-1.
    UndoCommand* commandAt(int32_t index) const;

private:
    // Runs the change and sends a DirtyChangedEvent when it flipped the
    // modified state.
    template <class Change>
    void changing(Change change);
    void sendDirty(bool dirty);
    void removeFrom(int32_t index);
    void dropOldest();
    void trim();

    int32_t byteLimit_;
    // 64 bits: sizes the owner reports add up without overflow.
    int64_t totalBytes_ = 0;
    int32_t levelLimit_;
    int32_t current_ = -1;
    int32_t savedIndex_ = -1;
    uint8_t baseDirty_ = 0;
    uint8_t savedLost_ = 0;
    Callback dirtyCallback_;
    std::deque<UndoCommand*> commands_;
};
