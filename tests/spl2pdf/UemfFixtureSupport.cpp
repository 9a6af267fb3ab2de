/*
 * Builds one EMF page record by record with libUEMF. The constructors open a track, which collects
 * the records, and a handle table, which numbers the drawing objects, then append the page header.
 * Pens, brushes, selections and deletions all pass through Add, which throws when a record could
 * not be made or appended. Finish adds the end record, has libUEMF write page.emf into the page's
 * own folder and reads it back; it frees the track, so records must come before it.
 */
#include "UemfFixtureSupport.h"

#include <stdexcept>

namespace emffixture {

// At 600 dpi a page 210 mm wide gets a frame of 21000 and a device of 4960.63 + 0.5, cut to 4961
// pixels.
UemfPage::UemfPage(int widthMm, int heightMm, int dpi)
    : UemfPage(widthMm * 100, heightMm * 100, static_cast<std::int32_t>(widthMm * dpi / 25.4 + 0.5),
               static_cast<std::int32_t>(heightMm * dpi / 25.4 + 0.5), widthMm, heightMm) {
  dpi_ = dpi;
}

UemfPage::UemfPage(std::int32_t frameRight, std::int32_t frameBottom, std::int32_t deviceCx,
                   std::int32_t deviceCy, std::int32_t mmCx, std::int32_t mmCy)
    : widthMm_(mmCx), heightMm_(mmCy) {
  if (emf_start((dir_ / "page.emf").c_str(), 1 << 20, 1 << 18, &track_) != 0 ||
      emf_htable_create(128, 128, &handles_) != 0)
    throw std::runtime_error("libUEMF could not start a page");
  // The device bounds include their last pixel, hence the - 1.
  Add(U_EMRHEADER_set(Rect(0, 0, deviceCx - 1, deviceCy - 1), Rect(0, 0, frameRight, frameBottom), nullptr, 0,
                      nullptr, sizel_set(deviceCx, deviceCy), sizel_set(mmCx, mmCy), 0));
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
  // With track_ null the destructor frees only the handle table.
  track_ = nullptr;
  return testsupport::ReadFile(dir_ / "page.emf");
}

}  // namespace emffixture
