/*
 * Drives the export options window through its controls, together with the main window, and checks
 * the files written and the messages shown. The fixture starts the main window, creates the export
 * window on it and links the two, so that the main window's buttons reach the export and the
 * import. A test queues the file dialog's answer first, then clicks, and afterwards reads the
 * file, the lists or what ui_ recorded.
 */
#include "csv/export_options_window.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_window_fixture.h"
#include "app/qt_ui.h"
#include "csv/csv_exchange.h"
#include "csv/csv_reader.h"
#include "csv/import_link.h"
#include "csv_test_helpers.h"
#include "store/sqlite_db.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::RecordedMessage;
using test::WriteFileBytes;

using test::kHeaderLine;
// The whole message is compared, with the blank at its end; no file name follows it.
const char* const kExported = "Contacts exported at the file : ";

std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted to make two listings
  // comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// The first cells of the data rows of an exported file.
std::vector<std::string> ExportedNames(const fs::path& file) {
  std::istringstream in(ReadFileBytes(file));
  CsvReader reader(in);
  CsvRow row;
  std::vector<std::string> names;
  // The header row is read and dropped; a file without any row gives an empty list.
  if (!reader.ReadRow(row)) return names;
  while (reader.ReadRow(row)) names.push_back(row.at(0));
  return names;
}

// The main window started on a new store, with the export options window and
// the import linked to it as the program links them.
class ExportOptionsWindowTest : public test::MainWindowTest {
protected:
  ExportOptionsWindowTest() {
    Start();
    exportWindow = std::make_unique<TFormExportOptions>(*form, form.get());

    TFormMainLinks links;
    TFormMain& formMain = *form;
    TFormExportOptions& formExportOptions = *exportWindow;
    // The links hold references to the two windows themselves, not to the local names, so they
    // stay valid after the constructor for as long as both windows live.
    links.ShowExportOptions = [&formExportOptions] { formExportOptions.ShowModal(); };
    links.ImportCsv = [&formMain](const std::string& fileName) { ImportCsvIntoMainWindow(formMain, fileName); };
    form->SetLinks(std::move(links));
    // Whatever was recorded during the start is dropped, so a test sees just what its own steps
    // caused.
    ui_.clear();
  }
  // The export window was built on the main window, so it goes first, before the base class cleans
  // up.
  ~ExportOptionsWindowTest() override { exportWindow.reset(); }

  // Finds a control by its Qt object name. A wrong name or type is reported here with the name,
  // but the null pointer is still returned to the caller.
  template <typename T>
  T* Control(const char* name) const {
    T* control = exportWindow->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  QRadioButton* Radio(const char* name) const { return Control<QRadioButton>(name); }
  QListWidget* CategoryList() const { return Control<QListWidget>("CheckListBoxCategories"); }

  std::vector<std::string> OfferedCategories() const {
    std::vector<std::string> names;
    for (int i = 0; i < CategoryList()->count(); ++i) names.push_back(CategoryList()->item(i)->text().toStdString());
    return names;
  }
  std::vector<std::string> TickedCategories() const {
    std::vector<std::string> names;
    for (int i = 0; i < CategoryList()->count(); ++i) {
      if (CategoryList()->item(i)->checkState() == Qt::Checked)
        names.push_back(CategoryList()->item(i)->text().toStdString());
    }
    return names;
  }
  void Tick(const std::string& name) const {
    const auto entries = CategoryList()->findItems(QString::fromStdString(name), Qt::MatchExactly);
    // ASSERT_EQ leaves this function but not the test that called it, so a missing name is
    // reported and the test goes on without the tick.
    ASSERT_EQ(entries.size(), 1) << name;
    entries.constFirst()->setCheckState(Qt::Checked);
  }

  // Picks `file` in the save dialog (nothing: cancels it) and presses Export.
  void ExportTo(const std::optional<fs::path>& file) const {
    // The answer has to be waiting before the click, because the export asks for the file while
    // the click is being handled.
    FileDialogs::QueueAnswer(file ? std::optional<QString>(QString::fromStdString(file->string())) : std::nullopt);
    Control<QPushButton>("BitBtnExport")->click();
  }

  // Contacts in store order: Ann (General, Work), Bob (General), Cid (Family),
  // Dan (Work, Family).
  void AddSampleContacts() {
    AddCategory("Work");
    AddCategory("Family");
    AddContact("Ann", "A", {"General", "Work"});
    AddContact("Bob", "B", {"General"});
    AddContact("Cid", "C", {"Family"});
    AddContact("Dan", "D", {"Work", "Family"});
    Refill();
  }

  std::unique_ptr<TFormExportOptions> exportWindow;
};

TEST_F(ExportOptionsWindowTest, FirstShowingOffersTheMainWindowCategoriesUntickedBehindTheFirstChoice) {
  AddSampleContacts();
  exportWindow->show();

  EXPECT_TRUE(Radio("RadioButtonExportAll")->isChecked());
  EXPECT_FALSE(Radio("RadioButtonExportAllFromSelectedCategories")->isChecked());
  EXPECT_FALSE(Radio("RadioButtonExportCheckedContacts")->isChecked());
  EXPECT_FALSE(CategoryList()->isEnabled());
  // The offered names are compared with the main window's list and then with fixed names, so two
  // lists that are wrong in the same way do not pass.
  EXPECT_EQ(OfferedCategories(), CategoryNames());
  EXPECT_EQ(OfferedCategories(), (std::vector<std::string>{"Family", "General", "Work"}));
  EXPECT_TRUE(TickedCategories().empty());
}

TEST_F(ExportOptionsWindowTest, TicksSurviveDisablingButNotReopening) {
  AddSampleContacts();
  exportWindow->show();

  Radio("RadioButtonExportAllFromSelectedCategories")->click();
  EXPECT_TRUE(CategoryList()->isEnabled());
  Tick("Work");
  Radio("RadioButtonExportCheckedContacts")->click();
  EXPECT_FALSE(CategoryList()->isEnabled());
  EXPECT_EQ(TickedCategories(), std::vector<std::string>{"Work"});
  Radio("RadioButtonExportAllFromSelectedCategories")->click();
  EXPECT_EQ(TickedCategories(), std::vector<std::string>{"Work"});

  Control<QPushButton>("BitBtnClose")->click();
  EXPECT_FALSE(exportWindow->isVisible());
  // A category added while the window is closed shows that the list is filled again at the next
  // showing, not just cleared of its ticks.
  AddCategory("Zoo");
  Refill();
  exportWindow->show();

  // The choice is kept; the list is the main window's again, unticked.
  EXPECT_TRUE(Radio("RadioButtonExportAllFromSelectedCategories")->isChecked());
  EXPECT_TRUE(CategoryList()->isEnabled());
  EXPECT_EQ(OfferedCategories(), (std::vector<std::string>{"Family", "General", "Work", "Zoo"}));
  EXPECT_TRUE(TickedCategories().empty());
}

TEST_F(ExportOptionsWindowTest, ExportsTheChosenContactsAndStaysOpen) {
  AddSampleContacts();
  exportWindow->show();
  const fs::path file = dir_.path() / "out.csv";

  ExportTo(file);
  EXPECT_EQ(ExportedNames(file), (std::vector<std::string>{"Ann", "Bob", "Cid", "Dan"}));

  Radio("RadioButtonExportAllFromSelectedCategories")->click();
  // Cid and Dan are the two sample contacts in Family; Dan is also in Work, which does not keep
  // him out.
  Tick("Family");
  ExportTo(file);
  EXPECT_EQ(ExportedNames(file), (std::vector<std::string>{"Cid", "Dan"}));

  // Only the rows of the list shown now count: Bob's check went with the
  // General list.
  SelectCategory("General");
  CheckContact("Bob");
  SelectCategory("Work");
  ASSERT_EQ(ContactNames(), (std::vector<std::string>{"Ann", "Dan"}));
  // Dan is checked before Ann, but the file has Ann first: the rows follow the list and not the
  // order of checking.
  CheckContact("Dan");
  CheckContact("Ann");
  Radio("RadioButtonExportCheckedContacts")->click();
  ExportTo(file);
  EXPECT_EQ(ExportedNames(file), (std::vector<std::string>{"Ann", "Dan"}));

  // All three exports went to the same file, each replacing the one before, and each gave one
  // message.
  EXPECT_EQ(ui_.texts(), (std::vector<std::string>{kExported, kExported, kExported}));
  EXPECT_TRUE(exportWindow->isVisible());
}

// With no category ticked no contact matches, and the export must not fall back to all of them.
// The file is still created, with the header row as its full content.
TEST_F(ExportOptionsWindowTest, NoCategoryTickedWritesTheHeaderAloneAndStillSucceeds) {
  AddSampleContacts();
  exportWindow->show();
  Radio("RadioButtonExportAllFromSelectedCategories")->click();

  ExportTo(dir_.path() / "out.csv");

  EXPECT_EQ(ReadFileBytes(dir_.path() / "out.csv"), kHeaderLine);
  EXPECT_EQ(ui_.messages, (std::vector<RecordedMessage>{{MessageKind::Information, kExported}}));
}

TEST_F(ExportOptionsWindowTest, CancellingTheSaveDialogWritesNothing) {
  AddSampleContacts();
  exportWindow->show();
  // The folder is compared with its earlier listing, so it need not be empty for the test to
  // notice a new file.
  const std::vector<std::string> before = FileNames(dir_.path());

  ExportTo(std::nullopt);

  EXPECT_EQ(ui_.messages,
            (std::vector<RecordedMessage>{{MessageKind::Information, "Please select a CSV output file."}}));
  EXPECT_EQ(FileNames(dir_.path()), before);
}

TEST_F(ExportOptionsWindowTest, AnExistingFileIsReplacedWithoutAsking) {
  AddSampleContacts();
  const fs::path file = dir_.path() / "contacts.csv";
  WriteFileBytes(file, "an older export\r\n");
  exportWindow->show();

  ExportTo(file);

  // Had the export been appended, the old line would be dropped as the header and "Name" would
  // come first in this list.
  EXPECT_EQ(ExportedNames(file), (std::vector<std::string>{"Ann", "Bob", "Cid", "Dan"}));
  EXPECT_TRUE(ui_.questions.empty());
  EXPECT_EQ(ui_.texts(), std::vector<std::string>{kExported});
}

TEST_F(ExportOptionsWindowTest, AFailedExportIsReportedWithoutTheSuccessMessage) {
  AddSampleContacts();
  exportWindow->show();
  // The failure is put to the user as a question, so an answer has to be ready before the export
  // runs.
  ui_.answerNext(true);  // back to the program

  ExportTo(dir_.path() / "no such folder" / "out.csv");

  // The texts are printed on failure, to show which message appeared.
  EXPECT_TRUE(ui_.messages.empty()) << ::testing::PrintToString(ui_.texts());
  ASSERT_EQ(ui_.questions.size(), 1u);
  EXPECT_NE(ui_.questions.front().find("no such folder"), std::string::npos) << ui_.questions.front();
  EXPECT_TRUE(exportWindow->isVisible());
}

TEST_F(ExportOptionsWindowTest, TheMainWindowExportButtonShowsTheWindowModally) {
  bool shown = false;
  // The click on the main window's button returns only after the modal window has closed. The
  // timer is therefore set beforehand: it fires while the window is open, notes its state and
  // closes it. Without it the test would hang.
  QTimer::singleShot(0, exportWindow.get(), [&] {
    shown = exportWindow->isVisible() && exportWindow->isModal();
    Control<QPushButton>("BitBtnClose")->click();
  });
  Click("BitBtnExport");
  EXPECT_TRUE(shown);
  EXPECT_FALSE(exportWindow->isVisible());
}

TEST_F(ExportOptionsWindowTest, TheMainWindowImportListsWhatWasStored) {
  const fs::path file = dir_.path() / "in.csv";
  // The layout has fourteen columns, so thirteen commas after Ann lead straight to Categories and
  // leave the twelve cells between empty. "General#Chess club" is cut at the # into two
  // categories, and Chess club appears in the list although the test did not add it.
  WriteFileBytes(file, kHeaderLine + "Ann" + std::string(13, ',') + "General#Chess club\r\n");
  FileDialogs::QueueAnswer(QString::fromStdString(file.string()));

  Click("BitBtnImport");

  EXPECT_TRUE(ui_.messages.empty()) << ::testing::PrintToString(ui_.texts());
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{"Chess club", "General"}));
  SelectCategory("Chess club");
  EXPECT_EQ(ContactNames(), std::vector<std::string>{"Ann"});
}

TEST_F(ExportOptionsWindowTest, AnImportFailingPartWayListsTheRowsBeforeAndReportsTheError) {
  // The trigger makes the database refuse one particular name, which gives a failure in the middle
  // of an otherwise valid file. A TEMP trigger belongs to the connection that created it and
  // disappears with it.
  TSqliteDB::Execute(
      "CREATE TEMP TRIGGER refuse_mallory BEFORE INSERT ON contact WHEN NEW.name = 'Mallory' "
      "BEGIN SELECT RAISE(ABORT, 'Mallory is refused'); END");
  const fs::path file = dir_.path() / "in.csv";
  const std::string tail = std::string(13, ',') + "General\r\n";
  WriteFileBytes(file, kHeaderLine + "Ann" + tail + "Mallory" + tail + "Carol" + tail);
  FileDialogs::QueueAnswer(QString::fromStdString(file.string()));
  ui_.answerNext(true);  // back to the program

  Click("BitBtnImport");

  ASSERT_EQ(ui_.questions.size(), 1u);
  EXPECT_NE(ui_.questions.front().find("Mallory is refused"), std::string::npos) << ui_.questions.front();
  // Ann was stored before the error and stays listed. Carol comes after Mallory and is missing, so
  // the import stops at the first failing row and does not undo the earlier ones.
  EXPECT_EQ(ContactNames(), std::vector<std::string>{"Ann"});
}

}  // namespace
}  // namespace tolvane
