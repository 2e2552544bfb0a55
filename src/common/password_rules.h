#pragma once

#include <string_view>

namespace tolvane {

// Why a change of the program password is refused, checked in this order.
enum class PasswordChangeProblem { None, WrongOldPassword, NotConfirmed, EmptyNewPassword };

// The checks before the password is changed: the old password must be the
// one in force, the new one typed twice alike, and not empty.
[[nodiscard]] PasswordChangeProblem checkPasswordChange(bool oldPasswordMatches, std::string_view newPassword,
                                                        std::string_view confirmed);

// What the user is told of a problem; the empty text for None.
const char* passwordChangeMessage(PasswordChangeProblem problem);

}  // namespace tolvane
