#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exchange/contact_import.h"
#include "store/store_fixture.h"
#include "support/temp_dir.h"
#include "vcard/vcard_test_helpers.h"

namespace tolvane {
namespace {

class VcardExchangeTest : public test::StoreTest {
protected:
  ImportPlan planFixture(const std::string& fixture) {
    test::writeFileBytes("in.vcf", test::vcardFixture(fixture));
    return planImport(store(), "in.vcf");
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

}  // namespace
}  // namespace tolvane
