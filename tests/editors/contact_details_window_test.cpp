// The contact details window on a real store, opened from a real main window.
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>

#include "app/program_state.h"
#include "editors/input_checks.h"
#include "editors_fixture.h"
#include "store/sqlite_db.h"

namespace tolvane::test {
namespace {

constexpr const char* kGeneralMessage = "Any contact should be at least included into the 'General' category";

QString Q(const std::string& text) { return QString::fromStdString(text); }

class ContactDetailsTest : public EditorsTest {
protected:
  // Opened without a modal loop, as the main window's add button prepares it.
  void OpenNew() {
    // ASSERT_TRUE returns from this helper alone. If preparing fails, the window is not shown, but
    // the calling test goes on.
    ASSERT_TRUE(contactWindow->PrepareForm(kFormActionNew, 0));
    contactWindow->show();
    ui.clear();
  }

  QListWidget* Categories() const { return Find<QListWidget>(*contactWindow, "CheckListBoxCategories"); }

  // Names come in the order of the list's rows, so the expected values in the tests are sorted by
  // name, such as "Friends" before "General".
  std::vector<std::string> CategoryEntries(bool checkedOnly) const {
    std::vector<std::string> names;
    for (int i = 0; i < Categories()->count(); ++i) {
      const QListWidgetItem* entry = Categories()->item(i);
      if (!checkedOnly || entry->checkState() == Qt::Checked) names.push_back(entry->text().toStdString());
    }
    return names;
  }

  // As the user does it: highlight the entry and press the space bar.
  void ToggleCategory(const std::string& name) const {
    // A missing or doubled entry stops here, before constFirst could read an empty result.
    const auto entries = Categories()->findItems(Q(name), Qt::MatchExactly);
    ASSERT_EQ(entries.size(), 1) << name;
    // The space bar acts on the current entry, so the entry has to be made current before the key
    // is sent.
    Categories()->setCurrentItem(entries.constFirst());
    QTest::keyClick(Categories(), Qt::Key_Space);
  }

  // The order is the contact's own and differs from that of the check list: a contact in both
  // gives "General", "Friends" here, while the list shows "Friends" first.
  static std::vector<std::string> CategoriesOf(const TContact& contact) {
    std::vector<std::string> names;
    for (const TCategory& category : contact.Categories()) names.push_back(category.Name());
    return names;
  }

  // Which of the thirteen texts differ; the texts themselves can be too long to print.
  static std::vector<std::size_t> DifferingFields(const TContactTexts& a, const TContactTexts& b) {
    // The returned numbers are positions in the array, which are the values of ContactField; an
    // empty result means the texts are equal.
    std::vector<std::size_t> fields;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) fields.push_back(i);
    return fields;
  }

  // Uses key events because setText would not count as an edit by the user: QLineEdit emits
  // textEdited for keys but not for setText.
  static void Retype(QLineEdit* edit, const std::string& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, Q(text));
  }
};

// Ties an edit to the rule that guards it and to the one message expected on refusal; phone picks
// which acceptance column of a test case applies.
struct GuardedField {
  const char* edit;
  bool phone;  // otherwise ZIP
  const char* message;
};

const GuardedField kGuardedFields[] = {
    {"EditTelephone", true, kTelephoneFieldMessage},
    {"EditCellphone", true, kCellphoneFieldMessage},
    {"EditZIP", false, kZipFieldMessage},
};

TEST_F(ContactDetailsTest, APastedRefusedTextEmptiesTheGuardedFieldWithOneMessage) {
  struct Case {
    const char* name;
    std::string pasted;
    bool phoneAccepts, zipAccepts;
  };
  // The two rules differ in the plus sign alone, which telephone fields take at any place and
  // number, as in "+39+12+5". Leading zeros must survive, so "0039" may not be read as a number.
  // The last case holds a digit outside 0 to 9, which a Unicode-wide digit test would let through.
  const std::vector<Case> cases = {
      {"lone plus", "+", true, false},
      {"several plus signs", "+39+12+5", true, false},
      {"leading zeros", "0039", true, true},
      {"space", "12 34", false, false},
      {"dash", "12-34", false, false},
      {"parenthesis", "(012)34", false, false},
      {"letters", "12ab", false, false},
      {"dot", "1.2", false, false},
      {"non-ASCII digit", "1\u0663", false, false},
  };
  OpenNew();
  for (const GuardedField& field : kGuardedFields) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(field.edit) + ", " + c.name);
      QLineEdit* edit = ContactEdit(field.edit);
      // Clearing the field before the record means that neither the last accepted text nor a
      // message from clearing can leak into this case.
      edit->clear();
      ui.clear();
      edit->insert(Q(c.pasted));
      if (field.phone ? c.phoneAccepts : c.zipAccepts) {
        EXPECT_EQ(edit->text().toStdString(), c.pasted);
        EXPECT_TRUE(ui.messages.empty());
      } else {
        // The whole text goes, not just the refused character: "12 34" leaves an empty field and
        // not "1234".
        EXPECT_EQ(edit->text(), QString());
        EXPECT_EQ(ui.messages, (std::vector<RecordedMessage>{{MessageKind::Information, field.message}}));
      }
    }
  }
}

TEST_F(ContactDetailsTest, ATypedRefusedCharacterEmptiesTheWholeFieldAndDeletingToEmptyIsFine) {
  OpenNew();
  for (const GuardedField& field : kGuardedFields) {
    SCOPED_TRACE(field.edit);
    QLineEdit* edit = ContactEdit(field.edit);
    // The result is built up as "0012", then "001" after Backspace, then "0013", with each step on
    // the way accepted without a message.
    QTest::keyClicks(edit, QStringLiteral("0012"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QStringLiteral("3"));
    EXPECT_EQ(edit->text(), QStringLiteral("0013"));
    EXPECT_TRUE(ui.messages.empty());

    // One dash costs the four digits already there, and still gives a single message.
    QTest::keyClicks(edit, QStringLiteral("-"));
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(ui.texts(), std::vector<std::string>{field.message});

    // The field is usable again; emptying it by hand is not refused.
    QTest::keyClicks(edit, QStringLiteral("5"));
    EXPECT_EQ(edit->text(), QStringLiteral("5"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QString());
    // The one message is the dash's: neither the "5" nor deleting it added another.
    EXPECT_EQ(ui.messages.size(), 1u);
    ui.clear();
  }
}

TEST_F(ContactDetailsTest, FieldsTakeTheirMostCharacters) {
  struct Case {
    const char* edit;
    int typed, kept;
  };
  const std::vector<Case> cases = {
      {"EditTelephone", 35, 30},
      {"EditCellphone", 35, 30},
      {"EditZIP", 12, 10},
      {"EditName", 300, 300},
  };
  OpenNew();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    QLineEdit* edit = ContactEdit(c.edit);
    // Sevens pass both the telephone and the ZIP rule, so a shortened text can come from the
    // length limit alone. Of 35 sevens a telephone keeps 30, and the extra five are dropped
    // without a message.
    QTest::keyClicks(edit, QString(c.typed, QLatin1Char('7')));
    EXPECT_EQ(edit->text(), QString(c.kept, QLatin1Char('7')));
  }
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ContactDetailsTest, GeneralIsCheckedAgainWithItsMessageWhileOthersComeAndGo) {
  AddCategory("Friends");
  AddCategory("Work");
  Refill();
  SelectCategory("Friends");
  OpenNew();
  EXPECT_EQ(CategoryEntries(false), CategoryNames());
  // A new contact starts with "General" and the category selected in the main window checked;
  // "Work" is listed but unchecked.
  EXPECT_EQ(CategoryEntries(true), (std::vector<std::string>{"Friends", "General"}));

  // The key unchecks "General", and the window checks it again at once and tells why, so the
  // checked set ends as it began.
  ToggleCategory("General");
  EXPECT_EQ(ui.texts(), std::vector<std::string>{kGeneralMessage});
  EXPECT_EQ(CategoryEntries(true), (std::vector<std::string>{"Friends", "General"}));

  ui.clear();
  // "Friends" was checked and goes, "Work" was not and comes; neither gives a message, since the
  // rule holds for "General" alone.
  ToggleCategory("Friends");
  ToggleCategory("Work");
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(CategoryEntries(true), (std::vector<std::string>{"General", "Work"}));
}

TEST_F(ContactDetailsTest, ANewContactWithEveryFieldEmptyIsStoredInGeneralAndTheSelectedCategory) {
  AddCategory("Friends");
  Refill();
  SelectCategory("Friends");
  const bool modal = WhileModal(
      *contactWindow,
      [&] {
        EXPECT_EQ(contactWindow->windowTitle(), QStringLiteral("Create a new contact"));
        EXPECT_EQ(ContactButton("BitBtnNewContact")->text(), QStringLiteral("Add"));
        QTest::mouseClick(ContactButton("BitBtnNewContact"), Qt::LeftButton);
      },
      [&] { QTest::mouseClick(MainButton("BitBtnAddContact"), Qt::LeftButton); });
  EXPECT_TRUE(modal);

  const std::vector<TContact> stored = TContact::GetAllContacts();
  ASSERT_EQ(stored.size(), 1u);
  // A value-initialised TContactTexts holds thirteen empty strings, so this checks that no field
  // got a default text.
  EXPECT_EQ(stored[0].texts(), TContactTexts{});
  EXPECT_EQ(CategoriesOf(stored[0]), (std::vector<std::string>{"General", "Friends"}));
  // "Friends" is still the selected category, so the new contact can be listed only because it was
  // linked to it.
  EXPECT_EQ(ListedContactIds(), std::vector<std::int32_t>{stored[0].Id()});
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ContactDetailsTest, UpdateStoresANewRecordAndTheListShowsItsId) {
  const std::int32_t anna = AddContact({{ContactField::Name, "Anna"}, {ContactField::Surname, "Smith"}});
  const std::int32_t bob = AddContact({{ContactField::Name, "Bob"}});
  Refill();
  SelectContact(anna);
  WhileModal(
      *contactWindow,
      [&] {
        EXPECT_EQ(contactWindow->windowTitle(), QStringLiteral("View and modify contact"));
        EXPECT_EQ(ContactButton("BitBtnNewContact")->text(), QStringLiteral("Update"));
        EXPECT_EQ(ContactEdit("EditName")->text(), QStringLiteral("Anna"));
        Retype(ContactEdit("EditSurname"), "Jones");
        QTest::keyClicks(ContactEdit("EditTelephone"), QStringLiteral("+44123"));
        QTest::mouseClick(ContactButton("BitBtnNewContact"), Qt::LeftButton);
      },
      [&] { QTest::mouseClick(MainButton("BitBtnViewModifyContact"), Qt::LeftButton); });

  // An update does not change the record in place: the old id is gone, and callers holding it must
  // switch to the new one.
  EXPECT_FALSE(TContact::GetContactById(anna).has_value());
  const std::vector<std::int32_t> listed = ListedContactIds();
  ASSERT_EQ(listed.size(), 2u);
  // Takes whichever listed id is not Bob's, so the test does not depend on where the list puts the
  // new record.
  const std::int32_t renewed = listed[0] == bob ? listed[1] : listed[0];
  EXPECT_NE(renewed, anna);
  const std::optional<TContact> stored = TContact::GetContactById(renewed);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->Name(), "Anna");
  EXPECT_EQ(stored->Surname(), "Jones");
  EXPECT_EQ(stored->Telephone(), "+44123");
  EXPECT_EQ(CategoriesOf(*stored), std::vector<std::string>{"General"});
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ContactDetailsTest, CloseStoresNothingAndTheNextOpeningShowsTheStoredState) {
  const std::int32_t anna = AddContact({{ContactField::Name, "Anna"}});
  Refill();
  // Whole contacts are compared with this later, so a changed text as well as an added or replaced
  // record would show.
  const std::vector<TContact> before = TContact::GetAllContacts();

  ASSERT_TRUE(contactWindow->PrepareForm(kFormActionUpdate, anna));
  contactWindow->show();
  Retype(ContactEdit("EditName"), "Changed");
  QTest::mouseClick(ContactButton("BitBtnClose"), Qt::LeftButton);
  EXPECT_FALSE(contactWindow->isVisible());

  OpenNew();
  QTest::keyClicks(ContactEdit("EditName"), QStringLiteral("Someone new"));
  QTest::mouseClick(ContactButton("BitBtnClose"), Qt::LeftButton);

  EXPECT_EQ(TContact::GetAllContacts(), before);
  // The same window object has since held "Changed" and "Someone new"; preparing it again must
  // load Anna's stored name over both.
  ASSERT_TRUE(contactWindow->PrepareForm(kFormActionUpdate, anna));
  EXPECT_EQ(ContactEdit("EditName")->text(), QStringLiteral("Anna"));
}

TEST_F(ContactDetailsTest, AStoredRefusedTelephoneCellphoneOrZipIsEmptiedWithItsMessageWhenShown) {
  // As a CSV import can store them.
  const std::int32_t eve = AddContact({{ContactField::Name, "Eve"},
                                       {ContactField::Telephone, "12 34"},
                                       {ContactField::MobileTelephone, "+1 (555) 0100"},
                                       {ContactField::Zip, "SW1A 1AA"},
                                       {ContactField::City, "London"}});
  Refill();
  ASSERT_TRUE(contactWindow->PrepareForm(kFormActionUpdate, eve));
  // The messages come from PrepareForm itself, before the window is shown, one for each refused
  // field and in this order.
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{kTelephoneFieldMessage, kCellphoneFieldMessage, kZipFieldMessage}));
  for (const char* name : {"EditTelephone", "EditCellphone", "EditZIP"})
    EXPECT_EQ(ContactEdit(name)->text(), QString());

  contactWindow->show();
  QTest::mouseClick(ContactButton("BitBtnNewContact"), Qt::LeftButton);
  // Saving stores what the window shows, so the three emptied fields replace the imported texts
  // for good, while the name and the city are kept.
  const std::vector<TContact> stored = TContact::GetAllContacts();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Name(), "Eve");
  EXPECT_EQ(stored[0].City(), "London");
  EXPECT_EQ(stored[0].Telephone(), "");
  EXPECT_EQ(stored[0].MobileTelephone(), "");
  EXPECT_EQ(stored[0].Zip(), "");
}

TEST_F(ContactDetailsTest, UpdateChecksTheContactsOwnCategoriesAndTheSelectedOneAndSavesThem) {
  AddCategory("Friends");
  AddCategory("Work");
  const std::int32_t anna = AddContact({{ContactField::Name, "Anna"}}, {"General", "Friends"});
  Refill();
  SelectCategory("Work");
  ASSERT_TRUE(contactWindow->PrepareForm(kFormActionUpdate, anna));
  // Preparing the window must leave the main window's selection alone.
  EXPECT_EQ(CurrentCategoryName, "Work");
  // The checked entries are Anna's own "General" and "Friends" joined with the selected "Work".
  EXPECT_EQ(CategoryEntries(true), (std::vector<std::string>{"Friends", "General", "Work"}));

  contactWindow->show();
  QTest::mouseClick(ContactButton("BitBtnNewContact"), Qt::LeftButton);
  const std::vector<TContact> stored = TContact::GetAllContacts();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(CategoriesOf(stored[0]), (std::vector<std::string>{"General", "Friends", "Work"}));
  // The main window lists "Work", where the contact now is.
  EXPECT_EQ(ListedContactIds(), std::vector<std::int32_t>{stored[0].Id()});
}

TEST_F(ContactDetailsTest, UntouchedFieldsAreSavedByteForByteAsStored) {
  // These texts are ones the widgets would change or limit. The name is longer than QLineEdit's
  // default limit of 32767, the telephone and ZIP exceed their limits of 30 and 10, and
  // QPlainTextEdit gives back CR LF as a line feed and a no-break space as a plain one. So an
  // untouched field can't simply be read back from its widget.
  TContactTexts texts{};
  texts[static_cast<std::size_t>(ContactField::Name)] = std::string(40000, 'n');
  texts[static_cast<std::size_t>(ContactField::Telephone)] = std::string(40, '1');
  texts[static_cast<std::size_t>(ContactField::Zip)] = "123456789012";
  texts[static_cast<std::size_t>(ContactField::Address)] = "Rue\u00a0de la Paix";
  texts[static_cast<std::size_t>(ContactField::Comments)] = "first line\r\nsecond\u00a0line\r\n\r\n";
  const std::int32_t id = TAuxuliary::AddContact(texts, {*TCategory::GetCategoryByName("General")});
  Refill();

  ASSERT_TRUE(contactWindow->PrepareForm(kFormActionUpdate, id));
  contactWindow->show();
  // All 40 digits are shown, though typing stops at 30: the limit is raised to fit the stored
  // text.
  EXPECT_EQ(ContactEdit("EditTelephone")->text().size(), 40);
  QTest::mouseClick(ContactButton("BitBtnNewContact"), Qt::LeftButton);
  std::vector<TContact> stored = TContact::GetAllContacts();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(DifferingFields(stored[0].texts(), texts), std::vector<std::size_t>{});
  EXPECT_TRUE(ui.messages.empty());

  // A field shown with a longer stored text takes as many characters as it
  // held; edited comments are taken as the memo shows them.
  ASSERT_TRUE(contactWindow->PrepareForm(kFormActionUpdate, stored[0].Id()));
  contactWindow->show();
  QLineEdit* telephone = ContactEdit("EditTelephone");
  telephone->selectAll();
  // Typing over the selection replaces the 40 digits; of the 45 typed, 40 are kept, the length of
  // the text shown before.
  QTest::keyClicks(telephone, QString(45, QLatin1Char('2')));
  auto* memo = Find<QPlainTextEdit>(*contactWindow, "MemoComments");
  memo->setPlainText(QStringLiteral("one\ntwo"));
  // setPlainText leaves the cursor at the start, so without this move the next keys would go in
  // before "one".
  memo->moveCursor(QTextCursor::End);
  // Shift+Enter breaks the line too, and is stored as a line feed like Enter.
  QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(memo, QStringLiteral("three"));
  QTest::mouseClick(ContactButton("BitBtnNewContact"), Qt::LeftButton);
  stored = TContact::GetAllContacts();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Telephone(), std::string(40, '2'));
  EXPECT_EQ(stored[0].Comments(), "one\ntwo\nthree");

  // The next opening holds typing to the field's own limit again.
  OpenNew();
  // The pointer is still good because one window serves all openings. Had the limit of 40 stayed
  // from the last contact, all 35 digits would be kept instead of 30.
  QTest::keyClicks(telephone, QString(35, QLatin1Char('3')));
  EXPECT_EQ(telephone->text(), QString(30, QLatin1Char('3')));
}

TEST_F(ContactDetailsTest, AContactNoLongerStoredIsNotShownAndLeavesNoOtherContactsTexts) {
  const std::int32_t anna = AddContact({{ContactField::Name, "Anna"}, {ContactField::Email, "anna@example.org"}});
  const std::int32_t bob = AddContact({{ContactField::Name, "Bob"}});
  Refill();
  // Anna is loaded first so that her texts are in the fields; the failed opening for Bob has to
  // remove them.
  ASSERT_TRUE(contactWindow->PrepareForm(kFormActionUpdate, anna));
  TAuxuliary::RemoveContact(bob);
  ui.clear();

  const bool modal = WhileModal(
      *contactWindow, [] {}, [&] { contactWindow->ShowModal(kFormActionUpdate, bob); });
  // False means that no modal loop was entered: ShowModal returned without showing the window.
  EXPECT_FALSE(modal);
  EXPECT_EQ(ui.texts(), std::vector<std::string>{"Contact not found in the database."});
  EXPECT_EQ(ContactEdit("EditName")->text(), QString());
  EXPECT_EQ(ContactEdit("EditEmail")->text(), QString());
}

TEST_F(ContactDetailsTest, AFailedUpdateKeepsTheStoredContactAndTheWindowOpen) {
  const std::int32_t anna = AddContact({{ContactField::Name, "Anna"}});
  Refill();
  const std::vector<TContact> before = TContact::GetAllContacts();
  // An update inserts a new record, so a trigger that aborts inserts into contact makes it fail
  // inside the store, with a text the test can look for.
  TSqliteDB::Execute(
      "CREATE TRIGGER refuse_insert BEFORE INSERT ON contact BEGIN SELECT RAISE(ABORT, 'disk is full'); END");

  ASSERT_TRUE(contactWindow->PrepareForm(kFormActionUpdate, anna));
  contactWindow->show();
  Retype(ContactEdit("EditName"), "Anna Maria");
  ui.answerNext(true);  // back to the program
  QTest::mouseClick(ContactButton("BitBtnNewContact"), Qt::LeftButton);
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_NE(ui.questions[0].find("disk is full"), std::string::npos);
  EXPECT_TRUE(contactWindow->isVisible());
  // The old record must outlive the failed insert: removing it without its replacement would lose
  // the contact.
  EXPECT_EQ(TContact::GetAllContacts(), before);

  TSqliteDB::Execute("DROP TRIGGER refuse_insert");
  // Nothing is typed again: the second click saves the name still held by the window, which shows
  // that the failure kept the user's input.
  QTest::mouseClick(ContactButton("BitBtnNewContact"), Qt::LeftButton);
  EXPECT_FALSE(contactWindow->isVisible());
  const std::vector<TContact> stored = TContact::GetAllContacts();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Name(), "Anna Maria");
}

}  // namespace
}  // namespace tolvane::test
