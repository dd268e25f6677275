#pragma once
// The character screen: one character whole, in creation (a modal window
// that answers 4 when accepted, 16 when cancelled) or in the review of the
// root window's mode 3, which follows the squad member selected on the map
// and shows the six squad portraits. It works on a private copy of the
// actor's statistics and writes it back on Done, or in play when the
// selection moves to another member. Return and Escape in character mode
// reach its Done and Cancel.
//
// The editing operations its buttons call live in wcharacter_rules.cpp;
// construction, loading, the panels' refresh and the write-back here.
#include <cstdint>
#include <vector>

#include "model/core/attribute_set.h"
#include "model/core/attributes.h"
#include "model/world/entity_handle.h"
#include "model/world/world_pause.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wpicture.h"
#include "morvane/gui/wwindow.h"
#include "morvane/string/string.h"
#include "morvane/time/time_manager.h"

class Entity;
class WCheckBox;
class WEditBox;
class WImageButton;
class WImageCheckBox;
class WPickPerk;
class WTab;
class WTabGroup;
class WVizDesc;
class WZEMButton;
class WZEMListBox;
class WZEMSelectText;
class WZEMSelectTextLarge;
class WZEMSpinnerLarge;
class World;

// One squad portrait of the review: "gui/char/" + the member's "Name", white
// while the member is selected and dimmed otherwise. A left press selects the
// member (Shift or Control toggles), a right press moves it in the squad.
class WPortrait : public WPicture {
public:
    static constexpr int32_t portraitWidth = 75;
    static constexpr int32_t portraitHeight = 100;

    WPortrait(WWindow* parent, const Point& position, int32_t member, const Callback& onPress);
    ~WPortrait() override;

    // Loads the picture only when the member's name changed and redraws only
    // when the picture or the selected flag did.
    void update();

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;

    int32_t member() const { return member_; }
    const String& imageName() const { return imageName_; }
    ImageZAR* portraitImage() const { return image_.get(); }
    bool drawnSelected() const { return selected_ != 0; }
    // Images this portrait loaded in its life: a test reads it.
    int32_t loads() const { return loads_; }

private:
    String imageName_;
    int32_t member_ = 0;
    Callback onPress_;
    uint8_t selected_ = 0;
    int32_t loads_ = 0;
};

// The name box of a creation, in the game's look: the message box's
// picture with the question, a game edit box holding the shown name
// (selected, so typing replaces it), Done and Cancel. Return is Done,
// Escape Cancel, whichever window has the focus.
class WNameBox : public WWindow {
public:
    static constexpr int32_t boxWidth = 402;
    static constexpr int32_t boxHeight = 174;

    // Centred in the parent.
    WNameBox(WWindow* parent, const String& prompt, const String& initial);
    ~WNameBox() override;

    // The entry takes the keys, its text selected.
    void onDoModal() override;
    void onDone(Event* event = nullptr);
    void onCancel(Event* event = nullptr);

    // Whether Done or Return closed it.
    bool isConfirmed() const { return confirmed_ != 0; }
    WEditBox* entryBox() const { return entry_; }
    WZEMButton* doneButton() const { return done_; }
    WZEMButton* cancelButton() const { return cancel_; }

private:
    void onEntry(Event* event);

    WEditBox* entry_ = nullptr;
    WZEMButton* done_ = nullptr;
    WZEMButton* cancel_ = nullptr;
    uint8_t confirmed_ = 0;
};

// A status-list row: the blank separator of the perks list, the kill rows.
class WStatusItem : public WStdItem {
public:
    using WStdItem::WStdItem;
};

class WCharacter : public WWindow {
public:
    // The constructor's flag word.
    static constexpr int32_t ModeCreate = 1;
    static constexpr int32_t ModeInPlay = 2;
    static constexpr int32_t ModeUnrestricted = 4;
    static constexpr int32_t ModeAllRaces = 8;

    static constexpr int32_t screenWidth = 800;
    static constexpr int32_t screenHeight = 472;
    static constexpr int32_t optionalTraitRows = 16;
    static constexpr int32_t conditionLines = 9;
    static constexpr int32_t derivedLines = 12;
    static constexpr int32_t portraitCount = 6;
    // The first tutorial keeps running while the screen is open.
    static constexpr const char* firstTutorialText = "locale/missions/tutorial1/tutorial1.txt";

    WCharacter(WWindow* parent, EntityHandle actor, int32_t flags);
    // Ends the pause the constructor took; the portrait timer unlinks.
    ~WCharacter() override;

    // Follows the map's current actor in play.
    void onTick() override;

    // Done: in creation validates first; writes back; leaves character mode
    // in play, else closes with 4.
    virtual void onDone();
    // Cancel: nothing is written back; leaves character mode in play, else
    // closes with 16.
    virtual void onCancel();

    // ------------------------------------------------ editing operations
    // (wcharacter_rules.cpp)

    // A statistic plus or minus of creation.
    void changeStat(const String& key, int32_t delta);
    // A skill's tag box (creation).
    void onTagSkill(const String& key);
    // A click on skill line i: describes it; in review the slider moves there.
    void onSkillLine(int32_t i);
    // The selected skill up or down by one purchase (review).
    void changeSkill(int32_t delta);
    // The slider's plus: with Control, every skill point on the skill.
    void onSkillUp(bool allPoints);
    void onSkillDown();
    // An optional trait's box, by the trait's index.
    void onTagTrait(int32_t index);
    // Picks a race; a new race starts the character afresh, asking first
    // when choices would be lost.
    void onRace();
    // Whether the copy differs from a fresh character of its race.
    bool hasChoices() const;
    // True when nothing would be lost or the player agrees.
    bool confirmRaceReset();
    void onName();
    void onSex();
    // The age buttons of creation, within 16..36.
    void onAgePlus();
    void onAgeMinus();
    // Offers the perks owed; false when the player cancels the picker.
    bool grantPerks();
    // The level buttons of the unrestricted review.
    void onLevelUp();
    void onLevelDown();
    // Whether a creation may be accepted.
    bool validate();

    // ------------------------------------------------ loading and refresh

    // Takes race, base, modifiers, race rows and status from the actor.
    void loadFromActor();
    // Derives the copy's blocks and the natural block.
    void recompute();
    void refreshAll();
    void refreshHeader();
    void refreshStats();
    void refreshSkills();
    void refreshCondition();
    // The poisoned or radiated line's colour: a light red below one whole
    // divisor of level, deepening to (1, 60/255, 30/255) at it and above.
    static Vec3 conditionLevelColour(int32_t level, int32_t divisor);
    void refreshTraits();
    // Rebuilds the list of the current status tab.
    void refreshStatusList();
    // A tab click: describes it, refills the list when the tab changed.
    void onTab(const String& name);
    // Writes the copy to the actor: in creation directly, in review as
    // command records.
    void commit();
    // Describes a line by its name in the description pane.
    void describe(const String& name);
    // Shows the actor in the description pane.
    void showActor();
    // The three race rows from the race data for the base's race.
    void loadRaceRows();
    // Brings the six portraits up to date.
    void updatePortraits(Event* event = nullptr);

    // The experience lines' scale: thousands with 'K' from a next level of
    // 1,000,000, millions with 'M' when that still leaves 100,000 or more;
    // 0 for no suffix.
    static char scaleExperience(int32_t& experience, int32_t& next);
    // The rating key of a statistic's value, clamped to 1..10.
    static String ratingKey(int32_t value);

    // ------------------------------------------------ state

    bool inPlay() const { return inPlay_ != 0; }
    bool unrestricted() const { return unrestricted_ != 0; }
    bool creating() const { return create_ != 0; }
    bool allRaces() const { return allRaces_ != 0; }
    // A review in a game of several human players changes nothing.
    bool readOnly() const;
    EntityHandle actorHandle() const { return handle_; }
    // The actor by the handle; the null entity when it went stale.
    Entity* actor();

    const AttributeSet& attributeSet() const { return set_; }
    AttributeSet& attributeSet() { return set_; }
    const Attributes& natural() const { return natural_; }
    const Attributes& snapshot() const { return snapshot_; }
    const ActorStatus& statusCopy() const { return status_; }
    const String& raceName() const { return raceName_; }
    const Stats& raceMinimum() const { return raceRows_[0]; }
    const Stats& raceStart() const { return raceRows_[1]; }
    const Stats& raceMaximum() const { return raceRows_[2]; }
    bool perksPostponed() const { return perksPostponed_ != 0; }
    const std::vector<Attributes>& undoList() const { return undo_; }
    int32_t selectedSkill() const { return selectedSkill_; }
    const String& currentTab() const { return currentTab_; }
    const std::vector<String>& offeredTraits() const { return offeredTraits_; }
    World* pausedWorld() const { return worldPause_.world(); }
    const PeriodicTimer& portraitTimer() const { return portraitTimer_; }

    // ------------------------------------------------ children

    struct StatRow {
        WZEMSelectTextLarge* label = nullptr;
        WZEMSpinnerLarge* value = nullptr;
        WZEMSelectText* rating = nullptr;
        WImageButton* plus = nullptr;
        WImageButton* minus = nullptr;
    };
    struct SkillRow {
        WImageCheckBox* tag = nullptr;
        WZEMSelectText* line = nullptr;
    };
    struct TraitRow {
        WImageCheckBox* box = nullptr;
        WZEMSelectText* text = nullptr;
    };

    WPicture* background() const { return background_; }
    WImageButton* nameButton() const { return nameButton_; }
    WImageButton* ageButton() const { return ageButton_; }
    WImageButton* agePlus() const { return agePlus_; }
    WImageButton* ageMinus() const { return ageMinus_; }
    WImageButton* sexButton() const { return sexButton_; }
    WImageButton* raceButton() const { return raceButton_; }
    WZEMButton* perksButton() const { return perksButton_; }
    WZEMButton* doneButton() const { return doneButton_; }
    WZEMButton* cancelButton() const { return cancelButton_; }
    WVizDesc* descriptionPane() const { return desc_; }
    const StatRow& statRow(int32_t i) const { return statRows_[i]; }
    WZEMSelectTextLarge* pointsLabel() const { return pointsLabel_; }
    WZEMSpinnerLarge* pointsSpinner() const { return points_; }
    WZEMSelectText* levelLine() const { return levelLine_; }
    WZEMSelectText* experienceLine() const { return experienceLine_; }
    WZEMSelectText* nextLevelLine() const { return nextLevelLine_; }
    WImageButton* levelPlus() const { return levelPlus_; }
    WImageButton* levelMinus() const { return levelMinus_; }
    WZEMSelectText* conditionLine(int32_t k) const { return conditionLines_[k]; }
    WZEMSelectText* derivedLine(int32_t k) const { return derivedLines_[k]; }
    WZEMSelectTextLarge* skillsTitle() const { return skillsTitle_; }
    const SkillRow& skillRow(int32_t i) const { return skillRows_[i]; }
    WZEMSelectTextLarge* skillCounterLabel() const { return skillCounterLabel_; }
    WZEMSpinnerLarge* skillCounter() const { return skillCounter_; }
    WImageButton* slider() const { return slider_; }
    WImageButton* sliderPlus() const { return sliderPlus_; }
    WImageButton* sliderMinus() const { return sliderMinus_; }
    WZEMSelectTextLarge* traitsTitle() const { return traitsTitle_; }
    const TraitRow& traitRow(int32_t r) const { return traitRows_[r]; }
    WTabGroup* tabGroup() const { return tabGroup_; }
    WTab* tab(int32_t i) const { return tabs_[i]; }
    WZEMListBox* statusList() const { return statusList_; }
    WPortrait* portrait(int32_t i) const { return portraits_[i]; }
    WPickPerk* lastPerkPicker() const { return lastPerkPicker_; }

private:
    // Widget adapters: the callbacks name the line that fired.
    void onStatPlus(Event* event);
    void onStatMinus(Event* event);
    void onTagSkillBox(Event* event);
    void onSkillLineSelect(Event* event);
    void onSkillUpButton(Event* event);
    void onSkillDownButton(Event* event);
    void onTagTraitBox(Event* event);
    void onRaceButton(Event* event);
    void onNameButton(Event* event);
    void onSexButton(Event* event);
    void onAgePlusButton(Event* event);
    void onAgeMinusButton(Event* event);
    void onPerksButton(Event* event);
    void onLevelUpButton(Event* event);
    void onLevelDownButton(Event* event);
    void onDescribe(Event* event);
    void onTabSelect(Event* event);
    void onActorButton(Event* event);
    void onDoneButton(Event* event);
    void onCancelButton(Event* event);

    void buildCommon();
    void buildHeader();
    void buildStats();
    void buildSkills();
    void buildCondition();
    void buildPortraits();
    void buildTraits();
    void buildStatus();

    // Mode flags.
    uint8_t inPlay_ = 0;
    uint8_t unrestricted_ = 0;
    uint8_t create_ = 0;
    uint8_t allRaces_ = 0;
    EntityHandle handle_;
    // Base, derived base, modifiers, current.
    AttributeSet set_;
    // The derived base recombined with empty modifiers.
    Attributes natural_;
    // The base at load, or before the last level of the unrestricted review.
    Attributes snapshot_;
    ActorStatus status_;
    String raceName_;
    // Minimum, start, maximum.
    Stats raceRows_[3];
    uint8_t perksPostponed_ = 0;
    std::vector<Attributes> undo_;
    PeriodicTimer portraitTimer_;
    WPortrait* portraits_[portraitCount] = {};
    int32_t rightX_ = 300;
    int32_t leftX_ = 0;

    WPicture* background_ = nullptr;
    WImageButton* nameButton_ = nullptr;
    WImageButton* ageButton_ = nullptr;
    WImageButton* agePlus_ = nullptr;
    WImageButton* ageMinus_ = nullptr;
    WImageButton* sexButton_ = nullptr;
    WImageButton* raceButton_ = nullptr;
    WZEMButton* perksButton_ = nullptr;
    WZEMButton* doneButton_ = nullptr;
    WZEMButton* cancelButton_ = nullptr;
    WVizDesc* desc_ = nullptr;
    StatRow statRows_[Stats::count];
    WZEMSelectTextLarge* pointsLabel_ = nullptr;
    WZEMSpinnerLarge* points_ = nullptr;
    WZEMSelectText* levelLine_ = nullptr;
    WZEMSelectText* experienceLine_ = nullptr;
    WZEMSelectText* nextLevelLine_ = nullptr;
    WImageButton* levelPlus_ = nullptr;
    WImageButton* levelMinus_ = nullptr;
    WZEMSelectText* conditionLines_[conditionLines] = {};
    WZEMSelectText* derivedLines_[derivedLines] = {};
    WZEMSelectTextLarge* skillsTitle_ = nullptr;
    SkillRow skillRows_[Skills::count];
    WZEMSelectTextLarge* skillCounterLabel_ = nullptr;
    WZEMSpinnerLarge* skillCounter_ = nullptr;
    WImageButton* slider_ = nullptr;
    WImageButton* sliderPlus_ = nullptr;
    WImageButton* sliderMinus_ = nullptr;
    WZEMSelectTextLarge* traitsTitle_ = nullptr;
    TraitRow traitRows_[optionalTraitRows];
    WTabGroup* tabGroup_ = nullptr;
    WTab* tabs_[3] = {};
    WZEMListBox* statusList_ = nullptr;

    int32_t selectedSkill_ = 0;
    String currentTab_;
    // The character text key of the shown actor (its name before a rename).
    EntityHandle keyOf_;
    String characterKey_;
    WPickPerk* lastPerkPicker_ = nullptr;
    // The traits the race offers, row by row, as the last traits refresh
    // filled them.
    std::vector<String> offeredTraits_;
    // The World the constructor paused, which the destructor unpauses.
    WorldPause worldPause_;
};
