/*
 * Copies categories and contacts from the store into the main window's two tree widgets, one row
 * per record. fillCategories sets CurrentCategoryName from the row it selects; fillContacts and
 * the caption only read it. A caller that lists another category therefore has to set that name
 * before calling fillContacts, since the id passed in does not reach the caption.
 */
#include "app/main_lists.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <vector>

#include "app/form_main.h"
#include "app/icons.h"
#include "app/program_state.h"
#include "app/qt_ui.h"
#include "store/category.h"
#include "store/contact.h"
#include "store/sqlite_db.h"

namespace tolvane {

bool isGeneralCategory(const std::string& name) { return sameNameIgnoringCase(name, kGeneralCategoryName); }

namespace TAuxuliary {
namespace {

void setContactsCaption(MainWindow& form) {
  form.m_contactsGroup->setTitle(QStringLiteral("Contacts in the '") + toQ(CurrentCategoryName) +
                                 QStringLiteral("' category"));
}

void clearContacts(MainWindow& form) {
  form.m_contactList->clear();
  // The rows come in store order now; an arrow would claim a sort.
  form.m_contactList->header()->setSortIndicatorShown(false);
}

void listContacts(MainWindow& form, const std::vector<Contact>& contacts) {
  QTreeWidget* list = form.m_contactList;
  for (const Contact& contact : contacts) {
    // Giving the list as parent appends the row and hands it over to the list, which deletes it at
    // the next clear().
    auto* row = new QTreeWidgetItem(list);
    // These flags replace Qt's defaults, so rows can be selected and ticked but not dragged or
    // edited in place.
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    row->setText(MainWindow::kContactNameColumn, toQ(contact.name()));
    row->setText(MainWindow::kContactSurnameColumn, toQ(contact.surname()));
    row->setText(MainWindow::kContactNicknameColumn, toQ(contact.nickname()));
    row->setText(MainWindow::kContactIdColumn, QString::number(contact.id()));
    row->setCheckState(MainWindow::kContactNameColumn, Qt::Unchecked);
  }
}

}  // namespace

void fillCategories(MainWindow& form) {
  QTreeWidget* list = form.m_categoryList;
  list->clear();
  // Without a connection the list stays empty, topLevelItem(0) below gives null, and
  // CurrentCategoryName keeps its earlier value, which the caption then shows.
  if (Database::isConnected()) {
    for (const Category& category : Category::getAllCategories()) {
      auto* row = new QTreeWidgetItem(list);
      row->setText(MainWindow::kCategoryNameColumn, toQ(category.name()));
      row->setText(MainWindow::kCategoryIdColumn, QString::number(category.id()));
      row->setIcon(MainWindow::kCategoryNameColumn,
                   categoryIcon(isGeneralCategory(category.name()) ? kImageGeneralCategory : kImageCategory));
    }
  }
  if (QTreeWidgetItem* first = list->topLevelItem(0)) {
    list->setCurrentItem(first);
    CurrentCategoryName = fromQ(first->text(MainWindow::kCategoryNameColumn));
  }
  setContactsCaption(form);
}

void fillContacts(MainWindow& form, std::int32_t categoryId) {
  clearContacts(form);
  setContactsCaption(form);
  listContacts(form, Contact::getContactsOfCategory(categoryId));
  // A category without contacts has no row 0, and then no row becomes current.
  if (QTreeWidgetItem* first = form.m_contactList->topLevelItem(0)) form.m_contactList->setCurrentItem(first);
}

void searchContactsList(MainWindow& form, std::int32_t categoryId, const std::string& text, const std::string& column) {
  clearContacts(form);
  listContacts(form, Contact::searchContacts(categoryId, text, column));
}

}  // namespace TAuxuliary
}  // namespace tolvane
