#pragma once
// The wrist computer (dialog mode 9): the mission's briefings, as a list or
// one briefing read, and the mission map with its objectives, whose text
// shows on a click. The page and the briefing last read are remembered for
// the whole run of the program. At the start of a mission with briefings
// the root window opens it on the first briefing with a start button,
// which closes it and so starts the mission.
//
// In a game of one human the World is paused while the screen exists:
// another peer's clock must not stop because of a window here.
#include <array>
#include <cstdint>
#include <vector>

#include "model/world/world_pause.h"
#include "morvane/core/refcount.h"
#include "morvane/gui/wpicture.h"
#include "morvane/string/string.h"

class Event;
class ImageZAR;
class WButton;
class WGameMain;
class WListBox;
class WTextList;
class WVizpadObjectives;
class World;
struct MinimapObjective;

class WVizpad : public WPicture {
public:
    static constexpr const char* backgroundName = "gui/back/vizpad";
    static constexpr int32_t briefsPage = 1;
    static constexpr int32_t mapPage = 2;
    // The part of the screen the mission map takes.
    static constexpr Rect mapArea{250, 60, 760, 390};
    static constexpr Point northAt{255, 65};
    static constexpr Rect listArea{280, 70, 700, 380};
    static constexpr Rect objectiveArea{250, 390, 750, 438};
    static constexpr Rect startRect{450, 415, 550, 435};
    static constexpr Rect backRect{480, 415, 520, 435};
    // The list of the objectives beside the map, in the left well above
    // the page buttons.
    static constexpr Rect objectiveListArea{24, 48, 230, 334};
    static constexpr int32_t itemHeight = 18;
    // The marker images in load order: small, small selected, medium,
    // medium selected, large, large selected, north.
    static constexpr int32_t markerCount = 7;
    static constexpr int32_t northMarker = 6;
    static const std::array<const char*, markerCount> markerNames;

    // Program-wide state, kept between openings and between missions.
    struct State {
        int32_t page = briefsPage;  // 0 reads as the briefs page
        bool listShown = true;
        int32_t briefing = 0;       // the list index last read
        bool missionStart = false;
    };
    static State& state();
    // At a mission's start: with briefings (and not from a save) the first
    // briefing and the start button; otherwise the briefs list.
    static void setMissionStartState();
    static void setNormalState();
    // The state of a program just started (test fixtures).
    static void resetState();

    // Builds the screen with the root window as its parent; pauses the
    // World in a game of one human and opens the remembered page.
    explicit WVizpad(WGameMain* root);
    // Ends a mission start (the briefing voice stopped) and the pause it
    // took while its World exists, once, at the close or else here; releases
    // the images.
    ~WVizpad() override;
    void onClose() override;

    void draw(DrawContext& dc) override;
    // Presses inside the map area select the first objective under them;
    // every press is consumed.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;

    // ---- Pages ----
    // Hides the pages' parts; the list counts as shown.
    void clearPages();
    // The briefs page with the list of briefing titles in World order.
    void showBriefsList();
    // The briefing selected in the list, each paragraph followed by a blank
    // line; nothing when the list selects none.
    void showBriefing();
    void showMapPage();
    // The objective text: the mission text named by the selected
    // objective's name (empty for none).
    void showObjective();
    // The first objective with state 1 and order 1, or -1.
    static int32_t firstCurrentObjective();
    // The first objective (in World order) whose circle holds the point of
    // the screen, or -1.
    static int32_t objectiveAt(const Point& p);

    // ---- Drawing of one objective ----
    // 30, 20 or 10 by size class.
    static int32_t halfSize(int32_t kind);
    // By state, white for the selected one.
    static Vec3 markerColour(const MinimapObjective& o, bool selected);
    // Whether the mission marked the objective met (its variable set).
    static bool isMet(const MinimapObjective& o);
    // Index into the marker images.
    static int32_t markerIndex(int32_t kind, bool selected);
    // The square around the objective's centre on the screen.
    static Rect markerSquare(const MinimapObjective& o);
    // The left edge of a title this wide centred on x, kept between x 250
    // and 760 (the left edge wins when it does not fit).
    static int32_t titleLeft(int32_t centreX, int32_t titleWidth);

    // ---- The list of objectives (map page) ----
    // One line per titled objective, in World order: its title and its
    // mark, done, open or failed, in its marker's colour.
    struct ObjectiveLine {
        int32_t index = -1;  // into the World's objectives
        String title;
        String mark;
        Vec3 colour;
    };
    static std::vector<ObjectiveLine> objectiveLines();
    // The GUI text key of an objective's mark: met objectives and those of
    // state 2 are done, those of state 1 open, the others failed.
    static const char* markKey(const MinimapObjective& o);
    // Selects the objective and shows its description (a list line's press).
    void selectObjective(int32_t index);
    WVizpadObjectives* objectiveList() const { return objectiveList_; }

    // Button targets.
    void onBriefsButton(Event* event);
    void onMapButton(Event* event);
    void onOffButton(Event* event);
    void onBackButton(Event* event);
    void onBriefingItem(Event* event);

    WListBox* briefingList() const { return list_; }
    WTextList* briefingText() const { return text_; }
    WButton* backButton() const { return back_; }
    WTextList* objectiveText() const { return objective_; }
    WButton* briefsButton() const { return briefsButton_; }
    WButton* mapButton() const { return mapButton_; }
    WButton* offButton() const { return offButton_; }
    ImageZAR* marker(int32_t i) const { return markers_[size_t(i)].get(); }
    int32_t selectedObjective() const { return selected_; }
    // The texts as last set.
    const String& briefingString() const { return briefingString_; }
    const String& objectiveString() const { return objectiveString_; }
    // Whether this screen paused the World.
    bool tookPause() const { return worldPause_.held(); }

private:
    void finish();

    WGameMain* root_ = nullptr;
    WListBox* list_ = nullptr;
    WTextList* text_ = nullptr;
    WButton* back_ = nullptr;
    std::array<RefPtr<ImageZAR>, markerCount> markers_;
    WTextList* objective_ = nullptr;
    int32_t selected_ = -1;
    WVizpadObjectives* objectiveList_ = nullptr;
    WButton* briefsButton_ = nullptr;
    WButton* mapButton_ = nullptr;
    WButton* offButton_ = nullptr;
    String briefingString_;
    String objectiveString_;
    // The World paused by this screen, or null (none was taken).
    WorldPause worldPause_;
    bool finished_ = false;
};

// The map page's list of objectives: a heading, then one row per line of
// WVizpad::objectiveLines, the title left and the mark right, lightened
// for reading; the selected objective's title in white, as its marker. A
// press on a row selects that objective. Rows that do not fit are left off.
class WVizpadObjectives : public WWindow {
public:
    WVizpadObjectives(WVizpad* pad, const Rect& rect);
    bool isTransparent() override { return true; }
    void draw(DrawContext& dc) override;
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    // The top of the first row, and the rows' height, in the list's own
    // coordinates.
    int32_t firstRowTop() const;
    int32_t rowHeight() const;
    // The row under a point of the list, or -1.
    int32_t rowAt(const Point& p) const;
    // The colour a row's letters take for its line's colour.
    static Vec3 readable(const Vec3& c);
    // The text cut at its end, with "...", to fit the width in the font.
    static String fitted(Font* font, const String& text, int32_t width);

private:
    WVizpad* pad_;
};
