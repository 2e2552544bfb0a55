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

// The main window: categories on the left, the contacts of the selected
// category on the right, and the lock panel above everything while locked.
class MainWindow final : public QWidget {
  Q_OBJECT

public:
  // How the main window reaches the windows it opens. main.cpp fills in each
  // entry once that window exists; the button of an entry left empty stays
  // disabled, so no button leads nowhere.
  struct Links {
    // The category name window: prepareForm(action, name), then shown modally.
    std::function<void(const std::string& action, const std::string& categoryName)> showNewCategory;
    // The contact details window: prepareForm(action, contact id), then shown modally.
    std::function<void(const std::string& action, std::int32_t contactId)> showContactDetails;
    // Imports the chosen CSV file into the store.
    std::function<void(const std::string& fileName)> importCsv;
    // Shown modally.
    std::function<void()> showExportOptions;
    std::function<void()> showSettings;
    std::function<void()> showAbout;
    // Hides the main window, builds the send lists from the checked rows of
    // m_contactList and shows the send-message window without blocking.
    std::function<void()> showSendMessage;
  };

  // Columns of the two lists; the Id columns are hidden and hold the record id
  // in decimal. Other windows read the rows through these.
  static constexpr int kCategoryNameColumn = 0;
  static constexpr int kCategoryIdColumn = 1;
  static constexpr int kContactNameColumn = 0;
  static constexpr int kContactSurnameColumn = 1;
  static constexpr int kContactNicknameColumn = 2;
  static constexpr int kContactIdColumn = 3;
  static constexpr int kLeftPanelWidth = 194;

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  void setLinks(Links links);

  // The lists are the exchange format between windows: a categories row holds
  // the name and, hidden, the id; a contacts row holds name, surname, nickname
  // and, hidden, the id.
  QTreeWidget* m_categoryList = nullptr;
  QTreeWidget* m_contactList = nullptr;
  QGroupBox* m_contactsGroup = nullptr;

  // The lock panel, driven by TAuxuliary::lockProgram and TryUnlock.
  void showLockPanel();
  void hideLockPanel();
  bool lockPanelShown() const;

  // Handlers, named after their control and event.
  void prepareToShow();
  void finishClosing();
  void fitPanelsToWidth();
  void passwordKeyDown(int key);
  void unlock();
  void lock();

  void showSelectedCategory();
  void editCategoryFromList();
  void addCategory();
  void editCategory();
  void removeCategory();

  void addContact();
  void editContact();
  void editContactFromList();
  void removeCheckedContacts();
  void toggleCheckAll();
  void sendMessage();

  void searchKeyDown(int key);
  void search();
  void resetSearch();

  void sortByColumn(int column);
  // Negative, zero or positive, by the texts of the sort column and SortAscending.
  int compareContactRows(const QTreeWidgetItem& left, const QTreeWidgetItem& right) const;
  void fitCategoryColumn();

  void importContacts();
  void exportContacts();
  void showSettings();
  void showAbout();

  // Sets AllChecked back to false and the caption to "Check all"; no row changes.
  void resetCheckAll();
  // The highlighted row of each list, or nullptr.
  QTreeWidgetItem* selectedCategoryRow() const;
  QTreeWidgetItem* selectedContactRow() const;

signals:
  // The window has been closed by the user; the program ends.
  void closed();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  enum class Unlock { AtFirstShow, ByPassword };

  void initialise();
  void buildLayout();
  QWidget* buildLeftPanel();
  QWidget* buildRightPanel();
  QWidget* buildContactsGroup();
  QWidget* buildSearchGroup();
  void buildLockPanel();
  void setTabOrder();
  void connectHandlers();
  void updateLinkedButtons();

  void completeUnlock(Unlock how);
  void fillLists();
  void sortContacts();

  MainWindow::Links m_links;

  QWidget* m_mainPanel = nullptr;
  QWidget* m_leftPanel = nullptr;
  QWidget* m_rightPanel = nullptr;
  QSplitter* m_verticalSplitter = nullptr;
  QGroupBox* m_categoriesGroup = nullptr;
  QPushButton* m_addCategoryButton = nullptr;
  QPushButton* m_modifyCategoryButton = nullptr;
  QPushButton* m_removeCategoryButton = nullptr;
  QPushButton* m_lockProgramButton = nullptr;

  QGroupBox* m_contactsSearchGroup = nullptr;
  QLineEdit* m_searchEdit = nullptr;
  QLabel* m_searchByLabel = nullptr;
  QComboBox* m_searchByCombo = nullptr;
  QPushButton* m_searchButton = nullptr;
  QPushButton* m_resetSearchButton = nullptr;
  QPushButton* m_addContactButton = nullptr;
  QPushButton* m_viewModifyContactButton = nullptr;
  QPushButton* m_removeContactButton = nullptr;
  QPushButton* m_sendMessageButton = nullptr;
  QPushButton* m_checkAllButton = nullptr;

  QPushButton* m_importButton = nullptr;
  QPushButton* m_exportButton = nullptr;
  QPushButton* m_settingsButton = nullptr;
  QPushButton* m_aboutButton = nullptr;

  QFrame* m_lockPanel = nullptr;
  QLabel* m_passwordLabel = nullptr;
  QLineEdit* m_passwordEdit = nullptr;
  QPushButton* m_activateButton = nullptr;
  QLabel* m_infoLabel = nullptr;
};

}  // namespace tolvane
