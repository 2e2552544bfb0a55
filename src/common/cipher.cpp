/*
 * Encrypts and decrypts texts, byte strings and files with AES-192 through OpenSSL's EVP calls.
 * Both schemes start from a KeyMaterial, which derives key and initial vector from the key text
 * alone. Texts pass through cfb8 and Base64; bytes and files pass through a FileScheme, whose
 * blocks call must come before tail, because tail depends on the chaining value that blocks
 * leaves. transformBytes and transformFile drive that same scheme, in one piece or chunk by chunk,
 * so equal content gives equal results.
 */
#include "common/cipher.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "common/base64.h"

namespace tolvane::cipher {
namespace {

constexpr std::size_t kBlock = 16;
// Must stay a multiple of kBlock (8192 is 512 blocks), so that a full chunk leaves no partial
// block and transformFile has bytes for tail only at the end of the file.
constexpr std::size_t kChunk = 8192;

std::string_view cut(std::string_view text) { return text.substr(0, std::min(text.size(), kMaxTextBytes)); }

const unsigned char* asBytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* asBytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }  // also wipes the key schedule
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

CipherCtx newCtx() {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw std::bad_alloc();
  return ctx;
}

void check(int ok, const char* what) {
  if (ok != 1) throw std::runtime_error(std::string("cipher failure: ") + what);
}

// The AES-192 key of a key text and the initial vector; wiped on destruction.
struct KeyMaterial {
  std::array<unsigned char, 24> key{};
  std::array<unsigned char, kBlock> iv{};

  explicit KeyMaterial(std::string_view keyText) {
    keyText = cut(keyText);
    std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
    SHA1(asBytes(keyText), keyText.size(), digest.data());
    std::memcpy(key.data(), digest.data(), digest.size());  // the last four bytes stay zero
    OPENSSL_cleanse(digest.data(), digest.size());
    const std::array<unsigned char, kBlock> zero{};
    encryptBlock(zero.data(), iv.data());
  }
  ~KeyMaterial() {
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(iv.data(), iv.size());
  }
  KeyMaterial(const KeyMaterial&) = delete;
  KeyMaterial& operator=(const KeyMaterial&) = delete;

  // Runs one 16-byte block through AES in a context of its own, so the running CBC state of a
  // FileScheme is not disturbed. It encrypts in both directions, since decrypting needs the same
  // initial vector and the same keystream.
  void encryptBlock(const unsigned char* in, unsigned char* out) const {
    CipherCtx ctx = newCtx();
    check(EVP_EncryptInit_ex(ctx.get(), EVP_aes_192_ecb(), nullptr, key.data(), nullptr), "init");
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int len = 0;
    check(EVP_EncryptUpdate(ctx.get(), out, &len, in, static_cast<int>(kBlock)), "block");
  }
};

// CBC over whole blocks with a keystream for the trailing partial block, fed
// in pieces; the chaining value carries over from piece to piece.
class FileScheme {
public:
  FileScheme(std::string_view keyText, bool encrypt) : m_material(keyText), m_encrypt(encrypt), m_ctx(newCtx()) {
    check(EVP_CipherInit_ex(m_ctx.get(), EVP_aes_192_cbc(), nullptr, m_material.key.data(), m_material.iv.data(),
                            encrypt ? 1 : 0),
          "init");
    // With padding on, decryption would hold back the last whole block until a final call, which
    // is not made here, and blocks would return short.
    EVP_CIPHER_CTX_set_padding(m_ctx.get(), 0);
    // An input shorter than 16 bytes has no whole block, so its tail is keyed from the initial
    // vector.
    m_chain = m_material.iv;
  }
  ~FileScheme() { OPENSSL_cleanse(m_chain.data(), m_chain.size()); }
  FileScheme(const FileScheme&) = delete;
  FileScheme& operator=(const FileScheme&) = delete;

  // `size` must be a multiple of 16; works in place.
  void blocks(unsigned char* data, std::size_t size) {
    if (size == 0) return;
    // The chaining value is the last cipher block. When decrypting in place it has to be saved
    // before the update overwrites it with plain bytes; when encrypting it exists only afterwards,
    // hence the two copies around the call.
    if (!m_encrypt) std::memcpy(m_chain.data(), data + size - kBlock, kBlock);
    int len = 0;
    check(EVP_CipherUpdate(m_ctx.get(), data, &len, data, static_cast<int>(size)), "update");
    if (m_encrypt) std::memcpy(m_chain.data(), data + size - kBlock, kBlock);
  }

  // The last 1 to 15 bytes: XOR with the encryption of the chaining value.
  void tail(unsigned char* data, std::size_t size) {
    if (size == 0) return;
    std::array<unsigned char, kBlock> stream{};
    m_material.encryptBlock(m_chain.data(), stream.data());
    // XOR undoes itself, so one step serves both directions: with the stream byte hex 5A, 41
    // becomes 1B and 1B becomes 41 again.
    for (std::size_t i = 0; i < size; ++i) data[i] ^= stream[i];
    OPENSSL_cleanse(stream.data(), stream.size());
  }

private:
  KeyMaterial m_material;
  bool m_encrypt;
  CipherCtx m_ctx;
  std::array<unsigned char, kBlock> m_chain{};
};

// CFB-8 works byte by byte, so the output is as long as the input and no final call is needed.
std::string cfb8(std::string_view keyText, std::string_view input, bool encrypt) {
  KeyMaterial material(keyText);
  CipherCtx ctx = newCtx();
  check(EVP_CipherInit_ex(ctx.get(), EVP_aes_192_cfb8(), nullptr, material.key.data(), material.iv.data(),
                          encrypt ? 1 : 0),
        "init");
  std::string output(input.size(), '\0');
  if (!input.empty()) {
    int len = 0;
    check(EVP_CipherUpdate(ctx.get(), asBytes(output), &len, asBytes(input), static_cast<int>(input.size())), "update");
  }
  return output;
}

std::string transformBytes(std::string_view keyText, std::string_view input, bool encrypt) {
  FileScheme scheme(keyText, encrypt);
  std::string output(input);
  // Rounds down to whole blocks: 37 bytes give 37 - 5 = 32 for blocks and 5 for tail.
  std::size_t whole = output.size() - output.size() % kBlock;
  scheme.blocks(asBytes(output), whole);
  scheme.tail(asBytes(output) + whole, output.size() - whole);
  return output;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads up to `size` bytes, retrying short reads; returns the count read.
std::size_t readFull(std::FILE* f, unsigned char* data, std::size_t size) {
  std::size_t total = 0;
  while (total < size) {
    std::size_t got = std::fread(data + total, 1, size - total, f);
    // fread gives 0 at the end of the file and on an error alike; the caller tells them apart with
    // ferror.
    if (got == 0) break;
    total += got;
  }
  return total;
}

[[noreturn]] void throwFileError(int error, const std::string& doing) {
  throw std::system_error(error, std::generic_category(), "File IO error: " + doing);
}

void transformFile(std::string_view keyText, const std::string& source, const std::string& destination, bool encrypt) {
  // The source is opened first, so a missing source leaves an existing destination untouched.
  File in(std::fopen(source.c_str(), "rb"));
  if (!in) throwFileError(errno, "opening " + source);
  // The destination may receive plain bytes: owner-only, and never through a link.
  const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  File out(fd >= 0 ? ::fdopen(fd, "wb") : nullptr);
  // Kept at once, because close below may change errno.
  const int openError = errno;
  if (fd >= 0 && !out) ::close(fd);
  if (!out) throwFileError(openError, "creating " + destination);
  FileScheme scheme(keyText, encrypt);
  std::array<unsigned char, kChunk> buffer{};
  // Read and write errors are noted here and thrown only after the buffer has been wiped and the
  // output closed.
  int error = 0;
  std::string doing;
  for (;;) {
    std::size_t got = readFull(in.get(), buffer.data(), buffer.size());
    if (std::ferror(in.get())) {
      error = errno;
      doing = "reading " + source;
      break;
    }
    std::size_t whole = got - got % kBlock;
    scheme.blocks(buffer.data(), whole);
    scheme.tail(buffer.data() + whole, got - whole);  // only the last chunk can be partial
    if (got > 0 && std::fwrite(buffer.data(), 1, got, out.get()) != got) {
      error = errno;
      doing = "writing " + destination;
      break;
    }
    // A short chunk is the end of the file. A file of exactly 8192 bytes takes a second round with
    // 0 bytes, which transforms and writes nothing.
    if (got < buffer.size()) break;
  }
  OPENSSL_cleanse(buffer.data(), buffer.size());
  // Buffered bytes may be written only now, so a full disk can show up here. An error noted
  // earlier is kept, as it names the step that failed first.
  if (std::fflush(out.get()) != 0 && doing.empty()) error = errno, doing = "writing " + destination;
  // release keeps FileCloser from closing the file a second time and lets the result of fclose be
  // checked.
  if (std::fclose(out.release()) != 0 && doing.empty()) error = errno, doing = "closing " + destination;
  if (!doing.empty()) throwFileError(error, doing);
}

}  // namespace

std::string sha1Hex(std::string_view text) {
  text = cut(text);
  std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
  SHA1(asBytes(text), text.size(), digest.data());
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (unsigned char b : digest) {
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 0x0F]);
  }
  return hex;
}

std::string encryptText(std::string_view keyText, std::string_view plainText) {
  // The limit follows from Base64, which turns 3 bytes into 4 characters: 189 bytes make 252, but
  // 190 would make 256, and decryptText reads no more than 255.
  if (plainText.size() > kMaxPlainTextBytes) {
    throw TextTooLongError("A text of " + std::to_string(plainText.size()) +
                           " bytes is too long to be stored encrypted (at most 189 bytes)");
  }
  std::string cipher = cfb8(keyText, plainText, true);
  std::string encoded = encodeBase64(cipher);
  OPENSSL_cleanse(cipher.data(), cipher.size());
  return encoded;
}

std::string decryptText(std::string_view keyText, std::string_view encryptedText) {
  std::string cipher = decodeBase64(cut(encryptedText));
  std::string plain = cfb8(keyText, cipher, false);
  return plain;
}

std::string encryptBytes(std::string_view keyText, std::string_view plain) {
  return transformBytes(keyText, plain, true);
}

std::string decryptBytes(std::string_view keyText, std::string_view cipher) {
  return transformBytes(keyText, cipher, false);
}

void encryptFile(std::string_view keyText, const std::string& sourcePath, const std::string& destinationPath) {
  transformFile(keyText, sourcePath, destinationPath, true);
}

void decryptFile(std::string_view keyText, const std::string& sourcePath, const std::string& destinationPath) {
  transformFile(keyText, sourcePath, destinationPath, false);
}

}  // namespace tolvane::cipher
