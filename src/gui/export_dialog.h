#pragma once

#include <QDialog>

#include "csv/csv_exchange.h"
#include "session/session.h"

class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tolvane {

// The export options window: which contacts to export, then the file to write.
// Made once at start-up and shown modally from the main window's Export
// button; the chosen radio button lasts from one showing to the next, the
// category ticks do not.
class ExportDialog final : public QDialog {
  Q_OBJECT

public:
  explicit ExportDialog(Session& session, QWidget* parent = nullptr);

  // What the main window's Export button hands over before it shows the
  // window: the category names it lists and the ids of its checked rows.
  void setSources(std::vector<std::string> categoryNames, std::vector<std::int32_t> checkedContactIds);

  void prepareToShow();
  void updateCategoryList();
  void exportContacts();
  void closeWindow();

  // The export the controls describe at this moment.
  ExportSelection selection() const;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void buildLayout();
  void placeInMiddleOfDesktop();

  Session& m_session;
  std::vector<std::string> m_sourceCategoryNames;
  std::vector<std::int32_t> m_checkedContactIds;

  QGroupBox* m_exportOptionsGroup = nullptr;
  QRadioButton* m_exportAllRadio = nullptr;
  QRadioButton* m_exportAllFromSelectedCategoriesRadio = nullptr;
  QListWidget* m_categoryList = nullptr;
  QRadioButton* m_exportCheckedContactsRadio = nullptr;
  QPushButton* m_exportButton = nullptr;
  QComboBox* m_formatCombo = nullptr;
  QPushButton* m_closeButton = nullptr;
};

}  // namespace tolvane
