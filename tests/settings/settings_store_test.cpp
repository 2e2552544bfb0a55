#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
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

std::string fileKeyText(const std::string& password) {
  return (std::string(build::SettingsFileKey) + password).substr(0, 255);
}

// The plain settings text of settings.bin under `password`.
IniText readPlain(const std::string& password) {
  return IniText::parse(cipher::decryptBytes(fileKeyText(password), readFileBytes(kSettingsFileName)));
}

void writePlain(const std::string& password, const std::string& text) {
  writeFileBytes(kSettingsFileName, cipher::encryptBytes(fileKeyText(password), text));
}

std::vector<std::string> filesInFolder() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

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
  return s;
}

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
}

class SettingsStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    CurrentSettings = Settings{};
    DatabaseKey.clear();
    TAuxuliary::writeInitialSettings(kSettingsFileName, kDefault);
  }

  // Saves a full set of values under `password`, which must be the file's.
  void saveFilled(const std::string& password) {
    CurrentSettings = filledSettings();
    DatabaseKey = "db-key-0123456789";
    ASSERT_TRUE(TAuxuliary::saveSettings(password));
  }

  ScopedWorkingDirectory m_dir;
  RecordingUi m_ui;
};

TEST_F(SettingsStoreTest, DefaultFileOpensWithTheDefaultPasswordOnly) {
  EXPECT_TRUE(TAuxuliary::checkProgramPassword(kDefault));
  for (const std::string& other : {std::string(), kDefault + "x", kDefault.substr(1), std::string("ADMIN")}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(TAuxuliary::checkProgramPassword(other));
  }
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(SettingsStoreTest, TheBuiltDefaultFileOpensWithTheDefaultPassword) {
  std::filesystem::copy_file(std::filesystem::path(TOLVANE_BINARY_DIR) / "default" / "settings.bin", kSettingsFileName,
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_TRUE(TAuxuliary::checkProgramPassword(kDefault));
}

TEST_F(SettingsStoreTest, SaveAndLoadRoundTripEveryValue) {
  saveFilled(kDefault);
  CurrentSettings = Settings{};
  DatabaseKey.clear();
  TAuxuliary::loadSettings(kDefault);
  expectSameSettings(CurrentSettings, filledSettings());
  EXPECT_EQ(DatabaseKey, "db-key-0123456789");
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(SettingsStoreTest, SecretsAreStoredEncryptedAndPlainValuesAsTyped) {
  saveFilled(kDefault);
  IniText plain = readPlain(kDefault);
  for (const char* key : {"DBPassword", "BetamaxUsername", "BetamaxPassword", "EmailUsername", "EmailPassword"}) {
    SCOPED_TRACE(key);
    std::string stored = plain.read("Settings", key);
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("user"), std::string::npos);
    EXPECT_EQ(stored.find("pass"), std::string::npos);
    EXPECT_EQ(stored.find("db-key"), std::string::npos);
  }
  EXPECT_EQ(plain.read("Settings", "EmailSMTP"), "smtp.example.org");
  EXPECT_EQ(plain.read("Settings", "EmailUseAuthentication"), "-1");
  EXPECT_EQ(plain.read("Settings", "EmailPort"), "587");
  EXPECT_EQ(plain.read("Settings", "BetamaxSMSCost"), "0.125");
}

TEST_F(SettingsStoreTest, SavingKeepsTheMarkerAndUnknownKeys) {
  IniText before = readPlain(kDefault);
  before.write("Settings", "SomethingElse", "kept");
  writePlain(kDefault, before.serialize());
  saveFilled(kDefault);
  IniText after = readPlain(kDefault);
  EXPECT_EQ(after.read("Settings", "ProgramPassword"), before.read("Settings", "ProgramPassword"));
  EXPECT_EQ(after.read("Settings", "ProgramPassword"), passwordMarker(kDefault));
  EXPECT_EQ(after.read("Settings", "SomethingElse"), "kept");
}

TEST_F(SettingsStoreTest, EmptyValuesRemoveTheirKeys) {
  saveFilled(kDefault);
  CurrentSettings.smtpPassword.clear();
  CurrentSettings.smtpHost.clear();
  ASSERT_TRUE(TAuxuliary::saveSettings(kDefault));
  IniText plain = readPlain(kDefault);
  EXPECT_FALSE(plain.has("Settings", "EmailPassword"));
  EXPECT_FALSE(plain.has("Settings", "EmailSMTP"));
  CurrentSettings.smtpPassword = "stale";
  TAuxuliary::loadSettings(kDefault);
  EXPECT_EQ(CurrentSettings.smtpPassword, "");
}

TEST_F(SettingsStoreTest, CostIsWrittenShortestWithADotWhateverTheLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // when the machine has it; a no-op otherwise
  struct Case {
    double value;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{{0.056, "0.056"}, {0.1, "0.1"}, {1.0, "1"}, {0.0, "0"}}) {
    SCOPED_TRACE(c.text);
    CurrentSettings.smsCost = c.value;
    ASSERT_TRUE(TAuxuliary::saveSettings(kDefault));
    EXPECT_EQ(readPlain(kDefault).read("Settings", "BetamaxSMSCost"), c.text);
    CurrentSettings.smsCost = -5;
    TAuxuliary::loadSettings(kDefault);
    EXPECT_DOUBLE_EQ(CurrentSettings.smsCost, c.value);
  }
  std::setlocale(LC_ALL, saved.c_str());
}

// Writes `key=value` lines into the default file and loads it.
void loadWith(const std::vector<std::pair<std::string, std::string>>& entries) {
  IniText plain = readPlain(kDefault);
  for (const auto& [key, value] : entries) plain.write("Settings", key, value);
  writePlain(kDefault, plain.serialize());
  TAuxuliary::loadSettings(kDefault);
}

TEST_F(SettingsStoreTest, AbsentNumbersLoadTheirDefaults) {
  CurrentSettings = filledSettings();
  loadWith({});
  EXPECT_DOUBLE_EQ(CurrentSettings.smsCost, 0.056);
  EXPECT_FALSE(CurrentSettings.useAuthentication);
  EXPECT_EQ(CurrentSettings.smtpPort, 25);
  EXPECT_EQ(CurrentSettings.maxThreads, 2);
  EXPECT_EQ(CurrentSettings.smtpPassword, "");
}

TEST_F(SettingsStoreTest, OutOfRangeNumbersAreClamped) {
  struct Case {
    std::string key, stored;
    double expected;
  };
  const std::vector<Case> cases = {
      {"MaxThreads", "20", 8},        {"MaxThreads", "0", 1},          {"MaxThreads", "-3", 1},
      {"EmailPort", "0", 1},          {"EmailPort", "10000", 9999},    {"EmailPort", "99999999999999999999", 9999},
      {"EmailPort", " 587 ", 587},    {"BetamaxSMSCost", "2", 1},      {"BetamaxSMSCost", "-0.5", 0},
      {"BetamaxSMSCost", "0.5", 0.5}, {"BetamaxSMSCost", "1e-1", 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + "=" + c.stored);
    loadWith({{c.key, c.stored}});
    double actual = c.key == "MaxThreads"  ? CurrentSettings.maxThreads
                    : c.key == "EmailPort" ? CurrentSettings.smtpPort
                                           : CurrentSettings.smsCost;
    EXPECT_DOUBLE_EQ(actual, c.expected);
  }
}

TEST_F(SettingsStoreTest, AuthenticationFlagParsing) {
  struct Case {
    std::string stored;
    bool expected;
  };
  for (const auto& c : std::vector<Case>{{"-1", true}, {"0", false}, {"5", true}, {"TRUE", true}, {"False", false}}) {
    SCOPED_TRACE(c.stored);
    loadWith({{"EmailUseAuthentication", c.stored}});
    EXPECT_EQ(CurrentSettings.useAuthentication, c.expected);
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
    CurrentSettings = Settings{};
    CurrentSettings.maxThreads = 7;
    try {
      loadWith({{c.key, c.stored}, {"EmailSMTP", "smtp.before"}});
      ADD_FAILURE() << "no error";
    } catch (const SettingsValueError& e) {
      EXPECT_NE(std::string(e.what()).find(c.stored), std::string::npos) << e.what();
    }
    EXPECT_EQ(CurrentSettings.maxThreads, 7) << "MaxThreads is read last and must not be applied";
    if (c.key != "BetamaxSMSCost") {
      EXPECT_EQ(CurrentSettings.smtpHost, "smtp.before");
    }
    readPlain(kDefault);  // clean up the bad value for the next case
    loadWith({{c.key, ""}});
  }
}

TEST_F(SettingsStoreTest, PasswordChangeRekeysEveryEncryptedValue) {
  saveFilled(kDefault);
  IniText before = readPlain(kDefault);
  ASSERT_TRUE(TAuxuliary::changeProgramPassword(kDefault, "n3w pässword"));
  EXPECT_TRUE(TAuxuliary::checkProgramPassword("n3w pässword"));
  EXPECT_FALSE(TAuxuliary::checkProgramPassword(kDefault));

  IniText after = readPlain("n3w pässword");
  for (const char* key : {"DBPassword", "BetamaxUsername", "BetamaxPassword", "EmailUsername", "EmailPassword"}) {
    SCOPED_TRACE(key);
    EXPECT_NE(after.read("Settings", key), before.read("Settings", key));
  }
  for (const char* key : {"BetamaxProvider", "EmailSMTP", "EmailPort", "MaxThreads", "BetamaxSMSCost"})
    EXPECT_EQ(after.read("Settings", key), before.read("Settings", key)) << key;

  CurrentSettings = Settings{};
  DatabaseKey.clear();
  TAuxuliary::loadSettings("n3w pässword");
  expectSameSettings(CurrentSettings, filledSettings());
  EXPECT_EQ(DatabaseKey, "db-key-0123456789");
}

TEST_F(SettingsStoreTest, PasswordChangeTakesValuesFromTheFileNotFromUnsavedEdits) {
  saveFilled(kDefault);
  CurrentSettings.smtpHost = "unsaved.example";
  ASSERT_TRUE(TAuxuliary::changeProgramPassword(kDefault, "other"));
  TAuxuliary::loadSettings("other");
  EXPECT_EQ(CurrentSettings.smtpHost, "smtp.example.org");
}

TEST_F(SettingsStoreTest, OnlyLeadingBytesOfThePasswordCount) {
  // Behind a 120-character prefix 135 bytes of the password count, behind a
  // 115-character one 140, and the marker uses 255.
  const std::string common(140, 'p');
  struct Case {
    std::string name;
    std::string other;  // a password that differs from `password` only after some byte
    bool sameFile, sameDbKey, sameAccounts, samePassword;
  };
  const std::string password = common + std::string(115, 'q') + "tail-a";
  const std::vector<Case> cases = {
      {"differs after 255 bytes", common + std::string(115, 'q') + "tail-b", true, true, true, true},
      {"differs after 140 bytes", common + "X", true, true, true, false},
      {"differs after 135 bytes", common.substr(0, 135) + "XXXXXX", true, true, false, false},
      {"differs at byte 1", "X" + common, false, false, false, false},
  };
  saveFilled(kDefault);
  ASSERT_TRUE(TAuxuliary::changeProgramPassword(kDefault, password));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TAuxuliary::checkProgramPassword(c.other), c.samePassword);
    CurrentSettings = Settings{};
    DatabaseKey.clear();
    try {
      TAuxuliary::loadSettings(c.other);
    } catch (const SettingsValueError&) {
      EXPECT_FALSE(c.sameFile);  // meaningless bytes
      continue;
    }
    EXPECT_EQ(CurrentSettings.smtpHost == "smtp.example.org", c.sameFile);
    EXPECT_EQ(DatabaseKey == "db-key-0123456789", c.sameDbKey);
    EXPECT_EQ(CurrentSettings.smtpPassword == "mail-pass", c.sameAccounts);
    EXPECT_EQ(CurrentSettings.smsUserName == "sms-user", c.sameAccounts);
  }
}

TEST_F(SettingsStoreTest, NoPlainSettingsFileEverAppears) {
  saveFilled(kDefault);
  TAuxuliary::checkProgramPassword(kDefault);
  TAuxuliary::loadSettings(kDefault);
  ASSERT_TRUE(TAuxuliary::changeProgramPassword(kDefault, "x"));
  TAuxuliary::checkProgramPassword("wrong");
  EXPECT_EQ(filesInFolder(), std::vector<std::string>{"settings.bin"});
}

TEST_F(SettingsStoreTest, AFailedWriteLeavesTheOldFileByteForByte) {
  saveFilled(kDefault);
  const std::string before = readFileBytes(kSettingsFileName);
  m_ui.clear();

  CurrentSettings.smtpHost = "changed";
  {
    // As on a full disk: no file can grow, even for root.
    test::ScopedFileSizeLimit full(0);
    EXPECT_FALSE(TAuxuliary::saveSettings(kDefault));
    EXPECT_FALSE(TAuxuliary::changeProgramPassword(kDefault, "new"));
  }
  EXPECT_FALSE(test::temporaryFileLeftFor(kSettingsFileName));
  EXPECT_EQ(readFileBytes(kSettingsFileName), before);
  EXPECT_EQ(m_ui.messages, (std::vector<test::RecordedMessage>{{MessageKind::Error, "File IO error"},
                                                               {MessageKind::Error, "File IO error"}}));
  EXPECT_TRUE(TAuxuliary::checkProgramPassword(kDefault));
  EXPECT_FALSE(TAuxuliary::checkProgramPassword("new"));
}

TEST_F(SettingsStoreTest, ATooLongAccountValueIsRefusedAndNothingIsWritten) {
  saveFilled(kDefault);
  const std::string before = readFileBytes(kSettingsFileName);
  CurrentSettings.smtpPassword = std::string(190, 'x');
  try {
    TAuxuliary::saveSettings(kDefault);
    ADD_FAILURE() << "no error";
  } catch (const SettingsValueTooLong& e) {
    EXPECT_STREQ(e.what(), "EmailPassword");
  }
  EXPECT_EQ(readFileBytes(kSettingsFileName), before);

  CurrentSettings.smtpPassword = std::string(189, 'y');
  ASSERT_TRUE(TAuxuliary::saveSettings(kDefault));
  CurrentSettings.smtpPassword.clear();
  TAuxuliary::loadSettings(kDefault);
  EXPECT_EQ(CurrentSettings.smtpPassword, std::string(189, 'y'));
}

TEST_F(SettingsStoreTest, AFileThatCannotBeReadIsReportedAndNeverReplaced) {
  // Writing over it would drop the marker and the database key, the only way
  // into the store.
  std::filesystem::remove(kSettingsFileName);
  std::filesystem::create_directory(kSettingsFileName);
  EXPECT_FALSE(TAuxuliary::checkProgramPassword(kDefault));
  TAuxuliary::loadSettings(kDefault);
  expectSameSettings(CurrentSettings, Settings{});
  CurrentSettings = filledSettings();
  EXPECT_FALSE(TAuxuliary::saveSettings(kDefault));
  EXPECT_FALSE(TAuxuliary::changeProgramPassword(kDefault, "new"));
  EXPECT_TRUE(std::filesystem::is_directory(kSettingsFileName));
  EXPECT_EQ(m_ui.texts(), std::vector<std::string>(4, "File IO error"));
}

TEST_F(SettingsStoreTest, AValueWithALineBreakIsRefusedAndNothingIsWritten) {
  saveFilled(kDefault);
  const std::string before = readFileBytes(kSettingsFileName);
  CurrentSettings.senderName = "Bob\nEmailSMTP=elsewhere.example";
  EXPECT_THROW(TAuxuliary::saveSettings(kDefault), std::invalid_argument);
  EXPECT_EQ(readFileBytes(kSettingsFileName), before);
}

TEST_F(SettingsStoreTest, AMissingFileReadsAsEmpty) {
  std::filesystem::remove(kSettingsFileName);
  EXPECT_FALSE(TAuxuliary::checkProgramPassword(kDefault));
  EXPECT_EQ(m_ui.texts(), std::vector<std::string>{"File IO error"});

  CurrentSettings = filledSettings();
  DatabaseKey = "old";
  TAuxuliary::loadSettings(kDefault);
  expectSameSettings(CurrentSettings, Settings{});
  EXPECT_EQ(DatabaseKey, "");

  // A password change has nothing to re-key and writes nothing.
  EXPECT_FALSE(TAuxuliary::changeProgramPassword(kDefault, "new"));
  EXPECT_FALSE(std::filesystem::exists(kSettingsFileName));

  // Saved while unlocked, the file gets the marker of the password in force
  // with the values, so that password still opens it.
  CurrentSettings = filledSettings();
  DatabaseKey = "db-key";
  ASSERT_TRUE(TAuxuliary::saveSettings(kDefault));
  IniText plain = readPlain(kDefault);
  EXPECT_EQ(plain.read("Settings", "ProgramPassword"), passwordMarker(kDefault));
  EXPECT_EQ(plain.read("Settings", "EmailSMTP"), "smtp.example.org");
  EXPECT_TRUE(TAuxuliary::checkProgramPassword(kDefault));
  TAuxuliary::loadSettings(kDefault);
  EXPECT_EQ(DatabaseKey, "db-key");
}

}  // namespace
}  // namespace tolvane
