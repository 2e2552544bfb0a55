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
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/form_main.h"
#include "app/icons.h"
#include "app/main_lists.h"
#include "build_settings.h"
#include "csv/export_options_window.h"
#include "editors/category_window.h"
#include "editors/contact_details_window.h"
#include "gui/about_dialog.h"
#include "settings/settings_store.h"
#include "settings/settings_window.h"
#include "store/category.h"
#include "store/contact.h"
#include "store/store_opening.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvane;

// A temporary working folder, removed again at the end.
class TempFolder {
public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tolvane-shots-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

private:
  fs::path path_;
  fs::path previous_;
};

void AddSampleContact(const char* name, const char* surname, const char* nickname,
                      std::initializer_list<const char*> categories) {
  TContactTexts texts{};
  texts[static_cast<std::size_t>(ContactField::Name)] = name;
  texts[static_cast<std::size_t>(ContactField::Surname)] = surname;
  texts[static_cast<std::size_t>(ContactField::Nickname)] = nickname;
  std::vector<TCategory> links;
  for (const char* category : categories)
    if (auto found = TCategory::GetCategoryByName(category)) links.push_back(*found);
  TAuxuliary::AddContact(texts, links);
}

void AddSampleData() {
  for (const char* category : {"Family", "Friends", "Work"}) TAuxuliary::AddCategory(category);
  AddSampleContact("Anna", "Smith", "Annie", {"General", "Friends"});
  AddSampleContact("Bob", "Brown", "", {"General", "Work"});
  AddSampleContact("Émile", "Zola", "", {"General"});
  AddSampleContact("Jonathan", "Harker", "Jon", {"General", "Work"});
  AddSampleContact("Susanne", "O'Neil", "Sue", {"General", "Family"});
}

bool Save(QWidget& window, const QDir& folder, const QString& name) {
  const QString file = folder.absoluteFilePath(name + QStringLiteral(".png"));
  const bool saved = window.grab().save(file);
  std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "cannot write", file.toLocal8Bit().constData());
  return saved;
}

// Our own pictures at the sizes the desktop and the lists use them.
bool SaveIcons(const QDir& folder) {
  QWidget sheet;
  sheet.setFixedSize(360, 80);
  auto* layout = new QHBoxLayout(&sheet);
  const std::pair<QIcon, int> icons[] = {{WindowIcon(), 64},
                                         {WindowIcon(), 32},
                                         {WindowIcon(), 16},
                                         {ImageListCategory(kImageCategory), 32},
                                         {ImageListCategory(kImageGeneralCategory), 32},
                                         {ImageListCategory(kImageCategory), 16},
                                         {ImageListCategory(kImageGeneralCategory), 16}};
  for (const auto& [icon, size] : icons) {
    auto* label = new QLabel(&sheet);
    label->setPixmap(icon.pixmap(size, size));
    layout->addWidget(label);
  }
  return Save(sheet, folder, QStringLiteral("Icons"));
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
    TAuxuliary::WriteInitialSettings(kSettingsFileName, std::string(build::DefaultProgramPassword));

    TFormMain formMain;
    formMain.show();
    AddSampleData();
    TAuxuliary::FillCategories(formMain);
    const auto general = formMain.ListViewCategories->findItems(QStringLiteral("General"), Qt::MatchExactly);
    if (!general.isEmpty()) formMain.ListViewCategories->setCurrentItem(general.constFirst());
    formMain.ListViewCategoriesClick();
    formMain.ListViewContacts->topLevelItem(1)->setCheckState(TFormMain::kContactNameColumn, Qt::Checked);
    formMain.ListViewContactsColumnClick(TFormMain::kContactNameColumn);
    ok &= Save(formMain, output, QStringLiteral("FormMain"));

    formMain.findChild<QLineEdit*>(QStringLiteral("EditSearch"))->setText(QStringLiteral("an"));
    formMain.BitBtnSearchClick();
    ok &= Save(formMain, output, QStringLiteral("FormMain-search"));

    // The other windows, shown without blocking as their buttons would show them.
    TFormContactDetails formContactDetails(formMain);
    if (formContactDetails.PrepareForm("Update", TContact::GetAllContacts().front().Id())) {
      formContactDetails.show();
      ok &= Save(formContactDetails, output, QStringLiteral("FormContactDetails"));
      formContactDetails.hide();
    }
    TFormNewCategory formNewCategory(formMain);
    formNewCategory.PrepareForm("Update", "Friends");
    formNewCategory.show();
    ok &= Save(formNewCategory, output, QStringLiteral("FormNewCategory"));
    formNewCategory.hide();
    TFormExportOptions formExportOptions(formMain);
    formExportOptions.show();
    ok &= Save(formExportOptions, output, QStringLiteral("FormExportOptions"));
    formExportOptions.hide();
    TFormSettings formSettings;
    formSettings.show();
    ok &= Save(formSettings, output, QStringLiteral("FormSettings"));
    formSettings.hide();
    AboutDialog aboutDialog;
    aboutDialog.show();
    // The texts written at showing are laid out by the event loop.
    QApplication::processEvents();
    ok &= Save(aboutDialog, output, QStringLiteral("AboutDialog"));
    QScrollBar* aboutScroll = aboutDialog.findChild<QScrollArea*>(QStringLiteral("textPanel"))->verticalScrollBar();
    aboutScroll->setValue(aboutScroll->maximum());
    ok &= Save(aboutDialog, output, QStringLiteral("AboutDialog-credits"));
    aboutDialog.hide();

    formMain.BitBtnLockProgramClick();
    formMain.findChild<QLineEdit*>(QStringLiteral("EditPassword"))->setText(QStringLiteral("secret"));
    ok &= Save(formMain, output, QStringLiteral("FormMain-locked"));
    ok &= SaveIcons(output);

    formMain.close();
    TAuxuliary::CloseStore();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return ok ? 0 : 1;
}
