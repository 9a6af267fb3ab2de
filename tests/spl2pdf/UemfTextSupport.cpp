#include "UemfTextSupport.h"

#include <uemf.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace emffixture {

struct UemfTextPage::Impl {
  EMFTRACK* et = nullptr;
  EMFHANDLES* eht = nullptr;
  std::string path;
};

namespace {

void Append(EMFTRACK* et, char* record) {
  if (record) emf_append(reinterpret_cast<PU_ENHMETARECORD>(record), et, U_REC_FREE);
}

}  // namespace

UemfTextPage::UemfTextPage(const std::filesystem::path& path, std::int32_t frameRight,
                           std::int32_t frameBottom, std::int32_t deviceCx, std::int32_t deviceCy,
                           std::int32_t mmCx, std::int32_t mmCy)
    : impl_(new Impl) {
  impl_->path = path.string();
  emf_start(impl_->path.c_str(), 100000, 25000, &impl_->et);
  emf_htable_create(128, 128, &impl_->eht);
  const U_RECTL bounds = rectl_set(point32_set(0, 0), point32_set(deviceCx - 1, deviceCy - 1));
  const U_RECTL frame = rectl_set(point32_set(0, 0), point32_set(frameRight, frameBottom));
  Append(impl_->et, U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, sizel_set(deviceCx, deviceCy),
                                    sizel_set(mmCx, mmCy), 0));
}

UemfTextPage::~UemfTextPage() {
  if (impl_->et) emf_free(&impl_->et);
  if (impl_->eht) emf_htable_free(&impl_->eht);
  delete impl_;
}

void UemfTextPage::SetTextAlign(std::uint32_t align) { Append(impl_->et, U_EMRSETTEXTALIGN_set(align)); }
void UemfTextPage::SetBackgroundMode(std::uint32_t mode) { Append(impl_->et, U_EMRSETBKMODE_set(mode)); }

void UemfTextPage::AddText(const Text& t) {
  size_t faceLength = 0, textLength = 0;
  uint16_t* face = U_Utf8ToUtf16le(t.face.c_str(), 0, &faceLength);
  const U_LOGFONT lf = logfont_set(t.height, 0, t.escapement, t.escapement, t.weight, t.italic ? 1 : 0, 0, 0,
                                   0, 0, 0, 0, t.pitchAndFamily, face);
  std::free(face);
  uint32_t font = 0;
  Append(impl_->et,
         extcreatefontindirectw_set(&font, impl_->eht, reinterpret_cast<const char*>(&lf), nullptr));
  Append(impl_->et, selectobject_set(font, impl_->eht));
  U_COLORREF color = colorref3_set(t.color & 0xFF, (t.color >> 8) & 0xFF, (t.color >> 16) & 0xFF);
  Append(impl_->et, U_EMRSETTEXTCOLOR_set(color));
  uint16_t* text = U_Utf8ToUtf16le(t.text.c_str(), 0, &textLength);
  std::vector<uint32_t> dx(textLength, 0);
  for (size_t i = 0; i < textLength && i < t.dx.size(); ++i) dx[i] = static_cast<uint32_t>(t.dx[i]);
  const U_RECTL none = rectl_set(point32_set(0, 0), point32_set(-1, -1));
  char* emrtext =
      emrtext_set(point32_set(t.x, t.y), static_cast<U_NUM_STR>(textLength), 2, text, 0, none, dx.data());
  std::free(text);
  Append(impl_->et, U_EMREXTTEXTOUTW_set(none, U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(emrtext)));
  std::free(emrtext);
  Append(impl_->et, selectobject_set(U_DEVICE_DEFAULT_FONT, impl_->eht));
  Append(impl_->et, deleteobject_set(&font, impl_->eht));
}

std::string UemfTextPage::Finish() {
  Append(impl_->et, U_EMREOF_set(0, nullptr, impl_->et));
  // libUEMF completes the header's counts and writes the file.
  emf_finish(impl_->et, impl_->eht);
  emf_free(&impl_->et);
  std::ifstream in(impl_->path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace emffixture
