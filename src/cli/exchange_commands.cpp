/*
 * Runs the two commands that move contacts between the store and a file. Import first checks the
 * command line, then plans the whole file against the store, reports the lines the plan skipped,
 * and only then applies the plan and prints a summary. Export turns its options into a selection,
 * checks names and ids against the store and the target file on disk, then hands all of it to
 * exportContacts. Both parse their options twice: in checkArguments to reject bad input, and again
 * in execute for the values.
 */
#include <filesystem>
#include <iostream>

#include "cli/command.h"
#include "cli/command_support.h"
#include "cli/contact_fields.h"
#include "cli/exchange_formats.h"
#include "cli/exit_codes.h"
#include "exchange/contact_export.h"
#include "exchange/contact_import.h"
#include "sync/card_text.h"

namespace tolvane::cli {
namespace {

class ImportCommand final : public Command {
public:
  const char* name() const override { return "import"; }
  const char* summary() const override {
    return "Import the contacts of a file (.csv of this or another program, .vcf), all or nothing.";
  }
  void describe(QCommandLineParser& parser) const override {
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The file to import."));
    parser.addOption({QStringLiteral("duplicates"),
                      QStringLiteral("What to do with a possible duplicate: skip (the default), add or update."),
                      QStringLiteral("choice")});
    parser.addOption({QStringLiteral("keep-rest"), QStringLiteral("Keep what has no field in Comments.")});
    parser.addOption({QStringLiteral("columns"),
                      QStringLiteral("The fields of a CSV file's columns in order (name,surname,,email: an empty "
                                     "name leaves a column out), instead of those its first line names."),
                      QStringLiteral("fields")});
    parser.addOption({QStringLiteral("no-header"),
                      QStringLiteral("With --columns: the first line is a contact, not column names (by default "
                                     "it is when it holds an email address, a phone number or a web address).")});
  }
  // The program calls this before it asks for a password, locks the data folder or opens the
  // store, so it can judge the command line but not the contacts. Results cast to void are parsed
  // just for the exception a bad value raises; execute parses the same text again.
  void checkArguments(const QCommandLineParser& arguments) const override {
    expectPositionals(arguments, 1, 1, "FILE to import");
    const ExchangeFormat& format = formatOfFile(positionals(arguments).front());
    (void)duplicateChoice(arguments);
    // --columns describes the columns of a CSV file and is refused for .vcf. --no-header says how
    // to read the first line under those columns, so without --columns it is a usage error:
    // "import a.csv --no-header" ends here.
    if (arguments.isSet(QStringLiteral("columns"))) {
      if (format.exportFormat != ExportFormat::Csv) throw UsageError("--columns goes with a CSV file only");
      (void)parseImportColumns(optionValue(arguments, "columns"));
    } else if (arguments.isSet(QStringLiteral("no-header"))) {
      throw UsageError("--no-header needs --columns to name the columns");
    }
  }
  // Planning and applying are separate steps: the plan holds the rows, the skipped lines and the
  // duplicates found, and applyImport gets that same plan with the choices made on the command
  // line. Skipped rows do not change the exit code, which stays kExitDone.
  int execute(CommandContext& context) override {
    ContactStore& store = context.session.store();
    const std::string fileName = positionals(context.arguments).front();
    const ImportPlan plan = planFile(store, fileName, context.arguments);
    // The columns could not be matched to fields, so the command stops before applyImport. The
    // message depends on what the first line was: a contact, so the file has no column names, or
    // names that were not recognised.
    if (plan.format == ImportFormat::UnknownCsv) {
      throw CommandFailure((plan.firstLineIsContact ? fileName + " has no line of column names"
                                                    : "The columns of " + fileName + " have no names Tolvane knows") +
                           "; name them in order with --columns, such as --columns name,surname,email");
    }
    // Skipped lines go to standard error, apart from the summary on the command's output, and
    // before the import is applied, so they have been told even if applyImport throws.
    for (const SkippedRow& skipped : plan.skipped) {
      std::cerr << fileName << ", line " << skipped.line << ": " << skipped.reason << "\n";
    }
    ImportOptions options;
    options.duplicates = duplicateChoice(context.arguments);
    options.keepRestInComments = context.arguments.isSet(QStringLiteral("keep-rest"));
    context.out << importSummaryText(applyImport(store, plan, options)) << "\n";
    // Duplicates are listed one by one just for the Skip choice, where each was left out and the
    // user may want to look at it. With add or update they are not listed.
    if (options.duplicates == DuplicateChoice::Skip) {
      for (const ImportRow& row : plan.rows) {
        if (row.isDuplicate()) {
          context.out << "Line " << row.line << ": duplicate skipped, " << row.duplicateReason << "\n";
        }
      }
    }
    return kExitDone;
  }

private:
  // Without --columns the core works out the layout by itself. With it, the given fields replace
  // the names in the first line, so planImport takes a CsvReading.
  static ImportPlan planFile(ContactStore& store, const std::string& fileName, const QCommandLineParser& arguments) {
    if (!arguments.isSet(QStringLiteral("columns"))) return planImport(store, fileName);
    CsvReading reading;
    reading.fields = parseImportColumns(optionValue(arguments, "columns"));
    // Set just for --no-header; otherwise the member keeps its default, which leaves the question
    // of whether the first line is a contact to the planning.
    if (arguments.isSet(QStringLiteral("no-header"))) reading.firstLineIsContact = true;
    return planImport(store, fileName, reading);
  }

  // Shared by checkArguments and execute, so the choices accepted and the choices carried out
  // cannot drift apart. An empty value means skip, and the comparison is exact: "Skip" with a
  // capital is refused.
  static DuplicateChoice duplicateChoice(const QCommandLineParser& arguments) {
    const std::string choice = optionValue(arguments, "duplicates");
    if (choice.empty() || choice == "skip") return DuplicateChoice::Skip;
    if (choice == "add") return DuplicateChoice::Add;
    if (choice == "update") return DuplicateChoice::Update;
    throw UsageError("Unknown choice '" + choice + "' for --duplicates; the choices are skip, add and update");
  }
};

class ExportCommand final : public Command {
public:
  const char* name() const override { return "export"; }
  const char* summary() const override {
    return "Export contacts to a file (.csv, or .vcf as vCard 4.0): every one, a category's or some ids.";
  }
  void describe(QCommandLineParser& parser) const override {
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The file to write."));
    parser.addOption({QStringLiteral("category"),
                      QStringLiteral("Export the contacts of this category; give it once per category."),
                      QStringLiteral("name")});
    parser.addOption(
        {QStringLiteral("ids"), QStringLiteral("Export the contacts with these ids (1,2,3)."), QStringLiteral("ids")});
    parser.addOption({QStringLiteral("force"), QStringLiteral("Replace FILE when it exists.")});
    parser.addOption({QStringLiteral("vcard3"), QStringLiteral("Write vCard 3.0, for older phones.")});
  }
  // Checks what the command line alone can show; whether the categories and contacts exist has to
  // wait for execute, when the store is open. parseIds runs even without --ids, so it has to
  // accept an empty list.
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
    // With neither option the selection keeps its default choice. checkArguments has already
    // refused the two together, so the order of these branches decides nothing.
    if (context.arguments.isSet(QStringLiteral("category"))) {
      selection.choice = ExportChoice::ContactsOfCategories;
      for (const std::string& name : optionValues(context.arguments, "category")) {
        // The name passed on is the one the found category returns, not the text typed.
        selection.categoryNames.push_back(requireCategory(store, name).name());
      }
    } else if (context.arguments.isSet(QStringLiteral("ids"))) {
      selection.choice = ExportChoice::CheckedContacts;
      selection.contactIds = parseIds(optionValues(context.arguments, "ids"));
      // requireContact is called for its check alone and its result dropped. It runs over all the
      // ids before the export starts, so a bad id is met before the file is touched.
      for (const std::int32_t id : selection.contactIds) (void)requireContact(store, id);
    }
    // The error_code overload does not throw. If the file system cannot answer, exists returns
    // false and the export goes on, to meet the problem when it writes.
    std::error_code ignored;
    if (!context.arguments.isSet(QStringLiteral("force")) && std::filesystem::exists(fileName, ignored)) {
      throw CommandFailure(fileName + " already exists; give --force to replace it");
    }
    ExportFormat format = formatOfFile(fileName).exportFormat;
    // The extension .vcf maps to vCard 4.0, and --vcard3 lowers just that: "a.vcf --vcard3" is
    // written as Vcard3, while "a.csv --vcard3" stays CSV.
    if (format == ExportFormat::Vcard4 && context.arguments.isSet(QStringLiteral("vcard3")))
      format = ExportFormat::Vcard3;
    exportContacts(store, fileName, selection, {context.session.settingsPath(), context.session.databasePath()}, format,
                   syncedCardUids(store.database()));
    context.out << "Contacts exported to " << fileName << "\n";
    return kExitDone;
  }
};

}  // namespace

std::unique_ptr<Command> makeImportCommand() { return std::make_unique<ImportCommand>(); }
std::unique_ptr<Command> makeExportCommand() { return std::make_unique<ExportCommand>(); }

}  // namespace tolvane::cli
