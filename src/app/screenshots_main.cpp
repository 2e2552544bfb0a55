// Renders each built window to a PNG file, so the windows can be looked at on
// a machine without a desktop:  tolvane_screenshots <output folder>
// Runs on a throw-away store with sample contacts in a temporary folder.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QThread>
#include <QTreeView>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "build_settings.h"
#include "gui/about_dialog.h"
#include "gui/category_dialog.h"
#include "gui/contact_dialog.h"
#include "gui/export_dialog.h"
#include "gui/icons.h"
#include "gui/main_window.h"
#include "gui/qt_ui.h"
#include "gui/search_widget.h"
#include "gui/send_message_window.h"
#include "gui/settings_dialog.h"
#include "session/session.h"
#include "settings/settings_store.h"
#include "store/category.h"
#include "store/contact.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvane;

// A temporary working folder, removed again at the end.
class TempFolder {
public:
  // mkdtemp overwrites the XXXXXX in place, so the pattern has to be a writable string. The old
  // working folder is noted before the change, and from then on relative paths such as the
  // session's "." lead into the new folder.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tolvane-shots-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
    m_previous = fs::current_path();
    fs::current_path(m_path);
  }
  // Steps back out before deleting, so the process is not left in a folder that no longer exists.
  // The error_code overloads report failures through their argument, so a failed clean-up does not
  // throw from a destructor.
  ~TempFolder() {
    std::error_code ignored;
    fs::current_path(m_previous, ignored);
    fs::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

private:
  fs::path m_path;
  fs::path m_previous;
};

void addSampleContact(ContactStore& store, const char* name, const char* surname, const char* nickname,
                      std::initializer_list<const char*> categories) {
  ContactTexts texts{};
  texts[static_cast<std::size_t>(ContactField::Name)] = name;
  texts[static_cast<std::size_t>(ContactField::Surname)] = surname;
  texts[static_cast<std::size_t>(ContactField::Nickname)] = nickname;
  std::string mailbox;
  for (const char* c = surname; *c != '\0'; ++c) {
    // std::isalpha is undefined for negative values, which a plain char can hold, hence the cast
    // to unsigned char.
    if (std::isalpha(static_cast<unsigned char>(*c))) mailbox += static_cast<char>(std::tolower(*c));
  }
  texts[static_cast<std::size_t>(ContactField::Email)] = mailbox + "@example.org";
  texts[static_cast<std::size_t>(ContactField::MobileTelephone)] = "+3934700" + std::to_string(mailbox.size());
  std::vector<Category> links;
  // A name the store does not know is skipped without a message, so the categories have to be
  // added before the contacts that use them.
  for (const char* category : categories)
    if (auto found = store.categoryByName(category)) links.push_back(*found);
  store.addContact(texts, links);
}

// A loopback port that takes connections and never answers: a mail server
// that holds every email, so a send stays in progress for the picture.
class SilentPort {
public:
  SilentPort() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port field stays 0, which makes bind pick a free port; getsockname then reads back the
    // one chosen.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Nothing here calls accept. The kernel completes connections up to the backlog by itself, so
    // a client gets connected and then waits for a greeting that does not come.
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_fd, 16) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    m_port = ntohs(address.sin_port);
  }
  ~SilentPort() { ::close(m_fd); }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  int port() const { return m_port; }

private:
  int m_fd = -1;
  int m_port = 0;
};

// Serves the workers' hand-overs on the window thread as the program does,
// but writes messages out instead of showing boxes that would wait for a click.
class ShotUi final : public UserInterface {
public:
  // Members are initialised in the order of their declaration, so m_qt already exists when
  // setUi(this) makes this object reachable. Moving m_previous above m_qt would break that.
  ShotUi() : m_previous(setUi(this)) {}
  // The previous interface is put back before m_qt is destroyed, because a destructor's body runs
  // ahead of its members' destructors.
  ~ShotUi() override { setUi(m_previous); }
  ShotUi(const ShotUi&) = delete;
  ShotUi& operator=(const ShotUi&) = delete;
  void showMessage(MessageKind, const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  // Every question is answered with No, since nobody is there to click.
  bool askYesNo(const std::string&, const std::string&) override { return false; }
  void runOnWindowThread(const std::function<void()>& work) override { m_qt.runOnWindowThread(work); }
  void openUrl(const std::string&) override {}

private:
  QtUi m_qt;
  UserInterface* m_previous;
};

// Keeps the window thread's events moving while it waits, because work handed over by the workers
// runs only when events are processed. The condition is tested first, so one that already holds
// returns at once; after 20 seconds the wait gives up with false. The short sleep keeps the loop
// from using a whole processor.
bool waitFor(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > 20000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  return true;
}

// "General" is not added here because a store is created with it.
void addSampleData(ContactStore& store) {
  for (const char* category : {"Family", "Friends", "Work"}) store.addCategory(category);
  addSampleContact(store, "Anna", "Smith", "Annie", {"General", "Friends"});
  addSampleContact(store, "Bob", "Brown", "", {"General", "Work"});
  addSampleContact(store, "Émile", "Zola", "", {"General"});
  addSampleContact(store, "Jonathan", "Harker", "Jon", {"General", "Work"});
  addSampleContact(store, "Susanne", "O'Neil", "Sue", {"General", "Family"});
}

// Renders the widget into a pixmap, so no screen is needed. A failure is printed and returned
// rather than thrown, which lets the caller go on with the remaining pictures.
bool save(QWidget& window, const QDir& folder, const QString& name) {
  const QString file = folder.absoluteFilePath(name + QStringLiteral(".png"));
  const bool saved = window.grab().save(file);
  std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "cannot write", file.toLocal8Bit().constData());
  return saved;
}

// Our own pictures at the sizes the desktop and the lists use them.
bool saveIcons(const QDir& folder) {
  // The layout and the labels have the sheet as parent, so they are freed with it when the
  // function returns.
  QWidget sheet;
  // The seven icons are 208 pixels wide together (64+32+16+32+32+16+16), which leaves 152 for the
  // margins and the six gaps.
  sheet.setFixedSize(360, 80);
  auto* layout = new QHBoxLayout(&sheet);
  const std::pair<QIcon, int> icons[] = {{windowIcon(), 64},
                                         {windowIcon(), 32},
                                         {windowIcon(), 16},
                                         {categoryIcon(kImageCategory), 32},
                                         {categoryIcon(kImageGeneralCategory), 32},
                                         {categoryIcon(kImageCategory), 16},
                                         {categoryIcon(kImageGeneralCategory), 16}};
  for (const auto& [icon, size] : icons) {
    auto* label = new QLabel(&sheet);
    label->setPixmap(icon.pixmap(size, size));
    layout->addWidget(label);
  }
  return save(sheet, folder, QStringLiteral("Icons"));
}

// Both tabs, then a bulk email held by a silent server, then the same send aborted.
bool saveSendMessageWindow(Session& session, const QDir& output) {
  // The port and the message interface are declared before the window, so they are destroyed after
  // it and are still there while the window shuts down.
  SilentPort silent;
  ShotUi shotUi;
  // These values go into the caller's session and are not put back, so windows opened later in the
  // run see them too.
  session.settings().smtpHost = "127.0.0.1";
  session.settings().smtpPort = silent.port();
  session.settings().senderName = "Anna Smith";
  session.settings().senderEmail = "anna@example.org";
  session.settings().smsSenderTelephone = "+393471234567";
  // Two threads at most, which matches the two "Assigned" entries waited for below; a lower value
  // here would let that wait run into its time limit if each worker logs one.
  session.settings().maxThreads = 2;
  SendMessageWindow formSendMessage(
      session, messaging::NetworkOptions{"", std::chrono::milliseconds(5000), std::chrono::milliseconds(1500),
                                         std::chrono::milliseconds(5000)});
  std::vector<std::int32_t> ids;
  for (const Contact& contact : session.store().allContacts()) ids.push_back(contact.id());
  formSendMessage.fillLists(ids);
  formSendMessage.show();
  formSendMessage.findChild<QLineEdit*>(QStringLiteral("emailSubjectEdit"))
      ->setText(QStringLiteral("The meeting moves to Friday"));
  formSendMessage.findChild<QPlainTextEdit*>(QStringLiteral("emailMessageEdit"))
      ->setPlainText(QStringLiteral("Dear friends,\nthe meeting moves to Friday at 18:00.\n\nAnna"));
  formSendMessage.findChild<QPlainTextEdit*>(QStringLiteral("smsEdit"))
      ->setPlainText(QStringLiteral("Meeting moved to Friday 18:00 {room 2}. Anna"));
  bool ok = save(formSendMessage, output, QStringLiteral("FormSendMessage-email"));
  auto* tabs = formSendMessage.findChild<QTabWidget*>(QStringLiteral("pageTabs"));
  tabs->setCurrentIndex(1);
  ok &= save(formSendMessage, output, QStringLiteral("FormSendMessage-sms"));
  // Back to the email tab, so that the next two pictures show the page the send belongs to.
  tabs->setCurrentIndex(0);

  formSendMessage.findChild<QRadioButton*>(QStringLiteral("sendOneEmailPerContactRadio"))->setChecked(true);
  auto* log = formSendMessage.findChild<QPlainTextEdit*>(QStringLiteral("logEdit"));
  // The same call starts a send and, while one is running, aborts it, as the second call below
  // does.
  formSendMessage.sendOrAbort(messaging::SendKind::Email);
  // The picture is taken only once the log mentions two assignments; before that it could show a
  // send that has hardly begun. A wait that times out makes the result false, but the picture is
  // still written.
  ok &= waitFor([log] { return log->toPlainText().count(QStringLiteral("Assigned")) >= 2; });
  ok &= save(formSendMessage, output, QStringLiteral("FormSendMessage-sending"));
  formSendMessage.sendOrAbort(messaging::SendKind::Email);
  // The button reading "Send Email" again is taken as the sign that the abort is complete. The
  // button is looked up anew at each test.
  ok &= waitFor([&formSendMessage] {
    return formSendMessage.findChild<QPushButton*>(QStringLiteral("sendEmailButton"))->text() ==
           QStringLiteral("Send Email");
  });
  ok &= save(formSendMessage, output, QStringLiteral("FormSendMessage-aborted"));
  formSendMessage.hide();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  // The output path is made absolute now, because TempFolder changes the working folder later; a
  // relative path would then lead into the folder that is deleted at the end.
  const QDir output(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
  if (!QDir().mkpath(output.path())) {
    std::fprintf(stderr, "cannot make %s\n", argv[1]);
    return 1;
  }

  // Results are gathered with &=, which, unlike &&, still runs the right-hand side after a
  // failure. One unwritten picture therefore does not stop the others, but it does make the exit
  // code 1.
  bool ok = true;
  try {
    // Declared first in the block, so it is destroyed last: the windows and the session are gone
    // before the folder is removed, also when an exception ends the block.
    TempFolder folder;
    SettingsFile::writeInitial(kSettingsFileName, std::string(build::DefaultProgramPassword));
    Session session(".");

    MainWindow formMain(session);
    formMain.show();
    // The password in force is tried off the window thread; the store is open once that has ended.
    while (formMain.unlockRunning()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    addSampleData(session.store());
    auto* categories = formMain.findChild<QTreeView*>(QStringLiteral("categoryList"));
    auto* contacts = formMain.findChild<QTreeView*>(QStringLiteral("contactList"));
    // The sample data went straight into the store after the window was shown, so the lists have
    // to be filled again to show it.
    formMain.refill();
    // Asks for one exact match from the first row on. If there is none, the current row stays as
    // it is.
    const QModelIndexList general = categories->model()->match(categories->model()->index(0, 0), Qt::DisplayRole,
                                                               QStringLiteral("General"), 1, Qt::MatchExactly);
    if (!general.isEmpty()) categories->setCurrentIndex(general.constFirst());
    formMain.showSelectedCategory();
    // Row 1 is the second contact in the order before the sort below; it is ticked so that a
    // checked box appears in the list.
    contacts->model()->setData(contacts->model()->index(1, MainWindow::kContactNameColumn), Qt::Checked,
                               Qt::CheckStateRole);
    formMain.sortByColumn(MainWindow::kContactNameColumn);
    ok &= save(formMain, output, QStringLiteral("FormMain"));

    formMain.findChild<QLineEdit*>(QStringLiteral("searchEdit"))->setText(QStringLiteral("an"));
    formMain.findChild<SearchWidget*>()->searchNow();
    ok &= save(formMain, output, QStringLiteral("FormMain-search"));

    // The other windows, shown without blocking as their buttons would show them.
    ContactDialog formContactDetails(session.store());
    // front() needs at least one contact, which the sample data provides. If prepare refuses, this
    // picture is left out and the result does not change.
    if (formContactDetails.prepare(EditMode::Update, session.store().allContacts().front().id(),
                                   formMain.categoryNames(), formMain.selectedCategoryName())) {
      formContactDetails.show();
      ok &= save(formContactDetails, output, QStringLiteral("FormContactDetails"));
      formContactDetails.hide();
    }
    CategoryDialog formNewCategory(session.store());
    formNewCategory.prepare(EditMode::Update, "Friends");
    formNewCategory.show();
    ok &= save(formNewCategory, output, QStringLiteral("FormNewCategory"));
    formNewCategory.hide();
    ExportDialog formExportOptions(session);
    // The export window gets its categories and ticked contacts before it is shown, so the picture
    // has them.
    formExportOptions.setSources(formMain.categoryNames(), formMain.checkedContactIds());
    formExportOptions.show();
    ok &= save(formExportOptions, output, QStringLiteral("FormExportOptions"));
    formExportOptions.hide();
    SettingsDialog formSettings(session);
    formSettings.show();
    ok &= save(formSettings, output, QStringLiteral("FormSettings"));
    formSettings.hide();
    ok &= saveSendMessageWindow(session, output);
    AboutDialog aboutDialog;
    aboutDialog.show();
    // The texts written at showing are laid out by the event loop.
    QApplication::processEvents();
    ok &= save(aboutDialog, output, QStringLiteral("AboutDialog"));
    // The maximum is known only after the layout done by processEvents above; read earlier, it
    // could be too small to reach the end of the text.
    QScrollBar* aboutScroll = aboutDialog.findChild<QScrollArea*>(QStringLiteral("textPanel"))->verticalScrollBar();
    aboutScroll->setValue(aboutScroll->maximum());
    ok &= save(aboutDialog, output, QStringLiteral("AboutDialog-credits"));
    aboutDialog.hide();

    // Locking comes after the pictures that need the open lists. The password field gets some text
    // so that it does not appear empty.
    formMain.lock();
    formMain.findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(QStringLiteral("secret"));
    ok &= save(formMain, output, QStringLiteral("FormMain-locked"));
    ok &= saveIcons(output);

    // The window is closed before the store it displays, and both while the temporary folder still
    // exists.
    formMain.close();
    session.closeStore();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return ok ? 0 : 1;
}
