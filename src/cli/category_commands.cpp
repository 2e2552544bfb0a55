/*
 * Lists the stored category names and adds, renames or removes one of them. Both commands keep the
 * base class's default need of an opened store, so execute finds one in the context's session.
 * checkArguments has to pass before execute runs, because execute indexes the values without
 * counting them again. The store answers a change with an outcome code; anything but Done becomes
 * an exception carrying the message, and only success reaches the exit code.
 */
#include "cli/command.h"
#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "common/input_checks.h"

namespace tolvane::cli {
namespace {

class CategoriesCommand final : public Command {
public:
  const char* name() const override { return "categories"; }
  const char* summary() const override { return "List the category names, one a line."; }
  void describe(QCommandLineParser&) const override {}
  // Zero is the least as well as the most, so a stray argument is refused by name and the empty
  // "Missing" text is never used.
  void checkArguments(const QCommandLineParser& arguments) const override { expectPositionals(arguments, 0, 0, ""); }
  int execute(CommandContext& context) override {
    for (const Category& category : context.session.store().allCategories()) context.out << category.name() << "\n";
    return kExitDone;
  }
};

// A name as the category window takes it; a "#" is refused rather than
// dropped, since nobody sees the name change.
std::string acceptedName(const std::string& name) {
  std::string cleaned = cleanCategoryName(name);
  // Any difference made by the cleaning refuses the name, so a returned name is exactly the one
  // typed.
  if (cleaned != name) throw CommandFailure(kCategorySeparatorMessage);
  return cleaned;
}

class CategoryCommand final : public Command {
public:
  const char* name() const override { return "category"; }
  const char* summary() const override {
    return "Add, rename or remove a category: category add|rename|rm NAME [NEW].";
  }
  void describe(QCommandLineParser& parser) const override {
    parser.addPositionalArgument(QStringLiteral("ACTION"), QStringLiteral("add, rename or rm."));
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("The category's name."));
    parser.addPositionalArgument(QStringLiteral("NEW"), QStringLiteral("The new name, for rename."),
                                 QStringLiteral("[NEW]"));
  }
  void checkArguments(const QCommandLineParser& arguments) const override {
    // The count includes the action word; requiring one value keeps front() below valid.
    expectPositionals(arguments, 1, 3, "action: add, rename or rm");
    const std::vector<std::string> values = positionals(arguments);
    const std::string& action = values.front();
    if (action == "rename") {
      expectPositionals(arguments, 3, 3, "names: category rename OLD NEW");
    } else if (action == "add" || action == "rm") {
      // "category rm A B" has three values where two may stand, so the error names 'B'; "category
      // add" alone gives "Missing category NAME".
      expectPositionals(arguments, 2, 2, "category NAME");
    } else {
      throw UsageError("Unknown category action '" + action + "'; the actions are add, rename and rm");
    }
  }
  int execute(CommandContext& context) override {
    ContactStore& store = context.session.store();
    const std::vector<std::string> values = positionals(context.arguments);
    const std::string& action = values[0];
    CategoryOutcome outcome = CategoryOutcome::Done;
    if (action == "add") {
      outcome = store.saveCategoryName(EditMode::Create, std::string(), acceptedName(values[1]));
    } else if (action == "rename") {
      outcome = store.renameCategoryChecked(values[1], acceptedName(values[2]));
    } else {
      // Only rm is left, as checkArguments refused other words. The name goes to the store as
      // typed, without acceptedName, since it names nothing new.
      outcome = store.removeCategoryChecked(values[1]);
    }
    // Tested before the general case below, which would otherwise report an empty name as a
    // CommandFailure instead of a usage error.
    if (outcome == CategoryOutcome::EmptyName) throw UsageError("A category name cannot be empty");
    if (outcome != CategoryOutcome::Done) {
      const CategoryAction done = action == "add"      ? CategoryAction::Add
                                  : action == "rename" ? CategoryAction::Rename
                                                       : CategoryAction::Remove;
      throw CommandFailure(categoryOutcomeMessage(outcome, done, values[1]));
    }
    return kExitDone;
  }
};

}  // namespace

std::unique_ptr<Command> makeCategoriesCommand() { return std::make_unique<CategoriesCommand>(); }
std::unique_ptr<Command> makeCategoryCommand() { return std::make_unique<CategoryCommand>(); }

}  // namespace tolvane::cli
