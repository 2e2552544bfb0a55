/*
 * Prints and changes the program's settings, and changes the program password. One table gives
 * each key a kind and, where the value is a string or a secret, the Settings member that holds it;
 * printing and assigning both switch on that kind, so a new kind needs a case in each. A new value
 * goes into the session's settings first and is then saved under the program password. Secrets
 * come from the password input, not from the arguments, and are wiped when the command ends.
 */
#include <charconv>
#include <cmath>

#include "cli/command.h"
#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "cli/new_password.h"
#include "common/input_checks.h"
#include "common/secure.h"
#include "messaging/bulk_send.h"

namespace tolvane::cli {
namespace {

// Decides how a value is checked, stored and printed. Text, Secret and Phone can serve several
// keys, as the table names the member; each other kind is tied to one Settings field inside the
// switches.
enum class ValueKind {
  Text,
  Secret,
  Port,
  Security,
  Phone,
  Cost,
  Threads,
  SyncMinutes,
  LockOnScreenLock,
  LockAfterMinutes,
  MessagesPerMinute
};

// `text` must be set for Text and Phone and `secret` for Secret, because the switches dereference
// them as they are. For the other kinds both stay null.
struct SettingKey {
  const char* name;
  ValueKind kind;
  std::string Settings::*text = nullptr;  // for Text and Phone
  SecretString Settings::*secret = nullptr;
};

// The rows are printed in this order when no key is given. Initialisers go by position, so a
// Secret row needs the nullptr for `text` ahead of its own member.
const SettingKey kKeys[] = {
    {"sender-name", ValueKind::Text, &Settings::senderName},
    {"sender-email", ValueKind::Text, &Settings::senderEmail},
    {"smtp-host", ValueKind::Text, &Settings::smtpHost},
    {"smtp-port", ValueKind::Port},
    {"smtp-security", ValueKind::Security},
    {"smtp-user", ValueKind::Text, &Settings::smtpUserName},
    {"smtp-password", ValueKind::Secret, nullptr, &Settings::smtpPassword},
    {"sms-provider", ValueKind::Text, &Settings::smsProvider},
    {"sms-user", ValueKind::Text, &Settings::smsUserName},
    {"sms-password", ValueKind::Secret, nullptr, &Settings::smsPassword},
    {"sms-sender", ValueKind::Phone, &Settings::smsSenderTelephone},
    {"sms-cost", ValueKind::Cost},
    {"max-threads", ValueKind::Threads},
    // Address book sync
    {"carddav-url", ValueKind::Text, &Settings::carddavUrl},
    {"carddav-user", ValueKind::Text, &Settings::carddavUser},
    {"carddav-password", ValueKind::Secret, nullptr, &Settings::carddavPassword},
    {"carddav-addressbook", ValueKind::Text, &Settings::carddavAddressBook},
    {"carddav-sync-minutes", ValueKind::SyncMinutes},
    {"lock-on-screen-lock", ValueKind::LockOnScreenLock},
    {"lock-after-minutes", ValueKind::LockAfterMinutes},
    {"messages-per-minute", ValueKind::MessagesPerMinute},  // 0: no limit
};

// Matches the exact name, letter case included, and returns null for an unknown one. The pointer
// leads into the static table, so it stays valid.
const SettingKey* keyNamed(const std::string& name) {
  for (const SettingKey& key : kKeys) {
    if (name == key.name) return &key;
  }
  return nullptr;
}

std::string formatNumber(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string shownValue(const SettingKey& key, const Settings& settings) {
  switch (key.kind) {
    case ValueKind::Text:
    case ValueKind::Phone:
      return settings.*key.text;
    case ValueKind::Secret:
      // Only whether a secret is set is shown, so that printing all settings reveals no password.
      return (settings.*key.secret).empty() ? "(not set)" : "(set)";
    case ValueKind::Port:
      return std::to_string(settings.smtpPort);
    case ValueKind::Security:
      return smtpSecurityName(settings.smtpSecurity);
    case ValueKind::Cost:
      return formatNumber(settings.smsCost);
    case ValueKind::Threads:
      return std::to_string(settings.maxThreads);
    case ValueKind::SyncMinutes:
      return std::to_string(settings.carddavSyncMinutes);
    case ValueKind::LockOnScreenLock:
      return settings.lockOnScreenLock ? "yes" : "no";
    case ValueKind::LockAfterMinutes:
      return std::to_string(settings.lockAfterMinutes);
    case ValueKind::MessagesPerMinute:
      return std::to_string(settings.messagesPerMinute);
  }
  // Every listed kind returns above; this is reached only by a value outside the enum.
  return {};
}

// Both bounds are allowed. The whole text must be the number: "25x" stops at the x and is refused,
// as are an empty text, a leading space or plus sign, and a number too large for int, which sets
// `error`.
int parseWhole(const std::string& value, int least, int most, const char* key) {
  int number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || number < least || number > most) {
    throw CommandFailure(std::string(key) + " takes a whole number from " + std::to_string(least) + " to " +
                         std::to_string(most));
  }
  return number;
}

// Each case checks the value before it stores it, so a refusal throws with the settings unchanged.
void assignValue(const SettingKey& key, const std::string& value, Settings& settings) {
  if (value.find_first_of("\r\n") != std::string::npos) throw CommandFailure("A setting is one line of text");
  switch (key.kind) {
    case ValueKind::Phone:
      // Phone must stay directly above Text: once the number is accepted, it falls through to be
      // stored there.
      if (!isPhoneNumber(value)) throw CommandFailure(kCellphoneFieldMessage);
      [[fallthrough]];
    case ValueKind::Text:
      settings.*key.text = value;
      return;
    case ValueKind::Secret:
      // An empty value is stored like any other, which is how a secret is cleared.
      settings.*key.secret = value;
      return;
    // The settings file reads ports up to 9999 only.
    case ValueKind::Port:
      settings.smtpPort = parseWhole(value, 1, 9999, key.name);
      return;
    case ValueKind::Threads:
      // The upper bound is the bulk sender's own limit, so the setting cannot ask for more workers
      // than it takes.
      settings.maxThreads = parseWhole(value, 1, messaging::BulkSend::kMaxWorkers, key.name);
      return;
    case ValueKind::SyncMinutes:
      // 0 turns the timer off; 1440 minutes is one day.
      settings.carddavSyncMinutes = parseWhole(value, 0, 1440, key.name);
      return;
    case ValueKind::Cost: {
      double cost = 0;
      // from_chars also reads "inf" and "nan". Comparisons with nan are false, so the two bounds
      // alone would let it through; isfinite stops it. "0,056" ends at the comma and is refused.
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), cost);
      // The settings file reads costs from 0 to 1 only.
      if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(cost) || cost < 0 || cost > 1) {
        throw CommandFailure("sms-cost takes a number from 0 to 1, such as 0.056");
      }
      settings.smsCost = cost;
      return;
    }
    case ValueKind::LockOnScreenLock:
      if (value != "yes" && value != "no") throw CommandFailure("lock-on-screen-lock takes yes or no");
      settings.lockOnScreenLock = value == "yes";
      return;
    case ValueKind::LockAfterMinutes:
      settings.lockAfterMinutes = parseWhole(value, 0, kMaxLockAfterMinutes, key.name);
      return;
    case ValueKind::MessagesPerMinute:
      settings.messagesPerMinute = parseWhole(value, 0, kMaxMessagesPerMinute, key.name);
      return;
    case ValueKind::Security:
      if (const auto security = parseSmtpSecurity(value)) {
        settings.smtpSecurity = *security;
        // The login (with smtp-user set) goes only over an encrypted connection.
        settings.useAuthentication = *security != SmtpSecurity::None;
        return;
      }
      throw CommandFailure("smtp-security takes none, starttls or tls");
  }
}

class SettingsCommand final : public Command {
public:
  const char* name() const override { return "settings"; }
  const char* summary() const override {
    return "Print the settings, or one, or set one (a password setting reads its value as the program password).";
  }
  CommandNeeds needs() const override { return CommandNeeds::Settings; }
  void describe(QCommandLineParser& parser) const override {
    parser.addPositionalArgument(
        QStringLiteral("KEY"),
        QStringLiteral("sender-name, sender-email, smtp-host, smtp-port, smtp-security (none, starttls, or tls "
                       "from the first byte as on port 465; starttls and tls log in as smtp-user), "
                       "smtp-user, smtp-password, sms-provider, sms-user, sms-password, sms-sender, sms-cost, "
                       "max-threads, carddav-url, carddav-user, carddav-password, carddav-addressbook (its path "
                       "or display name), carddav-sync-minutes (0: no timer), lock-on-screen-lock (yes, no), "
                       "lock-after-minutes (0: never)."),
        QStringLiteral("[KEY"));
    parser.addPositionalArgument(QStringLiteral("VALUE"),
                                 QStringLiteral("The new value; never given here for the passwords, "
                                                "which read it from the terminal or the next line of the password "
                                                "input."),
                                 QStringLiteral("[VALUE]]"));
  }
  void checkArguments(const QCommandLineParser& arguments) const override {
    expectPositionals(arguments, 0, 2, "");
    const std::vector<std::string> values = positionals(arguments);
    if (values.empty()) return;
    const SettingKey* key = keyNamed(values[0]);
    // execute dereferences the result of keyNamed without a test and relies on this refusal.
    if (key == nullptr) throw UsageError("Unknown setting '" + values[0] + "'");
    // Arguments can show up in process lists and in the shell's history, so a second value is
    // refused for a secret key.
    if (key->kind == ValueKind::Secret && values.size() > 1) {
      throw UsageError(std::string(key->name) +
                       " is never given on the command line; it is read from the terminal, or from the next line "
                       "of --password-stdin or --password-fd");
    }
  }
  int execute(CommandContext& context) override {
    Session& session = context.session;
    const std::vector<std::string> values = positionals(context.arguments);
    if (values.empty()) {
      for (const SettingKey& key : kKeys)
        context.out << key.name << " = " << shownValue(key, session.settings()) << "\n";
      return kExitDone;
    }
    const SettingKey& key = *keyNamed(values[0]);
    // One argument prints the setting, except for a secret, where it asks for a new value:
    // "smtp-port" prints, "smtp-port 587" sets, and "smtp-password" reads the password.
    if (key.kind != ValueKind::Secret && values.size() == 1) {
      context.out << shownValue(key, session.settings()) << "\n";
      return kExitDone;
    }
    std::string value = key.kind == ValueKind::Secret
                            ? context.passwords.readSecret(std::string("New ") + key.name + " (empty to clear): ")
                            : values[1];
    // Declared after `value` and so destroyed before it: the wipe happens while the string still
    // exists, also when a later step throws.
    const WipeOnExit wipeValue(value);
    assignValue(key, value, session.settings());
    try {
      // A failed write throws SettingsFileError; the file is as it was.
      if (!session.saveSettings(session.programPassword())) return kExitFailed;
    } catch (const SettingsValueTooLong&) {
      // The length limit is met on saving, not in assignValue, so the failure is caught here,
      // where the key can be named.
      throw CommandFailure(std::string("The setting ") + key.name +
                           " is too long: at most 189 bytes can be stored. Nothing was saved.");
    }
    return kExitDone;
  }
};

class PasswdCommand final : public Command {
public:
  const char* name() const override { return "passwd"; }
  const char* summary() const override { return "Change the program password."; }
  CommandNeeds needs() const override { return CommandNeeds::Settings; }
  void describe(QCommandLineParser&) const override {}
  void checkArguments(const QCommandLineParser& arguments) const override { expectPositionals(arguments, 0, 0, ""); }
  int execute(CommandContext& context) override {
    Session& session = context.session;
    std::string password = readNewPassword(context.passwords);
    // Wipes the new password on every way out, the throw below included.
    const WipeOnExit wipePassword(password);
    try {
      session.changeProgramPassword(session.programPassword(), password);
    } catch (const SettingsFileError& error) {
      // The cause is told first; the CommandFailure then says what it means for the user.
      tellError(error);
      throw CommandFailure(
          "The password was not changed: the settings file could not be written. The old password is still valid.");
    }
    // The session takes the new password only after the file has been written with it. Had this
    // come first, a failed write would leave the session with a password that does not fit the
    // file.
    session.setProgramPassword(password);
    context.out << "Password changed!\n";
    return kExitDone;
  }
};

}  // namespace

std::unique_ptr<Command> makeSettingsCommand() { return std::make_unique<SettingsCommand>(); }
std::unique_ptr<Command> makePasswdCommand() { return std::make_unique<PasswdCommand>(); }

}  // namespace tolvane::cli
