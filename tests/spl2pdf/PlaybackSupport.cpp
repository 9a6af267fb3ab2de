/*
 * Gives the playback tests a fixed font environment, a way to play a whole EMF page from memory,
 * and a filter for the resulting page content. The fonts are linked into a temporary folder that
 * lasts as long as the process, and an environment variable points the font code at it. A page
 * goes through the printer's own record loop, so its size checks and padding rules apply.
 */
#include "PlaybackSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/fonts/FontFolder.h"

namespace emffixture {

void UseTestFontFolder() {
  static testsupport::TempFolder folder("spl2pdf-fonts");
  // The initialiser of a function static runs once per process. The folder is declared before it,
  // so it exists when the links are made.
  static bool done = [] {
    namespace fs = std::filesystem;
    const fs::path liberation = "/usr/share/fonts/truetype/liberation";
    for (const char* name : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
                             "LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationMono-Regular.ttf",
                             "LiberationSansNarrow-Bold.ttf"}) {
      // The error code overload does not throw, so a font that is not installed is just left out
      // of the folder.
      std::error_code ec;
      fs::create_symlink(liberation / name, folder / name, ec);
    }
    std::error_code ec;
    fs::create_symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder / "DejaVuSans.ttf", ec);
    // A raster-font name over an outline font: the list leaves it out.
    fs::copy_file(liberation / "LiberationSerif-Italic.ttf", folder / "SERIFI.FON", ec);
    setenv(fonts::kFontFolderSetting, folder.path().c_str(), 1);
    return true;
  }();
  (void)done;
}

void PlaybackPrinter::PlayPage(const Bytes& emf) {
  // The record loop reads from a FILE, so the bytes are opened as one. Mode "rb" only reads, which
  // is why casting away const changes nothing in emf.
  std::FILE* f = fmemopen(const_cast<char*>(emf.data()), emf.size(), "rb");
  if (!f) return;
  printer.PlayRecords(f, static_cast<long>(emf.size()));
  std::fclose(f);
}

std::string PathOps(const std::string& content) {
  std::string out;
  size_t at = 0;
  while (at < content.size()) {
    const size_t end = content.find('\n', at);
    const std::string line = content.substr(at, end - at);
    at = end == std::string::npos ? content.size() : end + 1;
    // The operator is the last word of the line: "10 20 m" gives "m", and a line without a space,
    // such as "h", is taken whole.
    const std::string op = line.substr(line.rfind(' ') == std::string::npos ? 0 : line.rfind(' ') + 1);
    if (op == "m" || op == "l" || op == "c" || op == "h" || op == "S" || op == "f" || op == "f*" ||
        op == "B" || op == "B*" || op == "n")
      out += line + "\n";
  }
  return out;
}

}  // namespace emffixture
