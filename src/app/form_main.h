#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace tolvane {

// How the main window reaches the windows it opens. main.cpp fills in each
// entry once that window exists; the button of an entry left empty stays
// disabled, so no button leads nowhere.
struct TFormMainLinks {
  // The category name window: PrepareForm(action, name), then shown modally.
  std::function<void(const std::string& action, const std::string& categoryName)> ShowNewCategory;
  // The contact details window: PrepareForm(action, contact id), then shown modally.
  std::function<void(const std::string& action, std::int32_t contactId)> ShowContactDetails;
  // Imports the chosen CSV file into the store.
  std::function<void(const std::string& fileName)> ImportCsv;
  // Shown modally.
  std::function<void()> ShowExportOptions;
  std::function<void()> ShowSettings;
  std::function<void()> ShowAbout;
  // Hides the main window, builds the send lists from the checked rows of
  // ListViewContacts and shows the send-message window without blocking.
  std::function<void()> ShowSendMessage;
};

// The main window: categories on the left, the contacts of the selected
// category on the right, and the lock panel above everything while locked.
class TFormMain final : public QWidget {
  Q_OBJECT

public:
  // Columns of the two lists; the Id columns are hidden and hold the record id
  // in decimal. Other windows read the rows through these.
  static constexpr int kCategoryNameColumn = 0;
  static constexpr int kCategoryIdColumn = 1;
  static constexpr int kContactNameColumn = 0;
  static constexpr int kContactSurnameColumn = 1;
  static constexpr int kContactNicknameColumn = 2;
  static constexpr int kContactIdColumn = 3;
  static constexpr int kLeftPanelWidth = 194;

  explicit TFormMain(QWidget* parent = nullptr);
  ~TFormMain() override;

  void SetLinks(TFormMainLinks links);

  // The lists are the exchange format between windows: a categories row holds
  // the name and, hidden, the id; a contacts row holds name, surname, nickname
  // and, hidden, the id.
  QTreeWidget* ListViewCategories = nullptr;
  QTreeWidget* ListViewContacts = nullptr;
  QGroupBox* GroupBoxContacts = nullptr;

  // The lock panel, driven by TAuxuliary::LockProgram and TryUnlock.
  void ShowLockPanel();
  void HideLockPanel();
  bool LockPanelShown() const;

  // Handlers, named after their control and event.
  void FormShow();
  void FormClose();
  void FormResize();
  void EditPasswordKeyDown(int key);
  void BitBtnActivateClick();
  void BitBtnLockProgramClick();

  void ListViewCategoriesClick();
  void ListViewCategoriesDblClick();
  void BitBtnAddCategoryClick();
  void BitBtnModifyCategoryClick();
  void BitBtnRemoveCategoryClick();

  void BitBtnAddContactClick();
  void BitBtnViewModifyContactClick();
  void ListViewContactsDblClick();
  void BitBtnRemoveContactClick();
  void BitBtnCheckAllClick();
  void BitBtnSendMessageClick();

  void EditSearchKeyDown(int key);
  void BitBtnSearchClick();
  void BitBtnResetSearchClick();

  void ListViewContactsColumnClick(int column);
  // Negative, zero or positive, by the texts of the sort column and SortAscending.
  int ListViewContactsCompare(const QTreeWidgetItem& left, const QTreeWidgetItem& right) const;
  void SplitterVerticalMoved();

  void BitBtnImportClick();
  void BitBtnExportClick();
  void BitBtnSettingsClick();
  void BitBtnAboutClick();

  // Sets AllChecked back to false and the caption to "Check all"; no row changes.
  void ResetCheckAll();
  // The highlighted row of each list, or nullptr.
  QTreeWidgetItem* SelectedCategoryRow() const;
  QTreeWidgetItem* SelectedContactRow() const;

signals:
  // The window has been closed by the user; the program ends.
  void Closed();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  enum class Unlock { AtFirstShow, ByPassword };

  void FormCreate();
  void BuildLayout();
  QWidget* BuildLeftPanel();
  QWidget* BuildRightPanel();
  QWidget* BuildContactsGroup();
  QWidget* BuildSearchGroup();
  void BuildLockPanel();
  void SetTabOrder();
  void ConnectHandlers();
  void UpdateLinkedButtons();

  void CompleteUnlock(Unlock how);
  void FillLists();
  void SortContacts();

  TFormMainLinks links_;

  QWidget* PanelMain = nullptr;
  QWidget* PanelLeft = nullptr;
  QWidget* PanelRight = nullptr;
  QSplitter* SplitterVertical = nullptr;
  QGroupBox* GroupBoxCategories = nullptr;
  QPushButton* BitBtnAddCategory = nullptr;
  QPushButton* BitBtnModifyCategory = nullptr;
  QPushButton* BitBtnRemoveCategory = nullptr;
  QPushButton* BitBtnLockProgram = nullptr;

  QGroupBox* GroupBoxContactsSearch = nullptr;
  QLineEdit* EditSearch = nullptr;
  QLabel* LabelSearchBy = nullptr;
  QComboBox* ComboBoxSearchBy = nullptr;
  QPushButton* BitBtnSearch = nullptr;
  QPushButton* BitBtnResetSearch = nullptr;
  QPushButton* BitBtnAddContact = nullptr;
  QPushButton* BitBtnViewModifyContact = nullptr;
  QPushButton* BitBtnRemoveContact = nullptr;
  QPushButton* BitBtnSendMessage = nullptr;
  QPushButton* BitBtnCheckAll = nullptr;

  QPushButton* BitBtnImport = nullptr;
  QPushButton* BitBtnExport = nullptr;
  QPushButton* BitBtnSettings = nullptr;
  QPushButton* BitBtnAbout = nullptr;

  QFrame* PanelLock = nullptr;
  QLabel* LabelPass = nullptr;
  QLineEdit* EditPassword = nullptr;
  QPushButton* BitBtnActivate = nullptr;
  QLabel* LabelInfo = nullptr;
};

}  // namespace tolvane
