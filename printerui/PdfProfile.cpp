/*
 * Reads or writes a PdfProfile under the current user's registry key. One list of fields serves
 * both directions: ReadWritePdfProfile opens a ProfileRegKey for reading or writing, and each
 * ReadWrite method then copies towards the field or away from it. Passwords take a longer path:
 * they are laid out in a 64-byte block, enciphered with XTEA under a key read from a file, and
 * stored as a binary value. Numbers in that block and in the key file are taken as little-endian,
 * whatever the machine.
 */
#include "printerui/PdfProfile.h"

#include <dlfcn.h>
#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/Registry.h"

namespace printerui {
namespace {

using win::RegistryKey;
using win::RegistryRoot;
using win::RegistryType;

constexpr std::uint32_t kXteaDelta = 0x9E3779B9;
constexpr int kXteaCycles = 32;
// The whole block is enciphered, so that no character of a long password
// lies in the clear; its first four blocks are what a reader of the first
// 32 bytes alone expects.
constexpr std::size_t kEncipheredBytes = 64;

// Low byte first, with a two-byte terminator: "A" gives 41 00 00 00, and an empty text gives 00
// 00.
std::vector<std::uint8_t> Utf16Bytes(const std::u16string& text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// Stops at the first zero unit or at the end of the data, so a missing terminator does no harm. An
// odd last byte is ignored.
std::u16string Utf16Text(const std::vector<std::uint8_t>& bytes) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    if (c == 0) break;
    text += c;
  }
  return text;
}

std::uint32_t Word(const std::uint8_t* p) {
  // Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would
  // overflow an int. The bytes 78 56 34 12 give 0x12345678.
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void PutWord(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The folder of this library: where the key file is installed with it.
std::string LibraryFolder() {
  Dl_info info{};
  // Any function of this library would do for the lookup; dladdr reports the file that contains
  // the address.
  if (::dladdr(reinterpret_cast<void*>(&LoadProfileCipherKey), &info) == 0 || info.dli_fname == nullptr) return {};
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool FillRandom(std::uint8_t* out, std::size_t size) {
  std::size_t done = 0;
  // getrandom may deliver less than was asked for, so the rest is requested until the buffer is
  // full. An error ends the whole call.
  while (done < size) {
    const ssize_t n = ::getrandom(out + done, size - done, 0);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Takes the file named by the environment setting, if that is set and not empty, or else the one
// beside the library. Only the first line counts, and it must be exactly 32 hex digits once
// trailing spaces and carriage returns are gone. The file is read anew on each call, so nothing
// has to be reloaded when it changes.
std::optional<ProfileCipherKey> LoadProfileCipherKey() {
  const char* set = std::getenv(kProfileKeyFileSetting);
  const std::string path = set != nullptr && set[0] != 0 ? std::string(set) : LibraryFolder() + "/" + kProfileKeyFileName;
  std::ifstream in(path);
  std::string text;
  if (!in || !std::getline(in, text)) return std::nullopt;
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (text.size() != 32) return std::nullopt;
  std::uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) {
    const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  ProfileCipherKey key;
  // Digits 01020304 become the bytes 01 02 03 04 and then the word 0x04030201. Another byte order
  // here would make stored passwords unreadable.
  for (int i = 0; i < 4; ++i) key[i] = Word(bytes + 4 * i);
  return key;
}

// Each cycle changes one half from the other, with sum advanced in between. In the first cycle v0
// uses key[0], as sum is 0; then sum is 0x9E3779B9 and v1 uses key[3]. Additions are meant to wrap
// at 32 bits.
void XteaEncipher(std::uint32_t block[2], const ProfileCipherKey& key) {
  std::uint32_t v0 = block[0], v1 = block[1], sum = 0;
  for (int i = 0; i < kXteaCycles; ++i) {
    v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
    sum += kXteaDelta;
    v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
  }
  block[0] = v0;
  block[1] = v1;
}

void XteaDecipher(std::uint32_t block[2], const ProfileCipherKey& key) {
  // The value of sum after the last enciphering cycle: the product wraps to 0xC6EF3720. From there
  // each step is undone in reverse order, so v1 comes before v0.
  std::uint32_t v0 = block[0], v1 = block[1], sum = kXteaDelta * kXteaCycles;
  for (int i = 0; i < kXteaCycles; ++i) {
    v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
    sum -= kXteaDelta;
    v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
  }
  block[0] = v0;
  block[1] = v1;
}

ProfileRegKey::ProfileRegKey(bool write) : write_(write) {
  // Writing creates the key if needed. Reading only opens it, so a profile that was never saved
  // leaves key_ null and the registry unchanged.
  std::optional<RegistryKey> key = write ? RegistryKey::Create(RegistryRoot::kCurrentUser, kPdfProfileKey)
                                         : RegistryKey::Open(RegistryRoot::kCurrentUser, kPdfProfileKey);
  if (key) key_ = std::make_unique<RegistryKey>(*key);
}

ProfileRegKey::~ProfileRegKey() = default;

bool ProfileRegKey::IsOpen() const { return key_ != nullptr; }

// Direction depends on how the object was constructed. A failed read returns false and leaves
// value as it was, which the other read paths do too.
bool ProfileRegKey::ReadWriteString(const char* name, std::u16string& value) {
  if (!key_) return false;
  if (write_) return key_->Set(name, RegistryType::kString, Utf16Bytes(value));
  const auto stored = key_->Query(name);
  if (!stored || stored->type != RegistryType::kString) return false;
  value = stored->data.size() < 2 ? std::u16string() : Utf16Text(stored->data);
  return true;
}

bool ProfileRegKey::ReadWriteDword(const char* name, std::int32_t& value) {
  if (!key_) return false;
  // Negative numbers survive the trip: -1 is stored as 0xFFFFFFFF and cast back to -1 on reading.
  if (write_) return key_->SetDword(name, static_cast<std::uint32_t>(value));
  const auto stored = key_->Query(name);
  if (!stored) return false;
  if (stored->type == RegistryType::kDword && stored->data.size() == 4) {
    value = static_cast<std::int32_t>(Word(stored->data.data()));
    return true;
  }
  // A string that fits the four bytes of a number: one digit and its
  // terminator, read as a number.
  if (stored->type == RegistryType::kString && stored->data.size() <= 4) {
    std::string digits;
    for (char16_t c : Utf16Text(stored->data)) digits += c < 0x80 ? static_cast<char>(c) : '?';
    unsigned number = 0;
    if (std::sscanf(digits.c_str(), "%u", &number) == 1) {
      value = static_cast<std::int32_t>(number);
      return true;
    }
  }
  return false;
}

bool ProfileRegKey::ReadWriteBinary64(const char* name, std::array<std::uint8_t, 64>& value) {
  if (!key_) return false;
  if (write_) return key_->SetBinary(name, std::vector<std::uint8_t>(value.begin(), value.end()));
  const auto stored = key_->Query(name);
  // The size must match exactly, since the copy below fills the whole array and the caller
  // deciphers all of it.
  if (!stored || stored->type != RegistryType::kBinary || stored->data.size() != value.size()) return false;
  std::copy(stored->data.begin(), stored->data.end(), value.begin());
  return true;
}

bool ProfileRegKey::ReadWritePassword(const char* name, std::u16string& password) {
  if (!key_) return false;
  // Without a usable key file the password is neither written nor read, and the caller's text
  // stays unchanged.
  const std::optional<ProfileCipherKey> cipher = LoadProfileCipherKey();
  if (!cipher) return false;
  std::array<std::uint8_t, 64> block{};
  if (write_) {
    // Random bytes go in first and the text is laid over them. "abc" and its terminator take bytes
    // 0 to 7, and bytes 8 to 63 stay random.
    if (!FillRandom(block.data(), block.size())) return false;
    // The block has room for 31 units and a terminator, 31 * 2 + 2 = 64 bytes. The cut is made in
    // the caller's string itself.
    if (password.size() > kMaxPasswordLength) password.resize(kMaxPasswordLength);
    std::size_t at = 0;
    for (char16_t c : password) {
      block[at++] = static_cast<std::uint8_t>(c);
      block[at++] = static_cast<std::uint8_t>(c >> 8);
    }
    block[at++] = 0;
    block[at++] = 0;
    // Eight blocks of two words each, every one enciphered by itself. The reading loop must use
    // the same size and word order.
    for (std::size_t i = 0; i < kEncipheredBytes; i += 8) {
      std::uint32_t words[2] = {Word(&block[i]), Word(&block[i + 4])};
      XteaEncipher(words, *cipher);
      PutWord(&block[i], words[0]);
      PutWord(&block[i + 4], words[1]);
    }
    return ReadWriteBinary64(name, block);
  }
  if (!ReadWriteBinary64(name, block)) return false;
  for (std::size_t i = 0; i < kEncipheredBytes; i += 8) {
    std::uint32_t words[2] = {Word(&block[i]), Word(&block[i + 4])};
    XteaDecipher(words, *cipher);
    PutWord(&block[i], words[0]);
    PutWord(&block[i + 4], words[1]);
  }
  // Unit 31 ends the text whatever the block held.
  block[62] = block[63] = 0;
  // Conversion ends at the terminator, which drops the random filler after it.
  password = Utf16Text(std::vector<std::uint8_t>(block.begin(), block.end()));
  return true;
}

// The result says whether the key could be opened, not whether each field was found. A field that
// cannot be read keeps its earlier value, so the caller should put defaults in the profile first.
bool ReadWritePdfProfile(PdfProfile* profile, bool write) {
  if (profile == nullptr) return false;
  ProfileRegKey key(write);
  if (!key.IsOpen()) return false;
  PdfProfile& p = *profile;
  // The names are the stored format, "[0]" included; a renamed one no longer finds values saved
  // before.
  key.ReadWriteString("[0] Title", p.Title);
  key.ReadWriteString("[0] Author", p.Author);
  key.ReadWriteString("[0] Subject", p.Subject);
  key.ReadWriteString("[0] Keywords", p.Keywords);
  key.ReadWriteDword("Commenting", p.Commenting);
  key.ReadWriteDword("ContentCopyingOrExtraction", p.ContentCopyingOrExtraction);
  key.ReadWriteDword("DocumentAssembly", p.DocumentAssembly);
  key.ReadWriteDword("ModifyDoc", p.ModifyDoc);
  key.ReadWriteDword("Printing", p.Printing);
  key.ReadWriteDword("ReqPasswd1", p.ReqPasswd1);
  key.ReadWriteDword("ReqPasswd2", p.ReqPasswd2);
  key.ReadWriteDword("FormFieldFillInOrSigning", p.FormFieldFillInOrSigning);
  key.ReadWriteDword("EncryptLevel", p.EncryptLevel);
  key.ReadWritePassword("Passwd1", p.Passwd1);
  key.ReadWritePassword("Passwd2", p.Passwd2);
  key.ReadWriteDword("[0] Document Compression", p.DocumentCompression);
  key.ReadWriteDword("[0] Images Compression", p.ImagesCompression);
  key.ReadWriteDword("[0] JPEG Quality", p.JpegQuality);
  key.ReadWriteDword("[0] PDF Version", p.PdfVersion);
  key.ReadWriteDword("[0] Page Layout", p.PageLayout);
  key.ReadWriteDword("[0] Page Mode", p.PageMode);
  key.ReadWriteDword("[0] Alternate EMF Rendering", p.AlternateEmfRendering);
  return true;
}

}  // namespace printerui
