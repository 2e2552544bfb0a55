/*
 * Drives SettingsFile against a real settings.bin in a fresh working folder and checks what it
 * stores, loads, refuses and reports. The helpers take the file apart without SettingsFile,
 * whichever of its three forms it has, so a test can read or replace the plain text or put an
 * older form in place. The fixture holds one Settings and one database key, which saves read from
 * and loads write into, and turns a SettingsFileError into a recorded message and a false result.
 * Errors about single values pass through to the test. The last test needs no file and checks the
 * limits on the key cost.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "build_settings.h"
#include "common/cipher.h"
#include "common/ini.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "support/write_failure.h"

namespace tolvane {
namespace {

using test::readFileBytes;
using test::RecordingUi;
using test::ScopedWorkingDirectory;
using test::writeFileBytes;

const std::string kDefault{build::DefaultProgramPassword};

// The key for one encrypted item is the prefix followed by the secret, cut to 255 bytes. The
// longer the prefix, the fewer bytes of the secret count: behind 120 bytes of prefix, 135 are
// left.
std::string keyText(std::string_view prefix, const std::string& secret) {
  return (std::string(prefix) + secret).substr(0, 255);
}

// Splitting also judges the cost in the header against the memory this machine can afford, so it
// can throw before a key is derived.
SettingsFileParts partsOf(const std::string& bytes) { return splitSettingsFile(bytes, affordableKeyMemoryKiB()); }

// What stands in for `password` in the key texts and the marker of the file
// as it is now: the password in the first form, its derived key in the second.
std::string secretFor(const std::string& password) {
  // Salt and cost come from the file on disk, so a secret worked out before the file got another
  // header no longer fits. Ask again after a password change or a rewrite.
  const std::string bytes = readFileBytes(kSettingsFileName);
  const SettingsFileParts parts = partsOf(bytes);
  return parts.form == SettingsForm::First ? password : deriveSettingsKey(password, parts.header);
}

// The plain settings text of settings.bin under `password`.
IniText readPlain(const std::string& password) {
  const std::string bytes = readFileBytes(kSettingsFileName);
  const std::string secret = secretFor(password);
  const SettingsFileParts parts = partsOf(bytes);
  // The first two forms carry no integrity check, so a password that does not fit gives
  // meaningless text here. For a sealed file it is recorded as a test failure by the EXPECT_EQ
  // below.
  if (parts.form != SettingsForm::Third) {
    return IniText::parse(cipher::decryptBytes(keyText(build::SettingsFileKey, secret), parts.body));
  }
  std::string plain;
  EXPECT_EQ(unsealSettings(parts, secret, plain), Unsealing::Opened);
  return IniText::parse(plain);
}

// Replaces the plain text of settings.bin, keeping its form, salt and cost.
void writePlain(const std::string& password, const std::string& text) {
  const std::string bytes = readFileBytes(kSettingsFileName);
  // secretFor reads the file again, so it has to run before anything is written.
  const std::string secret = secretFor(password);
  const SettingsFileParts parts = partsOf(bytes);
  // A sealed file cannot have its body swapped alone, since the body is covered by an integrity
  // check. It is sealed anew under the old salt and cost, so the same password still opens it.
  if (parts.form == SettingsForm::Third) {
    writeFileBytes(kSettingsFileName, sealSettings(parts.header, secret, text));
    return;
  }
  // Keeps whatever lies before the body: nothing in the first form, where the cipher bytes are the
  // whole file, and the magic, salt and cost in the second.
  const std::string header = bytes.substr(0, bytes.size() - parts.body.size());
  writeFileBytes(kSettingsFileName, header + cipher::encryptBytes(keyText(build::SettingsFileKey, secret), text));
}

// A settings file as every build wrote it before the second form: no header,
// and the password itself in every key text.
void writeFirstForm(const std::string& password) {
  IniText ini = IniText::parse({});
  // The marker is made from the same secret as the key texts. In this form that is the password;
  // in the later ones it is the derived key.
  ini.write("Settings", "ProgramPassword", passwordMarker(password));
  ini.write("Settings", "DBPassword",
            cipher::encryptText(keyText(build::DbPasswordFieldKey, password), "db-key-0123456789"));
  ini.write("Settings", "BetamaxUsername",
            cipher::encryptText(keyText(build::SmsAccountFieldKey, password), "sms-user"));
  ini.write("Settings", "EmailPassword",
            cipher::encryptText(keyText(build::EmailAccountFieldKey, password), "mail-pass"));
  ini.write("Settings", "EmailSMTP", "smtp.example.org");
  // Writing the file and removing the mark belong together: with the mark still there, bytes
  // without a header are refused as a sealed file that has lost it.
  writeFileBytes(kSettingsFileName, cipher::encryptBytes(keyText(build::SettingsFileKey, password), ini.serialize()));
  // Those builds made no mark of a sealed file either.
  std::filesystem::remove(kSettingsFormMarkName);
}

// A settings file of the second form: a header, then the cipher bytes under
// the derived key, with no integrity check.
void writeSecondForm(const std::string& password) {
  // The header written below must be this same one, because a new header brings a new salt and the
  // key derived here would not fit it. The lowest accepted cost keeps the derivation short.
  const SettingsHeader header = newSettingsHeader(kMinKeyCost);
  const std::string secret = deriveSettingsKey(password, header);
  IniText ini = IniText::parse({});
  ini.write("Settings", "ProgramPassword", passwordMarker(secret));
  ini.write("Settings", "DBPassword",
            cipher::encryptText(keyText(build::DbPasswordFieldKey, secret), "db-key-0123456789"));
  ini.write("Settings", "EmailPassword",
            cipher::encryptText(keyText(build::EmailAccountFieldKey, secret), "mail-pass"));
  ini.write("Settings", "EmailSMTP", "smtp.example.org");
  writeFileBytes(kSettingsFileName, formatSettingsHeader(header) +
                                        cipher::encryptBytes(keyText(build::SettingsFileKey, secret), ini.serialize()));
}

// Hands the raw bytes back as well, so the caller can look at places such as the nonce and keeps
// the bytes alive while it uses the parts.
SettingsFileParts currentParts(std::string& bytes) {
  bytes = readFileBytes(kSettingsFileName);
  return partsOf(bytes);
}

// A directory iterator gives names in no fixed order; sorted, they can be compared with a written
// list.
std::vector<std::string> filesInFolder() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Port 587 and five threads differ from the 25 and 2 that absent keys load, and lockOnScreenLock
// is off where absence means on, so a lost key shows in a comparison. The login names and
// passwords contain "user" or "pass" because the encryption test searches the stored text for
// those words.
Settings filledSettings() {
  Settings s;
  s.smsProvider = "sms.example";
  s.smsUserName = "sms-user";
  s.smsPassword = "sms-pass";
  s.smsSenderTelephone = "+3912345";
  s.senderName = "Émile Zola";
  s.senderEmail = "emile@example.org";
  s.smsCost = 0.125;
  s.smtpUserName = "mail-user";
  s.smtpPassword = "mail-pass";
  s.smtpHost = "smtp.example.org";
  s.useAuthentication = true;
  s.smtpPort = 587;
  s.maxThreads = 5;
  s.carddavUrl = "https://dav.example.org/";
  s.carddavUser = "anna";
  s.carddavPassword = "dav-pass";
  s.carddavAddressBook = "/anna/contacts/";
  s.carddavSyncMinutes = 15;
  s.lockOnScreenLock = false;
  s.lockAfterMinutes = 15;
  s.smtpSecurity = SmtpSecurity::Tls;
  s.messagesPerMinute = 90;
  return s;
}

// Compares field by field, so a failure names the field. A new member of Settings has to be added
// here and in filledSettings, or the round trips do not cover it.
void expectSameSettings(const Settings& a, const Settings& b) {
  EXPECT_EQ(a.smsProvider, b.smsProvider);
  EXPECT_EQ(a.smsUserName, b.smsUserName);
  EXPECT_EQ(a.smsPassword, b.smsPassword);
  EXPECT_EQ(a.smsSenderTelephone, b.smsSenderTelephone);
  EXPECT_EQ(a.senderName, b.senderName);
  EXPECT_EQ(a.senderEmail, b.senderEmail);
  EXPECT_DOUBLE_EQ(a.smsCost, b.smsCost);
  EXPECT_EQ(a.smtpUserName, b.smtpUserName);
  EXPECT_EQ(a.smtpPassword, b.smtpPassword);
  EXPECT_EQ(a.smtpHost, b.smtpHost);
  EXPECT_EQ(a.useAuthentication, b.useAuthentication);
  EXPECT_EQ(a.smtpPort, b.smtpPort);
  EXPECT_EQ(a.maxThreads, b.maxThreads);
  EXPECT_EQ(a.carddavUrl, b.carddavUrl);
  EXPECT_EQ(a.carddavUser, b.carddavUser);
  EXPECT_EQ(a.carddavPassword, b.carddavPassword);
  EXPECT_EQ(a.carddavAddressBook, b.carddavAddressBook);
  EXPECT_EQ(a.carddavSyncMinutes, b.carddavSyncMinutes);
  EXPECT_EQ(a.lockOnScreenLock, b.lockOnScreenLock);
  EXPECT_EQ(a.lockAfterMinutes, b.lockAfterMinutes);
  EXPECT_EQ(a.smtpSecurity, b.smtpSecurity);
  EXPECT_EQ(a.messagesPerMinute, b.messagesPerMinute);
}

// settings.bin in a fresh working folder, with the values and the database
// key it is saved from and loaded into.
class SettingsStoreTest : public ::testing::Test {
protected:
  // The fixture's members are built before SetUp runs, so the relative file name already means the
  // new folder. Each test therefore starts from a third-form file under kDefault at the lowest
  // cost.
  void SetUp() override { SettingsFile::writeInitial(kSettingsFileName, kDefault, kMinKeyCost); }

  // The file's calls as the windows make them: what the file reports is shown
  // as an error, so the texts a user sees are what the tests read.
  bool save(const std::string& password) {
    return shown([&] { m_file.save(password, m_settings, m_databaseKey); });
  }
  // The outcome is dropped here; a test sees a refused load by the recorded message and by the
  // values.
  void load(const std::string& password) {
    shown([&] { m_file.load(password, m_settings, m_databaseKey); });
  }
  bool checkPassword(const std::string& password) {
    // Stays false when the call throws, so false alone does not tell a wrong password from an
    // unreadable file. The recorded message does.
    bool fits = false;
    shown([&] { fits = m_file.checkPassword(password); });
    return fits;
  }
  PasswordCheck examine(const std::string& password) {
    // Also what a thrown error leaves behind, because the assignment below is then not reached.
    PasswordCheck check = PasswordCheck::Unusable;
    shown([&] { check = m_file.examinePassword(password); });
    return check;
  }
  bool changePassword(const std::string& oldPassword, const std::string& newPassword) {
    return shown([&] { m_file.changePassword(oldPassword, newPassword); });
  }
  // Catches SettingsFileError alone. SettingsValueError, SettingsValueTooLong and
  // std::invalid_argument go on to the test, which has to expect them.
  bool shown(const std::function<void()>& call) {
    try {
      call();
      return true;
    } catch (const SettingsFileError& error) {
      ui().showMessage(MessageKind::Error, error.what());
      return false;
    }
  }

  // Saves a full set of values under `password`, which must be the file's.
  void saveFilled(const std::string& password) {
    m_settings = filledSettings();
    m_databaseKey = "db-key-0123456789";
    // A failed ASSERT leaves this helper, not the test that called it, so the test would carry on
    // with the file as it was.
    ASSERT_TRUE(save(password));
  }

  // Writes `key=value` lines into the default file and loads it.
  void loadWith(const std::vector<std::pair<std::string, std::string>>& entries) {
    // Works under kDefault, so the file must still have that password. Entries pile up over
    // several calls: a key stays in the file until it is overwritten or removed with an empty
    // value.
    IniText plain = readPlain(kDefault);
    for (const auto& [key, value] : entries) plain.write("Settings", key, value);
    writePlain(kDefault, plain.serialize());
    load(kDefault);
  }

  // Declared first, so it is built before the other members and destroyed after them. The file
  // name is relative and must mean this folder for as long as they live.
  ScopedWorkingDirectory m_dir;
  // What shown() passes to ui() is read back here. Messages add up, so a test that counts them
  // after earlier steps clears it first.
  RecordingUi m_ui;
  SettingsFile m_file{kSettingsFileName, kMinKeyCost};
  Settings m_settings;
  SecretString m_databaseKey;
};

TEST_F(SettingsStoreTest, DefaultFileOpensWithTheDefaultPasswordOnly) {
  EXPECT_TRUE(checkPassword(kDefault));
  for (const std::string& other : {std::string(), kDefault + "x", kDefault.substr(1), std::string("ADMIN")}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(checkPassword(other));
  }
  // A password that does not fit is an answer and not an error, so nothing may be shown for it.
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(SettingsStoreTest, TheBuiltDefaultFileOpensWithTheDefaultPassword) {
  // SetUp has already written a settings.bin, and without overwrite_existing copy_file would throw
  // on it.
  std::filesystem::copy_file(std::filesystem::path(TOLVANE_BINARY_DIR) / "default" / "settings.bin", kSettingsFileName,
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_TRUE(checkPassword(kDefault));
  std::string bytes;
  const SettingsFileParts parts = currentParts(bytes);
  EXPECT_EQ(parts.form, SettingsForm::Third);
  // The built file carries the tuned cost and not the kMinKeyCost of the test files, so this is
  // the place where a file at full cost is opened.
  EXPECT_EQ(parts.header.cost, kTunedKeyCost);
}

TEST_F(SettingsStoreTest, SaveAndLoadRoundTripEveryValue) {
  saveFilled(kDefault);
  // Both targets are emptied, so equal values afterwards can only have come from the file.
  m_settings = Settings{};
  m_databaseKey.clear();
  load(kDefault);
  expectSameSettings(m_settings, filledSettings());
  EXPECT_EQ(m_databaseKey, "db-key-0123456789");
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(SettingsStoreTest, SecretsAreStoredEncryptedAndPlainValuesAsTyped) {
  saveFilled(kDefault);
  IniText plain = readPlain(kDefault);
  for (const char* key :
       {"DBPassword", "BetamaxUsername", "BetamaxPassword", "EmailUsername", "EmailPassword", "CardDavPassword"}) {
    SCOPED_TRACE(key);
    // readPlain has already undone the encryption of the whole file. These values must still be
    // cipher text inside it.
    std::string stored = plain.read("Settings", key);
    // A missing key reads as an empty string, which would pass the three searches below without
    // proving anything.
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("user"), std::string::npos);
    EXPECT_EQ(stored.find("pass"), std::string::npos);
    EXPECT_EQ(stored.find("db-key"), std::string::npos);
  }
  EXPECT_EQ(plain.read("Settings", "EmailSMTP"), "smtp.example.org");
  // The flag is stored as a number, with -1 for true.
  EXPECT_EQ(plain.read("Settings", "EmailUseAuthentication"), "-1");
  EXPECT_EQ(plain.read("Settings", "SmtpSecurity"), "tls");
  EXPECT_EQ(plain.read("Settings", "EmailPort"), "587");
  EXPECT_EQ(plain.read("Settings", "BetamaxSMSCost"), "0.125");
  EXPECT_EQ(plain.read("Settings", "CardDavUrl"), "https://dav.example.org/");
  EXPECT_EQ(plain.read("Settings", "CardDavSyncMinutes"), "15");
}

TEST_F(SettingsStoreTest, SavingKeepsTheMarkerAndUnknownKeys) {
  IniText before = readPlain(kDefault);
  // A save has to change the keys it knows inside the existing text and leave the rest. Building
  // the text afresh from Settings would lose this line.
  before.write("Settings", "SomethingElse", "kept");
  writePlain(kDefault, before.serialize());
  saveFilled(kDefault);
  IniText after = readPlain(kDefault);
  EXPECT_EQ(after.read("Settings", "ProgramPassword"), before.read("Settings", "ProgramPassword"));
  // Here the secret is worked out from the saved file. The old marker still fits it because a save
  // keeps salt and cost, and with them the derived key.
  EXPECT_EQ(after.read("Settings", "ProgramPassword"), passwordMarker(secretFor(kDefault)));
  EXPECT_EQ(after.read("Settings", "SomethingElse"), "kept");
}

TEST_F(SettingsStoreTest, EmptyValuesRemoveTheirKeys) {
  saveFilled(kDefault);
  m_settings.smtpPassword.clear();
  m_settings.smtpHost.clear();
  ASSERT_TRUE(save(kDefault));
  IniText plain = readPlain(kDefault);
  EXPECT_FALSE(plain.has("Settings", "EmailPassword"));
  EXPECT_FALSE(plain.has("Settings", "EmailSMTP"));
  // An absent key has to load as an empty value. If the load skipped it, this text would survive.
  m_settings.smtpPassword = "stale";
  load(kDefault);
  EXPECT_EQ(m_settings.smtpPassword, "");
}

TEST_F(SettingsStoreTest, CostIsWrittenShortestWithADotWhateverTheLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // The pointer from setlocale may refer to storage that the next call overwrites, so the name is
  // copied before the locale changes.
  std::string saved = previous ? previous : "C";
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // when the machine has it; a no-op otherwise
  struct Case {
    double value;
    std::string text;
  };
  // Shortest means without padding: 1.0 becomes 1 and 0.0 becomes 0. Zero is a value like the
  // others and must be written, not dropped as if it were empty.
  for (const auto& c : std::vector<Case>{{0.056, "0.056"}, {0.1, "0.1"}, {1.0, "1"}, {0.0, "0"}}) {
    SCOPED_TRACE(c.text);
    m_settings.smsCost = c.value;
    ASSERT_TRUE(save(kDefault));
    EXPECT_EQ(readPlain(kDefault).read("Settings", "BetamaxSMSCost"), c.text);
    // No load gives -5, since costs are held between 0 and 1. If it is still there afterwards, the
    // load did not set the cost.
    m_settings.smsCost = -5;
    load(kDefault);
    EXPECT_DOUBLE_EQ(m_settings.smsCost, c.value);
  }
  std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(SettingsStoreTest, AbsentNumbersLoadTheirDefaults) {
  // The fields start with other values, such as port 587, so finding 25 afterwards shows that the
  // default was applied and the absent key not merely skipped.
  m_settings = filledSettings();
  loadWith({});
  EXPECT_DOUBLE_EQ(m_settings.smsCost, 0.056);
  EXPECT_FALSE(m_settings.useAuthentication);
  EXPECT_EQ(m_settings.smtpPort, 25);
  EXPECT_EQ(m_settings.maxThreads, 2);
  EXPECT_TRUE(m_settings.lockOnScreenLock);
  EXPECT_EQ(m_settings.lockAfterMinutes, 0);
  EXPECT_EQ(m_settings.messagesPerMinute, 0);
  EXPECT_EQ(m_settings.smtpPassword, "");
}

TEST_F(SettingsStoreTest, OutOfRangeNumbersAreClamped) {
  struct Case {
    std::string key, stored;
    double expected;
  };
  // The ranges pinned here are 1 to 8 threads, ports 1 to 9999, a cost of 0 to 1, 0 to 1440
  // minutes and 0 to 60000 messages. The twenty-digit port is too large for a 64-bit integer and
  // still becomes 9999 instead of an error. Blanks around a number are ignored, and 1e-1 is read
  // as 0.1.
  const std::vector<Case> cases = {
      {"MaxThreads", "20", 8},           {"MaxThreads", "0", 1},
      {"MaxThreads", "-3", 1},           {"EmailPort", "0", 1},
      {"EmailPort", "10000", 9999},      {"EmailPort", "99999999999999999999", 9999},
      {"EmailPort", " 587 ", 587},       {"BetamaxSMSCost", "2", 1},
      {"BetamaxSMSCost", "-0.5", 0},     {"BetamaxSMSCost", "0.5", 0.5},
      {"BetamaxSMSCost", "1e-1", 0.1},   {"LockAfterMinutes", "5000", 1440},
      {"LockAfterMinutes", "-2", 0},     {"LockAfterMinutes", "30", 30},
      {"MessagesPerMinute", "-1", 0},    {"MessagesPerMinute", "60001", 60000},
      {"MessagesPerMinute", "600", 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + "=" + c.stored);
    loadWith({{c.key, c.stored}});
    // A key not named here falls through to smsCost, so a case for another key needs its own
    // branch.
    double actual = c.key == "MaxThreads"          ? m_settings.maxThreads
                    : c.key == "EmailPort"         ? m_settings.smtpPort
                    : c.key == "LockAfterMinutes"  ? m_settings.lockAfterMinutes
                    : c.key == "MessagesPerMinute" ? m_settings.messagesPerMinute
                                                   : m_settings.smsCost;
    EXPECT_DOUBLE_EQ(actual, c.expected);
  }
}

TEST_F(SettingsStoreTest, AuthenticationFlagParsing) {
  struct Case {
    std::string stored;
    bool expected;
  };
  // Numbers count as true unless they are zero, so 5 is true as well as the -1 that a save writes.
  // The words are taken in capitals too, while a text such as "yes" is an error, as a later test
  // shows.
  for (const auto& c : std::vector<Case>{{"-1", true}, {"0", false}, {"5", true}, {"TRUE", true}, {"False", false}}) {
    SCOPED_TRACE(c.stored);
    loadWith({{"EmailUseAuthentication", c.stored}});
    EXPECT_EQ(m_settings.useAuthentication, c.expected);
  }
}

// A file from before the choice has no SmtpSecurity: its login always went
// over STARTTLS, and without a login the connection was plain.
TEST_F(SettingsStoreTest, ConnectionSecurityFromItsKeyOrElseFromTheAuthenticationFlag) {
  struct Case {
    std::string authentication;
    std::optional<std::string> security;  // nothing: the key is absent
    SmtpSecurity expected;
  };
  // Where the key is present the flag has no say: flag -1 with none gives None, and flag 0 with
  // tls gives Tls. The flag decides only in the two cases without the key.
  const std::vector<Case> cases = {
      {"-1", std::nullopt, SmtpSecurity::StartTls}, {"0", std::nullopt, SmtpSecurity::None},
      {"-1", "none", SmtpSecurity::None},           {"0", "tls", SmtpSecurity::Tls},
      {"0", "STARTTLS", SmtpSecurity::StartTls},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authentication + " " + c.security.value_or("(absent)"));
    IniText plain = readPlain(kDefault);
    plain.write("Settings", "EmailUseAuthentication", c.authentication);
    // In the absent case a filler value is written first, so the cut below finds a line whether or
    // not an earlier case left one.
    plain.write("Settings", "SmtpSecurity", c.security.value_or("removed below"));
    std::string text = plain.serialize();
    if (!c.security) {
      const auto line = text.find("SmtpSecurity=");
      ASSERT_NE(line, std::string::npos);
      // Cuts from the start of the line through its line break, hence the plus one.
      // "SmtpSecurity=removed below" has 26 characters, so 27 bytes go and the next line moves up
      // whole.
      text.erase(line, text.find('\n', line) - line + 1);
    }
    writePlain(kDefault, text);
    load(kDefault);
    EXPECT_EQ(m_settings.smtpSecurity, c.expected);
  }
  try {
    // An unknown word does not fall back to the choice the flag would give. The load throws and
    // quotes the word.
    loadWith({{"SmtpSecurity", "ssl"}});
    ADD_FAILURE() << "no error";
  } catch (const SettingsValueError& e) {
    EXPECT_NE(std::string(e.what()).find("\"ssl\""), std::string::npos) << e.what();
  }
}

TEST_F(SettingsStoreTest, AValueThatDoesNotParseStopsTheLoadThereAndNamesTheText) {
  struct Case {
    std::string key, stored;
  };
  for (const auto& c : std::vector<Case>{{"EmailPort", "2 5"},
                                         {"BetamaxSMSCost", "0,056"},
                                         {"EmailUseAuthentication", "yes"},
                                         {"MaxThreads", "nan"}}) {
    SCOPED_TRACE(c.key);
    m_settings = Settings{};
    // Seven is not the default of 2, so it shows whether the load got as far as MaxThreads.
    m_settings.maxThreads = 7;
    try {
      // The good host beside the bad value shows how far the load came: fields read before the bad
      // one are applied and stay applied.
      loadWith({{c.key, c.stored}, {"EmailSMTP", "smtp.before"}});
      ADD_FAILURE() << "no error";
    } catch (const SettingsValueError& e) {
      EXPECT_NE(std::string(e.what()).find(c.stored), std::string::npos) << e.what();
    }
    EXPECT_EQ(m_settings.maxThreads, 7) << "MaxThreads is read last and must not be applied";
    // The cost is read before the host, so a bad cost stops the load before smtp.before is
    // applied. The other three keys are read after it.
    if (c.key != "BetamaxSMSCost") {
      EXPECT_EQ(m_settings.smtpHost, "smtp.before");
    }
    readPlain(kDefault);  // clean up the bad value for the next case
    // An empty value takes the key out of the file. Left there, the bad port would stop the
    // MaxThreads case before its turn, and the message would not name nan. This load stands
    // outside the try, so it must succeed.
    loadWith({{c.key, ""}});
  }
}

TEST_F(SettingsStoreTest, PasswordChangeRekeysEveryEncryptedValue) {
  saveFilled(kDefault);
  IniText before = readPlain(kDefault);
  ASSERT_TRUE(changePassword(kDefault, "n3w pässword"));
  EXPECT_TRUE(checkPassword("n3w pässword"));
  EXPECT_FALSE(checkPassword(kDefault));

  IniText after = readPlain("n3w pässword");
  for (const char* key :
       {"DBPassword", "BetamaxUsername", "BetamaxPassword", "EmailUsername", "EmailPassword", "CardDavPassword"}) {
    SCOPED_TRACE(key);
    // The plain values are the same before and after. An equal stored text would mean the value
    // was copied without being encrypted again.
    EXPECT_NE(after.read("Settings", key), before.read("Settings", key));
  }
  for (const char* key : {"BetamaxProvider", "EmailSMTP", "EmailPort", "MaxThreads", "BetamaxSMSCost"})
    EXPECT_EQ(after.read("Settings", key), before.read("Settings", key)) << key;

  // Different cipher text alone does not show that it is right, so a load under the new password
  // has to bring back the plain values.
  m_settings = Settings{};
  m_databaseKey.clear();
  load("n3w pässword");
  expectSameSettings(m_settings, filledSettings());
  EXPECT_EQ(m_databaseKey, "db-key-0123456789");
}

TEST_F(SettingsStoreTest, PasswordChangeTakesValuesFromTheFileNotFromUnsavedEdits) {
  saveFilled(kDefault);
  // changePassword takes only the two passwords and re-keys the text on disk, so an edit held in
  // memory has no way into the file.
  m_settings.smtpHost = "unsaved.example";
  ASSERT_TRUE(changePassword(kDefault, "other"));
  load("other");
  EXPECT_EQ(m_settings.smtpHost, "smtp.example.org");
}

TEST_F(SettingsStoreTest, InTheFirstFormOnlyLeadingBytesOfThePasswordCount) {
  // Behind a 120-character prefix 135 bytes of the password count, behind a
  // 115-character one 140, and the marker uses 255.
  const std::string common(140, 'p');
  struct Case {
    std::string name;
    std::string other;  // a password that differs from `password` only after some byte
    // What the other password still opens or matches: the file as a whole, the database key, the
    // account values, and the marker that checkPassword compares.
    bool sameFile, sameDbKey, sameAccounts, samePassword;
  };
  // 140 p and 115 q make up exactly the 255 bytes the marker takes in, so the tail counts for
  // nothing.
  const std::string password = common + std::string(115, 'q') + "tail-a";
  // In the second case the X is byte 141, past the 140 that the account keys take but within the
  // marker's 255: all values decrypt and only the check fails. In the third the first X is byte
  // 136, past the 135 bytes used for the file and the database key but within the 140, so the
  // account values are lost as well.
  const std::vector<Case> cases = {
      {"differs after 255 bytes", common + std::string(115, 'q') + "tail-b", true, true, true, true},
      {"differs after 140 bytes", common + "X", true, true, true, false},
      {"differs after 135 bytes", common.substr(0, 135) + "XXXXXX", true, true, false, false},
      {"differs at byte 1", "X" + common, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from the first form: a fitting load rewrites it.
    writeFirstForm(password);
    // The check has to come before the load, which may rewrite the file under the other password
    // and so change the answer.
    EXPECT_EQ(checkPassword(c.other), c.samePassword);
    m_settings = Settings{};
    m_databaseKey.clear();
    try {
      // Under another key the text is meaningless. The load may throw on it or may just not find
      // the keys, and both outcomes are accepted where the case expects a different file.
      load(c.other);
    } catch (const SettingsValueError&) {
      EXPECT_FALSE(c.sameFile);  // meaningless bytes
      continue;
    }
    EXPECT_EQ(m_settings.smtpHost == "smtp.example.org", c.sameFile);
    EXPECT_EQ(m_databaseKey == "db-key-0123456789", c.sameDbKey);
    EXPECT_EQ(m_settings.smtpPassword == "mail-pass", c.sameAccounts);
    EXPECT_EQ(m_settings.smsUserName == "sms-user", c.sameAccounts);
  }
}

TEST_F(SettingsStoreTest, InTheSecondFormEveryByteOfThePasswordCounts) {
  // The shared start of 300 bytes is longer than the 255 that count in the first form. The file
  // from SetUp is sealed, and its key is derived from the whole password, so a difference at the
  // very end must be noticed.
  const std::string password = std::string(300, 'p') + "tail-a";
  saveFilled(kDefault);
  ASSERT_TRUE(changePassword(kDefault, password));
  EXPECT_TRUE(checkPassword(password));
  EXPECT_FALSE(checkPassword(std::string(300, 'p') + "tail-b"));
  EXPECT_FALSE(checkPassword(std::string(300, 'p')));
}

TEST_F(SettingsStoreTest, NoPlainSettingsFileEverAppears) {
  // The calls cover a save, a check, a load, a re-key and a refused password. The folder is listed
  // after them, so the list shows what they leave behind.
  saveFilled(kDefault);
  checkPassword(kDefault);
  load(kDefault);
  ASSERT_TRUE(changePassword(kDefault, "x"));
  checkPassword("wrong");
  // The mark beside the file holds the name of the form, nothing of the settings.
  EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"settings.bin", "settings.form"}));
  EXPECT_EQ(readFileBytes(kSettingsFormMarkName), kSealedSettingsMagic);
}

TEST_F(SettingsStoreTest, AFailedWriteLeavesTheOldFileByteForByte) {
  saveFilled(kDefault);
  const std::string before = readFileBytes(kSettingsFileName);
  m_ui.clear();

  m_settings.smtpHost = "changed";
  {
    // As on a full disk: no file can grow, even for root.
    test::ScopedFileSizeLimit full(0);
    // The password fits and the values are valid, so both calls get as far as writing and fail
    // there.
    EXPECT_FALSE(save(kDefault));
    EXPECT_FALSE(changePassword(kDefault, "new"));
  }
  // The byte comparison below would not notice a half-written temporary file left beside the
  // settings.
  EXPECT_FALSE(test::temporaryFileLeftFor(kSettingsFileName));
  EXPECT_EQ(readFileBytes(kSettingsFileName), before);
  EXPECT_EQ(m_ui.messages, (std::vector<test::RecordedMessage>{{MessageKind::Error, "File IO error"},
                                                               {MessageKind::Error, "File IO error"}}));
  EXPECT_TRUE(checkPassword(kDefault));
  EXPECT_FALSE(checkPassword("new"));
}

// "File IO error" is what the user is shown; the system's own text travels
// with it, for tolvane-cli.
TEST_F(SettingsStoreTest, AFailedReadOrWriteKeepsTheSystemsText) {
  saveFilled(kDefault);
  // The calls go to m_file directly, because shown() would swallow the error and keep only what().
  const auto expectIoError = [](const std::function<void()>& call, const std::string& systemText) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const SettingsFileError& e) {
      EXPECT_EQ(e.kind(), SettingsFileError::Kind::Io);
      EXPECT_STREQ(e.what(), "File IO error");
      EXPECT_NE(e.systemText().find(systemText), std::string::npos) << e.systemText();
    }
  };
  {
    test::ScopedFileSizeLimit full(0);
    // A write beyond the file size limit fails with EFBIG, and this is its system text. A disk
    // that is really full gives a different one.
    expectIoError([&] { m_file.save(kDefault, m_settings, m_databaseKey); }, "File too large");
  }
  std::filesystem::remove(kSettingsFileName);
  expectIoError([&] { (void)m_file.examinePassword(kDefault); }, "No such file or directory");
  // A password change reads the file before it writes, so with the file gone it reports the same
  // cause as the check.
  expectIoError([&] { m_file.changePassword(kDefault, "new"); }, "No such file or directory");
  EXPECT_TRUE(m_ui.messages.empty()) << "the file reports, the window shows";
}

TEST_F(SettingsStoreTest, ATooLongAccountValueIsRefusedAndNothingIsWritten) {
  saveFilled(kDefault);
  const std::string before = readFileBytes(kSettingsFileName);
  // 190 bytes are refused and the 189 further down are stored, which pins the limit between the
  // two.
  m_settings.smtpPassword = std::string(190, 'x');
  try {
    save(kDefault);
    ADD_FAILURE() << "no error";
  } catch (const SettingsValueTooLong& e) {
    // The text is the bare name of the key, not a sentence. Whoever shows it to a user has to put
    // words around it.
    EXPECT_STREQ(e.what(), "EmailPassword");
  }
  EXPECT_EQ(readFileBytes(kSettingsFileName), before);

  m_settings.smtpPassword = std::string(189, 'y');
  ASSERT_TRUE(save(kDefault));
  // Emptied so that the 189 bytes compared below must come from the file.
  m_settings.smtpPassword.clear();
  load(kDefault);
  EXPECT_EQ(m_settings.smtpPassword, std::string(189, 'y'));
}

// Writing over it would drop the marker and the database key, the only way
// into the store. A pipe in its place is refused before it is opened for
// reading, which would wait for a writer for ever.
TEST_F(SettingsStoreTest, AFileThatIsNoRegularFileIsReportedAndNeverReplaced) {
  struct Case {
    const char* name;
    bool (*make)(const char*);
  };
  // Lambdas without captures turn into plain function pointers. The check of the entry type
  // further down compares with the first pointer, so the folder has to stay first.
  const std::vector<Case> cases = {
      {"a folder", [](const char* path) { return std::filesystem::create_directory(path); }},
      {"a pipe", [](const char* path) { return ::mkfifo(path, 0600) == 0; }},
  };
  const std::string message =
      "The settings file " + m_file.path() + " is not a regular file (a folder, a pipe or a device); it was not read.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_ui.clear();
    // Removes the regular file in the first round and the folder in the second. The folder is
    // still empty then, as remove requires.
    std::filesystem::remove(kSettingsFileName);
    ASSERT_TRUE(c.make(kSettingsFileName));
    ::alarm(30);  // a read that blocks ends the test instead of hanging it
    EXPECT_FALSE(checkPassword(kDefault));
    m_settings = Settings{};
    load(kDefault);
    expectSameSettings(m_settings, Settings{});
    m_settings = filledSettings();
    EXPECT_FALSE(save(kDefault));
    EXPECT_FALSE(changePassword(kDefault, "new"));
    ::alarm(0);
    // symlink_status looks at the entry itself, so a link put in its place would not pass for the
    // folder or the pipe.
    EXPECT_EQ(std::filesystem::symlink_status(kSettingsFileName).type(),
              c.make == cases[0].make ? std::filesystem::file_type::directory : std::filesystem::file_type::fifo);
    // One message each for the check, the load, the save and the password change, all with the
    // same text.
    EXPECT_EQ(m_ui.texts(), std::vector<std::string>(4, message));
  }
}

TEST_F(SettingsStoreTest, AValueWithALineBreakIsRefusedAndNothingIsWritten) {
  saveFilled(kDefault);
  const std::string before = readFileBytes(kSettingsFileName);
  // Written as it stands, this name would put a second line into the ini text and set the mail
  // host.
  m_settings.senderName = "Bob\nEmailSMTP=elsewhere.example";
  // shown() does not catch this type, so it reaches the test. The whole save is given up, not just
  // the one value.
  EXPECT_THROW(save(kDefault), std::invalid_argument);
  EXPECT_EQ(readFileBytes(kSettingsFileName), before);
}

TEST_F(SettingsStoreTest, AMissingFileReadsAsEmpty) {
  std::filesystem::remove(kSettingsFileName);
  EXPECT_FALSE(checkPassword(kDefault));
  EXPECT_EQ(m_ui.texts(), std::vector<std::string>{"File IO error"});

  // Filled beforehand to show that loading a missing file resets the fields to their defaults and
  // empties the database key, instead of leaving old values in memory.
  m_settings = filledSettings();
  m_databaseKey = "old";
  load(kDefault);
  expectSameSettings(m_settings, Settings{});
  EXPECT_EQ(m_databaseKey, "");

  // A password change has nothing to re-key and writes nothing.
  EXPECT_FALSE(changePassword(kDefault, "new"));
  EXPECT_FALSE(std::filesystem::exists(kSettingsFileName));

  // Saved while unlocked, the file gets the marker of the password in force
  // with the values, so that password still opens it.
  m_settings = filledSettings();
  m_databaseKey = "db-key";
  // With no file there is no marker to hold the password against, so the save takes the one it is
  // given and creates the file under it.
  ASSERT_TRUE(save(kDefault));
  IniText plain = readPlain(kDefault);
  EXPECT_EQ(plain.read("Settings", "ProgramPassword"), passwordMarker(secretFor(kDefault)));
  EXPECT_EQ(plain.read("Settings", "EmailSMTP"), "smtp.example.org");
  EXPECT_TRUE(checkPassword(kDefault));
  load(kDefault);
  EXPECT_EQ(m_databaseKey, "db-key");
}

TEST_F(SettingsStoreTest, AFirstFormFileOpensAndIsRewrittenInTheThirdFormAfterTheUnlock) {
  writeFirstForm(kDefault);
  const std::string firstForm = readFileBytes(kSettingsFileName);
  ASSERT_TRUE(checkPassword(kDefault));
  EXPECT_EQ(readFileBytes(kSettingsFileName), firstForm) << "a check alone writes nothing";

  load(kDefault);
  EXPECT_EQ(m_databaseKey, "db-key-0123456789");
  EXPECT_EQ(m_settings.smtpPassword, "mail-pass");
  std::string bytes;
  const SettingsFileParts parts = currentParts(bytes);
  EXPECT_EQ(parts.form, SettingsForm::Third);
  // The first form has no cost to keep, so the new header takes the one m_file was constructed
  // with.
  EXPECT_EQ(parts.header.cost, kMinKeyCost);
  EXPECT_FALSE(test::temporaryFileLeftFor(kSettingsFileName));

  // The same values come back from the rewritten file, under the same password only.
  m_settings = Settings{};
  m_databaseKey.clear();
  EXPECT_TRUE(checkPassword(kDefault));
  EXPECT_FALSE(checkPassword("wrong"));
  load(kDefault);
  EXPECT_EQ(m_databaseKey, "db-key-0123456789");
  EXPECT_EQ(m_settings.smsUserName, "sms-user");
  EXPECT_EQ(m_settings.smtpPassword, "mail-pass");
  EXPECT_EQ(m_settings.smtpHost, "smtp.example.org");
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(SettingsStoreTest, AFirstFormFileIsNotRewrittenUnderAWrongPassword) {
  writeFirstForm(kDefault);
  const std::string firstForm = readFileBytes(kSettingsFileName);
  EXPECT_FALSE(checkPassword("wrong"));
  // The load may throw on meaningless text or get through it, and either will do. Only the file
  // matters: rewritten now, it would hold that text under the wrong password in place of the
  // values.
  try {
    load("wrong");
  } catch (const SettingsValueError&) {
  }
  EXPECT_EQ(readFileBytes(kSettingsFileName), firstForm);
}

TEST_F(SettingsStoreTest, EveryNewFileHasItsOwnSaltAndAPasswordChangeWritesTheThirdForm) {
  std::string bytes;
  const SettingsHeader initial = currentParts(bytes).header;
  SettingsFile::writeInitial("other.bin", kDefault, kMinKeyCost);
  const std::string other = readFileBytes("other.bin");
  // Password and cost are the same in both files, so with equal salts they would share one derived
  // key.
  EXPECT_NE(partsOf(other).header.salt, initial.salt);

  saveFilled(kDefault);
  EXPECT_EQ(currentParts(bytes).header, initial) << "a save keeps salt and cost";

  // This form has no salt to carry over, so the password change has to make a header of its own.
  writeFirstForm(kDefault);
  ASSERT_TRUE(changePassword(kDefault, "new"));
  const SettingsFileParts changed = currentParts(bytes);
  EXPECT_EQ(changed.form, SettingsForm::Third);
  EXPECT_NE(changed.header.salt, initial.salt);
  EXPECT_TRUE(checkPassword("new"));
  load("new");
  EXPECT_EQ(m_databaseKey, "db-key-0123456789");
  EXPECT_EQ(m_settings.smtpPassword, "mail-pass");
}

TEST_F(SettingsStoreTest, ADamagedFileIsRefusedWithAClearMessageAndNeverReplaced) {
  const std::string good = readFileBytes(kSettingsFileName);
  // Seals a complete file around the altered cost. Changing the cost bytes in place would break
  // the header sum, and the message would speak of damage instead of the cost. No key is derived
  // for it, so 64 letters stand where the derived key would go and even 4 TiB of memory can be
  // named.
  auto withCost = [&](std::uint32_t passes, std::uint32_t memoryKiB) {
    SettingsHeader header = partsOf(good).header;
    header.cost = {passes, memoryKiB};
    return sealSettings(header, std::string(64, 'A'), "[Settings]\n");
  };
  struct Case {
    std::string name;
    std::string bytes;
    std::string reason;
    bool writtenWithHeader = false;  // the mark of a file sealed here before lies beside it
  };
  std::string randomBytes(600, '\0');
  // A fixed seed gives the same 600 bytes on each run, so a failure can be repeated.
  std::mt19937 random(36);
  for (char& byte : randomBytes) byte = static_cast<char>(random());
  std::string badMagic = good;
  badMagic[3] ^= 0x20;
  std::string otherForm = good;
  // The second last byte of the magic names the form. Changing it alone gives a file that is
  // refused as unknown rather than as damaged.
  otherForm[kSettingsMagic.size() - 2] = '4';
  std::string badSalt = good;
  badSalt[kSettingsMagic.size()] ^= 0x01;
  std::string badBody = good;
  // The third byte of the body. The header stays intact, so the fault is found only when the
  // contents are checked.
  badBody[kSealedSettingsHeaderBytes + 2] ^= 0x01;
  // Each reason is the part of the message that sets its case apart. The first eight bytes of a
  // good file are reported as cut short, while a single byte is reported as too short to hold
  // settings. 16 passes over 1024 * 1024 KiB appear in the message as 1024 MiB.
  const std::vector<Case> cases = {
      {"bad magic", badMagic, "header is damaged"},
      {"another form", otherForm, "names a form this program does not know"},
      {"bad salt", badSalt, "header is damaged"},
      {"bad body", badBody, "contents fail their integrity check"},
      {"empty", "", "it is empty, so it may be damaged"},
      {"passes below the floor", withCost(0, kMinKeyCost.memoryKiB), "below the lowest"},
      {"memory below the floor", withCost(1, kMinKeyCost.memoryKiB - 1), "below the lowest"},
      {"passes far too many", withCost(kMaxKeyPasses + 1, kMinKeyCost.memoryKiB), "above any Tolvane writes"},
      {"memory far too much", withCost(1, 0xFFFFFFFF), "above any Tolvane writes"},
      {"a cost raised to 16 passes over 1 GiB", withCost(16, 1024 * 1024), "(16 passes over 1024 MiB)"},
      {"random bytes where a sealed file was", randomBytes, "lost the header", true},
      {"cut to one byte", good.substr(0, 1), "too short to hold any settings"},
      {"cut to one byte where a sealed file was", good.substr(0, 1), "too short to hold any settings", true},
      {"cut inside the salt", good.substr(0, kSettingsMagic.size() + 5), "cut short"},
      {"cut inside the header sum", good.substr(0, kSealedSettingsHeaderBytes - 1), "cut short"},
      {"cut inside the magic", good.substr(0, 8), "cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(kSettingsFileName, c.bytes);
    // The mark decides how bytes without a header are judged, so each case sets for itself whether
    // it is there. An empty mark is enough, since its presence is what counts here.
    std::filesystem::remove(kSettingsFormMarkName);
    if (c.writtenWithHeader) writeFileBytes(kSettingsFormMarkName, "");
    m_ui.clear();
    EXPECT_FALSE(checkPassword(kDefault));
    m_settings = filledSettings();
    EXPECT_FALSE(save(kDefault));
    EXPECT_FALSE(changePassword(kDefault, "new"));
    load(kDefault);
    EXPECT_EQ(readFileBytes(kSettingsFileName), c.bytes);
    // Four calls, one message each: no call may stay silent or report the same fault twice.
    ASSERT_EQ(m_ui.messages.size(), 4u);
    for (const auto& message : m_ui.messages) {
      EXPECT_EQ(message.kind, MessageKind::Error);
      EXPECT_NE(message.text.find("settings.bin"), std::string::npos) << message.text;
      EXPECT_NE(message.text.find(c.reason), std::string::npos) << message.text;
    }
  }
}

// Every byte of a sealed file, header or body, is covered: changed, the file
// is refused as damaged under its own password and never read or replaced.
TEST_F(SettingsStoreTest, EveryChangedByteOfASealedFileIsFoundAsDamage) {
  saveFilled(kDefault);
  const std::string good = readFileBytes(kSettingsFileName);
  struct Region {
    std::string name;
    std::size_t from, to;
  };
  // The nonce begins where the salt and cost header ends. The key check, the header sum and the
  // body follow it.
  const std::size_t nonceAt = kSettingsHeaderBytes;
  // The regions follow one another from byte 0 to the last byte. The cost takes eight bytes, two
  // 32-bit numbers. A field added to the header needs its own region here to be covered.
  const std::vector<Region> regions = {
      {"magic", 0, kSealedSettingsMagic.size()},
      {"salt", kSealedSettingsMagic.size(), kSealedSettingsMagic.size() + kSettingsSaltBytes},
      {"cost", kSettingsHeaderBytes - 8, kSettingsHeaderBytes},
      {"nonce", nonceAt, nonceAt + kSettingsNonceBytes},
      {"key check", nonceAt + kSettingsNonceBytes, nonceAt + kSettingsNonceBytes + kSettingsKeyCheckBytes},
      {"header sum", kSealedSettingsHeaderBytes - kSettingsHeaderSumBytes, kSealedSettingsHeaderBytes},
      {"body", kSealedSettingsHeaderBytes, good.size()},
  };
  for (const Region& region : regions) {
    for (std::size_t at = region.from; at < region.to; ++at) {
      SCOPED_TRACE(region.name + " byte " + std::to_string(at));
      // Starts from the good bytes each time, so exactly one bit is wrong in each round.
      std::string damaged = good;
      damaged[at] ^= 0x04;
      writeFileBytes(kSettingsFileName, damaged);
      m_ui.clear();
      EXPECT_EQ(examine(kDefault), PasswordCheck::Unusable);
      // Stops the test before messages[0] is read from an empty list.
      ASSERT_EQ(m_ui.messages.size(), 1u);
      EXPECT_NE(m_ui.messages[0].text.find("damaged"), std::string::npos) << m_ui.messages[0].text;
    }
  }
  // Refused for writing too, and left byte for byte.
  std::string damaged = good;
  damaged.back() ^= 0x04;
  writeFileBytes(kSettingsFileName, damaged);
  m_settings = Settings{};
  load(kDefault);
  expectSameSettings(m_settings, Settings{});
  EXPECT_FALSE(save(kDefault));
  EXPECT_FALSE(changePassword(kDefault, "new"));
  EXPECT_EQ(readFileBytes(kSettingsFileName), damaged);
}

TEST_F(SettingsStoreTest, AWrongPasswordOnAnIntactSealedFileIsToldApartFromDamage) {
  saveFilled(kDefault);
  m_ui.clear();
  EXPECT_EQ(examine(kDefault), PasswordCheck::Fits);
  // The trailing blank shows that a password is compared as typed and not trimmed.
  for (const std::string& wrong : {std::string(), std::string("x"), kDefault + " "}) {
    SCOPED_TRACE(wrong);
    // A sealed file can say that the password is wrong. A second-form file answers the same
    // question with NoMatch.
    EXPECT_EQ(examine(wrong), PasswordCheck::Wrong);
  }
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(SettingsStoreTest, EverySaveSealsUnderAFreshNonceAndKeepsSaltAndCost) {
  std::vector<std::string> nonces;
  std::string bytes;
  const SettingsHeader initial = currentParts(bytes).header;
  for (int i = 0; i < 3; ++i) {
    // The same values are saved three times, so a difference between the files cannot come from
    // their contents.
    ASSERT_TRUE(save(kDefault));
    const SettingsFileParts parts = currentParts(bytes);
    EXPECT_EQ(parts.header, initial);
    // Cut from the raw bytes right after the salt and cost, because SettingsHeader does not
    // contain the nonce: the headers above are equal while the nonces differ.
    nonces.push_back(bytes.substr(kSettingsHeaderBytes, kSettingsNonceBytes));
  }
  EXPECT_NE(nonces[0], nonces[1]);
  EXPECT_NE(nonces[1], nonces[2]);
  // Comparing neighbours only would miss a nonce that returns every second save.
  EXPECT_NE(nonces[0], nonces[2]);
}

// A second-form file keeps its salt, cost and text; only the sealing changes.
TEST_F(SettingsStoreTest, ASecondFormFileIsSealedInTheThirdFormWithItsTextUnchanged) {
  writeSecondForm(kDefault);
  std::string bytes;
  const SettingsHeader before = currentParts(bytes).header;
  // Taken before the load, which rewrites the file.
  const std::string textBefore = readPlain(kDefault).serialize();
  EXPECT_EQ(examine("wrong"), PasswordCheck::NoMatch);
  EXPECT_EQ(examine(kDefault), PasswordCheck::Fits);
  EXPECT_EQ(partsOf(readFileBytes(kSettingsFileName)).form, SettingsForm::Second) << "a check alone writes nothing";

  load(kDefault);
  EXPECT_EQ(m_databaseKey, "db-key-0123456789");
  const SettingsFileParts after = currentParts(bytes);
  EXPECT_EQ(after.form, SettingsForm::Third);
  // Equal salt and cost give the same derived key, so the encrypted values inside the text still
  // open and the text can move to the new form as it is.
  EXPECT_EQ(after.header, before);
  EXPECT_EQ(readPlain(kDefault).serialize(), textBefore);
  EXPECT_EQ(examine("wrong"), PasswordCheck::Wrong);
  m_settings = Settings{};
  load(kDefault);
  EXPECT_EQ(m_settings.smtpPassword, "mail-pass");
  EXPECT_TRUE(m_ui.messages.empty());
}

// Two runs on one file: the one whose password is no longer the file's must
// not seal what its old key makes of it.
TEST_F(SettingsStoreTest, ASaveUnderAPasswordTheFileNoLongerHasIsRefused) {
  struct Case {
    std::string name;
    // Puts the file into the form the case needs. The third form needs nothing done, as SetUp and
    // the end of each round leave one in place.
    void (*prepare)();
  };
  const std::vector<Case> cases = {
      {"third form", [] {}},
      {"second form", [] { writeSecondForm(kDefault); }},
      {"first form", [] { writeFirstForm(kDefault); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    // A second object on the same path plays the other run; m_file is not told of its change.
    SettingsFile other(kSettingsFileName, kMinKeyCost);
    if (c.name != "third form") {
      // The other run re-keys by hand, as an older build would, keeping the form.
      const std::string secret = secretFor(kDefault);
      IniText plain = readPlain(kDefault);
      // Only the marker is replaced. The text still decrypts under the old secret, so the marker
      // is the one thing that shows the password has changed.
      plain.write("Settings", "ProgramPassword", passwordMarker(secret + "changed"));
      writePlain(kDefault, plain.serialize());
    } else {
      // A real password change, which leaves the file sealed under the new password.
      ASSERT_NO_THROW(other.changePassword(kDefault, "changed"));
    }
    const std::string before = readFileBytes(kSettingsFileName);
    m_ui.clear();
    m_settings = filledSettings();
    EXPECT_FALSE(save(kDefault));
    // The old password is given here too, so a re-key has to be refused for the same reason as the
    // save.
    EXPECT_FALSE(changePassword(kDefault, "mine"));
    EXPECT_EQ(readFileBytes(kSettingsFileName), before);
    ASSERT_EQ(m_ui.messages.size(), 2u);
    EXPECT_NE(m_ui.messages[0].text.find("no longer opens with the program password"), std::string::npos);
    // Puts a sealed file under kDefault back for the next round.
    SettingsFile::writeInitial(kSettingsFileName, kDefault, kMinKeyCost);
  }
}

TEST(SettingsHeaderTest, AKeyCostIsAcceptedOnlyWithinItsLimits) {
  constexpr std::uint64_t kGiB = 1024 * 1024;  // in KiB
  struct Case {
    std::string name;
    KeyCost cost;
    // The memory the case pretends this machine can spare, so the result does not depend on where
    // the test runs.
    std::uint64_t affordableKiB;
    bool accepted;
  };
  // Twice the tuned cost is still accepted, whether in passes or in memory, but both doubled make
  // 2 * 2 = 4 times the work and are refused. Several cases go over a limit by one step, such as
  // 256 MiB and 1 KiB. The last one asks for 128 MiB where 64 MiB can be spared.
  const std::vector<Case> cases = {
      {"the floor", kMinKeyCost, kGiB, true},
      {"the tuned cost", kTunedKeyCost, kGiB, true},
      {"twice the tuned passes", {2 * kTunedKeyCost.passes, kTunedKeyCost.memoryKiB}, kGiB, true},
      {"twice the tuned memory", {kTunedKeyCost.passes, 2 * kTunedKeyCost.memoryKiB}, kGiB, true},
      {"twice both, four times the work", {2 * kTunedKeyCost.passes, 2 * kTunedKeyCost.memoryKiB}, kGiB, false},
      {"16 passes over 1 GiB", {16, 1024 * 1024}, kGiB, false},
      {"no pass", {0, 64 * 1024}, kGiB, false},
      {"9 passes", {9, 8 * 1024}, kGiB, false},
      {"256 MiB and 1 KiB", {1, 256 * 1024 + 1}, kGiB, false},
      {"32 passes of 4 GiB", {32, 4 * 1024 * 1024}, 4 * kGiB, false},
      {"4 passes of 4 GiB", {4, 4 * 1024 * 1024}, 4 * kGiB, false},
      {"1 GiB and 1 KiB", {1, 1024 * 1024 + 1}, 4 * kGiB, false},
      {"below 8 MiB", {1, 8 * 1024 - 1}, kGiB, false},
      {"more than half this machine", {1, 128 * 1024}, 64 * 1024, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsHeader header = newSettingsHeader(kMinKeyCost);
    header.cost = c.cost;
    // Nothing here derives a key, so the costly cases take no more time than the cheap ones.
    const std::string bytes = sealSettings(header, std::string(64, 'A'), "[Settings]\n");
    if (c.accepted) {
      // The min keeps the pretended figure within the bound that affordableKeyMemoryKiB itself
      // keeps, as the last line of the test checks.
      EXPECT_EQ(splitSettingsFile(bytes, std::min<std::uint64_t>(c.affordableKiB, kMaxKeyMemoryKiB)).header.cost,
                c.cost);
    } else {
      EXPECT_THROW(splitSettingsFile(bytes, std::min<std::uint64_t>(c.affordableKiB, kMaxKeyMemoryKiB)),
                   SettingsHeaderError);
    }
  }
  EXPECT_LE(affordableKeyMemoryKiB(), kMaxKeyMemoryKiB);
}

}  // namespace
}  // namespace tolvane
