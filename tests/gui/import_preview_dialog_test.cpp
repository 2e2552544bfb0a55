/*
 * Feeds vCard and CSV files to the import preview and checks what it shows before anything is
 * stored, then what the import leaves in the store. Each test writes a file, calls prepare() and
 * reads the preview's rows, labels and controls. A CSV file whose columns are not recognised needs
 * one more step, in which the user gives the columns their fields before rows appear. The import
 * button then stores the rows according to the choices set in the dialog.
 */
#include "gui/import_preview_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <algorithm>
#include <string>
#include <vector>

#include "gui/import_preview_model.h"
#include "gui/main_window_fixture.h"
#include "gui/model_checks.h"

namespace tolvane {
namespace {

using test::writeFileBytes;

class ImportPreviewTest : public test::MainWindowTest {
protected:
  // The order is needed: the dialog is built on the store and the window that start() provides,
  // and the checks attach to the row model inside the dialog.
  ImportPreviewTest() {
    start();
    preview = std::make_unique<ImportPreviewDialog>(store(), form.get());
    rowChecks = std::make_unique<test::ModelChecks>(rows());
    m_ui.clear();
  }
  // The checks watch a model that belongs to the preview, so they are let go while it still
  // exists.
  ~ImportPreviewTest() override { rowChecks.reset(); }

  template <typename T>
  T* control(const char* name) const {
    // EXPECT and not ASSERT, as a function that returns a value cannot use the latter. After a
    // failure the null pointer still goes back to the caller.
    T* control = preview->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  QAbstractItemModel* rows() const { return control<QTableView>("rowTable")->model(); }
  std::string cellText(int row, int column) const { return rows()->index(row, column).data().toString().toStdString(); }
  std::vector<std::string> skipped() const {
    std::vector<std::string> lines;
    QAbstractItemModel* model = control<QListView>("skippedList")->model();
    for (int i = 0; i < model->rowCount(); ++i) lines.push_back(model->index(i, 0).data().toString().toStdString());
    return lines;
  }

  std::unique_ptr<ImportPreviewDialog> preview;
  std::unique_ptr<test::ModelChecks> rowChecks;
};

// The field columns follow the order of ContactField, so a field's value is its distance from the
// first field column.
constexpr int kEmailColumn = ImportPreviewModel::kFirstFieldColumn + static_cast<int>(ContactField::Email);

TEST_F(ImportPreviewTest, ShowsRowsDuplicatesAndSkippedEntriesThenImportsWithTheChoice) {
  // Stored without the accent that the file's "Ánn" has. The preview still reports the two as the
  // same name and surname.
  addContact("Ann", "Lee", {"General"}, "ann@example.org");
  writeFileBytes("people.vcf",
                 "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;\xC3\x81nn;;;\r\nEMAIL:ann.lee@example.org\r\nBDAY:1990-01-01\r\n"
                 "END:VCARD\r\nBEGIN:VCARD\r\nN:broken\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Bo;;;\r\n"
                 "CATEGORIES:Chess\r\nEND:VCARD\r\n");
  ASSERT_TRUE(preview->prepare("people.vcf"));

  ASSERT_EQ(rows()->rowCount(), 2);
  EXPECT_EQ(cellText(0, ImportPreviewModel::kDuplicateColumn), "same name and surname as Ann Lee");
  EXPECT_EQ(cellText(0, kEmailColumn), "ann.lee@example.org");
  // One entry has no column of its own: the BDAY line. It is kept below because keepRestCheck is
  // ticked.
  EXPECT_EQ(cellText(0, ImportPreviewModel::kRestColumn), "1");
  EXPECT_EQ(cellText(1, ImportPreviewModel::kDuplicateColumn), "");
  EXPECT_EQ(cellText(1, ImportPreviewModel::kCategoriesColumn), "Chess");
  EXPECT_EQ(skipped(), (std::vector<std::string>{
                           "Line 7: the card cannot be read: the card has no END:VCARD before the next card begins"}));
  EXPECT_EQ(control<QLabel>("summaryLabel")->text().toStdString(),
            "people.vcf (vCard): 2 contacts to import, 1 possible duplicate, 1 entry skipped. New categories: Chess.");
  // The columns panel is for files whose columns need a field chosen, which a vCard does not.
  EXPECT_FALSE(control<QWidget>("columnsPanel")->isVisibleTo(preview.get()));

  // The first card now updates the stored Ann Lee instead of adding a second one, so the store
  // ends with two contacts and not three.
  control<QRadioButton>("updateDuplicatesRadio")->setChecked(true);
  control<QCheckBox>("keepRestCheck")->setChecked(true);
  control<QPushButton>("importButton")->click();

  EXPECT_EQ(m_ui.texts(),
            (std::vector<std::string>{
                "2 contacts imported into 2 categories (1 new); 1 line skipped. 1 of them updated a stored contact.\n"
                "Line 7: the card cannot be read: the card has no END:VCARD before the next card begins"}));
  std::vector<Contact> contacts = store().allContacts();
  ASSERT_EQ(contacts.size(), 2u);
  // Sorted by surname in descending order, which puts the updated Lee at 0 and the new Berg at 1.
  std::sort(contacts.begin(), contacts.end(),
            [](const Contact& a, const Contact& b) { return a.surname() > b.surname(); });
  EXPECT_EQ(contacts[0].name(), "\xC3\x81nn");
  EXPECT_EQ(contacts[0].email(), "ann.lee@example.org");
  EXPECT_TRUE(contacts[0].comments().ends_with("BDAY: 1990-01-01")) << contacts[0].comments();
  EXPECT_EQ(contacts[1].surname(), "Berg");
}

// At a large scale or font the first size may be larger than the screen:
// the window is made to fit, so Import and Cancel can be reached.
TEST_F(ImportPreviewTest, FitsTheScreenSoItsButtonsCanBeReached) {
  writeFileBytes("people.csv", "Name,Email\nAnn,ann@example.org\n");
  ASSERT_TRUE(preview->prepare("people.csv"));
  const QRect available = preview->screen()->availableGeometry();
  // Twice the free area in each direction, so the window cannot fit unless showing it makes it
  // smaller.
  preview->resize(available.size() * 2);
  preview->show();
  EXPECT_TRUE(available.contains(preview->frameGeometry()))
      << preview->frameGeometry().width() << "x" << preview->frameGeometry().height();
  for (const char* name : {"importButton", "cancelButton"}) {
    const QPushButton* button = control<QPushButton>(name);
    // A button's position is relative to its parent, so it is turned into screen coordinates
    // before it is compared with the screen's area.
    const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_TRUE(available.contains(onScreen)) << name;
  }
  preview->hide();
}

// The German column names are not recognised, so the preview shows the panel, no rows and a
// disabled import button. prepare() still succeeds, as the file itself can be read.
TEST_F(ImportPreviewTest, UnknownColumnsAreMappedByTheUser) {
  writeFileBytes("liste.csv", "Vorname,Nachname,Handy\r\nJ\xC3\xBCrgen,M\xC3\xBCller,0170 1\r\n");
  ASSERT_TRUE(preview->prepare("liste.csv"));
  EXPECT_TRUE(control<QWidget>("columnsPanel")->isVisibleTo(preview.get()));
  EXPECT_EQ(rows()->rowCount(), 0);
  EXPECT_FALSE(control<QPushButton>("importButton")->isEnabled());

  control<QComboBox>("columnCombo0")->setCurrentText("Name");
  control<QComboBox>("columnCombo1")->setCurrentText("Surname");
  control<QComboBox>("columnCombo2")->setCurrentText("Cellphone");
  control<QPushButton>("useColumnsButton")->click();

  ASSERT_EQ(rows()->rowCount(), 1);
  EXPECT_EQ(cellText(0, ImportPreviewModel::kFirstFieldColumn), "J\xC3\xBCrgen");
  // Field 4 is the cellphone, the one chosen for "Handy".
  EXPECT_EQ(cellText(0, ImportPreviewModel::kFirstFieldColumn + 4), "0170 1");
  EXPECT_TRUE(control<QPushButton>("importButton")->isEnabled());
  control<QPushButton>("importButton")->click();
  EXPECT_EQ(m_ui.texts(), (std::vector<std::string>{"1 contact imported into 1 category (0 new); 0 lines skipped."}));
  EXPECT_EQ(store().allContacts().at(0).mobileTelephone(), "0170 1");
}

// The file has no line of column names. The preview recognises this, ticks the box by itself and
// calls the columns by number.
TEST_F(ImportPreviewTest, AFirstLineThatIsAContactIsImportedWithTheOthers) {
  writeFileBytes("plain.csv", "Anna,Berg,anna@example.org\r\nBo,Ek,bo@example.org\r\nCy,Lund,cy@example.org\r\n");
  ASSERT_TRUE(preview->prepare("plain.csv"));
  auto* firstLine = control<QCheckBox>("firstLineContactCheck");
  EXPECT_TRUE(firstLine->isVisibleTo(preview.get()));
  EXPECT_TRUE(firstLine->isChecked());
  const auto captions = [this] {
    std::vector<std::string> texts;
    for (const QLabel* label : control<QWidget>("columnsPanel")->findChildren<QLabel*>())
      texts.push_back(label->text().toStdString());
    return texts;
  };
  EXPECT_EQ(captions(), (std::vector<std::string>{"Column 1", "Column 2", "Column 3"}));

  // The second column is given no field, and the rows are still made from the other two.
  control<QComboBox>("columnCombo0")->setCurrentText("Name");
  control<QComboBox>("columnCombo2")->setCurrentText("Email");
  control<QPushButton>("useColumnsButton")->click();
  ASSERT_EQ(rows()->rowCount(), 3);
  EXPECT_EQ(cellText(0, kEmailColumn), "anna@example.org");
  EXPECT_TRUE(control<QLabel>("summaryLabel")->text().contains(QStringLiteral("3 contacts to import")));

  // Read as column names, the first line names the columns and the choice stays.
  firstLine->click();
  EXPECT_EQ(captions(), (std::vector<std::string>{"Anna", "Berg", "anna@example.org"}));
  // Clicking the box rebuilds the rows at once, without the use-columns button: three lines less
  // the one now read as names. The second click brings the third row back.
  ASSERT_EQ(rows()->rowCount(), 2);
  EXPECT_EQ(control<QComboBox>("columnCombo2")->currentText().toStdString(), "Email");
  firstLine->click();
  ASSERT_EQ(rows()->rowCount(), 3);

  control<QPushButton>("importButton")->click();
  std::vector<std::string> emails;
  for (const Contact& contact : store().allContacts()) emails.push_back(contact.email());
  std::sort(emails.begin(), emails.end());
  // The store was empty before, so these three are exactly what the import added, the first line's
  // contact among them.
  EXPECT_EQ(emails, (std::vector<std::string>{"anna@example.org", "bo@example.org", "cy@example.org"}));
}

// Both names are recognised, so the only row is there without a step in the columns panel.
TEST_F(ImportPreviewTest, ColumnNamesInTheFirstLineLeaveTheBoxClear) {
  writeFileBytes("named.csv", "First Name,E-mail Address\r\nAnna,anna@example.org\r\n");
  ASSERT_TRUE(preview->prepare("named.csv"));
  EXPECT_FALSE(control<QCheckBox>("firstLineContactCheck")->isChecked());
  EXPECT_EQ(rows()->rowCount(), 1);
}

TEST_F(ImportPreviewTest, AFileThatCannotBeImportedIsToldAndNotShown) {
  // An empty file makes prepare() return false after telling the user, so a caller need not show a
  // message of its own.
  writeFileBytes("bad.csv", "");
  EXPECT_FALSE(preview->prepare("bad.csv"));
  EXPECT_EQ(m_ui.texts(), (std::vector<std::string>{"The imported CSV file is not well formatted"}));
}

}  // namespace
}  // namespace tolvane
