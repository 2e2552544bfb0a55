/*
 * Builds the contact form, fills it from the store and hands its contents back for saving.
 * PrepareForm must run before each showing: it sets the mode, empties the fields, rebuilds the
 * categories and, for an update, loads the contact through ShowContact, which calls back into
 * ShowContactTexts and CheckCategory. A save then collects ContactTexts and CheckedCategories.
 * kFields, edits_ and shown_ are parallel arrays indexed by ContactField, so their orders must
 * agree. shown_ links loading to saving, letting an untouched field give back its stored text.
 */
#include "editors/contact_details_window.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "app/form_main.h"
#include "app/icons.h"
#include "app/main_lists.h"
#include "app/program_state.h"
#include "app/qt_ui.h"
#include "app/unforeseen_error.h"
#include "common/user_interface.h"
#include "editors/editing_dialog.h"
#include "editors/editor_actions.h"
#include "editors/input_checks.h"
#include "store/category.h"

namespace tolvane {
namespace {

constexpr int kClientWidth = 463;
constexpr int kClientHeight = 350;
// Pixel size of the single-line fields; the ZIP field alone is narrowed afterwards.
constexpr int kFieldHeight = 21;
constexpr int kFieldWidth = 144;
// QLineEdit's own limit when none is set.
constexpr int kNoLimit = 32767;

// `edit` and `label` are Qt object names, while `caption` is what the user reads. `maxLength`
// limits typing only; SetFieldText may go beyond it.
struct FieldLayout {
  const char* edit;
  const char* label;
  const char* caption;
  int maxLength;
};

// In contact field order, which is also the tab order.
constexpr FieldLayout kFields[] = {
    {"EditName", "LabelName", "Name", kNoLimit},
    {"EditSurname", "LabelSurname", "Surname", kNoLimit},
    {"EditNickname", "LabelNickname", "Nickname", kNoLimit},
    {"EditTelephone", "LabelTelephone", "Telephone", 30},
    {"EditCellphone", "LabelCellphone", "Cellphone", 30},
    {"EditAddress", "LabelAddress", "Address", kNoLimit},
    {"EditCity", "LabelCity", "City", kNoLimit},
    {"EditState", "LabelStateProvince", "State/Province", kNoLimit},
    {"EditCountry", "LabelCountry", "Country", kNoLimit},
    {"EditZIP", "LabelZip", "ZIP/Postal Code", 10},
    {"EditEmail", "LabelEmail", "Email", kNoLimit},
    {"EditWebpage", "LabelWebpage", "Webpage", kNoLimit},
};

// The enum value is the array index, so ContactField must start at zero and follow the row order
// of kFields.
constexpr std::size_t Index(ContactField field) { return static_cast<std::size_t>(field); }
// Comments has to stay the last field: edits_ is one shorter than the texts, and every index other
// than this one is looked up there.
constexpr std::size_t kComments = Index(ContactField::Comments);

const char* const kGeneralMessage = "Any contact should be at least included into the 'General' category";

// The guarded-field rule: a refused text empties the whole field, then the
// user is told. Emptying is itself a change, which the empty text passes.
void GuardField(QLineEdit* edit, bool (*check)(std::string_view), const char* message) {
  if (check(FromQ(edit->text()))) return;
  // clear() emits textChanged and so re-enters this function before the message appears. A check
  // that refused the empty text would recurse without end. Typing "12a" as a ZIP loses all three
  // characters and gives one message.
  edit->clear();
  showMessage(message);
}

}  // namespace

// The handlers are connected last because connect() needs the controls to exist. No contact is
// loaded here, so one window can serve several contacts in turn.
TFormContactDetails::TFormContactDetails(TFormMain& formMain, QWidget* parent) : QDialog(parent), formMain_(formMain) {
  editing::SetUpDialog(*this, "FormContactDetails", kClientWidth, kClientHeight);
  setWindowTitle(QStringLiteral("Contact Details"));
  BuildLayout();
  ConnectHandlers();
}

// Creates the edits first, because both column builders and FieldLabel read edits_. The widgets
// start without a parent; installing the layouts on the dialog gives them one, and the dialog then
// deletes them.
void TFormContactDetails::BuildLayout() {
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(kFields[i].edit));
    edit->setMaxLength(kFields[i].maxLength);
    edit->setFixedSize(kFieldWidth, kFieldHeight);
    edits_[i] = edit;
  }
  // Second pointers to widgets edits_ already holds, for the guards. EditZIP must be set before
  // BuildLeftColumn places it.
  EditTelephone = edits_[Index(ContactField::Telephone)];
  EditCellphone = edits_[Index(ContactField::MobileTelephone)];
  EditZIP = edits_[Index(ContactField::Zip)];
  EditZIP->setFixedWidth(80);

  auto* separator = new QFrame;
  separator->setObjectName(QStringLiteral("ShapeVericalSeparator"));
  separator->setFixedWidth(4);
  separator->setAutoFillBackground(true);
  QPalette bar = separator->palette();
  bar.setColor(QPalette::Window, bar.color(QPalette::Mid));
  separator->setPalette(bar);

  auto* columns = new QHBoxLayout;
  columns->setSpacing(8);
  columns->addLayout(BuildLeftColumn());
  columns->addWidget(separator);
  columns->addLayout(BuildRightColumn(), 1);

  BitBtnNewContact = editing::MakeButton(QStringLiteral("Add"), "BitBtnNewContact",
                                         ThemedIcon("document-save", QStyle::SP_DialogSaveButton));
  BitBtnClose = editing::MakeButton(QStringLiteral("Close"), "BitBtnClose",
                                    ThemedIcon("window-close", QStyle::SP_DialogCloseButton));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BitBtnNewContact);
  buttons->addStretch(1);
  buttons->addWidget(BitBtnClose);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 12, 7, 8);
  layout->setSpacing(11);
  layout->addLayout(columns, 1);
  layout->addLayout(buttons);

  // setTabOrder() links only two widgets at a time, so the chain is made from neighbours: Name to
  // Surname first, BitBtnNewContact to BitBtnClose last. This has to wait until the column
  // builders have made the memo and the list, and until the layouts have put all of them into this
  // window.
  std::vector<QWidget*> tabOrder(edits_.begin(), edits_.end());
  tabOrder.insert(tabOrder.end(), {MemoComments, CheckListBoxCategories, BitBtnNewContact, BitBtnClose});
  for (std::size_t i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

// Makes a new label on each call, for an edit that must already be in edits_. Call it once per
// field.
QLabel* TFormContactDetails::FieldLabel(ContactField field) const {
  const FieldLayout& layout = kFields[Index(field)];
  return editing::MakeLabel(QString::fromLatin1(layout.caption), layout.label, edits_[Index(field)]);
}

// A field's grid row is its own index: Name is in row 0, Country in row 8, and the ZIP row follows
// in row 9.
QLayout* TFormContactDetails::BuildLeftColumn() {
  auto* left = new QGridLayout;
  left->setContentsMargins(0, 0, 0, 0);
  left->setHorizontalSpacing(4);
  left->setVerticalSpacing(9);
  for (ContactField field : {ContactField::Name, ContactField::Surname, ContactField::Nickname, ContactField::Telephone,
                             ContactField::MobileTelephone, ContactField::Address, ContactField::City,
                             ContactField::StateProvince, ContactField::Country}) {
    const int row = static_cast<int>(Index(field));
    left->addWidget(FieldLabel(field), row, 0);
    left->addWidget(edits_[Index(field)], row, 1);
  }
  // The ZIP field is short and its label long: the label takes the room.
  auto* zipRow = new QHBoxLayout;
  zipRow->addWidget(FieldLabel(ContactField::Zip));
  zipRow->addStretch(1);
  zipRow->addWidget(EditZIP);
  left->addLayout(zipRow, static_cast<int>(Index(ContactField::Zip)), 0, 1, 2);
  // rowCount() is one past the last row in use, so the stretch goes to an empty row and keeps the
  // fields together at the top.
  left->setRowStretch(left->rowCount(), 1);
  return left;
}

// Also creates the memo and the categories list, which BuildLayout needs afterwards for the tab
// order.
QLayout* TFormContactDetails::BuildRightColumn() {
  auto* web = new QGridLayout;
  web->setContentsMargins(0, 0, 0, 0);
  web->setHorizontalSpacing(4);
  web->setVerticalSpacing(9);
  web->addWidget(FieldLabel(ContactField::Email), 0, 0);
  web->addWidget(edits_[Index(ContactField::Email)], 0, 1, Qt::AlignRight);
  web->addWidget(FieldLabel(ContactField::Webpage), 1, 0);
  web->addWidget(edits_[Index(ContactField::Webpage)], 1, 1, Qt::AlignRight);

  MemoComments = new QPlainTextEdit;
  MemoComments->setObjectName(QStringLiteral("MemoComments"));
  MemoComments->setFixedHeight(78);
  // Tab moves on to the categories, as in every other field.
  MemoComments->setTabChangesFocus(true);
  CheckListBoxCategories = new QListWidget;
  CheckListBoxCategories->setObjectName(QStringLiteral("CheckListBoxCategories"));
  CheckListBoxCategories->setFixedHeight(81);

  auto* right = new QVBoxLayout;
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(6);
  right->addLayout(web);
  right->addSpacing(8);
  right->addWidget(editing::MakeLabel(QStringLiteral("Comments :"), "LabelComments", MemoComments));
  right->addWidget(MemoComments);
  right->addSpacing(8);
  right->addWidget(editing::MakeLabel(QStringLiteral("Categories :"), "LabelCategories", CheckListBoxCategories));
  right->addWidget(CheckListBoxCategories);
  right->addStretch(1);
  return right;
}

// textChanged fires for setText() and clear() as well as for typing, so loading a contact passes
// the guards too. itemChanged likewise fires for check marks set by code, which is why the methods
// that set them block the list's signals.
void TFormContactDetails::ConnectHandlers() {
  connect(EditTelephone, &QLineEdit::textChanged, this, &TFormContactDetails::EditTelephoneChange);
  connect(EditCellphone, &QLineEdit::textChanged, this, &TFormContactDetails::EditCellphoneChange);
  connect(EditZIP, &QLineEdit::textChanged, this, &TFormContactDetails::EditZIPChange);
  connect(CheckListBoxCategories, &QListWidget::itemChanged, this,
          &TFormContactDetails::CheckListBoxCategoriesClickCheck);
  connect(BitBtnNewContact, &QPushButton::clicked, this, [this] { RunHandler([this] { BitBtnNewContactClick(); }); });
  connect(BitBtnClose, &QPushButton::clicked, this, &TFormContactDetails::BitBtnCloseClick);
}

void TFormContactDetails::showEvent(QShowEvent* event) {
  editing::CentreOnDesktop(*this);
  QDialog::showEvent(event);
}

// The order of steps counts: EmptyFields resets the limits and shown_ before ShowContact sets them
// again, and FillCategories must build the entries before ShowContact can check any.
bool TFormContactDetails::PrepareForm(const std::string& action, std::int32_t contactId) {
  FormAction = action;
  CurrentContactId = contactId;
  const bool updating = action == kFormActionUpdate;
  if (action == kFormActionNew) {
    setWindowTitle(QStringLiteral("Create a new contact"));
    BitBtnNewContact->setText(QStringLiteral("Add"));
  } else if (updating) {
    setWindowTitle(QStringLiteral("View and modify contact"));
    BitBtnNewContact->setText(QStringLiteral("Update"));
  }
  // Also before an update: should that contact be gone, no texts of the one
  // shown before may stay behind.
  EmptyFields();
  FillCategories();
  edits_.front()->setFocus();
  if (updating) return TAuxuliary::ShowContact(*this, contactId);
  return true;
}

void TFormContactDetails::ShowModal(const std::string& action, std::int32_t contactId) {
  if (PrepareForm(action, contactId)) exec();
}

// Puts the typing limits back, since a long stored text may have widened them: a telephone field
// that showed 45 characters would otherwise accept 45 for the next contact. shown_ is reset along
// with the fields, so a field left empty is saved as an empty text.
void TFormContactDetails::EmptyFields() {
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    edits_[i]->clear();
    edits_[i]->setMaxLength(kFields[i].maxLength);
  }
  MemoComments->clear();
  shown_.fill({});
}

// Check marks add up. With "Work" selected in the main window, a new contact starts in "General"
// and "Work"; for an update, ShowContact then adds the contact's own categories.
void TFormContactDetails::FillCategories() {
  // These check marks are not the user's: the "General" rule stays out of it.
  const QSignalBlocker quiet(CheckListBoxCategories);
  CheckListBoxCategories->clear();
  const QTreeWidget* categories = formMain_.ListViewCategories;
  for (int i = 0; i < categories->topLevelItemCount(); ++i) {
    const QString name = categories->topLevelItem(i)->text(TFormMain::kCategoryNameColumn);
    auto* entry = new QListWidgetItem(name, CheckListBoxCategories);
    // The editable flag is left out on purpose: the entry's text is what CheckedCategories
    // returns, and the save looks categories up by it.
    entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    entry->setCheckState(name == QLatin1String(kGeneralCategoryName) ? Qt::Checked : Qt::Unchecked);
  }
  if (const QTreeWidgetItem* selected = formMain_.SelectedCategoryRow()) {
    CurrentCategoryName = FromQ(selected->text(TFormMain::kCategoryNameColumn));
    CheckCategory(CurrentCategoryName);
  }
}

void TFormContactDetails::CheckCategory(const std::string& name) {
  // Blockers nest: when FillCategories calls this, leaving restores the blocked state found on
  // entry, so the list stays quiet until the outer blocker goes.
  const QSignalBlocker quiet(CheckListBoxCategories);
  const QString wanted = ToQ(name);
  for (int i = 0; i < CheckListBoxCategories->count(); ++i) {
    QListWidgetItem* entry = CheckListBoxCategories->item(i);
    if (entry->text() == wanted) entry->setCheckState(Qt::Checked);
  }
}

// The names come in list order, which FillCategories took from the main window, and the save
// receives them in that order.
std::vector<std::string> TFormContactDetails::CheckedCategories() const {
  std::vector<std::string> names;
  for (int i = 0; i < CheckListBoxCategories->count(); ++i) {
    const QListWidgetItem* entry = CheckListBoxCategories->item(i);
    if (entry->checkState() == Qt::Checked) names.push_back(FromQ(entry->text()));
  }
  return names;
}

// Gives the text of either kind of control in one form, so that ShowContactTexts and ContactTexts
// can compare its results directly.
QString TFormContactDetails::FieldText(std::size_t field) const {
  if (field != kComments) return edits_[field]->text();
  // The raw text keeps non-breaking spaces, which toPlainText() turns into blanks.
  QString text = MemoComments->document()->toRawText();
  // Line breaks are stored as line feeds, also the one Shift+Enter makes.
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

void TFormContactDetails::SetFieldText(std::size_t field, const QString& text) {
  if (field == kComments) {
    MemoComments->setPlainText(text);
    return;
  }
  // The limits are for typing: a longer stored text (a CSV import can store
  // one) is shown whole, so that saving the contact does not cut it short. For
  // this showing the field then takes as many characters as it held.
  QLineEdit* edit = edits_[field];
  // The limit has to be raised before setText(), which cuts a text to it. A stored telephone of 45
  // characters raises 30 to 45; one of 12 leaves it at 30.
  edit->setMaxLength(std::max(kFields[field].maxLength, static_cast<int>(text.size())));
  // A guarded field can be empty again right after this, because textChanged runs the guard inside
  // the call.
  edit->setText(text);
}

// Each field is read back after writing, because the control may change the text. A comment stored
// as "a\r\nb" reads back as "a\nb"; shown_ keeps both forms for ContactTexts.
void TFormContactDetails::ShowContactTexts(const TContactTexts& texts) {
  for (std::size_t i = 0; i < kContactTextCount; ++i) {
    SetFieldText(i, ToQ(texts[i]));
    const QString shown = FieldText(i);
    // An emptied field holds nothing of the stored text: a guard refused it.
    shown_[i] = {shown.isEmpty() ? std::string() : texts[i], shown};
  }
}

// Compares with the text as shown, not as stored. Equal means untouched or typed back, and the
// stored bytes are returned. Otherwise the whole current text is taken, so a comment with "\r\n"
// breaks that gains one letter is saved with "\n" throughout.
TContactTexts TFormContactDetails::ContactTexts() const {
  TContactTexts texts;
  for (std::size_t i = 0; i < kContactTextCount; ++i) {
    const QString text = FieldText(i);
    texts[i] = text == shown_[i].shown ? shown_[i].stored : FromQ(text);
  }
  return texts;
}

void TFormContactDetails::EditTelephoneChange() {
  GuardField(EditTelephone, &TAuxuliary::CheckPhoneNumber, kTelephoneFieldMessage);
}

void TFormContactDetails::EditCellphoneChange() {
  GuardField(EditCellphone, &TAuxuliary::CheckPhoneNumber, kCellphoneFieldMessage);
}

void TFormContactDetails::EditZIPChange() { GuardField(EditZIP, &TAuxuliary::CheckZipCode, kZipFieldMessage); }

// itemChanged reports a box that is already unchecked, so the rule is kept by checking it again.
// Other entries return at once, as does "General" when it is checked.
void TFormContactDetails::CheckListBoxCategoriesClickCheck(QListWidgetItem* item) {
  if (item->text() != QLatin1String(kGeneralCategoryName) || item->checkState() == Qt::Checked) return;
  showMessage(kGeneralMessage);
  const QSignalBlocker quiet(CheckListBoxCategories);
  item->setCheckState(Qt::Checked);
}

// Saving comes first: if it throws, accept() is not reached and the window keeps the user's input.
// The contacts list is refilled last, so that it is read after the save, and only if a category is
// selected.
void TFormContactDetails::BitBtnNewContactClick() {
  TAuxuliary::SaveContact(FormAction, CurrentContactId, ContactTexts(), CheckedCategories());
  accept();
  if (const QTreeWidgetItem* selected = formMain_.SelectedCategoryRow())
    TAuxuliary::FillContacts(formMain_, selected->text(TFormMain::kCategoryIdColumn).toInt());
}

void TFormContactDetails::BitBtnCloseClick() { reject(); }

namespace TAuxuliary {

// Touches the form only once the contact is found, so after false the fields are still as
// PrepareForm emptied them.
bool ShowContact(TFormContactDetails& form, std::int32_t contactId) {
  const std::optional<TContact> contact = TContact::GetContactById(contactId);
  if (!contact) {
    showMessage("Contact not found in the database.");
    return false;
  }
  form.ShowContactTexts(contact->texts());
  for (const TCategory& category : contact->Categories()) form.CheckCategory(category.Name());
  return true;
}

}  // namespace TAuxuliary
}  // namespace tolvane
