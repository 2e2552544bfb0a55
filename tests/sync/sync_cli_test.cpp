/*
 * Runs the command-line program as a separate process against a Radicale server on loopback and
 * checks what a first sync prints. The test fills an address book, initialises a data folder,
 * stores the account settings one command at a time and then syncs. Each command is a new process,
 * so what one stores reaches the next through the data folder.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <string>
#include <vector>

#include "messaging/peers.h"
#include "radicale_server.h"

namespace tolvane {
namespace {

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// tolvane-cli on `folder`, the program password and then `input` on its standard input.
Outcome runCli(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
               const std::string& input = {}) {
  QStringList words{QStringLiteral("--data-dir"), QString::fromStdString(folder.string()),
                    QStringLiteral("--password-stdin")};
  for (const std::string& argument : arguments) words << QString::fromStdString(argument);
  QProcess process;
  process.start(QStringLiteral(TOLVANE_CLI), words);
  EXPECT_TRUE(process.waitForStarted());
  // The program password takes the first line, so a command that reads a value of its own, such as
  // carddav-password, finds it on the second.
  const std::string typed = "correct horse\n" + input;
  process.write(typed.data(), static_cast<qint64>(typed.size()));
  // Gives the program end of file, so a read past the typed text ends instead of waiting.
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(300000));
  Outcome run;
  // After a crash the exit code means nothing; -1 cannot pass for success.
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput().toStdString();
  run.err = process.readAllStandardError().toStdString();
  return run;
}

// A first sync of many cards says on standard error how many have arrived,
// a batch at a time; standard output keeps the summary alone.
TEST(SyncCliTest, AFirstSyncTellsHowManyCardsHaveArrived) {
  test::TempFolder folder;
  test::RadicaleServer server(folder.path() / "radicale", false);
  const test::Phone phone(server.url(), {});
  phone.request("PROPFIND", "/", {}, {"Depth: 0"});
  std::string book;
  for (int i = 0; i < 1200; ++i) {
    const std::string n = std::to_string(i);
    book += "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-" + n + "\r\nFN:Person" + n + " Ek\r\nN:Ek;Person" + n +
            ";;;\r\nEND:VCARD\r\n";
  }
  // Dividing by 100 accepts any 2xx answer, 201 as well as 200.
  ASSERT_EQ(phone.request("PUT", "/anna/contacts/", book, {"Content-Type: text/vcard"}).status / 100, 2);

  const std::filesystem::path data = folder.path() / "data";
  ASSERT_EQ(runCli(data, {"init"}).exitCode, 0);
  for (const std::vector<std::string>& setting : std::vector<std::vector<std::string>>{
           {"carddav-url", server.url()}, {"carddav-user", "anna"}, {"carddav-addressbook", "/anna/contacts/"}}) {
    std::vector<std::string> words{"settings"};
    words.insert(words.end(), setting.begin(), setting.end());
    ASSERT_EQ(runCli(data, words).exitCode, 0) << setting[0];
  }
  ASSERT_EQ(runCli(data, {"settings", "carddav-password"}, "secret\n").exitCode, 0);

  const Outcome sync = runCli(data, {"sync"});
  ASSERT_EQ(sync.exitCode, 0) << sync.err;
  EXPECT_EQ(sync.out, "1200 received, 0 sent, 0 conflicts\n");
  // The cards come in batches of 500, 500 and 200, and each line gives the running total.
  EXPECT_EQ(sync.err, "500 of 1,200 received\n1,000 of 1,200 received\n1,200 of 1,200 received\n");
}

}  // namespace
}  // namespace tolvane
