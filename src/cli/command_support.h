#pragma once

#include <QCommandLineParser>
#include <cstdint>
#include <string>
#include <vector>

#include "store/contact_store.h"

namespace tolvane::cli {

std::string utf8(const QString& text);
QString toQ(const std::string& text);

// The value of an option (the last, when given several times) and all of them.
std::string optionValue(const QCommandLineParser& arguments, const char* name);
std::vector<std::string> optionValues(const QCommandLineParser& arguments, const char* name);
std::vector<std::string> positionals(const QCommandLineParser& arguments);

// Throws UsageError unless the command got between `least` and `most` positional arguments.
void expectPositionals(const QCommandLineParser& arguments, std::size_t least, std::size_t most, const char* what);

// A contact id as typed; throws UsageError for anything but a positive number.
std::int32_t parseId(const std::string& text);
// Ids separated by commas (or given as several arguments).
std::vector<std::int32_t> parseIds(const std::vector<std::string>& texts);

// The stored category of exactly this name; throws CommandFailure when none.
Category requireCategory(ContactStore& store, const std::string& name);
// The stored contact; throws CommandFailure when none has this id.
Contact requireContact(ContactStore& store, std::int32_t id);

// The contacts of a category (every contact when `categoryName` is empty), or
// those with the given ids when any are given.
std::vector<Contact> selectContacts(ContactStore& store, const std::string& categoryName,
                                    const std::vector<std::int32_t>& ids);

// Sorted by name as the main window sorts its name column; equal names keep their order.
void sortByName(std::vector<Contact>& contacts);

// The options --category, --ids; --format, --fields.
void addSelectionOptions(QCommandLineParser& parser, const char* verb);
void addOutputOptions(QCommandLineParser& parser);
void checkOutputOptions(const QCommandLineParser& arguments);
void writeContactList(std::ostream& out, const QCommandLineParser& arguments, const std::vector<Contact>& contacts);

}  // namespace tolvane::cli
