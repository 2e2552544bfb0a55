// Renders each built window to a PNG file, so the windows can be looked at on
// a machine without a desktop:  tolvane_screenshots <output folder>
// Runs on a throw-away store with sample contacts in a temporary folder.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "build_settings.h"
#include "gui/about_dialog.h"
#include "gui/category_dialog.h"
#include "gui/contact_dialog.h"
#include "gui/export_dialog.h"
#include "gui/icons.h"
#include "gui/main_window.h"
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
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tolvane-shots-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
    m_previous = fs::current_path();
    fs::current_path(m_path);
  }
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
  std::vector<Category> links;
  for (const char* category : categories)
    if (auto found = store.categoryByName(category)) links.push_back(*found);
  store.addContact(texts, links);
}

void addSampleData(ContactStore& store) {
  for (const char* category : {"Family", "Friends", "Work"}) store.addCategory(category);
  addSampleContact(store, "Anna", "Smith", "Annie", {"General", "Friends"});
  addSampleContact(store, "Bob", "Brown", "", {"General", "Work"});
  addSampleContact(store, "Émile", "Zola", "", {"General"});
  addSampleContact(store, "Jonathan", "Harker", "Jon", {"General", "Work"});
  addSampleContact(store, "Susanne", "O'Neil", "Sue", {"General", "Family"});
}

bool save(QWidget& window, const QDir& folder, const QString& name) {
  const QString file = folder.absoluteFilePath(name + QStringLiteral(".png"));
  const bool saved = window.grab().save(file);
  std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "cannot write", file.toLocal8Bit().constData());
  return saved;
}

// Our own pictures at the sizes the desktop and the lists use them.
bool saveIcons(const QDir& folder) {
  QWidget sheet;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const QDir output(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
  if (!QDir().mkpath(output.path())) {
    std::fprintf(stderr, "cannot make %s\n", argv[1]);
    return 1;
  }

  bool ok = true;
  try {
    TempFolder folder;
    SettingsFile::writeInitial(kSettingsFileName, std::string(build::DefaultProgramPassword));
    Session session(".");

    MainWindow formMain(session);
    formMain.show();
    addSampleData(session.store());
    auto* categories = formMain.findChild<QTreeView*>(QStringLiteral("categoryList"));
    auto* contacts = formMain.findChild<QTreeView*>(QStringLiteral("contactList"));
    formMain.refill();
    const QModelIndexList general = categories->model()->match(categories->model()->index(0, 0), Qt::DisplayRole,
                                                               QStringLiteral("General"), 1, Qt::MatchExactly);
    if (!general.isEmpty()) categories->setCurrentIndex(general.constFirst());
    formMain.showSelectedCategory();
    contacts->model()->setData(contacts->model()->index(1, MainWindow::kContactNameColumn), Qt::Checked,
                               Qt::CheckStateRole);
    formMain.sortByColumn(MainWindow::kContactNameColumn);
    ok &= save(formMain, output, QStringLiteral("FormMain"));

    formMain.findChild<QLineEdit*>(QStringLiteral("searchEdit"))->setText(QStringLiteral("an"));
    formMain.search();
    ok &= save(formMain, output, QStringLiteral("FormMain-search"));

    // The other windows, shown without blocking as their buttons would show them.
    ContactDialog formContactDetails(session.store());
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
    formExportOptions.setSources(formMain.categoryNames(), formMain.checkedContactIds());
    formExportOptions.show();
    ok &= save(formExportOptions, output, QStringLiteral("FormExportOptions"));
    formExportOptions.hide();
    SettingsDialog formSettings(session);
    formSettings.show();
    ok &= save(formSettings, output, QStringLiteral("FormSettings"));
    formSettings.hide();
    AboutDialog aboutDialog;
    aboutDialog.show();
    // The texts written at showing are laid out by the event loop.
    QApplication::processEvents();
    ok &= save(aboutDialog, output, QStringLiteral("AboutDialog"));
    QScrollBar* aboutScroll = aboutDialog.findChild<QScrollArea*>(QStringLiteral("textPanel"))->verticalScrollBar();
    aboutScroll->setValue(aboutScroll->maximum());
    ok &= save(aboutDialog, output, QStringLiteral("AboutDialog-credits"));
    aboutDialog.hide();

    formMain.lock();
    formMain.findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(QStringLiteral("secret"));
    ok &= save(formMain, output, QStringLiteral("FormMain-locked"));
    ok &= saveIcons(output);

    formMain.close();
    session.closeStore();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return ok ? 0 : 1;
}
