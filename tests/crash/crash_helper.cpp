// A small program the crash trials kill with SIGKILL in the middle of one
// operation of the real core, and then run again to check what was left.
//
//   crash_helper prepare <base> <fresh> <older>   a store with contacts, a folder as a
//                                                 first start finds it, and the store with
//                                                 its settings file in the second form, for
//                                                 the trials to copy
//   crash_helper <operation> <folder> [file]      runs one operation
//   crash_helper check <operation> <folder> [file] checks the folder after a killed run
//
// Operations: create, import, export, save, password, migrate (the first
// unlock of a second-form settings file, which rewrites it in the third),
// init (a new data folder under a chosen password, as tolvane-cli init makes
// it). With TOLVANE_KILL_AT
// set to "<call>:<n>" (call one of fsync, fdatasync, rename, renameat2,
// linkat, link), the process kills itself at the n-th such call, before it
// runs: a deterministic kill point inside the engine's and our own writes.
// The hook lives in this program only.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "build_settings.h"
#include "common/cipher.h"
#include "csv/csv_exchange.h"
#include "exchange/contact_import.h"
#include "session/data_folder.h"
#include "session/session.h"
#include "settings/settings_store.h"
#include "store/contact_store.h"
#include "support/recording_ui.h"

namespace {

namespace fs = std::filesystem;

// ---- Kill points ----

struct KillPoint {
  std::string call;
  int count = 0;
};

const KillPoint& killPoint() {
  static const KillPoint point = [] {
    KillPoint p;
    const char* requested = std::getenv("TOLVANE_KILL_AT");
    if (requested == nullptr) return p;
    std::string text(requested);
    const auto colon = text.find(':');
    if (colon == std::string::npos) return p;
    p.call = text.substr(0, colon);
    p.count = std::atoi(text.c_str() + colon + 1);
    return p;
  }();
  return point;
}

void maybeDie(const char* call) {
  static int seen = 0;
  const KillPoint& point = killPoint();
  if (point.count <= 0 || point.call != call) return;
  if (++seen == point.count) ::raise(SIGKILL);
}

template <typename Function>
Function realFunction(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {
int fsync(int fd) {
  maybeDie("fsync");
  static auto real = realFunction<int (*)(int)>("fsync");
  return real(fd);
}
int fdatasync(int fd) {
  maybeDie("fdatasync");
  static auto real = realFunction<int (*)(int)>("fdatasync");
  return real(fd);
}
int rename(const char* from, const char* to) noexcept {
  maybeDie("rename");
  static auto real = realFunction<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept {
  maybeDie("renameat2");
  static auto real = realFunction<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  return real(fromDir, from, toDir, to, flags);
}
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept {
  maybeDie("linkat");
  static auto real = realFunction<int (*)(int, const char*, int, const char*, int)>("linkat");
  return real(fromDir, from, toDir, to, flags);
}
int link(const char* from, const char* to) noexcept {
  maybeDie("link");
  static auto real = realFunction<int (*)(const char*, const char*)>("link");
  return real(from, to);
}
}

namespace {

constexpr const char* kNewPassword = "changed password";
constexpr int kPreparedContacts = 30;
constexpr int kImportedContacts = 400;

// The cheapest key cost: the trials run hundreds of unlocks, and the cost
// changes nothing in how a file is written.
constexpr tolvane::KeyCost kCost = tolvane::kMinKeyCost;

std::string defaultPassword() { return std::string(tolvane::build::DefaultProgramPassword); }

[[noreturn]] void fail(const std::string& why) {
  std::cout << "FAIL " << why << std::endl;
  std::exit(1);
}

void openSession(tolvane::Session& session, const std::string& password) {
  session.setProgramPassword(password);
  session.loadSettings(password);
  if (!session.openStore(tolvane::StoreOpening::Activate)) fail("the store does not open");
}

int scalar(tolvane::ContactStore& store, const std::string& sql) {
  tolvane::ResultSet rows = store.database().query(sql);
  if (rows.atEnd()) fail("no answer to " + sql);
  return rows.asInt(0);
}

std::string importFile() {
  std::string text =
      "Name,Surname,Nickname,Telephone,Mobile phone,Address,City,State-province,Country,Zip,Email,Webpage,"
      "Comments,Categories\r\n";
  for (int i = 0; i < kImportedContacts; ++i) {
    text += "Imported " + std::to_string(i) + ",S,N,1,2,A,C,S,C,9,e@x.org,w,\"a, b\",Club " + std::to_string(i % 7) +
            "#General\r\n";
  }
  return text;
}

void prepare(const fs::path& folder) {
  fs::create_directories(folder);
  tolvane::SettingsFile::writeInitial((folder / tolvane::kSettingsFileName).string(), defaultPassword(), kCost);
  tolvane::Session session(folder, kCost);
  session.loadSettings(defaultPassword());
  if (!session.openStore(tolvane::StoreOpening::FirstShow)) fail("no store was made");
  tolvane::ContactStore& store = session.store();
  for (int i = 0; i < kPreparedContacts; ++i) {
    tolvane::ContactTexts texts{};
    texts[0] = "Prepared " + std::to_string(i);
    (void)store.saveContact(tolvane::EditMode::Create, 0, texts, {"General"});
  }
  session.settings().senderName = "before";
  if (!session.saveSettings(defaultPassword())) fail("settings not saved");
  std::ofstream(folder / "in.csv", std::ios::binary) << importFile();
}

// The same settings text sealed as a build before the third form did: the
// header without nonce, key check and checksum, and the cipher bytes alone.
void writeSecondForm(const fs::path& folder) {
  const std::string path = (folder / tolvane::kSettingsFileName).string();
  std::ifstream in(path, std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  const std::string bytes = read.str();
  const tolvane::SettingsFileParts parts = tolvane::splitSettingsFile(bytes, tolvane::affordableKeyMemoryKiB());
  const std::string secret = tolvane::deriveSettingsKey(defaultPassword(), parts.header);
  std::string plain;
  if (tolvane::unsealSettings(parts, secret, plain) != tolvane::Unsealing::Opened) fail("cannot open " + path);
  const std::string keyText =
      (std::string(tolvane::build::SettingsFileKey) + secret).substr(0, tolvane::cipher::kMaxTextBytes);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << tolvane::formatSettingsHeader(parts.header) + tolvane::cipher::encryptBytes(keyText, plain);
}

void initFolder(tolvane::Session& session) {
  tolvane::makeDataFolder(session.dataFolder());
  if (session.startNewDataFolder(kNewPassword) == tolvane::NewDataFolderStart::HoldsData) {
    fail("init does not take up the folder");
  }
  if (!session.openStore(tolvane::StoreOpening::FirstShow)) fail("init made no store");
}

void run(const std::string& operation, const fs::path& folder, const std::string& file) {
  tolvane::Session session(folder, kCost);
  if (operation == "create") {
    session.loadSettings(defaultPassword());
    (void)session.openStore(tolvane::StoreOpening::FirstShow);
  } else if (operation == "import") {
    openSession(session, defaultPassword());
    // Every row, as the import window stores them when told to add duplicates.
    const tolvane::ImportPlan plan = tolvane::planImport(session.store(), file);
    (void)tolvane::applyImport(session.store(), plan, {tolvane::DuplicateChoice::Add, false});
  } else if (operation == "export") {
    openSession(session, defaultPassword());
    tolvane::exportContactsToCsv(session.store(), file, {}, {});
  } else if (operation == "save") {
    session.loadSettings(defaultPassword());
    session.settings().senderName = "after";
    session.saveSettings(defaultPassword());
  } else if (operation == "password") {
    session.changeProgramPassword(defaultPassword(), kNewPassword);
  } else if (operation == "migrate") {
    session.loadSettings(defaultPassword());
  } else if (operation == "init") {
    initFolder(session);
  } else {
    fail("unknown operation " + operation);
  }
}

// Files a write of ours or of the engine leaves only while it runs.
std::vector<std::string> temporaryFiles(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp-") != std::string::npos || name.find("data.db.new") != std::string::npos ||
        name.find("-journal") != std::string::npos) {
      found.push_back(name);
    }
  }
  return found;
}

void checkStore(tolvane::ContactStore& store, const std::set<int>& allowedContacts) {
  if (store.readSchemaState() != tolvane::SchemaState::Complete) fail("the schema is not complete");
  tolvane::ResultSet rows = store.database().query("PRAGMA integrity_check;");
  if (rows.atEnd() || rows.asText(0) != "ok") fail("integrity_check: " + (rows.atEnd() ? "" : rows.asText(0)));
  const int contacts = scalar(store, "SELECT count(*) FROM contact");
  if (allowedContacts.count(contacts) == 0) fail("neither before nor after: " + std::to_string(contacts) + " contacts");
  if (scalar(store,
             "SELECT count(*) FROM contact_has_category WHERE contact_id NOT IN (SELECT id FROM contact) "
             "OR category_id NOT IN (SELECT id FROM category)") != 0) {
    fail("orphan links");
  }
  if (scalar(store, "SELECT count(*) FROM contact WHERE id NOT IN (SELECT contact_id FROM contact_has_category)") !=
      0) {
    fail("a contact in no category");
  }
  if (scalar(store, "SELECT count(*) FROM category WHERE name = 'General'") != 1) fail("no General category");
}

// A journal whose header reached the disk: the engine rolls its transaction
// back at the next open.
bool hotJournal(const fs::path& folder) {
  std::ifstream in(folder / "data.db-journal", std::ios::binary);
  char magic[8] = {};
  return in.read(magic, sizeof magic) && std::memcmp(magic, "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) == 0;
}

void checkExport(const std::string& file) {
  std::error_code ignored;
  if (!fs::exists(file, ignored)) return;  // killed before the rename: no export
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string bytes = text.str();
  int lines = 0;
  for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  if (lines != kPreparedContacts + 1) fail("a partial export of " + std::to_string(lines) + " lines");
}

// A killed init leaves nothing, or a start that the next init finishes;
// never a folder under the default password.
void checkInit(const fs::path& folder) {
  tolvane::test::RecordingUi ui;
  std::error_code ignored;
  if (fs::exists(folder / tolvane::kSettingsFileName, ignored)) {
    const tolvane::Session killed(folder, kCost);
    if (killed.checkProgramPassword(defaultPassword())) fail("settings.bin opens with the default password");
  }
  tolvane::Session session(folder, kCost);  // init again
  tolvane::makeDataFolder(folder);
  if (session.startNewDataFolder(kNewPassword) == tolvane::NewDataFolderStart::HoldsData) {
    // Killed once the store was in place: the folder is complete.
    if (!fs::exists(folder / tolvane::kDatabaseFileName, ignored)) fail("init again refuses a folder without a store");
    if (!session.checkProgramPassword(kNewPassword)) fail("the complete folder does not open with the chosen password");
    session.setProgramPassword(kNewPassword);
    session.loadSettings(kNewPassword);
  }
  if (!session.openStore(tolvane::StoreOpening::FirstShow)) fail("the store does not open after init again");
  if (!ui.messages.empty() || !ui.questions.empty()) {
    fail("init again told the user: " + (ui.messages.empty() ? ui.questions.front() : ui.messages.front().text));
  }
  checkStore(session.store(), {0});
  session.closeStore();
  const tolvane::Session next(folder, kCost);
  if (!next.checkProgramPassword(kNewPassword)) fail("settings.bin does not open with the chosen password");
  for (const std::string& name : temporaryFiles(folder)) {
    if (name != "data.db-journal") fail("left after init again: " + name);
  }
}

void check(const std::string& operation, const fs::path& folder, const std::string& file) {
  if (operation == "init") {
    checkInit(folder);
    return;
  }
  const std::vector<std::string> leftBefore = temporaryFiles(file.empty() ? folder : fs::path(file).parent_path());
  for (const std::string& name : leftBefore) {
    // A settings save or a store creation may be killed after its content was
    // complete and named, and the engine's journal is how it rolls back an
    // interrupted transaction; the next start clears all three. An export
    // killed between naming its complete file and the rename leaves that
    // file: a window of two system calls, told apart here so it stays seen.
    if (name.rfind("settings.bin.tmp-", 0) == 0 || name.rfind("data.db.new", 0) == 0 || name == "data.db-journal") {
      continue;
    }
    if (operation == "export" && name.rfind("out.csv.tmp-", 0) == 0) {
      std::cout << "NOTE complete export left under a temporary name: " << name << std::endl;
      fs::remove(fs::path(file).parent_path() / name);
      continue;
    }
    fail("left behind: " + name);
  }

  const bool journalWasHot = hotJournal(folder);
  tolvane::test::RecordingUi ui;
  tolvane::Session session(folder, kCost);  // the next start
  const bool oldFits = session.checkProgramPassword(defaultPassword());
  const bool newFits = operation == "password" && session.checkProgramPassword(kNewPassword);
  if (!oldFits && !newFits) fail("settings.bin opens with neither password");
  const std::string password = oldFits ? defaultPassword() : kNewPassword;
  session.setProgramPassword(password);
  session.loadSettings(password);
  if (session.databaseKey().empty() && operation != "create") fail("settings.bin holds no database key");
  if (operation == "migrate" && session.settings().senderName != "before") fail("the sender name was lost");
  if (operation == "save" && session.settings().senderName != "before" && session.settings().senderName != "after") {
    fail("the settings hold neither the old nor the new sender name");
  }

  if (!session.openStore(tolvane::StoreOpening::FirstShow)) fail("the store does not open at the next start");
  if (!ui.messages.empty() || !ui.questions.empty()) {
    fail("the next start told the user: " + (ui.messages.empty() ? ui.questions.front() : ui.messages.front().text));
  }
  if (operation == "create") {
    checkStore(session.store(), {0});
  } else if (operation == "import") {
    checkStore(session.store(), {kPreparedContacts, kPreparedContacts + kImportedContacts});
    // All or nothing: the file's seven categories come with its contacts.
    const bool imported = scalar(session.store(), "SELECT count(*) FROM contact") != kPreparedContacts;
    if (scalar(session.store(), "SELECT count(*) FROM category") != (imported ? 8 : 1)) {
      fail("categories of an import that is not all there");
    }
  } else {
    checkStore(session.store(), {kPreparedContacts});
  }
  if (operation == "export") checkExport(file);
  if (journalWasHot) {
    // Only the import adds contacts; the others' transactions make tables.
    if (operation == "import" && scalar(session.store(), "SELECT count(*) FROM contact") != kPreparedContacts) {
      fail("the transaction of a hot journal was not rolled back");
    }
    if (hotJournal(folder)) fail("the journal is still hot once the store is open");
    std::cout << "ROLLED BACK" << std::endl;
  }
  session.closeStore();
  for (const std::string& name : temporaryFiles(folder)) {
    // A journal whose header never reached the disk is no hot journal: the
    // engine leaves it alone and overwrites it at the next write. It holds
    // encrypted pages only.
    if (name != "data.db-journal") fail("left after the next start: " + name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 4 && args[0] == "prepare") {
      tolvane::test::RecordingUi ui;
      prepare(args[1]);
      fs::create_directories(args[2]);
      tolvane::SettingsFile::writeInitial((fs::path(args[2]) / tolvane::kSettingsFileName).string(), defaultPassword(),
                                          kCost);
      fs::copy(args[1], args[3], fs::copy_options::recursive);
      writeSecondForm(args[3]);
    } else if (args.size() >= 3 && args[0] == "check") {
      check(args[1], args[2], args.size() > 3 ? args[3] : "");
      std::cout << "OK" << std::endl;
    } else if (args.size() >= 2) {
      tolvane::test::RecordingUi ui;
      run(args[0], args[1], args.size() > 2 ? args[2] : "");
      for (const auto& message : ui.messages) std::cerr << "message: " << message.text << "\n";
    } else {
      std::cerr << "usage: crash_helper prepare|check|<operation> ...\n";
      return 2;
    }
  } catch (const std::exception& error) {
    std::cout << "FAIL " << error.what() << std::endl;
    return 1;
  }
  return 0;
}
