#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tolvane::test {

// A proxy on loopback in front of a server that stops answering the
// addressbook-multiget report that would pass `cards` cards in all, as a
// slow server does; the requests after that one are forwarded again.
class StallingProxy {
public:
  StallingProxy(const std::filesystem::path& folder, int targetPort, int cards);
  ~StallingProxy();
  StallingProxy(const StallingProxy&) = delete;
  StallingProxy& operator=(const StallingProxy&) = delete;
  std::string url() const;
  // Whether it has stopped answering a report.
  bool stalled() const;

private:
  pid_t m_pid = -1;
  int m_port = 0;
  std::filesystem::path m_stalled;
};

// A second device, as a phone's address book is: a folder of cards that
// vdirsyncer keeps in step with an address book on the server (plain HTTP on
// loopback). Its configuration and status live in `folder`.
class FolderDevice {
public:
  // Whether vdirsyncer is installed; without it there is no second device.
  static bool available();

  FolderDevice(const std::filesystem::path& folder, const std::string& collectionUrl);

  // Runs vdirsyncer's sync; throws with its output when it fails.
  void sync() const;
  // The card with this UID in the folder, found by its text.
  std::optional<std::string> card(const std::string& uid) const;
  // Writes or replaces the card with this UID.
  void putCard(const std::string& uid, const std::string& text) const;
  void removeCard(const std::string& uid) const;
  std::size_t cardCount() const;

private:
  void run(const std::string& command) const;
  std::optional<std::filesystem::path> fileOf(const std::string& uid) const;

  std::filesystem::path m_folder;
  std::filesystem::path m_cards;
};

}  // namespace tolvane::test
