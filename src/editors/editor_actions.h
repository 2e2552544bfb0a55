#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/contact.h"

// What the two editing windows store when their action button is used. The
// windows only read their controls into these and show the outcome.
namespace tolvane::TAuxuliary {

// Stores a contact as the details window holds it, in the categories named
// (exactly, in this order; a name no longer stored is passed over). In
// "Update" mode the stored contact `contactId` is replaced in one transaction,
// so a failure leaves it as it was; any other action adds a new contact.
// Returns the id of the stored record, which in "Update" mode need not equal
// `contactId`.
std::int32_t saveContact(const std::string& action, std::int32_t contactId, const ContactTexts& texts,
                         const std::vector<std::string>& categoryNames);

// The category window's action: "New" adds `name`, "Update" renames
// `currentName` to it. A name equal to a stored one regardless of letter case
// is refused with "Category already exists !", the category being renamed
// included. Returns whether the add or rename ran, i.e. whether the window's
// work is done; false when refused, for an empty name and for any other action.
bool saveCategoryName(const std::string& action, const std::string& currentName, const std::string& name);

}  // namespace tolvane::TAuxuliary
