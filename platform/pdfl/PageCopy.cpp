/*
 * Copies one page of an open document into a new document through a shared library loaded at run
 * time. The library's entry point receives the source's path, the page index and the name of a
 * temporary file, and the result is opened from that file. The first copy or error query runs the
 * search for the library, and later calls reuse its outcome, whether entry point or error text. A
 * copy that fails gives null.
 */
#include "platform/pdfl/PageCopy.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/pdfl/pagecopy/PageCopyModule.h"

namespace pdfl {
namespace {

namespace fs = std::filesystem;

// Where the module may be: beside the program, then the build's program
// folder (for programs of the build that live elsewhere, such as tests).
std::vector<std::string> ModuleCandidates() {
  std::vector<std::string> candidates;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) candidates.push_back((program.parent_path() / kPageCopyModuleName).string());
#ifdef QUARNEL_BUILD_PROGRAM_FOLDER
  const std::string built = std::string(QUARNEL_BUILD_PROGRAM_FOLDER) + "/" + kPageCopyModuleName;
  // A program run from the build folder would otherwise list the same path twice and repeat its
  // load error.
  if (candidates.empty() || candidates.front() != built) candidates.push_back(built);
#endif
  return candidates;
}

// The module, looked for once per process.
const PageCopyModule& Module() {
  static const PageCopyModule module = [] {
    std::string errors;
    for (const std::string& path : ModuleCandidates()) {
      std::error_code error;
      if (!fs::exists(path, error)) continue;
      PageCopyModule found = LoadPageCopyModule(path);
      if (found.write) return found;
      // A file that exists but does not load leaves the search going; its reason is kept in case
      // no later candidate works.
      errors += (errors.empty() ? "" : "; ") + found.error;
    }
    PageCopyModule missing;
    // No errors here means that no candidate existed.
    missing.error = errors.empty() ? std::string("cannot find ") + kPageCopyModuleName : errors;
    return missing;
  }();
  return module;
}

}  // namespace

PageCopyModule LoadPageCopyModule(const std::string& path) {
  PageCopyModule module;
  // The module stays loaded for the rest of the process.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = ::dlerror();
    module.error = "cannot load " + path + (reason ? std::string(": ") + reason : std::string());
    return module;
  }
  module.write = reinterpret_cast<PageCopyEntryPoint>(::dlsym(handle, kPageCopyEntryPoint));
  if (!module.write) {
    module.error = "cannot load " + path + ": no entry point " + kPageCopyEntryPoint;
    ::dlclose(handle);
  }
  return module;
}

std::string PageCopyModuleError() { return Module().error; }

std::unique_ptr<Document> CopyPageToNewDocument(const Document& doc, int32_t pageIndex) {
  try {
    // The index is 0-based: three pages allow 0 to 2.
    if (!doc.IsOpen() || pageIndex < 0 || pageIndex >= doc.PageCount() || doc.IsEncrypted()) return nullptr;
    const PageCopyModule& module = Module();
    if (!module.write) return nullptr;

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarnel-page-XXXXXX";
    // mkstemp creates the file and replaces the X's in place, so pattern holds the real name from
    // here on.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return nullptr;
    ::close(fd);
    std::unique_ptr<Document> result;
    if (module.write(doc.path().c_str(), pageIndex, pattern.c_str()) == kPageCopyWritten) {
      // Catching here lets a failed open still reach the unlink below.
      try {
        result = Document::Open(pattern);
      } catch (const std::exception&) {
        result = nullptr;
      }
    }
    // The parser keeps the file open: its name can go now.
    ::unlink(pattern.c_str());
    return result;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace pdfl
