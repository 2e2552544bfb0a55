#pragma once

#include <QDialog>

#include "csv/csv_exchange.h"

class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tolvane {

class TFormMain;

// The export options window: which contacts to export, then the file to write.
// Made once at start-up and shown modally from the main window's Export
// button; the chosen radio button lasts from one showing to the next, the
// category ticks do not.
class TFormExportOptions final : public QDialog {
  Q_OBJECT

public:
  // The categories offered are those of the main window's categories list;
  // the checked contacts are the checked rows of its contacts list.
  explicit TFormExportOptions(TFormMain& formMain, QWidget* parent = nullptr);

  // The main window's Export button: shows the window and returns when it closes.
  void ShowModal();

  // Handlers, named after their control and event.
  void FormShow();
  void RadioButtonExportAllFromSelectedCategoriesChange();
  void BitBtnExportClick();
  void BitBtnCloseClick();

  // The export the controls describe at this moment.
  ExportSelection Selection() const;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void BuildLayout();
  void PlaceInMiddleOfDesktop();

  TFormMain& formMain_;

  QGroupBox* GroupBoxExportOptions = nullptr;
  QRadioButton* RadioButtonExportAll = nullptr;
  QRadioButton* RadioButtonExportAllFromSelectedCategories = nullptr;
  QListWidget* CheckListBoxCategories = nullptr;
  QRadioButton* RadioButtonExportCheckedContacts = nullptr;
  QPushButton* BitBtnExport = nullptr;
  QPushButton* BitBtnClose = nullptr;
};

}  // namespace tolvane
