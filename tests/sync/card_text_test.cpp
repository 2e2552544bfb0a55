#include "sync/card_text.h"

#include <gtest/gtest.h>

#include "sync/carddav_client.h"

namespace tolvane {
namespace {

ContactTexts texts(const std::string& name, const std::string& surname, const std::string& email,
                   const std::string& cell = {}) {
  ContactTexts t;
  t[static_cast<std::size_t>(ContactField::Name)] = name;
  t[static_cast<std::size_t>(ContactField::Surname)] = surname;
  t[static_cast<std::size_t>(ContactField::Email)] = email;
  t[static_cast<std::size_t>(ContactField::MobileTelephone)] = cell;
  return t;
}

// A phone's card with what no field holds: a birthday, a photo, a second
// email, a third number, its own extension (folded) and a
// grouped label.
constexpr const char* kPhoneCard =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "UID:phone-1\r\n"
    "FN:Anna Berg\r\n"
    "N:Berg;Anna;;;\r\n"
    "EMAIL;TYPE=INTERNET:anna@example.org\r\n"
    "EMAIL;TYPE=INTERNET:anna.work@example.org\r\n"
    "TEL;TYPE=CELL:+46 70 123 45 67\r\n"
    "TEL;TYPE=WORK:+46 8 555 01 00\r\n"
    "TEL;TYPE=HOME:+46 8 555 02 00\r\n"
    "BDAY:1990-05-01\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHR\r\n"
    " ofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA/8QAFAAB\r\n"
    "X-PHONE-RINGTONE:Bells\r\n"
    "item1.X-ABLABEL:Gym\r\n"
    "CATEGORIES:Friends,Climbing\r\n"
    "NOTE:Met at the wall\r\n"
    "END:VCARD\r\n";

TEST(CardText, ALocalEditRewritesOnlyTheFieldsProperties) {
  const std::optional<CardContact> read = readCardContact(kPhoneCard);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->uid, "phone-1");
  EXPECT_EQ(read->categories, (std::vector<std::string>{"Friends", "Climbing"}));

  ContactTexts edited = read->texts;
  edited[static_cast<std::size_t>(ContactField::Email)] = "anna@berg.example";
  edited[static_cast<std::size_t>(ContactField::Comments)] = "";
  Contact contact(edited, {Category("General", 1), Category("Friends", 2)});
  const std::string text = rewrittenCardText(kPhoneCard, contact);

  for (const char* kept :
       {"UID:phone-1\r\n", "EMAIL;TYPE=INTERNET:anna.work@example.org\r\n", "TEL;TYPE=HOME:+46 8 555 02 00\r\n",
        "BDAY:1990-05-01\r\n", " ofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA/8QAFAAB\r\n",
        "X-PHONE-RINGTONE:Bells\r\n", "item1.X-ABLABEL:Gym\r\n"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept << " lost from\n" << text;
  }
  for (const char* gone : {"anna@example.org", "NOTE:", "Climbing"}) {
    EXPECT_EQ(text.find(gone), std::string::npos) << gone << " kept in\n" << text;
  }
  const std::optional<CardContact> back = readCardContact(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->texts, edited);
  EXPECT_EQ(back->categories, (std::vector<std::string>{"Friends"}));
  EXPECT_EQ(contactState(back->texts, back->categories), contactState(contact));
}

TEST(CardText, ANewCardReadsBackWithItsUid) {
  Contact contact(texts("Émile", "Zola", "emile@example.org", "+33 6 12 34 56 78"),
                  {Category("General", 1), Category("Écrivains", 2)});
  const std::string uid = newCardUid();
  EXPECT_EQ(uid.size(), 36U);
  const std::optional<CardContact> read = readCardContact(newCardText(contact, uid));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->uid, uid);
  EXPECT_EQ(read->texts, contact.texts());
  EXPECT_EQ(contactState(read->texts, read->categories), contactState(contact));
}

TEST(CardText, TheStateTellsEveryChangeButTheOrderOfCategories) {
  const ContactTexts base = texts("Anna", "Berg", "anna@example.org");
  const std::string state = contactState(base, {"B", "A"});
  EXPECT_EQ(state, contactState(base, {"A", "General", "B"}));
  EXPECT_NE(state, contactState(base, {"A"}));
  ContactTexts changed = base;
  changed[static_cast<std::size_t>(ContactField::Zip)] = "1";
  EXPECT_NE(state, contactState(changed, {"A", "B"}));
}

TEST(CardText, UnreadableCardsAreNone) {
  EXPECT_FALSE(readCardContact("").has_value());
  EXPECT_FALSE(readCardContact("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Half").has_value());
}

TEST(ServerAddress, OnlyHttpsOrLoopbackHttp) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const Case cases[] = {
      {"https://dav.example.org/", true}, {"http://127.0.0.1:5232/", true},   {"http://localhost:5232/", true},
      {"http://[::1]:5232/", true},       {"http://dav.example.org/", false}, {"http://127.0.0.1.example.org/", false},
      {"ftp://127.0.0.1/", false},        {"not an address", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    if (c.accepted) {
      EXPECT_NO_THROW(checkServerAddress(c.url));
    } else {
      try {
        checkServerAddress(c.url);
        ADD_FAILURE() << "accepted";
      } catch (const SyncError& error) {
        EXPECT_EQ(error.kind(), SyncErrorKind::Insecure);
      }
    }
  }
}

}  // namespace
}  // namespace tolvane
