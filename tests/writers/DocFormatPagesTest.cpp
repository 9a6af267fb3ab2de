#include "writers/DocFormatPages.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/writers/DocFormatDecoder.h"
#include "writers/DocSprms.h"

namespace {

using docdecode::DecodeBinTable;
using docdecode::DecodeChpxFkp;
using docdecode::DecodePapxFkp;
using docdecode::SprmMap;

constexpr std::int32_t kTextFc = 1024;
constexpr std::uint32_t kFirstPage = 4096;

// Runs built back to back from (length, size) pairs; size 0 means no sprms.
struct RunSpec {
  std::int32_t length;
  std::uint16_t size;
  bool closed = false;
};

std::vector<std::unique_ptr<CHPX>> MakeCharRuns(const std::vector<RunSpec>& specs) {
  std::vector<std::unique_ptr<CHPX>> runs;
  std::int32_t cp = 0;
  for (const RunSpec& s : specs) {
    auto r = std::make_unique<CHPX>(DocGrpprl::Kind::kChpx);
    if (s.size) {
      r->AddSprm16(sprm::kCHps, s.size);
      r->AddSprm32(sprm::kCCv, 0x00102030u + s.size);
    }
    r->startCp = cp;
    cp += s.length;
    r->endCp = cp;
    r->closed = s.closed;
    runs.push_back(std::move(r));
  }
  return runs;
}

std::vector<const CHPX*> View(const std::vector<std::unique_ptr<CHPX>>& runs) {
  std::vector<const CHPX*> v;
  for (const auto& r : runs) v.push_back(r.get());
  return v;
}

std::vector<std::uint8_t> PageAt(const DocFormatPages& pages, std::uint32_t pn) {
  const std::size_t at = std::size_t{pn} * 512 - kFirstPage;
  EXPECT_LE(at + 512, pages.Pages().size());
  return {pages.Pages().begin() + static_cast<std::ptrdiff_t>(at), pages.Pages().begin() + static_cast<std::ptrdiff_t>(at + 512)};
}

// Decodes every character page through the bin table and returns, per
// character, the font size found (0 for none), checking that the pages tile
// the text without gaps.
std::vector<std::uint32_t> SizesPerCharacter(const DocFormatPages& pages, std::int32_t characters) {
  const auto bins = DecodeBinTable(DocFormatPages::BinTableBytes(pages.CharBins()));
  std::vector<std::uint32_t> sizes(static_cast<std::size_t>(characters), 0xFFFFFFFFu);
  std::uint32_t expectedFc = kTextFc;
  for (const auto& bin : bins) {
    EXPECT_EQ(bin.fcFirst, expectedFc);
    const auto runs = DecodeChpxFkp(PageAt(pages, bin.pn));
    EXPECT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().fcFirst, bin.fcFirst);
    EXPECT_EQ(runs.back().fcLim, bin.fcLim);
    for (const auto& run : runs) {
      EXPECT_EQ(run.fcFirst, expectedFc);
      expectedFc = run.fcLim;
      const auto props = SprmMap(run.sprms);
      const std::uint32_t size = props.count(sprm::kCHps) ? props.at(sprm::kCHps) : 0;
      for (std::uint32_t fc = run.fcFirst; fc < run.fcLim; fc += 2) sizes.at((fc - kTextFc) / 2) = size;
    }
  }
  EXPECT_EQ(expectedFc, static_cast<std::uint32_t>(kTextFc + 2 * characters));
  return sizes;
}

TEST(DocFormatPages, CharacterRunsRoundTripAcrossSeveralPages) {
  // 120 runs of distinct properties: 11 bytes of grpprl and 5 of index each
  // leave room for about 31 runs per page, so the runs need four pages.
  std::vector<RunSpec> specs;
  for (int i = 0; i < 120; ++i) specs.push_back({1 + i % 7, static_cast<std::uint16_t>(16 + i)});
  const auto runs = MakeCharRuns(specs);
  DocFormatPages pages(kTextFc, kFirstPage);
  pages.AddCharRuns(View(runs));
  pages.FinishCharPages();

  ASSERT_GE(pages.CharBins().size(), 4u);
  EXPECT_EQ(pages.Pages().size(), 512 * pages.CharBins().size());
  for (std::size_t i = 0; i < pages.CharBins().size(); ++i)
    EXPECT_EQ(pages.CharBins()[i].pn, static_cast<std::int32_t>(kFirstPage / 512 + i));

  const std::int32_t total = runs.back()->endCp;
  const auto sizes = SizesPerCharacter(pages, total);
  for (const auto& r : runs)
    for (std::int32_t cp = r->startCp; cp < r->endCp; ++cp) {
      SCOPED_TRACE(cp);
      EXPECT_EQ(sizes[static_cast<std::size_t>(cp)], SprmMap(r->Sprms()).at(sprm::kCHps));
    }
}

TEST(DocFormatPages, IdenticalPropertiesShareOneGrpprlAndExtendTheLastRun) {
  // A B A B A A: the two formats are stored once; the last two A runs (the
  // first of them closed, so kept apart in the story) become one page run.
  const auto runs = MakeCharRuns({{2, 20}, {3, 30}, {2, 20}, {3, 30}, {1, 20, true}, {4, 20}, {2, 0}});
  DocFormatPages pages(kTextFc, kFirstPage);
  pages.AddCharRuns(View(runs));
  pages.FinishCharPages();
  ASSERT_EQ(pages.CharBins().size(), 1u);
  const auto page = PageAt(pages, kFirstPage / 512);
  const auto decoded = DecodeChpxFkp(page);
  ASSERT_EQ(decoded.size(), 6u);
  EXPECT_EQ(decoded[4].fcFirst, kTextFc + 2u * 10);
  EXPECT_EQ(decoded[4].fcLim, kTextFc + 2u * 15);
  EXPECT_TRUE(decoded[5].sprms.empty());
  const std::size_t rgb = 4 * 7;
  EXPECT_EQ(page[rgb + 0], page[rgb + 2]);
  EXPECT_EQ(page[rgb + 0], page[rgb + 4]);
  EXPECT_EQ(page[rgb + 1], page[rgb + 3]);
  EXPECT_NE(page[rgb + 0], page[rgb + 1]);
  // Grpprls sit at even offsets above the index, below crun.
  for (int i = 0; i < 6; ++i) {
    EXPECT_GE(page[rgb + i] * 2, rgb + 6);
  }
}

TEST(DocFormatPages, SharedGrpprlsFillPagesByIndexSpace) {
  // Two alternating formats: both grpprls (11 bytes each) sit at 500 and
  // 488, and runs are added while 488 >= 5 * crun + 9, so a full page holds
  // 96 runs.
  std::vector<RunSpec> specs;
  for (int i = 0; i < 300; ++i) specs.push_back({1, static_cast<std::uint16_t>(i % 2 ? 24 : 30)});
  const auto runs = MakeCharRuns(specs);
  DocFormatPages pages(kTextFc, kFirstPage);
  pages.AddCharRuns(View(runs));
  pages.FinishCharPages();
  ASSERT_EQ(pages.CharBins().size(), 4u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(DecodeChpxFkp(PageAt(pages, static_cast<std::uint32_t>(pages.CharBins()[i].pn))).size(), 96u);
  const auto sizes = SizesPerCharacter(pages, 300);
  for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], i % 2 ? 24u : 30u);
}

std::unique_ptr<PAPX> MakePapx(std::size_t sprmBytes, std::int32_t start, std::int32_t end) {
  auto p = std::make_unique<PAPX>(DocGrpprl::Kind::kPapx);
  // Fill with one-byte-operand sprms, then pad with a 2-byte one when odd
  // counts need it.
  while (p->bytes.size() + 3 <= sprmBytes) p->AddSprm8(sprm::kPFWidowControl, static_cast<std::uint8_t>(p->bytes.size()));
  if (p->bytes.size() + 1 == sprmBytes) {
    p->bytes.resize(p->bytes.size() - 3);
    p->AddSprm16(sprm::kPDyaAfter, 7);
  }
  p->startCp = start;
  p->endCp = end;
  return p;
}

TEST(DocFormatPages, PagesHandedToASinkAreThoseKept) {
  // Character pages, then a paragraph page: a sink gets the same
  // bytes in the same order, with the same page numbers, and nothing stays.
  std::vector<RunSpec> specs;
  for (int i = 0; i < 120; ++i) specs.push_back({1 + i % 7, static_cast<std::uint16_t>(16 + i)});
  const auto runs = MakeCharRuns(specs);
  auto paragraph = MakePapx(9, 0, 5);
  auto build = [&](DocFormatPages& pages) {
    pages.AddCharRuns(View(runs));
    pages.FinishCharPages();
    std::vector<std::uint8_t> data;
    const PAPX* list[] = {paragraph.get()};
    pages.AddParaRuns(list, data);  // continues after the character pages
    pages.FinishParaPages();
  };
  DocFormatPages kept(kTextFc, kFirstPage);
  build(kept);
  std::vector<std::uint8_t> sunk;
  DocFormatPages streamed(kTextFc, kFirstPage, [&](std::span<const std::uint8_t> page) {
    EXPECT_EQ(page.size(), 512u);
    sunk.insert(sunk.end(), page.begin(), page.end());
  });
  build(streamed);
  EXPECT_TRUE(streamed.Pages().empty());
  EXPECT_EQ(sunk, kept.Pages());
  ASSERT_EQ(streamed.CharBins().size(), kept.CharBins().size());
  for (std::size_t i = 0; i < kept.CharBins().size(); ++i) {
    EXPECT_EQ(streamed.CharBins()[i].pn, kept.CharBins()[i].pn);
    EXPECT_EQ(streamed.CharBins()[i].fcFirst, kept.CharBins()[i].fcFirst);
  }
  ASSERT_EQ(streamed.ParaBins().size(), 1u);
  EXPECT_EQ(streamed.ParaBins()[0].pn, kept.ParaBins()[0].pn);
}

TEST(DocFormatPages, ParagraphPropertiesInPagesAndInData) {
  struct Case {
    std::size_t sprmBytes;
    std::vector<std::uint8_t> head;  // expected first bytes of the PapxInFkp
  };
  const Case cases[] = {
      {3, {3, 0, 0}},        // odd: size byte (3 + 3) / 2, istd 0
      {4, {0, 3, 0, 0}},     // even: zero, then (4 + 3) / 2, istd 0
      {6, {0, 4, 0, 0}},
      {9, {6, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sprmBytes);
    auto p = MakePapx(c.sprmBytes, 0, 5);
    ASSERT_EQ(p->bytes.size(), c.sprmBytes);
    DocFormatPages pages(kTextFc, kFirstPage);
    std::vector<std::uint8_t> data;
    const PAPX* list[] = {p.get()};
    pages.AddParaRuns(list, data);
    pages.FinishParaPages();
    EXPECT_TRUE(data.empty());
    const auto page = PageAt(pages, kFirstPage / 512);
    const std::size_t off = page[8] * 2;
    EXPECT_EQ(std::vector<std::uint8_t>(page.begin() + off, page.begin() + off + c.head.size()), c.head);
    const auto runs = DecodePapxFkp(page, data);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].sprms, p->bytes);
  }
}

TEST(DocFormatPages, HugeParagraphPropertiesGoToDataStream) {
  std::vector<std::unique_ptr<PAPX>> owned;
  owned.push_back(MakePapx(9, 0, 3));
  owned.push_back(MakePapx(600, 3, 4));   // a table row with many cells
  owned.push_back(MakePapx(9, 4, 10));    // shares the first one's bytes
  owned.push_back(MakePapx(600, 10, 12));
  std::vector<const PAPX*> list;
  for (const auto& p : owned) list.push_back(p.get());
  DocFormatPages pages(kTextFc, kFirstPage);
  std::vector<std::uint8_t> data;
  pages.AddParaRuns(list, data);
  pages.FinishParaPages();
  EXPECT_EQ(data.size(), 2 * (2 + 600u));
  const auto bins = DecodeBinTable(DocFormatPages::BinTableBytes(pages.ParaBins()));
  ASSERT_EQ(bins.size(), 1u);
  const auto page = PageAt(pages, bins[0].pn);
  const auto runs = DecodePapxFkp(page, data);
  ASSERT_EQ(runs.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runs[i].sprms, owned[i]->bytes);
    EXPECT_EQ(runs[i].fcFirst, kTextFc + 2u * static_cast<std::uint32_t>(owned[i]->startCp));
    EXPECT_EQ(runs[i].fcLim, kTextFc + 2u * static_cast<std::uint32_t>(owned[i]->endCp));
  }
  // Runs with equal properties point at one PapxInFkp.
  EXPECT_EQ(page[4 * 5 + 13 * 0], page[4 * 5 + 13 * 2]);
}

TEST(DocFormatPages, ParagraphRunsSpanPages) {
  std::vector<std::unique_ptr<PAPX>> owned;
  for (int i = 0; i < 90; ++i) {
    owned.push_back(MakePapx(3 + 2 * static_cast<std::size_t>(i % 5), i * 2, i * 2 + 2));
    owned.back()->bytes.back() = static_cast<std::uint8_t>(i);  // make each distinct
  }
  std::vector<const PAPX*> list;
  for (const auto& p : owned) list.push_back(p.get());
  DocFormatPages pages(kTextFc, kFirstPage);
  std::vector<std::uint8_t> data;
  pages.AddParaRuns(list, data);
  pages.FinishParaPages();
  const auto bins = DecodeBinTable(DocFormatPages::BinTableBytes(pages.ParaBins()));
  ASSERT_GE(bins.size(), 3u);
  std::size_t next = 0;
  for (const auto& bin : bins) {
    for (const auto& run : DecodePapxFkp(PageAt(pages, bin.pn), data)) {
      ASSERT_LT(next, owned.size());
      EXPECT_EQ(run.sprms, owned[next]->bytes);
      EXPECT_EQ(run.fcFirst, kTextFc + 4u * static_cast<std::uint32_t>(next));
      ++next;
    }
  }
  EXPECT_EQ(next, owned.size());
}

TEST(DocFormatPages, PieceTableMapsAllTextAsOneUtf16Piece) {
  const auto clx = DocFormatPages::PieceTableBytes(1024, 37);
  ASSERT_EQ(clx.size(), 21u);
  EXPECT_EQ(clx[0], 2);
  EXPECT_EQ(docdecode::Get32(clx, 1), 16u);
  EXPECT_EQ(docdecode::Get32(clx, 5), 0u);
  EXPECT_EQ(docdecode::Get32(clx, 9), 37u);
  EXPECT_EQ(docdecode::Get16(clx, 13), 0x0050u);
  EXPECT_EQ(docdecode::Get32(clx, 15), 1024u);  // fCompressed clear
  EXPECT_EQ(docdecode::Get16(clx, 19), 0u);
  EXPECT_TRUE(DocFormatPages::BinTableBytes({}).empty());
}

}  // namespace
