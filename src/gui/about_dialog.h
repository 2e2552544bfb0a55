#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "update/version_check.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace tolvane {

// Where the about window's check and donation picture lead. The program uses
// the build's addresses; tests point the check at a loopback server.
struct AboutSources {
  update::VersionSource version;
  std::string donationUrl;  // empty: no donation picture
};
// The maker's version page and the build's donation page.
AboutSources buildAboutSources();

// The about window: name and version, description and usage, credits whose
// entries open their projects' sites, the version check and the maker's page.
// Shown modally; the texts are written afresh at every showing.
class AboutDialog final : public QDialog {
  Q_OBJECT

public:
  explicit AboutDialog(QWidget* parent = nullptr);
  AboutDialog(AboutSources sources, QWidget* parent = nullptr);
  // Abandons a check still running: its result would have no window to belong to.
  ~AboutDialog() override;

  void checkVersion();
  void visitProductPage();

protected:
  void showEvent(QShowEvent* event) override;

private:
  // The description and the usage text, lines joined with CR LF.
  static std::string descriptionText();
  static std::string usageText();

  void buildLayout();
  QWidget* buildCredits();
  void fillTexts();
  void checkFinished();
  void placeInMiddleOfDesktop();

  AboutSources m_sources;
  std::unique_ptr<update::VersionChecker> m_checker;

  QLabel* m_logoLabel = nullptr;
  QLabel* m_headerLabel = nullptr;
  QLabel* m_versionLabel = nullptr;
  QScrollArea* m_textPanel = nullptr;
  QLabel* m_aboutHeadingLabel = nullptr;
  QLabel* m_aboutInfoLabel = nullptr;
  QLabel* m_usageHeadingLabel = nullptr;
  QLabel* m_usageInfoLabel = nullptr;
  QLabel* m_specialThanksHeadingLabel = nullptr;
  QWidget* m_specialThanksPanel = nullptr;
  QLabel* m_madeByLabel = nullptr;
  QPushButton* m_checkVersionButton = nullptr;
  QPushButton* m_visitButton = nullptr;
  QLabel* m_donateLabel = nullptr;
};

}  // namespace tolvane
