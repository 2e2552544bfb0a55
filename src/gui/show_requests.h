#pragma once

#include <QObject>
#include <QString>
#include <filesystem>

class QLocalServer;

namespace tolvane {

// How a second start on a data folder in use brings the running program's
// window to the front: the run that holds the folder listens on a local
// socket in the user's runtime folder, named after the data folder.
class ShowRequests : public QObject {
  Q_OBJECT

public:
  explicit ShowRequests(const std::filesystem::path& dataFolder, QObject* parent = nullptr);

  // Starts listening, replacing a socket that a crashed run left behind;
  // call only while holding the folder's lock. Returns whether it listens.
  bool listen();

  // From a second start: asks the run holding `dataFolder` to show its
  // window. Returns whether that run took the request.
  static bool askRunningToShow(const std::filesystem::path& dataFolder);

signals:
  void showRequested();

private:
  void takeRequests();

  QLocalServer* m_server;
  QString m_name;
};

}  // namespace tolvane
