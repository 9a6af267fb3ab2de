// EMF pages written by libUEMF, an EMF writer nobody here wrote, so that the
// converter is judged on records laid out by another program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace emffixture {

// One EMF page of the given frame (0.01 mm) and reference device (pixels),
// in the default mapping (one logical unit per device pixel).
class UemfTextPage {
 public:
  struct Text {
    std::string face = "Arial";  // UTF-8
    std::int32_t height = -150;  // lfHeight
    std::int32_t escapement = 0;
    std::int32_t weight = 400;
    bool italic = false;
    std::uint8_t pitchAndFamily = 0;
    std::uint32_t color = 0;  // COLORREF: 0x00BBGGRR
    std::int32_t x = 0, y = 0;
    std::string text;              // UTF-8
    std::vector<std::int32_t> dx;  // one advance per UTF-16 unit
  };

  // The page is written to path when it is finished.
  UemfTextPage(const std::filesystem::path& path, std::int32_t frameRight, std::int32_t frameBottom,
               std::int32_t deviceCx, std::int32_t deviceCy, std::int32_t mmCx, std::int32_t mmCy);
  ~UemfTextPage();
  UemfTextPage(const UemfTextPage&) = delete;
  UemfTextPage& operator=(const UemfTextPage&) = delete;

  // EMR_SETTEXTALIGN and EMR_SETBKMODE.
  void SetTextAlign(std::uint32_t align);
  void SetBackgroundMode(std::uint32_t mode);
  // EMR_EXTCREATEFONTINDIRECTW, EMR_SELECTOBJECT, EMR_SETTEXTCOLOR,
  // EMR_EXTTEXTOUTW, then the font is deselected and deleted.
  void AddText(const Text& text);
  // Closes the page with EMR_EOF, writes it and returns its bytes.
  std::string Finish();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace emffixture
