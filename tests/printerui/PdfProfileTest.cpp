/*
 * Checks that a PDF profile survives a trip through the registry and that the cipher behind its
 * passwords gives known results. ReadWritePdfProfile does both directions: true as its second
 * argument writes the profile, false reads it. The fixture gives each of its tests an empty
 * registry file and a key file in a scratch folder, so the tests share no stored state. Some tests
 * then look at the raw registry values, others read them back into a fresh profile.
 */
#include "printerui/PdfProfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/win/Registry.h"
#include "platform/win/Unicode.h"

namespace {

using win::RegistryKey;
using win::RegistryRoot;
using win::RegistryType;

class PdfProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side out of each other's folder. The
    // folder is emptied first because ids are reused and a leftover registry would break the tests
    // that expect no key.
    dir_ = std::filesystem::temp_directory_path() / ("quarnel-profile-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    win::SetRegistryPath((dir_ / "registry.db").string());
    keyFile_ = (dir_ / "profile.key").string();
    // 32 hexadecimal digits make the 16 bytes of the key. The unnamed stream closes at the end of
    // this statement, so the file is complete before anything reads it.
    std::ofstream(keyFile_) << "000102030405060708090A0B0C0D0E0F\n";
    ::setenv(printerui::kProfileKeyFileSetting, keyFile_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(printerui::kProfileKeyFileSetting);
    // The registry is turned away from the folder before the folder is deleted.
    win::SetRegistryPath({});
    std::filesystem::remove_all(dir_);
  }
  RegistryKey Key() { return *RegistryKey::Create(RegistryRoot::kCurrentUser, printerui::kPdfProfileKey); }

  std::filesystem::path dir_;
  std::string keyFile_;
};

TEST(Xtea, MatchesThePublishedTestVector) {
  // Key 00010203 04050607 08090a0b 0c0d0e0f, plain text 41424344 45464748.
  const printerui::ProfileCipherKey key = {0x00010203, 0x04050607, 0x08090a0b, 0x0c0d0e0f};
  std::uint32_t block[2] = {0x41424344, 0x45464748};
  // Both functions change the block in place, so the decipher call below starts from the cipher
  // text just checked.
  printerui::XteaEncipher(block, key);
  EXPECT_EQ(block[0], 0x497df3d0u);
  EXPECT_EQ(block[1], 0x72612cb5u);
  printerui::XteaDecipher(block, key);
  EXPECT_EQ(block[0], 0x41424344u);
  EXPECT_EQ(block[1], 0x45464748u);
}

TEST_F(PdfProfileTest, AnEmptyKeyGivesTheDefaultsAndAWriteStoresAllValuesInOrder) {
  printerui::PdfProfile profile;
  // A false result still leaves a usable profile, as the defaults checked next show.
  EXPECT_FALSE(printerui::ReadWritePdfProfile(&profile, false)) << "no key yet";
  EXPECT_EQ(profile.DocumentCompression, 1);
  EXPECT_EQ(profile.JpegQuality, 80);
  EXPECT_EQ(profile.PageLayout, 1);
  EXPECT_EQ(profile.Printing, 0) << "a new profile allows nothing";
  ASSERT_TRUE(printerui::ReadWritePdfProfile(&profile, true));
  std::vector<std::string> names;
  // Comparing whole vectors checks the order and the absence of extra values as well as the 22
  // names.
  for (const auto& v : Key().Values()) names.push_back(v.name);
  const std::vector<std::string> expected = {
      "[0] Title", "[0] Author", "[0] Subject", "[0] Keywords", "Commenting", "ContentCopyingOrExtraction",
      "DocumentAssembly", "ModifyDoc", "Printing", "ReqPasswd1", "ReqPasswd2", "FormFieldFillInOrSigning",
      "EncryptLevel", "Passwd1", "Passwd2", "[0] Document Compression", "[0] Images Compression", "[0] JPEG Quality",
      "[0] PDF Version", "[0] Page Layout", "[0] Page Mode", "[0] Alternate EMF Rendering"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(Key().Query("[0] Title")->data, (std::vector<std::uint8_t>{0, 0})) << "an empty text keeps its terminator";
  // Even an empty password fills 64 bytes, so the size of the value does not give away the length
  // of the text.
  EXPECT_EQ(Key().Query("Passwd1")->data.size(), 64u);
}

TEST_F(PdfProfileTest, EveryValueComesBack) {
  printerui::PdfProfile written;
  written.Title = u"Quarterly report";
  written.Author = u"Zo\u00eb";
  written.Keywords = u"one\r\ntwo";
  written.Printing = 1;
  written.ReqPasswd1 = 1;
  written.Passwd1 = u"open sesame";
  written.Passwd2 = u"owner \u00e9";
  written.EncryptLevel = 3;
  // 55 differs from the default of 80, so a value that was never stored or read would show up
  // below.
  written.JpegQuality = 55;
  written.PageMode = 3;
  ASSERT_TRUE(printerui::ReadWritePdfProfile(&written, true));
  printerui::PdfProfile read;
  ASSERT_TRUE(printerui::ReadWritePdfProfile(&read, false));
  EXPECT_EQ(read.Title, written.Title);
  EXPECT_EQ(read.Author, written.Author);
  EXPECT_EQ(read.Keywords, written.Keywords);
  EXPECT_EQ(read.Printing, 1);
  EXPECT_EQ(read.ReqPasswd1, 1);
  EXPECT_EQ(read.Passwd1, u"open sesame");
  EXPECT_EQ(read.Passwd2, u"owner \u00e9");
  EXPECT_EQ(read.EncryptLevel, 3);
  EXPECT_EQ(read.JpegQuality, 55);
  EXPECT_EQ(read.PageMode, 3);
}

TEST_F(PdfProfileTest, PasswordsAreCutAndNeverInTheClear) {
  printerui::PdfProfile profile;
  profile.Passwd1 = u"0123456789abcdefghijklmnopqrstuvwxyzABCD";  // 40 characters
  ASSERT_TRUE(printerui::ReadWritePdfProfile(&profile, true));
  // Writing also shortens the caller's own profile. The 31 characters kept are the ten digits and
  // the letters a to u.
  EXPECT_EQ(profile.Passwd1.size(), 31u) << "the profile keeps the shortened text";
  const std::vector<std::uint8_t> stored = *Key().GetBinary("Passwd1");
  // No four characters of the password stand in the clear, not even past
  // the first sixteen.
  for (std::size_t i = 0; i + 8 <= stored.size(); i += 2) {
    std::u16string window;
    // Puts four UTF-16 characters together, low byte first: 30 00 31 00 32 00 33 00 would give
    // "0123". The outer loop moves by two bytes to stay on character boundaries.
    for (std::size_t k = 0; k < 8; k += 2) window += char16_t(stored[i + k] | stored[i + k + 1] << 8);
    EXPECT_EQ(profile.Passwd1.find(window), std::u16string::npos) << "clear text at byte " << i;
  }
  printerui::PdfProfile read;
  ASSERT_TRUE(printerui::ReadWritePdfProfile(&read, false));
  EXPECT_EQ(read.Passwd1, u"0123456789abcdefghijklmnopqrstu");
}

TEST_F(PdfProfileTest, TheSamePasswordWrittenTwiceIsStoredTwoWays) {
  printerui::PdfProfile profile;
  profile.Passwd2 = u"short";
  ASSERT_TRUE(printerui::ReadWritePdfProfile(&profile, true));
  const std::vector<std::uint8_t> first = *Key().GetBinary("Passwd2");
  ASSERT_TRUE(printerui::ReadWritePdfProfile(&profile, true));
  const std::vector<std::uint8_t> second = *Key().GetBinary("Passwd2");
  // Stored bytes therefore cannot tell whether a password has changed; only reading it back can.
  EXPECT_NE(first, second) << "the random filling differs from write to write";
  printerui::PdfProfile read;
  ASSERT_TRUE(printerui::ReadWritePdfProfile(&read, false));
  EXPECT_EQ(read.Passwd2, u"short");
}

TEST_F(PdfProfileTest, WithoutTheKeySettingNoPasswordIsWrittenOrRead) {
  printerui::PdfProfile profile;
  profile.Passwd1 = u"secret";
  profile.Title = u"kept";
  ASSERT_TRUE(printerui::ReadWritePdfProfile(&profile, true));
  const auto stored = Key().GetBinary("Passwd1");
  ::setenv(printerui::kProfileKeyFileSetting, (dir_ / "missing.key").c_str(), 1);
  profile.Passwd1 = u"other";
  ASSERT_TRUE(printerui::ReadWritePdfProfile(&profile, true));
  // Equal bytes prove that nothing was written, since even the same password would be stored
  // differently a second time.
  EXPECT_EQ(Key().GetBinary("Passwd1"), stored) << "the stored password is not replaced";
  printerui::PdfProfile read;
  // Filled beforehand to show that a read without a key leaves the field alone instead of clearing
  // it. The title is still read.
  read.Passwd1 = u"as it was";
  ASSERT_TRUE(printerui::ReadWritePdfProfile(&read, false));
  EXPECT_EQ(read.Passwd1, u"as it was");
  EXPECT_EQ(read.Title, u"kept");
  // A key file that is not 32 hexadecimal digits counts as none.
  std::ofstream(keyFile_) << "0001020304050607";
  ::setenv(printerui::kProfileKeyFileSetting, keyFile_.c_str(), 1);
  EXPECT_FALSE(printerui::LoadProfileCipherKey());
}

TEST_F(PdfProfileTest, NumbersAndPasswordsOfOtherShapesAreReadOnlyWhenTheyFit) {
  RegistryKey key = Key();
  // Data holds the raw bytes of the value: a dword has its low byte first, and text is UTF-16 with
  // a two-byte terminator, so '1', 0, 0, 0 is the text "1". An expected 0 means the value was not
  // taken; "12" gives neither 12 nor 1.
  struct Case {
    const char* what;
    RegistryType type;
    std::vector<std::uint8_t> data;
    std::int32_t expected;
  } cases[] = {
      {"a dword", RegistryType::kDword, {1, 0, 0, 0}, 1},
      {"one digit as text", RegistryType::kString, {'1', 0, 0, 0}, 1},
      {"two digits as text", RegistryType::kString, {'1', 0, '2', 0, 0, 0}, 0},
      {"a binary value", RegistryType::kBinary, {1, 0, 0, 0}, 0},
      {"a short dword", RegistryType::kDword, {1, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(key.Set("[0] PDF Version", c.type, c.data));
    // A new profile for each case, so that a 1 read in an earlier one cannot pass for this one's
    // result.
    printerui::PdfProfile profile;
    printerui::ReadWritePdfProfile(&profile, false);
    EXPECT_EQ(profile.PdfVersion, c.expected);
  }
  // Passwords must be REG_BINARY values of exactly 64 bytes.
  ASSERT_TRUE(key.SetBinary("Passwd1", std::vector<std::uint8_t>(63, 1)));
  ASSERT_TRUE(key.SetString("Passwd2", "plain"));
  printerui::PdfProfile profile;
  printerui::ReadWritePdfProfile(&profile, false);
  EXPECT_TRUE(profile.Passwd1.empty());
  EXPECT_TRUE(profile.Passwd2.empty());
  // A text value shorter than its terminator reads as empty.
  ASSERT_TRUE(key.Set("[0] Title", RegistryType::kString, {'x'}));
  // Set to something else first, so the empty title below must come from the read. The single byte
  // 'x' is only half a UTF-16 character.
  profile.Title = u"before";
  printerui::ReadWritePdfProfile(&profile, false);
  EXPECT_TRUE(profile.Title.empty());
}

}  // namespace
