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
void ResetProgramForTest();

// A fresh working folder with the settings file of a fresh install, a
// recorder for messages, and the program's main window started on it the way
// the program starts it.
class MainWindowTest : public ::testing::Test {
protected:
  MainWindowTest();
  ~MainWindowTest() override;

  // Creates the main window and shows it, which runs the start-up sequence.
  void Start();
  // Closes the window and the store and starts again, as a new run of the
  // program would (with the default password as the one to try first).
  void Restart();

  template <typename T>
  T* Find(const char* name) const {
    T* widget = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QPushButton* Button(const char* name) const { return Find<QPushButton>(name); }
  void Click(const char* buttonName) const;
  void TypePassword(const std::string& password) const;
  bool Locked() const { return form->LockPanelShown(); }

  // The texts of one column of a list, in list order.
  static std::vector<std::string> Column(const QTreeWidget* list, int column);
  std::vector<std::string> CategoryNames() const;
  std::vector<std::string> ContactNames() const;
  std::vector<bool> ContactChecks() const;
  void CheckContact(const std::string& name) const;
  void SelectCategory(const std::string& name) const;
  std::string ContactsCaption() const;

  // Store content made through the core, as the other windows would.
  static std::int32_t AddCategory(const std::string& name);
  static std::int32_t AddContact(const std::string& name, const std::string& surname,
                                 const std::vector<std::string>& categories = {"General"},
                                 const std::string& email = {});
  // Lists the store's categories again and the contacts of the selected one.
  void Refill() const;

  ScopedWorkingDirectory dir_;
  RecordingUi ui_;
  std::unique_ptr<TFormMain> form;
};

}  // namespace tolvane::test
