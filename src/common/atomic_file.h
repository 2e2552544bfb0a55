#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tolvane {

// Writes a file so that, whatever happens on the way (a crash, a full disk, a
// write error), the target holds either its old content or the new one whole.
// The bytes go to a new file without a name in the target's folder, which
// is flushed to disk, given a unique temporary name and renamed over the
// target; a process killed on the way leaves nothing behind. Where the file
// system cannot make such a file, the bytes go to a temporary file of a unique
// name from the start. Errors throw
// std::system_error; the temporary file is removed and the target is left
// untouched. A target the user may not write is not replaced either.
class AtomicFileWriter {
public:
  explicit AtomicFileWriter(std::filesystem::path target);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void write(std::string_view bytes);
  // Flushes, syncs and renames over the target. Without it nothing replaces
  // the target.
  void commit();

  // Temporary files for `target` are named this followed by six characters.
  static std::string temporaryPrefixFor(const std::filesystem::path& target);

private:
  void flushBuffer();
  void discard() noexcept;
  void removeTemporary() noexcept;

  std::filesystem::path m_target;
  std::filesystem::path m_temporary;  // empty while the file has no name
  int m_fd = -1;
  std::string m_buffer;
};

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace tolvane
