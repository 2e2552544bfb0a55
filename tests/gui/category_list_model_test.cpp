// The categories list's model on its own, watched by Qt's model checks while
// its lists are replaced.
#include "gui/category_list_model.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <string>
#include <vector>

#include "gui/model_checks.h"

namespace tolvane {
namespace {

// One model takes the lists in turn, longer, shorter, empty and filled again, so each replacement
// starts from the rows the one before left. The checker sits on the same model throughout and sees
// the changes between the lists, not just the end states.
TEST(CategoryListModel, ShowsEachListGivenWithItsIdsAndPictures) {
  CategoryListModel model;
  const test::ModelChecks checks(&model);
  struct Case {
    const char* name;
    std::vector<Category> categories;
  };
  // The last list starts with a name outside ASCII, whose UTF-8 bytes must survive the way through
  // QString and back.
  const std::vector<Case> cases = {
      {"the first list", {Category("General", 1), Category("Chess", 4), Category("Work", 2)}},
      {"a longer one", {Category("general", 1), Category("Alpha", 9), Category("Chess", 4), Category("Work", 2)}},
      {"a shorter one", {Category("General", 1)}},
      {"none", {}},
      {"some again", {Category("\xC3\x89t\xC3\xA9", 3), Category("General", 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.setCategories(c.categories);
    // Fatal, because the loop below uses the model's rows as positions in names.
    ASSERT_EQ(model.rowCount(), static_cast<int>(c.categories.size()));
    std::vector<std::string> names;
    for (const Category& category : c.categories) names.push_back(category.name());
    EXPECT_EQ(model.names(), names);
    for (int row = 0; row < model.rowCount(); ++row) {
      const QModelIndex index = model.index(row, 0);
      EXPECT_EQ(index.data().toString().toStdString(), names[static_cast<std::size_t>(row)]);
      EXPECT_EQ(index.data(Qt::UserRole).toInt(), c.categories[static_cast<std::size_t>(row)].id());
      EXPECT_FALSE(index.data(Qt::DecorationRole).value<QIcon>().isNull());
    }
    // For the empty list this asks for row 0, which must not exist either.
    EXPECT_FALSE(model.index(model.rowCount(), 0).isValid());
  }
}

}  // namespace
}  // namespace tolvane
