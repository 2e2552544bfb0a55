#include "gui/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "build_settings.h"
#include "common/input_checks.h"
#include "common/password_rules.h"
#include "common/secure.h"
#include "common/text_join.h"
#include "common/user_interface.h"
#include "gui/address_book_sync_group.h"
#include "gui/field_guard.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"
#include "gui/widget_helpers.h"
#include "settings/settings_store.h"

namespace tolvane {
namespace {

// A pasted text may hold line breaks, which a one-line setting cannot: the
// settings file keeps one line per key. Puts the text back without them and
// tells whether it did; the box then reports the clean text as a new change.
bool dropLineBreaks(QLineEdit& edit, const QString& value) {
  if (!value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r'))) return false;
  const QStringList lines = value.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
  edit.setText(lines.join(QLatin1Char(' ')));
  return true;
}

constexpr int kClientWidth = 502;
constexpr int kClientHeight = 512;

QLabel* makeLabel(const QString& text, const char* name, QWidget* buddy = nullptr) {
  auto* label = new QLabel(text);
  label->setObjectName(QString::fromLatin1(name));
  if (buddy != nullptr) label->setBuddy(buddy);
  return label;
}

// A label in the first column of `row` and its field in the second.
QLabel* addRow(QGridLayout* grid, int row, const QString& text, const char* labelName, QWidget* field,
               Qt::Alignment alignment = {}) {
  QLabel* label = makeLabel(text, labelName, field);
  grid->addWidget(label, row, 0);
  grid->addWidget(field, row, 1, alignment);
  return label;
}

QLineEdit* makeEdit(const char* name, bool password = false) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(name));
  if (password) edit->setEchoMode(QLineEdit::Password);
  return edit;
}

QSpinBox* makeSpin(const char* name, int low, int high, int value) {
  auto* spin = new QSpinBox;
  spin->setObjectName(QString::fromLatin1(name));
  spin->setRange(low, high);
  spin->setValue(value);
  // As wide as its largest value, however large the user's font.
  spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return spin;
}

QPushButton* makeButton(const QString& caption, const char* name, QStyle::StandardPixmap icon, QStyle* style) {
  auto* button = new QPushButton(style->standardIcon(icon), caption);
  button->setObjectName(QString::fromLatin1(name));
  // Enter in a text box must neither save nor re-key by surprise.
  button->setAutoDefault(false);
  return button;
}

// Typing into a box replaces a secret; the old text is wiped, not left behind.
void assignSecret(std::string& target, const QString& text) {
  std::string value = fromQ(text);
  wipe(target);
  target = std::move(value);
}

void assignSecret(SecretString& target, const QString& text) {
  std::string value = fromQ(text);
  target = value;
  wipe(value);
}

}  // namespace

SettingsDialog::SettingsDialog(Session& session, QWidget* parent) : QDialog(parent), m_session(session) {
  setObjectName(QStringLiteral("settingsDialog"));
  setWindowTitle(tr("Settings"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // Built top to bottom, left to right: the focus chain follows that order.
  // The groups scroll where the screen is too small for them (large fonts, a
  // scaled screen); Save and Cancel stay in view below them.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("settingsContent"));
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(buildPasswordGroup());
  auto* bottom = new QHBoxLayout;
  layout->addLayout(bottom, 1);
  bottom->addWidget(buildEmailGroup(), 1);
  auto* right = new QVBoxLayout;
  bottom->addLayout(right, 1);
  right->addWidget(buildSmsGroup());
  right->addWidget(buildMaxThreadsRow());
  right->addWidget(buildPaceRow());
  right->addStretch(1);
  layout->addWidget(buildLockingGroup());
  // Address book sync: a row of its own below the accounts, the window taller by it.
  m_addressBookSyncGroup = new AddressBookSyncGroup(m_session);
  layout->addWidget(m_addressBookSyncGroup);
  m_encryptedFields.push_back({EncryptedSetting::CardDavPassword, m_addressBookSyncGroup->passwordEdit(),
                               m_addressBookSyncGroup->passwordLabel(), m_addressBookSyncGroup});

  m_saveButton = makeButton(tr("&Save"), "saveButton", QStyle::SP_DialogSaveButton, style());
  m_cancelButton = makeButton(tr("&Cancel"), "cancelButton", QStyle::SP_DialogCancelButton, style());
  m_saveButton->setDefault(true);
  for (QLineEdit* edit : {m_oldPasswordEdit, m_newPasswordEdit, m_confirmPasswordEdit}) edit->installEventFilter(this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_saveButton);
  buttons->addStretch(1);
  buttons->addWidget(m_cancelButton);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("settingsScrollArea"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(scroll, 1);
  outer->addLayout(buttons);

  connect(m_saveButton, &QPushButton::clicked, this, [this] { runGuarded([this] { save(); }); });
  connect(m_cancelButton, &QPushButton::clicked, this, &SettingsDialog::cancel);
  connect(m_changePasswordButton, &QPushButton::clicked, this, [this] { runGuarded([this] { changePassword(); }); });
  connectLiveValues();

  initialise();
  showCurrentSettings();
  m_settingsContent = content;
  m_scrollArea = scroll;
}

void SettingsDialog::fitToScreen() {
  // Scrolled, the groups keep the room they need instead of being squeezed to
  // the view: measured as shown, with the style's and the user's fonts applied.
  for (QWidget* child : m_settingsContent->findChildren<QWidget*>()) child->ensurePolished();
  m_settingsContent->layout()->activate();
  QSize needed = m_settingsContent->sizeHint().expandedTo(m_settingsContent->minimumSizeHint());
  // Wrapped texts make the height depend on the width: asked at the width it gets.
  if (m_settingsContent->hasHeightForWidth()) {
    needed.setHeight(std::max(needed.height(), m_settingsContent->heightForWidth(needed.width())));
  }
  m_settingsContent->setMinimumSize(needed);
  // The designed size, the window taller by the sync row, and larger where
  // the user's fonts need more room for the texts; but never larger than the
  // screen, where the groups scroll instead.
  const QSize designed(kClientWidth, kClientHeight + m_addressBookSyncGroup->sizeHint().height() +
                                         m_settingsContent->layout()->spacing());
  // The scroll area's own size hint is capped, so the window's is counted here.
  const QMargins margins = layout()->contentsMargins();
  const QSize buttons = layout()->itemAt(1)->sizeHint();
  const QSize whole(needed.width() + margins.left() + margins.right(),
                    needed.height() + layout()->spacing() + buttons.height() + margins.top() + margins.bottom());
  QSize size = designed.expandedTo(whole);
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    setFixedSize(size);
    return;
  }
  // Room for the window's frame and title bar, which are not part of its size.
  const QSize available = screen->availableGeometry().size() - QSize(16, 48);
  if (size.height() > available.height()) {
    size.rwidth() += m_scrollArea->verticalScrollBar()->sizeHint().width();
  }
  setFixedSize(size.boundedTo(available));
}

QGroupBox* SettingsDialog::buildPasswordGroup() {
  auto* group = new QGroupBox(tr("Change program password"));
  group->setObjectName(QStringLiteral("changePasswordGroup"));

  m_oldPasswordEdit = makeEdit("oldPasswordEdit", true);
  m_newPasswordEdit = makeEdit("newPasswordEdit", true);
  m_confirmPasswordEdit = makeEdit("confirmPasswordEdit", true);
  m_changePasswordButton = makeButton(tr("C&hange"), "changePasswordButton", QStyle::SP_DialogApplyButton, style());

  auto* defaultAnswer = makeLabel(toQ(std::string(build::DefaultProgramPassword)), "defaultPasswordAnswerLabel");
  QFont bold = defaultAnswer->font();
  bold.setBold(true);
  defaultAnswer->setFont(bold);
  auto* defaultHelp = new QHBoxLayout;
  defaultHelp->setSpacing(0);
  m_defaultPasswordHelpLabel = makeLabel(tr("Default password : "), "defaultPasswordHelpLabel");
  m_defaultPasswordAnswerLabel = defaultAnswer;
  defaultHelp->addWidget(m_defaultPasswordHelpLabel);
  defaultHelp->addWidget(defaultAnswer);
  defaultHelp->addStretch(1);

  m_passwordInfoLabel = makeLabel(QString(), "passwordInfoLabel");
  // With a wide system font a line would be cut off at the fixed window width; wrap it instead.
  m_passwordInfoLabel->setWordWrap(true);
  QPalette warning = m_passwordInfoLabel->palette();
  warning.setColor(QPalette::WindowText, Qt::red);
  m_passwordInfoLabel->setPalette(warning);

  auto* grid = new QGridLayout(group);
  addRow(grid, 0, tr("Old password : "), "oldPasswordLabel", m_oldPasswordEdit);
  grid->addLayout(defaultHelp, 0, 2);
  addRow(grid, 1, tr("New password : "), "newPasswordLabel", m_newPasswordEdit);
  m_newPasswordHintLabel = makeNewPasswordHintLabel(m_newPasswordEdit);
  grid->addWidget(m_newPasswordHintLabel, 1, 2);
  addRow(grid, 2, tr("Confirm new password :"), "confirmPasswordLabel", m_confirmPasswordEdit);
  grid->addWidget(m_changePasswordButton, 2, 2, Qt::AlignLeft);
  grid->addWidget(m_passwordInfoLabel, 3, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  return group;
}

QGroupBox* SettingsDialog::buildEmailGroup() {
  m_emailGroup = new QGroupBox(tr("Email"));
  m_emailGroup->setObjectName(QStringLiteral("emailGroup"));

  m_senderNameEdit = makeEdit("senderNameEdit");
  m_senderEmailEdit = makeEdit("senderEmailEdit");
  m_emailUsernameEdit = makeEdit("emailUsernameEdit");
  m_emailPasswordEdit = makeEdit("emailPasswordEdit", true);
  m_smtpHostEdit = makeEdit("smtpHostEdit");
  m_useAuthenticationCheck = new QCheckBox(tr("Use authentication"));
  m_useAuthenticationCheck->setObjectName(QStringLiteral("useAuthenticationCheck"));
  // In the order of SmtpSecurity's values.
  m_smtpSecurityCombo = new QComboBox;
  m_smtpSecurityCombo->setObjectName(QStringLiteral("smtpSecurityCombo"));
  m_smtpSecurityCombo->addItems({tr("None"), tr("STARTTLS"), tr("SSL/TLS (port 465)")});
  m_smtpPortSpin = makeSpin("smtpPortSpin", 1, 9999, 25);

  auto* grid = new QGridLayout(m_emailGroup);
  addRow(grid, 0, tr("Your name"), "senderNameLabel", m_senderNameEdit);
  addRow(grid, 1, tr("Your email"), "senderEmailLabel", m_senderEmailEdit);
  QLabel* username = addRow(grid, 2, tr("Username"), "emailUsernameLabel", m_emailUsernameEdit);
  QLabel* password = addRow(grid, 3, tr("Password"), "emailPasswordLabel", m_emailPasswordEdit);
  // The server name is long: label and box take a line each.
  grid->addWidget(makeLabel(tr("Outgoing Mail Server (SMTP) "), "smtpHostLabel", m_smtpHostEdit), 4, 0, 1, 2);
  grid->addWidget(m_smtpHostEdit, 5, 0, 1, 2);
  grid->addWidget(m_useAuthenticationCheck, 6, 0, 1, 2);
  addRow(grid, 7, tr("Connection security"), "smtpSecurityLabel", m_smtpSecurityCombo, Qt::AlignLeft);
  addRow(grid, 8, tr("Port"), "smtpPortLabel", m_smtpPortSpin, Qt::AlignLeft);
  grid->setRowStretch(9, 1);

  m_encryptedFields.push_back({EncryptedSetting::SmtpUserName, m_emailUsernameEdit, username, m_emailGroup});
  m_encryptedFields.push_back({EncryptedSetting::SmtpPassword, m_emailPasswordEdit, password, m_emailGroup});
  return m_emailGroup;
}

QGroupBox* SettingsDialog::buildSmsGroup() {
  m_smsGroup = new QGroupBox(tr("SMS (Betamax)"));
  m_smsGroup->setObjectName(QStringLiteral("smsGroup"));

  m_smsSenderTelephoneEdit = makeEdit("smsSenderTelephoneEdit");
  m_smsProviderEdit = makeEdit("smsProviderEdit");
  // Every settings load replaces the box's text, so the provider the program
  // works with by default is offered where the user sees it.
  m_smsProviderEdit->setPlaceholderText(toQ(std::string(build::DefaultSmsProvider)));
  m_smsUsernameEdit = makeEdit("smsUsernameEdit");
  m_smsPasswordEdit = makeEdit("smsPasswordEdit", true);
  m_smsCostSpin = new QDoubleSpinBox;
  m_smsCostSpin->setObjectName(QStringLiteral("smsCostSpin"));
  m_smsCostSpin->setDecimals(3);
  m_smsCostSpin->setRange(0.0, 1.0);
  m_smsCostSpin->setSingleStep(0.001);
  m_smsCostSpin->setValue(0.056);
  m_smsCostSpin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

  auto* grid = new QGridLayout(m_smsGroup);
  addRow(grid, 0, tr("Your telephone"), "smsSenderTelephoneLabel", m_smsSenderTelephoneEdit);
  addRow(grid, 1, tr("Provider"), "smsProviderLabel", m_smsProviderEdit);
  QLabel* username = addRow(grid, 2, tr("Username"), "smsUsernameLabel", m_smsUsernameEdit);
  QLabel* password = addRow(grid, 3, tr("Password"), "smsPasswordLabel", m_smsPasswordEdit);
  addRow(grid, 4, tr("SMS cost"), "smsCostLabel", m_smsCostSpin, Qt::AlignLeft);
  // Why a key was not taken in the telephone box, in place of a message box
  // that would swallow the next keys.
  m_smsSenderTelephoneHint = newInputHintLabel(QStringLiteral("smsSenderTelephoneHint"));
  grid->addWidget(m_smsSenderTelephoneHint, 5, 0, 1, 2);
  new FieldGuard(FieldCheck::Phone, toQ(kCellphoneFieldMessage), m_smsSenderTelephoneEdit, m_smsSenderTelephoneHint);

  m_encryptedFields.push_back({EncryptedSetting::SmsUserName, m_smsUsernameEdit, username, m_smsGroup});
  m_encryptedFields.push_back({EncryptedSetting::SmsPassword, m_smsPasswordEdit, password, m_smsGroup});
  return m_smsGroup;
}

QWidget* SettingsDialog::buildMaxThreadsRow() {
  auto* row = new QWidget;
  m_maxThreadsSpin = makeSpin("maxThreadsSpin", 1, 8, 2);
  auto* layout = new QHBoxLayout(row);
  layout->addWidget(makeLabel(tr("Max threads"), "maxThreadsLabel", m_maxThreadsSpin));
  layout->addWidget(m_maxThreadsSpin);
  layout->addStretch(1);
  return row;
}

// Pace of bulk sends: providers refuse or block senders that go faster.
QWidget* SettingsDialog::buildPaceRow() {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("paceRow"));
  m_messagesPerMinuteSpin = makeSpin("messagesPerMinuteSpin", 0, kMaxMessagesPerMinute, 0);
  m_messagesPerMinuteSpin->setSpecialValueText(tr("no limit"));
  m_messagesPerMinuteSpin->setToolTip(tr("At most this many messages a minute in a bulk send; 0 for no limit"));
  auto* layout = new QHBoxLayout(row);
  layout->setSpacing(4);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(makeLabel(tr("At most"), "messagesPerMinuteLabel", m_messagesPerMinuteSpin));
  layout->addWidget(m_messagesPerMinuteSpin);
  layout->addWidget(makeLabel(tr("messages a minute"), "messagesPerMinuteUnitLabel"));
  layout->addStretch(1);
  connect(m_messagesPerMinuteSpin, &QSpinBox::valueChanged, this,
          [this](int value) { m_session.settings().messagesPerMinute = value; });
  return row;
}

void SettingsDialog::showPace() {
  const QSignalBlocker blocker(m_messagesPerMinuteSpin);
  m_messagesPerMinuteSpin->setValue(m_session.settings().messagesPerMinute);
}

QGroupBox* SettingsDialog::buildLockingGroup() {
  m_lockingGroup = new QGroupBox(tr("Locking"));
  m_lockingGroup->setObjectName(QStringLiteral("lockingGroup"));
  m_lockOnScreenLockCheck = new QCheckBox(tr("Lock when the screen locks or the computer sleeps"));
  m_lockOnScreenLockCheck->setObjectName(QStringLiteral("lockOnScreenLockCheck"));
  m_lockAfterCheck = new QCheckBox(tr("Lock after"));
  m_lockAfterCheck->setObjectName(QStringLiteral("lockAfterCheck"));
  m_lockAfterMinutesSpin = makeSpin("lockAfterMinutesSpin", 1, kMaxLockAfterMinutes, 10);
  m_lockAfterMinutesSpin->setSuffix(tr(" min"));
  m_lockAfterMinutesSpin->setToolTip(tr("Lock after this many minutes without use"));
  auto* layout = new QHBoxLayout(m_lockingGroup);
  layout->addWidget(m_lockOnScreenLockCheck);
  layout->addStretch(1);
  layout->addWidget(m_lockAfterCheck);
  layout->addWidget(m_lockAfterMinutesSpin);
  return m_lockingGroup;
}

void SettingsDialog::connectLiveValues() {
  auto text = [this](QLineEdit* edit, std::string Settings::*field) {
    connect(edit, &QLineEdit::textChanged, this, [this, edit, field](const QString& value) {
      if (!dropLineBreaks(*edit, value)) m_session.settings().*field = fromQ(value);
    });
  };
  auto secret = [this](QLineEdit* edit, auto Settings::*field) {
    connect(edit, &QLineEdit::textChanged, this, [this, edit, field](const QString& value) {
      if (!dropLineBreaks(*edit, value)) assignSecret(m_session.settings().*field, value);
    });
  };
  text(m_senderNameEdit, &Settings::senderName);
  text(m_senderEmailEdit, &Settings::senderEmail);
  secret(m_emailUsernameEdit, &Settings::smtpUserName);
  secret(m_emailPasswordEdit, &Settings::smtpPassword);
  text(m_smtpHostEdit, &Settings::smtpHost);
  text(m_smsProviderEdit, &Settings::smsProvider);
  secret(m_smsUsernameEdit, &Settings::smsUserName);
  secret(m_smsPasswordEdit, &Settings::smsPassword);
  text(m_smsSenderTelephoneEdit, &Settings::smsSenderTelephone);

  connect(m_useAuthenticationCheck, &QCheckBox::toggled, this,
          [this](bool on) { m_session.settings().useAuthentication = on; });
  connect(m_smtpSecurityCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
    const auto security = static_cast<SmtpSecurity>(index);
    m_session.settings().smtpSecurity = security;
    // The usual port of the choice, unless the user has set another.
    const int port = m_smtpPortSpin->value();
    if (security == SmtpSecurity::Tls && (port == 25 || port == 587)) m_smtpPortSpin->setValue(465);
    if (security != SmtpSecurity::Tls && port == 465)
      m_smtpPortSpin->setValue(security == SmtpSecurity::None ? 25 : 587);
  });
  connect(m_smtpPortSpin, &QSpinBox::valueChanged, this, [this](int value) { m_session.settings().smtpPort = value; });
  connect(m_maxThreadsSpin, &QSpinBox::valueChanged, this,
          [this](int value) { m_session.settings().maxThreads = value; });
  connect(m_smsCostSpin, &QDoubleSpinBox::valueChanged, this,
          [this](double value) { m_session.settings().smsCost = value; });
  // Locking: the minutes count only while their box is checked.
  connect(m_lockOnScreenLockCheck, &QCheckBox::toggled, this,
          [this](bool on) { m_session.settings().lockOnScreenLock = on; });
  const auto lockAfter = [this] {
    m_lockAfterMinutesSpin->setEnabled(m_lockAfterCheck->isChecked());
    m_session.settings().lockAfterMinutes = m_lockAfterCheck->isChecked() ? m_lockAfterMinutesSpin->value() : 0;
  };
  connect(m_lockAfterCheck, &QCheckBox::toggled, this, lockAfter);
  connect(m_lockAfterMinutesSpin, &QSpinBox::valueChanged, this, lockAfter);
}

void SettingsDialog::showCurrentSettings() {
  const Settings& s = m_session.settings();
  {
    // Showing a value must not write it back: a cost of more than three
    // decimals stays as loaded until the user edits it.
    const QSignalBlocker blockers[] = {
        QSignalBlocker(m_senderNameEdit),        QSignalBlocker(m_senderEmailEdit),
        QSignalBlocker(m_emailUsernameEdit),     QSignalBlocker(m_emailPasswordEdit),
        QSignalBlocker(m_smtpHostEdit),          QSignalBlocker(m_useAuthenticationCheck),
        QSignalBlocker(m_smtpPortSpin),          QSignalBlocker(m_smsProviderEdit),
        QSignalBlocker(m_smsUsernameEdit),       QSignalBlocker(m_smsPasswordEdit),
        QSignalBlocker(m_smsCostSpin),           QSignalBlocker(m_maxThreadsSpin),
        QSignalBlocker(m_lockOnScreenLockCheck), QSignalBlocker(m_lockAfterCheck),
        QSignalBlocker(m_lockAfterMinutesSpin),  QSignalBlocker(m_smtpSecurityCombo),
    };
    m_senderNameEdit->setText(toQ(s.senderName));
    m_senderEmailEdit->setText(toQ(s.senderEmail));
    m_emailUsernameEdit->setText(toQ(s.smtpUserName));
    m_emailPasswordEdit->setText(toQ(s.smtpPassword));
    m_smtpHostEdit->setText(toQ(s.smtpHost));
    m_useAuthenticationCheck->setChecked(s.useAuthentication);
    m_smtpSecurityCombo->setCurrentIndex(static_cast<int>(s.smtpSecurity));
    m_smtpPortSpin->setValue(s.smtpPort);
    m_smsProviderEdit->setText(toQ(s.smsProvider));
    m_smsUsernameEdit->setText(toQ(s.smsUserName));
    m_smsPasswordEdit->setText(toQ(s.smsPassword));
    m_smsCostSpin->setValue(s.smsCost);
    m_maxThreadsSpin->setValue(s.maxThreads);
    m_lockOnScreenLockCheck->setChecked(s.lockOnScreenLock);
    m_lockAfterCheck->setChecked(s.lockAfterMinutes > 0);
    if (s.lockAfterMinutes > 0) m_lockAfterMinutesSpin->setValue(s.lockAfterMinutes);
    m_lockAfterMinutesSpin->setEnabled(s.lockAfterMinutes > 0);
  }
  // Outside the blockers, so that the telephone's guard learns the text it
  // starts from; a stored number it refuses is shown as it is, with the reason.
  const std::string& telephone = m_session.settings().smsSenderTelephone;
  m_smsSenderTelephoneEdit->setText(toQ(telephone));
  m_smsSenderTelephoneHint->setText(isPhoneNumber(telephone) ? QString() : toQ(kCellphoneFieldMessage));
  m_addressBookSyncGroup->showCurrentSettings();  // Address book sync
  showPace();
  showPasswordAtRest();
}

// The default password is told, filled in and advised against only while it
// is the one in force: a user who chose their own types it.
void SettingsDialog::showPasswordAtRest() {
  const bool inForce = m_session.programPassword() == build::DefaultProgramPassword;
  m_oldPasswordEdit->setText(inForce ? toQ(std::string(build::DefaultProgramPassword)) : QString());
  m_newPasswordEdit->clear();
  m_confirmPasswordEdit->clear();
  m_defaultPasswordHelpLabel->setVisible(inForce);
  m_defaultPasswordAnswerLabel->setVisible(inForce);
  m_passwordInfoLabel->setVisible(inForce);
}

void SettingsDialog::showEvent(QShowEvent* event) {
  showCurrentSettings();
  fitToScreen();
  placeInMiddleOfDesktop();
  QDialog::showEvent(event);
  m_shownState = editableState(*this);
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      m_changePasswordButton->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void SettingsDialog::reject() {
  if (editableState(*this) != m_shownState) {
    if (!ui().askYesNo(fromQ(windowTitle()), fromQ(tr("Discard your changes?")))) return;
    runGuarded([this] { m_session.loadSettings(m_session.programPassword()); });
  }
  QDialog::reject();
}

void SettingsDialog::placeInMiddleOfDesktop() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void SettingsDialog::initialise() {
  m_passwordInfoLabel->setText(
      tr("It is highly recommended that you change the default password with a NEW one.\r\n"
         "Tolvane DOESN'T store any program password, so recovery is impossible."));
}

void SettingsDialog::save() {
  try {
    m_session.saveSettings(m_session.programPassword());
  } catch (const SettingsValueTooLong& tooLong) {
    refuseTooLongValue(tooLong);
    return;
  } catch (const SettingsFileError& error) {
    // The edited values stay live for another try, so the window closes either way.
    ui().showMessage(MessageKind::Error, error.what());
  }
  accept();
}

void SettingsDialog::refuseTooLongValue(const SettingsValueTooLong& tooLong) {
  for (const auto& field : m_encryptedFields) {
    if (tooLong.setting() != field.setting) continue;
    // Composed as a QString: GCC 12 at -O3 sees a false overlap in a literal
    // prepended to a temporary std::string and fails the build on -Wrestrict.
    showMessage(fromQ(tr("\"%1\" in the \"%2\" group is too long: at most 189 bytes can be stored. "
                         "Nothing was saved.")
                          .arg(field.label->text(), field.group->title())));
    field.edit->setFocus();
    field.edit->selectAll();
    return;
  }
  showMessage(fromQ(tr("The setting %1 is too long: at most 189 bytes can be stored. Nothing was saved.")
                        .arg(QString::fromStdString(tooLong.what()))));
}

void SettingsDialog::cancel() { reject(); }

void SettingsDialog::changePassword() {
  std::string oldPassword = fromQ(m_oldPasswordEdit->text());
  std::string newPassword = fromQ(m_newPasswordEdit->text());
  std::string confirmed = fromQ(m_confirmPasswordEdit->text());
  const WipeOnExit wipeOld(oldPassword), wipeNew(newPassword), wipeConfirmed(confirmed);

  bool oldFits = false;
  try {
    oldFits = m_session.checkProgramPassword(oldPassword);
  } catch (const SettingsFileError& error) {
    ui().showMessage(MessageKind::Error, error.what());
  }
  const PasswordChangeProblem problem = checkPasswordChange(oldFits, newPassword, confirmed);
  if (problem == PasswordChangeProblem::TooShort) {
    // The reason is already shown beside the box.
    m_newPasswordEdit->setFocus();
    m_newPasswordEdit->selectAll();
    return;
  }
  if (problem != PasswordChangeProblem::None) {
    showMessage(passwordChangeMessage(problem));
    // The next try replaces the wrong text instead of being appended to it.
    if (problem == PasswordChangeProblem::WrongOldPassword) {
      m_oldPasswordEdit->setFocus();
      m_oldPasswordEdit->selectAll();
    }
    return;
  }
  if (!changeProgramPasswordTelling(m_session, oldPassword, newPassword)) return;
  // The change is made: the boxes at rest are no change left to discard,
  // while every other edit still is.
  const QStringList typed = editableState(*this);
  showPasswordAtRest();
  const QStringList atRest = editableState(*this);
  for (qsizetype i = 0; i < atRest.size() && i < m_shownState.size(); ++i) {
    if (typed[i] != atRest[i]) m_shownState[i] = atRest[i];
  }
  showMessage(fromQ(tr("Password changed!")));
}

bool changeProgramPasswordTelling(Session& session, const std::string& oldPassword, const std::string& newPassword) {
  try {
    session.changeProgramPassword(oldPassword, newPassword);
  } catch (const SettingsFileError& error) {
    // The file is still keyed to the old password, so that stays the one in force.
    ui().showMessage(MessageKind::Error, error.what());
    showMessage(fromQ(SettingsDialog::tr(
        "The password was not changed: the settings file could not be written. The old password is still valid.")));
    return false;
  }
  session.setProgramPassword(newPassword);
  return true;
}

}  // namespace tolvane
