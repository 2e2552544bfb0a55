#pragma once

#include <cstddef>
#include <string_view>

namespace tolvane {

// Why a change of the program password is refused, checked in this order.
enum class PasswordChangeProblem { None, WrongOldPassword, NotConfirmed, EmptyNewPassword, TooShort };

// The fewest characters a new program password may have.
inline constexpr std::size_t kMinimumPasswordLength = 8;

// The length of `password` in characters: a UTF-8 sequence counts once.
[[nodiscard]] std::size_t passwordLength(std::string_view password);

// The checks before the password is changed: the old password must be the
// one in force, the new one typed twice alike, not empty and at least
// kMinimumPasswordLength characters long.
[[nodiscard]] PasswordChangeProblem checkPasswordChange(bool oldPasswordMatches, std::string_view newPassword,
                                                        std::string_view confirmed);

// What the user is told of a problem; the empty text for None.
const char* passwordChangeMessage(PasswordChangeProblem problem);

// What is shown beside a new password while it is typed: why it would be
// refused for its length, or the empty text while it is empty or long enough.
const char* newPasswordLengthHint(std::string_view newPassword);

// How hard a password would be to guess, shown while it is typed; it refuses nothing.
enum class PasswordStrength { Empty, Weak, Fair, Strong, VeryStrong };

// Estimated from its length in characters and the kinds of characters it
// uses (lower case, upper case, digits, other ASCII signs, anything else),
// as if each character were drawn at random from those kinds: an upper
// bound, so the words stay modest.
[[nodiscard]] PasswordStrength passwordStrength(std::string_view password);
// "Weak", "Fair", "Strong", "Very strong"; the empty text for Empty.
const char* passwordStrengthText(PasswordStrength strength);

}  // namespace tolvane
