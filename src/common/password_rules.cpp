/*
 * Judges new passwords by simple counting and turns the verdicts into texts for the user. The
 * minimum length and the strength estimate both rest on passwordLength, so a multi-byte character
 * weighs as one in either. The functions keep no state and can be called on every keystroke.
 */
#include "common/password_rules.h"

#include <cmath>

namespace tolvane {

static_assert(kMinimumPasswordLength == 8, "the refusal's text names the length");

std::size_t passwordLength(std::string_view password) {
  std::size_t characters = 0;
  for (const char c : password) {
    // Continuation bytes of a UTF-8 sequence are part of the character before.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  return characters;
}

PasswordChangeProblem checkPasswordChange(bool oldPasswordMatches, std::string_view newPassword,
                                          std::string_view confirmed) {
  if (!oldPasswordMatches) return PasswordChangeProblem::WrongOldPassword;
  // Comes before the empty check, so an empty new password with a filled confirmation is reported
  // as not confirmed; only two empty ones get past here to the next line.
  if (newPassword != confirmed) return PasswordChangeProblem::NotConfirmed;
  if (newPassword.empty()) return PasswordChangeProblem::EmptyNewPassword;
  if (passwordLength(newPassword) < kMinimumPasswordLength) return PasswordChangeProblem::TooShort;
  return PasswordChangeProblem::None;
}

const char* passwordChangeMessage(PasswordChangeProblem problem) {
  switch (problem) {
    case PasswordChangeProblem::WrongOldPassword:
      return "Incorrect old password";
    case PasswordChangeProblem::NotConfirmed:
      return "New and confirmed new passwords are not identical. Please retry.";
    case PasswordChangeProblem::EmptyNewPassword:
      return "New password cannot be empty!";
    case PasswordChangeProblem::TooShort:
      return "The new password is too short: it needs at least 8 characters.";
    case PasswordChangeProblem::None:
      break;
  }
  return "";
}

const char* newPasswordLengthHint(std::string_view newPassword) {
  // Empty input gives no hint, though checkPasswordChange would refuse it.
  if (newPassword.empty() || passwordLength(newPassword) >= kMinimumPasswordLength) return "";
  return passwordChangeMessage(PasswordChangeProblem::TooShort);
}

PasswordStrength passwordStrength(std::string_view password) {
  if (password.empty()) return PasswordStrength::Empty;
  bool lower = false, upper = false, digit = false, sign = false, other = false;
  for (const char c : password) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 'a' && byte <= 'z') {
      lower = true;
    } else if (byte >= 'A' && byte <= 'Z') {
      upper = true;
    } else if (byte >= '0' && byte <= '9') {
      digit = true;
    } else if (byte < 0x80) {
      sign = true;
    } else {
      other = true;
    }
  }
  // The text is not empty, so at least one kind is set and the logarithm never gets a zero.
  const int pool = (lower ? 26 : 0) + (upper ? 26 : 0) + (digit ? 10 : 0) + (sign ? 33 : 0) + (other ? 100 : 0);
  // Length times the bits per character: "abcdefgh" gives 8 * log2(26), about 37.6, which is Weak;
  // "Abcdefg1" draws from 62 characters and gives about 47.6, which is Fair.
  const double bits = static_cast<double>(passwordLength(password)) * std::log2(static_cast<double>(pool));
  if (bits < 40) return PasswordStrength::Weak;
  if (bits < 60) return PasswordStrength::Fair;
  if (bits < 90) return PasswordStrength::Strong;
  return PasswordStrength::VeryStrong;
}

const char* passwordStrengthText(PasswordStrength strength) {
  switch (strength) {
    case PasswordStrength::Weak:
      return "Weak";
    case PasswordStrength::Fair:
      return "Fair";
    case PasswordStrength::Strong:
      return "Strong";
    case PasswordStrength::VeryStrong:
      return "Very strong";
    case PasswordStrength::Empty:
      break;
  }
  return "";
}

}  // namespace tolvane
