#pragma once

#include <string>

#include "update/version_check.h"

namespace tolvane {

// Said when a version check is asked for while one runs.
inline constexpr const char* kVersionCheckRunningMessage = "Max Updaters created";

// The texts a version check shows.
std::string versionFailureMessage(const std::string& failure);
std::string updateQuestion(const std::string& latestVersion);

// Tells the user what a fetch found: a failure, "No updates found.", nothing
// for an empty page, or the update question, whose Yes opens `productPage`.
// Nothing is downloaded or run.
void presentVersionResult(const update::FetchResult& result, const std::string& currentVersion,
                          const std::string& productPage);

}  // namespace tolvane
