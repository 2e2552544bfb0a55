#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTreeView>
#include <memory>
#include <string>
#include <vector>

#include "gui/main_window.h"
#include "session/session.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

namespace tolvane::test {

// What the main window's lists show, read through their models as the views
// draw them.
inline int rowCount(const QTreeView* list) { return list->model()->rowCount(); }
inline QModelIndex cell(const QTreeView* list, int row, int column = 0) { return list->model()->index(row, column); }
inline std::string cellText(const QTreeView* list, int row, int column = 0) {
  return cell(list, row, column).data(Qt::DisplayRole).toString().toStdString();
}
// The record id of a row, as the lists keep it.
inline std::int32_t rowId(const QTreeView* list, int row) { return cell(list, row).data(Qt::UserRole).toInt(); }
inline bool isChecked(const QTreeView* list, int row) {
  return cell(list, row).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}
// The highlighted row of a list, or -1.
inline int selectedRow(const QTreeView* list) {
  const QModelIndexList rows = list->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.constFirst().row();
}
// The row whose first column shows exactly `text`; -1 when not exactly one does.
inline int findRow(const QTreeView* list, const std::string& text) {
  const QModelIndexList found =
      list->model()->match(cell(list, 0), Qt::DisplayRole, QString::fromStdString(text), -1, Qt::MatchExactly);
  return found.size() == 1 ? found.constFirst().row() : -1;
}

// Makes `window` the active one, as showing it on a desktop does: keys typed
// into it no longer reach the shortcuts of the main window, whose contacts
// list holds the keyboard after the unlock.
inline void activate(QWidget& window) {
  QApplication::setActiveWindow(&window);
  EXPECT_EQ(QApplication::activeWindow(), &window);
}

// Until the password check the window runs off the window thread (at its
// first show, or a typed password's) has ended and its answer been applied.
void waitForUnlockEnd(const MainWindow& window);

// A fresh working folder with the settings file of a fresh install, a
// recorder for messages, and the program's main window started on it the way
// the program starts it.
class MainWindowTest : public ::testing::Test {
protected:
  MainWindowTest();
  ~MainWindowTest() override;

  // Creates the main window and shows it, which runs the start-up sequence,
  // and waits until its unlock with the password in force has ended.
  void start();
  // Closes the window and the store and starts again, as a new run of the
  // program would (with the default password as the one to try first).
  void restart();

  template <typename T>
  T* find(const char* name) const {
    T* widget = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QPushButton* button(const char* name) const { return find<QPushButton>(name); }
  void click(const char* buttonName) const;
  void typePassword(const std::string& password) const;
  // waitForUnlockEnd for the window under test.
  void waitForUnlock() const;
  bool locked() const { return form->lockPanelShown(); }

  // The texts of one column of a list, in list order.
  static std::vector<std::string> column(const QTreeView* list, int column);
  QTreeView* categoryList() const { return find<QTreeView>("categoryList"); }
  QTreeView* contactList() const { return find<QTreeView>("contactList"); }
  std::vector<std::string> categoryNames() const;
  std::vector<std::string> contactNames() const;
  std::vector<bool> contactChecks() const;
  void checkContact(const std::string& name) const;
  void selectCategory(const std::string& name) const;
  std::string contactsCaption() const;

  // Store content made through the core, as the other windows would.
  std::int32_t addCategory(const std::string& name);
  std::int32_t addContact(const std::string& name, const std::string& surname,
                          const std::vector<std::string>& categories = {"General"}, const std::string& email = {});
  // Lists the store's categories again and the contacts of the selected one.
  void refill() const;

  ContactStore& store() const { return session->store(); }

  ScopedWorkingDirectory m_dir;
  RecordingUi m_ui;
  // A new one for every run of the program.
  std::unique_ptr<Session> session;
  std::unique_ptr<MainWindow> form;
};

}  // namespace tolvane::test
