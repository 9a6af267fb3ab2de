// The virtual printer's PDF settings, kept as named values under
// HKEY_CURRENT_USER\Software\Velmora\Quarnel Component\PDF Profiles. Every
// setting means what the same-named field of the application's
// PrintPdfSettings means; "[0] JPEG Quality" is a percentage as there.
//
// The two passwords are stored as 64-byte values: 32 UTF-16 units holding
// the password (at most 31 characters) with its terminator and random
// filling, enciphered as eight XTEA blocks. The 16-byte key is a setting,
// not part of the program: the file named by $QUARNEL_PROFILE_KEY_FILE,
// else "Quarnel Component.key" beside this library (the driver's folder),
// holding the key as 32 hexadecimal digits. Without a readable key no password is written or read; nothing
// is ever stored in the clear. No password is logged anywhere.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace win {
class RegistryKey;
}

namespace printerui {

inline constexpr const char* kPdfProfileKey = "Software\\Velmora\\Quarnel Component\\PDF Profiles";
inline constexpr const char* kProfileKeyFileSetting = "QUARNEL_PROFILE_KEY_FILE";
inline constexpr const char* kProfileKeyFileName = "Quarnel Component.key";
// The longest password kept, in UTF-16 units.
inline constexpr std::size_t kMaxPasswordLength = 31;

struct PdfProfile {
  std::u16string Author;
  std::u16string Keywords;
  std::u16string Subject;
  std::u16string Title;
  std::int32_t Commenting = 0;
  std::int32_t ContentCopyingOrExtraction = 0;
  std::int32_t DocumentAssembly = 0;
  std::int32_t ModifyDoc = 0;
  std::int32_t Printing = 0;
  std::int32_t ReqPasswd1 = 0;
  std::int32_t ReqPasswd2 = 0;
  std::int32_t FormFieldFillInOrSigning = 0;
  std::u16string Passwd1;  // open password
  std::u16string Passwd2;  // permissions password
  std::int32_t EncryptLevel = 0;  // 0 none, 1 RC4 40-bit, 2 RC4 128-bit, 3 AES 128-bit
  std::int32_t AlternateEmfRendering = 0;
  std::int32_t DocumentCompression = 1;
  std::int32_t ImagesCompression = 0;
  std::int32_t JpegQuality = 80;
  std::int32_t PageLayout = 1;
  std::int32_t PageMode = 0;
  std::int32_t PdfVersion = 0;
};

using ProfileCipherKey = std::array<std::uint32_t, 4>;

// The key of the setting; nullopt when it is missing or not 32 hex digits.
std::optional<ProfileCipherKey> LoadProfileCipherKey();

// XTEA (32 cycles, the standard delta) on one 64-bit block given as two
// little-endian words.
void XteaEncipher(std::uint32_t block[2], const ProfileCipherKey& key);
void XteaDecipher(std::uint32_t block[2], const ProfileCipherKey& key);

// Reads (write false) or writes every value of the profile, in the table's
// order. False only when the key cannot be opened (read) or created
// (write): nothing is read or written then. Each value succeeds or fails by
// itself.
bool ReadWritePdfProfile(PdfProfile* profile, bool write);

// The profile's registry key, opened for reading or for writing, and the
// value exchanges. A failed exchange leaves the field as it was.
class ProfileRegKey {
 public:
  explicit ProfileRegKey(bool write);
  ~ProfileRegKey();
  ProfileRegKey(const ProfileRegKey&) = delete;
  ProfileRegKey& operator=(const ProfileRegKey&) = delete;

  bool IsOpen() const;
  bool ReadWriteString(const char* name, std::u16string& value);
  bool ReadWriteDword(const char* name, std::int32_t& value);
  bool ReadWriteBinary64(const char* name, std::array<std::uint8_t, 64>& value);
  bool ReadWritePassword(const char* name, std::u16string& password);

 private:
  bool write_;
  std::unique_ptr<win::RegistryKey> key_;
};

}  // namespace printerui
