/*
 * Reads a new program password and checks it before anyone uses it.
 */
#include "cli/new_password.h"

#include "cli/exit_codes.h"
#include "common/password_rules.h"
#include "common/secure.h"

namespace tolvane::cli {

std::string readNewPassword(PasswordSource& passwords) {
  std::string password = passwords.readSecret("New program password: ");
  // Input that is not a terminal holds the password once, so it serves as its own confirmation and
  // the comparison passes; the check for an empty password still applies.
  std::string confirmed = passwords.fromTerminal() ? passwords.readSecret("Confirm new program password: ") : password;
  const WipeOnExit wipeConfirmed(confirmed);
  const PasswordChangeProblem problem = checkPasswordChange(true, password, confirmed);
  if (problem != PasswordChangeProblem::None) {
    wipe(password);
    throw CommandFailure(passwordChangeMessage(problem));
  }
  return password;
}

}  // namespace tolvane::cli
