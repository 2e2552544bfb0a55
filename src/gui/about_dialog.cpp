/*
 * Builds the about window: a scrolling column of texts and credits, with buttons for the version
 * check, the product page and donations. The constructor lays everything out, connects the buttons
 * and then places the window, whose size is fixed by that time. The texts are filled in once
 * during the layout, to measure their width, and again when the program shows the window. A
 * version check runs through m_checker, and its button stays disabled from the start until the
 * result arrives. Web addresses are opened through ui().openUrl.
 */
#include "gui/about_dialog.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "build_settings.h"
#include "common/user_interface.h"
#include "gui/icons.h"
#include "gui/version_answer.h"
#include "gui/widget_helpers.h"

namespace tolvane {
namespace {

constexpr int kClientWidth = 441;
constexpr int kClientHeight = 276;
constexpr int kHeadingColumnWidth = 109;
constexpr int kCreditRowHeight = 14;

// One row of the credits. A heading starts a group; an entry without an
// address is plain text and does nothing when clicked.
struct Credit {
  // Null for an entry that belongs to the group above. Each heading that is set takes the next
  // entry of kHeadingNames, so a new group needs a name there too, or buildCredits reads past the
  // end of that array.
  const char* heading;
  // The object name of the entry's label, not a text the user sees.
  const char* name;
  const char* text;
  const char* url;
};

// The parts this build is really made with, each with its official site.
constexpr Credit kCredits[] = {
    {QT_TRANSLATE_NOOP("tolvane::AboutDialog", "Compiler / build"), "gccLabel", "GCC", "https://gcc.gnu.org/"},
    {nullptr, "cmakeLabel", "CMake", "https://cmake.org/"},
    {QT_TRANSLATE_NOOP("tolvane::AboutDialog", "Libraries"), "sqliteLabel", "SQLite", "https://www.sqlite.org/"},
    {nullptr, "sqlcipherLabel", "SQLCipher ", "https://www.zetetic.net/sqlcipher/"},
    {nullptr, "opensslLabel", "OpenSSL", "https://www.openssl.org/"},
    {nullptr, "libcurlLabel", "libcurl", "https://curl.se/libcurl/"},
    {nullptr, "pugixmlLabel", "pugixml", "https://pugixml.org/"},
    {nullptr, "qtLabel", "Qt", "https://www.qt.io/"},
    {QT_TRANSLATE_NOOP("tolvane::AboutDialog", "Packaging"), "debhelperLabel", "debhelper",
     "https://salsa.debian.org/debian/debhelper"},
    {nullptr, "dpkgLabel", "dpkg", "https://wiki.debian.org/Teams/Dpkg"},
    {nullptr, "appstreamLabel", "AppStream", "https://www.freedesktop.org/wiki/Distributions/AppStream/"},
    {QT_TRANSLATE_NOOP("tolvane::AboutDialog", "Icons"), "iconNamingLabel",
     QT_TRANSLATE_NOOP("tolvane::AboutDialog", "freedesktop.org icon names"),
     "https://www.freedesktop.org/wiki/Standards/"},
    {nullptr, "ownIconsLabel", QT_TRANSLATE_NOOP("tolvane::AboutDialog", "Tolvane's own icons"), nullptr},
    {QT_TRANSLATE_NOOP("tolvane::AboutDialog", "Testers"), "reportersLabel",
     QT_TRANSLATE_NOOP("tolvane::AboutDialog", "Everyone who reports a problem"), nullptr},
    {QT_TRANSLATE_NOOP("tolvane::AboutDialog", "Licence"), "licenceLabel",
     QT_TRANSLATE_NOOP("tolvane::AboutDialog", "GNU GPL, version 3 or later"),
     "https://www.gnu.org/licenses/gpl-3.0.html"},
};

// Object names of the group headings, in the order of the groups above.
constexpr const char* kHeadingNames[] = {"compilerHeadingLabel", "librariesHeadingLabel", "packagingHeadingLabel",
                                         "iconsHeadingLabel",    "testersHeadingLabel",   "licenceHeadingLabel"};

// The break goes in only once there is some text, so empty lines at the start vanish while later
// ones stay as blank lines. The result is UTF-8.
std::string joinLines(std::initializer_list<QString> lines) {
  QString text;
  for (const QString& line : lines) {
    if (!text.isEmpty()) text += QStringLiteral("\r\n");
    text += line;
  }
  return text.toStdString();
}

// With the plain format set, Qt does not guess whether the text is rich text, so a "<" in a
// translation shows as it stands.
QLabel* plainLabel(const char* name, const QString& text) {
  auto* label = named(new QLabel(text), name);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The weight is changed on a copy of the font, which is then set again, as a widget's own font
// cannot be altered in place.
QLabel* boldLabel(const char* name, const QString& text) {
  QLabel* label = plainLabel(name, text);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

// A label that opens a web address when clicked: the credits' entries and the
// donation picture.
class LinkLabel final : public QLabel {
public:
  explicit LinkLabel(std::string url) : m_url(std::move(url)) { setCursor(Qt::PointingHandCursor); }

protected:
  // Only a left button released inside the label opens the address, so the user can drop a click
  // by dragging off the label first.
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) ui().openUrl(m_url);
  }

private:
  std::string m_url;
};

// The address must not be null, since a std::string is made from it; buildCredits takes plainLabel
// for entries without one.
QLabel* linkLabel(const char* name, const QString& text, const char* url) {
  auto* label = named(new LinkLabel(url), name);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  QFont underlined = label->font();
  underlined.setUnderline(true);
  label->setFont(underlined);
  QPalette palette = label->palette();
  // The text is plain and gets no link style from Qt, so the underline and the colour are set by
  // hand. WindowText is the role a label draws its text in.
  palette.setColor(QPalette::WindowText, Qt::blue);
  label->setPalette(palette);
  return label;
}

// Draws the picture in code, so no image file is needed. The caption is translated at the time of
// drawing and does not change afterwards.
QPixmap donationPicture() {
  QPixmap picture(64, 34);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor(0xb0, 0x80, 0x10));
  painter.setBrush(QColor(0xff, 0xc4, 0x39));
  // The half pixel at each side puts the one pixel wide outline on whole pixels: it runs from 0.5
  // to 63.5 in a picture 64 wide.
  painter.drawRoundedRect(QRectF(0.5, 0.5, 63, 33), 12, 12);
  QFont font = painter.font();
  // A size in pixels keeps the caption in proportion to the picture, whatever the screen's
  // resolution.
  font.setPixelSize(13);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(0x10, 0x30, 0x70));
  painter.drawText(picture.rect(), Qt::AlignCenter, QCoreApplication::translate("tolvane::AboutDialog", "Donate"));
  return picture;
}

QPushButton* button(const char* name, const QString& caption, const QIcon& icon) {
  auto* result = named(new QPushButton(icon, caption), name);
  // Wider where the caption needs it: the visit button names the maker's host.
  result->setMinimumSize(144, 38);
  // Equal to the minimum height, so the button can grow in width only.
  result->setMaximumHeight(38);
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
  // one of them.
  result->setAutoDefault(false);
  return result;
}

// The length is passed along because a string_view need not end in a zero byte.
QString toQ(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

AboutSources buildAboutSources() { return {update::makerVersionSource(), std::string(build::DonationUrl)}; }

AboutDialog::AboutDialog(QWidget* parent) : AboutDialog(buildAboutSources(), parent) {}

// The checker is made from m_sources, not from the parameter, which has been moved from by then.
// Members are initialised in the order of their declaration, so m_sources must stay declared
// before m_checker.
AboutDialog::AboutDialog(AboutSources sources, QWidget* parent)
    : QDialog(parent),
      m_sources(std::move(sources)),
      m_checker(std::make_unique<update::VersionChecker>(m_sources.version, this)) {
  // This creates the buttons, so it has to come before the connections, and it fixes the window's
  // size before the window is placed.
  buildLayout();
  connect(m_checkVersionButton, &QPushButton::clicked, this, &AboutDialog::checkVersion);
  connect(m_visitButton, &QPushButton::clicked, this, &AboutDialog::visitProductPage);
  placeInMiddleOfDesktop();
}

// The checker stops its transfer and waits for its thread, which never waits for this one.
AboutDialog::~AboutDialog() = default;

// The lines are broken here by hand because the labels do not wrap words. The longest line
// therefore decides how wide buildLayout makes the text panel.
std::string AboutDialog::descriptionText() {
  return joinLines({
      tr("Tolvane is a free secure contact organizer."),
      tr("All your data is stored into an encrypted database."),
      tr("The program settings are encrypted too. "),
      tr("You can categorize, search, export, import,"),
      tr("send bulk emails and SMS your contacts."),
      tr("Tolvane use Betamax providers like"),
      tr("%1 in order to send SMS").arg(toQ(build::DefaultSmsProvider)),
  });
}

// Values from the build settings are put in after the translation, so a translated line must keep
// its %1. The line with the host holds no words and skips tr().
std::string AboutDialog::usageText() {
  return joinLines({
      tr("a) Create categories"),
      tr("First of all create your contact's categories by"),
      tr("using the 'Add' button into the 'Categories' panel."),
      tr("Notice that all your contacts will be added to the "),
      tr("'General' category too."),
      tr("The 'General' category can not be deleted."),
      tr("b) Add contacts"),
      tr("Select the category that you want to add your contacts."),
      tr("Press the 'Add' button under the 'Contacts' panel."),
      tr("Fill the contact form and press the 'Add' button  to"),
      tr("save your contact."),
      tr("c) Configure the program"),
      tr("Use the 'Settings' to define a program password,"),
      tr("the email and the SMS settings"),
      tr("The default program password is %1.").arg(toQ(build::DefaultProgramPassword)),
      tr("By using the default password the program starts"),
      tr("unlocked. (Not recommended)"),
      tr("Set your password and make sure you remember it."),
      tr("The program will ask your password every time that"),
      tr("starts. Use the 'Lock' button in order to "),
      tr("lock (secure) the program"),
      tr("d) More options"),
      tr("You can easily modify or remove categories "),
      tr("and contacts using the dedicated buttons."),
      tr("Use the search option at the top to search your"),
      tr("contacts from a selected category."),
      tr("If you want to search from all of your contacts just. "),
      tr("select the 'General' category. "),
      tr("Check your contacts that you want to contact "),
      tr("and press the 'Send message' option. "),
      tr("Using the send form you can send bulk SMS and emails."),
      tr("You can import a lot of contacts at once using CSV."),
      tr("More info can be found at the official website."),
      QStringLiteral("(%1).").arg(toQ(build::MakerHost)),
      tr("Export your contacts using the export button."),
  });
}

void AboutDialog::buildLayout() {
  setObjectName(QStringLiteral("aboutDialog"));
  setWindowTitle(tr("About box"));
  // CustomizeWindowHint turns off the default title bar hints, so just the ones named here apply:
  // minimise and close, but no maximise button, which suits a window of fixed size.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowIcon(windowIcon());
  QFont small = font();
  small.setPixelSize(11);
  // Child widgets inherit this font where they set none of their own, so it also affects the
  // widths measured further down.
  setFont(small);

  m_logoLabel = named(new QLabel, "logoLabel");
  m_logoLabel->setFixedSize(80, 80);
  m_logoLabel->setPixmap(windowIcon().pixmap(80, 80));
  m_madeByLabel = plainLabel("madeByLabel", tr("Made by Brenmoor"));
  m_headerLabel = boldLabel("headerLabel", tr("Tolvane    ver."));
  // checkVersion reads the current version back from this label, so it must hold the bare version
  // and nothing else.
  m_versionLabel = plainLabel("versionLabel", toQ(build::Version));
  auto* header = new QHBoxLayout;
  header->addWidget(m_headerLabel);
  header->addSpacing(8);
  header->addWidget(m_versionLabel);
  header->addStretch(1);

  // The text column: every item as wide as the box and as high as its text.
  auto* column = named(new QWidget, "textColumn");
  // The white set below is the Window colour, which a widget paints only when it fills its own
  // background.
  column->setAutoFillBackground(true);
  QPalette white = column->palette();
  white.setColor(QPalette::Window, Qt::white);
  column->setPalette(white);
  m_aboutHeadingLabel = boldLabel("aboutHeadingLabel", tr("About :"));
  m_aboutInfoLabel = plainLabel("aboutInfoLabel", QString());
  m_usageHeadingLabel = boldLabel("usageHeadingLabel", tr("Usage :"));
  // A placeholder that fillTexts replaces before the window is ever shown.
  m_usageInfoLabel = plainLabel("usageInfoLabel", tr("Usage..."));
  m_specialThanksHeadingLabel = boldLabel("specialThanksHeadingLabel", tr("Special thanks :"));
  m_specialThanksPanel = buildCredits();
  auto* texts = new QVBoxLayout(column);
  texts->setContentsMargins(4, 4, 4, 4);
  texts->setSpacing(0);
  texts->addWidget(m_aboutHeadingLabel);
  texts->addWidget(m_aboutInfoLabel);
  texts->addSpacing(kCreditRowHeight);
  texts->addWidget(m_usageHeadingLabel);
  texts->addWidget(m_usageInfoLabel);
  texts->addSpacing(kCreditRowHeight);
  texts->addWidget(m_specialThanksHeadingLabel);
  texts->addWidget(m_specialThanksPanel);
  // Takes up spare height, so the texts stay together at the top when the panel is taller than
  // they are.
  texts->addStretch(1);

  m_textPanel = named(new QScrollArea, "textPanel");
  m_textPanel->setWidget(column);
  // Lets the column widen with the panel; otherwise it would keep its own size and leave a strip
  // beside it.
  m_textPanel->setWidgetResizable(true);
  m_textPanel->setMinimumSize(328, 168);

  // Wide enough for the longest line, so the column only scrolls downwards.
  fillTexts();
  // The bar's width is reserved whether or not it shows, and the frame counts once for each side.
  // A column of 400 with a bar of 14 and a frame of 1 gives 416; a column of 300 gives 316, so the
  // minimum of 328 holds.
  const int scrollBarWidth = m_textPanel->verticalScrollBar()->sizeHint().width();
  m_textPanel->setMinimumWidth(
      std::max(328, column->sizeHint().width() + scrollBarWidth + 2 * m_textPanel->frameWidth()));

  // The logo beside the header and the text column, the maker below both.
  auto* top = new QGridLayout;
  top->setHorizontalSpacing(16);
  top->setVerticalSpacing(4);
  // The logo spans the header's row and the panel's row, and the top alignment keeps it level with
  // the header.
  top->addWidget(m_logoLabel, 0, 0, 2, 1, Qt::AlignTop);
  top->addLayout(header, 0, 1);
  top->addWidget(m_textPanel, 1, 1);
  top->addWidget(m_madeByLabel, 2, 0, 1, 2);
  // Spare height goes to the row of the text panel alone.
  top->setRowStretch(1, 1);

  m_checkVersionButton =
      button("checkVersionButton", tr("Check version"), themedIcon("system-software-update", QStyle::SP_BrowserReload));
  m_visitButton = button("visitButton", tr("Visit %1").arg(toQ(build::MakerHost)),
                         themedIcon("applications-internet", QStyle::SP_ArrowForward));
  m_donateLabel = named(new LinkLabel(m_sources.donationUrl), "donateLabel");
  m_donateLabel->setPixmap(donationPicture());
  m_donateLabel->setFixedSize(64, 34);
  m_donateLabel->setToolTip(tr("Donate"));
  m_donateLabel->setVisible(!m_sources.donationUrl.empty());
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_checkVersionButton);
  bottom->addSpacing(32);
  bottom->addWidget(m_visitButton);
  bottom->addStretch(1);
  bottom->addWidget(m_donateLabel);

  // The widgets above were made without a parent. Adding their layouts to this one hands them to
  // the dialog, which deletes them with itself.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addLayout(top, 1);
  layout->addSpacing(4);
  layout->addLayout(bottom);
  // 441 x 276, or more where the desktop's font needs it; the text column
  // scrolls instead of growing the window.
  setFixedSize(minimumSizeHint().expandedTo(QSize(kClientWidth, kClientHeight)));
}

// Lays the credits out in two columns, headings on the left and entries on the right. The panel
// has no parent yet; the caller's layout gives it one.
QWidget* AboutDialog::buildCredits() {
  auto* panel = named(new QWidget, "specialThanksPanel");
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(0);
  grid->setColumnMinimumWidth(0, kHeadingColumnWidth);
  grid->setColumnStretch(1, 1);
  // The next free row. GCC and CMake take rows 0 and 1, row 2 is the gap, and the "Libraries"
  // heading shares row 3 with SQLite.
  int row = 0;
  int group = 0;
  for (const Credit& credit : kCredits) {
    if (credit.heading != nullptr) {
      // An empty row between groups.
      if (row > 0) grid->setRowMinimumHeight(row++, kCreditRowHeight);
      // The row is not advanced here, so the group's first entry lands beside its heading.
      grid->addWidget(plainLabel(kHeadingNames[group++], tr(credit.heading)), row, 0);
    }
    QLabel* entry = credit.url != nullptr ? linkLabel(credit.name, tr(credit.text), credit.url)
                                          : plainLabel(credit.name, tr(credit.text));
    entry->setMinimumHeight(kCreditRowHeight);
    // No alignment is given, so the label fills its cell, and a click to the right of a link's
    // words opens it as well.
    grid->addWidget(entry, row++, 1);
  }
  return panel;
}

void AboutDialog::placeInMiddleOfDesktop() { centreOnDesktop(*this); }

void AboutDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, as when a minimised window is restored,
  // and need no new texts.
  if (!event->spontaneous()) fillTexts();
}

// The labels must exist already. The panel's width is measured only in buildLayout, so a text that
// has grown wider since then would scroll sideways.
void AboutDialog::fillTexts() {
  m_aboutInfoLabel->setText(toQ(descriptionText()));
  m_usageInfoLabel->setText(toQ(usageText()));
}

// Starts a check and returns without waiting for the answer. The version is copied into the
// callback at the click, so it does not depend on the label later.
void AboutDialog::checkVersion() {
  // The result is handed over on this thread; the button comes back once it has been shown.
  const bool started =
      m_checker->start([this, current = m_versionLabel->text().toStdString()](const update::FetchResult& result) {
        // The button is enabled before the result is presented, so it does not depend on how that
        // call ends.
        checkFinished();
        presentVersionResult(result, current, update::productPageUrl(build::MakerHost));
      });
  if (started) {
    // This relies on the callback running after start() has returned. Were it run inside start(),
    // the button would be disabled last and stay so.
    m_checkVersionButton->setEnabled(false);
  } else {
    // A start that is refused leaves the button as it was and only tells the user.
    ui().showMessage(MessageKind::Plain, kVersionCheckRunningMessage);
  }
}

void AboutDialog::checkFinished() { m_checkVersionButton->setEnabled(true); }

// The same address that checkVersion hands to presentVersionResult, so both lead to one page.
void AboutDialog::visitProductPage() { ui().openUrl(update::productPageUrl(build::MakerHost)); }

}  // namespace tolvane
