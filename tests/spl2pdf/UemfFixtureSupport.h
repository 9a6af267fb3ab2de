// EMF pages written with libUEMF, an EMF writer made outside this project,
// so that fixtures do not only come from our own idea of the record layouts.
// Records are made with libUEMF's *_set functions and handed to Add.
#pragma once

#include <uemf.h>

#include <cstdint>
#include <string>

#include "tests/support/TestFiles.h"

namespace emffixture {

class UemfPage {
 public:
  // A page of widthMm x heightMm at dpi: the frame is the page, the
  // reference device has the page's size in pixels.
  UemfPage(int widthMm, int heightMm, int dpi);
  // A page of the given frame (0.01 mm, left and top 0) over a reference
  // device of deviceCx x deviceCy pixels and mmCx x mmCy millimetres; one
  // logical unit per device pixel.
  UemfPage(std::int32_t frameRight, std::int32_t frameBottom, std::int32_t deviceCx, std::int32_t deviceCy,
           std::int32_t mmCx, std::int32_t mmCy);
  ~UemfPage();
  UemfPage(const UemfPage&) = delete;
  UemfPage& operator=(const UemfPage&) = delete;

  // Appends a record that a libUEMF *_set function made; takes it over.
  UemfPage& Add(char* record);

  // Objects in libUEMF's handle table; each returns the new handle.
  std::uint32_t Pen(std::uint32_t style, std::int32_t width, std::uint32_t colorRef);
  std::uint32_t Brush(std::uint32_t style, std::uint32_t colorRef, std::int32_t hatch = 0);
  UemfPage& Select(std::uint32_t handle);
  UemfPage& Delete(std::uint32_t handle);

  // Device pixels of a length in millimetres.
  std::int32_t Px(double mm) const { return static_cast<std::int32_t>(mm * dpi_ / 25.4 + 0.5); }
  int widthMm() const { return widthMm_; }
  int heightMm() const { return heightMm_; }

  // Closes the page with EMR_EOF and returns the whole EMF. Call once.
  std::string Finish();

  EMFHANDLES* handles() { return handles_; }

 private:
  testsupport::TempFolder dir_{"uemf"};
  EMFTRACK* track_ = nullptr;
  EMFHANDLES* handles_ = nullptr;
  int widthMm_ = 0, heightMm_ = 0, dpi_ = 0;
};

// A COLORREF as libUEMF takes it.
inline U_COLORREF Colour(std::uint32_t colorRef) {
  return colorref3_set(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}
inline U_RECTL Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
  return rectl_set(point32_set(l, t), point32_set(r, b));
}

}  // namespace emffixture
