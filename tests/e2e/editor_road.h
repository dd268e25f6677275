#pragma once
// The fixture of the editor's roads, the suite "EditorRoad": GoogleTest
// wants one class for every test of a suite, whichever file holds it.
#include "e2e/e2e_kit.h"

namespace editor_road {

class EditorRoad : public e2e::PlayersTest {};

}  // namespace editor_road
