#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/session.h"
#include "store/contact.h"
#include "store/contact_store.h"
#include "store/database.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

namespace tolvane::test {

using Rows = std::vector<std::vector<std::string>>;

// Every row of a query on `database`, each column read as text.
Rows selectAll(Database& database, std::string_view sql, SqlArgs args = {});

// Contact texts with the name, surname and email given and the rest filled
// from the name, so that every field is told apart.
ContactTexts contactTexts(const std::string& name, const std::string& surname = "", const std::string& email = "");

// A fresh working folder with a session on it: a settings file for the
// session's program password, and a store created in it and connected.
// Messages are recorded from the end of the setup on.
class StoreTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  Session& session() { return m_session; }
  ContactStore& store() { return m_session.store(); }
  Database& database() { return m_session.store().database(); }
  // Adds a contact in the categories named, making those not stored yet.
  std::int32_t addContactIn(ContactTexts texts, const std::vector<std::string>& categoryNames);

  ScopedWorkingDirectory m_folder;
  RecordingUi m_ui;
  Session m_session{m_folder.path(), kMinKeyCost};
};

}  // namespace tolvane::test
