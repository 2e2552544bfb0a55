/*
 * Pins down the exact bytes that the cipher functions produce for texts, byte strings and files,
 * and how file errors are reported. Expected values come from known SHA-1 digests and from the
 * openssl command-line tool, run with the same derived key and IV; the file functions are then
 * compared with encryptBytes. Tests that touch files create a ScopedWorkingDirectory first,
 * because openSslEnc and the tests use fixed names in the current directory.
 */
#include "common/cipher.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/base64.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

namespace tolvane {
namespace {

using test::readFileBytes;
using test::RecordingUi;
using test::ScopedWorkingDirectory;
using test::writeFileBytes;

// Repeatable test bytes that depend on position and seed. Without the `i >> 5` term they would
// repeat every 256 bytes; with it the cycle is 8192. For seed 7, byte 0 is 7 * 17 = 119 and byte 1
// is 250.
std::string pattern(std::size_t size, unsigned seed = 7) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 5)) & 0xFF);
  return s;
}

std::string toHex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // Taking each byte as unsigned keeps `b >> 4` within 0 to 15; a negative char would index
  // outside the table.
  for (unsigned char b : bytes) {
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 0xF]);
  }
  return hex;
}

std::string fromHex(std::string_view hex) {
  std::string bytes;
  // Takes two digits at a time and ignores an odd last one: "1f0" gives the single byte 1F.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

// Runs `openssl enc` on `input` and returns its output bytes.
std::string openSslEnc(const std::string& args, const std::string& input) {
  // Binary input and output pass through files, as they could not go on a command line. Each call
  // overwrites the files of the one before, and `args` reaches the shell unquoted, so it should
  // hold only plain options and hex.
  writeFileBytes("openssl-in.bin", input);
  std::string command = "openssl enc " + args + " -in openssl-in.bin -out openssl-out.bin";
  int rc = std::system(command.c_str());
  // Throwing also covers a missing openssl, and keeps an earlier call's output from being read as
  // this one's.
  if (rc != 0) throw std::runtime_error("openssl failed: " + command);
  return readFileBytes("openssl-out.bin");
}

// The AES-192 key of a key text: its SHA-1 digest and four zero bytes, as hex.
std::string cipherKeyHex(const std::string& keyText) { return cipher::sha1Hex(keyText.substr(0, 255)) + "00000000"; }

TEST(Sha1Hex, KnownAnswersInUpperCase) {
  EXPECT_EQ(cipher::sha1Hex(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  EXPECT_EQ(cipher::sha1Hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(Sha1Hex, OnlyTheFirst255BytesCount) {
  std::string base(255, 'k');
  EXPECT_EQ(cipher::sha1Hex(base + "tail"), cipher::sha1Hex(base));
  // Changing the 255th byte must change the digest, which shows that the cut is not made any
  // earlier.
  EXPECT_NE(cipher::sha1Hex(base.substr(0, 254) + "x"), cipher::sha1Hex(base));
}

TEST(EncryptText, LengthAndPaddingOfTheEncodedForm) {
  struct Case {
    std::size_t plainBytes;
    std::size_t encodedChars;
    std::string ending;
  };
  // The cipher keeps the length, and Base64 turns every 3 bytes or part of them into 4 characters:
  // 4 bytes need 8 characters with "==", and 189 bytes make 63 * 4 = 252 without padding.
  const std::vector<Case> cases = {{0, 0, ""}, {1, 4, "=="}, {2, 4, "="}, {3, 4, ""}, {4, 8, "=="}, {189, 252, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plainBytes);
    std::string plain = pattern(c.plainBytes);
    std::string encoded = cipher::encryptText("key", plain);
    ASSERT_EQ(encoded.size(), c.encodedChars);
    // Zero bytes encode to an empty string, on which back() must not be called, hence the second
    // condition.
    if (!c.ending.empty()) {
      EXPECT_TRUE(encoded.ends_with(c.ending)) << encoded;
    } else if (!encoded.empty()) {
      EXPECT_NE(encoded.back(), '=');
    }
    EXPECT_EQ(cipher::decryptText("key", encoded), plain);
  }
}

TEST(EncryptText, DeterministicPerKeyText) {
  // Equal input gives equal output because the IV is derived from the key and is not random.
  EXPECT_EQ(cipher::encryptText("one", "secret value"), cipher::encryptText("one", "secret value"));
  EXPECT_NE(cipher::encryptText("one", "secret value"), cipher::encryptText("two", "secret value"));
  // The empty key text is a key text like any other.
  EXPECT_EQ(cipher::decryptText("", cipher::encryptText("", "x")), "x");
}

TEST(EncryptText, KeyTextIsCutAt255Bytes) {
  std::string key(255, 'z');
  EXPECT_EQ(cipher::encryptText(key + "ignored", "value"), cipher::encryptText(key, "value"));
}

TEST(EncryptText, RefusesMoreThan189BytesInsteadOfCutting) {
  // 190 bytes would take 256 Base64 characters, against 252 for 189.
  EXPECT_THROW(cipher::encryptText("key", std::string(190, 'a')), TextTooLongError);
  EXPECT_NO_THROW(cipher::encryptText("key", std::string(189, 'a')));
}

TEST(EncryptText, WrongKeyGivesOtherBytesOfTheSameLength) {
  std::string encoded = cipher::encryptText("right", "password1");
  std::string wrong = cipher::decryptText("wrong", encoded);
  // A wrong key raises no error; the caller just gets 9 other bytes, as many as "password1" has.
  EXPECT_EQ(wrong.size(), 9u);
  EXPECT_NE(wrong, "password1");
}

TEST(EncryptText, EqualsStandardAes192Cfb8WithTheDerivedIv) {
  ScopedWorkingDirectory dir;
  const std::string keyText = "Ünïcode key text";
  // The 40 hex digits of the digest and 8 zeros make 48, which is the 24 bytes of an AES-192 key.
  const std::string key = cipherKeyHex(keyText);
  // The IV is a block of 16 zero bytes encrypted under the key. Without -nopad, openssl would
  // append a padding block and the IV would be too long.
  const std::string iv = toHex(openSslEnc("-aes-192-ecb -nopad -K " + key, std::string(16, '\0')));
  // CFB8 works a byte at a time, so sizes on either side of the 16-byte block need no padding.
  for (std::size_t size : {1u, 15u, 16u, 17u, 100u, 189u}) {
    SCOPED_TRACE(size);
    std::string plain = pattern(size);
    std::string ours = decodeBase64(cipher::encryptText(keyText, plain));
    EXPECT_EQ(toHex(ours), toHex(openSslEnc("-aes-192-cfb8 -K " + key + " -iv " + iv, plain)));
  }
}

TEST(EncryptBytes, WholeBlocksEqualStandardAes192CbcAndTheTailIsAKeystream) {
  ScopedWorkingDirectory dir;
  const std::string keyText = "file key";
  const std::string key = cipherKeyHex(keyText);
  const std::string iv = toHex(openSslEnc("-aes-192-ecb -nopad -K " + key, std::string(16, '\0')));
  // 16 and 8192 are whole blocks only; 17 and 8200 leave tails of 1 and 8 bytes.
  for (std::size_t size : {16u, 17u, 8192u, 8200u}) {
    SCOPED_TRACE(size);
    std::string plain = pattern(size);
    std::string ours = cipher::encryptBytes(keyText, plain);
    ASSERT_EQ(ours.size(), size);
    std::size_t whole = size - size % 16;
    std::string cbc = openSslEnc("-aes-192-cbc -nopad -K " + key + " -iv " + iv, plain.substr(0, whole));
    EXPECT_EQ(toHex(ours.substr(0, whole)), toHex(cbc));
    if (whole < size) {
      // The keystream for the tail is the last CBC block encrypted once more. For 17 bytes,
      // cbc.substr(0) is that block, and plain byte 16 is XORed with stream[0].
      std::string stream = openSslEnc("-aes-192-ecb -nopad -K " + key, cbc.substr(whole - 16));
      for (std::size_t i = whole; i < size; ++i)
        EXPECT_EQ(static_cast<char>(plain[i] ^ stream[i - whole]), ours[i]) << "byte " << i;
    }
  }
  // A file shorter than a block is XORed with the encryption of the IV.
  std::string shortPlain = pattern(10);
  // With no earlier cipher block to encrypt, the IV takes its place. `iv` is held as hex for the
  // command line, so it is turned back into bytes here.
  std::string stream = openSslEnc("-aes-192-ecb -nopad -K " + key, fromHex(iv));
  std::string ours = cipher::encryptBytes(keyText, shortPlain);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(static_cast<char>(shortPlain[i] ^ stream[i]), ours[i]);
}

TEST(EncryptFile, ChunkedFilesEqualOnePassAndRoundTrip) {
  ScopedWorkingDirectory dir;
  RecordingUi ui;
  // The sizes surround one 16-byte block and 8192 bytes; the last, 24581, ends in a 5-byte tail.
  for (std::size_t size : {0u, 10u, 16u, 17u, 8191u, 8192u, 8193u, 3 * 8192u + 5}) {
    SCOPED_TRACE(size);
    std::string plain = pattern(size, static_cast<unsigned>(size));
    writeFileBytes("plain.bin", plain);
    cipher::encryptFile("k", "plain.bin", "cipher.bin");
    // This local hides the namespace of the same name, but `cipher::` below still finds the
    // namespace, because lookup before `::` ignores variables.
    std::string cipher = readFileBytes("cipher.bin");
    // Equality requires the chaining to carry on from one chunk to the next, with the tail rule
    // applied only at the end of the file.
    EXPECT_EQ(cipher, cipher::encryptBytes("k", plain));
    cipher::decryptFile("k", "cipher.bin", "back.bin");
    EXPECT_EQ(readFileBytes("back.bin"), plain);
  }
  EXPECT_TRUE(ui.messages.empty());
}

// The system's reason for a failure, after the words the user knows.
std::string failureOf(const std::function<void()>& work) {
  // Only system_error is turned into text. Other exceptions pass on to the test framework, and a
  // call that succeeds yields a marker that matches no expected message.
  try {
    work();
  } catch (const std::system_error& error) {
    return error.what();
  }
  return "(nothing thrown)";
}

TEST(EncryptFile, MissingSourceIsReportedAndCreatesNothing) {
  ScopedWorkingDirectory dir;
  RecordingUi ui;
  EXPECT_EQ(failureOf([] { cipher::decryptFile("k", "missing.bin", "out.bin"); }),
            "File IO error: opening missing.bin: No such file or directory");
  // The source must therefore be opened before the destination is created.
  EXPECT_FALSE(std::filesystem::exists("out.bin"));
  EXPECT_TRUE(ui.messages.empty());
}

TEST(EncryptFile, TheDestinationIsOwnerOnlyAndNeverReachedThroughALink) {
  ScopedWorkingDirectory dir;
  writeFileBytes("cipher.bin", cipher::encryptBytes("k", "plain secret"));
  cipher::decryptFile("k", "cipher.bin", "plain.bin");
  EXPECT_EQ(std::filesystem::status("plain.bin").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  writeFileBytes("elsewhere.txt", "untouched");
  std::filesystem::create_symlink("elsewhere.txt", "link.bin");
  // The expected reason is the system's text for ELOOP, which open() gives when told not to follow
  // a link in the last position.
  EXPECT_EQ(failureOf([] { cipher::decryptFile("k", "cipher.bin", "link.bin"); }),
            "File IO error: creating link.bin: Too many levels of symbolic links");
  EXPECT_EQ(readFileBytes("elsewhere.txt"), "untouched");
}

TEST(EncryptFile, UnwritableDestinationIsReported) {
  ScopedWorkingDirectory dir;
  writeFileBytes("plain.bin", "abc");
  // A directory in the destination's place makes creation fail even for root, whom permission bits
  // would not stop.
  std::filesystem::create_directory("taken");
  EXPECT_EQ(failureOf([] { cipher::encryptFile("k", "plain.bin", "taken"); }),
            "File IO error: creating taken: Is a directory");
}

}  // namespace
}  // namespace tolvane
