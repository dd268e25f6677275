// Options applied to a running application: the sound manager's settings and
// the listener of the world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/options/options.h"
#include "play/app/std_app.h"
#include "tests/model/options/options_fixture.h"
#include "tests/model/core/recording_sound_manager.h"
#include "tests/model/world/world_test_kit.h"

namespace {

// Applies one set of options twice through an application whose init does nothing and compares the
// calls recorded by the sound manager, first with a world and then without. The settings must
// match in both, and the world adds the listener's position at the end.
class HeadlessApplication : public StandardApplication {
public:
    bool init() override { return true; }
};

TEST_F(OptionsTest, ApplyingReachesTheSoundManagerAndTheListenerOfTheWorld) {
    Options o;
    o.sound.masterVolume = 80;
    HeadlessApplication app;
    // The whole list is compared, so order counts too. The volume of 80 is set above; the other
    // values are the defaults.
    const std::vector<std::string> settings = {"findProvider miles fast 2d positional audio",      "openProvider 1",      "setMusicFolder music",
                                               "setMusicVolume 50",   "setSfxVolume 100",    "setMasterVolume 80",
                                               "setSpeechVolume 100"};
    {
        world_test::WorldKit kit;
        // This origin must come back as the listener's position, 12 3 -40.
        kit.world->map.getProjection().origin = Vec3(12, 3, -40);
        RecordingSoundManager sound(1);
        o.apply(app, sound);
        auto expect = settings;
        expect.push_back("setListenerPosition 12 3 -40");
        EXPECT_EQ(sound.calls, expect);
    }
    // The global is put back before the checks, so later code finds it unchanged.
    World* const old = theWorld;
    theWorld = nullptr;
    RecordingSoundManager sound(1);
    o.apply(app, sound);
    theWorld = old;
    EXPECT_EQ(sound.calls, settings);
    // No display: the application has no mode to change.
    EXPECT_FALSE(app.setDisplayMode(o.display.width, o.display.height, o.display.bpp));
}

}  // namespace
