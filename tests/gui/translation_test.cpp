// The windows under a French locale: the program's translation is found in
// the build tree where an installation has it, and the main window shows its
// texts and messages in French. The process starts in French (its own main),
// as the program does when the desktop session is French.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <cstdlib>

#include "gui/main_window_fixture.h"
#include "gui/translations.h"

namespace tolvane::test {
namespace {

bool g_translationInstalled = false;

class FrenchMainWindowTest : public MainWindowTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(g_translationInstalled);
    start();
    ASSERT_FALSE(locked());
    m_ui.clear();
  }
};

TEST_F(FrenchMainWindowTest, ShowsItsTextsInFrench) {
  EXPECT_EQ(form->windowTitle().toStdString(), "Tolvane - Le gestionnaire de contacts sécurisé");
  struct Expected {
    const char* name;
    const char* text;
  };
  const Expected buttons[] = {
      {"addContactButton", "Ajouter"},      {"viewModifyContactButton", "Voir/Modifier"},
      {"removeContactButton", "Supprimer"}, {"checkAllButton", "Tout cocher"},
      {"importButton", "Importer"},         {"settingsButton", "Réglages"},
      {"sendMessageButton", "Contacter"},   {"searchButton", "Chercher"},
  };
  for (const Expected& button : buttons) {
    EXPECT_EQ(find<QPushButton>(button.name)->text().toStdString(), button.text) << button.name;
  }
  EXPECT_EQ(find<QGroupBox>("categoriesGroup")->title().toStdString(), "Catégories");
  // A composed text: the category's name in its placeholder.
  EXPECT_EQ(find<QGroupBox>("contactsGroup")->title().toStdString(), "Contacts de la catégorie « General »");
  // Texts the core names, translated at the window.
  EXPECT_EQ(find<QComboBox>("searchByCombo")->itemText(0).toStdString(), "Tous les champs");
  EXPECT_EQ(find<QComboBox>("searchByCombo")->itemText(1).toStdString(), "Prénom");
  EXPECT_EQ(contactList()->model()->headerData(0, Qt::Horizontal).toString().toStdString(), "Prénom");
}

TEST_F(FrenchMainWindowTest, ToldInFrench) {
  // Nothing checked: the window's own message.
  find<QPushButton>("removeContactButton")->click();
  EXPECT_EQ(m_ui.texts(), std::vector<std::string>{"Veuillez sélectionner (cocher) les contacts à supprimer"});
}

}  // namespace
}  // namespace tolvane::test

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The user's language, as a French desktop session sets it.
  ::setenv("LANGUAGE", "fr", 1);
  ::setenv("LANG", "fr_FR.UTF-8", 1);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  QApplication app(argc, argv);
  tolvane::test::g_translationInstalled =
      tolvane::installTranslations(app, QStringLiteral(TOLVANE_BINARY_DIR "/share/tolvane/translations"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
