#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/category_dialog.h"
#include "gui/contact_dialog.h"
#include "gui/main_window.h"
#include "store/contact.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

namespace tolvane::test {

// A fresh working folder with the settings file of a fresh install, the main
// window started on it (which creates the store), and the two editing windows
// linked to it the way the program links them.
class EditorsTest : public ::testing::Test {
protected:
  EditorsTest();
  ~EditorsTest() override;

  template <typename T>
  static T* find(const QWidget& window, const char* name) {
    T* widget = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QLineEdit* contactEdit(const char* name) const { return find<QLineEdit>(*contactWindow, name); }
  QLineEdit* categoryEdit() const { return find<QLineEdit>(*categoryWindow, "newCategoryNameEdit"); }
  QPushButton* contactButton(const char* name) const { return find<QPushButton>(*contactWindow, name); }
  QPushButton* categoryButton(const char* name) const { return find<QPushButton>(*categoryWindow, name); }
  QPushButton* mainButton(const char* name) const { return find<QPushButton>(*formMain, name); }

  // Runs `whileOpen` inside the modal loop that `open` starts for `dialog`;
  // `whileOpen` is expected to close the dialog. False when no modal loop ran.
  static bool whileModal(QDialog& dialog, const std::function<void()>& whileOpen, const std::function<void()>& open);

  // Store content made through the core, then listed in the main window.
  std::int32_t addCategory(const std::string& name);
  std::int32_t addContact(const std::vector<std::pair<ContactField, std::string>>& fields,
                          const std::vector<std::string>& categories = {"General"});
  void refill() const;
  // Prepares the contact window as the main window's buttons do.
  bool prepareContact(EditMode mode, std::int32_t contactId) const {
    return contactWindow->prepare(mode, contactId, formMain->categoryNames(), formMain->selectedCategoryName());
  }
  // Highlights the row as a click does and runs the click handler.
  void selectCategory(const std::string& name) const;
  void selectContact(std::int32_t id) const;

  std::vector<std::string> categoryNames() const;
  std::vector<std::string> storedCategoryNames() const;
  // The ids of the main window's contacts list, in list order.
  std::vector<std::int32_t> listedContactIds() const;

  ContactStore& store() const { return session->store(); }
  QTreeView* categoryList() const { return find<QTreeView>(*formMain, "categoryList"); }
  QTreeView* contactList() const { return find<QTreeView>(*formMain, "contactList"); }

  ScopedWorkingDirectory m_dir;
  RecordingUi ui;
  std::unique_ptr<Session> session;
  std::unique_ptr<MainWindow> formMain;
  std::unique_ptr<ContactDialog> contactWindow;
  std::unique_ptr<CategoryDialog> categoryWindow;
};

}  // namespace tolvane::test
