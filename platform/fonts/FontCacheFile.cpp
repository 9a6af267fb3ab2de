/*
 * Derives the paths of two cache files from environment settings and reads and writes such files
 * whole. The catalogue's path comes first, and the folder listing's path is built from it, so an
 * empty catalogue path turns both caches off: the path, read and write functions each give up on
 * an empty path. Nothing is locked; a writer fills a file under another name and renames it, and a
 * reader keeps to the descriptor it opened.
 */
#include "platform/fonts/FontCacheFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>

#include "platform/fonts/FontFolder.h"
#include "platform/win/KnownFolders.h"

namespace fonts {

std::string DefaultCatalogueCachePath(const std::string& folderSetting) {
  std::string base;
  // A relative XDG_CACHE_HOME is passed over like an unset one, so the path never depends on the
  // working directory through it.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const std::string home = win::GetHomeFolder();
    if (home.empty()) return {};
    base = home + "/.cache";
  }
  std::string name = "installed-fonts";
  if (!folderSetting.empty()) {
    std::ostringstream hex;
    hex << std::hex << std::hash<std::string>{}(folderSetting);
    name += "-" + hex.str();
  }
  return base + "/quarnel/" + name + ".cache";
}

std::string CatalogueCachePath() {
  if (const char* configured = std::getenv(kFontCacheSetting)) return configured;
  const char* setting = std::getenv(kFontFolderSetting);
  return DefaultCatalogueCachePath(setting ? setting : "");
}

std::string FolderCachePath(const std::string& catalogueCachePath, const std::string& environment) {
  if (catalogueCachePath.empty()) return {};
  std::ostringstream hex;
  hex << "-folder-" << std::hex << std::hash<std::string>{}(environment);
  const size_t slash = catalogueCachePath.rfind('/');
  const size_t dot = catalogueCachePath.rfind('.');
  // The dot must lie in the file name and not open it: with hash 1f, "/c/fonts.cache" becomes
  // "/c/fonts-folder-1f.cache", while "/c.d/fonts" and "/c/.fonts" get the suffix at their end.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
    return catalogueCachePath.substr(0, dot) + hex.str() + catalogueCachePath.substr(dot);
  return catalogueCachePath + hex.str();
}

std::optional<std::string> ReadCacheFile(const std::string& path, size_t maxBytes) {
  if (path.empty()) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uintmax_t>(st.st_size) <= maxBytes) {
    // Read to the end whatever the size said: a cache replaced meanwhile is
    // another file (the name is renamed over), so this one does not change.
    // The end is found with a one-byte read, so that a file of the size said
    // is read into its buffer without a copy.
    std::string data(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    bool failed = false;
    for (;;) {
      char probe;
      const bool full = done == data.size();
      const ssize_t n = full ? ::read(fd, &probe, 1) : ::read(fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // With the buffer full, one more byte means the file has grown; at maxBytes that fails the
      // read, below it the byte is appended and probing goes on.
      if (n < 0 || (full && n > 0 && data.size() >= maxBytes)) {
        failed = true;
        break;
      }
      if (n == 0) break;
      if (full) data += probe;
      done += static_cast<size_t>(n);
    }
    if (!failed) {
      // A file that ended before its stated size leaves zero bytes at the tail, cut off here.
      data.resize(done);
      bytes = std::move(data);
    }
  }
  ::close(fd);
  return bytes;
}

bool WriteCacheFile(const std::string& path, const std::string& bytes) {
  if (path.empty()) return false;
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !win::CreateFolders(path.substr(0, slash))) return false;
  std::random_device random;
  // Being in the target's folder keeps the rename within one directory, and O_EXCL below refuses a
  // name already taken.
  const std::string temporary = path + "." + std::to_string(random()) + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // close comes first in the test so that the descriptor is released even after a short write.
  const bool written = ::close(fd) == 0 && done == bytes.size();
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace fonts
