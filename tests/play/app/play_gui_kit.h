#pragma once
// The GUI kit (tests/morvane/gui/gui_kit.h, widget_kit.h) on the game's own
// application: the tests of the windows of play, the editor and the front
// end run on StandardApplication, whose wait window and running pointer
// their code reaches, while the engine's own tests run on the engine's.
#include "play/app/std_app.h"
#include "tests/morvane/gui/widget_kit.h"

namespace gui_test {

using PlayTestApplication = ScriptedApplication<StandardApplication>;
using PlayKitTest = GuiKitFixture<PlayTestApplication>;
using PlayWidgetTest = WidgetFixture<PlayTestApplication>;

}  // namespace gui_test
