// The contact details window on a real store, opened from a real main window.
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>
#include <functional>

#include "common/input_checks.h"
#include "gui/editors_fixture.h"
#include "gui/main_window_fixture.h"
#include "store/database.h"

namespace tolvane::test {
namespace {

// Compared whole with the message box, so a change to the dialog's wording has to be made here as
// well.
constexpr const char* kGeneralMessage = "Any contact should be at least included into the 'General' category";

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The tests type and click in the window's real widgets, found by object name, and read the
// outcome back from the store. The inherited ui records message boxes and questions and gives the
// answers queued with answerNext, so an answer must be queued before the click that raises the
// question.
class ContactDetailsTest : public EditorsTest {
protected:
  // Opened without a modal loop, as the main window's add button prepares it.
  void openNew() {
    ASSERT_TRUE(prepareContact(EditMode::Create, 0));
    contactWindow->show();
    activate(*contactWindow);
    // Drops what the preparation recorded, so later checks on ui see only what the test itself
    // caused.
    ui.clear();
  }

  QListWidget* categories() const { return find<QListWidget>(*contactWindow, "categoryList"); }

  // In the order of the list widget, which is not the order of a stored contact's categories: the
  // same two come as Friends, General here and as General, Friends from categoriesOf.
  std::vector<std::string> categoryEntries(bool checkedOnly) const {
    std::vector<std::string> names;
    for (int i = 0; i < categories()->count(); ++i) {
      const QListWidgetItem* entry = categories()->item(i);
      if (!checkedOnly || entry->checkState() == Qt::Checked) names.push_back(entry->text().toStdString());
    }
    return names;
  }

  // As the user does it: highlight the entry and press the space bar.
  void toggleCategory(const std::string& name) const {
    const auto entries = categories()->findItems(Q(name), Qt::MatchExactly);
    // Exactly one match is required before the first is taken; with none, constFirst would have
    // nothing to return.
    ASSERT_EQ(entries.size(), 1) << name;
    // The space bar goes to the list and acts on its current entry, so that has to be set first.
    categories()->setCurrentItem(entries.constFirst());
    QTest::keyClick(categories(), Qt::Key_Space);
  }

  static std::vector<std::string> categoriesOf(const Contact& contact) {
    std::vector<std::string> names;
    for (const Category& category : contact.categories()) names.push_back(category.name());
    return names;
  }

  // Which of the thirteen texts differ; the texts themselves can be too long to print.
  static std::vector<std::size_t> differingFields(const ContactTexts& a, const ContactTexts& b) {
    // The numbers are positions in ContactTexts, which are the values of ContactField, so a
    // failure can be looked up in the enum.
    std::vector<std::size_t> fields;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) fields.push_back(i);
    return fields;
  }

  // Uses keys and not setText, which sends no textEdited signal and resets the edit's modified
  // mark. The typing thus passes the field's checks and counts as a user's edit.
  static void retype(QLineEdit* edit, const std::string& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, Q(text));
  }
};

// Close, Escape and the title bar ask before edits are lost; untouched, the
// window closes at once. No keeps it open with the edits.
TEST_F(ContactDetailsTest, ClosingWithEditsAsksToDiscardThem) {
  const std::int32_t anna = addContact({{ContactField::Name, "Anna"}});
  refill();
  struct Way {
    const char* name;
    std::function<void()> close;
  };
  // Escape is sent to a field, so it has to get from there to the window. Calling close raises the
  // same close event as the title bar's button.
  const std::vector<Way> ways = {
      {"Close", [&] { QTest::mouseClick(contactButton("closeButton"), Qt::LeftButton); }},
      {"Escape", [&] { QTest::keyClick(contactEdit("cityEdit"), Qt::Key_Escape); }},
      {"title bar", [&] { contactWindow->close(); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(prepareContact(EditMode::Update, anna));
    contactWindow->show();
    // Cleared once per way, so the two questions counted at the end are those of the edited
    // window, and the untouched close adds none.
    ui.clear();
    way.close();  // untouched
    EXPECT_FALSE(contactWindow->isVisible());
    EXPECT_TRUE(ui.questions.empty());

    ASSERT_TRUE(prepareContact(EditMode::Update, anna));
    contactWindow->show();
    QTest::keyClicks(contactEdit("cityEdit"), QStringLiteral("Oslo"));
    // The first answer is No and must leave the window and the typed city alone; the second,
    // queued only after that was checked, lets the same edits go.
    ui.answerNext(false);
    way.close();
    EXPECT_TRUE(contactWindow->isVisible());
    EXPECT_EQ(contactEdit("cityEdit")->text(), QStringLiteral("Oslo"));
    ui.answerNext(true);
    way.close();
    EXPECT_FALSE(contactWindow->isVisible());
    EXPECT_EQ(ui.questions, (std::vector<std::string>{"Discard your changes?", "Discard your changes?"}));
    // The answer Yes discards, so the typed city must not have reached the store.
    EXPECT_EQ(store().contactById(anna)->city(), "");
  }
}

TEST_F(ContactDetailsTest, EnterInAFieldSavesTheContact) {
  openNew();
  QTest::keyClicks(contactEdit("nameEdit"), QStringLiteral("Zoe"));
  QTest::keyClicks(contactEdit("cellphoneEdit"), QStringLiteral("+47 912 34 567"));
  // Return is pressed in a guarded field, so the guard must let this key through to the window
  // instead of treating it as refused input.
  QTest::keyClick(contactEdit("cellphoneEdit"), Qt::Key_Return);
  EXPECT_FALSE(contactWindow->isVisible());
  ASSERT_EQ(store().allContacts().size(), 1u);
  EXPECT_EQ(store().allContacts()[0].mobileTelephone(), "+47 912 34 567");
}

// Typed key by key: every key the field takes stays, a refused key is left
// out without a message box, and the reason is shown beside the buttons until
// the next key that is taken.
TEST_F(ContactDetailsTest, GuardedFieldsTakeWhatTheWorldWritesAndLoseNoKey) {
  struct Case {
    const char* edit;
    const char* typed;
    const char* kept;
    const char* reason;  // empty when every key is taken
  };
  // A second plus is refused in a telephone, so "+3912+" keeps "+3912", and letters are refused
  // there though a zip takes them. In the last case the length limit stops the eleventh character,
  // not the guard, so no reason is expected. Where a key is refused it is the last one typed, so
  // its reason is still showing when it is read.
  const std::vector<Case> cases = {
      {"telephoneEdit", "+33 6 12 34 56 78", "+33 6 12 34 56 78", ""},
      {"telephoneEdit", "(020) 7946-0958", "(020) 7946-0958", ""},
      {"cellphoneEdit", "06.12.34/56", "06.12.34/56", ""},
      {"cellphoneEdit", "+1 5550100x", "+1 5550100", kCellphoneFieldMessage},
      {"telephoneEdit", "+3912+", "+3912", kTelephoneFieldMessage},
      {"zipEdit", "SW1A 1AA", "SW1A 1AA", ""},
      {"zipEdit", "D02-X285", "D02-X285", ""},
      {"zipEdit", "75008_", "75008", kZipFieldMessage},
      {"zipEdit", "12345678901", "1234567890", ""},  // the stored length
  };
  openNew();
  QLabel* hint = find<QLabel>(*contactWindow, "inputHintLabel");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + ": " + c.typed);
    QLineEdit* edit = contactEdit(c.edit);
    // One window serves all the cases, so the field and the hint are emptied first; otherwise the
    // text or the reason of the case before could pass for this one's.
    edit->clear();
    hint->clear();
    QTest::keyClicks(edit, QString::fromUtf8(c.typed));
    EXPECT_EQ(edit->text().toStdString(), c.kept);
    EXPECT_EQ(hint->text().toStdString(), c.reason);
    EXPECT_TRUE(ui.messages.empty());
  }
}

TEST_F(ContactDetailsTest, APastedRefusedTextIsNotTakenAndTheFieldKeepsItsText) {
  openNew();
  QLineEdit* phone = contactEdit("telephoneEdit");
  QTest::keyClicks(phone, QStringLiteral("+44 20"));
  // Inserted in one piece, as a paste is. The text is judged as a whole, so its good start " 7946"
  // is not taken when the letters after it are refused.
  phone->insert(QStringLiteral(" 7946 abc"));
  EXPECT_EQ(phone->text(), QStringLiteral("+44 20"));
  phone->insert(QStringLiteral(" 7946"));
  EXPECT_EQ(phone->text(), QStringLiteral("+44 20 7946"));
  // The insertion that was taken leaves no reason standing from the refused one before it.
  EXPECT_EQ(find<QLabel>(*contactWindow, "inputHintLabel")->text(), QString());
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ContactDetailsTest, FieldsTakeTheirMostCharacters) {
  struct Case {
    const char* edit;
    int typed, kept;
  };
  // Typed as sevens, which both the telephone and the zip guards accept, so only the length can
  // stop a key. The name has no limit within the 300 typed.
  const std::vector<Case> cases = {
      {"telephoneEdit", 35, 30},
      {"cellphoneEdit", 35, 30},
      {"zipEdit", 12, 10},
      {"nameEdit", 300, 300},
  };
  openNew();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    QLineEdit* edit = contactEdit(c.edit);
    QTest::keyClicks(edit, QString(c.typed, QLatin1Char('7')));
    EXPECT_EQ(edit->text(), QString(c.kept, QLatin1Char('7')));
  }
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ContactDetailsTest, GeneralIsCheckedAgainWithItsMessageWhileOthersComeAndGo) {
  addCategory("Friends");
  addCategory("Work");
  refill();
  // Selected before the window opens, because a new contact starts with General and the main
  // window's selected category checked.
  selectCategory("Friends");
  openNew();
  EXPECT_EQ(categoryEntries(false), categoryNames());
  EXPECT_EQ(categoryEntries(true), (std::vector<std::string>{"Friends", "General"}));

  toggleCategory("General");
  EXPECT_EQ(ui.texts(), std::vector<std::string>{kGeneralMessage});
  // The space bar did uncheck General; the window puts the mark back along with its message, so
  // the checked entries are the same as before.
  EXPECT_EQ(categoryEntries(true), (std::vector<std::string>{"Friends", "General"}));

  ui.clear();
  // Friends loses its mark and Work gains one, both without a message: only General is held.
  toggleCategory("Friends");
  toggleCategory("Work");
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(categoryEntries(true), (std::vector<std::string>{"General", "Work"}));
}

TEST_F(ContactDetailsTest, ANewContactWithEveryFieldEmptyIsStoredInGeneralAndTheSelectedCategory) {
  addCategory("Friends");
  refill();
  selectCategory("Friends");
  // The last argument acts first: its click opens the window, and the checks given before it run
  // while the window is open. The result tells whether the window opened that way at all.
  const bool modal = whileModal(
      *contactWindow,
      [&] {
        EXPECT_EQ(contactWindow->windowTitle(), QStringLiteral("Create a new contact"));
        EXPECT_EQ(contactButton("newContactButton")->text(), QStringLiteral("&Add"));
        QTest::mouseClick(contactButton("newContactButton"), Qt::LeftButton);
      },
      [&] { QTest::mouseClick(mainButton("addContactButton"), Qt::LeftButton); });
  EXPECT_TRUE(modal);

  const std::vector<Contact> stored = store().allContacts();
  ASSERT_EQ(stored.size(), 1u);
  // No field is required: thirteen empty texts make a contact that can be stored.
  EXPECT_EQ(stored[0].texts(), ContactTexts{});
  EXPECT_EQ(categoriesOf(stored[0]), (std::vector<std::string>{"General", "Friends"}));
  // Nothing here refills the main window after the save, so the window must bring its own list up
  // to date.
  EXPECT_EQ(listedContactIds(), std::vector<std::int32_t>{stored[0].id()});
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ContactDetailsTest, UpdateKeepsTheRecordsIdAndTheListShowsIt) {
  const std::int32_t anna = addContact({{ContactField::Name, "Anna"}, {ContactField::Surname, "Smith"}});
  const std::int32_t bob = addContact({{ContactField::Name, "Bob"}});
  refill();
  selectContact(anna);
  whileModal(
      *contactWindow,
      [&] {
        EXPECT_EQ(contactWindow->windowTitle(), QStringLiteral("View and modify contact"));
        EXPECT_EQ(contactButton("newContactButton")->text(), QStringLiteral("&Update"));
        EXPECT_EQ(contactEdit("nameEdit")->text(), QStringLiteral("Anna"));
        // The surname already holds Smith and has to be replaced, while the telephone is empty and
        // can be typed into directly.
        retype(contactEdit("surnameEdit"), "Jones");
        QTest::keyClicks(contactEdit("telephoneEdit"), QStringLiteral("+44123"));
        QTest::mouseClick(contactButton("newContactButton"), Qt::LeftButton);
      },
      [&] { QTest::mouseClick(mainButton("viewModifyContactButton"), Qt::LeftButton); });

  const std::vector<std::int32_t> listed = listedContactIds();
  ASSERT_EQ(listed.size(), 2u);
  // Picks the contact that is not Bob, without relying on the list's order or on the id having
  // stayed; the next check then settles the id.
  const std::int32_t renewed = listed[0] == bob ? listed[1] : listed[0];
  EXPECT_EQ(renewed, anna);
  const std::optional<Contact> stored = store().contactById(renewed);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->name(), "Anna");
  EXPECT_EQ(stored->surname(), "Jones");
  EXPECT_EQ(stored->telephone(), "+44123");
  EXPECT_EQ(categoriesOf(*stored), std::vector<std::string>{"General"});
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ContactDetailsTest, CloseStoresNothingAndTheNextOpeningShowsTheStoredState) {
  const std::int32_t anna = addContact({{ContactField::Name, "Anna"}});
  refill();
  // Compared whole at the end, so it covers both the discarded update and the discarded new
  // contact.
  const std::vector<Contact> before = store().allContacts();

  ASSERT_TRUE(prepareContact(EditMode::Update, anna));
  contactWindow->show();
  retype(contactEdit("nameEdit"), "Changed");
  ui.answerNext(true);  // "Discard your changes?"
  QTest::mouseClick(contactButton("closeButton"), Qt::LeftButton);
  EXPECT_FALSE(contactWindow->isVisible());

  openNew();
  QTest::keyClicks(contactEdit("nameEdit"), QStringLiteral("Someone new"));
  // An answer serves one question, so the second close needs its own.
  ui.answerNext(true);
  QTest::mouseClick(contactButton("closeButton"), Qt::LeftButton);

  EXPECT_EQ(store().allContacts(), before);
  // The same window last held the discarded "Someone new"; opening it for Anna must load her texts
  // from the store again.
  ASSERT_TRUE(prepareContact(EditMode::Update, anna));
  EXPECT_EQ(contactEdit("nameEdit")->text(), QStringLiteral("Anna"));
}

// The guards judge what is typed, not what is loaded: the # and the underscore below would be
// refused as keys but must show without a message and go back unchanged.
TEST_F(ContactDetailsTest, AStoredTelephoneCellphoneOrZipTheGuardsRefuseIsShownAndSavedAsStoredUntilEdited) {
  // As a CSV import stores them.
  const std::int32_t eve = addContact({{ContactField::Name, "Eve"},
                                       {ContactField::Telephone, "+46 8 123 456#"},
                                       {ContactField::MobileTelephone, "+1 (555) 0100"},
                                       {ContactField::Zip, "SW1A_1AA"},
                                       {ContactField::City, "London"}});
  refill();
  ASSERT_TRUE(prepareContact(EditMode::Update, eve));
  EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.texts());
  EXPECT_EQ(contactEdit("telephoneEdit")->text(), QStringLiteral("+46 8 123 456#"));
  EXPECT_EQ(contactEdit("cellphoneEdit")->text(), QStringLiteral("+1 (555) 0100"));
  EXPECT_EQ(contactEdit("zipEdit")->text(), QStringLiteral("SW1A_1AA"));

  contactWindow->show();
  QTest::mouseClick(contactButton("newContactButton"), Qt::LeftButton);
  std::vector<Contact> stored = store().allContacts();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].telephone(), "+46 8 123 456#");
  EXPECT_EQ(stored[0].mobileTelephone(), "+1 (555) 0100");
  EXPECT_EQ(stored[0].zip(), "SW1A_1AA");
  EXPECT_TRUE(ui.messages.empty());

  // A stored text the guards refuse can still be edited: deleting is taken,
  // a key that adds a refused character is not.
  ASSERT_TRUE(prepareContact(EditMode::Update, stored[0].id()));
  contactWindow->show();
  QLineEdit* zip = contactEdit("zipEdit");
  // Moves the cursor to the end without selecting, so the next key is added to the text and does
  // not replace it.
  zip->end(false);
  // The whole text would still fail the guard because of its underscore, but the added 2 is fine,
  // so the key is taken.
  QTest::keyClicks(zip, QStringLiteral("2"));
  EXPECT_EQ(zip->text(), QStringLiteral("SW1A_1AA2"));
  QTest::keyClicks(zip, QStringLiteral("_"));
  EXPECT_EQ(zip->text(), QStringLiteral("SW1A_1AA2"));
  QTest::keyClick(zip, Qt::Key_Backspace);
  EXPECT_EQ(zip->text(), QStringLiteral("SW1A_1AA"));
  EXPECT_TRUE(ui.messages.empty());
  // The zip was edited but ends as it was stored, underscore included, and this save must take it
  // as well.
  QTest::mouseClick(contactButton("newContactButton"), Qt::LeftButton);
  stored = store().allContacts();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name(), "Eve");
  EXPECT_EQ(stored[0].city(), "London");
  EXPECT_EQ(stored[0].telephone(), "+46 8 123 456#");
  EXPECT_EQ(stored[0].mobileTelephone(), "+1 (555) 0100");
  EXPECT_EQ(stored[0].zip(), "SW1A_1AA");
}

// An email address the send would refuse is not saved: the reason shows
// beside the buttons and the window stays open with what was typed. A stored
// one (an import stores any) is saved again unchanged.
TEST_F(ContactDetailsTest, AnEmailTheSendWouldRefuseIsNamedAndNotSaved) {
  const std::int32_t odd = addContact({{ContactField::Name, "Odd"}, {ContactField::Email, "odd at example"}});
  refill();
  ASSERT_TRUE(prepareContact(EditMode::Update, odd));
  contactWindow->show();
  QTest::mouseClick(contactButton("newContactButton"), Qt::LeftButton);
  EXPECT_FALSE(contactWindow->isVisible());
  EXPECT_EQ(store().contactById(odd)->email(), "odd at example");

  // Addresses are split at the semicolon and checked one by one, so the second reason names only
  // "bo", without the space before it. The first text has no semicolon and is named whole; an @
  // alone does not make it an address.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"not an email@a", "\"not an email@a\" is not an email address"},
      {"ann@example.org; bo", "\"bo\" is not an email address"},
  };
  for (const auto& [typed, reason] : refused) {
    SCOPED_TRACE(typed);
    openNew();
    QTest::keyClicks(contactEdit("nameEdit"), QStringLiteral("Ann"));
    QTest::keyClicks(contactEdit("emailEdit"), Q(typed));
    QTest::mouseClick(contactButton("newContactButton"), Qt::LeftButton);
    EXPECT_TRUE(contactWindow->isVisible());
    EXPECT_EQ(find<QLabel>(*contactWindow, "inputHintLabel")->text().toStdString(), reason);
    // Only the contact stored at the start is there; the refused one was not added.
    EXPECT_EQ(store().allContacts().size(), 1u);
    // Corrected in the window that stayed open, so the name typed before the refusal is saved with
    // it. Two good addresses in one field are accepted.
    retype(contactEdit("emailEdit"), "ann@example.org; bo@example.org");
    QTest::mouseClick(contactButton("newContactButton"), Qt::LeftButton);
    EXPECT_FALSE(contactWindow->isVisible());
    ASSERT_EQ(store().allContacts().size(), 2u);
    // Takes the new contact out again, so the counts of 1 and 2 hold for the next round as well.
    // It relies on allContacts giving the newest last.
    EXPECT_TRUE(store().removeContact(store().allContacts().back().id()));
  }
}

TEST_F(ContactDetailsTest, UpdateChecksTheContactsOwnCategoriesAndTheSelectedOneAndSavesThem) {
  addCategory("Friends");
  addCategory("Work");
  const std::int32_t anna = addContact({{ContactField::Name, "Anna"}}, {"General", "Friends"});
  refill();
  selectCategory("Work");
  ASSERT_TRUE(prepareContact(EditMode::Update, anna));
  // Preparing the window must not move the main window's selection, from which the third check
  // mark comes.
  EXPECT_EQ(formMain->currentCategoryName(), "Work");
  EXPECT_EQ(categoryEntries(true), (std::vector<std::string>{"Friends", "General", "Work"}));

  contactWindow->show();
  // Saved without touching a check mark, so opening and updating a contact while Work is selected
  // is enough to put it into Work.
  QTest::mouseClick(contactButton("newContactButton"), Qt::LeftButton);
  const std::vector<Contact> stored = store().allContacts();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(categoriesOf(stored[0]), (std::vector<std::string>{"General", "Friends", "Work"}));
  // The main window lists "Work", where the contact now is.
  EXPECT_EQ(listedContactIds(), std::vector<std::int32_t>{stored[0].id()});
}

TEST_F(ContactDetailsTest, UntouchedFieldsAreSavedByteForByteAsStored) {
  ContactTexts texts{};
  // Texts that a widget could change by itself. The name is longer than QLineEdit's default limit
  // of 32767, and the 40 and 12 characters exceed the fields' 30 and 10. A QPlainTextEdit gives
  // back line feeds for \r\n and a plain space for a non-breaking one, so an untouched memo cannot
  // simply be read back into the store.
  texts[static_cast<std::size_t>(ContactField::Name)] = std::string(40000, 'n');
  texts[static_cast<std::size_t>(ContactField::Telephone)] = std::string(40, '1');
  texts[static_cast<std::size_t>(ContactField::Zip)] = "123456789012";
  texts[static_cast<std::size_t>(ContactField::Address)] = "Rue\u00a0de la Paix";
  texts[static_cast<std::size_t>(ContactField::Comments)] = "first line\r\nsecond\u00a0line\r\n\r\n";
  const std::int32_t id = store().addContact(texts, {*store().categoryByName("General")});
  refill();

  ASSERT_TRUE(prepareContact(EditMode::Update, id));
  contactWindow->show();
  // QLineEdit cuts a text that is set beyond its limit, so the limit of 30 has to be raised before
  // the stored 40 characters go in.
  EXPECT_EQ(contactEdit("telephoneEdit")->text().size(), 40);
  QTest::mouseClick(contactButton("newContactButton"), Qt::LeftButton);
  std::vector<Contact> stored = store().allContacts();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(differingFields(stored[0].texts(), texts), std::vector<std::size_t>{});
  EXPECT_TRUE(ui.messages.empty());

  // A field shown with a longer stored text takes as many characters as it
  // held; edited comments are taken as the memo shows them.
  ASSERT_TRUE(prepareContact(EditMode::Update, stored[0].id()));
  contactWindow->show();
  QLineEdit* telephone = contactEdit("telephoneEdit");
  telephone->selectAll();
  // The first key replaces the selected text; of the 45 typed, 40 fit, the length of the stored
  // text.
  QTest::keyClicks(telephone, QString(45, QLatin1Char('2')));
  auto* memo = find<QPlainTextEdit>(*contactWindow, "commentsEdit");
  memo->setPlainText(QStringLiteral("one\ntwo"));
  // Setting the text leaves the cursor at the start, where the new line would otherwise go in.
  memo->moveCursor(QTextCursor::End);
  // Shift+Enter breaks the line too, and is stored as a line feed like Enter.
  QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(memo, QStringLiteral("three"));
  QTest::mouseClick(contactButton("newContactButton"), Qt::LeftButton);
  stored = store().allContacts();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].telephone(), std::string(40, '2'));
  EXPECT_EQ(stored[0].comments(), "one\ntwo\nthree");

  // The next opening holds typing to the field's own limit again.
  openNew();
  // The pointer still holds, since one window serves all the openings. Had the raised limit of 40
  // stayed, all 35 threes would be kept.
  QTest::keyClicks(telephone, QString(35, QLatin1Char('3')));
  EXPECT_EQ(telephone->text(), QString(30, QLatin1Char('3')));
}

TEST_F(ContactDetailsTest, AContactNoLongerStoredIsNotShownAndLeavesNoOtherContactsTexts) {
  const std::int32_t anna = addContact({{ContactField::Name, "Anna"}, {ContactField::Email, "anna@example.org"}});
  const std::int32_t bob = addContact({{ContactField::Name, "Bob"}});
  refill();
  // Fills the fields with Anna's texts first, so that the checks at the end can tell emptied
  // fields from ones left as they were.
  ASSERT_TRUE(prepareContact(EditMode::Update, anna));
  // Removed behind the main window's back, after its list was filled, as when a listed contact has
  // since gone from the store.
  ASSERT_TRUE(store().removeContact(bob));
  ui.clear();

  // The first callable is empty because the window should never open; edit has to give its message
  // and return.
  const bool modal = whileModal(
      *contactWindow, [] {},
      [&] { contactWindow->edit(EditMode::Update, bob, formMain->categoryNames(), formMain->selectedCategoryName()); });
  EXPECT_FALSE(modal);
  EXPECT_EQ(ui.texts(), std::vector<std::string>{"Contact not found in the database."});
  EXPECT_EQ(contactEdit("nameEdit")->text(), QString());
  EXPECT_EQ(contactEdit("emailEdit")->text(), QString());
}

TEST_F(ContactDetailsTest, AFailedUpdateKeepsTheStoredContactAndTheWindowOpen) {
  const std::int32_t anna = addContact({{ContactField::Name, "Anna"}});
  refill();
  const std::vector<Contact> before = store().allContacts();
  // The save is made to fail at its insert into the contact table. RAISE(ABORT) takes back only
  // the failing statement, so anything the save changed before it must be rolled back for the
  // store to equal the earlier copy.
  store().database().execute(
      "CREATE TRIGGER refuse_insert BEFORE INSERT ON contact BEGIN SELECT RAISE(ABORT, 'disk is full'); END");

  ASSERT_TRUE(prepareContact(EditMode::Update, anna));
  contactWindow->show();
  retype(contactEdit("nameEdit"), "Anna Maria");
  ui.answerNext(true);  // back to the program
  QTest::mouseClick(contactButton("newContactButton"), Qt::LeftButton);
  ASSERT_EQ(ui.questions.size(), 1u);
  // The question must carry the database's own error text, so the user learns why the save failed.
  EXPECT_NE(ui.questions[0].find("disk is full"), std::string::npos);
  EXPECT_TRUE(contactWindow->isVisible());
  EXPECT_EQ(store().allContacts(), before);

  store().database().execute("DROP TRIGGER refuse_insert");
  // Nothing is typed again: with the trigger gone, the window still holds the new name and the
  // same button now saves it.
  QTest::mouseClick(contactButton("newContactButton"), Qt::LeftButton);
  EXPECT_FALSE(contactWindow->isVisible());
  const std::vector<Contact> stored = store().allContacts();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name(), "Anna Maria");
}

}  // namespace
}  // namespace tolvane::test
