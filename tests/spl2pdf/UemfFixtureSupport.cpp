#include "UemfFixtureSupport.h"

#include <stdexcept>

namespace emffixture {

UemfPage::UemfPage(int widthMm, int heightMm, int dpi) : widthMm_(widthMm), heightMm_(heightMm), dpi_(dpi) {
  if (emf_start((dir_ / "page.emf").c_str(), 1 << 20, 1 << 18, &track_) != 0 ||
      emf_htable_create(128, 128, &handles_) != 0)
    throw std::runtime_error("libUEMF could not start a page");
  const U_SIZEL device = sizel_set(Px(widthMm), Px(heightMm));
  const U_SIZEL mm = sizel_set(widthMm, heightMm);
  char* header =
      U_EMRHEADER_set(Rect(0, 0, device.cx - 1, device.cy - 1), Rect(0, 0, widthMm * 100, heightMm * 100),
                      nullptr, 0, nullptr, device, mm, 0);
  Add(header);
}

UemfPage::~UemfPage() {
  if (track_) emf_free(&track_);
  if (handles_) emf_htable_free(&handles_);
}

UemfPage& UemfPage::Add(char* record) {
  if (!record || emf_append(reinterpret_cast<U_ENHMETARECORD*>(record), track_, 1) != 0)
    throw std::runtime_error("libUEMF could not append a record");
  return *this;
}

std::uint32_t UemfPage::Pen(std::uint32_t style, std::int32_t width, std::uint32_t colorRef) {
  std::uint32_t handle = 0;
  Add(createpen_set(&handle, handles_, logpen_set(style, point_set(width, width), Colour(colorRef))));
  return handle;
}

std::uint32_t UemfPage::Brush(std::uint32_t style, std::uint32_t colorRef, std::int32_t hatch) {
  std::uint32_t handle = 0;
  Add(createbrushindirect_set(&handle, handles_, logbrush_set(style, Colour(colorRef), hatch)));
  return handle;
}

UemfPage& UemfPage::Select(std::uint32_t handle) { return Add(selectobject_set(handle, handles_)); }

UemfPage& UemfPage::Delete(std::uint32_t handle) {
  std::uint32_t h = handle;
  return Add(deleteobject_set(&h, handles_));
}

std::string UemfPage::Finish() {
  Add(U_EMREOF_set(0, nullptr, track_));
  if (emf_finish(track_, handles_) != 0) throw std::runtime_error("libUEMF could not finish the page");
  emf_free(&track_);
  track_ = nullptr;
  return testsupport::ReadFile(dir_ / "page.emf");
}

}  // namespace emffixture
