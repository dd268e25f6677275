#pragma once
// The editor's property sheet. WToolScroll is a vertical strip that stacks
// its children and scrolls them with the wheel or by dragging; WToolBar
// builds one labelled widget per field record that the entity stream's
// describe mode gives, inside folding group frames, keeps its own copies of
// the records and reports each change to its owner with the field's ordinal.
// The owner writes the value back through the stream's exchange mode; the
// tool bar never touches the real record.
#include <cstdint>
#include <vector>

#include "model/entity/estream.h"
#include "morvane/event/event.h"
#include "morvane/gui/wwindow.h"

class WPopupFrame;

class WToolScroll : public WWindow {
public:
    static constexpr int32_t wheelStep = 60;

    WToolScroll(WWindow* parent, const Rect& rect);

    // Content = 2 + (height + 2) per visible child; the offset clamped to
    // [0, content - height]; the children stacked from 2 - offset, hidden
    // ones moved but taking no room.
    void relayout();

    // The panel face over the whole strip.
    void draw(DrawContext& dc) override;
    // Unless dragging: 60 pixels towards the top per positive step.
    bool onMouseWheel(const Point& p, float delta, uint16_t modifiers) override;
    // Left button: captures the mouse for a drag.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    // Dragging: scrolls by the pointer's movement while the left button is
    // down, else gives the capture back.
    bool onMouseMove(const Point& p, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;
    void onChildResize(const Size& size) override;

    int32_t contentHeight() const { return content_; }
    int32_t scrollOffset() const { return offset_; }
    void setScrollOffset(int32_t offset) { offset_ = offset; }

private:
    int32_t content_ = 0;
    int32_t offset_ = 0;
    // Whether the strip holds the capture it took for a drag.
    bool dragging();

    int32_t lastY_ = 0;
    bool relayingOut_ = false;
    bool dragging_ = false;
};

// Of type "toolbar param changed": the widget that changed, the ordinal of
// its record over all records (groups included) and the tool bar's copy of
// the record with the new value.
class ToolBarParamChangedEvent : public Event {
public:
    ToolBarParamChangedEvent(WWindow* source, int32_t index, const EntityStreamField& field)
        : source(source), index(index), field(field) {}
    int32_t typeId() const override;
    Event* clone() const override { return new ToolBarParamChangedEvent(*this); }

    WWindow* source;
    int32_t index;
    EntityStreamField field;
};

class WToolBar : public WToolScroll {
public:
    static constexpr int32_t labelMinWidth = 113;
    static constexpr int32_t rowHeight = 14;

    // The header window at (3, 3)-(w - 3, 3) stays the first child.
    WToolBar(WWindow* parent, const Rect& rect, const Callback& onChange, bool compact);
    ~WToolBar() override;

    // Closes every child but the header, copies the records and builds their
    // widgets; with collapse set every collapsible group ends collapsed.
    void setFields(const std::vector<EntityStreamField>& fields, bool collapse);
    // One record's label and widget in the current group (a group record
    // opens a new group).
    void addFieldWidgets(EntityStreamField& field);
    // Shows the record's value in the widget at that index without posting,
    // when the index is in range and the stored record has the same type.
    void showFieldValue(int32_t index, const EntityStreamField& field);
    // The ordinal of the record whose widget is that window, or -1.
    int32_t indexOfWidget(const WWindow* window) const;

    // One bit per RecordGroup group in record order, set when the group is
    // open, and the converse.
    std::vector<bool> groupStates() const;
    void setGroupStates(const std::vector<bool>& open);
    // The names of the open RecordGroup groups, and the converse: opens
    // every RecordGroup group named.
    std::vector<String> openGroupNames() const;
    void openGroups(const std::vector<String>& names);
    // The header's height: its children's largest bottom plus 3.
    void fitHeader();
    // Each run of records that are not groups (RecordGroup, RecordClassGroup) sorted by
    // name, ascending; the groups stay in place. Ties keep their order.
    static void sortFields(std::vector<EntityStreamField>& fields);

    const std::vector<EntityStreamField>& fields() const { return fields_; }
    WWindow* header() const { return header_; }
    WPopupFrame* currentGroup() const { return group_; }
    bool isCompact() const { return compact_ != 0; }

    // The change handlers, one per kind of widget.
    void onCheckBox(Event* event);
    void onNumberOrText(Event* event);
    void onColour(Event* event);
    void onSegmentColour(Event* event);
    void onChoice(Event* event);
    void onItems(Event* event);
    void onPath(Event* event);
    void onPlayer(Event* event);
    void onType(Event* event);
    void onQualified(Event* event);
    void onModifier(Event* event);
    void onRandom(Event* event);
    void onName(Event* event);

    Callback changeCallback;

private:
    WPopupFrame* newGroup(const Rect& rect, const String& title, bool fixed);
    void post(int32_t index, WWindow* source);
    // A picker's change: its event's value into the field of the widget
    // that sent it, when that field is of the type, and the change posted.
    template <class ChangeEvent, class Value>
    void takeValue(Event* event, int32_t type, Value EntityStreamField::*member);

    uint8_t compact_ = 0;
    std::vector<EntityStreamField> fields_;
    WPopupFrame* group_ = nullptr;
    WWindow* header_ = nullptr;
};
