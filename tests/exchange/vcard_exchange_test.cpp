#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exchange/contact_export.h"
#include "exchange/contact_import.h"
#include "store/removal_undo.h"
#include "store/store_fixture.h"
#include "support/temp_dir.h"
#include "vcard/vcard_reader.h"
#include "vcard/vcard_test_helpers.h"

namespace tolvane {
namespace {

constexpr std::size_t at(ContactField field) { return static_cast<std::size_t>(field); }

class VcardExchangeTest : public test::StoreTest {
protected:
  ImportPlan planFixture(const std::string& fixture) {
    test::writeFileBytes("in.vcf", test::vcardFixture(fixture));
    return planImport(store(), "in.vcf");
  }

  std::int32_t storeContact(const std::string& name, const std::string& surname, const std::string& email = {}) {
    return store().addContact(test::contactTexts(name, surname, email), {});
  }

  // Each exported card's UID, in the file's order.
  std::vector<std::string> exportedUids(ExportFormat format,
                                        const std::unordered_map<std::int32_t, std::string>& cardUids = {}) {
    exportContacts(store(), "out.vcf", {}, {}, format, cardUids);
    std::vector<std::string> uids;
    for (const VcardCard& card : readVcards(test::vcardFixtureAt("out.vcf"))) {
      std::string uid;
      for (const VcardProperty& property : card.properties) {
        if (property.name == "UID") uid = property.value;
      }
      uids.push_back(uid);
    }
    return uids;
  }
};

// Cards as phones write them, each with a fault an import once had.
TEST_F(VcardExchangeTest, EachCardKeepsWhatItHolds) {
  struct Case {
    const char* fixture;
    std::vector<std::string> names;
    std::vector<std::pair<std::uint64_t, std::string>> skipped;
    std::vector<std::string> duplicateReasons;
  };
  const std::vector<Case> cases = {
      {"bare_fn_line.vcf",
       {"Chidi"},
       {{3, "not a vCard property (a name, then a colon and the value); the rest of its card is imported"}},
       {""}},
      {"org_only.vcf", {"Lindqvist Bygg AB"}, {}, {""}},
      // One name, different UIDs: two people. The same UID again: one card.
      {"same_name_cards.vcf", {"Sam", "Sam", "Sam"}, {}, {"", "", "same UID as Sam Berg at line 1 of the file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const ImportPlan plan = planFixture(c.fixture);
    std::vector<std::string> names;
    std::vector<std::string> reasons;
    for (const ImportRow& row : plan.rows) {
      names.emplace_back(row.texts[ContactField::Name]);
      reasons.emplace_back(row.duplicateReason);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(reasons, c.duplicateReasons);
    std::vector<std::pair<std::uint64_t, std::string>> skipped;
    for (const SkippedRow& row : plan.skipped) skipped.emplace_back(row.line, row.reason);
    EXPECT_EQ(skipped, c.skipped);
  }

  const ImportSummary summary = applyImport(store(), planFixture("bare_fn_line.vcf"), {});
  EXPECT_EQ(importSummaryText(summary),
            "1 contact imported into 1 category (0 new); 1 line skipped.\nLine 3: not a vCard property (a name, then a "
            "colon and the value); the rest of its card is imported");
  const Contact chidi = store().allContacts().at(0);
  EXPECT_EQ(chidi.email(), "chidi@example.org");
  EXPECT_EQ(chidi.comments(), "Met at the fair");
}

// A fax or a pager never becomes the cellphone; kept with the rest, it goes
// to Comments when asked.
TEST_F(VcardExchangeTest, AFaxIsKeptInCommentsNotTakenForACellphone) {
  (void)applyImport(store(), planFixture("fax_without_cell.vcf"), {DuplicateChoice::Skip, true});
  const Contact paula = store().allContacts().at(0);
  EXPECT_EQ(paula.telephone(), "+1 555 0100");
  EXPECT_EQ(paula.mobileTelephone(), "");
  EXPECT_EQ(paula.comments(), "TEL (FAX, WORK): +1 555 0199\nTEL (PAGER): +1 555 0142");
}

// Every exported card has a UID, the same at each export, through a removal
// undone, an edit and a rename; two people of one name have two.
TEST_F(VcardExchangeTest, ExportedCardsKeepTheirUids) {
  const std::int32_t ann = storeContact("Ann", "Lee", "ann@example.org");
  storeContact("Ann", "Lee", "other.ann@example.org");
  storeContact("Bo", "Berg");
  for (ExportFormat format : {ExportFormat::Vcard4, ExportFormat::Vcard3}) {
    SCOPED_TRACE(static_cast<int>(format));
    const std::vector<std::string> first = exportedUids(format);
    ASSERT_EQ(first.size(), 3u);
    for (const std::string& uid : first) {
      EXPECT_EQ(uid.size(), format == ExportFormat::Vcard4 ? 45u : 36u) << uid;
      EXPECT_EQ(std::count(first.begin(), first.end(), uid), 1) << uid;
    }
    EXPECT_EQ(exportedUids(format), first);
  }
  const std::vector<std::string> before = exportedUids(ExportFormat::Vcard3);

  ContactTexts edited = store().contactById(ann)->texts();
  edited[at(ContactField::City)] = "Lund";
  ASSERT_TRUE(store().saveContact(EditMode::Update, ann, edited, {"General"}).oldFound);
  EXPECT_EQ(exportedUids(ExportFormat::Vcard3), before);

  std::vector<std::string> sortedBefore = before;
  std::sort(sortedBefore.begin(), sortedBefore.end());
  const auto sortedUids = [&] {
    std::vector<std::string> uids = exportedUids(ExportFormat::Vcard3);
    std::sort(uids.begin(), uids.end());
    return uids;
  };
  const ContactRemoval removal = removeContactsKeeping(store(), {ann});
  restoreRemoved(store(), removal.removed);
  EXPECT_EQ(sortedUids(), sortedBefore);

  // Renamed, and renamed then removed and put back: the phone's card still.
  edited = store().contactById(ann)->texts();
  edited[at(ContactField::Name)] = "Anna";
  edited[at(ContactField::Surname)] = "Lindqvist";
  ASSERT_TRUE(store().saveContact(EditMode::Update, ann, edited, {"General"}).oldFound);
  EXPECT_EQ(sortedUids(), sortedBefore);
  const ContactRemoval renamedRemoval = removeContactsKeeping(store(), {ann});
  restoreRemoved(store(), renamedRemoval.removed);
  EXPECT_EQ(sortedUids(), sortedBefore);

  // A removed contact's UID goes with it: a newcomer given its id has a
  // UID of its own.
  const std::int32_t last = store().allContacts().back().id();
  const std::string lastUid = *store().cardUid(last);
  EXPECT_TRUE(store().removeContact(last));
  const std::int32_t newcomer = storeContact("Nils", "Holm");
  exportedUids(ExportFormat::Vcard3);
  EXPECT_NE(store().cardUid(newcomer), lastUid);

  // A synced contact's card keeps the server's UID.
  const std::int32_t bo = store().allContacts().back().id();
  const std::vector<std::string> synced = exportedUids(ExportFormat::Vcard4, {{bo, "phone-card-7"}});
  EXPECT_NE(std::find(synced.begin(), synced.end(), "phone-card-7"), synced.end());
}

// Another program reads the UID and REV of the exported file.
TEST_F(VcardExchangeTest, AnIndependentReaderReadsTheUidAndRev) {
  storeContact("Ann", "Lee", "ann@example.org");
  for (ExportFormat format : {ExportFormat::Vcard4, ExportFormat::Vcard3}) {
    SCOPED_TRACE(static_cast<int>(format));
    const std::string uid = exportedUids(format).at(0);
    const std::string read = test::readWithVobject("out.vcf");
    ASSERT_EQ(read.find("<exit"), std::string::npos) << read;
    const std::size_t uidAt = read.find(uid + "\n");
    ASSERT_NE(uidAt, std::string::npos) << read;
    const std::string rev = read.substr(uidAt + uid.size() + 1);
    EXPECT_EQ(rev.size(), 17u) << rev;  // 20261217T101500Z and its line end
    EXPECT_EQ(rev.back(), '\n');
    EXPECT_EQ(rev[rev.size() - 2], 'Z');
  }
}

}  // namespace
}  // namespace tolvane
