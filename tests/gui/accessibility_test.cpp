// Every control of every window has a name a screen reader can say: its own
// caption, the text of the label it stands by, or a name given to it.
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <set>

#include "gui/about_dialog.h"
#include "gui/category_dialog.h"
#include "gui/contact_dialog.h"
#include "gui/export_dialog.h"
#include "gui/import_preview_dialog.h"
#include "gui/main_window_fixture.h"
#include "gui/send_message_window.h"
#include "gui/settings_dialog.h"
#include "support/temp_dir.h"

namespace tolvane::test {
namespace {

const std::set<QAccessible::Role> kControlRoles = {
    QAccessible::PushButton, QAccessible::CheckBox,     QAccessible::RadioButton, QAccessible::ComboBox,
    QAccessible::SpinBox,    QAccessible::EditableText, QAccessible::List,        QAccessible::Table,
    QAccessible::Tree,       QAccessible::ProgressBar,  QAccessible::Slider,      QAccessible::ButtonMenu,
};

// The object names (or classes) of the shown controls without a name.
void collectUnnamed(QAccessibleInterface* node, std::vector<std::string>& unnamed, int depth = 0) {
  if (node == nullptr || depth > 40) return;
  if (node->state().invisible) return;
  QObject* object = node->object();
  // The rows and cells of lists and tables are named by their texts; the
  // lists themselves are checked.
  const bool item = object == nullptr;
  if (!item && kControlRoles.count(node->role()) != 0 && node->text(QAccessible::Name).trimmed().isEmpty()) {
    const QString name =
        object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className()) : object->objectName();
    unnamed.push_back(name.toStdString());
  }
  if (item) return;
  for (int i = 0; i < node->childCount(); ++i) collectUnnamed(node->child(i), unnamed, depth + 1);
}

std::vector<std::string> unnamedControls(QWidget& window) {
  std::vector<std::string> unnamed;
  collectUnnamed(QAccessible::queryAccessibleInterface(&window), unnamed);
  return unnamed;
}

using AccessibilityTest = MainWindowTest;

TEST_F(AccessibilityTest, EveryWindowNamesEveryControl) {
  start();
  ASSERT_FALSE(locked());
  addContact("Anna", "Berg", {"General"}, "anna@example.org");
  refill();
  ContactDialog contactWindow(store(), form.get());
  ASSERT_TRUE(contactWindow.prepare(EditMode::Create, 0, {"General"}, "General"));
  CategoryDialog categoryWindow(store(), form.get());
  categoryWindow.prepare(EditMode::Create, {});
  SettingsDialog settingsWindow(*session, form.get());
  ExportDialog exportWindow(*session, form.get());
  exportWindow.setSources({"General"}, {});
  AboutDialog aboutWindow(form.get());
  SendMessageWindow sendWindow(*session);
  sendWindow.fillLists({store().allContacts().at(0).id()});
  writeFileBytes(m_dir.path() / "in.csv", "First Name,Last Name\r\nJo,Public\r\n");
  ImportPreviewDialog previewWindow(store(), form.get());
  ASSERT_TRUE(previewWindow.prepare((m_dir.path() / "in.csv").string()));

  const std::vector<std::pair<const char*, QWidget*>> windows = {
      {"main window", form.get()},   {"contact window", &contactWindow}, {"category window", &categoryWindow},
      {"settings", &settingsWindow}, {"export", &exportWindow},          {"about", &aboutWindow},
      {"send message", &sendWindow}, {"import preview", &previewWindow},
  };
  for (const auto& [what, window] : windows) {
    SCOPED_TRACE(what);
    window->show();
    EXPECT_EQ(unnamedControls(*window), std::vector<std::string>{});
    if (window != form.get()) window->hide();
  }
  // The lock panel too.
  click("lockProgramButton");
  EXPECT_EQ(unnamedControls(*form), std::vector<std::string>{});
}

}  // namespace
}  // namespace tolvane::test
