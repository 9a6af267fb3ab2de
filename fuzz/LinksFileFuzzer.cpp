// The links file: the fuzzed bytes are a links file, read as the spool
// converter reads it and then applied to a two-page spool whose text is
// drawn in the marker colours of the seeds (links to addresses, to
// bookmarks before and after their target, a bookmark drawn twice).
#include <cstdint>
#include <string>

#include "fuzz/FuzzSpool.h"
#include "spl2pdf/LinksFile.h"
#include "tests/spl2pdf/EmfFixtureSupport.h"

namespace {

using emffixture::EmfPage;

// Text colours drawn by the spool; the seeds' records use them as markers.
constexpr std::uint32_t kColors[] = {0x123456, 0x234567, 0x345678, 0x456789, 0x000000};

std::string TextPage(int first) {
  EmfPage page = EmfPage::Letter600();
  page.Add(emffixture::ExtCreateFont(1, emffixture::Font{}));
  page.Select(1);
  for (int i = 0; i < 5; ++i) {
    page.Add(24, {static_cast<std::int32_t>(kColors[(first + i) % 5])});  // EMR_SETTEXTCOLOR
    emffixture::TextOut text;
    text.x = 600;
    text.y = 600 + 300 * i;
    text.text = u"Link text";
    page.Add(emffixture::ExtTextOutW(text));
  }
  return page.Finish();
}

std::string Spool() {
  emffixture::SpoolFile spool;
  spool.Page(TextPage(0)).Page(TextPage(2));
  return spool.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& scratch = fuzzsupport::Scratch();
  static const std::string spool = scratch.Write("links.spl", Spool());
  const std::string links = scratch.Write("links.tmp", data, size);
  (void)spl2pdf::ReadLinksFile(links);
  // The converter deletes the links file once read.
  fuzzsupport::ConvertSpool(spool, links);
  return 0;
}
