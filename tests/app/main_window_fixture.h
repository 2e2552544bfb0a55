#pragma once

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/form_main.h"
#include "store/category.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

namespace tolvane::test {

// Puts the program-wide state (window state, password, settings, database key)
// back to how a new run of the program starts.
void resetProgramForTest();

// A fresh working folder with the settings file of a fresh install, a
// recorder for messages, and the program's main window started on it the way
// the program starts it.
class MainWindowTest : public ::testing::Test {
protected:
  MainWindowTest();
  ~MainWindowTest() override;

  // Creates the main window and shows it, which runs the start-up sequence.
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
  bool locked() const { return form->lockPanelShown(); }

  // The texts of one column of a list, in list order.
  static std::vector<std::string> column(const QTreeWidget* list, int column);
  std::vector<std::string> categoryNames() const;
  std::vector<std::string> contactNames() const;
  std::vector<bool> contactChecks() const;
  void checkContact(const std::string& name) const;
  void selectCategory(const std::string& name) const;
  std::string contactsCaption() const;

  // Store content made through the core, as the other windows would.
  static std::int32_t addCategory(const std::string& name);
  static std::int32_t addContact(const std::string& name, const std::string& surname,
                                 const std::vector<std::string>& categories = {"General"},
                                 const std::string& email = {});
  // Lists the store's categories again and the contacts of the selected one.
  void refill() const;

  ScopedWorkingDirectory m_dir;
  RecordingUi m_ui;
  std::unique_ptr<MainWindow> form;
};

}  // namespace tolvane::test
