#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/form_main.h"
#include "editors/category_window.h"
#include "editors/contact_details_window.h"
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
  static T* Find(const QWidget& window, const char* name) {
    T* widget = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QLineEdit* ContactEdit(const char* name) const { return Find<QLineEdit>(*contactWindow, name); }
  QLineEdit* CategoryEdit() const { return Find<QLineEdit>(*categoryWindow, "EditNewCategoryName"); }
  QPushButton* ContactButton(const char* name) const { return Find<QPushButton>(*contactWindow, name); }
  QPushButton* CategoryButton(const char* name) const { return Find<QPushButton>(*categoryWindow, name); }
  QPushButton* MainButton(const char* name) const { return Find<QPushButton>(*formMain, name); }

  // Runs `whileOpen` inside the modal loop that `open` starts for `dialog`;
  // `whileOpen` is expected to close the dialog. False when no modal loop ran.
  static bool WhileModal(QDialog& dialog, const std::function<void()>& whileOpen, const std::function<void()>& open);

  // Store content made through the core, then listed in the main window.
  static std::int32_t AddCategory(const std::string& name);
  static std::int32_t AddContact(const std::vector<std::pair<ContactField, std::string>>& fields,
                                 const std::vector<std::string>& categories = {"General"});
  void Refill() const;
  // Highlights the row as a click does and runs the click handler.
  void SelectCategory(const std::string& name) const;
  void SelectContact(std::int32_t id) const;

  std::vector<std::string> CategoryNames() const;
  static std::vector<std::string> StoredCategoryNames();
  // The hidden ids of the main window's contacts list, in list order.
  std::vector<std::int32_t> ListedContactIds() const;

  ScopedWorkingDirectory dir_;
  RecordingUi ui;
  std::unique_ptr<TFormMain> formMain;
  std::unique_ptr<TFormContactDetails> contactWindow;
  std::unique_ptr<TFormNewCategory> categoryWindow;
};

}  // namespace tolvane::test
