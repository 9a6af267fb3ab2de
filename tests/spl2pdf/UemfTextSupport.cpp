/*
 * Writes EMF pages of text through a UemfPage kept behind Impl, so that the header needs nothing
 * from libUEMF. Each AddText brings its own font and colour and removes the font again, while
 * alignment and background mode hold for the texts added after them. Finish closes the page,
 * writes its bytes to the path given at construction and returns the same bytes.
 */
#include "UemfTextSupport.h"

#include <uemf.h>

#include <cstdlib>

#include "UemfFixtureSupport.h"
#include "tests/support/TestFiles.h"

namespace emffixture {

struct UemfTextPage::Impl {
  Impl(std::int32_t frameRight, std::int32_t frameBottom, std::int32_t deviceCx, std::int32_t deviceCy,
       std::int32_t mmCx, std::int32_t mmCy)
      : page(frameRight, frameBottom, deviceCx, deviceCy, mmCx, mmCy) {}
  UemfPage page;
  std::filesystem::path path;
};

UemfTextPage::UemfTextPage(const std::filesystem::path& path, std::int32_t frameRight,
                           std::int32_t frameBottom, std::int32_t deviceCx, std::int32_t deviceCy,
                           std::int32_t mmCx, std::int32_t mmCy)
    : impl_(new Impl(frameRight, frameBottom, deviceCx, deviceCy, mmCx, mmCy)) {
  impl_->path = path;
}

UemfTextPage::~UemfTextPage() { delete impl_; }

void UemfTextPage::SetTextAlign(std::uint32_t align) { impl_->page.Add(U_EMRSETTEXTALIGN_set(align)); }
void UemfTextPage::SetBackgroundMode(std::uint32_t mode) { impl_->page.Add(U_EMRSETBKMODE_set(mode)); }

void UemfTextPage::AddText(const Text& t) {
  size_t faceLength = 0, textLength = 0;
  uint16_t* face = U_Utf8ToUtf16le(t.face.c_str(), 0, &faceLength);
  // Width 0 leaves the character width to follow from the height. The escapement is passed twice,
  // the second time as the orientation, so the letters turn together with their baseline.
  const U_LOGFONT lf = logfont_set(t.height, 0, t.escapement, t.escapement, t.weight, t.italic ? 1 : 0, 0, 0,
                                   0, 0, 0, 0, t.pitchAndFamily, face);
  std::free(face);
  uint32_t font = 0;
  impl_->page.Add(
      extcreatefontindirectw_set(&font, impl_->page.handles(), reinterpret_cast<const char*>(&lf), nullptr));
  impl_->page.Add(selectobject_set(font, impl_->page.handles()));
  U_COLORREF color = colorref3_set(t.color & 0xFF, (t.color >> 8) & 0xFF, (t.color >> 16) & 0xFF);
  impl_->page.Add(U_EMRSETTEXTCOLOR_set(color));
  uint16_t* text = U_Utf8ToUtf16le(t.text.c_str(), 0, &textLength);
  std::vector<uint32_t> dx(textLength, 0);
  // Missing advances stay 0 and surplus ones are ignored: three units with two advances give
  // {dx[0], dx[1], 0}.
  for (size_t i = 0; i < textLength && i < t.dx.size(); ++i) dx[i] = static_cast<uint32_t>(t.dx[i]);
  // Right and bottom lie before left and top, which makes this the empty rectangle.
  const U_RECTL none = rectl_set(point32_set(0, 0), point32_set(-1, -1));
  char* emrtext =
      emrtext_set(point32_set(t.x, t.y), static_cast<U_NUM_STR>(textLength), 2, text, 0, none, dx.data());
  std::free(text);
  impl_->page.Add(U_EMREXTTEXTOUTW_set(none, U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(emrtext)));
  std::free(emrtext);
  // The stock font takes the place of ours first, because a font should not be deleted while it is
  // selected.
  impl_->page.Add(selectobject_set(U_DEVICE_DEFAULT_FONT, impl_->page.handles()));
  impl_->page.Add(deleteobject_set(&font, impl_->page.handles()));
}

std::string UemfTextPage::Finish() {
  const std::string bytes = impl_->page.Finish();
  testsupport::WriteFile(impl_->path, bytes);
  return bytes;
}

}  // namespace emffixture
