// Every control of every window has a name a screen reader can say: its own
// caption, the text of the label it stands by, or a name given to it.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>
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

// Every window of the program, each shown in turn.
class AccessibilityTest : public MainWindowTest {
protected:
  void openEveryWindow() {
    start();
    ASSERT_FALSE(locked());
    addContact("Anna", "Berg", {"General"}, "anna@example.org");
    refill();
    contactWindow = std::make_unique<ContactDialog>(store(), form.get());
    ASSERT_TRUE(contactWindow->prepare(EditMode::Create, 0, {"General"}, "General"));
    categoryWindow = std::make_unique<CategoryDialog>(store(), form.get());
    categoryWindow->prepare(EditMode::Create, {});
    settingsWindow = std::make_unique<SettingsDialog>(*session, form.get());
    exportWindow = std::make_unique<ExportDialog>(*session, form.get());
    exportWindow->setSources({"General"}, {});
    aboutWindow = std::make_unique<AboutDialog>(form.get());
    sendWindow = std::make_unique<SendMessageWindow>(*session);
    sendWindow->fillLists({store().allContacts().at(0).id()});
    writeFileBytes(m_dir.path() / "in.csv", "First Name,Last Name\r\nJo,Public\r\n");
    previewWindow = std::make_unique<ImportPreviewDialog>(store(), form.get());
    ASSERT_TRUE(previewWindow->prepare((m_dir.path() / "in.csv").string()));
  }

  std::vector<std::pair<const char*, QWidget*>> windows() const {
    return {
        {"main window", form.get()},
        {"contact window", contactWindow.get()},
        {"category window", categoryWindow.get()},
        {"settings", settingsWindow.get()},
        {"export", exportWindow.get()},
        {"about", aboutWindow.get()},
        {"send message", sendWindow.get()},
        {"import preview", previewWindow.get()},
    };
  }

  // Destroyed before the main window and the session they stand on.
  std::unique_ptr<ContactDialog> contactWindow;
  std::unique_ptr<CategoryDialog> categoryWindow;
  std::unique_ptr<SettingsDialog> settingsWindow;
  std::unique_ptr<ExportDialog> exportWindow;
  std::unique_ptr<AboutDialog> aboutWindow;
  std::unique_ptr<SendMessageWindow> sendWindow;
  std::unique_ptr<ImportPreviewDialog> previewWindow;
};

TEST_F(AccessibilityTest, EveryWindowNamesEveryControl) {
  openEveryWindow();
  for (const auto& [what, window] : windows()) {
    SCOPED_TRACE(what);
    window->show();
    EXPECT_EQ(unnamedControls(*window), std::vector<std::string>{});
    if (window != form.get()) window->hide();
  }
  // The lock panel too.
  click("lockProgramButton");
  EXPECT_EQ(unnamedControls(*form), std::vector<std::string>{});
}

// The room a control needs to show its text whole. A push button may be
// narrower than its style's usual width, as long as its caption and icon fit.
QSize neededSize(QWidget& widget) {
  auto* push = qobject_cast<QPushButton*>(&widget);
  if (push == nullptr) return widget.minimumSizeHint();
  const QFontMetrics metrics = push->fontMetrics();
  int width = metrics.horizontalAdvance(QString(push->text()).remove(QLatin1Char('&')));
  if (!push->icon().isNull()) width += push->iconSize().width() + 4;
  return {width + 4, metrics.height()};
}

// The shown labels, buttons and boxes given less room than their text needs.
std::vector<std::string> clippedControls(QWidget& window) {
  std::vector<std::string> clipped;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&window)) continue;
    auto* label = qobject_cast<QLabel*>(widget);
    const bool text = (label != nullptr && !label->wordWrap()) || qobject_cast<QAbstractButton*>(widget) != nullptr ||
                      qobject_cast<QAbstractSpinBox*>(widget) != nullptr ||
                      (qobject_cast<QComboBox*>(widget) != nullptr && !qobject_cast<QComboBox*>(widget)->isEditable());
    if (!text) continue;
    const QSize needed = neededSize(*widget);
    if (widget->width() < needed.width() || widget->height() < needed.height()) {
      const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                          : widget->objectName();
      clipped.push_back(name.toStdString());
    }
  }
  return clipped;
}

// Large fonts, as a user who needs them sets them: every text is shown whole.
// (At a scale factor of 2 the same layouts are drawn twice as large, so what
// fits here in logical pixels fits there.)
TEST_F(AccessibilityTest, EveryWindowShowsItsTextsWholeWithLargeFonts) {
  const QFont normal = QApplication::font();
  QFont large = normal;
  large.setPointSizeF(normal.pointSizeF() * 2);
  QApplication::setFont(large);
  openEveryWindow();
  for (const auto& [what, window] : windows()) {
    SCOPED_TRACE(what);
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(clippedControls(*window), std::vector<std::string>{});
    if (window != form.get()) window->hide();
  }
  QApplication::setFont(normal);
}

}  // namespace
}  // namespace tolvane::test
