/*
 * Builds the contact window once and refills it through prepare() for a new or stored contact.
 * Texts go from the store through showContactTexts() into the controls and come back through
 * contactTexts(); m_shown remembers both the stored bytes and what the control made of them, so
 * untouched fields are saved byte for byte. kFields, m_edits and m_shown share one field number,
 * with the comments in the slot after the line edits. Saving ends in accept() and saved(), while
 * closing without saving passes through reject(), which consults the state taken at the end of
 * prepare().
 */
#include "gui/contact_dialog.h"

#include <QCoreApplication>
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
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "common/input_checks.h"
#include "common/user_interface.h"
#include "gui/editing_dialog.h"
#include "gui/field_guard.h"
#include "gui/icons.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"
#include "gui/widget_helpers.h"
#include "messaging/mail_text.h"
#include "store/category.h"
#include "store/contact_store.h"

namespace tolvane {
namespace {

constexpr int kClientWidth = 463;
constexpr int kClientHeight = 350;
constexpr int kFieldHeight = 21;
constexpr int kFieldWidth = 144;
// QLineEdit's own limit when none is set.
constexpr int kNoLimit = 32767;

// One row per single-line field. The two names become Qt object names, and the caption is only
// marked for translation here: fieldLabel() looks it up when the label is made.
struct FieldLayout {
  const char* edit;
  const char* label;
  const char* caption;
  int maxLength;
};

// In contact field order, which is also the tab order.
constexpr FieldLayout kFields[] = {
    {"nameEdit", "nameLabel", QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Name"), kNoLimit},
    {"surnameEdit", "surnameLabel", QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Surname"), kNoLimit},
    {"nicknameEdit", "nicknameLabel", QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Nickname"), kNoLimit},
    {"telephoneEdit", "telephoneLabel", QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Telephone"), 30},
    {"cellphoneEdit", "cellphoneLabel", QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Cellphone"), 30},
    {"addressEdit", "addressLabel", QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Address"), kNoLimit},
    {"cityEdit", "cityLabel", QT_TRANSLATE_NOOP("tolvane::FieldLabel", "City"), kNoLimit},
    {"stateEdit", "stateProvinceLabel", QT_TRANSLATE_NOOP("tolvane::FieldLabel", "State/Province"), kNoLimit},
    {"countryEdit", "countryLabel", QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Country"), kNoLimit},
    {"zipEdit", "zipLabel", QT_TRANSLATE_NOOP("tolvane::FieldLabel", "ZIP/Postal Code"), 10},
    {"emailEdit", "emailLabel", QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Email"), kNoLimit},
    {"webpageEdit", "webpageLabel", QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Webpage"), kNoLimit},
};

// The enum value doubles as the position in kFields, m_edits and m_shown, so those must stay in
// the same order as ContactField.
constexpr std::size_t index(ContactField field) { return static_cast<std::size_t>(field); }
// m_edits ends just before this position. Code that takes a field number has to branch on it
// before indexing m_edits or kFields.
constexpr std::size_t kComments = index(ContactField::Comments);

const char* const kGeneralMessage = "Any contact should be at least included into the 'General' category";

}  // namespace

// The store is kept by reference and has to outlive the dialog. buildLayout() comes before
// connectHandlers(), which passes the finished widgets to the guards and to connect().
ContactDialog::ContactDialog(ContactStore& store, QWidget* parent) : QDialog(parent), m_store(store) {
  editing::setUpDialog(*this, "contactDialog", kClientWidth, kClientHeight);
  setWindowTitle(tr("Contact Details"));
  buildLayout();
  connectHandlers();
}

// The line edits come first because both column builders place them; the right column then creates
// the memo and the category list, which the tab order needs.
void ContactDialog::buildLayout() {
  for (std::size_t i = 0; i < m_edits.size(); ++i) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(kFields[i].edit));
    edit->setMaxLength(kFields[i].maxLength);
    edit->setFixedSize(kFieldWidth, kFieldHeight);
    m_edits[i] = edit;
  }
  m_telephoneEdit = m_edits[index(ContactField::Telephone)];
  m_cellphoneEdit = m_edits[index(ContactField::MobileTelephone)];
  m_zipEdit = m_edits[index(ContactField::Zip)];
  m_zipEdit->setFixedWidth(80);

  auto* separator = new QFrame;
  separator->setObjectName(QStringLiteral("ShapeVericalSeparator"));
  separator->setFixedWidth(4);
  separator->setAutoFillBackground(true);
  QPalette bar = separator->palette();
  bar.setColor(QPalette::Window, bar.color(QPalette::Mid));
  separator->setPalette(bar);

  auto* columns = new QHBoxLayout;
  columns->setSpacing(8);
  columns->addLayout(buildLeftColumn());
  columns->addWidget(separator);
  columns->addLayout(buildRightColumn(), 1);

  m_newContactButton =
      editing::makeButton(tr("Add"), "newContactButton", themedIcon("document-save", QStyle::SP_DialogSaveButton));
  m_closeButton =
      editing::makeButton(tr("&Close"), "closeButton", themedIcon("window-close", QStyle::SP_DialogCloseButton));
  // Enter in a field saves, as in every dialog; the comments take it as a line break.
  m_newContactButton->setDefault(true);
  // Why a key was not taken, shown in place instead of a message box that
  // would swallow the next keys.
  m_inputHintLabel = newInputHintLabel(QStringLiteral("inputHintLabel"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_newContactButton);
  buttons->addWidget(m_inputHintLabel, 1);
  buttons->addWidget(m_closeButton);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 12, 7, 8);
  layout->setSpacing(11);
  layout->addLayout(columns, 1);
  layout->addLayout(buttons);

  // Runs after the layouts are attached, since setTabOrder() needs both widgets in the same
  // window. The twelve edits and four further widgets make 16 entries, linked in 15 pairs from the
  // name to the Close button.
  std::vector<QWidget*> tabOrder(m_edits.begin(), m_edits.end());
  tabOrder.insert(tabOrder.end(), {m_commentsEdit, m_categoryList, m_newContactButton, m_closeButton});
  for (std::size_t i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

QLabel* ContactDialog::fieldLabel(ContactField field) const {
  const FieldLayout& layout = kFields[index(field)];
  return editing::makeLabel(QCoreApplication::translate("tolvane::FieldLabel", layout.caption), layout.label,
                            m_edits[index(field)]);
}

QLayout* ContactDialog::buildLeftColumn() {
  auto* left = new QGridLayout;
  left->setContentsMargins(0, 0, 0, 0);
  left->setHorizontalSpacing(4);
  left->setVerticalSpacing(9);
  for (ContactField field : {ContactField::Name, ContactField::Surname, ContactField::Nickname, ContactField::Telephone,
                             ContactField::MobileTelephone, ContactField::Address, ContactField::City,
                             ContactField::StateProvince, ContactField::Country}) {
    // The field number serves as the grid row, Name in row 0 down to Country in row 8, and the ZIP
    // row below follows as row 9.
    const int row = static_cast<int>(index(field));
    left->addWidget(fieldLabel(field), row, 0);
    left->addWidget(m_edits[index(field)], row, 1);
  }
  // The ZIP field is short and its label long: the label takes the room.
  auto* zipRow = new QHBoxLayout;
  zipRow->addWidget(fieldLabel(ContactField::Zip));
  zipRow->addStretch(1);
  zipRow->addWidget(m_zipEdit);
  left->addLayout(zipRow, static_cast<int>(index(ContactField::Zip)), 0, 1, 2);
  // rowCount() is one past the last used row. Giving that empty row the stretch sends spare height
  // below the fields rather than between them.
  left->setRowStretch(left->rowCount(), 1);
  return left;
}

QLayout* ContactDialog::buildRightColumn() {
  auto* web = new QGridLayout;
  web->setContentsMargins(0, 0, 0, 0);
  web->setHorizontalSpacing(4);
  web->setVerticalSpacing(9);
  web->addWidget(fieldLabel(ContactField::Email), 0, 0);
  web->addWidget(m_edits[index(ContactField::Email)], 0, 1, Qt::AlignRight);
  web->addWidget(fieldLabel(ContactField::Webpage), 1, 0);
  web->addWidget(m_edits[index(ContactField::Webpage)], 1, 1, Qt::AlignRight);

  m_commentsEdit = new QPlainTextEdit;
  m_commentsEdit->setObjectName(QStringLiteral("commentsEdit"));
  m_commentsEdit->setFixedHeight(78);
  // Tab moves on to the categories, as in every other field.
  m_commentsEdit->setTabChangesFocus(true);
  m_categoryList = new QListWidget;
  m_categoryList->setObjectName(QStringLiteral("categoryList"));
  m_categoryList->setAccessibleName(tr("Categories"));
  m_categoryList->setFixedHeight(81);

  auto* right = new QVBoxLayout;
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(6);
  right->addLayout(web);
  right->addSpacing(8);
  right->addWidget(editing::makeLabel(tr("Comments :"), "commentsLabel", m_commentsEdit));
  right->addWidget(m_commentsEdit);
  right->addSpacing(8);
  right->addWidget(editing::makeLabel(tr("Categories :"), "categoriesLabel", m_categoryList));
  right->addWidget(m_categoryList);
  right->addStretch(1);
  return right;
}

void ContactDialog::connectHandlers() {
  // The guards are for what the user types or pastes. A stored text (a CSV
  // import stores any) is shown as it is and saved unchanged unless edited.
  new FieldGuard(FieldCheck::Phone, toQ(kTelephoneFieldMessage), m_telephoneEdit, m_inputHintLabel);
  new FieldGuard(FieldCheck::Phone, toQ(kCellphoneFieldMessage), m_cellphoneEdit, m_inputHintLabel);
  new FieldGuard(FieldCheck::Postcode, toQ(kZipFieldMessage), m_zipEdit, m_inputHintLabel);
  connect(m_categoryList, &QListWidget::itemChanged, this, &ContactDialog::toggleCategory);
  connect(m_newContactButton, &QPushButton::clicked, this, [this] { runGuarded([this] { saveContact(); }); });
  connect(m_closeButton, &QPushButton::clicked, this, &ContactDialog::closeWindow);
}

void ContactDialog::showEvent(QShowEvent* event) {
  centreOnDesktop(*this);
  QDialog::showEvent(event);
}

// Order matters: old contents go first, then the categories are listed so that showContact() finds
// entries to check, and the state for the later question about changes is taken last.
bool ContactDialog::prepare(EditMode mode, std::int32_t contactId, const std::vector<std::string>& categoryNames,
                            const std::string& selectedCategory) {
  m_mode = mode;
  m_contactId = contactId;
  const bool updating = mode == EditMode::Update;
  if (!updating) {
    setWindowTitle(tr("Create a new contact"));
    m_newContactButton->setText(tr("&Add"));
  } else {
    setWindowTitle(tr("View and modify contact"));
    m_newContactButton->setText(tr("&Update"));
  }
  // Also before an update: should that contact be gone, no texts of the one
  // shown before may stay behind.
  emptyFields();
  fillCategories(categoryNames, selectedCategory);
  m_edits.front()->setFocus();
  const bool shown = !updating || showContact(contactId);
  // Taken after the stored texts and marks are in place; earlier, they would count as changes made
  // by the user when the window closes.
  m_preparedState = editableState(*this);
  return shown;
}

void ContactDialog::edit(EditMode mode, std::int32_t contactId, const std::vector<std::string>& categoryNames,
                         const std::string& selectedCategory) {
  if (prepare(mode, contactId, categoryNames, selectedCategory)) exec();
}

void ContactDialog::emptyFields() {
  for (std::size_t i = 0; i < m_edits.size(); ++i) {
    m_edits[i]->clear();
    // setFieldText() may have raised the limit for the previous contact, so it goes back to the
    // typing limit.
    m_edits[i]->setMaxLength(kFields[i].maxLength);
  }
  m_commentsEdit->clear();
  m_inputHintLabel->clear();
  // With the pairs empty, nothing of the previous contact is compared against: otherwise retyping
  // its email address in a new contact would pass for unchanged and skip the check in
  // saveContact().
  m_shown.fill({});
}

void ContactDialog::fillCategories(const std::vector<std::string>& categoryNames, const std::string& selectedCategory) {
  // These check marks are not the user's: the "General" rule stays out of it.
  const QSignalBlocker quiet(m_categoryList);
  m_categoryList->clear();
  for (const std::string& categoryName : categoryNames) {
    const QString name = toQ(categoryName);
    auto* entry = new QListWidgetItem(name, m_categoryList);
    entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    entry->setCheckState(name == QLatin1String(kGeneralCategoryName) ? Qt::Checked : Qt::Unchecked);
  }
  // The nested blocker in checkCategory() restores the blocked state it found, so signals stay off
  // until this method returns.
  if (!selectedCategory.empty()) checkCategory(selectedCategory);
}

// Only sets marks and does not clear one, so successive calls add up. A name without an entry
// changes nothing.
void ContactDialog::checkCategory(const std::string& name) {
  const QSignalBlocker quiet(m_categoryList);
  const QString wanted = toQ(name);
  for (int i = 0; i < m_categoryList->count(); ++i) {
    QListWidgetItem* entry = m_categoryList->item(i);
    if (entry->text() == wanted) entry->setCheckState(Qt::Checked);
  }
}

std::vector<std::string> ContactDialog::checkedCategories() const {
  std::vector<std::string> names;
  for (int i = 0; i < m_categoryList->count(); ++i) {
    const QListWidgetItem* entry = m_categoryList->item(i);
    if (entry->checkState() == Qt::Checked) names.push_back(fromQ(entry->text()));
  }
  return names;
}

QString ContactDialog::fieldText(std::size_t field) const {
  if (field != kComments) return m_edits[field]->text();
  // The raw text keeps non-breaking spaces, which toPlainText() turns into blanks.
  QString text = m_commentsEdit->document()->toRawText();
  // Line breaks are stored as line feeds, also the one Shift+Enter makes.
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  // Typing a, Enter, b, Shift+Enter, c puts a paragraph separator after a and a line separator
  // after b; both end up as a single line feed.
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

void ContactDialog::setFieldText(std::size_t field, const QString& text) {
  if (field == kComments) {
    m_commentsEdit->setPlainText(text);
    return;
  }
  // The limits are for typing: a longer stored text (a CSV import can store
  // one) is shown whole, so that saving the contact does not cut it short. For
  // this showing the field then takes as many characters as it held.
  QLineEdit* edit = m_edits[field];
  // Has to precede setText(), which cuts at the limit in force. With a limit of 10, a stored text
  // of 14 characters raises it to 14, while one of 5 leaves it at 10.
  edit->setMaxLength(std::max(kFields[field].maxLength, static_cast<int>(text.size())));
  edit->setText(text);
}

void ContactDialog::showContactTexts(const ContactTexts& texts) {
  for (std::size_t i = 0; i < kContactTextCount; ++i) {
    setFieldText(i, toQ(texts[i]));
    // The control is read back right after it is filled, since it may alter the text. A stored
    // comment of a, CR LF, b reads back as a, LF, b; both forms are kept for contactTexts().
    m_shown[i] = {texts[i], fieldText(i)};
  }
}

// Only a field whose text differs from what was shown is converted from the control. A comment
// stored with CR LF and left alone goes back with CR LF, and so does one that was edited and then
// restored.
ContactTexts ContactDialog::contactTexts() const {
  ContactTexts texts;
  for (std::size_t i = 0; i < kContactTextCount; ++i) {
    const QString text = fieldText(i);
    texts[i] = text == m_shown[i].shown ? m_shown[i].stored : fromQ(text);
  }
  return texts;
}

// Called for a change to any entry, and acts only when the general category loses its mark: the
// user is told, then the mark is put back.
void ContactDialog::toggleCategory(QListWidgetItem* item) {
  if (item->text() != QLatin1String(kGeneralCategoryName) || item->checkState() == Qt::Checked) return;
  showMessage(kGeneralMessage);
  const QSignalBlocker quiet(m_categoryList);
  item->setCheckState(Qt::Checked);
}

void ContactDialog::saveContact() {
  // As the send checks it, when the user changed it: a stored text (a CSV
  // import stores any) may be saved again unchanged.
  constexpr std::size_t kEmail = index(ContactField::Email);
  const QString email = fieldText(kEmail);
  // For a new contact the shown text is empty, so an address left blank is not checked either. A
  // refused address leaves the window open with the focus in the field, and nothing is stored.
  if (email != m_shown[kEmail].shown) {
    if (const std::optional<std::string> refused = messaging::firstRefusedAddress(fromQ(email))) {
      m_inputHintLabel->setText(tr("\"%1\" is not an email address").arg(toQ(*refused)));
      m_edits[kEmail]->setFocus();
      return;
    }
  }
  // A throw from the store skips accept(), so the window stays open with the user's input. When
  // the old contact was not found, the user is told, but the window still closes and saved() is
  // still emitted.
  if (!m_store.saveContact(m_mode, m_contactId, contactTexts(), checkedCategories()).oldFound)
    showMessage(kContactNotFoundMessage);
  accept();
  emit saved();
}

void ContactDialog::closeWindow() { reject(); }

void ContactDialog::reject() {
  // Doing nothing keeps the window open: QDialog ignores a title-bar close when the dialog is
  // still visible after reject().
  if (mayDiscardChanges(*this, m_preparedState)) QDialog::reject();
}

bool ContactDialog::showContact(std::int32_t contactId) {
  const std::optional<Contact> contact = m_store.contactById(contactId);
  if (!contact) {
    showMessage(kContactNotFoundMessage);
    return false;
  }
  showContactTexts(contact->texts());
  for (const Category& category : contact->categories()) checkCategory(category.name());
  return true;
}

}  // namespace tolvane
