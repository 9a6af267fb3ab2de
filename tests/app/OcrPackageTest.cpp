// The OCR plug-in's package: what we write is a tar archive that another
// tar reader reads, and unpacking refuses whatever a package of ours never
// holds, without writing outside its folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/OcrPackage.h"
#include "platform/win/FileSignature.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestCommand.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(OcrPackageTest, APackageIsATarArchiveThatUnpacksAsWritten) {
  apptest::ScratchDir dir;
  // 60 + 1 + 70 + 9 = 140 characters, more than the 100 bytes of a tar header's name field, so the
  // writer must use more than that field.
  const std::string longName = std::string(60, 'a') + "/" + std::string(70, 'b') + "/data.bin";
  // The type characters are tar's own: '0' is a regular file, '5' a folder.
  const std::vector<TarEntry> entries = {{"libquarnelocr.so", '0', Bytes("ELF"), 0755, {}},
                                         {"OCR_Languages", '5', {}, 0755, {}},
                                         {longName, '0', std::vector<uint8_t>(1000, 7), 0644, {}},
                                         {"empty", '0', {}, 0644, {}}};
  const std::string archive = dir / "p.tar";
  ASSERT_TRUE(WriteTarArchive(archive, entries));
  // Python's tar reader lists the same members.
  const std::string listing = testsupport::RunCommand(
      std::string(testsupport::Python()) + " -c \"import tarfile,sys; [print(m.name, m.size, m.type.decode()) for m "
      "in tarfile.open(sys.argv[1])]\" " + testsupport::ShellQuote(archive));
  // Each line holds name, size and type. The full long name shows that another reader puts it
  // together again.
  EXPECT_EQ(listing, "libquarnelocr.so 3 0\nOCR_Languages 0 5\n" + longName + " 1000 0\nempty 0 0\n");

  fs::create_directory(dir / "out");
  std::string error;
  ASSERT_TRUE(UnpackTarArchive(archive, dir / "out", error)) << error;
  EXPECT_EQ(apptest::ReadFile(dir / "out/libquarnelocr.so"), "ELF");
  EXPECT_TRUE(fs::is_directory(dir / "out/OCR_Languages"));
  // The archive has no entries for the two folders in this name, so unpacking has to create them
  // itself.
  EXPECT_EQ(fs::file_size(dir / ("out/" + longName)), 1000u);
  EXPECT_EQ(fs::file_size(dir / "out/empty"), 0u);
  // The library was written with mode 0755; a result other than none means that the owner's
  // execute bit survived.
  EXPECT_NE(fs::status(dir / "out/libquarnelocr.so").permissions() & fs::perms::owner_exec, fs::perms::none);
}

// The bad archives come from WriteTarArchive itself, which writes such entries without complaint;
// refusing them is the task of the unpacking side.
TEST(OcrPackageTest, UnpackingRefusesWhatAPackageNeverHolds) {
  struct Case {
    const char* name;
    std::vector<TarEntry> entries;
    TarLimits limits;
  };
  // Both limits are missed by just one: a file of 101 bytes against 100, and three entries against
  // two.
  TarLimits small;
  small.maxFileBytes = 100;
  TarLimits few;
  few.maxEntries = 2;
  // Types '1', '2', '3' and 'x' are tar's hard link, symbolic link, character device and extended
  // header. In the symbolic link case the second entry would land in /etc if the link were created
  // and followed.
  const Case cases[] = {
      {"parent folder", {{"../outside", '0', Bytes("x"), 0644, {}}}, {}},
      {"parent inside", {{"a/../../outside", '0', Bytes("x"), 0644, {}}}, {}},
      {"absolute", {{"/tmp/outside", '0', Bytes("x"), 0644, {}}}, {}},
      {"dot", {{"./x", '0', Bytes("x"), 0644, {}}}, {}},
      {"backslash", {{"a\\..\\x", '0', Bytes("x"), 0644, {}}}, {}},
      {"symbolic link", {{"link", '2', {}, 0777, "/etc"}, {"link/x", '0', Bytes("x"), 0644, {}}}, {}},
      {"hard link", {{"hard", '1', {}, 0644, "/etc/passwd"}}, {}},
      {"device", {{"dev", '3', {}, 0644, {}}}, {}},
      {"extension header", {{"pax", 'x', {}, 0644, {}}}, {}},
      {"same file twice", {{"x", '0', Bytes("1"), 0644, {}}, {"x", '0', Bytes("2"), 0644, {}}}, {}},
      {"file over a folder", {{"d", '5', {}, 0755, {}}, {"d", '0', Bytes("2"), 0644, {}}}, {}},
      {"too large", {{"big", '0', std::vector<uint8_t>(101, 1), 0644, {}}}, small},
      {"too many", {{"a", '0', {}, 0644, {}}, {"b", '0', {}, 0644, {}}, {"c", '0', {}, 0644, {}}}, few},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    apptest::ScratchDir dir;
    const std::string archive = dir / "p.tar";
    ASSERT_TRUE(WriteTarArchive(archive, c.entries));
    // With the target two levels down, "../outside" and "a/../../outside" both lead to
    // deep/outside, still inside the scratch folder, where the checks below can find an escaped
    // file.
    fs::create_directories(dir / "deep/out");
    std::string error;
    EXPECT_FALSE(UnpackTarArchive(archive, dir / "deep/out", error, c.limits));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(dir / "deep/outside"));
    EXPECT_FALSE(fs::exists(dir / "outside"));
  }
}

TEST(OcrPackageTest, DamagedArchivesAreRefused) {
  apptest::ScratchDir dir;
  const std::string archive = dir / "p.tar";
  // The file takes a header of 512 bytes and 5000 bytes of data, padded to ten blocks of 512,
  // which is 5120. The cuts below are reckoned from these numbers.
  ASSERT_TRUE(WriteTarArchive(archive, {{"data", '0', std::vector<uint8_t>(5000, 3), 0644, {}}}));
  const std::string good = apptest::ReadFile(archive);
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string badSum = good;
  badSum[0] = 'D';  // the name changes, the checksum does not
  std::string badSize = good;
  // The size field starts at byte 124 of the header, after 100 bytes of name and three fields of 8
  // bytes.
  badSize[124] = '9';  // not an octal digit
  // 512 + 3000 ends inside the data. 512 + 5120 keeps header and padded data whole and loses only
  // the zero blocks that close an archive.
  const Case cases[] = {{"checksum", badSum},
                        {"size field", badSize},
                        {"cut inside the file", good.substr(0, 512 + 3000)},
                        {"no end marker", good.substr(0, 512 + 5120)},
                        {"empty", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    apptest::WriteFile(archive, c.bytes);
    // A new folder for each case, so nothing left by one can affect the next.
    apptest::ScratchDir out;
    std::string error;
    EXPECT_FALSE(UnpackTarArchive(archive, out.path(), error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(OcrPackageTest, ASignatureHoldsForExactlyTheSignedBytesAndKey) {
  apptest::ScratchDir dir;
  const std::string file = dir / "package";
  apptest::WriteFile(file, std::string(200000, 'p'));
  // The second pair is there to show that a valid signature fails under a public key it was not
  // made for.
  const win::SigningKeys keys = win::GenerateSigningKeys(), other = win::GenerateSigningKeys();
  const auto signature = win::SignFile(file, keys.secretKey);
  ASSERT_TRUE(signature);
  EXPECT_TRUE(win::VerifyFileSignature(file, *signature, keys.publicKey));
  EXPECT_FALSE(win::VerifyFileSignature(file, *signature, other.publicKey));
  EXPECT_FALSE(win::VerifyFileSignature(dir / "missing", *signature, keys.publicKey));
  // Hexadecimal text round trip, and text of the wrong form refused.
  EXPECT_EQ(win::FromHex<win::kSignatureBytes>(win::ToHex(*signature)), signature);
  // Without its first two digits the text is one byte short. The next text has the right eight
  // digits' length for four bytes, but g is no hexadecimal digit.
  EXPECT_FALSE(win::FromHex<win::kSignatureBytes>(win::ToHex(*signature).substr(2)));
  EXPECT_FALSE(win::FromHex<4>("0011223g"));
  // One byte changed, one byte more.
  for (const std::string& changed : {std::string(199999, 'p') + "q", std::string(200001, 'p')}) {
    // The first text keeps the length of 200000 and differs only in its last byte; the second is
    // one byte longer. The signature is still that of the first content.
    apptest::WriteFile(file, changed);
    EXPECT_FALSE(win::VerifyFileSignature(file, *signature, keys.publicKey));
  }
}

}  // namespace
