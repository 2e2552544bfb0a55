#pragma once

#include <string_view>

namespace tolvane {

// What stands in the way of a change of the program password, checked in
// this order.
enum class PasswordChangeProblem { None, WrongOldPassword, NotConfirmed, EmptyNewPassword };

[[nodiscard]] PasswordChangeProblem checkPasswordChange(bool oldPasswordMatches, std::string_view newPassword,
                                                        std::string_view confirmed);

// The user's text for a problem; empty for None.
const char* passwordChangeMessage(PasswordChangeProblem problem);

}  // namespace tolvane
