#pragma once
// The options tests' fixture: a data folder with the locale's tables and a
// user folder of its own, the language put back as it was after each test.
#include <gtest/gtest.h>

#include <string>

#include "model/text/language.h"
#include "support/data_folder.h"
#include "support/locale_fixture.h"
#include "support/temp_folder.h"

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override { locale_fixture::writeLocale(data); }
    void TearDown() override {
        language.setWordFilter(false);
        language = Language();
    }
    void writeConfig(const std::string& text) { data.write("user/zem.cfg", text); }

    ::DataFolder data;
    ScopedEnv user{"ZEM_USER_DIR", (data.folder.path() + "/user").c_str()};
};
