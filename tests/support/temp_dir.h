#pragma once

#include <filesystem>
#include <string>

namespace tolvane::test {

// A fresh temporary folder that is the process's working directory for the
// lifetime of this object; the program finds data.db and settings.bin there.
class ScopedWorkingDirectory {
public:
  ScopedWorkingDirectory();
  ~ScopedWorkingDirectory();
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

  const std::filesystem::path& path() const { return m_path; }

private:
  std::filesystem::path m_previous;
  std::filesystem::path m_path;
};

std::string readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tolvane::test
