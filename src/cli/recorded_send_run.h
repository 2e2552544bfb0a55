#pragma once

#include <cstddef>
#include <vector>

#include "cli/command.h"
#include "messaging/send_records.h"

namespace tolvane::cli {

// Throws CommandFailure when the account of `kind` cannot be used as set.
void checkAccountFor(const Session& session, messaging::SendKind kind);

// Sends the recorded send `send` to its recipients at `positions`, each marked
// in the store as it goes (sending before its message is handed over, then
// its outcome); returns the exit code.
int runRecordedSend(CommandContext& context, const messaging::RecordedSend& send,
                    const std::vector<std::size_t>& positions);

}  // namespace tolvane::cli
