/*
 * Builds the settings dialog, ties its account controls to CurrentSettings and handles its
 * buttons. The constructor makes the controls, connects them and then fills them, in that order.
 * From then on an edit travels from a control's change signal straight into CurrentSettings, while
 * filling the controls runs with those signals blocked. Save passes CurrentProgramPassword to
 * TAuxuliary::SaveSettings, and a value refused as too long is traced back to its box through
 * encryptedFields_. The three program password boxes stand apart from this flow and are read when
 * Change is pressed.
 */
#include "settings/settings_window.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "app/qt_ui.h"
#include "app/unforeseen_error.h"
#include "build_settings.h"
#include "common/secure.h"
#include "common/user_interface.h"
#include "editors/input_checks.h"
#include "settings/settings_store.h"

namespace tolvane {
namespace {

// A pasted text may hold line breaks, which a one-line setting cannot: the
// settings file keeps one line per key. Puts the text back without them and
// tells whether it did; the box then reports the clean text as a new change.
bool DropLineBreaks(QLineEdit& edit, const QString& value) {
  // Storing is left to the nested signal: setText on "a\r\nb" makes the box emit textChanged with
  // "a b", that inner call returns false and its caller stores the text, and the outer call then
  // returns true so that the raw text is not stored over it. A run of breaks becomes one space,
  // and breaks at either end vanish.
  if (!value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r'))) return false;
  const QStringList lines = value.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
  edit.setText(lines.join(QLatin1Char(' ')));
  return true;
}

// Size of the window's inside in pixels; setFixedSize does not count the title bar and borders.
constexpr int kClientWidth = 502;
constexpr int kClientHeight = 458;

// The label has no parent yet; it gets one, and with it an owner, when its layout is attached to a
// widget. The other Make helpers rely on the same.
QLabel* MakeLabel(const QString& text, const char* name, QWidget* buddy = nullptr) {
  auto* label = new QLabel(text);
  label->setObjectName(QString::fromLatin1(name));
  if (buddy != nullptr) label->setBuddy(buddy);
  return label;
}

// A label in the first column of `row` and its field in the second.
QLabel* AddRow(QGridLayout* grid, int row, const QString& text, const char* labelName, QWidget* field,
               Qt::Alignment alignment = {}) {
  QLabel* label = MakeLabel(text, labelName, field);
  grid->addWidget(label, row, 0);
  // With no alignment the field fills its cell. A box with a capped width needs Qt::AlignLeft, or
  // the layout would centre it in the cell.
  grid->addWidget(field, row, 1, alignment);
  return label;
}

QLineEdit* MakeEdit(const char* name, bool password = false) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(name));
  if (password) edit->setEchoMode(QLineEdit::Password);
  return edit;
}

QSpinBox* MakeSpin(const char* name, int low, int high, int value) {
  auto* spin = new QSpinBox;
  spin->setObjectName(QString::fromLatin1(name));
  // The range has to come before the value: a new QSpinBox spans 0 to 99 and setValue clamps to
  // whatever range is in force.
  spin->setRange(low, high);
  spin->setValue(value);
  spin->setMaximumWidth(90);
  return spin;
}

// The style is a parameter because a free function has no widget of its own to ask for the
// standard icons.
QPushButton* MakeButton(const QString& caption, const char* name, QStyle::StandardPixmap icon, QStyle* style) {
  auto* button = new QPushButton(style->standardIcon(icon), caption);
  button->setObjectName(QString::fromLatin1(name));
  // Enter in a text box must neither save nor re-key by surprise.
  button->setAutoDefault(false);
  return button;
}

// Typing into a box replaces a secret; the old text is wiped, not left behind.
void AssignSecret(std::string& target, const QString& text) {
  // The new value is complete before the old one is touched. Wiping must precede the move, since
  // the assignment may release the old buffer and its bytes would then be out of reach.
  std::string value = FromQ(text);
  Wipe(target);
  target = std::move(value);
}

}  // namespace

TFormSettings::TFormSettings(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormSettings"));
  setWindowTitle(QStringLiteral("Settings"));
  // CustomizeWindowHint switches off the default title bar buttons, so the window has just those
  // listed here; there is no maximise button, in keeping with the fixed size.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);

  // Built top to bottom, left to right: the focus chain follows that order.
  auto* layout = new QVBoxLayout(this);
  // The Build methods also create the member controls, so they must run before any connect below
  // uses those pointers.
  layout->addWidget(BuildPasswordGroup());
  auto* bottom = new QHBoxLayout;
  layout->addLayout(bottom, 1);
  bottom->addWidget(BuildEmailGroup(), 1);
  auto* right = new QVBoxLayout;
  bottom->addLayout(right, 1);
  right->addWidget(BuildSmsGroup());
  right->addWidget(BuildMaxThreadsRow());
  right->addStretch(1);

  BitBtnSave = MakeButton(QStringLiteral("Save"), "BitBtnSave", QStyle::SP_DialogSaveButton, style());
  BitBtnCancel = MakeButton(QStringLiteral("Cancel"), "BitBtnCancel", QStyle::SP_DialogCancelButton, style());
  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  buttons->addWidget(BitBtnSave);
  buttons->addStretch(1);
  buttons->addWidget(BitBtnCancel);

  connect(BitBtnSave, &QPushButton::clicked, this, [this] { RunHandler([this] { BitBtnSaveClick(); }); });
  connect(BitBtnCancel, &QPushButton::clicked, this, &TFormSettings::BitBtnCancelClick);
  connect(BitBtnChangeProgramPass, &QPushButton::clicked, this,
          [this] { RunHandler([this] { BitBtnChangeProgramPassClick(); }); });
  // Connected after the controls got their initial values, so that defaults such as port 25 do not
  // overwrite CurrentSettings, and before ShowCurrentSettings, whose telephone check may have to
  // clear a setting through these connections.
  ConnectLiveValues();

  FormCreate();
  ShowCurrentSettings();
}

// Makes the password boxes, the Change button and the notice label. None of the boxes is connected
// to CurrentSettings, so typing here changes nothing until BitBtnChangeProgramPassClick reads
// them.
QGroupBox* TFormSettings::BuildPasswordGroup() {
  auto* group = new QGroupBox(QStringLiteral("Change program password"));
  group->setObjectName(QStringLiteral("GroupBoxChangePassword"));

  EditOldProgramPass = MakeEdit("EditOldProgramPass", true);
  EditOldProgramPass->setText(ToQ(std::string(build::DefaultProgramPassword)));
  EditNewProgramPass = MakeEdit("EditNewProgramPass", true);
  EditNewProgramPassConfirm = MakeEdit("EditNewProgramPassConfirm", true);
  BitBtnChangeProgramPass =
      MakeButton(QStringLiteral("Change"), "BitBtnChangeProgramPass", QStyle::SP_DialogApplyButton, style());

  auto* defaultAnswer = MakeLabel(ToQ(std::string(build::DefaultProgramPassword)), "LabelSefaultpassAnswer");
  QFont bold = defaultAnswer->font();
  bold.setBold(true);
  defaultAnswer->setFont(bold);
  auto* defaultHelp = new QHBoxLayout;
  // Without spacing the plain and the bold label read as one line of text.
  defaultHelp->setSpacing(0);
  defaultHelp->addWidget(MakeLabel(QStringLiteral("Default passord : "), "LabelDefaultPassHelp"));
  defaultHelp->addWidget(defaultAnswer);
  defaultHelp->addStretch(1);

  LabelPassInfo = MakeLabel(QString(), "LabelPassInfo");
  // With a wide system font a line would be cut off at the fixed window width; wrap it instead.
  LabelPassInfo->setWordWrap(true);
  QPalette warning = LabelPassInfo->palette();
  warning.setColor(QPalette::WindowText, Qt::red);
  LabelPassInfo->setPalette(warning);

  auto* grid = new QGridLayout(group);
  AddRow(grid, 0, QStringLiteral("Old password : "), "LabelOldPass", EditOldProgramPass);
  grid->addLayout(defaultHelp, 0, 2);
  AddRow(grid, 1, QStringLiteral("New password : "), "LabelNewPass", EditNewProgramPass);
  AddRow(grid, 2, QStringLiteral("Confirm new password :"), "LabelConfirmNewPass", EditNewProgramPassConfirm);
  grid->addWidget(BitBtnChangeProgramPass, 2, 2, Qt::AlignLeft);
  // The notice spans all three columns, which gives the wrapped text the full width of the group.
  grid->addWidget(LabelPassInfo, 3, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  return group;
}

// Builds the email account controls and registers the two encrypted ones, so that
// RefuseTooLongValue can find them by key.
QGroupBox* TFormSettings::BuildEmailGroup() {
  GroupBoxEmail = new QGroupBox(QStringLiteral("Email"));
  GroupBoxEmail->setObjectName(QStringLiteral("GroupBoxEmail"));

  EditSenderName = MakeEdit("EditSenderName");
  EditSenderEmail = MakeEdit("EditSenderEmail");
  EditEmailUsername = MakeEdit("EditEmailUsername");
  EditEmailPassword = MakeEdit("EditEmailPassword", true);
  EditEmailSMTP = MakeEdit("EditEmailSMTP");
  CheckBoxUseAuthentication = new QCheckBox(QStringLiteral("Use authentication (SSL/TLS)"));
  CheckBoxUseAuthentication->setObjectName(QStringLiteral("CheckBoxUseAuthentication"));
  SpinEditEmailPort = MakeSpin("SpinEditEmailPort", 1, 9999, 25);

  auto* grid = new QGridLayout(GroupBoxEmail);
  AddRow(grid, 0, QStringLiteral("Your name"), "LabelSenderName", EditSenderName);
  AddRow(grid, 1, QStringLiteral("Your email"), "LabelSenderEmail", EditSenderEmail);
  QLabel* username = AddRow(grid, 2, QStringLiteral("Username"), "LabelEmailUsername", EditEmailUsername);
  QLabel* password = AddRow(grid, 3, QStringLiteral("Password"), "LabelEmailPassword", EditEmailPassword);
  // The server name is long: label and box take a line each.
  grid->addWidget(MakeLabel(QStringLiteral("Outgoing Mail Server (SMTP) "), "LabelEmailSMTP", EditEmailSMTP), 4, 0, 1,
                  2);
  grid->addWidget(EditEmailSMTP, 5, 0, 1, 2);
  grid->addWidget(CheckBoxUseAuthentication, 6, 0, 1, 2);
  AddRow(grid, 7, QStringLiteral("Port"), "LabelEmailPort", SpinEditEmailPort, Qt::AlignLeft);
  // Row 8 is empty and takes the spare height, which keeps the rows above packed together.
  grid->setRowStretch(8, 1);

  // The key must match the text that SettingsValueTooLong carries, or a refused value gets the
  // general message instead of its box being selected.
  encryptedFields_.push_back({"EmailUsername", EditEmailUsername, username, GroupBoxEmail});
  encryptedFields_.push_back({"EmailPassword", EditEmailPassword, password, GroupBoxEmail});
  return GroupBoxEmail;
}

// Builds the SMS account controls and, like the email group, registers its user name and password
// for RefuseTooLongValue.
QGroupBox* TFormSettings::BuildSmsGroup() {
  GroupBoxSms = new QGroupBox(QStringLiteral("SMS (Betamax)"));
  GroupBoxSms->setObjectName(QStringLiteral("GroupBoxSms"));

  EditBetamaxSenderTelephone = MakeEdit("EditBetamaxSenderTelephone");
  EditBetamaxProvider = MakeEdit("EditBetamaxProvider");
  EditBetamaxUsername = MakeEdit("EditBetamaxUsername");
  EditBetamaxPassword = MakeEdit("EditBetamaxPassword", true);
  FloatSpinEditBetamaxSmsCost = new QDoubleSpinBox;
  FloatSpinEditBetamaxSmsCost->setObjectName(QStringLiteral("FloatSpinEditBetamaxSmsCost"));
  // Costs read and write with "." whatever the user's locale, like the settings file.
  FloatSpinEditBetamaxSmsCost->setLocale(QLocale::c());
  // Precision comes first: a QDoubleSpinBox starts with two decimals and rounds what it is given,
  // so 0.056 would become 0.06 and a step of 0.001 would be lost.
  FloatSpinEditBetamaxSmsCost->setDecimals(3);
  FloatSpinEditBetamaxSmsCost->setRange(0.0, 1.0);
  FloatSpinEditBetamaxSmsCost->setSingleStep(0.001);
  FloatSpinEditBetamaxSmsCost->setValue(0.056);
  FloatSpinEditBetamaxSmsCost->setMaximumWidth(90);

  auto* grid = new QGridLayout(GroupBoxSms);
  AddRow(grid, 0, QStringLiteral("Your telephone"), "LabelBetamaxSenderTelephone", EditBetamaxSenderTelephone);
  AddRow(grid, 1, QStringLiteral("Provider"), "LabelBetamaxProvider", EditBetamaxProvider);
  QLabel* username = AddRow(grid, 2, QStringLiteral("Username"), "LabelBetamaxUsername", EditBetamaxUsername);
  QLabel* password = AddRow(grid, 3, QStringLiteral("Password"), "LabelBetamaxPassword", EditBetamaxPassword);
  AddRow(grid, 4, QStringLiteral("SMS cost"), "LabelBetamaxSmsCost", FloatSpinEditBetamaxSmsCost, Qt::AlignLeft);

  encryptedFields_.push_back({"BetamaxUsername", EditBetamaxUsername, username, GroupBoxSms});
  encryptedFields_.push_back({"BetamaxPassword", EditBetamaxPassword, password, GroupBoxSms});
  return GroupBoxSms;
}

// A plain widget holds the label and the box, so the constructor can place the row like one of the
// groups.
QWidget* TFormSettings::BuildMaxThreadsRow() {
  auto* row = new QWidget;
  SpinEditMaxThreads = MakeSpin("SpinEditMaxThreads", 1, 8, 2);
  auto* layout = new QHBoxLayout(row);
  layout->addWidget(MakeLabel(QStringLiteral("Max threads"), "LabelMaxThreads", SpinEditMaxThreads));
  layout->addWidget(SpinEditMaxThreads);
  layout->addStretch(1);
  return row;
}

// Each helper takes a box and a pointer to the TSettings member it feeds. The inner lambdas
// capture both by value because they outlive this call, and `this` as the context ends the
// connections with the window.
void TFormSettings::ConnectLiveValues() {
  auto text = [this](QLineEdit* edit, std::string TSettings::*field) {
    connect(edit, &QLineEdit::textChanged, this, [edit, field](const QString& value) {
      if (!DropLineBreaks(*edit, value)) CurrentSettings.*field = FromQ(value);
    });
  };
  // Same path as `text`, except that the previous value is wiped before it is replaced. User names
  // go this way as well as passwords.
  auto secret = [this](QLineEdit* edit, std::string TSettings::*field) {
    connect(edit, &QLineEdit::textChanged, this, [edit, field](const QString& value) {
      if (!DropLineBreaks(*edit, value)) AssignSecret(CurrentSettings.*field, value);
    });
  };
  text(EditSenderName, &TSettings::EmailSenderName);
  text(EditSenderEmail, &TSettings::EmailSenderEmail);
  secret(EditEmailUsername, &TSettings::EmailUsername);
  secret(EditEmailPassword, &TSettings::EmailPassword);
  text(EditEmailSMTP, &TSettings::EmailSMTP);
  text(EditBetamaxProvider, &TSettings::BetamaxProvider);
  secret(EditBetamaxUsername, &TSettings::BetamaxUsername);
  secret(EditBetamaxPassword, &TSettings::BetamaxPassword);
  // Must stay ahead of the next connect, since Qt runs slots in the order they were connected. For
  // a refused number the text is stored first, then the guard clears the box and the nested signal
  // stores the empty text over it.
  text(EditBetamaxSenderTelephone, &TSettings::BetamaxSenderTelephone);
  // The guard runs after the value is taken, so an emptied box leaves an empty setting.
  connect(EditBetamaxSenderTelephone, &QLineEdit::textChanged, this, &TFormSettings::EditBetamaxSenderTelephoneChange);

  connect(CheckBoxUseAuthentication, &QCheckBox::toggled, this,
          [](bool on) { CurrentSettings.EmailUseAuthentication = on; });
  connect(SpinEditEmailPort, &QSpinBox::valueChanged, this, [](int value) { CurrentSettings.EmailPort = value; });
  connect(SpinEditMaxThreads, &QSpinBox::valueChanged, this, [](int value) { CurrentSettings.MaxThreads = value; });
  connect(FloatSpinEditBetamaxSmsCost, &QDoubleSpinBox::valueChanged, this,
          [](double value) { CurrentSettings.BetamaxSMSCost = value; });
}

// The inner block ends before the telephone check on purpose: the blockers are gone by then, so a
// clear() made by the check reaches CurrentSettings as well as the box.
void TFormSettings::ShowCurrentSettings() {
  const TSettings& s = CurrentSettings;
  {
    // Showing a value must not write it back: a cost of more than three
    // decimals stays as loaded until the user edits it.
    const QSignalBlocker blockers[] = {
        QSignalBlocker(EditSenderName),      QSignalBlocker(EditSenderEmail),
        QSignalBlocker(EditEmailUsername),   QSignalBlocker(EditEmailPassword),
        QSignalBlocker(EditEmailSMTP),       QSignalBlocker(CheckBoxUseAuthentication),
        QSignalBlocker(SpinEditEmailPort),   QSignalBlocker(EditBetamaxSenderTelephone),
        QSignalBlocker(EditBetamaxProvider), QSignalBlocker(EditBetamaxUsername),
        QSignalBlocker(EditBetamaxPassword), QSignalBlocker(FloatSpinEditBetamaxSmsCost),
        QSignalBlocker(SpinEditMaxThreads),
    };
    EditSenderName->setText(ToQ(s.EmailSenderName));
    EditSenderEmail->setText(ToQ(s.EmailSenderEmail));
    EditEmailUsername->setText(ToQ(s.EmailUsername));
    EditEmailPassword->setText(ToQ(s.EmailPassword));
    EditEmailSMTP->setText(ToQ(s.EmailSMTP));
    CheckBoxUseAuthentication->setChecked(s.EmailUseAuthentication);
    // A spin box clamps to its range, and with signals blocked the clamped number stays on screen
    // only: a MaxThreads of 12 shows as 8 while CurrentSettings keeps 12.
    SpinEditEmailPort->setValue(s.EmailPort);
    EditBetamaxSenderTelephone->setText(ToQ(s.BetamaxSenderTelephone));
    EditBetamaxProvider->setText(ToQ(s.BetamaxProvider));
    EditBetamaxUsername->setText(ToQ(s.BetamaxUsername));
    EditBetamaxPassword->setText(ToQ(s.BetamaxPassword));
    FloatSpinEditBetamaxSmsCost->setValue(s.BetamaxSMSCost);
    SpinEditMaxThreads->setValue(s.MaxThreads);
  }
  // A stored sender telephone meets the same guard as a typed one.
  EditBetamaxSenderTelephoneChange(EditBetamaxSenderTelephone->text());
}

// Refilling the controls loses no account edits, because they are already in CurrentSettings when
// the window is shown again.
void TFormSettings::showEvent(QShowEvent* event) {
  ShowCurrentSettings();
  PlaceInMiddleOfDesktop();
  QDialog::showEvent(event);
}

void TFormSettings::PlaceInMiddleOfDesktop() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the window keeps the position it has.
  if (screen == nullptr) return;
  QRect frame = frameGeometry();
  // The available geometry leaves out task bars and the like. On an area of 1920 by 1040 at the
  // origin the centre is (959, 519), so a frame of 502 by 458 gets its top left corner at (709,
  // 291).
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

// Needs LabelPassInfo, so it runs after BuildPasswordGroup.
void TFormSettings::FormCreate() {
  LabelPassInfo->setText(
      QStringLiteral("It is highly recommended that you change the default password with a NEW one.\r\n"
                     "Tolvane DOESN'T store any program password, so recovery is impossible."));
}

void TFormSettings::BitBtnSaveClick() {
  try {
    // A failed write has told the user already and the edited values stay
    // live for another try, so the window closes either way.
    TAuxuliary::SaveSettings(CurrentProgramPassword);
  } catch (const SettingsValueTooLong& tooLong) {
    // For this exception what() is the key of the refused setting, not a sentence. Returning here
    // skips accept(), so the window stays open for a correction.
    RefuseTooLongValue(tooLong.what());
    return;
  }
  accept();
}

// Finds the refused key among the registered fields and names it as the user sees it. The group is
// part of the message because both accounts have a "Password": the key "EmailPassword" gives
// "Password" in the "Email" group.
void TFormSettings::RefuseTooLongValue(const std::string& key) {
  for (const auto& field : encryptedFields_) {
    if (key != field.key) continue;
    showMessage("\"" + FromQ(field.label->text()) + "\" in the \"" + FromQ(field.group->title()) +
                "\" group is too long: at most 189 bytes can be stored. Nothing was saved.");
    field.edit->setFocus();
    // With the whole text selected, typing replaces the refused value.
    field.edit->selectAll();
    return;
  }
  // Reached for a key that no group registered; there is no box to point to, so the key itself is
  // shown.
  showMessage("The setting " + key + " is too long: at most 189 bytes can be stored. Nothing was saved.");
}

// Closes without restoring anything: edits made so far remain in CurrentSettings, but nothing is
// written here.
void TFormSettings::BitBtnCancelClick() { reject(); }

// After a paste with line breaks this runs twice, first inside the nested setText and then for the
// original signal. If the first run cleared the box, the second finds it empty and passes, so the
// message appears once.
void TFormSettings::EditBetamaxSenderTelephoneChange(const QString&) {
  // The box's own text: a pasted line break has been dropped from it by now.
  if (TAuxuliary::CheckPhoneNumber(FromQ(EditBetamaxSenderTelephone->text()))) return;
  // Emptying the box runs this handler again with the empty text, which passes.
  EditBetamaxSenderTelephone->clear();
  showMessage(kCellphoneFieldMessage);
}

void TFormSettings::BitBtnChangeProgramPassClick() {
  std::string oldPassword = FromQ(EditOldProgramPass->text());
  std::string newPassword = FromQ(EditNewProgramPass->text());
  std::string confirmed = FromQ(EditNewProgramPassConfirm->text());
  // Declared after the strings, so these are destroyed before them, while the strings still exist,
  // on whichever branch the method ends.
  const WipeOnExit wipeOld(oldPassword), wipeNew(newPassword), wipeConfirmed(confirmed);

  // The checks run in order and the first failure decides the message. An empty new password with
  // "x" as confirmation is reported as not identical; only two empty boxes reach the empty check.
  // ChangeProgramPassword is called once all three have passed.
  if (!TAuxuliary::CheckProgramPassword(oldPassword)) {
    showMessage("Incorrect old password");
  } else if (newPassword != confirmed) {
    showMessage("New and confirmed new passwords are not identical. Please retry.");
  } else if (newPassword.empty()) {
    showMessage("New password cannot be empty!");
  } else if (!TAuxuliary::ChangeProgramPassword(oldPassword, newPassword)) {
    // The file is still keyed to the old password, so that stays the one in force.
    showMessage(
        "The password was not changed: the settings file could not be written. The old password is still valid.");
  } else {
    // Wiped before the assignment, which may move the string to a new buffer. BitBtnSaveClick
    // passes this value on, so it must change only once the file has been rewritten under the new
    // password.
    Wipe(CurrentProgramPassword);
    CurrentProgramPassword = newPassword;
    showMessage("Password changed!");
  }
}

}  // namespace tolvane
