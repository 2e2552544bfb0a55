/*
 * Puts the result of a version check into words and shows it. The finding picks the message, and
 * only a differing version leads to a question, whose Yes opens the product page.
 */
#include "gui/version_answer.h"

#include "common/user_interface.h"

namespace tolvane {

std::string versionFailureMessage(const std::string& failure) {
  // Only this exact text means the server is there but the page is not.
  if (failure == "404 Not Found") return "Server Down. Retry later. Error : " + failure;
  return "You are Offline. Connect to internet and retry. Error : " + failure;
}

std::string updateQuestion(const std::string& latestVersion) {
  return "Update Found. Version :" + latestVersion + "\rUpdate Now ?";
}

void presentVersionResult(const update::FetchResult& result, const std::string& currentVersion,
                          const std::string& productPage) {
  switch (update::findVersion(result, currentVersion)) {
    case update::VersionFinding::Failed:
      ui().showMessage(MessageKind::InformationDefaultTitle, versionFailureMessage(result.failure));
      return;
    case update::VersionFinding::Unknown:
      return;
    case update::VersionFinding::Current:
      ui().showMessage(MessageKind::Plain, "No updates found.");
      return;
    case update::VersionFinding::Different:
      // The fetched body itself is quoted as the new version. "Different" needs no order between
      // the two, so an older version on the page is offered as well.
      if (ui().askYesNo("Tolvane", updateQuestion(result.body))) ui().openUrl(productPage);
      return;
  }
}

}  // namespace tolvane
