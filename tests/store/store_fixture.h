#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/contact.h"
#include "store/sqlite_db.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

namespace tolvane::test {

using Rows = std::vector<std::vector<std::string>>;

// Every row of a query, each column read as text.
Rows selectAll(std::string_view sql, SqlArgs args = {});

// Contact texts with the name, surname and email given and the rest filled
// from the name, so that every field is told apart.
ContactTexts contactTexts(const std::string& name, const std::string& surname = "", const std::string& email = "");

// A fresh working folder with a settings file for the current program password,
// and a store created in it and connected. Messages are recorded from the end
// of the setup on.
class StoreTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  ScopedWorkingDirectory m_folder;
  RecordingUi m_ui;
};

}  // namespace tolvane::test
