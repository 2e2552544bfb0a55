#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "exchange/contact_import.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QRadioButton;
class QStringListModel;
class QTableView;
class QWidget;

namespace tolvane {

class ContactStore;
class ImportPreviewModel;

// Shows what importing a file will do before it does it: the rows as they
// will be stored, the rows skipped and why, the categories to be made and
// the possible duplicates, with the user's choice for those; for another
// program's CSV, which field each column fills.
class ImportPreviewDialog final : public QDialog {
  Q_OBJECT

public:
  explicit ImportPreviewDialog(ContactStore& store, QWidget* parent = nullptr);
  ~ImportPreviewDialog() override;

  // Plans the import of `fileName` and shows it modally; true when the user
  // imported. A file that cannot be imported is told and not shown.
  bool run(const std::string& fileName);

  // The steps of run(), for tests: plan and fill the window (false, with the
  // message told, when the file cannot be imported), then import.
  bool prepare(const std::string& fileName);
  void importPlanned();
  void useChosenColumns();
  // Plans the file again with its first line read as the check box says.
  void readFirstLineAsChecked();

  const ImportPlan& plan() const { return m_plan; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void buildLayout();
  void showPlan();
  void fillColumnChoices();
  void replan(const CsvReading& reading);

  ContactStore& m_store;
  ImportPlan m_plan;
  ImportPreviewModel* m_model = nullptr;
  QStringListModel* m_skippedModel = nullptr;
  std::vector<QComboBox*> m_columnCombos;
  // The fields the user chose with "Use these columns", kept when the first
  // line is read otherwise.
  std::optional<std::vector<std::optional<ContactField>>> m_chosenFields;

  QLabel* m_summaryLabel = nullptr;
  QTableView* m_rowTable = nullptr;
  QListView* m_skippedList = nullptr;
  QWidget* m_columnsPanel = nullptr;
  QPushButton* m_useColumnsButton = nullptr;
  QCheckBox* m_firstLineContactCheck = nullptr;
  QRadioButton* m_skipDuplicatesRadio = nullptr;
  QRadioButton* m_addDuplicatesRadio = nullptr;
  QRadioButton* m_updateDuplicatesRadio = nullptr;
  QCheckBox* m_keepRestCheck = nullptr;
  QPushButton* m_importButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
};

}  // namespace tolvane
