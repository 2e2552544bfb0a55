#pragma once

#include "exchange/contact_import.h"

namespace tolvane {

// Marks each row of `plan` that is likely a contact of `store` or an earlier
// row of the file, with the reason kept in the plan's memory. The first
// match wins: a stored contact before an earlier row, and email, then
// cellphone, then name. Of two rows, the same UID makes duplicates, and
// different UIDs never do.
void markDuplicates(ContactStore& store, ImportPlan& plan);

}  // namespace tolvane
