#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "exchange/contact_import.h"
#include "exchange/text_table.h"
#include "store/contact_store.h"

namespace tolvane {
namespace {

constexpr const char* kContactGoneMessage =
    "A contact the import was to update is no longer in the database. Nothing was imported.";

// The stored category for a name, created when the store has it in no letter
// case; names seen before are answered from memory.
class CategoryResolver {
public:
  // `names`: how many category names the rows give in all.
  CategoryResolver(ContactStore& store, std::size_t names) : CategoryResolver(store, store.allCategories(), names) {}

  Category resolve(const std::string& name) {
    const std::int32_t id = m_exact.findOrMake(name, [this, &name] {
      return m_folded.findOrMake(foldedName(name), [this, &name] {
        const std::int32_t created = m_store.addCategory(name);
        ++m_created;
        return created;
      });
    });
    return Category(name, id);
  }

  std::size_t created() const { return m_created; }

private:
  CategoryResolver(ContactStore& store, const std::vector<Category>& categories, std::size_t names)
      : m_store(store),
        m_exact(categories.size() + names, m_texts, TextTable<std::int32_t>::Expect::Fewer),
        m_folded(categories.size() + names, m_texts, TextTable<std::int32_t>::Expect::Fewer) {
    for (const Category& category : categories) {
      (void)m_exact.findOrKeep(category.name(), category.id());
      (void)m_folded.findOrKeep(foldedName(category.name()), category.id());
    }
  }

  ContactStore& m_store;
  LargeArena m_texts;
  TextTable<std::int32_t> m_exact;
  TextTable<std::int32_t> m_folded;
  std::size_t m_created = 0;
};

// The categories of one contact, each once however many the row names: the
// few a row usually has are scanned, many are looked up by id.
class LinkedCategories {
public:
  explicit LinkedCategories(std::vector<Category> categories) : m_list(std::move(categories)) {
    if (m_list.size() > kScanned) indexAll();
  }

  void add(Category category) {
    if (!m_ids.empty()) {
      if (m_ids.insert(category.id()).second) m_list.push_back(std::move(category));
      return;
    }
    const bool linked =
        std::any_of(m_list.begin(), m_list.end(), [&category](const Category& c) { return c.id() == category.id(); });
    if (linked) return;
    m_list.push_back(std::move(category));
    if (m_list.size() > kScanned) indexAll();
  }

  // Starts over with `first` alone, keeping the room taken so far.
  void restart(const Category& first) {
    m_list.clear();
    m_ids.clear();
    m_list.push_back(first);
  }

  const std::vector<Category>& list() const { return m_list; }
  std::vector<Category> take() { return std::move(m_list); }

private:
  static constexpr std::size_t kScanned = 16;

  void indexAll() {
    for (const Category& c : m_list) m_ids.insert(c.id());
  }

  std::vector<Category> m_list;
  std::unordered_set<std::int32_t> m_ids;
};

// Checked before anything is added: an added contact may be given the id of
// one removed since the plan was made.
void checkUpdatedContactsExist(ContactStore& store, const ImportPlan& plan) {
  std::unordered_set<std::int32_t> checked;
  for (const ImportRow& row : plan.rows) {
    if (row.duplicateOfStored && checked.insert(*row.duplicateOfStored).second &&
        !store.contactById(*row.duplicateOfStored)) {
      throw std::runtime_error(kContactGoneMessage);
    }
  }
}

// The rows of a plan stored one after the other, inside a transaction the
// caller holds: no savepoint per contact, since any failure rolls the whole
// import back.
class PlanStorer {
public:
  PlanStorer(ContactStore& store, const ImportPlan& plan, const ImportOptions& options)
      : m_store(store),
        m_plan(plan),
        m_options(options),
        m_categories(store, plan.categoryNameCount()),
        m_general(m_categories.resolve(kGeneralCategoryName)),
        m_linked({m_general}),
        m_rowContact(plan.rows.size()) {
    m_categoriesUsed.reserve(plan.categoryNameCount() + plan.rows.size());
    m_summary.rowsSkipped = plan.skipped.size();
    const std::size_t told = std::min(plan.skipped.size(), kSummarySkippedReasons);
    m_summary.firstSkipped.assign(plan.skipped.begin(), plan.skipped.begin() + static_cast<std::ptrdiff_t>(told));
  }

  void storeRows() {
    for (std::size_t i = 0; i < m_plan.rows.size(); ++i) storeRow(i);
  }

  ImportSummary summary() {
    m_summary.categoriesCreated = m_categories.created();
    std::sort(m_categoriesUsed.begin(), m_categoriesUsed.end());
    m_summary.categoriesUsed = static_cast<std::size_t>(std::unique(m_categoriesUsed.begin(), m_categoriesUsed.end()) -
                                                        m_categoriesUsed.begin());
    return m_summary;
  }

private:
  void storeRow(std::size_t i) {
    const ImportRow& row = m_plan.rows[i];
    // A skipped duplicate's categories are made too, as the plan named them
    // among the new ones.
    linkCategoriesOf(row);
    if (row.isDuplicate() && m_options.duplicates == DuplicateChoice::Skip) {
      ++m_summary.duplicatesSkipped;
      return;
    }
    for (const Category& category : m_linked.list()) m_categoriesUsed.push_back(category.id());
    std::string comments;
    const ContactTextViews texts = textsOf(row, comments);
    if (const std::optional<std::int32_t> target = updateTarget(row)) {
      m_rowContact[i] = update(*target, texts);
      ++m_summary.updated;
    } else {
      m_rowContact[i] = m_store.addContactInTransaction(texts, m_linked.list());
      ++m_summary.added;
    }
  }

  // The plan's texts as they are, unless the rest goes into the comments,
  // which are then made in `comments`.
  ContactTextViews textsOf(const ImportRow& row, std::string& comments) const {
    ContactTextViews texts = row.texts.views();
    if (!m_options.keepRestInComments || row.rest.empty()) return texts;
    std::string_view& commentsField = texts[static_cast<std::size_t>(ContactField::Comments)];
    comments = commentsField;
    for (const std::string& line : row.rest) {
      if (!comments.empty()) comments += '\n';
      comments += line;
    }
    commentsField = comments;
    return texts;
  }

  // "General" and the row's categories, made when the store has them in no
  // letter case.
  void linkCategoriesOf(const ImportRow& row) {
    m_linked.restart(m_general);
    for (const std::string& name : row.categories) m_linked.add(m_categories.resolve(name));
  }

  // The contact a duplicate row updates, as it is now; none when it is added.
  std::optional<std::int32_t> updateTarget(const ImportRow& row) const {
    if (!row.isDuplicate() || m_options.duplicates != DuplicateChoice::Update) return std::nullopt;
    std::optional<std::int32_t> target;
    if (row.duplicateOfStored) target = current(*row.duplicateOfStored);
    if (row.duplicateOfRow && m_rowContact[*row.duplicateOfRow]) target = current(*m_rowContact[*row.duplicateOfRow]);
    return target;
  }

  // The file's texts over the stored ones it leaves empty, and the file's
  // categories added to the contact's. Gives the contact's new id.
  std::int32_t update(std::int32_t target, const ContactTextViews& texts) {
    std::optional<Contact> stored = m_store.contactById(target);
    if (!stored) throw std::runtime_error(kContactGoneMessage);
    ContactTexts merged = stored->texts();
    for (std::size_t f = 0; f < kContactTextCount; ++f) {
      if (!texts[f].empty()) merged[f] = texts[f];
    }
    LinkedCategories mergedCategories(stored->categories());
    for (const Category& category : m_linked.list()) mergedCategories.add(category);
    const std::int32_t newId = m_store.replaceContact(target, Contact(std::move(merged), mergedCategories.take())).id;
    // The engine may give the new record the id the old one had.
    if (newId != target) m_replaced[target] = newId;
    return newId;
  }

  // The id a contact has now, after the replacements so far.
  std::int32_t current(std::int32_t id) const {
    for (auto next = m_replaced.find(id); next != m_replaced.end(); next = m_replaced.find(id)) id = next->second;
    return id;
  }

  ContactStore& m_store;
  const ImportPlan& m_plan;
  const ImportOptions& m_options;
  CategoryResolver m_categories;
  const Category m_general;
  // One for all rows, so that each row does not allocate its own.
  LinkedCategories m_linked;
  // The contact each row ended in, and the new id of each contact replaced.
  std::vector<std::optional<std::int32_t>> m_rowContact;
  std::unordered_map<std::int32_t, std::int32_t> m_replaced;
  // Every category linked, as often as it is: counted once at the end.
  std::vector<std::int32_t> m_categoriesUsed;
  ImportSummary m_summary;
};

}  // namespace

ImportSummary applyImport(ContactStore& store, const ImportPlan& plan, const ImportOptions& options) {
  if (!store.isConnected()) {
    throw std::runtime_error("The contacts cannot be imported since you are not connected with a database");
  }
  ScopedTransaction transaction(store.database());
  if (options.duplicates == DuplicateChoice::Update) checkUpdatedContactsExist(store, plan);
  PlanStorer storer(store, plan, options);
  storer.storeRows();
  transaction.commit();
  return storer.summary();
}

}  // namespace tolvane
