// The undo line alone, over a real store: what a removal took is offered,
// taken back whole, or withdrawn with nothing left offered.
#include "gui/undo_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "session_fixture.h"
#include "store/removal_undo.h"

namespace tolvane::test {
namespace {

class UndoBarTest : public SessionTest {
protected:
  void SetUp() override {
    openStore();
    general = *session->store().categoryByName("General");
  }

  // Adds a contact in "General" and removes it, keeping what was removed.
  RemovedItems removeNewContact(const std::string& name) {
    ContactTexts texts{};
    texts[static_cast<std::size_t>(ContactField::Name)] = name;
    const std::int32_t id = session->store().addContact(texts, {general});
    ContactRemoval removal = removeContactsKeeping(session->store(), {id});
    EXPECT_EQ(removal.removed.contacts.size(), 1u);
    return std::move(removal.removed);
  }
  std::vector<std::string> storedNames() const {
    std::vector<std::string> names;
    for (const Contact& contact : session->store().allContacts()) names.push_back(contact.text(ContactField::Name));
    return names;
  }
  bool shown() const { return bar.isVisibleTo(&window); }
  std::string text() const { return bar.findChild<QLabel*>("undoLabel")->text().toStdString(); }

  Category general{"General"};
  QWidget window;
  UndoBar& bar = *new UndoBar(&window);
};

TEST_F(UndoBarTest, OffersTheLastRemovalUntilTakenOrWithdrawn) {
  window.show();
  EXPECT_FALSE(shown());
  bar.offer(removeNewContact("Ada"), QStringLiteral("1 contact removed"));
  // A second removal replaces the first offer: only the last one comes back.
  bar.offer(removeNewContact("Bo"), QStringLiteral("1 contact removed again"));
  ASSERT_TRUE(shown());
  EXPECT_TRUE(bar.offered());
  EXPECT_EQ(text(), "1 contact removed again");

  QSignalSpy asked(&bar, &UndoBar::undoAsked);
  QTest::mouseClick(bar.findChild<QPushButton*>("undoButton"), Qt::LeftButton);
  EXPECT_EQ(asked.count(), 1);
  const RemovedItems removed = bar.take();
  restoreRemoved(session->store(), removed);
  EXPECT_EQ(storedNames(), std::vector<std::string>{"Bo"});
  EXPECT_FALSE(shown());
  EXPECT_FALSE(bar.offered()) << "nothing is left to undo a second time";
  EXPECT_TRUE(bar.take().empty());

  bar.offer(removeNewContact("Cy"), QStringLiteral("1 contact removed"));
  bar.withdraw();
  EXPECT_FALSE(shown());
  EXPECT_FALSE(bar.offered());
  EXPECT_EQ(text(), "");
}

}  // namespace
}  // namespace tolvane::test
