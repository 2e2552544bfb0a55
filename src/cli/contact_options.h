#pragma once

#include <QCommandLineParser>
#include <ostream>
#include <string>
#include <vector>

#include "store/contact_store.h"

namespace tolvane::cli {

// --name … --comments, one option per field, and --category (repeatable).
void addContactOptions(QCommandLineParser& parser);
// Whether any field option was given.
bool anyFieldGiven(const QCommandLineParser& arguments);
// Puts the given fields into `texts`, checked as the contact window checks
// them; throws CommandFailure with the window's message for a refused text.
void applyFieldOptions(const QCommandLineParser& arguments, ContactTexts& texts);
// "General" and then each --category, as stored; a name the store has in no
// letter case is made a category, and `notes` told so ("Category X
// created."). Throws CommandFailure for a name a category cannot have.
std::vector<std::string> chosenCategories(ContactStore& store, const QCommandLineParser& arguments,
                                          std::ostream& notes);

}  // namespace tolvane::cli
