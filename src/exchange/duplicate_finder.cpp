#include "exchange/duplicate_finder.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "exchange/duplicate_keys.h"
#include "exchange/text_table.h"
#include "store/contact_store.h"

namespace tolvane {
namespace {

std::string displayName(std::string_view name, std::string_view surname) {
  if (name.empty()) return surname.empty() ? "a contact without a name" : std::string(surname);
  std::string text(name);
  if (!surname.empty()) {
    text += ' ';
    text += surname;
  }
  return text;
}

template <typename Texts>
std::string displayName(const Texts& texts) {
  return displayName(texts[static_cast<std::size_t>(ContactField::Name)],
                     texts[static_cast<std::size_t>(ContactField::Surname)]);
}

// Who a duplicate key was first met with: a stored contact or a row.
struct KeyOwner {
  std::size_t row;
  std::int32_t id;
  bool stored;
};

// The kinds of key, in the order they are matched.
constexpr std::size_t kKeyKinds = 3;
constexpr std::array<const char*, kKeyKinds> kKeyReasons = {"same email as ", "same cellphone as ",
                                                            "same name and surname as "};
using KeyOwners = std::array<const KeyOwner*, kKeyKinds>;

class DuplicateFinder {
public:
  // `storedCount`: how many stored contacts will be added.
  DuplicateFinder(ImportPlan& plan, std::size_t storedCount)
      : m_plan(plan),
        m_tables{{{storedCount + plan.rows.size(), m_keys},
                  {storedCount + plan.rows.size(), m_keys},
                  {storedCount + plan.rows.size(), m_keys}}},
        m_uids(storedCount + plan.rows.size(), m_keys, TextTable<KeyOwner>::Expect::Fewer) {
    m_storedNames.reserve(storedCount);
  }

  void addStored(const Contact& contact) {
    const ContactTexts& texts = contact.texts();
    auto text = [&texts](ContactField field) -> std::string_view { return texts[static_cast<std::size_t>(field)]; };
    const std::array<std::string, kKeyKinds> keys =
        keysOf(text(ContactField::Email), text(ContactField::MobileTelephone), text(ContactField::Name),
               text(ContactField::Surname));
    for (std::size_t k = 0; k < kKeyKinds; ++k) {
      if (!keys[k].empty()) (void)m_tables[k].findOrKeep(keys[k], KeyOwner{0, contact.id(), true});
    }
    m_storedNames.emplace(contact.id(), displayName(texts));
  }

  void checkRows() {
    for (std::size_t i = 0; i < m_plan.rows.size(); ++i) check(i);
  }

private:
  struct Text {
    const char* data;
    std::size_t size;
  };

  void check(std::size_t index) {
    ImportRow& row = m_plan.rows[index];
    const KeyOwners owners = keepKeys(row, index);
    const KeyOwner* sameUid = row.uid.empty() ? nullptr : m_uids.findOrKeep(row.uid, KeyOwner{index, 0, false});
    if (const std::size_t stored = firstStoredOwner(owners); stored < kKeyKinds) {
      markDuplicate(row, *owners[stored], kKeyReasons[stored]);
    } else if (sameUid != nullptr) {
      markDuplicate(row, *sameUid, "same UID as ");
    } else if (const std::size_t earlier = firstRowOwner(owners, row); earlier < kKeyKinds) {
      markDuplicate(row, *owners[earlier], kKeyReasons[earlier]);
    }
  }

  // Each key of the row is looked up and, when new, kept for the rows that
  // follow; a key already kept keeps its first owner, which is returned.
  KeyOwners keepKeys(const ImportRow& row, std::size_t index) {
    const std::array<std::string, kKeyKinds> keys =
        keysOf(row.texts[ContactField::Email], row.texts[ContactField::MobileTelephone], row.texts[ContactField::Name],
               row.texts[ContactField::Surname]);
    KeyOwners owners{};
    for (std::size_t k = 0; k < kKeyKinds; ++k) {
      if (!keys[k].empty()) owners[k] = m_tables[k].findOrKeep(keys[k], KeyOwner{index, 0, false});
    }
    return owners;
  }

  // The kind of the first key a stored contact owns, or kKeyKinds.
  static std::size_t firstStoredOwner(const KeyOwners& owners) {
    std::size_t k = 0;
    while (k < kKeyKinds && (owners[k] == nullptr || !owners[k]->stored)) ++k;
    return k;
  }

  // The kind of the first key an earlier row owns whose UID does not tell it
  // apart from `row`, or kKeyKinds.
  std::size_t firstRowOwner(const KeyOwners& owners, const ImportRow& row) const {
    std::size_t k = 0;
    while (k < kKeyKinds &&
           (owners[k] == nullptr || owners[k]->stored || differentUids(m_plan.rows[owners[k]->row], row))) {
      ++k;
    }
    return k;
  }

  static bool differentUids(const ImportRow& a, const ImportRow& b) {
    return !a.uid.empty() && !b.uid.empty() && a.uid != b.uid;
  }

  void markDuplicate(ImportRow& row, const KeyOwner& owner, const char* what) {
    m_reason = what;
    if (owner.stored) {
      row.duplicateOfStored = owner.id;
      m_reason += m_storedNames.at(owner.id);
    } else {
      const ImportRow& earlier = m_plan.rows[owner.row];
      row.duplicateOfRow = owner.row;
      m_reason += displayName(earlier.texts);
      m_reason += " at line ";
      m_reason += std::to_string(earlier.line);
      m_reason += " of the file";
    }
    row.duplicateReason = m_plan.memory->keep(m_reason);
  }

  // Names and surnames repeat, and folding one with accents takes long:
  // each is folded once, the first many thousands of them remembered.
  std::string_view folded(std::string_view text, std::string& scratch) {
    if (const Text* known = m_folds.find(text)) return {known->data, known->size};
    if (m_folds.full()) {
      scratch = foldForComparison(text);
      return scratch;
    }
    const std::string_view kept = m_keys.keep(foldForComparison(text));
    (void)m_folds.findOrKeep(text, Text{kept.data(), kept.size()});
    return kept;
  }

  // Email, cellphone and name, in the order of kKeyReasons.
  std::array<std::string, kKeyKinds> keysOf(std::string_view email, std::string_view cellphone, std::string_view name,
                                            std::string_view surname) {
    DuplicateKeys keys =
        duplicateKeysOfFoldedNames(email, cellphone, folded(name, m_foldedName), folded(surname, m_foldedSurname));
    return {std::move(keys.email), std::move(keys.cellphone), std::move(keys.fullName)};
  }

  static constexpr std::size_t kFoldsKept = 65536;

  ImportPlan& m_plan;
  LargeArena m_keys;
  // Email, cellphone, name.
  std::array<TextTable<KeyOwner>, kKeyKinds> m_tables;
  // The first row of each UID.
  TextTable<KeyOwner> m_uids;
  TextTable<Text> m_folds{kFoldsKept, m_keys, TextTable<Text>::Expect::Fewer};
  std::unordered_map<std::int32_t, std::string> m_storedNames;
  std::string m_foldedName;
  std::string m_foldedSurname;
  std::string m_reason;
};

}  // namespace

void markDuplicates(ContactStore& store, ImportPlan& plan) {
  const std::vector<Contact> stored = store.allContacts();
  DuplicateFinder finder(plan, stored.size());
  for (const Contact& contact : stored) finder.addStored(contact);
  finder.checkRows();
}

}  // namespace tolvane
