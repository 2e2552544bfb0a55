/*
 * Checks that a secret lies in memory exactly as often as there are live objects holding it, by
 * scanning the process between steps. The first test leads a few objects through copy, move,
 * assignment and clearing, and each expected count depends on the steps before it, so a statement
 * cannot be moved or added without recounting. It also reads the kernel's flags for the secret's
 * pages. The other tests cover the empty state and comparison.
 */
#include "common/secret_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "support/memory_scan.h"

namespace tolvane::test {
namespace {

// The flags of the mapping that holds `address`, from /proc/self/smaps.
std::string mappingFlags(const void* address) {
  const auto wanted = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long from = 0, to = 0;
    // A mapping's header starts with two hex numbers joined by a dash and has a blank before its
    // first colon. A field line such as "VmFlags: rd wr" has the colon first.
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
      // The end address is exclusive. The result holds for the field lines that follow, up to the
      // next header, which ties the VmFlags line to its mapping.
      inside = from <= wanted && wanted < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  // With no matching mapping the text is empty, so the caller's searches for flags fail instead of
  // passing unnoticed.
  return {};
}

// The texts live in arrays on the stack, which the scan leaves out, so that
// every occurrence it finds is one the secrets made.
TEST(SecretStringTest, KeepsItsTextOnlyInItsOwnMemoryAndWipesItWhenDone) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator keeps shadow copies this scan would count";
#endif
  char shortText[] = "pw-7Qx2Za-short";  // 15 bytes: would fit inside a std::string object
  char longText[201] = {};
  // Steps of 37 modulo 90 give printable characters from '!' to 'z', starting '!', 'F', 'k', '6',
  // and repeat only after 90. The last array element stays zero as the terminator.
  for (std::size_t i = 0; i < 200; ++i) longText[i] = static_cast<char>('!' + (i * 37) % 90);
  char otherText[] = "another secret 5e1d90b3";
  for (const char* text : {static_cast<const char*>(shortText), static_cast<const char*>(longText)}) {
    // A view rather than a std::string, whose heap copy would be counted by the scan.
    const std::string_view secret(text);
    SCOPED_TRACE(secret.size());
    {
      SecretString held(secret);
      EXPECT_EQ(held, secret);
      EXPECT_EQ(held.size(), secret.size());
      EXPECT_EQ(held.data()[held.size()], '\0');
      const char* object = reinterpret_cast<const char*>(&held);
      EXPECT_FALSE(held.data() >= object && held.data() < object + sizeof held) << "kept inside the object";
      EXPECT_EQ(occurrencesInMemory(secret), 1);
      // In this line "dd" marks memory left out of core dumps and "lo" pages locked in RAM.
      const std::string flags = mappingFlags(held.data());
      EXPECT_NE(flags.find(" dd"), std::string::npos) << "left in core dumps: " << flags;
      EXPECT_NE(flags.find(" lo"), std::string::npos) << "may be swapped: " << flags;

      SecretString copy(held);
      EXPECT_EQ(copy, held);
      EXPECT_NE(copy.data(), held.data());
      EXPECT_EQ(occurrencesInMemory(secret), 2);

      // The move hands the text over without adding a copy, so the count stays at 2: held and
      // moved.
      SecretString moved(std::move(copy));
      EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from secret is empty
      EXPECT_EQ(moved, secret);
      EXPECT_EQ(occurrencesInMemory(secret), 2);

      moved = std::string_view(otherText);  // replacing wipes the old text
      EXPECT_EQ(moved, std::string_view(otherText));
      EXPECT_EQ(occurrencesInMemory(secret), 1);

      moved = held;  // copy-assigned over another text
      EXPECT_EQ(occurrencesInMemory(std::string_view(otherText)), 0);
      // Both objects hold the secret here, so one of the two copies must be gone afterwards.
      moved = std::move(held);  // move-assigned over its own text
      EXPECT_EQ(occurrencesInMemory(secret), 1);
      // The source lies in the memory being replaced, so it has to be copied before the old text
      // is wiped.
      moved = moved.view();  // assigned from a view of itself
      EXPECT_EQ(moved, secret);

      moved.clear();
      EXPECT_TRUE(moved.empty());
      EXPECT_EQ(occurrencesInMemory(secret), 0);

      // Left filled at the end of the block, so that the count after it tests the destructor.
      SecretString last(secret);
      EXPECT_EQ(occurrencesInMemory(secret), 1);
    }
    EXPECT_EQ(occurrencesInMemory(secret), 0) << "left behind at destruction";
  }
  std::memset(shortText, 0, sizeof shortText);
  std::memset(longText, 0, sizeof longText);
  std::memset(otherText, 0, sizeof otherText);
}

TEST(SecretStringTest, EmptyHoldsNoMemoryAndReadsAsEmpty) {
  const SecretString cases[] = {SecretString(), SecretString(""), SecretString(std::string())};
  for (const SecretString& empty : cases) {
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.view(), "");
    // Even without memory of its own, data() must give a terminated empty text and not a null
    // pointer.
    EXPECT_STREQ(empty.data(), "");
    EXPECT_EQ(empty, SecretString());
  }
  SecretString emptied("text");
  emptied = "";
  EXPECT_TRUE(emptied.empty());
  emptied.clear();  // clearing twice is harmless
  EXPECT_TRUE(emptied.empty());
}

TEST(SecretStringTest, ComparesWithTextsOfEveryKind) {
  const SecretString secret("s3cret");
  EXPECT_TRUE(secret == "s3cret");
  EXPECT_TRUE("s3cret" == secret);
  EXPECT_TRUE(secret == std::string("s3cret"));
  EXPECT_TRUE(secret != std::string_view("s3cre"));
  // The other text is "s3cret", a zero byte and "x", 8 bytes in all; a comparison that stopped at
  // the zero would call them equal.
  EXPECT_TRUE(secret != SecretString(std::string_view("s3cret\0x", 8)));
  EXPECT_TRUE(SecretString(std::string("a\0b", 3)) == std::string_view("a\0b", 3)) << "zero bytes are kept";
}

}  // namespace
}  // namespace tolvane::test
