#pragma once
// Trigger properties: the conditions and actions a trigger owns. A property
// is an EntityStreamStruct, so its schema saves, loads, describes and edits
// it; in files it is stored as its key (the exact name) followed by its
// fields as one "<esh>" record. The registry holds one prototype of every
// class, in a fixed order: keys are looked up there and the editor lists
// new properties from it.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/entity/estream.h"
#include "morvane/string/string.h"

class BIStream;
class BOStream;

class TriggerProperty : public EntityStreamStruct {
public:
    ~TriggerProperty() override = default;

    // One line for the editor and the live trigger view.
    virtual String description() const { return String("no description"); }
    virtual bool isAction() const { return false; }
    // The registry key, stored in files.
    virtual String name() const { return String("no name"); }
    // Kept out of the editor's list for new properties.
    virtual bool isHidden() const { return false; }
    // Whether a condition holds now.
    virtual bool test() { return false; }
    virtual void reset() {}
    // Whether the action has finished.
    virtual bool update() { return true; }
    // Whether the trigger may go on to its next action.
    virtual bool canContinue() const { return true; }
    virtual bool isBlocking() const { return false; }
    virtual void setBlocking(bool) {}
    // A fresh instance of the same class with constructor values.
    virtual std::unique_ptr<TriggerProperty> clone() const { return nullptr; }

    // An independent instance with the same field values, made through an
    // in-memory file; null when the write or the read fails.
    std::unique_ptr<TriggerProperty> copy();
};

// An action: started once, then polled every pollInterval seconds of tick
// time until isDone. Its four state fields are streamed (not editable), so
// a saved game resumes the action where it was.
class TriggerAction : public TriggerProperty {
public:
    void stream(EntityStream& s) override;
    bool isAction() const override { return true; }
    // Back to idle; blocking is the trigger's setting and stays.
    void reset() override;
    bool update() override;
    bool canContinue() const override { return !blocking || finished; }
    bool isBlocking() const override { return blocking; }
    void setBlocking(bool b) override { blocking = b; }

    virtual void start() {}
    virtual float pollInterval() const { return 0.0f; }
    virtual bool isDone() { return true; }

    bool started = false;
    bool finished = false;
    bool blocking = false;
    float nextTick = 0.0f;  // tick time of the next poll
};

class TriggerCondition : public TriggerProperty {
public:
    bool isAction() const override { return false; }
};

// The tick time actions and triggers measure with: the World's, else 0.
float scriptNow();

// Choice lists of the properties are built only for the editor (the
// exchange and describe modes); a list shows 18 pixels an entry plus 5,
// up to the cap.
bool editingStream(const EntityStream& s);
int32_t choiceListHeight(size_t count, int32_t cap = INT32_MAX);
// A property's text with up to four strings put into its format.
String formatted(const char* fmt, const char* a, const char* b = "", const char* c = "", const char* d = "");

class TriggerPropertyRegistry {
public:
    // Appends the prototype; the new count.
    int32_t add(std::unique_ptr<TriggerProperty> prototype);
    // The first prototype whose key is exactly key, or null.
    const TriggerProperty* find(const String& key) const;
    // One stored property: its key, then its fields. Null for a key no
    // prototype has, after a warning naming the key and the trigger; the
    // stream then stands after that property's fields.
    std::unique_ptr<TriggerProperty> read(BIStream& in, const String& triggerName) const;
    static bool write(BOStream& out, TriggerProperty& property);
    // The keys the editor offers for a new action (or condition).
    std::vector<String> editorNames(bool actions) const;

    const std::vector<std::unique_ptr<TriggerProperty>>& prototypes() const { return prototypes_; }

private:
    std::vector<std::unique_ptr<TriggerProperty>> prototypes_;
};

// The process-wide registry, filled on first use.
TriggerPropertyRegistry& triggerPropertyRegistry();
// Adds every property class in the fixed order of the stored keys.
void registerTriggerProperties(TriggerPropertyRegistry& registry);
