#pragma once
// The character screen's pick lists: a small modal dialog that offers a
// list of rule keys, describes the highlighted one and hands the accepted
// key back (close code 4; Cancel closes with 16 and hands nothing back).
// WPickRace offers the races a new character may take, WPickPerk the perks
// a character may take at a level.
#include <cstdint>
#include <vector>

#include "morvane/gui/wwindow.h"
#include "morvane/string/string.h"

class Attributes;
class WPicture;
class WVizDesc;
class WZEMButton;
class WZEMLargeText;
class WZEMListBox;

class WPickList : public WWindow {
public:
    static constexpr const char* backgroundName = "gui/back/Perks";
    static constexpr int32_t rowHeight = 12;

    // Attached to the parent, sized by the background and centred in it.
    // Enter presses Done, Escape Cancel.
    WPickList(WWindow* parent, const String& title);
    ~WPickList() override;

    // One row per key ("name_" + key of the rule texts), the first
    // highlighted and described.
    void setChoices(const std::vector<String>& keys);
    // A row pressed: it is described.
    void onItem(Event* event = nullptr);
    // With a highlighted row: its key to setResult, then close with 4.
    void onDone(Event* event = nullptr);
    void onCancel(Event* event = nullptr);
    // Where the accepted key goes; nowhere here.
    virtual void setResult(const String& key);

    WZEMListBox* list() const { return list_; }
    WVizDesc* descriptionPane() const { return desc_; }
    WPicture* background() const { return background_; }
    WZEMLargeText* titleText() const { return title_; }
    WZEMButton* doneButton() const { return done_; }
    WZEMButton* cancelButton() const { return cancel_; }

private:
    WZEMListBox* list_ = nullptr;
    WVizDesc* desc_ = nullptr;
    WPicture* background_ = nullptr;
    WZEMLargeText* title_ = nullptr;
    WZEMButton* done_ = nullptr;
    WZEMButton* cancel_ = nullptr;
};

// The races: every race of the race data with allRaces, else the races a
// new character may take. The caller's race changes only on Done.
class WPickRace : public WPickList {
public:
    WPickRace(WWindow* parent, String& race, bool allRaces);
    ~WPickRace() override;
    void setResult(const String& key) override;

private:
    String& race_;
};

// The perks of the perk table in table order that the block may take at
// the level, or all of them with offerAll.
class WPickPerk : public WPickList {
public:
    WPickPerk(WWindow* parent, String& perk, const Attributes& block, int32_t level, bool offerAll);
    ~WPickPerk() override;
    void setResult(const String& key) override;

    // The keys offered, in table order.
    static std::vector<String> offeredPerks(const Attributes& block, int32_t level, bool offerAll);

private:
    String& perk_;
};
