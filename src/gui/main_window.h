#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/locking.h"
#include "session/session.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTreeView;

namespace tolvane {

class AddressBookSyncController;
class ContactColumns;
class InterruptedSendBar;
class LockPanel;
class UndoBar;
class SearchWidget;

class CategoryListModel;
class ContactListModel;

// The main window: categories on the left, the contacts of the selected
// category on the right, and the lock panel above everything while locked.
class MainWindow final : public QWidget {
  Q_OBJECT

public:
  // How the main window reaches the windows it opens. main.cpp fills in each
  // entry once that window exists; the button of an entry left empty stays
  // disabled, so no button leads nowhere.
  struct Links {
    // The category name window, shown modally for a new category or for
    // renaming `categoryName`.
    std::function<void(EditMode mode, const std::string& categoryName)> showCategoryDialog;
    // The contact details window, shown modally for a new contact or for
    // contact `contactId`.
    std::function<void(EditMode mode, std::int32_t contactId)> showContactDialog;
    // Imports the chosen CSV or vCard file into the store, after its preview.
    std::function<void(const std::string& fileName)> importCsv;
    // Shown modally.
    std::function<void()> showExportDialog;
    std::function<void()> showSettings;
    std::function<void()> showAbout;
    // Hides the main window, builds the send lists from checkedContactIds()
    // and shows the send-message window without blocking.
    std::function<void()> showSendMessage;
    // As showSendMessage, then the recorded sends with `sendId` chosen to resume.
    std::function<void(std::int32_t sendId)> resumeSend;
  };

  // Columns of the contacts list. The record id of each row of both lists is
  // its item data (Qt::UserRole) in the first column, which also holds the
  // contacts' check boxes.
  static constexpr int kCategoryNameColumn = 0;
  static constexpr int kContactNameColumn = 0;
  static constexpr int kContactSurnameColumn = 1;
  static constexpr int kContactNicknameColumn = 2;
  static constexpr int kLeftPanelWidth = 194;

  explicit MainWindow(Session& session, QWidget* parent = nullptr);
  ~MainWindow() override;

  void setLinks(Links links);

  // What other windows ask of the main window.
  std::vector<std::string> categoryNames() const;
  // The highlighted category, or the empty text.
  std::string selectedCategoryName() const;
  // The checked rows of the contacts list, in the order shown.
  std::vector<std::int32_t> checkedContactIds() const;

  // After a category was added or renamed: lists every category again, makes
  // a new one the chosen one, otherwise keeps the chosen one (the first when
  // it is gone), and lists its contacts.
  void refillCategories();
  // After a contact was saved: lists the contacts of the highlighted category again.
  void refillContacts();
  // Lists the categories and the contacts of the chosen one, as after an unlock.
  void refill();
  // Locks the data, not only the window: the lock panel, both lists emptied,
  // the store closed and the secrets wiped (Session::lock); emits
  // programLocked so that other windows showing contacts empty theirs.
  void lockProgram();
  // Locks once the lock guard allows it: at once, never (the user said no),
  // or later, when the guard's window calls lockProgram itself. Asked while
  // a password is being checked, it keeps the window locked when that ends.
  void requestLock(LockTrigger trigger);
  void lockByHand();
  // Asked before every requested lock; none set locks at once.
  void setLockGuard(std::function<LockReadiness(LockTrigger)> guard) { m_lockGuard = std::move(guard); }

  // The view state, as the window shows it.
  bool isLocked() const;
  // While a password is checked off the window thread (the key
  // derivation takes a while): the lock panel shows it is busy.
  bool unlockRunning() const;
  // Whether the settings are sealed under the default password, as last seen
  // unlocked: the banner and the lock panel's "Default password" say so.
  bool defaultPasswordInForce() const { return m_defaultPasswordInForce; }
  // After the program password may have changed (a first choice, the settings window).
  void updateDefaultPasswordNotes();
  const std::string& currentCategoryName() const { return m_categoryName; }
  std::int32_t currentCategoryId() const { return m_categoryId; }
  int sortColumn() const { return m_sortColumn; }
  bool sortAscending() const { return m_sortAscending; }
  bool allChecked() const { return m_allChecked; }
  // From now on showing the main window runs no start-up sequence.
  void markReturnFromSendMessage() { m_returnFromSendMessage = true; }

  bool lockPanelShown() const;

  // Locks and tries the password in force off the window thread, without a
  // word when it does not fit; unlockFinished() tells when it has ended.
  void prepareToShow();
  void finishClosing();
  // Gives the right panel what the left one, at the width last chosen by the
  // user (kLeftPanelWidth at first), leaves.
  void fitPanelsToWidth();
  // The layout as the user left it, from the settings and into them; saved at
  // close when it changed.
  void restoreLayout();
  bool rememberLayout();
  // Covers the window with the lock panel and empties the password box. The
  // store, the lists and the settings stay as they are.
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
  // The checked contacts, or the highlighted one when none is checked.
  void removeCheckedOrHighlightedContacts();
  // Puts back what the last removal took, while the undo bar offers it.
  void undoRemoval();
  bool undoOffered() const;
  void toggleCheckAll();
  void sendMessage();

  void sortByColumn(int column);
  void fitCategoryColumn();

  void importContacts();
  void exportContacts();
  void showSettings();
  void showAbout();

  // Sets the check-all toggle back and the caption to "Check all"; no row changes.
  void resetCheckAll();
signals:
  // The window has been closed by the user; the program ends.
  void closed();
  // The data has been locked: no window may keep showing contacts.
  void programLocked();
  // An unlock attempt (the first show's or a typed password's) has ended,
  // whether the window is unlocked or not.
  void unlockFinished();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void initialise();
  void buildLayout();
  QWidget* buildLeftPanel();
  QWidget* buildRightPanel();
  QWidget* buildContactsGroup();
  QWidget* buildDefaultPasswordBanner();
  void setTabOrder();
  void connectHandlers();
  void updateLinkedButtons();

  // A password fitted: the lists, the store and the sync, unless the settings cannot be read.
  void openAfterUnlock(bool atFirstShow);
  void completeUnlock(bool atFirstShow);
  // The further columns of the contacts list changed.
  void relistForNewColumns();
  void sortContacts();
  // The highlighted row of each list, or -1.
  int selectedCategoryRow() const;
  int selectedContactRow() const;
  void highlightFirstRow(QTreeView* list);
  // Highlights the row of the contact, when the list shows it.
  void highlightContact(std::int32_t contactId);

  // Lists every category, "General" with its own picture, highlights the
  // chosen one (the first when it is gone) and makes it the selected
  // category. The contacts list is left as it is.
  void fillCategories();
  // Lists the contacts of a category, unchecked, in store order, and selects
  // the first row.
  void fillContacts(std::int32_t categoryId);
  // Runs the search row's search, or shows the selected category again when
  // its box is empty.
  void applySearch();
  // Lists what the search row asks for and says so in the caption; selects
  // no row.
  void listFoundContacts();
  void setContactsCaption();
  void listContacts(ContactListing contacts);
  // The contacts of the current category again, with the search applied while
  // one is; the check-all toggle goes back.
  void relistContacts();
  void buildShortcuts();
  void removeContacts(const std::vector<std::int32_t>& ids);
  void selectCategory(const std::string& name);

  Session& m_session;
  Links m_links;
  std::function<LockReadiness(LockTrigger)> m_lockGuard;

  bool m_defaultPasswordInForce = false;
  bool m_returnFromSendMessage = false;
  std::string m_categoryName;
  std::int32_t m_categoryId = 0;
  // -1 before the first header click.
  int m_sortColumn = -1;
  bool m_sortAscending = true;
  bool m_allChecked = false;
  int m_leftPanelWidth = kLeftPanelWidth;
  // The remembered layout as the settings held it at the unlock.
  std::string m_loadedLayout;
  bool m_layoutRestored = false;

  CategoryListModel* m_categoryModel = nullptr;
  ContactListModel* m_contactModel = nullptr;
  QTreeView* m_categoryList = nullptr;
  QTreeView* m_contactList = nullptr;
  ContactColumns* m_contactColumns = nullptr;
  QGroupBox* m_contactsGroup = nullptr;

  QWidget* m_mainPanel = nullptr;
  QFrame* m_defaultPasswordBanner = nullptr;
  QPushButton* m_changeDefaultPasswordButton = nullptr;
  QWidget* m_leftPanel = nullptr;
  QWidget* m_rightPanel = nullptr;
  QSplitter* m_verticalSplitter = nullptr;
  QGroupBox* m_categoriesGroup = nullptr;
  QPushButton* m_addCategoryButton = nullptr;
  QPushButton* m_modifyCategoryButton = nullptr;
  QPushButton* m_removeCategoryButton = nullptr;
  QPushButton* m_lockProgramButton = nullptr;

  SearchWidget* m_searchWidget = nullptr;
  QPushButton* m_addContactButton = nullptr;
  QPushButton* m_viewModifyContactButton = nullptr;
  QPushButton* m_removeContactButton = nullptr;
  QPushButton* m_sendMessageButton = nullptr;
  QPushButton* m_checkAllButton = nullptr;

  QPushButton* m_importButton = nullptr;
  QPushButton* m_exportButton = nullptr;
  QPushButton* m_settingsButton = nullptr;
  QPushButton* m_aboutButton = nullptr;

  AddressBookSyncController* m_sync = nullptr;
  UndoBar* m_undoBar = nullptr;

  // A recorded send left with recipients waiting or unknown, told after an unlock.
  QWidget* buildInterruptedSendBar();
  void showInterruptedSend();
  InterruptedSendBar* m_interruptedSendBar = nullptr;

  LockPanel* m_lockPanel = nullptr;
};

}  // namespace tolvane
