#include <filesystem>

#include "cli/command.h"
#include "cli/command_support.h"
#include "cli/exchange_formats.h"
#include "cli/exit_codes.h"

namespace tolvane::cli {
namespace {

class ImportCommand final : public Command {
public:
  const char* name() const override { return "import"; }
  const char* summary() const override { return "Import the contacts of a file (.csv), all or nothing."; }
  void describe(QCommandLineParser& parser) const override {
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The file to import."));
  }
  void checkArguments(const QCommandLineParser& arguments) const override {
    expectPositionals(arguments, 1, 1, "FILE to import");
    (void)formatOfFile(positionals(arguments).front());
  }
  int execute(CommandContext& context) override {
    ContactStore& store = context.session.store();
    const std::string fileName = positionals(context.arguments).front();
    const std::size_t before = store.allContacts().size();
    const int toldBefore = context.ui.toldCount();
    formatOfFile(fileName).importFile(store, fileName);
    // A file the import refuses has been told, and nothing was stored.
    if (context.ui.toldCount() != toldBefore) return kExitFailed;
    context.out << (store.allContacts().size() - before) << " contacts imported from " << fileName << "\n";
    return kExitDone;
  }
};

class ExportCommand final : public Command {
public:
  const char* name() const override { return "export"; }
  const char* summary() const override {
    return "Export contacts to a file (.csv): every one, a category's or some ids.";
  }
  void describe(QCommandLineParser& parser) const override {
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The file to write."));
    parser.addOption({QStringLiteral("category"),
                      QStringLiteral("Export the contacts of this category; give it once per category."),
                      QStringLiteral("name")});
    parser.addOption(
        {QStringLiteral("ids"), QStringLiteral("Export the contacts with these ids (1,2,3)."), QStringLiteral("ids")});
    parser.addOption({QStringLiteral("force"), QStringLiteral("Replace FILE when it exists.")});
  }
  void checkArguments(const QCommandLineParser& arguments) const override {
    expectPositionals(arguments, 1, 1, "FILE to write");
    (void)formatOfFile(positionals(arguments).front());
    if (arguments.isSet(QStringLiteral("category")) && arguments.isSet(QStringLiteral("ids"))) {
      throw UsageError("Give --category or --ids, not both");
    }
    (void)parseIds(optionValues(arguments, "ids"));
  }
  int execute(CommandContext& context) override {
    ContactStore& store = context.session.store();
    const std::string fileName = positionals(context.arguments).front();
    ExportSelection selection;
    if (context.arguments.isSet(QStringLiteral("category"))) {
      selection.choice = ExportChoice::ContactsOfCategories;
      for (const std::string& name : optionValues(context.arguments, "category")) {
        selection.categoryNames.push_back(requireCategory(store, name).name());
      }
    } else if (context.arguments.isSet(QStringLiteral("ids"))) {
      selection.choice = ExportChoice::CheckedContacts;
      selection.contactIds = parseIds(optionValues(context.arguments, "ids"));
      for (const std::int32_t id : selection.contactIds) (void)requireContact(store, id);
    }
    std::error_code ignored;
    if (!context.arguments.isSet(QStringLiteral("force")) && std::filesystem::exists(fileName, ignored)) {
      throw CommandFailure(fileName + " already exists; give --force to replace it");
    }
    formatOfFile(fileName).exportFile(context.session, fileName, selection);
    context.out << "Contacts exported to " << fileName << "\n";
    return kExitDone;
  }
};

}  // namespace

std::unique_ptr<Command> makeImportCommand() { return std::make_unique<ImportCommand>(); }
std::unique_ptr<Command> makeExportCommand() { return std::make_unique<ExportCommand>(); }

}  // namespace tolvane::cli
