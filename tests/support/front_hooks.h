#pragma once
// The front end's hooks into the lower layers, installed for a whole test
// executable as the program installs them at start-up (installFrontHooks):
// the main menu a game returns to, the menus' plot window key and the
// editor's developer windows. An executable whose tests run those roads
// without gameMain includes this once, from a source of its own folder.
#include <gtest/gtest.h>

#include "front/main.h"

class FrontHooksEnvironment : public ::testing::Environment {
public:
    void SetUp() override { installFrontHooks(); }
};

inline ::testing::Environment* const frontHooksEnvironment =
    ::testing::AddGlobalTestEnvironment(new FrontHooksEnvironment);
