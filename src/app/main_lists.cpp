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

bool IsGeneralCategory(const std::string& name) { return SameNameIgnoringCase(name, kGeneralCategoryName); }

namespace TAuxuliary {
namespace {

void SetContactsCaption(TFormMain& form) {
  form.GroupBoxContacts->setTitle(QStringLiteral("Contacts in the '") + ToQ(CurrentCategoryName) +
                                  QStringLiteral("' category"));
}

void ClearContacts(TFormMain& form) {
  form.ListViewContacts->clear();
  // The rows come in store order now; an arrow would claim a sort.
  form.ListViewContacts->header()->setSortIndicatorShown(false);
}

void ListContacts(TFormMain& form, const std::vector<TContact>& contacts) {
  QTreeWidget* list = form.ListViewContacts;
  for (const TContact& contact : contacts) {
    auto* row = new QTreeWidgetItem(list);
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    row->setText(TFormMain::kContactNameColumn, ToQ(contact.Name()));
    row->setText(TFormMain::kContactSurnameColumn, ToQ(contact.Surname()));
    row->setText(TFormMain::kContactNicknameColumn, ToQ(contact.Nickname()));
    row->setText(TFormMain::kContactIdColumn, QString::number(contact.Id()));
    row->setCheckState(TFormMain::kContactNameColumn, Qt::Unchecked);
  }
}

}  // namespace

void FillCategories(TFormMain& form) {
  QTreeWidget* list = form.ListViewCategories;
  list->clear();
  if (TSqliteDB::IsConnected()) {
    for (const TCategory& category : TCategory::GetAllCategories()) {
      auto* row = new QTreeWidgetItem(list);
      row->setText(TFormMain::kCategoryNameColumn, ToQ(category.Name()));
      row->setText(TFormMain::kCategoryIdColumn, QString::number(category.Id()));
      row->setIcon(TFormMain::kCategoryNameColumn,
                   ImageListCategory(IsGeneralCategory(category.Name()) ? kImageGeneralCategory : kImageCategory));
    }
  }
  if (QTreeWidgetItem* first = list->topLevelItem(0)) {
    list->setCurrentItem(first);
    CurrentCategoryName = FromQ(first->text(TFormMain::kCategoryNameColumn));
  }
  SetContactsCaption(form);
}

void FillContacts(TFormMain& form, std::int32_t categoryId) {
  ClearContacts(form);
  SetContactsCaption(form);
  ListContacts(form, TContact::GetContactsOfCategory(categoryId));
  if (QTreeWidgetItem* first = form.ListViewContacts->topLevelItem(0)) form.ListViewContacts->setCurrentItem(first);
}

void SearchContactsList(TFormMain& form, std::int32_t categoryId, const std::string& text, const std::string& column) {
  ClearContacts(form);
  ListContacts(form, TContact::SearchContacts(categoryId, text, column));
}

}  // namespace TAuxuliary
}  // namespace tolvane
