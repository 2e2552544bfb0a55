/*
 * Checks the verdict on a password change, the message for it, the hint about length and the
 * strength estimate. The verdict names the first problem found, in the order old password,
 * confirmation, emptiness, length, and rows with two problems at once pin down which one wins.
 * Length is counted in characters, not in UTF-8 bytes.
 */
#include "common/password_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

// Shared by both tests below, so the refusal and the hint must use the same wording.
constexpr const char* kTooShort = "The new password is too short: it needs at least 8 characters.";

TEST(PasswordChange, ChecksInOrderAndTellsEachProblem) {
  struct Case {
    const char* name;
    // Only the outcome of comparing the old password is passed in, so the check never sees that
    // password.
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
      {"confirmation checked before length", true, "short", "shorT", PasswordChangeProblem::NotConfirmed,
       "New and confirmed new passwords are not identical. Please retry."},
      {"one character", true, "x", "x", PasswordChangeProblem::TooShort, kTooShort},
      {"seven characters", true, "1234567", "1234567", PasswordChangeProblem::TooShort, kTooShort},
      {"eight characters", true, "12345678", "12345678", PasswordChangeProblem::None, ""},
      {"seven characters in fourteen bytes", true, "ééééééé", "ééééééé", PasswordChangeProblem::TooShort, kTooShort},
      {"eight characters of two bytes", true, "éééééééé", "éééééééé", PasswordChangeProblem::None, ""},
      {"blanks are characters", true, "        ", "        ", PasswordChangeProblem::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PasswordChangeProblem problem = checkPasswordChange(c.oldMatches, c.newPassword, c.confirmed);
    EXPECT_EQ(problem, c.problem);
    // The message is derived from the problem alone, and None gives an empty text.
    EXPECT_EQ(passwordChangeMessage(problem), c.message);
  }
}

// An empty text gets no hint although it is shorter than 8 characters. Seven "é" still get it, as
// their 14 bytes count as 7, and the eighth makes it disappear.
TEST(PasswordChange, HintsAtTheLengthOnlyWhileItIsTooShort) {
  const struct {
    const char* password;
    std::string hint;
  } cases[] = {
      {"", ""}, {"a", kTooShort}, {"ééééééé", kTooShort}, {"éééééééé", ""}, {"long enough", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    EXPECT_EQ(newPasswordLengthHint(c.password), c.hint);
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
