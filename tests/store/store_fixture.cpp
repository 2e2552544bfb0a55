#include "store_fixture.h"

#include "settings/settings_store.h"
#include "store/store_opening.h"

namespace tolvane::test {

Rows SelectAll(std::string_view sql, SqlArgs args) {
  Rows rows;
  TResultSet* result = TSqliteDB::Query(sql, args);
  if (result == nullptr) return rows;
  for (; !result->AtEnd(); result->Next()) {
    auto& row = rows.emplace_back();
    for (int i = 0; i < result->ColumnCount(); ++i) row.push_back(result->AsText(i));
  }
  return rows;
}

TContactTexts ContactTexts(const std::string& name, const std::string& surname, const std::string& email) {
  return {name,
          surname,
          name + " nick",
          "+1 555 0100",
          "+1 555 0199",
          name + " road",
          name + " city",
          name + " state",
          "Country",
          "12345",
          email,
          "https://example.org/" + name,
          "Comment on " + name};
}

void StoreTest::SetUp() {
  TAuxuliary::WriteInitialSettings(kSettingsFileName, CurrentProgramPassword);
  TAuxuliary::CreateDatabase();
  ASSERT_TRUE(TSqliteDB::IsConnected()) << ::testing::PrintToString(ui_.texts());
  ui_.clear();
}

void StoreTest::TearDown() { TAuxuliary::CloseStore(); }

}  // namespace tolvane::test
