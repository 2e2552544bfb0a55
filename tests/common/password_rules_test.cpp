#include "common/password_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

TEST(PasswordChange, ChecksInOrderAndTellsEachProblem) {
  struct Case {
    const char* name;
    bool oldMatches;
    std::string newPassword, confirmed;
    PasswordChangeProblem problem;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"accepted", true, "new secret", "new secret", PasswordChangeProblem::None, ""},
      {"wrong old password", false, "new secret", "new secret", PasswordChangeProblem::WrongOldPassword,
       "Incorrect old password"},
      {"the old password is checked first", false, "", "other", PasswordChangeProblem::WrongOldPassword,
       "Incorrect old password"},
      {"not confirmed", true, "new secret", "new secreT", PasswordChangeProblem::NotConfirmed,
       "New and confirmed new passwords are not identical. Please retry."},
      {"confirmation checked before emptiness", true, "", "x", PasswordChangeProblem::NotConfirmed,
       "New and confirmed new passwords are not identical. Please retry."},
      {"empty", true, "", "", PasswordChangeProblem::EmptyNewPassword, "New password cannot be empty!"},
      {"a blank is a password", true, " ", " ", PasswordChangeProblem::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PasswordChangeProblem problem = checkPasswordChange(c.oldMatches, c.newPassword, c.confirmed);
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(passwordChangeMessage(problem), c.message);
  }
}

TEST(PasswordStrength, GrowsWithLengthAndTheKindsOfCharacters) {
  const struct {
    const char* password;
    PasswordStrength strength;
  } cases[] = {
      {"", PasswordStrength::Empty},
      {"admin", PasswordStrength::Weak},
      {"12345678901", PasswordStrength::Weak},           // 11 digits: 37 bits
      {"correcthorse", PasswordStrength::Fair},          // 12 lower case letters: 56 bits
      {"Tr0ub4dor&3", PasswordStrength::Strong},         // 11 of all 95 ASCII kinds: 72 bits
      {"Correct-Horse7", PasswordStrength::VeryStrong},  // 14 of 95: 92 bits
      {"éééééé", PasswordStrength::Weak},                // six characters, not twelve bytes: 40 bits would be fair
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    EXPECT_EQ(passwordStrength(c.password), c.strength);
  }
}

}  // namespace
}  // namespace tolvane
