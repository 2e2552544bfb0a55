/*
 * Shows the sync settings in a form and writes each edit straight into the session's settings, so
 * there is no separate step to store them. showCurrentSettings goes the other way, from the
 * settings to the fields, with the signals blocked. findAddressBooks asks the server with the
 * account the settings describe, then fills the box with one item for each book: the name as its
 * text, the path as its data. The stored address book is therefore either a path or a name typed
 * by hand.
 */
#include "gui/address_book_sync_group.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "common/secure.h"
#include "common/user_interface.h"
#include "gui/busy_cursor.h"
#include "gui/qt_ui.h"
#include "sync/address_book_sync.h"

namespace tolvane {
namespace {

// The edit belongs to the parent, and its object name lets it be found among the parent's
// children.
QLineEdit* makeEdit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

}  // namespace

AddressBookSyncGroup::AddressBookSyncGroup(Session& session, QWidget* parent)
    : QGroupBox(tr("Address book sync"), parent), m_session(session) {
  setObjectName(QStringLiteral("addressBookSyncGroup"));
  m_carddavUrlEdit = makeEdit("carddavUrlEdit", this);
  m_carddavUrlEdit->setPlaceholderText(tr("https://dav.example.org/"));
  m_carddavUserEdit = makeEdit("carddavUserEdit", this);
  m_carddavPasswordEdit = makeEdit("carddavPasswordEdit", this);
  m_carddavPasswordEdit->setEchoMode(QLineEdit::Password);
  m_carddavAddressBookCombo = new QComboBox(this);
  m_carddavAddressBookCombo->setObjectName(QStringLiteral("carddavAddressBookCombo"));
  m_carddavAddressBookCombo->setEditable(true);
  m_carddavAddressBookCombo->setAccessibleName(tr("Address book"));
  // The line edit inside an editable combo box is a widget of its own, so it needs the name as
  // well.
  m_carddavAddressBookCombo->lineEdit()->setAccessibleName(tr("Address book"));
  m_carddavAddressBookCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_findAddressBooksButton = new QPushButton(tr("Find"), this);
  m_findAddressBooksButton->setObjectName(QStringLiteral("findAddressBooksButton"));
  m_findAddressBooksButton->setToolTip(tr("List the address books on the server"));
  m_carddavSyncMinutesSpin = new QSpinBox(this);
  m_carddavSyncMinutesSpin->setObjectName(QStringLiteral("carddavSyncMinutesSpin"));
  m_carddavSyncMinutesSpin->setRange(0, 1440);
  // Shown in place of the minimum, 0, and without the suffix. With 0 the sync controller stops its
  // timer.
  m_carddavSyncMinutesSpin->setSpecialValueText(tr("only when asked and after unlock"));
  m_carddavSyncMinutesSpin->setSuffix(tr(" minutes"));

  auto* book = new QHBoxLayout;
  book->addWidget(m_carddavAddressBookCombo, 1);
  book->addWidget(m_findAddressBooksButton);
  auto* form = new QFormLayout(this);
  form->addRow(tr("Server"), m_carddavUrlEdit);
  form->addRow(tr("Username"), m_carddavUserEdit);
  // Made by hand because passwordLabel() hands it out. The rows given a plain text and a field get
  // their label and its buddy from the form layout.
  m_carddavPasswordLabel = new QLabel(tr("Password"), this);
  m_carddavPasswordLabel->setObjectName(QStringLiteral("carddavPasswordLabel"));
  m_carddavPasswordLabel->setBuddy(m_carddavPasswordEdit);
  form->addRow(m_carddavPasswordLabel, m_carddavPasswordEdit);
  form->addRow(tr("Address book"), book);
  form->addRow(tr("Sync every"), m_carddavSyncMinutesSpin);

  // The handlers below keep this reference, so the session's settings must remain the same object
  // for as long as this group lives.
  Settings& settings = m_session.settings();
  connect(m_carddavUrlEdit, &QLineEdit::textChanged, this,
          [&settings](const QString& value) { settings.carddavUrl = fromQ(value.trimmed()); });
  connect(m_carddavUserEdit, &QLineEdit::textChanged, this,
          [&settings](const QString& value) { settings.carddavUser = fromQ(value); });
  connect(m_carddavPasswordEdit, &QLineEdit::textChanged, this, [&settings](const QString& value) {
    // The wipe has to follow the assignment, as the setting is filled from this copy.
    std::string typed = fromQ(value);
    settings.carddavPassword = typed;
    wipe(typed);
  });
  connect(m_carddavAddressBookCombo, &QComboBox::currentTextChanged, this, [this, &settings](const QString& text) {
    // A listed book is stored by its path; a typed name is looked up at each sync.
    const int index = m_carddavAddressBookCombo->findText(text);
    // With "Friends" listed under /dav/friends/, picking or typing "Friends" stores /dav/friends/.
    // An unlisted " Work " stores "Work". A listed book without a path falls back to its text too.
    const QString path = index >= 0 ? m_carddavAddressBookCombo->itemData(index).toString() : QString();
    settings.carddavAddressBook = fromQ(path.isEmpty() ? text.trimmed() : path);
  });
  connect(m_carddavSyncMinutesSpin, &QSpinBox::valueChanged, this,
          [&settings](int value) { settings.carddavSyncMinutes = value; });
  connect(m_findAddressBooksButton, &QPushButton::clicked, this, &AddressBookSyncGroup::findAddressBooks);
}

void AddressBookSyncGroup::showCurrentSettings() {
  const Settings& s = m_session.settings();
  // Without the blockers the handlers would write back into the settings while the fields are
  // being filled. Clearing a filled box could then empty the stored address book before it is read
  // for setEditText. They last until the function returns.
  const QSignalBlocker blockers[] = {QSignalBlocker(m_carddavUrlEdit), QSignalBlocker(m_carddavUserEdit),
                                     QSignalBlocker(m_carddavPasswordEdit), QSignalBlocker(m_carddavAddressBookCombo),
                                     QSignalBlocker(m_carddavSyncMinutesSpin)};
  m_carddavUrlEdit->setText(toQ(s.carddavUrl));
  m_carddavUserEdit->setText(toQ(s.carddavUser));
  m_carddavPasswordEdit->setText(toQ(s.carddavPassword));
  m_carddavAddressBookCombo->clear();
  // Nothing is listed now, so the box shows the stored value as it is, which is the path when a
  // listed book was chosen.
  m_carddavAddressBookCombo->setEditText(toQ(s.carddavAddressBook));
  m_carddavSyncMinutesSpin->setValue(s.carddavSyncMinutes);
}

void AddressBookSyncGroup::findAddressBooks() {
  std::optional<CardDavAccount> account = carddavAccount(m_session.settings());
  if (!account) {
    showMessage(fromQ(tr("Type the server's address first.")));
    return;
  }
  std::vector<AddressBookInfo> books;
  try {
    // Declared inside the try block so that the cursor is restored before a message is shown,
    // whether the search fails or finds nothing.
    const BusyCursor busy;
    // Only this copy loses the chosen book; the settings keep it for the comparison further down.
    account->addressBook.clear();
    CardDavClient client(*account);
    books = client.discoverAddressBooks();
  } catch (const SyncError& error) {
    showMessage(fromQ(tr("The address books cannot be listed: %1").arg(toQ(error.what()))));
    return;
  }
  if (books.empty()) {
    showMessage(fromQ(tr("The server holds no address book for this user.")));
    return;
  }
  // This must be a copy taken before clear(): the box's change signal runs the handler, which
  // overwrites the setting.
  const std::string chosen = m_session.settings().carddavAddressBook;
  m_carddavAddressBookCombo->clear();
  // The first book is taken when none matches the earlier choice. A choice stored as a path or as
  // a typed name is recognised, and the last match wins.
  int current = 0;
  for (const AddressBookInfo& book : books) {
    const QString shown = book.displayName.empty() ? toQ(book.path) : toQ(book.displayName);
    m_carddavAddressBookCombo->addItem(shown, toQ(book.path));
    if (book.path == chosen || book.displayName == chosen) current = m_carddavAddressBookCombo->count() - 1;
  }
  m_carddavAddressBookCombo->setCurrentIndex(current);
  // Stored by index, so the setting does not depend on whether setCurrentIndex changed the text
  // and ran the handler. The index fits the list because the box was emptied and got one item per
  // book in the same order, and an empty list has returned above.
  m_session.settings().carddavAddressBook = books[static_cast<std::size_t>(current)].path;
}

}  // namespace tolvane
