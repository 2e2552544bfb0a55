/*
 * Starts tolvane-cli as a child process, as a script would, and checks its exit code, both output
 * streams and what is left behind in the data folder. The suite creates one template folder with
 * init; each test gets a copy, and the fixture's helpers put the folder and the password in front
 * of a command before handing it to runCli, which returns an Outcome. JSON output is parsed back
 * for comparison, while the sending tests point the settings at a local SMTP peer and read the
 * events it wrote. The codes expected are 0 for success, 1 for a refusal or failure, 2 for a bad
 * command line, 3 for a wrong password and 4 for a folder in use. Steps inside a test build on
 * each other, since every command works on the data that the previous ones stored.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "messaging/peers.h"
#include "session/data_folder_lock.h"
#include "support/temp_dir.h"
#include "vcard/vcard_test_helpers.h"

namespace tolvane {
namespace {

using test::PythonPeer;
using test::readLines;
using test::TempFolder;

// The template is made with this password, so every command on a copied folder has to give the
// same one. Its 13 characters are above the minimum of 8 that passwd asks for, and the blank
// inside shows that the whole line counts as the password.
constexpr const char* kPassword = "correct horse";

// The two streams are kept apart because many tests need results on one and reasons on the other.
// The -1 also stands for a process that did not end normally, so it matches none of the codes the
// tests expect.
struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// An empty part is found in any text, which the resume case without an id relies on to check the
// exit code alone.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The messages the SMTP peer took, without its connection and login records.
std::vector<std::string> messagesIn(const std::filesystem::path& events) {
  // A record counts as a message when it has the quoted key rcpt_tos. The order of the file is
  // kept, so a test that sends several times can find later messages at higher indexes.
  std::vector<std::string> messages;
  for (std::string& line : readLines(events)) {
    if (contains(line, "\"rcpt_tos\"")) messages.push_back(std::move(line));
  }
  return messages;
}

// tolvane-cli as a user or a script runs it: arguments, standard input, and
// what comes back.
Outcome runCli(const std::vector<std::string>& arguments, const std::string& input = {}) {
  // The words go to QProcess as a list and pass through no shell, so blanks, quotes, '#' and line
  // breaks in an argument reach the program unchanged.
  QStringList words;
  for (const std::string& argument : arguments) words << QString::fromStdString(argument);
  QProcess process;
  process.start(QStringLiteral(TOLVANE_CLI), words);
  // EXPECT is used rather than ASSERT because gtest's fatal assertions return without a value and
  // do not compile in a function that returns an Outcome.
  EXPECT_TRUE(process.waitForStarted());
  process.write(input.data(), static_cast<qint64>(input.size()));
  // Closing the channel gives the child the end of its input once the written bytes are through.
  // Without it, a command that waits for another line, such as a missing password, would hang
  // until the time limit instead of reporting the end of input.
  process.closeWriteChannel();
  // The limit is two minutes. It only bounds a hanging program, as the call returns as soon as the
  // process ends.
  EXPECT_TRUE(process.waitForFinished(120000));
  Outcome run;
  // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into -1
  // and cannot pass for one of the program's own codes.
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput().toStdString();
  run.err = process.readAllStandardError().toStdString();
  return run;
}

// Text that is not a JSON array fails the test with the text printed, and the function still
// returns: array() of such a document is an empty array, so callers go on with no contacts.
QJsonArray parseJson(const std::string& text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  EXPECT_TRUE(document.isArray()) << text;
  return document.array();
}

// Keeps the order of the array, so comparing the result with a list also checks how the program
// sorted. A contact without the key name gives an empty string rather than being dropped.
std::vector<std::string> namesOf(const QJsonArray& contacts) {
  std::vector<std::string> names;
  for (const QJsonValue& contact : contacts)
    names.push_back(contact.toObject()[QStringLiteral("name")].toString().toStdString());
  return names;
}

// One data folder made by init for the whole suite (a password costs real
// time); each test works on its own copy.
class Cli : public ::testing::Test {
protected:
  // Runs once, before the first test of the suite. The template it makes must stay as init left
  // it, since each later test copies it; commands belong on m_folder, not here.
  static void SetUpTestSuite() {
    s_root = new TempFolder;
    const Outcome init = runCli({"--data-dir", (s_root->path() / "template").string(), "--password-stdin", "init"},
                                std::string(kPassword) + "\n");
    ASSERT_EQ(init.exitCode, 0) << init.err;
  }
  // The folder is held by a raw static pointer, which nothing destroys by itself, so it is deleted
  // here after the last test.
  static void TearDownTestSuite() {
    delete s_root;
    s_root = nullptr;
  }

  // The counter is raised before use, so the tests of one run get folder-1, folder-2 and so on,
  // and none sees the data of another. Without the recursive option, copy takes the files directly
  // in the template but nothing from subfolders.
  void SetUp() override {
    m_folder = s_root->path() / ("folder-" + std::to_string(++s_copies));
    std::filesystem::copy(s_root->path() / "template", m_folder);
  }

  // A command on this test's folder, unlocked with the password.
  Outcome cli(std::vector<std::string> arguments, const std::string& moreInput = {}) const {
    // The global options must come before the command word: {"show", "1"} becomes --data-dir, the
    // folder, --password-stdin, show, 1. On standard input the password is the first line, and
    // moreInput follows it for commands that read a second secret.
    arguments.insert(arguments.begin(), {"--data-dir", m_folder.string(), "--password-stdin"});
    return runCli(arguments, std::string(kPassword) + "\n" + moreInput);
  }

  // Gives back the first line of the output, which is the id of the new contact. The notice about
  // a created category goes to the error stream, so it does not get in the way.
  std::string add(std::vector<std::string> options) const {
    options.insert(options.begin(), "add");
    const Outcome run = cli(options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out.substr(0, run.out.find('\n'));
  }

  // The options land behind the fixed words, so {"--category", "Friends"} runs as list --format
  // json --category Friends.
  QJsonArray listJson(std::vector<std::string> options = {}) const {
    options.insert(options.begin(), {"list", "--format", "json"});
    const Outcome run = cli(options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return parseJson(run.out);
  }

  // Both statics are shared by all tests of the suite and live across them, whereas m_folder
  // belongs to the one test running, as gtest makes a new fixture object for each.
  static TempFolder* s_root;
  static int s_copies;
  std::filesystem::path m_folder;
};

TempFolder* Cli::s_root = nullptr;
int Cli::s_copies = 0;

// The cases run one after another on the same folder, so each must leave it unchanged for the
// next. Code 2 marks a command line that cannot be understood, code 1 a well-formed request that
// is refused for its value or for the stored data.
TEST_F(Cli, CommandLinesAndRefusalsGiveTheirCodeAndOneReason) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int exitCode;
    std::string errPart;
  };
  // New refusals are added as a row: a label for the failure message, the arguments behind the
  // global options, the exit code and a part of the reason. A row must not succeed, as the checks
  // after the loop expect a single contact and no new category.
  const std::vector<Case> cases = {
      {"no command", {}, 2, "Missing command"},
      {"unknown command", {"frobnicate"}, 2, "Unknown command 'frobnicate'"},
      {"unknown option", {"list", "--colour"}, 2, "Unknown option 'colour'"},
      {"unknown format", {"list", "--format", "xml"}, 2, "Unknown format 'xml'"},
      {"fields with csv", {"list", "--format", "csv", "--fields", "name"}, 2, "--fields does not go with"},
      {"unknown field", {"list", "--fields", "name,shoe"}, 2, "Unknown field 'shoe'"},
      {"id 0", {"show", "0"}, 2, "'0' is no contact id"},
      {"nobody of that name", {"show", "7a"}, 1, "No contact is named '7a'."},
      {"search field", {"search", "x", "--by", "shoe"}, 2, "Unknown field 'shoe'"},
      {"secret on the command line", {"settings", "smtp-password", "hunter2"}, 2, "never given on the command line"},
      {"unknown setting", {"settings", "colour"}, 2, "Unknown setting 'colour'"},
      {"edit with nothing to change", {"edit", "1"}, 2, "edit needs at least one field"},
      {"missing contact", {"show", "99"}, 1, "No contact has the id 99."},
      {"telephone",
       {"add", "--name", "X", "--telephone", "12a"},
       1,
       "Please use only digits, a leading '+', spaces, hyphens, dots, slashes and brackets in the telephone field"},
      {"cellphone",
       {"add", "--name", "X", "--cellphone", "0 12!"},
       1,
       "Please use only digits, a leading '+', spaces, hyphens, dots, slashes and brackets in the cellphone field"},
      {"zip",
       {"add", "--name", "X", "--zip", "N-0150/7"},
       1,
       "Please use only letters, digits, spaces and hyphens in the ZIP/Postal Code field"},
      {"a new category with a #, after a good one",
       {"add", "--name", "X", "--category", "Fine", "--category", "A#B"},
       1,
       "The character '#' is not allowed"},
      {"an empty new category", {"add", "--name", "X", "--category", " "}, 2, "A category name cannot be empty"},
      {"rename General",
       {"category", "rename", "General", "Main"},
       1,
       "General category cannot be changed. (Main category)."},
      {"remove General", {"category", "rm", "General"}, 1, "General category cannot be deleted. (Main category)."},
      {"category name taken", {"category", "add", "GENERAL"}, 1, "Category already exists !"},
      {"# in a category name", {"category", "add", "A#B"}, 1, "The character '#' is not allowed"},
      {"unknown category action", {"category", "paint", "X"}, 2, "Unknown category action 'paint'"},
      {"import of an unknown format", {"import", "contacts.txt"}, 1, "(.csv, .vcf)"},
      {"smtp port", {"settings", "smtp-port", "10000"}, 1, "smtp-port takes a whole number from 1 to 9999"},
      {"security", {"settings", "smtp-security", "ssl"}, 1, "smtp-security takes none, starttls or tls"},
      {"lock flag", {"settings", "lock-on-screen-lock", "maybe"}, 1, "lock-on-screen-lock takes yes or no"},
      {"lock minutes",
       {"settings", "lock-after-minutes", "1441"},
       1,
       "lock-after-minutes takes a whole number from 0 to 1440"},
      {"pace",
       {"settings", "messages-per-minute", "60001"},
       1,
       "messages-per-minute takes a whole number from 0 to 60000"},
      {"sender telephone",
       {"settings", "sms-sender", "phone"},
       1,
       "Please use only digits, a leading '+', spaces, hyphens, dots, slashes and brackets in the cellphone field"},
      {"removing several, one missing", {"rm", "1", "99"}, 1, "No contact has the id 99."},
  };
  // Gives the folder one stored contact, so that removing 1 and 99 together names one id that
  // exists and one that does not. The check after the loop then proves that the existing one was
  // kept.
  add({"--name", "Kept"});
  for (const Case& c : cases) {
    // Adds the label to any failure below, since all rows share the same lines of code.
    SCOPED_TRACE(c.what);
    const Outcome run = cli(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(contains(run.err, c.errPart)) << run.err;
    EXPECT_TRUE(contains(run.err, "tolvane-cli: ")) << run.err;
    // A refused command must print nothing to standard output, so that a script reading it cannot
    // take a partial result for a real one.
    EXPECT_EQ(run.out, "");
  }
  // Nothing refused was stored, and rm took none of its ids.
  EXPECT_EQ(namesOf(listJson()), std::vector<std::string>{"Kept"});
  // General alone shows that the row with Fine and A#B created neither: the good name comes first,
  // yet it must not be stored when a later one is refused.
  EXPECT_EQ(cli({"categories"}).out, "General\n");
}

// These commands go through runCli directly, because cli would add the right password and the
// existing folder, the very things varied here.
TEST_F(Cli, PasswordAndDataFolderProblems) {
  const std::string folder = m_folder.string();
  const Outcome wrong = runCli({"--data-dir", folder, "--password-stdin", "list"}, "not it\n");
  EXPECT_EQ(wrong.exitCode, 3);
  EXPECT_EQ(wrong.err, "tolvane-cli: Wrong password\n");

  // No input at all differs from a wrong password: there was no line to try, so the code is 1 with
  // its own reason instead of 3.
  const Outcome noInput = runCli({"--data-dir", folder, "--password-stdin", "list"}, "");
  EXPECT_EQ(noInput.exitCode, 1);
  EXPECT_TRUE(contains(noInput.err, "Standard input ended before the password line")) << noInput.err;

  // Two sources for the password contradict each other even though descriptor 0 is standard input
  // itself, so the command line is refused with code 2.
  const Outcome bothSources = runCli({"--data-dir", folder, "--password-stdin", "--password-fd", "0", "list"});
  EXPECT_EQ(bothSources.exitCode, 2);

  // A command that only reads must not create the folder it was pointed at, which the check for
  // its existence confirms; a mistyped path would otherwise leave an empty folder behind.
  const Outcome noData = runCli({"--data-dir", (m_folder / "elsewhere").string(), "--password-stdin", "list"}, "x\n");
  EXPECT_EQ(noData.exitCode, 1);
  EXPECT_TRUE(contains(noData.err, "There is no Tolvane data in")) << noData.err;
  EXPECT_FALSE(std::filesystem::exists(m_folder / "elsewhere"));

  const Outcome initAgain = runCli({"--data-dir", folder, "--password-stdin", "init"}, "other secret\n");
  EXPECT_EQ(initAgain.exitCode, 1);
  EXPECT_TRUE(contains(initAgain.err, "already holds Tolvane's data")) << initAgain.err;

  // A lone line break is a password line that is empty, unlike the missing line above, so the
  // reason is about the new password. Both refusals here must come before the folder is made:
  // neither this one nor "short", with 5 characters, may leave m_folder/new behind.
  const Outcome emptyNew = runCli({"--data-dir", (m_folder / "new").string(), "--password-stdin", "init"}, "\n");
  EXPECT_EQ(emptyNew.exitCode, 1);
  EXPECT_TRUE(contains(emptyNew.err, "New password cannot be empty!")) << emptyNew.err;
  EXPECT_FALSE(std::filesystem::exists(m_folder / "new"));

  const Outcome shortNew = runCli({"--data-dir", (m_folder / "new").string(), "--password-stdin", "init"}, "short\n");
  EXPECT_EQ(shortNew.exitCode, 1);
  EXPECT_TRUE(contains(shortNew.err, "too short")) << shortNew.err;
  EXPECT_FALSE(std::filesystem::exists(m_folder / "new"));
}

// Uses QProcess directly, as runCli returns only after the program has ended and this test has to
// look at it while it is still waiting for its password.
TEST_F(Cli, PasswordIsReadFromTheGivenDescriptorAndNeverSeenInTheProcess) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  QProcess process;
  process.setProgram(QStringLiteral(TOLVANE_CLI));
  // Only the number of the descriptor appears on the command line, not the secret. The child can
  // use the same number because descriptors made by pipe() are inherited and stay open across
  // exec.
  process.setArguments({QStringLiteral("--data-dir"), QString::fromStdString(m_folder.string()),
                        QStringLiteral("--password-fd"), QString::number(pipeEnds[0]), QStringLiteral("categories")});
  // Runs in the child between fork and exec. The child also inherits the writing end, and as long
  // as it held that open itself, reading to the end of the pipe could not finish.
  process.setChildProcessModifier([&pipeEnds] { ::close(pipeEnds[1]); });
  process.start();
  // The parent gives up its copy of the reading end only after this, when the child is known to
  // run with its own.
  ASSERT_TRUE(process.waitForStarted());
  ::close(pipeEnds[0]);
  // The program now waits for its password: what anyone may read of it
  // holds no secret, before or after it is given.
  const std::string proc = "/proc/" + std::to_string(process.processId());
  // Entries in cmdline and environ are separated by zero bytes. Reading through iterators into a
  // std::string keeps them, so the search covers all entries and does not stop after the first.
  const auto readAll = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Gives the program time to get as far as waiting for the password. It cannot move on in the
  // meantime, because nothing has been written to the pipe yet.
  QThread::msleep(200);
  EXPECT_FALSE(contains(readAll(proc + "/cmdline"), kPassword));
  EXPECT_FALSE(contains(readAll(proc + "/environ"), kPassword));
  const std::string line = std::string(kPassword) + "\n";
  // The line is 14 bytes long, which fits into an empty pipe, so one write takes it whole and does
  // not wait for the reader.
  ASSERT_EQ(::write(pipeEnds[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::close(pipeEnds[1]);
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  EXPECT_EQ(process.readAllStandardOutput().toStdString(), "General\n");
}

// Follows four contacts through one folder, so the order of the steps matters: ids and positions
// read early are used by the later edit and removal.
TEST_F(Cli, ContactsAreAddedListedSearchedEditedAndRemoved) {
  ASSERT_EQ(cli({"category", "add", "Friends"}).exitCode, 0);
  add({"--name", "zoe", "--email", "zoe@example.org"});
  // The comment text holds a line break, a comma and quotes, the characters most likely to be
  // damaged on the way through arguments, storage and JSON. The id is kept to find this contact
  // again below.
  const std::string emile = add({"--name", "émile", "--surname", "Dubois", "--cellphone", "+33612", "--category",
                                 "Friends", "--comments", "line one\nline two, \"quoted\""});
  add({"--name", "Adam", "--city", "Oslo"});
  add({"--name", "Zed"});

  // By name as the window sorts: by collation, letter case ignored, "é"
  // beside "e".
  QJsonArray all = listJson();
  EXPECT_EQ(namesOf(all), (std::vector<std::string>{"Adam", "émile", "Zed", "zoe"}));
  const QJsonObject stored = all[1].toObject();
  EXPECT_EQ(stored[QStringLiteral("id")].toInt(), std::stoi(emile));
  EXPECT_EQ(stored[QStringLiteral("surname")].toString(), QStringLiteral("Dubois"));
  EXPECT_EQ(stored[QStringLiteral("cellphone")].toString(), QStringLiteral("+33612"));
  EXPECT_EQ(stored[QStringLiteral("comments")].toString(), QStringLiteral("line one\nline two, \"quoted\""));
  // Only Friends was given when adding, yet General comes back as well and stands first: a contact
  // belongs to General besides the categories named for it.
  EXPECT_EQ(stored[QStringLiteral("categories")].toArray(),
            (QJsonArray{QStringLiteral("General"), QStringLiteral("Friends")}));
  // Without --fields the JSON carries 15 keys for a contact, so adding or removing a field has to
  // change this number too.
  EXPECT_EQ(stored.size(), 15);

  EXPECT_EQ(namesOf(listJson({"--category", "Friends"})), std::vector<std::string>{"émile"});
  // The window's search: letter case folded in all of Unicode, in any field.
  EXPECT_EQ(namesOf(parseJson(cli({"search", "ÉMILE", "--format", "json"}).out)), std::vector<std::string>{"émile"});
  EXPECT_EQ(namesOf(parseJson(cli({"search", "z", "--format", "json"}).out)), (std::vector<std::string>{"Zed", "zoe"}));
  EXPECT_EQ(namesOf(parseJson(cli({"search", "OSLO", "--by", "city", "--format", "json"}).out)),
            std::vector<std::string>{"Adam"});

  const Outcome table = cli({"list", "--fields", "name,city"});
  // The name column is as wide as its longest entry plus two blanks: émile takes 5, so city starts
  // after 7, which puts three blanks after "name" and "Adam". Counting bytes would give one more,
  // as "é" has two in UTF-8. Rows without a city end without trailing blanks.
  EXPECT_EQ(table.out, "name   city\nAdam   Oslo\némile\nZed\nzoe\n");
  const Outcome shown = cli({"show", emile});
  EXPECT_TRUE(contains(shown.out, "surname: Dubois\n")) << shown.out;
  EXPECT_TRUE(contains(shown.out, "categories: General, Friends\n")) << shown.out;

  // An edit changes only what it names and keeps the categories.
  const Outcome edited = cli({"edit", emile, "--email", "emile@example.org"});
  ASSERT_EQ(edited.exitCode, 0) << edited.err;
  // The first line of the edit's output is used as the id, so this also checks that edit reports
  // the contact it changed in a form that show accepts.
  const QJsonObject after =
      parseJson(cli({"show", edited.out.substr(0, edited.out.find('\n')), "--format", "json"}).out)[0].toObject();
  EXPECT_EQ(after[QStringLiteral("email")].toString(), QStringLiteral("emile@example.org"));
  EXPECT_EQ(after[QStringLiteral("surname")].toString(), QStringLiteral("Dubois"));
  EXPECT_EQ(after[QStringLiteral("categories")].toArray().size(), 2);

  // The list is Adam, émile, Zed, zoe, so positions 0 and 2 are Adam and Zed, removed in one
  // command. The ids are read from the list rather than assumed.
  const QJsonArray before = listJson();
  const Outcome removed = cli({"rm", std::to_string(before[0].toObject()[QStringLiteral("id")].toInt()),
                               std::to_string(before[2].toObject()[QStringLiteral("id")].toInt())});
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_EQ(namesOf(listJson()), (std::vector<std::string>{"émile", "zoe"}));

  ASSERT_EQ(cli({"category", "rename", "Friends", "Family"}).exitCode, 0);
  EXPECT_EQ(cli({"categories"}).out, "Family\nGeneral\n");
  // Removing a category must not remove its contacts: émile was in Family and is still listed
  // afterwards.
  ASSERT_EQ(cli({"category", "rm", "Family"}).exitCode, 0);
  EXPECT_EQ(cli({"categories"}).out, "General\n");
  EXPECT_EQ(namesOf(listJson()), (std::vector<std::string>{"émile", "zoe"}));
}

// Covers the shortcuts for use by hand: categories made on the fly by add, search over all fields,
// and show by name instead of id.
TEST_F(Cli, AddMakesItsCategoriesAndSearchAndShowFindContactsAnywhere) {
  const Outcome made = cli({"add", "--name", "Anna", "--surname", "Berg", "--category", "Chess"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // The notice goes to the error stream, which leaves standard output to the id. It must be the
  // whole text there, so nothing else may be reported.
  EXPECT_EQ(made.err, "Category Chess created.\n");
  // Another letter case is the same category; a name given twice makes it once.
  const Outcome again = cli({"add", "--name", "Bo", "--surname", "Ek", "--city", "Bergen", "--category", "CHESS",
                             "--category", "Go", "--category", "go"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  // One notice for three options: CHESS is the stored Chess in another letter case, Go is new, and
  // go repeats it within the same command.
  EXPECT_EQ(again.err, "Category Go created.\n");
  EXPECT_EQ(cli({"categories"}).out, "Chess\nGeneral\nGo\n");
  const QJsonArray bo = parseJson(cli({"show", "bo", "--format", "json", "--fields", "categories"}).out);
  // The contact shows the spelling of the stored category, Chess, not the CHESS typed for it.
  EXPECT_EQ(bo[0].toObject()[QStringLiteral("categories")].toArray(),
            (QJsonArray{QStringLiteral("General"), QStringLiteral("Chess"), QStringLiteral("Go")}));

  add({"--name", "\xC3\x89mile", "--surname", "Dag", "--email", "emile@berg.example"});
  add({"--name", "Dag", "--surname", "Moe"});
  // Runs a search as JSON and gives the names in the order found, failing if the command did, so
  // each expectation below needs just the words that differ.
  const auto found = [this](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "search");
    arguments.insert(arguments.end(), {"--format", "json"});
    const Outcome run = cli(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return namesOf(parseJson(run.out));
  };
  // Each match comes from another field: Anna by the surname Berg, Bo by the city Bergen and Émile
  // by the address at berg.example. The narrower searches below then drop the others one by one.
  EXPECT_EQ(found({"berg"}), (std::vector<std::string>{"Anna", "Bo", "\xC3\x89mile"}));
  EXPECT_EQ(found({"berg", "--by", "surname"}), std::vector<std::string>{"Anna"});
  EXPECT_EQ(found({"berg", "--category", "Go"}), std::vector<std::string>{"Bo"});
  // The field and the category must both match. Anna is in Chess too, but has no city, so Bo alone
  // is left.
  EXPECT_EQ(found({"BERG", "--by", "city", "--category", "Chess"}), std::vector<std::string>{"Bo"});
  EXPECT_EQ(found({"nowhere"}), std::vector<std::string>{});

  // By name, surname or both, letter case and accents aside.
  for (const char* name : {"anna", "BERG", "Anna Berg"}) {
    SCOPED_TRACE(name);
    const Outcome shown = cli({"show", name});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_TRUE(contains(shown.out, "name: Anna\nsurname: Berg\n")) << shown.out;
  }
  EXPECT_TRUE(contains(cli({"show", "emile dag"}).out, "email: emile@berg.example\n"));
  // The word is the first name of Dag Moe and the surname of Émile Dag. With two matches show does
  // not choose: it lists both on the error stream, prints no contact and asks for an id.
  const Outcome several = cli({"show", "dag"});
  EXPECT_EQ(several.exitCode, 1);
  EXPECT_EQ(several.out, "");
  // The blanks are column padding: "Émile" takes 5 and two follow, so "Dag" gets four blanks
  // before the next column. For the other row, the heading "surname" with 7 sets the width.
  EXPECT_TRUE(contains(several.err, "Dag    Moe")) << several.err;
  EXPECT_TRUE(contains(several.err, "\xC3\x89mile  Dag      emile@berg.example")) << several.err;
  EXPECT_TRUE(several.err.ends_with("tolvane-cli: 2 contacts are named 'dag'; show one of them by its id.\n"))
      << several.err;
  // Show needs the whole name. "Ann" is only the start of Anna, which search would find but show
  // must not.
  const Outcome none = cli({"show", "Ann"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.err, "tolvane-cli: No contact is named 'Ann'.\n");
}

// Checks that padding counts columns on the screen, neither bytes nor code points; the names are
// written as UTF-8 bytes so that the exact sequence, above all the combining mark, is fixed.
TEST_F(Cli, TableColumnsLineUpWithWideCharactersAndCombiningMarks) {
  add({"--name", "\xE5\xB1\xB1\xE7\x94\xB0", "--city", "\xE6\x9D\xB1\xE4\xBA\xAC"});  // two wide each
  add({"--name", "Ame\xCC\x81lie", "--city", "Paris"});                               // e and a combining acute
  add({"--name", "\xEA\xB9\x80", "--city", "\xEC\x84\x9C\xEC\x9A\xB8"});              // Hangul syllables
  const Outcome table = cli({"list", "--fields", "name,city"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  std::vector<std::string> lines;
  // Splits the table into lines without their line breaks. It depends on each line, the last
  // included, ending in one, so that find succeeds until start reaches the end of the text.
  for (std::size_t start = 0; start < table.out.size();) {
    const std::size_t end = table.out.find('\n', start);
    lines.push_back(table.out.substr(start, end - start));
    start = end + 1;
  }
  // The heading stays first and the rest is put in byte order, which makes the expected list
  // independent of how the collation orders scripts.
  std::sort(lines.begin() + 1, lines.end());
  // The widest name is Amélie with 6 columns, as the combining mark takes none, so city starts
  // after 8. The two wide characters take 4 and get four blanks, the single Hangul syllable takes
  // 2 and gets six.
  EXPECT_EQ(lines, (std::vector<std::string>{"name    city", "Ame\xCC\x81lie  Paris",
                                             "\xE5\xB1\xB1\xE7\x94\xB0    \xE6\x9D\xB1\xE4\xBA\xAC",
                                             "\xEA\xB9\x80      \xEC\x84\x9C\xEC\x9A\xB8"}));
}

// Exports from the test's folder and imports into a second one with another password, then
// compares the contacts of both as JSON.
TEST_F(Cli, ExportThenImportGivesBackTheSameContacts) {
  ASSERT_EQ(cli({"category", "add", "Work"}).exitCode, 0);
  // The leading blank in the zip's neighbour field, the quotes, the CRLF inside the comment and
  // the comma in the web address below are what a CSV writer has to quote and a reader must not
  // trim or split.
  add({"--name", "Ola", "--surname", "Nordmann", "--zip", "0150", "--category", "Work", "--comments",
       " leading blank, \"quotes\"\r\nand a second line"});
  add({"--name", "Kari", "--webpage", "https://example.org/a,b"});
  const std::string file = (m_folder / "contacts.csv").string();
  const Outcome exported = cli({"export", file});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  // The stdout listing is the same layout as the file.
  EXPECT_EQ(cli({"list", "--format", "csv"}).out.size(), std::filesystem::file_size(file));

  // The file now exists, so the same command a second time must refuse to overwrite it.
  const Outcome refused = cli({"export", file});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(contains(refused.err, "give --force")) << refused.err;

  // Holds Ola alone. It is imported at the end of the test, when Ola is already stored, to get a
  // duplicate.
  const Outcome workOnly = cli({"export", (m_folder / "work.csv").string(), "--category", "Work"});
  ASSERT_EQ(workOnly.exitCode, 0) << workOnly.err;

  // Into a fresh folder.
  const std::filesystem::path other = m_folder / "other";
  ASSERT_EQ(runCli({"--data-dir", other.string(), "--password-stdin", "init"}, "other secret\n").exitCode, 0);
  const auto inOther = [&other](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--data-dir", other.string(), "--password-stdin"});
    return runCli(arguments, "other secret\n");
  };
  const Outcome imported = inOther({"import", file});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  // Both contacts are in General, which a fresh folder already has, and Ola is in Work, which it
  // has not: two categories used, one of them new.
  EXPECT_EQ(imported.out, "2 contacts imported into 2 categories (1 new); 0 lines skipped.\n");
  // The compared fields are named, so ids, which each folder gives out for itself, play no part in
  // the comparison.
  QJsonArray back =
      parseJson(inOther({"list", "--format", "json", "--fields", "name,surname,zip,webpage,comments,categories"}).out);
  EXPECT_EQ(
      back,
      parseJson(cli({"list", "--format", "json", "--fields", "name,surname,zip,webpage,comments,categories"}).out));

  // A file that holds no contacts at all stores nothing and says why.
  std::ofstream(m_folder / "bad.csv") << "";
  const Outcome bad = inOther({"import", (m_folder / "bad.csv").string()});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.err, "tolvane-cli: The imported CSV file is not well formatted\n");
  EXPECT_EQ(parseJson(inOther({"list", "--format", "json"}).out).size(), 2);
  const Outcome work = inOther({"import", (m_folder / "work.csv").string()});
  EXPECT_EQ(work.out,
            "0 contacts imported into 0 categories (0 new); 0 lines skipped. 1 duplicate skipped.\n"
            "Line 2: duplicate skipped, same name and surname as Ola Nordmann\n");
}

TEST_F(Cli, AFileWithoutColumnNamesIsImportedWithTheColumnsNamed) {
  const std::string plain = (m_folder / "plain.csv").string();
  // Three contacts without a heading. The last field of Bo and the address of Cy are empty, so the
  // columns must be taken by position and empty ones must not shift the rest.
  std::ofstream(plain) << "Anna,Berg,anna@example.org,+47 22 33\r\nBo,Ek,bo@example.org,\r\nCy,Lund,,0170 1\r\n";
  const std::string named = (m_folder / "named.csv").string();
  // The heading exists but its words are not field names the program knows, which has to give
  // another reason than a file with no heading.
  std::ofstream(named) << "Vorname,Nachname,E-Post,Handy\r\nDag,Moe,dag@example.org,0170 2\r\n";
  const std::string vcard = (m_folder / "cards.vcf").string();
  std::ofstream(vcard) << "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:X\r\nEND:VCARD\r\n";

  struct Refusal {
    const char* what;
    std::vector<std::string> arguments;
    int exitCode;
    std::string err;
  };
  // Code 1 is for a file that cannot be read without more information, code 2 for options that are
  // wrong or do not fit together. The two long reasons are compared up to their line break, since
  // they tell the user what to type.
  const std::vector<Refusal> refusals = {
      {"no column names, none given",
       {"import", plain},
       1,
       "tolvane-cli: " + plain +
           " has no line of column names; name them in order with --columns, such as --columns name,surname,email\n"},
      {"unknown names, none given",
       {"import", named},
       1,
       "tolvane-cli: The columns of " + named +
           " have no names Tolvane knows; name them in order with --columns, such as --columns name,surname,email\n"},
      {"a name that is no field", {"import", plain, "--columns", "name,shoe"}, 2, "Unknown field 'shoe' in --columns"},
      {"no header without columns", {"import", plain, "--no-header"}, 2, "--no-header needs --columns"},
      {"columns of a vCard file", {"import", vcard, "--columns", "name"}, 2, "--columns goes with a CSV file only"},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.what);
    const Outcome run = cli(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(contains(run.err, c.err)) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // None of the refused imports may have stored a part of its file.
  EXPECT_EQ(listJson().size(), 0);

  // The first line holds an email address, so it is a contact.
  const Outcome guessed = cli({"import", plain, "--columns", "name,surname,email,cellphone"});
  ASSERT_EQ(guessed.exitCode, 0) << guessed.err;
  EXPECT_EQ(guessed.out, "3 contacts imported into 1 category (0 new); 0 lines skipped.\n");
  const QJsonArray three = listJson({"--fields", "name,email,cellphone"});
  ASSERT_EQ(three.size(), 3);
  EXPECT_EQ(three[0].toObject()[QStringLiteral("email")].toString(), QStringLiteral("anna@example.org"));
  // Cy has no address, so finding the number under cellphone shows that the empty column before it
  // was counted.
  EXPECT_EQ(three[2].toObject()[QStringLiteral("cellphone")].toString(), QStringLiteral("0170 1"));

  // Names no program writes are column names unless told otherwise; an empty
  // name leaves a column out.
  const Outcome withHeader = cli({"import", named, "--columns", "name,,email"});
  ASSERT_EQ(withHeader.exitCode, 0) << withHeader.err;
  EXPECT_TRUE(contains(withHeader.out, "1 contact imported")) << withHeader.out;
  // With --no-header the heading itself becomes a contact named Vorname, and Dag comes in a second
  // time because duplicates are to be added: two contacts from a file of two lines.
  const Outcome noHeader = cli({"import", named, "--columns", "name,,email", "--no-header", "--duplicates", "add"});
  ASSERT_EQ(noHeader.exitCode, 0) << noHeader.err;
  EXPECT_TRUE(contains(noHeader.out, "2 contacts imported")) << noHeader.out;
  // Three contacts from the plain file, Dag from the first import of the other, then Dag and
  // Vorname from the second: six in all.
  EXPECT_EQ(namesOf(listJson()), (std::vector<std::string>{"Anna", "Bo", "Cy", "Dag", "Dag", "Vorname"}));
}

TEST_F(Cli, VcardExportOfBothVersionsImportsBackTheSameContacts) {
  ASSERT_EQ(cli({"category", "add", "Famille"}).exitCode, 0);
  // Semicolon, comma and line break have a meaning of their own in vCard text and must be escaped
  // when written and restored when read; the accents check the encoding.
  add({"--name", "Émile", "--surname", "Zoë", "--cellphone", "+33612345678", "--city", "Saint-Étienne", "--category",
       "Famille", "--comments", "one; two, three\nfour"});
  add({"--name", "Kari", "--email", "kari@example.org"});
  const std::string fields = "name,surname,cellphone,city,email,comments,categories";
  for (const bool version3 : {false, true}) {
    SCOPED_TRACE(version3 ? "vCard 3.0" : "vCard 4.0");
    const std::string file = (m_folder / (version3 ? "cards3.vcf" : "cards4.vcf")).string();
    std::vector<std::string> exportCommand{"export", file};
    if (version3) exportCommand.push_back("--vcard3");
    ASSERT_EQ(cli(exportCommand).exitCode, 0);

    // Each version gets its own fresh folder. In a shared one, the second import would meet the
    // contacts of the first and skip them as duplicates.
    const std::filesystem::path other = m_folder / (version3 ? "other3" : "other4");
    ASSERT_EQ(runCli({"--data-dir", other.string(), "--password-stdin", "init"}, "other secret\n").exitCode, 0);
    const auto inOther = [&other](std::vector<std::string> arguments) {
      arguments.insert(arguments.begin(), {"--data-dir", other.string(), "--password-stdin"});
      return runCli(arguments, "other secret\n");
    };
    const Outcome imported = inOther({"import", file});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out, "2 contacts imported into 2 categories (1 new); 0 lines skipped.\n");
    EXPECT_EQ(parseJson(inOther({"list", "--format", "json", "--fields", fields}).out),
              parseJson(cli({"list", "--format", "json", "--fields", fields}).out));
    // Again: both are now possible duplicates, which update keeps as one contact each.
    EXPECT_EQ(inOther({"import", file, "--duplicates", "update"}).out,
              "2 contacts imported into 2 categories (0 new); 0 lines skipped. 2 of them updated stored contacts.\n");
    // The update wrote over the two stored contacts, so there are still two and not four.
    EXPECT_EQ(parseJson(inOther({"list", "--format", "json"}).out).size(), 2);
  }
}

// A line that is no property leaves its card imported, and each entry
// skipped is named with its line.
TEST_F(Cli, AnImportNamesEachLineAndDuplicateItSkipped) {
  const std::string file = (m_folder / "cards.vcf").string();
  // Two fixtures written one after the other make a single file, so line numbers run on from the
  // first into the second. Binary mode keeps the line ends of the fixtures as they are.
  std::ofstream(file, std::ios::binary) << test::vcardFixture("bare_fn_line.vcf")
                                        << test::vcardFixture("same_name_cards.vcf");
  const Outcome imported = cli({"import", file});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  const std::string reason =
      "not a vCard property (a name, then a colon and the value); the rest of its card is imported";
  // The summary counts skipped lines and skipped duplicates separately, and each gets a line of
  // its own below. The duplicate is a card of the same file, so it is named by the line of the
  // earlier card, 8, instead of by a stored contact.
  EXPECT_EQ(imported.out,
            "3 contacts imported into 1 category (0 new); 1 line skipped. 1 duplicate skipped.\nLine 3: " + reason +
                "\nLine 22: duplicate skipped, same UID as Sam Berg at line 8 of the file\n");
  // The error stream carries the unreadable line with the file's name but not the duplicate, which
  // is a normal result of an import.
  EXPECT_EQ(imported.err, file + ", line 3: " + reason + "\n");
  std::vector<std::string> names = namesOf(parseJson(cli({"list", "--format", "json"}).out));
  // Sorted here because both contacts named Sam and their order are not the point, just which
  // cards came in.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Chidi", "Sam", "Sam"}));
}

TEST_F(Cli, AFolderInUseIsLeftAloneWithItsOwnCode) {
  // Takes the lock in the test's own process and holds it until the end of the test, which plays
  // the part of another running program for the child.
  DataFolderLock held;
  ASSERT_EQ(held.acquire(m_folder), FolderLockResult::Acquired);
  // The time of the last write is compared after the attempt: a refused command must not have
  // touched the settings, even with the right password.
  const auto before = std::filesystem::last_write_time(m_folder / "settings.bin");
  const Outcome inUse =
      runCli({"--data-dir", m_folder.string(), "--password-stdin", "list"}, std::string(kPassword) + "\n");
  EXPECT_EQ(inUse.exitCode, 4);
  EXPECT_EQ(inUse.err, "tolvane-cli: " + alreadyRunningMessage(m_folder) + "\n");
  EXPECT_EQ(std::filesystem::last_write_time(m_folder / "settings.bin"), before);
}

TEST_F(Cli, SettingsAndTheProgramPassword) {
  ASSERT_EQ(cli({"settings", "smtp-host", "mail.example.org"}).exitCode, 0);
  ASSERT_EQ(cli({"settings", "smtp-security", "starttls"}).exitCode, 0);
  ASSERT_EQ(cli({"settings", "sms-cost", "0.07"}).exitCode, 0);
  EXPECT_EQ(cli({"settings", "lock-on-screen-lock"}).out, "yes\n");
  ASSERT_EQ(cli({"settings", "lock-on-screen-lock", "no"}).exitCode, 0);
  ASSERT_EQ(cli({"settings", "lock-after-minutes", "10"}).exitCode, 0);
  ASSERT_EQ(cli({"settings", "messages-per-minute", "120"}).exitCode, 0);
  // The value is no argument but the second line of standard input, behind the line with the
  // program password that cli writes first.
  const Outcome secret = cli({"settings", "smtp-password"}, "s3cret value\n");
  ASSERT_EQ(secret.exitCode, 0) << secret.err;

  // This output is kept and checked further down, also after smtp-security has been changed to
  // tls; those checks are about the state at this point, starttls included.
  const Outcome all = cli({"settings"});
  EXPECT_TRUE(contains(all.out, "smtp-host = mail.example.org\n")) << all.out;
  EXPECT_TRUE(contains(all.out, "smtp-security = starttls\n")) << all.out;
  ASSERT_EQ(cli({"settings", "smtp-security", "tls"}).exitCode, 0);
  EXPECT_EQ(cli({"settings", "smtp-security"}).out, "tls\n");
  EXPECT_TRUE(contains(all.out, "sms-cost = 0.07\n")) << all.out;
  // Compared as one piece, which also fixes the order in which these three settings are listed.
  EXPECT_TRUE(contains(all.out, "lock-on-screen-lock = no\nlock-after-minutes = 10\nmessages-per-minute = 120\n"))
      << all.out;
  EXPECT_TRUE(contains(all.out, "smtp-password = (set)\n")) << all.out;
  EXPECT_TRUE(contains(all.out, "sms-password = (not set)\n")) << all.out;
  // The listing tells that a password is set but must not show any of it.
  EXPECT_FALSE(contains(all.out, "s3cret")) << all.out;
  EXPECT_EQ(cli({"settings", "smtp-host"}).out, "mail.example.org\n");

  // There is no second line here, as cli sends just the program password. The setting must be
  // refused and not stored as empty.
  const Outcome missingValue = cli({"settings", "sms-password"});
  EXPECT_EQ(missingValue.exitCode, 1);

  const Outcome unconfirmedEmpty = cli({"passwd"}, "\n");
  EXPECT_EQ(unconfirmedEmpty.exitCode, 1);
  EXPECT_TRUE(contains(unconfirmedEmpty.err, "New password cannot be empty!")) << unconfirmedEmpty.err;

  // Seven characters, one below the minimum, so this checks the limit itself. Both refusals must
  // leave the old password valid, or the next command could not open the folder.
  const Outcome tooShort = cli({"passwd"}, "1234567\n");
  EXPECT_EQ(tooShort.exitCode, 1);
  EXPECT_TRUE(contains(tooShort.err, "The new password is too short: it needs at least 8 characters.")) << tooShort.err;

  const Outcome changed = cli({"passwd"}, "a new one\n");
  ASSERT_EQ(changed.exitCode, 0) << changed.err;
  EXPECT_EQ(changed.out, "Password changed!\n");
  // The old password must now fail with code 3, and the new one must open the same data: the host
  // stored before the change is still readable.
  EXPECT_EQ(runCli({"--data-dir", m_folder.string(), "--password-stdin", "settings", "smtp-host"},
                   std::string(kPassword) + "\n")
                .exitCode,
            3);
  const Outcome afterChange =
      runCli({"--data-dir", m_folder.string(), "--password-stdin", "settings", "smtp-host"}, "a new one\n");
  EXPECT_EQ(afterChange.out, "mail.example.org\n");
}

// The steps share one peer whose event file only grows, so the counts are running totals: 2 after
// the first send, 3 after the one to all and 6 after the paced one.
TEST_F(Cli, EmailsGoThroughTheEngineAndADryRunSendsNothing) {
  TempFolder peerFolder;
  const std::filesystem::path events = peerFolder.path() / "events.jsonl";
  // Below 10000: the settings file holds ports up to 9999.
  PythonPeer server("smtp_server.py", {"--out", events.string(), "--port-below", "10000"}, peerFolder.path());
  // The peer picks a port when it starts, so the address can be stored only now, through the same
  // settings command a user would take.
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, std::string>>{{"smtp-host", "127.0.0.1"},
                                                        {"smtp-port", std::to_string(server.port())},
                                                        {"sender-email", "me@example.org"},
                                                        {"sender-name", "Me"}}) {
    ASSERT_EQ(cli({"settings", key, value}).exitCode, 0);
  }
  // The three differ in what they can be reached by: Ann by email, Bo by email and SMS, Cy by
  // neither. Cy has to be reported as left out and must not count as a failure.
  add({"--name", "Ann", "--email", "ann@example.org"});
  add({"--name", "Bo", "--email", "bo@example.org", "--cellphone", "+4790"});
  add({"--name", "Cy"});
  std::ofstream(m_folder / "body.txt") << "Hello from a script.\n";
  const std::string body = (m_folder / "body.txt").string();

  const Outcome dry = cli({"send-email", "--dry-run", "--subject", "News", "--body-file", body});
  EXPECT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_TRUE(contains(dry.out, "  Ann <ann@example.org>\n  Bo <bo@example.org>\n")) << dry.out;
  EXPECT_TRUE(contains(dry.out, "1 of the chosen contacts have no email address.")) << dry.out;
  // All records are read here, not just messages, so this also proves that a dry run makes no
  // connection.
  EXPECT_TRUE(readLines(events).empty());

  const Outcome smsDry = cli({"send-sms", "--dry-run", "--body-file", body});
  EXPECT_EQ(smsDry.exitCode, 0) << smsDry.err;
  EXPECT_TRUE(contains(smsDry.out, "Would send 1 SMS")) << smsDry.out;
  EXPECT_TRUE(contains(smsDry.out, "  Bo +4790\n")) << smsDry.out;

  const Outcome sent = cli({"send-email", "--subject", "News", "--body-file", body});
  EXPECT_EQ(sent.exitCode, 0) << sent.err;
  EXPECT_TRUE(contains(sent.err, "Email Thread Number 1 created.")) << sent.err;
  EXPECT_TRUE(contains(sent.err, "tolvane-cli: 2 sent, 0 failed, 0 not sent.\n")) << sent.err;
  std::vector<std::string> messages = messagesIn(events);
  ASSERT_EQ(messages.size(), 2u);
  // The recipients are gathered into one text and searched, so the check holds whichever of the
  // two messages arrived first.
  std::string recipients;
  for (const std::string& line : messages) {
    recipients += QJsonDocument::fromJson(QByteArray::fromStdString(line))
                      .object()[QStringLiteral("rcpt_tos")]
                      .toArray()
                      .at(0)
                      .toString()
                      .toStdString() +
                  " ";
  }
  EXPECT_TRUE(contains(recipients, "ann@example.org")) << recipients;
  EXPECT_TRUE(contains(recipients, "bo@example.org")) << recipients;

  // With --to-all the chosen contacts share one message: the peer gets a single record with two
  // recipients, where the send before gave one record for each.
  const Outcome toAll = cli({"send-email", "--to-all", "--subject", "All", "--body-file", body, "--ids", "1,2"});
  EXPECT_EQ(toAll.exitCode, 0) << toAll.err;
  messages = messagesIn(events);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(messages[2]))
                .object()[QStringLiteral("rcpt_tos")]
                .toArray()
                .size(),
            2);

  // At 120 a minute each email goes half a second after the one before; one
  // worker, so that the last two share a connection made before.
  add({"--name", "Di", "--email", "di@example.org"});
  ASSERT_EQ(cli({"settings", "messages-per-minute", "120"}).exitCode, 0);
  ASSERT_EQ(cli({"settings", "max-threads", "1"}).exitCode, 0);
  const Outcome paced = cli({"send-email", "--subject", "Paced", "--body-file", body});
  EXPECT_EQ(paced.exitCode, 0) << paced.err;
  messages = messagesIn(events);
  // Three more for Ann, Bo and Di, who have an address; Cy is left out again.
  ASSERT_EQ(messages.size(), 6u);
  const auto arrival = [&](std::size_t i) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(messages[i])).object()[QStringLiteral("time")].toDouble();
  };
  // 120 a minute is 60 / 120 = 0.5 seconds between two emails. The limit of 0.4 leaves room for
  // differences in how long each takes to arrive.
  EXPECT_GE(arrival(5) - arrival(4), 0.4);
}

// Placeholders such as {City} are replaced for each contact, while a name that is no field stops
// the whole send before the first message.
TEST_F(Cli, FieldsInTheTextAreFilledPerContactAndUnknownNamesSendNothing) {
  TempFolder peerFolder;
  const std::filesystem::path events = peerFolder.path() / "events.jsonl";
  PythonPeer server("smtp_server.py", {"--out", events.string(), "--port-below", "10000"}, peerFolder.path());
  ASSERT_EQ(cli({"settings", "smtp-host", "127.0.0.1"}).exitCode, 0);
  ASSERT_EQ(cli({"settings", "smtp-port", std::to_string(server.port())}).exitCode, 0);
  ASSERT_EQ(cli({"settings", "sender-email", "me@example.org"}).exitCode, 0);
  add({"--name", "Ann", "--city", "Oslo", "--email", "ann@example.org", "--cellphone", "+4791"});
  add({"--name", "Bo", "--email", "bo@example.org", "--cellphone", "+4790"});
  std::ofstream(m_folder / "body.txt") << "Hello {Name} in {City}!\n";
  std::ofstream(m_folder / "typo.txt") << "Hello {Nmae}\n";
  const std::string body = (m_folder / "body.txt").string();
  const std::string typo = (m_folder / "typo.txt").string();

  const Outcome dry = cli({"send-email", "--dry-run", "--subject", "For {name}", "--body-file", body});
  EXPECT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_TRUE(contains(dry.out, "To: Ann <ann@example.org>\nSubject: For Ann\n\nHello Ann in Oslo!\n--\n")) << dry.out;
  // Bo has no city, so {City} becomes nothing and the text reads "in !". An empty field is
  // allowed; only an unknown one is refused.
  EXPECT_TRUE(contains(dry.out, "To: Bo <bo@example.org>\nSubject: For Bo\n\nHello Bo in !\n--\n")) << dry.out;
  const Outcome smsDry = cli({"send-sms", "--dry-run", "--body-file", body});
  EXPECT_EQ(smsDry.exitCode, 0) << smsDry.err;
  EXPECT_TRUE(contains(smsDry.out, "Would send 2 SMS")) << smsDry.out;
  // The body ends in a line break, which the SMS preview shows as a backslash and an n, so that
  // each text stays on one line.
  EXPECT_TRUE(contains(smsDry.out, "  Ann +4791: 1 SMS\n    Hello Ann in Oslo!\\n\n")) << smsDry.out;

  struct Refused {
    std::vector<std::string> words;
    std::string start;
  };
  // The third case uses a known field but sends one shared message to all, which cannot carry a
  // different name for each recipient. The other three hold the misspelt field, in the message or
  // in the subject.
  for (const auto& c : std::vector<Refused>{
           {{"send-email", "--subject", "News", "--body-file", typo}, "Unknown field {Nmae} in the message."},
           {{"send-email", "--subject", "{Nmae}", "--body-file", body}, "Unknown field {Nmae} in the subject."},
           {{"send-email", "--to-all", "--subject", "News", "--body-file", body}, "The field {Name} in the message"},
           {{"send-sms", "--body-file", typo}, "Unknown field {Nmae} in the message."}}) {
    SCOPED_TRACE(c.words[1]);
    const Outcome refused = cli(c.words);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(contains(refused.err, "tolvane-cli: " + c.start)) << refused.err;
  }
  // The settings and the peer would have allowed sending, so an empty list shows that the refusal
  // came before the first message.
  EXPECT_TRUE(messagesIn(events).empty());

  const Outcome sent = cli({"send-email", "--subject", "For {Name}", "--body-file", body});
  EXPECT_EQ(sent.exitCode, 0) << sent.err;
  std::vector<std::string> subjects;
  for (const std::string& line : messagesIn(events)) {
    subjects.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line))
                           .object()[QStringLiteral("subject")]
                           .toString()
                           .toStdString());
  }
  // Sorted because the order in which the two messages arrive is not part of what is checked.
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"For Ann", "For Bo"}));
}

// A contact whose name holds a line break cannot get a subject filled with
// it: that contact fails with the reason, the others get theirs, and the dry
// run shows the name escaped, never as a line of its own.
TEST_F(Cli, AFieldWithALineBreakFailsOnlyItsContact) {
  TempFolder peerFolder;
  const std::filesystem::path events = peerFolder.path() / "events.jsonl";
  PythonPeer server("smtp_server.py", {"--out", events.string(), "--port-below", "10000"}, peerFolder.path());
  ASSERT_EQ(cli({"settings", "smtp-host", "127.0.0.1"}).exitCode, 0);
  ASSERT_EQ(cli({"settings", "smtp-port", std::to_string(server.port())}).exitCode, 0);
  ASSERT_EQ(cli({"settings", "sender-email", "me@example.org"}).exitCode, 0);
  add({"--name", "Ann", "--email", "ann@example.org"});
  add({"--name", "Bo", "--email", "bo@example.org"});
  std::ofstream(m_folder / "cy.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cy\r\nN:;Cy\\nBcc: eve@example.org;;;\r\n"
                                        "EMAIL:cy@example.org\r\nEND:VCARD\r\n";
  ASSERT_EQ(cli({"import", (m_folder / "cy.vcf").string()}).exitCode, 0);
  std::ofstream(m_folder / "body.txt") << "Hello\n";
  const std::string body = (m_folder / "body.txt").string();

  const Outcome dry = cli({"send-email", "--dry-run", "--subject", "For {Name}", "--body-file", body});
  EXPECT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_TRUE(contains(dry.out, "Subject: For Cy\\nBcc: eve@example.org\nNot sent to this contact: ")) << dry.out;
  // Looks for a real line break before Bcc, unlike the escaped one expected above.
  EXPECT_FALSE(contains(dry.out, "\nBcc:")) << dry.out;

  const Outcome sent = cli({"send-email", "--subject", "For {Name}", "--body-file", body});
  // One failed recipient is enough for code 1, although the two others got their email.
  EXPECT_EQ(sent.exitCode, 1);
  EXPECT_TRUE(contains(sent.err, "tolvane-cli: 2 sent, 1 failed, 0 not sent.\n")) << sent.err;
  EXPECT_TRUE(contains(sent.err, "cy@example.org: a field filled into the subject holds a line break")) << sent.err;
  std::vector<std::string> recipients;
  for (const std::string& line : messagesIn(events)) {
    recipients.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line))
                             .object()[QStringLiteral("rcpt_tos")]
                             .toArray()
                             .at(0)
                             .toString()
                             .toStdString());
  }
  std::sort(recipients.begin(), recipients.end());
  EXPECT_EQ(recipients, (std::vector<std::string>{"ann@example.org", "bo@example.org"}));
}

// Goes through the life of a recorded send: partly failed, listed, resumed, complete and deleted.
// The id 1 is that of the first send recorded in this test's folder.
TEST_F(Cli, ASendIsRecordedListedResumedToTheRecipientsLeftAndDeleted) {
  TempFolder peerFolder;
  const std::filesystem::path refusing = peerFolder.path() / "refusing.jsonl";
  const std::filesystem::path accepting = peerFolder.path() / "accepting.jsonl";
  // Two peers with separate event files: the first turns Bo away, the second takes everyone. What
  // reaches the second can therefore only come from the resumed send.
  PythonPeer first("smtp_server.py",
                   {"--out", refusing.string(), "--port-below", "10000", "--reject", "bo@example.org"},
                   peerFolder.path());
  PythonPeer second("smtp_server.py", {"--out", accepting.string(), "--port-below", "10000"}, peerFolder.path());
  ASSERT_EQ(cli({"settings", "smtp-host", "127.0.0.1"}).exitCode, 0);
  ASSERT_EQ(cli({"settings", "smtp-port", std::to_string(first.port())}).exitCode, 0);
  ASSERT_EQ(cli({"settings", "sender-email", "me@example.org"}).exitCode, 0);
  add({"--name", "Ann", "--email", "ann@example.org"});
  add({"--name", "Bo", "--email", "bo@example.org"});
  std::ofstream(m_folder / "body.txt") << "Hello {Name}\n";
  EXPECT_EQ(cli({"sends"}).out, "No send is recorded.\n");

  const Outcome sent = cli({"send-email", "--subject", "News", "--body-file", (m_folder / "body.txt").string()});
  EXPECT_EQ(sent.exitCode, 1);
  EXPECT_TRUE(contains(sent.err, "tolvane-cli resume 1")) << sent.err;
  const Outcome listed = cli({"sends"});
  EXPECT_TRUE(contains(listed.out, "\temail\t1 sent, 1 failed, 0 not sent.\tNews\n")) << listed.out;
  const Outcome shown = cli({"sends", "1"});
  EXPECT_TRUE(contains(shown.out, "  ann@example.org\tsent\n  bo@example.org\tfailed: ")) << shown.out;

  // Changing the port between the two attempts shows that resume connects with the settings of now
  // and not with those of the first attempt.
  ASSERT_EQ(cli({"settings", "smtp-port", std::to_string(second.port())}).exitCode, 0);
  const Outcome resumed = cli({"resume", "1"});
  EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
  const std::vector<std::string> messages = messagesIn(accepting);
  // One message, not two: Ann was already sent to and must not get the email again.
  ASSERT_EQ(messages.size(), 1u);
  const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(messages[0])).object();
  EXPECT_EQ(message[QStringLiteral("rcpt_tos")].toArray().at(0).toString(), "bo@example.org");
  // The placeholder is filled for Bo in the resumed send as well. The line break arrives as CRLF,
  // the line end that email uses.
  EXPECT_EQ(message[QStringLiteral("text")].toString(), "Hello Bo\r\n");
  EXPECT_TRUE(contains(cli({"sends"}).out, "2 sent, 0 failed, 0 not sent."));
  // The record now has no recipient left, so a second resume does nothing and says so.
  EXPECT_EQ(cli({"resume", "1"}).out, "Nothing to resume in send 1.\n");

  // An id that is not recorded is refused with code 1, a missing id is a wrong command line with
  // code 2. The empty text in the last row means that its reason is not checked.
  for (const auto& [words, exitCode, says] : std::vector<std::tuple<std::vector<std::string>, int, std::string>>{
           {{"resume", "9"}, 1, "No recorded send has the id 9"},
           {{"sends", "--delete", "9"}, 1, "No recorded send has the id 9"},
           {{"resume"}, 2, ""},
       }) {
    SCOPED_TRACE(words.front());
    const Outcome refused = cli(words);
    EXPECT_EQ(refused.exitCode, exitCode) << refused.err;
    EXPECT_TRUE(contains(refused.err, says)) << refused.err;
  }
  EXPECT_EQ(cli({"sends", "--delete", "1"}).out, "Send 1 deleted.\n");
  EXPECT_EQ(cli({"sends"}).out, "No send is recorded.\n");
}

TEST_F(Cli, AFailedSendSaysSoInItsSummaryAndCode) {
  // Nothing listens on the port of a closed server.
  int port = 0;
  {
    // The peer lives only in this block. It is started to get a port that was free and below
    // 10000, and is gone before the port is put to use.
    TempFolder peerFolder;
    PythonPeer server("smtp_server.py", {"--port-below", "10000"}, peerFolder.path());
    port = server.port();
  }
  ASSERT_EQ(cli({"settings", "smtp-host", "127.0.0.1"}).exitCode, 0);
  ASSERT_EQ(cli({"settings", "smtp-port", std::to_string(port)}).exitCode, 0);
  add({"--name", "Ann", "--email", "ann@example.org"});
  // The connection fails, and this must show in three places: the log of the send, the summary
  // with its counts and the exit code. No body file is given, so the subject alone has to be
  // enough to start the send.
  const Outcome failed = cli({"send-email", "--subject", "x"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_TRUE(contains(failed.err, "Result : false")) << failed.err;
  EXPECT_TRUE(contains(failed.err, "tolvane-cli: 0 sent, 1 failed, 0 not sent.\n")) << failed.err;
}

}  // namespace
}  // namespace tolvane
