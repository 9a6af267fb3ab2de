// The OCR plug-in's package: the fuzzed bytes are a downloaded tar archive,
// unpacked into a fresh folder as the plug-in's installation unpacks it.
// Whatever the archive holds, nothing may be written beside that folder and
// nothing inside it may be a link: a breach aborts the run.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/OcrPackage.h"
#include "fuzz/FuzzSupport.h"

namespace fs = std::filesystem;

namespace {

// Small limits keep each input fast; the checks are the same.
TarLimits FuzzLimits() {
  TarLimits limits;
  limits.maxEntries = 64;
  limits.maxFileBytes = 1 << 20;
  limits.maxTotalBytes = 4 << 20;
  return limits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& scratch = fuzzsupport::Scratch();
  const fs::path box = scratch.PathOf("unpack");
  const fs::path target = box / "plugin";
  std::error_code error;
  fs::remove_all(box, error);
  fs::create_directories(target, error);
  const std::string archive = scratch.Write("package.tar", data, size);
  std::string why;
  (void)UnpackTarArchive(archive, target.string(), why, FuzzLimits());
  for (const fs::directory_entry& entry : fs::directory_iterator(box, error))
    if (entry.path() != target) std::abort();  // written beside the folder
  for (auto it = fs::recursive_directory_iterator(target, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (error) break;
    if (it->is_symlink(error)) std::abort();  // a link inside the folder
  }
  fs::remove_all(box, error);
  return 0;
}
