/*
 * Checks how the values of a PDF's object tree are typed, converted, compared and decoded. SetUp
 * writes a small file, opens it and keeps the dictionary found under the catalogue's Extra key.
 * The tests fetch values from that dictionary by key, follow references out of it, and in places
 * ask the document for the same object by number to compare the two routes. One test drops the
 * document first and goes on using values fetched earlier. Object numbers come from the order in
 * which SetUp appends the bodies, so a body added in the middle would shift the references and
 * numbers used throughout.
 */
#include "platform/pdfl/Cos.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "platform/pdfl/Document.h"
#include "platform/pdfl/Error.h"
#include "platform/pdfl/Session.h"
#include "platform/pdfl/Stream.h"
#include "tests/pdfl/PdfTestTools.h"

namespace {

using pdfl::CosObj;
using pdfl::CosType;

// Objects 1-3: catalogue, pages, page. 4: a dictionary of every kind of
// value. 5: a plain stream; 6: a hex-encoded stream; 7: refers to itself;
// 8: an array; 9: a reference to 8.
class PdflCosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto bodies = pdftest::OnePageBodies();
    // The catalogue is replaced so that Extra leads to object 4, the first body appended below.
    bodies[0] = "<< /Type /Catalog /Pages 2 0 R /Extra 4 0 R >>";
    // The doubled backslash leaves \000 in the file, an octal escape that the PDF reader must turn
    // into a null byte. Object 99 does not exist, so Missing is a reference that leads nowhere.
    bodies.push_back(
        "<< /Int 42 /Neg -7 /Real 2.5 /Big 40000 /Huge 5000000000 /Whole 3.0 /Name /Hello#20World /Str (bytes\\000in) "
        "/Hex <FEFF0041> /True true /Null null /Arr 8 0 R /Direct [1 (two) /three] /Dict << /A 1 >> "
        "/Stm 5 0 R /Loop 7 0 R /Missing 99 0 R >>");
    bodies.push_back("<< /Length 11 >>\nstream\nhello world\nendstream");
    bodies.push_back("<< /Length 9 /Filter /ASCIIHexDecode >>\nstream\n4142434445>\nendstream");
    bodies.push_back("7 0 R");
    bodies.push_back("[1 2.5 /N 4 0 R]");
    bodies.push_back("8 0 R");
    path_ = tmp_ / "cos.pdf";
    pdftest::WriteFile(path_, pdftest::BuildPdf(bodies));
    doc_ = pdfl::Document::Open(path_.string());
    dict_ = doc_->Catalog().Get("Extra");
    ASSERT_TRUE(dict_.IsDictionary());
  }

  // Members are destroyed in reverse order: the handle and the document go before the folder
  // holding the file, and the session, started first, ends last.
  pdfl::Session session_;
  pdftest::TempFolder tmp_;
  std::filesystem::path path_;
  std::unique_ptr<pdfl::Document> doc_;
  CosObj dict_;
};

// Each key is read through accessors that return an empty optional on a mismatch and through ones
// that take a fallback. The fallbacks -1 and 77 must appear exactly where the optional is empty.
TEST_F(PdflCosTest, ValuesInBothAccessorStyles) {
  struct Case {
    const char* key;
    CosType type;
    std::optional<int32_t> integer;
    std::optional<pdfl::ASFixed> fixed;
  };
  // Type and convertibility are separate matters. Whole is written 3.0, so its type is fixed, yet
  // it reads as the integer 3, while 2.5 has no integer reading and is 0x28000 in 16.16 (2.5 *
  // 65536 = 163840). Huge does not fit 32 bits, so its integer is empty, but its fixed value
  // saturates. A missing object, an absent key and a reference to itself all read as null.
  const Case cases[] = {
      {"Int", CosType::kInteger, 42, pdfl::IntToFixed(42)},
      {"Neg", CosType::kInteger, -7, pdfl::IntToFixed(-7)},
      {"Real", CosType::kFixed, std::nullopt, 0x28000},
      {"Whole", CosType::kFixed, 3, pdfl::IntToFixed(3)},
      {"Big", CosType::kInteger, 40000, pdfl::kFixedMax},  // saturates in 16.16
      {"Huge", CosType::kInteger, std::nullopt, pdfl::kFixedMax},
      {"Name", CosType::kName, std::nullopt, std::nullopt},
      {"Str", CosType::kString, std::nullopt, std::nullopt},
      {"True", CosType::kBoolean, std::nullopt, std::nullopt},
      {"Null", CosType::kNull, std::nullopt, std::nullopt},
      {"Missing", CosType::kNull, std::nullopt, std::nullopt},
      {"Absent", CosType::kNull, std::nullopt, std::nullopt},
      {"Loop", CosType::kNull, std::nullopt, std::nullopt},
      {"Dict", CosType::kDictionary, std::nullopt, std::nullopt},
      {"Stm", CosType::kStream, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const CosObj v = dict_.Get(c.key);
    EXPECT_EQ(v.type(), c.type);
    EXPECT_EQ(v.AsInteger(), c.integer);
    EXPECT_EQ(v.AsFixed(), c.fixed);
    EXPECT_EQ(v.GetInteger(-1), c.integer.value_or(-1));
    EXPECT_EQ(dict_.GetFixed(c.key, 77), c.fixed.value_or(77));
  }
  EXPECT_EQ(dict_.Get("Huge").AsInteger64(), 5000000000LL);
  EXPECT_EQ(dict_.Get("Name").AsName(), "Hello World");
  EXPECT_TRUE(dict_.Get("Name").IsName("Hello World"));
  // The length is given because a string built from the bare literal would end at the embedded
  // null byte.
  EXPECT_EQ(dict_.Get("Str").AsString(), std::string("bytes\0in", 8));
  EXPECT_EQ(dict_.Get("Hex").AsString(), std::string("\xFE\xFF\0A", 4));
  EXPECT_EQ(dict_.Get("Int").AsString(), std::nullopt);
  EXPECT_EQ(dict_.Get("Int").GetString("fb"), "fb");
  EXPECT_EQ(dict_.GetNameOf("Str", "fb"), "fb");
  EXPECT_EQ(dict_.Get("True").AsBoolean(), true);
  EXPECT_DOUBLE_EQ(dict_.GetReal("Real", 0), 2.5);
  // A key whose value is null still counts as present, although its type is the same as that of an
  // absent key. The 17 keys below therefore include Null, Loop and Missing.
  EXPECT_TRUE(dict_.Has("Null"));
  EXPECT_FALSE(dict_.Has("Absent"));
  EXPECT_EQ(dict_.Keys().size(), 17u);
}

TEST_F(PdflCosTest, ArraysAndIndirectObjects) {
  const CosObj arr = dict_.Get("Arr");
  ASSERT_TRUE(arr.IsArray());
  EXPECT_EQ(arr.ObjNum(), 8);
  EXPECT_EQ(arr.Size(), 4);
  EXPECT_EQ(arr.At(0).GetInteger(), 1);
  EXPECT_EQ(arr.At(2).GetName(), "N");
  // Index 4 is one past the last element; reading outside the array at either end gives null and
  // does not throw.
  EXPECT_TRUE(arr.At(4).IsNull());
  EXPECT_TRUE(arr.At(-1).IsNull());
  // Elements that are references resolve and remember where they came from.
  EXPECT_EQ(arr.At(3), dict_);
  EXPECT_EQ(arr.At(3).ref(), (pdfl::CosRef{4, 0}));

  const CosObj direct = dict_.Get("Direct");
  EXPECT_FALSE(direct.IsIndirect());
  EXPECT_EQ(direct.At(1).GetString(), "two");
  // Scalars and containers without a document answer calmly.
  EXPECT_EQ(direct.Get("X").type(), CosType::kNull);
  // Size counts array elements, so a dictionary answers 0 however many keys it has.
  EXPECT_EQ(dict_.Size(), 0);
  EXPECT_TRUE(CosObj().Keys().empty());
}

// Indirect objects are compared by where they live and direct scalars by value. Equal objects must
// also hash alike, or the set below would keep duplicates.
TEST_F(PdflCosTest, IdentityAndHash) {
  const CosObj a = dict_.Get("Arr");
  const CosObj b = doc_->ObjectAt({8, 0});
  const CosObj viaRef = doc_->ObjectAt({9, 0});  // "8 0 R": a reference to the same array
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.Hash(), b.Hash());
  EXPECT_NE(a, dict_);
  // Two fetches of one direct dictionary are the same dictionary.
  EXPECT_EQ(dict_.Get("Dict"), dict_.Get("Dict"));
  EXPECT_NE(dict_.Get("Dict"), dict_.Get("Direct"));
  EXPECT_EQ(dict_.Get("Int"), dict_.Get("Int"));  // equal direct scalars
  EXPECT_NE(dict_.Get("Int"), dict_.Get("Neg"));
  // Null values are equal to each other, whether default-made or the answer for an absent key.
  EXPECT_EQ(CosObj(), dict_.Get("Absent"));
  EXPECT_EQ(viaRef.ObjNum(), 9);
  EXPECT_NE(viaRef, a);  // reached through object 9: another indirect object

  // a and b are one object reached by two routes, so four insertions leave three entries.
  std::unordered_set<CosObj> set{a, b, dict_, dict_.Get("Dict")};
  EXPECT_EQ(set.size(), 3u);

  // Same object number in another document is another object.
  auto other = pdfl::Document::Open(path_.string());
  EXPECT_NE(other->ObjectAt({8, 0}), a);
}

TEST_F(PdflCosTest, StreamsDecodeWithinTheLimit) {
  const CosObj plain = dict_.Get("Stm");
  const auto data = plain.DecodedData(1024);
  EXPECT_EQ(std::string(data.begin(), data.end()), "hello world");
  EXPECT_EQ(plain.Get("Length").GetInteger(), 11);  // looks into the stream's dictionary
  EXPECT_EQ(plain.StreamDict().GetInteger("Length", 0), 11);
  // Written out as a try block because EXPECT_THROW checks the exception's type but not its code.
  // The stream holds 11 bytes, so a limit of 5 must fail and not return a shortened result.
  try {
    plain.DecodedData(5);
    ADD_FAILURE() << "limit not enforced";
  } catch (const pdfl::Error& e) {
    EXPECT_EQ(e.code(), pdfl::ErrorCode::kLimitExceeded);
  }
  // A dictionary has no data to decode and throws, while OpenStream on the same object, at the end
  // of this test, returns null.
  EXPECT_THROW(dict_.DecodedData(100), pdfl::Error);
  // An expected size, right or wrong, changes neither the data nor the limit.
  for (const size_t expected : {size_t{0}, size_t{1}, size_t{11}, size_t{4096}}) {
    SCOPED_TRACE(expected);
    const auto hinted = plain.DecodedData(1024, expected);
    EXPECT_EQ(std::string(hinted.begin(), hinted.end()), "hello world");
    EXPECT_THROW(plain.DecodedData(10, expected), pdfl::Error);
    EXPECT_EQ(plain.DecodedData(11, expected).size(), 11u);
  }

  const CosObj hex = doc_->ObjectAt({6, 0});
  const auto decoded = hex.DecodedData(1024);
  EXPECT_EQ(std::string(decoded.begin(), decoded.end()), "ABCDE");

  // Two readers of one stream do not disturb each other.
  auto s1 = hex.OpenStream();
  auto s2 = hex.OpenStream();
  ASSERT_TRUE(s1 && s2);
  uint8_t b1[3] = {}, b2[8] = {};
  // The reads are interleaved: s1 takes 3 of the 5 decoded bytes, s2 then reads from the start and
  // gets all 5 although it asked for 8, and s1 goes on with the 2 that are left. A shared position
  // would break the later counts.
  EXPECT_EQ(s1->Read(b1, 3), 3u);
  EXPECT_EQ(s2->Read(b2, 8), 5u);
  EXPECT_EQ(std::string(b2, b2 + 5), "ABCDE");
  EXPECT_EQ(s1->Read(b1, 3), 2u);
  EXPECT_EQ(std::string(b1, b1 + 2), "DE");
  s1->Close();
  // After Close a read returns 0, just as at the end of the data.
  EXPECT_EQ(s1->Read(b1, 3), 0u);
  EXPECT_EQ(dict_.OpenStream(), nullptr);
}

TEST_F(PdflCosTest, HandlesOutliveTheDocument) {
  const CosObj arr = dict_.Get("Arr");
  const CosObj stm = dict_.Get("Stm");
  doc_.reset();
  // Following element 3 needs reference 4 0 R to be resolved after the document is gone, so the
  // handle must keep alive whatever that takes.
  EXPECT_EQ(arr.At(3).GetInteger("Int", 0), 42);
  const auto data = stm.DecodedData(100);
  EXPECT_EQ(data.size(), 11u);
}

}  // namespace
