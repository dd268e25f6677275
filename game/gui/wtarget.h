#pragma once
// The aimed-shot dialog: a picture of the target's body shape with its
// eight body parts, each with the chance to hit it. A click on a part
// closes the dialog and sends the aimed attack; Close only closes. At most
// one exists: a newer open cancels the older. In a single-player game the
// World is paused while the dialog exists.
#include <array>
#include <cstdint>

#include "game/world/entity_handle.h"
#include "game/world/world_pause.h"
#include "morvane/gui/wpicture.h"

class Client;
class World;
class WZEMButton;
class WZEMHiliteText;
class WZEMSpinnerSmall;

class WTarget : public WPicture {
public:
    static constexpr int32_t rowCount = 8;
    static constexpr const char* backgroundName = "gui/back/target";
    static constexpr const char* bodyPrefix = "gui/target/";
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
    // Targets of the labels and the Close button.
    void onLabel(Event* event);
    void onCloseButton(Event* event);

    const std::array<int32_t, rowCount>& locationMap() const { return locations_; }
    WZEMSpinnerSmall* spinner(int32_t row) const { return spinners_[size_t(row)]; }
    WZEMHiliteText* label(int32_t row) const { return labels_[size_t(row)]; }
    WPicture* body() const { return body_; }
    WZEMButton* closeButton() const { return closeButton_; }
    EntityHandle attacker() const { return attacker_; }
    EntityHandle target() const { return target_; }
    int32_t lastChance() const { return lastChance_; }
    bool tookPause() const { return worldPause_.held(); }

    // The spinner position and label rectangle of a row.
    static Point spinnerPosition(int32_t row);
    static Rect labelRect(int32_t row);

private:
    std::array<int32_t, rowCount> locations_{};
    std::array<WZEMSpinnerSmall*, rowCount> spinners_{};
    std::array<WZEMHiliteText*, rowCount> labels_{};
    EntityHandle attacker_;
    EntityHandle target_;
    int32_t lastChance_ = -1000;
    Client* client_ = nullptr;
    WPicture* body_ = nullptr;
    WZEMButton* closeButton_ = nullptr;
    // The World paused by this dialog, or null (none was taken).
    WorldPause worldPause_;
};
