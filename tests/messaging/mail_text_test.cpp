#include "messaging/mail_text.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <QByteArray>
#include <optional>
#include <regex>

#include "messaging/log_line.h"

namespace tolvane::messaging {
namespace {

TEST(MessagingBase64, KnownAnswers) {
  // RFC 4648, section 10, and bytes that use the last two letters.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},
  };
  for (const auto& [plain, encoded] : cases) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(encodeBase64(plain), encoded);
  }
}

TEST(MessagingEncodedWord, CarriesUtf8TextOnOneLine) {
  EXPECT_EQ(encodedWord("Hello"), "=?UTF-8?B?SGVsbG8=?=");
  EXPECT_EQ(encodedWord(""),
            "=?UTF-8?B?"
            "?=");  // split: "??=" would read as a trigraph
  EXPECT_EQ(encodedWord("Zoë Ångström"), "=?UTF-8?B?Wm/DqyDDhW5nc3Ryw7Zt?=");
  const std::string longWord = encodedWord(std::string(300, 'x'));
  EXPECT_EQ(longWord.find_first_of("\r\n "), std::string::npos);
  EXPECT_EQ(longWord.size(), 10u + 400u + 2u);
}

TEST(MessagingAddresses, AnEntrySplitsAtCommasAndSemicolons) {
  struct Case {
    std::string entry;
    std::vector<std::string> addresses;
  };
  const std::vector<Case> cases = {
      {"anna@example.org", {"anna@example.org"}},
      {"  anna@example.org\t", {"anna@example.org"}},
      {"anna@example.org; bob@example.org", {"anna@example.org", "bob@example.org"}},
      {"anna@example.org,bob@example.org;carl@example.org",
       {"anna@example.org", "bob@example.org", "carl@example.org"}},
      {"anna@example.org;", {"anna@example.org"}},
      {" ; , ", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(splitAddressList(c.entry), c.addresses);
  }
}

TEST(MessagingAddresses, OnlyPlausibleAddressesPass) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"anna@example.org", true},
      {"anna.b+tag@mail.example.org", true},
      {"jörg@exämple.de", true},
      {"anna@localhost", true},
      {"", false},
      {"anna", false},
      {"@example.org", false},
      {"anna@", false},
      {"anna@@example.org", false},
      {"anna@b@example.org", false},
      {"anna smith@example.org", false},
      {"anna@example.org\r\nRCPT TO:<x@y.z>", false},
      {"anna@example.org\nBcc: x@y.z", false},
      {std::string("anna@exa\0mple.org", 17), false},
      {"<anna@example.org>", false},
      {"anna@example..org", false},
      {"anna@.example.org", false},
      {"anna@example.org.", false},
      {"\"anna\"@example.org", false},
      {std::string(250, 'a') + "@b.org", false},
  };
  for (const auto& [address, plausible] : cases) {
    SCOPED_TRACE(address);
    EXPECT_EQ(isPlausibleAddress(address), plausible);
  }
}

// What the contact window and tolvane-cli refuse in an email field, as the send would.
TEST(MessagingAddresses, AnEntrysFirstRefusedAddressIsNamed) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"", std::nullopt},
      {"anna@example.org", std::nullopt},
      {" anna@example.org ; bo@example.org, ", std::nullopt},
      {"not an email@a", "not an email@a"},
      {"anna@example.org; bo", "bo"},
      {"anna@example.org, <bo@example.org>", "<bo@example.org>"},
  };
  for (const auto& [entry, refused] : cases) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(firstRefusedAddress(entry), refused);
  }
}

TEST(MessagingHeaders, LineBreaksAndNulAreFound) {
  EXPECT_FALSE(holdsLineBreakOrNul("Plain subject: with ütf-8"));
  EXPECT_TRUE(holdsLineBreakOrNul("Subject\r\nBcc: x@y.z"));
  EXPECT_TRUE(holdsLineBreakOrNul("a\nb"));
  EXPECT_TRUE(holdsLineBreakOrNul("a\rb"));
  EXPECT_TRUE(holdsLineBreakOrNul(std::string("a\0b", 3)));
}

TEST(MessagingAttachments, ContentTypeFollowsTheExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"report.pdf", "application/pdf"},
      {"PHOTO.JPG", "image/jpeg"},
      {"notes.txt", "text/plain"},
      {"archive.tar.gz", "application/gzip"},
      {"data.xyz", "application/octet-stream"},
      {"Makefile", "application/octet-stream"},
      {"trailing.", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(contentTypeForFile(name), type);
  }
}

TEST(MessagingBody, EveryLineEndBecomesCrLf) {
  EXPECT_EQ(withCrLfLineEnds("a\nb\r\nc\rd\n"), "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(withCrLfLineEnds("\r\n\r\n"), "\r\n\r\n");
  EXPECT_EQ(withCrLfLineEnds("no break"), "no break");
}

class MessagingUtcClock : public ::testing::Test {
protected:
  void SetUp() override {
    if (const char* tz = getenv("TZ")) m_previous = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (m_previous) {
      setenv("TZ", m_previous->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // 2025-03-07 09:05:04.032 UTC, a Friday.
  static std::chrono::system_clock::time_point sample() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1741338304)) + std::chrono::milliseconds(32);
  }

private:
  std::optional<std::string> m_previous;
};

TEST_F(MessagingUtcClock, LogTimeStampHasTwoDigitFieldsAndMilliseconds) {
  EXPECT_EQ(formatLogTimestamp(sample()), "07/03/25 - 09:05:04.032");
  EXPECT_EQ(stampLogLine("Email Thread Number 1 created.", sample()),
            "07/03/25 - 09:05:04.032 Email Thread Number 1 created.");
}

TEST_F(MessagingUtcClock, MailDateIsRfc5322) { EXPECT_EQ(formatMailDate(sample()), "Fri, 07 Mar 2025 09:05:04 +0000"); }

TEST(MessagingTexts, CutKeepsWholeCharacters) {
  EXPECT_EQ(cutToCharacters("abcdef", 3), "abc");
  EXPECT_EQ(cutToCharacters("abc", 255), "abc");
  EXPECT_EQ(cutToCharacters("ääää", 2), "ää");
  EXPECT_EQ(cutToCharacters("a€b", 2), "a€");
  EXPECT_EQ(cutToCharacters(std::string(300, 'p'), 255).size(), 255u);
}

TEST(MessagingMessageId, IsUniqueAndCarriesTheSenderDomain) {
  const std::string first = makeMessageId("anna@example.org");
  EXPECT_TRUE(std::regex_match(first, std::regex("<[0-9a-f]{32}@example\\.org>"))) << first;
  EXPECT_NE(first, makeMessageId("anna@example.org"));
}

MailMessage sampleMessage() {
  MailMessage message;
  message.senderName = "Anna";
  message.senderAddress = "anna@example.org";
  message.subject = "Hello";
  message.body = "Line one\r\n.\r\nLast line\r\n";
  message.date = "Fri, 07 Mar 2025 09:05:04 +0000";
  message.messageId = "<id@example.org>";
  message.boundary = "=_b";
  return message;
}

TEST(MessagingMessage, PlainTextMessageBytes) {
  MailMessage message = sampleMessage();
  message.to = {"bob@example.org", "carl@example.org"};
  EXPECT_EQ(buildMessage(message),
            "Date: Fri, 07 Mar 2025 09:05:04 +0000\r\n"
            "Message-ID: <id@example.org>\r\n"
            "From: =?UTF-8?B?QW5uYQ==?= <anna@example.org>\r\n"
            "To: bob@example.org, carl@example.org\r\n"
            "Subject: =?UTF-8?B?SGVsbG8=?=\r\n"
            "X-Mailer: Tolvane Email Agent\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n"
            "\r\n"
            "Line one\r\n=2E\r\nLast line\r\n");
}

TEST(MessagingMessage, BlindCopiesLeaveNoRecipientHeader) {
  const std::string bytes = buildMessage(sampleMessage());
  EXPECT_EQ(bytes.find("\r\nTo:"), std::string::npos);
  EXPECT_EQ(bytes.find("\r\nBcc:"), std::string::npos);
  EXPECT_NE(bytes.find("\r\nFrom: =?UTF-8?B?QW5uYQ==?= <anna@example.org>\r\n"), std::string::npos);
}

TEST(MessagingMessage, AttachmentMessageBytes) {
  MailMessage message = sampleMessage();
  message.to = {"bob@example.org"};
  message.attachment = MailAttachment{"notes.txt", "text/plain", "foobar"};
  EXPECT_EQ(buildMessage(message),
            "Date: Fri, 07 Mar 2025 09:05:04 +0000\r\n"
            "Message-ID: <id@example.org>\r\n"
            "From: =?UTF-8?B?QW5uYQ==?= <anna@example.org>\r\n"
            "To: bob@example.org\r\n"
            "Subject: =?UTF-8?B?SGVsbG8=?=\r\n"
            "X-Mailer: Tolvane Email Agent\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"=_b\"\r\n"
            "Content-Transfer-Encoding: 7bit\r\n"
            "\r\n"
            "--=_b\r\n"
            "Content-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n"
            "\r\n"
            "Line one\r\n=2E\r\nLast line\r\n"
            "\r\n--=_b\r\n"
            "Content-Type: text/plain; name=\"notes.txt\"\r\n"
            "Content-Disposition: attachment; filename=\"notes.txt\"\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "\r\n"
            "Zm9vYmFy\r\n"
            "--=_b--\r\n");
}

TEST(MessagingMessage, AwkwardAttachmentNamesAreEncodedNotQuoted) {
  MailMessage message = sampleMessage();
  message.attachment = MailAttachment{"Prüfung \"1\".pdf", "application/pdf", std::string(100, 'z')};
  const std::string bytes = buildMessage(message);
  EXPECT_NE(bytes.find("filename*=UTF-8''Pr%C3%BCfung%20%221%22.pdf\r\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("name=\"=?UTF-8?B?"), std::string::npos);
  // Base64 lines of 76 characters.
  EXPECT_NE(bytes.find("\r\n" + encodeBase64(std::string(57, 'z')) + "\r\n"), std::string::npos);
}

TEST(MessagingMessage, QuotedPrintableKeepsLinesShortAndEncodesWhatARelayCouldChange) {
  struct Case {
    const char* name;
    std::string text;
    std::string encoded;
  };
  const std::vector<Case> cases = {
      {"plain", "Hello, world\r\n", "Hello, world\r\n"},
      {"equals sign and 8-bit", "a=b \xC3\xA5", "a=3Db =C3=A5"},
      {"blank before a line end", "end \r\ntab\t", "end=20\r\ntab=09"},
      {"dot opening a line", ".\r\n..x\r\na.b", "=2E\r\n=2E.x\r\na.b"},
      {"lone LF kept as data", "a\nb", "a=0Ab"},
      {"soft break at 75", std::string(80, 'x'), std::string(75, 'x') + "=\r\n" + std::string(5, 'x')},
      {"escape never split", std::string(74, 'x') + "\xC3\xA9", std::string(74, 'x') + "=\r\n=C3=A9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encodeQuotedPrintable(c.text), c.encoded);
  }
}

TEST(MessagingMessage, LongHeaderTextsBecomeFoldedWordsOfAtMost75Characters) {
  EXPECT_EQ(foldedEncodedWords(""),
            "=?UTF-8?B?"
            "?=");
  EXPECT_EQ(foldedEncodedWords("Hello"), "=?UTF-8?B?SGVsbG8=?=");
  // 800 characters; Cyrillic letters take two bytes and are never cut apart.
  std::string subject;
  for (int i = 0; i < 400; ++i) subject += "\xD0\x96x";
  const std::string folded = foldedEncodedWords(subject);
  std::string decoded;
  std::size_t at = 0;
  while (at < folded.size()) {
    const std::size_t end = folded.find("\r\n ", at);
    const std::string word = folded.substr(at, end == std::string::npos ? std::string::npos : end - at);
    EXPECT_LE(word.size(), 75u);
    ASSERT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
    const std::string piece =
        QByteArray::fromBase64(QByteArray::fromStdString(word.substr(10, word.size() - 12))).toStdString();
    EXPECT_NE(static_cast<unsigned char>(piece.front()) & 0xC0, 0x80) << "a word starts inside a character";
    decoded += piece;
    at = end == std::string::npos ? folded.size() : end + 3;
  }
  EXPECT_EQ(decoded, subject);
}

}  // namespace
}  // namespace tolvane::messaging
