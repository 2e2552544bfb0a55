/*
 * Drives the export options window beside a main window on a new store, then reads the written
 * files back. Answers to the save dialog and to yes/no questions are queued before the click that
 * needs them, because the click handles the whole export before it returns. What the user would be
 * told collects in m_ui and is compared afterwards. The window gets its categories and checked
 * contacts through setSources, so changes in the main window reach it only when that is called
 * again. Imports are tested through the main window's button.
 */
#include "gui/export_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "csv/csv_exchange.h"
#include "csv/csv_reader.h"
#include "csv/csv_test_helpers.h"
#include "gui/import_preview_dialog.h"
#include "gui/main_window_fixture.h"
#include "gui/qt_ui.h"
#include "store/database.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using test::readFileBytes;
using test::RecordedMessage;
using test::writeFileBytes;

using test::kHeaderLine;
const char* const kExported = "Contacts exported at the file : ";

// The full success message for one file, for tests where the name matters too.
std::string exported(const fs::path& file) { return kExported + file.string(); }

// The texts with the file name after kExported left out, for tests about
// something else than the name.
std::vector<std::string> withoutFileNames(std::vector<std::string> texts) {
  // Works on the by-value copy. A match at position 0 means the text starts with the prefix;
  // others, such as the cancel message, stay whole.
  for (std::string& text : texts)
    if (text.rfind(kExported, 0) == 0) text = kExported;
  return texts;
}

std::vector<std::string> fileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // A directory iterator promises no order, so sorting makes two listings comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// The first cells of the data rows of an exported file.
std::vector<std::string> exportedNames(const fs::path& file) {
  std::istringstream in(readFileBytes(file));
  CsvReader reader(in);
  CsvRow row;
  std::vector<std::string> names;
  // The first row is the header and is dropped. A file without any row gives an empty list, just
  // as a header alone does.
  if (!reader.readRow(row)) return names;
  while (reader.readRow(row)) names.push_back(row.at(0));
  return names;
}

// The main window started on a new store, with the export options window and
// the import linked to it as the program links them.
class ExportOptionsWindowTest : public test::MainWindowTest {
protected:
  // start() has to come first: the session and the main window it makes are used right below.
  ExportOptionsWindowTest() {
    start();
    exportWindow = std::make_unique<ExportDialog>(*session, form.get());

    MainWindow::Links links;
    MainWindow& mainWindow = *form;
    ExportDialog& exportDialog = *exportWindow;
    Session& program = *session;
    // Hands over fresh categories and checks at each opening, then blocks in exec() until the
    // window closes.
    links.showExportDialog = [&mainWindow, &exportDialog] {
      exportDialog.setSources(mainWindow.categoryNames(), mainWindow.checkedContactIds());
      exportDialog.exec();
    };
    MainWindow* parent = form.get();
    // The preview as the program shows it, imported with its choices as they
    // start, without waiting for a click.
    links.importCsv = [&program, parent](const std::string& fileName) {
      ImportPreviewDialog preview(program.store(), parent);
      if (preview.prepare(fileName)) preview.importPlanned();
    };
    form->setLinks(std::move(links));
    m_ui.clear();
  }
  // The export window was made with the main window as parent, and that one belongs to the base
  // class. Resetting it here keeps it from being deleted by its parent while still owned.
  ~ExportOptionsWindowTest() override { exportWindow.reset(); }

  // Shows the window without blocking, with what the main window hands it.
  void openWindow() {
    exportWindow->setSources(form->categoryNames(), form->checkedContactIds());
    exportWindow->show();
    test::activate(*exportWindow);
  }

  template <typename T>
  T* control(const char* name) const {
    // Both the object name and the class must match, so a control that changed its type is
    // reported here as well.
    T* control = exportWindow->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  QRadioButton* radio(const char* name) const { return control<QRadioButton>(name); }
  QListWidget* categoryList() const { return control<QListWidget>("categoryList"); }

  std::vector<std::string> offeredCategories() const {
    std::vector<std::string> names;
    for (int i = 0; i < categoryList()->count(); ++i) names.push_back(categoryList()->item(i)->text().toStdString());
    return names;
  }
  std::vector<std::string> tickedCategories() const {
    std::vector<std::string> names;
    for (int i = 0; i < categoryList()->count(); ++i) {
      if (categoryList()->item(i)->checkState() == Qt::Checked)
        names.push_back(categoryList()->item(i)->text().toStdString());
    }
    return names;
  }
  void tick(const std::string& name) const {
    const auto entries = categoryList()->findItems(QString::fromStdString(name), Qt::MatchExactly);
    // Needs exactly one entry, and leaves before constFirst() when there is none.
    ASSERT_EQ(entries.size(), 1) << name;
    entries.constFirst()->setCheckState(Qt::Checked);
  }

  // Picks `file` in the save dialog (nothing: cancels it) and presses Export.
  void exportTo(const std::optional<fs::path>& file) const {
    // Must be queued before the click, which asks for the file while it runs. An empty optional
    // stands for a cancelled dialog.
    file_dialogs::queueAnswer(file ? std::optional<QString>(QString::fromStdString(file->string())) : std::nullopt);
    control<QPushButton>("exportButton")->click();
  }

  // Contacts in store order: Ann (General, Work), Bob (General), Cid (Family),
  // Dan (Work, Family).
  void addSampleContacts() {
    // General is not added here because a new store already has it.
    addCategory("Work");
    addCategory("Family");
    addContact("Ann", "A", {"General", "Work"});
    addContact("Bob", "B", {"General"});
    addContact("Cid", "C", {"Family"});
    addContact("Dan", "D", {"Work", "Family"});
    // The contacts went into the store; the main window lists them only after this.
    refill();
  }

  std::unique_ptr<ExportDialog> exportWindow;
};

TEST_F(ExportOptionsWindowTest, FirstShowingOffersTheMainWindowCategoriesUntickedBehindTheFirstChoice) {
  addSampleContacts();
  openWindow();

  EXPECT_TRUE(radio("exportAllRadio")->isChecked());
  EXPECT_FALSE(radio("exportAllFromSelectedCategoriesRadio")->isChecked());
  EXPECT_FALSE(radio("exportCheckedContactsRadio")->isChecked());
  EXPECT_FALSE(categoryList()->isEnabled());
  EXPECT_EQ(offeredCategories(), categoryNames());
  // Sorted by name: Work was added before Family but comes last.
  EXPECT_EQ(offeredCategories(), (std::vector<std::string>{"Family", "General", "Work"}));
  EXPECT_TRUE(tickedCategories().empty());
}

TEST_F(ExportOptionsWindowTest, TicksSurviveDisablingButNotReopening) {
  addSampleContacts();
  openWindow();

  radio("exportAllFromSelectedCategoriesRadio")->click();
  EXPECT_TRUE(categoryList()->isEnabled());
  tick("Work");
  // Moving to another choice disables the list but must keep its ticks, so that switching back
  // loses nothing.
  radio("exportCheckedContactsRadio")->click();
  EXPECT_FALSE(categoryList()->isEnabled());
  EXPECT_EQ(tickedCategories(), std::vector<std::string>{"Work"});
  radio("exportAllFromSelectedCategoriesRadio")->click();
  EXPECT_EQ(tickedCategories(), std::vector<std::string>{"Work"});

  control<QPushButton>("closeButton")->click();
  EXPECT_FALSE(exportWindow->isVisible());
  // Added while the window is closed, so it can appear only if reopening takes the categories
  // anew.
  addCategory("Zoo");
  refill();
  openWindow();

  // The choice is kept; the list is the main window's again, unticked.
  EXPECT_TRUE(radio("exportAllFromSelectedCategoriesRadio")->isChecked());
  EXPECT_TRUE(categoryList()->isEnabled());
  EXPECT_EQ(offeredCategories(), (std::vector<std::string>{"Family", "General", "Work", "Zoo"}));
  EXPECT_TRUE(tickedCategories().empty());
}

TEST_F(ExportOptionsWindowTest, ExportsTheChosenContactsAndStaysOpen) {
  addSampleContacts();
  openWindow();
  const fs::path file = m_dir.path() / "out.csv";

  // The file does not exist yet, so no question is asked; the later exports to the same path each
  // need a queued Yes.
  exportTo(file);
  EXPECT_EQ(exportedNames(file), (std::vector<std::string>{"Ann", "Bob", "Cid", "Dan"}));

  radio("exportAllFromSelectedCategoriesRadio")->click();
  // Family holds Cid and Dan. Dan is also in Work, which is not ticked, and one ticked category is
  // enough.
  tick("Family");
  m_ui.answerNext(true);  // replace the export before
  exportTo(file);
  EXPECT_EQ(exportedNames(file), (std::vector<std::string>{"Cid", "Dan"}));

  // Only the rows of the list shown now count: Bob's check went with the
  // General list.
  selectCategory("General");
  checkContact("Bob");
  selectCategory("Work");
  ASSERT_EQ(contactNames(), (std::vector<std::string>{"Ann", "Dan"}));
  // Dan is checked before Ann, yet the file has Ann first: the order of checking does not reach
  // it.
  checkContact("Dan");
  checkContact("Ann");
  // The Export button hands the window the checked rows when it opens it.
  exportWindow->setSources(form->categoryNames(), form->checkedContactIds());
  radio("exportCheckedContactsRadio")->click();
  m_ui.answerNext(true);
  exportTo(file);
  EXPECT_EQ(exportedNames(file), (std::vector<std::string>{"Ann", "Dan"}));

  // One message for each of the three exports and nothing else.
  EXPECT_EQ(withoutFileNames(m_ui.texts()), (std::vector<std::string>{kExported, kExported, kExported}));
  EXPECT_TRUE(exportWindow->isVisible());
}

TEST_F(ExportOptionsWindowTest, EnterExportsAsTheDefaultButton) {
  addSampleContacts();
  openWindow();
  const fs::path file = m_dir.path() / "enter.csv";
  file_dialogs::queueAnswer(QString::fromStdString(file.string()));
  // The focus is on a radio button, so Return can start the export only through the window's
  // default button.
  radio("exportAllRadio")->setFocus();
  QTest::keyClick(radio("exportAllRadio"), Qt::Key_Return);
  EXPECT_EQ(exportedNames(file), (std::vector<std::string>{"Ann", "Bob", "Cid", "Dan"}));
}

TEST_F(ExportOptionsWindowTest, NoCategoryTickedWritesTheHeaderAloneAndStillSucceeds) {
  addSampleContacts();
  openWindow();
  // Chosen with nothing ticked, which selects no contacts but is not treated as an error.
  radio("exportAllFromSelectedCategoriesRadio")->click();

  exportTo(m_dir.path() / "out.csv");

  EXPECT_EQ(readFileBytes(m_dir.path() / "out.csv"), kHeaderLine);
  // The message names the file written.
  EXPECT_EQ(m_ui.messages,
            (std::vector<RecordedMessage>{{MessageKind::Information, exported(m_dir.path() / "out.csv")}}));
}

TEST_F(ExportOptionsWindowTest, CancellingTheSaveDialogWritesNothing) {
  addSampleContacts();
  openWindow();
  // Taken before the click, so even an empty file left behind by the cancelled export would show.
  const std::vector<std::string> before = fileNames(m_dir.path());

  exportTo(std::nullopt);

  EXPECT_EQ(m_ui.messages,
            (std::vector<RecordedMessage>{{MessageKind::Information, "Please select a CSV output file."}}));
  EXPECT_EQ(fileNames(m_dir.path()), before);
}

TEST_F(ExportOptionsWindowTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
  // One round of the save dialog: the answer to the replace question, what follows a No, and the
  // message expected at the end. thenChosen counts only when replace is false.
  struct Case {
    const char* name;
    bool replace;
    // After a No the dialog is answered again: another file, or cancelled.
    bool thenChosen;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"Yes replaces it", true, false, {kExported}},
      {"No goes back to the dialog, then cancelled", false, false, {"Please select a CSV output file."}},
      {"No goes back to the dialog, then another file", false, true, {kExported}},
  };
  addSampleContacts();
  openWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = m_dir.path() / "contacts.csv";
    const fs::path other = m_dir.path() / "other.csv";
    // Text that no export here would write, so a replaced file cannot be mistaken for a kept one.
    writeFileBytes(file, "a full export\r\n");
    // The last case creates this file, and the check below needs it absent at the start. Removing
    // a missing file is no error.
    fs::remove(other);
    m_ui.clear();
    m_ui.answerNext(c.replace);
    file_dialogs::queueAnswer(QString::fromStdString(file.string()));
    // Only a No brings the dialog up a second time. An answer queued for the Yes case would stay
    // unused and be taken by the next case.
    if (!c.replace) {
      file_dialogs::queueAnswer(c.thenChosen ? std::optional<QString>(QString::fromStdString(other.string()))
                                             : std::nullopt);
    }

    control<QPushButton>("exportButton")->click();

    // A single question even in the last case: contacts.csv is refused, and other.csv does not
    // exist, so it is written without asking.
    EXPECT_EQ(m_ui.questions, std::vector<std::string>{"contacts.csv already exists.\nDo you want to replace it?"});
    EXPECT_EQ(withoutFileNames(m_ui.texts()), c.messages);
    if (c.replace) {
      EXPECT_EQ(exportedNames(file), (std::vector<std::string>{"Ann", "Bob", "Cid", "Dan"}));
    } else {
      EXPECT_EQ(readFileBytes(file), "a full export\r\n");
    }
    EXPECT_EQ(fs::exists(other), c.thenChosen);
  }
}

TEST_F(ExportOptionsWindowTest, AFailedExportIsReportedWithoutTheSuccessMessage) {
  addSampleContacts();
  openWindow();
  m_ui.answerNext(true);  // back to the program

  // The folder is missing, so the file cannot be created.
  exportTo(m_dir.path() / "no such folder" / "out.csv");

  // The failure arrives as a question, which the queued answer settles, so no plain message may be
  // recorded, least of all the success one.
  EXPECT_TRUE(m_ui.messages.empty()) << ::testing::PrintToString(m_ui.texts());
  ASSERT_EQ(m_ui.questions.size(), 1u);
  EXPECT_NE(m_ui.questions.front().find("no such folder"), std::string::npos) << m_ui.questions.front();
  EXPECT_TRUE(exportWindow->isVisible());
}

TEST_F(ExportOptionsWindowTest, TheMainWindowExportButtonShowsTheWindowModally) {
  bool shown = false;
  // Scheduled before the click because the click blocks in exec(). The shot fires inside that
  // modal loop, looks at the window and closes it, which lets the click return.
  QTimer::singleShot(0, exportWindow.get(), [&] {
    shown = exportWindow->isVisible() && exportWindow->isModal();
    control<QPushButton>("closeButton")->click();
  });
  click("exportButton");
  EXPECT_TRUE(shown);
  EXPECT_FALSE(exportWindow->isVisible());
}

TEST_F(ExportOptionsWindowTest, TheMainWindowImportListsWhatWasStored) {
  const fs::path file = m_dir.path() / "in.csv";
  // Thirteen commas after the name put the categories in the fourteenth cell and leave the twelve
  // between empty. The # separates two categories: General exists already and Chess club does not,
  // hence "2 categories (1 new)".
  writeFileBytes(file, kHeaderLine + "Ann" + std::string(13, ',') + "General#Chess club\r\n");
  file_dialogs::queueAnswer(QString::fromStdString(file.string()));

  click("importButton");

  EXPECT_EQ(m_ui.texts(), std::vector<std::string>{"1 contact imported into 2 categories (1 new); 0 lines skipped."});
  EXPECT_EQ(categoryNames(), (std::vector<std::string>{"Chess club", "General"}));
  selectCategory("Chess club");
  EXPECT_EQ(contactNames(), std::vector<std::string>{"Ann"});
}

TEST_F(ExportOptionsWindowTest, AnImportFailingPartWayStoresNothingAndReportsTheError) {
  // Makes the database refuse one name with a known text. A temporary trigger belongs to this
  // connection and is not stored in the database file.
  store().database().execute(
      "CREATE TEMP TRIGGER refuse_mallory BEFORE INSERT ON contact WHEN NEW.name = 'Mallory' "
      "BEGIN SELECT RAISE(ABORT, 'Mallory is refused'); END");
  const fs::path file = m_dir.path() / "in.csv";
  const std::string tail = std::string(13, ',') + "General\r\n";
  // Ann comes before the refused row and Carol after it. An empty list at the end therefore means
  // that Ann's insert was undone, not just that the import stopped.
  writeFileBytes(file, kHeaderLine + "Ann" + tail + "Mallory" + tail + "Carol" + tail);
  file_dialogs::queueAnswer(QString::fromStdString(file.string()));
  m_ui.answerNext(true);  // back to the program

  click("importButton");

  ASSERT_EQ(m_ui.questions.size(), 1u);
  EXPECT_NE(m_ui.questions.front().find("Mallory is refused"), std::string::npos) << m_ui.questions.front();
  EXPECT_EQ(contactNames(), std::vector<std::string>{});
}

TEST_F(ExportOptionsWindowTest, ExportsVcardsInVersionFourOrThree) {
  addSampleContacts();
  openWindow();
  auto* format = control<QComboBox>("formatCombo");
  EXPECT_EQ(format->currentText().toStdString(), "CSV");
  // Each format is paired with the version line its cards must hold. The line breaks on both sides
  // make it match a whole line only.
  for (const auto& [text, version] :
       {std::pair{"vCard 4.0", "\r\nVERSION:4.0\r\n"}, std::pair{"vCard 3.0 (older phones)", "\r\nVERSION:3.0\r\n"}}) {
    SCOPED_TRACE(text);
    format->setCurrentText(QString::fromLatin1(text));
    // The first nine characters, "vCard 4.0" or "vCard 3.0", name the file. The names differ, so
    // no replace question comes up, and being relative they land in the current folder.
    const fs::path file = std::string(text).substr(0, 9) + ".vcf";
    exportTo(file);
    const std::string bytes = readFileBytes(file);
    std::size_t cards = 0;
    // Each search starts one past the last hit, so every card is counted once; the four sample
    // contacts give 4.
    for (std::size_t at = bytes.find("BEGIN:VCARD"); at != std::string::npos; at = bytes.find("BEGIN:VCARD", at + 1)) {
      ++cards;
    }
    EXPECT_EQ(cards, 4u);
    EXPECT_NE(bytes.find(version), std::string::npos);
  }
  // The format is still vCard here, so the cancel message asks for a vCard file and not a CSV one.
  exportTo(std::nullopt);
  EXPECT_EQ(withoutFileNames(m_ui.texts()),
            (std::vector<std::string>{kExported, kExported, "Please select a vCard output file."}));
}

}  // namespace
}  // namespace tolvane
