#pragma once
// The game bar: the 128-pixel strip along the bottom of the window of play.
// The root window creates it and gives it the full width; its picture, 800
// pixels wide, stands centred in the strip. It holds the buttons of the
// in-game screens, the stance and sentry switches, the two weapon hands,
// the action-point dots, the hit-point and armour-class counters, the six
// squad buttons and a panel with the minimap or the text log. Every frame
// it mirrors the selection; it changes nothing itself but sends orders
// through the map view and the Client, or asks the root window for a mode.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/world/entity_handle.h"
#include "morvane/core/geometry.h"
#include "morvane/core/refcount.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/gui/wwindow.h"
#include "morvane/time/time_manager.h"

class Client;
class ImageZAR;
class WGameWorld;
class WIIHand;
class WMinimap;
class WSquadMember;
class WTextList;
class WZEMLiteText;
class WZEMSpinnerSmall;

// A map point in the minimap's units (world units × 4, truncated).
struct MinimapPoint {
    int32_t x = 0, y = 0, z = 0;
    bool operator==(const MinimapPoint&) const = default;
};

// A command button of the bar: the bar's button art with a centred label.
class WGameBarButton : public WImageButton {
public:
    WGameBarButton(WWindow* parent, const Point& position, const Callback& onPress, const String& label);
    ~WGameBarButton() override;
    void draw(DrawContext& dc) override;
};

// The action-point dots: up to 20, lit while below the current value.
class WActionPoints : public WWindow {
public:
    static constexpr int32_t maxDots = 20;
    static inline const Size size{270, 13};
    static inline const Vec3 litTint{0.0f, 1.5f, 0.0f};

    WActionPoints(WWindow* parent, const Point& position);
    ~WActionPoints() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    // Invalidates only on a change.
    void setPoints(int32_t current, int32_t maximum);

    int32_t current() const { return current_; }
    int32_t maximum() const { return maximum_; }

private:
    RefPtr<ImageZAR> front_;
    RefPtr<ImageZAR> back_;
    int32_t current_ = 0;
    int32_t maximum_ = 0;
};

// A sentry switch: its right button fires a second callback, and its
// checked picture is lit by the box colour (the accuracy's).
class WSpecialCheckBox : public WImageCheckBox {
public:
    WSpecialCheckBox(WWindow* parent, const Point& position, const Callback& onChange, const String& offImage,
                     const String& onImage);
    ~WSpecialCheckBox() override;

    void draw(DrawContext& dc) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;

    // Posted a CheckBoxChangeEvent {box, checked} on a release of button 2.
    Callback onRightClick;
};

class WGameBar : public WWindow {
public:
    static constexpr int32_t barHeight = 128;
    static constexpr int32_t pictureWidth = 800;
    static constexpr int32_t minimapRefreshMs = 300;
    static constexpr const char* backgroundName = "gui/back/game_bar_long";
    enum Command : int32_t { skl, inv, chr, viz, mnu, commandCount };
    enum Stance : int32_t { stand, crouch, prone };

    WGameBar(WWindow* parent, Client* client, const Rect& rect, WGameWorld* mapView);
    // Stops the minimap timer; the children go with the window tree.
    ~WGameBar() override;

    // The picture at a; black left and right of it.
    void draw(DrawContext& dc) override;
    void onTick() override;
    // A press outside the controls stays on the bar (its stop flag, set at
    // construction), never reaching the map view.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    void onParentResized(const Size& size) override;

    // Switches the small panel between the minimap and the text log.
    void toggleMapText();
    // "* " + text as a new line of the text log; with the show-box flag
    // also a one-button message box with the text.
    void addLogLine(const String& text, bool showBox);
    // Told every line the log takes, when set (the order trace keeps them).
    inline static std::function<void(const String&)> lineWatcher;
    // The log of a game left for its quick save's load: the next bar takes
    // it whole and adds the load's line, so the mission's log survives the
    // load. Whoever starts the load fills it; whoever ends the run of games
    // empties what no bar took.
    static std::vector<String>& carriedLog();
    // The quick load's line, which the game's window adds itself when this
    // bar took no log to add it after.
    static constexpr const char* loadedText = "quickLoadDone";
    bool tookCarriedLog() const { return tookCarriedLog_; }
    // An item its holder drops on his own figure or squad button: used on
    // him when it is used on someone (a chem, a kit), else left where it is
    // (giving him what he holds moves nothing).
    static void dropOnItsHolder(class Client* client, EntityHandle actor, class Entity& item);
    // As addLogLine, only for an entity of the local player.
    void addEntityLogLine(EntityHandle entity, const String& text, bool showBox);
    // Marks the point on the minimap in the colour.
    void markMinimap(const MinimapPoint& point, const Vec3& colour);
    // Rebuilds the minimap while a World exists and it is shown.
    void refreshMinimap(Event* event = nullptr);

    // The layout offset: (width − 800) / 2, or 0 without the background.
    int32_t pictureLeft() const;
    std::array<WSquadMember*, 6>& squadMembers() { return squadMembers_; }
    bool textLogShown() const;
    // The log's lines as added.
    const std::vector<String>& logLines() const { return logLines_; }
    ImageZAR* background() const { return background_.get(); }
    Client* client() const { return client_; }
    WGameWorld* mapView() const { return mapView_; }
    EntityHandle currentActor() const { return currentActor_; }
    WGameBarButton* command(int32_t i) const { return commands_[size_t(i)]; }
    WImageCheckBox* stanceBox(int32_t i) const { return stances_[size_t(i)]; }
    WSpecialCheckBox* sentryBox(int32_t i) const { return sentries_[size_t(i)]; }
    WIIHand* hand(int32_t i) const { return hands_[size_t(i)]; }
    WGroupBox* groupBox() const { return group_; }
    WImageCheckBox* mapToggle() const { return mapToggle_; }
    WImageCheckBox* textToggle() const { return textToggle_; }
    WMinimap* minimap() const { return minimap_; }
    WTextList* textLog() const { return textLog_; }
    WActionPoints* actionPoints() const { return actionPoints_; }
    WZEMLiteText* hitPointLabel() const { return hpLabel_; }
    WZEMSpinnerSmall* hitPointCounter() const { return hpCounter_; }
    WZEMLiteText* armourLabel() const { return acLabel_; }
    WZEMSpinnerSmall* armourCounter() const { return acCounter_; }
    WZEMLiteText* turnLabel() const { return turnLabel_; }
    static constexpr const char* turnOfText = "misc_turnOf";
    const PeriodicTimer& minimapTimer() const { return minimapTimer_; }

private:
    bool tookCarriedLog_ = false;
    void commandPressed(Event* event);
    void stanceChanged(Event* event);
    void sentryChanged(Event* event);
    void openAccuracy(Event* event);
    void mapToggled(Event* event);
    void textToggled(Event* event);
    void showPanel(bool text);
    // The hands' events.
    void handMouse(Event* event);
    void handDrop(Event* event);
    void useHand(int32_t hand, EntityHandle item);
    void cycleHandMode(EntityHandle item);
    void dropFromHand(int32_t hand, EntityHandle item, const class IIDragDropEvent& drop);
    // The bar's current actor when valid and selected.
    class Entity* actingActor();
    int32_t handIndexOf(const WWindow* widget) const;

    Client* client_ = nullptr;
    std::array<WSquadMember*, 6> squadMembers_{};
    WActionPoints* actionPoints_ = nullptr;
    // In the row's place while another side's combatant has the turn: whose.
    WZEMLiteText* turnLabel_ = nullptr;
    WGameWorld* mapView_ = nullptr;
    PeriodicTimer minimapTimer_;
    RefPtr<ImageZAR> background_;
    std::array<WGameBarButton*, commandCount> commands_{};
    std::array<WImageCheckBox*, 3> stances_{};
    std::array<WSpecialCheckBox*, 3> sentries_{};
    WZEMLiteText* hpLabel_ = nullptr;
    WZEMSpinnerSmall* hpCounter_ = nullptr;
    WZEMLiteText* acLabel_ = nullptr;
    WZEMSpinnerSmall* acCounter_ = nullptr;
    WGroupBox* group_ = nullptr;
    WImageCheckBox* mapToggle_ = nullptr;
    WImageCheckBox* textToggle_ = nullptr;
    WTextList* textLog_ = nullptr;
    WMinimap* minimap_ = nullptr;
    EntityHandle currentActor_;
    std::array<WIIHand*, 2> hands_{};
    std::vector<String> logLines_;
};
