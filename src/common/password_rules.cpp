#include "common/password_rules.h"

namespace tolvane {

PasswordChangeProblem checkPasswordChange(bool oldPasswordMatches, std::string_view newPassword,
                                          std::string_view confirmed) {
  if (!oldPasswordMatches) return PasswordChangeProblem::WrongOldPassword;
  if (newPassword != confirmed) return PasswordChangeProblem::NotConfirmed;
  if (newPassword.empty()) return PasswordChangeProblem::EmptyNewPassword;
  return PasswordChangeProblem::None;
}

const char* passwordChangeMessage(PasswordChangeProblem problem) {
  switch (problem) {
    case PasswordChangeProblem::None:
      return "";
    case PasswordChangeProblem::WrongOldPassword:
      return "Incorrect old password";
    case PasswordChangeProblem::NotConfirmed:
      return "New and confirmed new passwords are not identical. Please retry.";
    case PasswordChangeProblem::EmptyNewPassword:
      return "New password cannot be empty!";
  }
  return "";
}

}  // namespace tolvane
