/*
 * Gives each store test a working database and small helpers to fill and read it. Setup writes the
 * settings file before the session creates the database, and drops the messages recorded so far.
 * Teardown closes the store while the session and its folder still exist.
 */
#include "store/store_fixture.h"

#include "session/session.h"
#include "settings/settings_store.h"

namespace tolvane::test {

Rows selectAll(Database& database, std::string_view sql, SqlArgs args) {
  Rows rows;
  ResultSet result = database.query(sql, args);
  for (; !result.atEnd(); result.next()) {
    // A query without rows skips the loop and gives an empty `Rows`.
    auto& row = rows.emplace_back();
    for (int i = 0; i < result.columnCount(); ++i) row.push_back(result.asText(i));
  }
  return rows;
}

ContactTexts contactTexts(const std::string& name, const std::string& surname, const std::string& email) {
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
  SettingsFile::writeInitial(m_session.settingsPath(), m_session.programPassword(), kMinKeyCost);
  m_session.createDatabase();
  // A fatal failure here keeps the test body from running; the recorded messages are printed to
  // tell why.
  ASSERT_TRUE(store().isConnected()) << ::testing::PrintToString(m_ui.texts());
  m_ui.clear();
}

void StoreTest::TearDown() { m_session.closeStore(); }

std::int32_t StoreTest::addContactIn(ContactTexts texts, const std::vector<std::string>& categoryNames) {
  std::vector<Category> categories;
  for (const std::string& name : categoryNames) {
    std::optional<Category> category = store().categoryByName(name);
    // The lookup comes before each add, so a name listed twice reuses the category made the first
    // time.
    if (!category) category = Category(name, store().addCategory(name));
    categories.push_back(*category);
  }
  return store().addContact(std::move(texts), std::move(categories));
}

}  // namespace tolvane::test
