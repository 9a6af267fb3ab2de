// Helpers shared by the fuzz targets: a private scratch folder for the files
// the readers open by path, and tiny PDFs wrapped around fuzzed bytes.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/support/TestPdf.h"

namespace fuzzsupport {

// A folder of this process's own under the temp folder, removed at exit.
// Readers that take a path get their input through files in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code error;
    dir_ = std::filesystem::temp_directory_path(error) / ("quarnel-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_, error);
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  // Writes the bytes to name (replacing it) and returns its path.
  std::string Write(const std::string& name, const uint8_t* data, size_t size) const {
    const std::string path = PathOf(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
  }
  std::string Write(const std::string& name, std::string_view bytes) const {
    return Write(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  void Remove(const std::string& name) const {
    std::error_code error;
    std::filesystem::remove(dir_ / name, error);
  }

 private:
  std::filesystem::path dir_;
};

// One scratch folder per process, made on first use.
inline const ScratchFolder& Scratch() {
  static ScratchFolder folder;
  return folder;
}

// Pins the font folder to a few installed faces (sans, serif, mono, one
// with wide coverage) linked into the scratch folder: the installed-font
// catalogue is then built in milliseconds instead of scanning every font of
// the machine, and runs do not depend on what else is installed.
inline void UseFuzzFontFolder() {
  static const bool done = [] {
    namespace fs = std::filesystem;
    const fs::path dir = Scratch().PathOf("fonts");
    std::error_code error;
    fs::create_directories(dir, error);
    for (const char* font : {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                             "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
                             "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
                             "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf",
                             "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
      fs::create_symlink(font, dir / fs::path(font).filename(), error);
    ::setenv("QUARNEL_FONTS_DIR", dir.c_str(), 1);
    return true;
  }();
  (void)done;
}

inline std::string AsString(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A stream object body with the given dictionary entries and data.
inline std::string StreamObject(const std::string& dict, std::string_view data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + std::string(data) +
         "\nendstream";
}

// A one-page PDF: catalogue 1, pages 2, page 3 (Letter), content 4, then
// the extra objects from 5 on.
inline std::string OnePagePdf(std::string_view content, const std::string& resources,
                              const std::vector<std::string>& extra = {}) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources + " /Contents 4 0 R >>",
      StreamObject("", content),
  };
  objects.insert(objects.end(), extra.begin(), extra.end());
  return testsupport::BuildPdf(objects, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

}  // namespace fuzzsupport
