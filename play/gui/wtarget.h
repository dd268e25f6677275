#pragma once
// The aimed-shot dialog: a picture of the target's body shape with each
// body part its rules know, each with the chance to hit it. The title names
// the target; each part has one label in the columns beside the picture,
// tied by a line to its marker on the body ("gui/target/<type>.txt" says
// where each location lies). A click on a part closes the dialog and sends
// the aimed attack; Close (or Enter, or Escape) only closes. At most one exists: a newer open
// cancels the older. In a single-player game the World is paused while the
// dialog exists.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/world/entity_handle.h"
#include "model/world/world_pause.h"
#include "morvane/core/refcount.h"
#include "morvane/gui/wpicture.h"
#include "morvane/image/color.h"
#include "morvane/image/image_zar.h"

class Client;
class Dictionary;
class World;
class WZEMButton;
class WZEMHiliteText;
class WZEMSpinnerSmall;

class WZEMText;

// The body picture with the markers of the shown parts and the lines that
// tie each label to its marker. Its ground is transparent: the dialog's
// well shows round the body.
class WTargetBody : public WPicture {
public:
    struct Tie {
        Point label;   // where the line leaves the label, in the picture's pixels
        Point marker;  // the marker's centre
    };
    WTargetBody(WWindow* parent, const Point& position, const String& imageName);
    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    void setTies(std::vector<Tie> ties);
    // The lines' colour, as drawn.
    static Color lineColor();
    const std::vector<Tie>& ties() const { return ties_; }
    ImageZAR* marker() const { return marker_.get(); }

private:
    std::vector<Tie> ties_;
    RefPtr<ImageZAR> marker_;
};

class WTarget : public WPicture {
public:
    static constexpr int32_t rowCount = 8;
    static constexpr const char* backgroundName = "gui/back/target";
    static constexpr const char* bodyPrefix = "gui/target/";
    static constexpr const char* markerName = "gui/target/marker";
    static inline const Rect titleRect{20, 2, 500, 19};
    static constexpr Vec3 lineColour{0.9f, 0.86f, 0.47f};
    static inline const Vec3 highlightColour{0.988f, 0.0f, 0.0f};

    // Cancels an open dialog (0x10), then builds a new one on the parent and
    // makes it the open one.
    static WTarget* open(WWindow* parent, EntityHandle attacker, EntityHandle target, Client* client);
    // The open dialog, or null.
    static WTarget*& current();

    WTarget(WWindow* parent, EntityHandle attacker, EntityHandle target, Client* client);
    // Ends the pause it took, when the World that took it is still there.
    ~WTarget() override;

    void onTick() override { update(); }
    void onClose() override;

    // Fills the rows from the hit chance; nothing when the chance did not
    // change since the last fill.
    void update();
    // Where each location 1-8 lies on the body picture, from the type's
    // table; a location it does not place (or places off the picture) is
    // absent. Exposed for the tests of bad tables.
    static std::array<std::optional<Point>, rowCount + 1> readMarkers(const String& type, Size picture);
    // The same from a table already read; `file` names it in warnings.
    static std::array<std::optional<Point>, rowCount + 1> markersOf(const Dictionary& table, Size picture,
                                                                    const String& file);
    // Targets of the labels and the Close button.
    void onLabel(Event* event);
    void onCloseButton(Event* event);

    const std::array<int32_t, rowCount>& locationMap() const { return locations_; }
    WZEMSpinnerSmall* spinner(int32_t row) const { return spinners_[size_t(row)]; }
    WZEMHiliteText* label(int32_t row) const { return labels_[size_t(row)]; }
    WTargetBody* body() const { return body_; }
    WZEMText* title() const { return title_; }
    // The location a row shows (0 for an unused, hidden row).
    int32_t rowLocation(int32_t row) const { return rowLocations_[size_t(row)]; }
    WZEMButton* closeButton() const { return closeButton_; }
    EntityHandle attacker() const { return attacker_; }
    EntityHandle target() const { return target_; }
    int32_t lastChance() const { return lastChance_; }
    bool tookPause() const { return worldPause_.held(); }

    // The spinner position and label rectangle of a row.
    static Point spinnerPosition(int32_t row);
    static Rect labelRect(int32_t row);

private:
    // Puts each distinct body part of the location map in a row: beside
    // its marker's side of the body, top to bottom, or in map order when
    // the type places no markers.
    void assignRows();

    std::array<int32_t, rowCount> locations_{};
    std::array<int32_t, rowCount> rowLocations_{};
    std::array<std::optional<Point>, rowCount + 1> markers_{};
    std::array<WZEMSpinnerSmall*, rowCount> spinners_{};
    std::array<WZEMHiliteText*, rowCount> labels_{};
    EntityHandle attacker_;
    EntityHandle target_;
    int32_t lastChance_ = -1000;
    Client* client_ = nullptr;
    WTargetBody* body_ = nullptr;
    WZEMText* title_ = nullptr;
    WZEMButton* closeButton_ = nullptr;
    // The World paused by this dialog, or null (none was taken).
    WorldPause worldPause_;
};
