/*
 * Finds file names that are free at the moment of the test and takes extensions off paths. Both
 * name makers probe with PathExists and create nothing, so a caller must still cope with the name
 * being taken before it is used. The extension helpers work on the text alone and do not touch the
 * disk.
 */
#include "app/FilePath.h"

#include <cassert>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

#include "platform/win/KnownFolders.h"

namespace {

bool PathExists(const std::string& path) {
  // Only a definite not-found counts as free; another error, such as a folder that may not be
  // searched, counts as existing.
  std::error_code error;
  // A dangling link is a name that exists too.
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

std::string Append(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Start of the last path component.
size_t ComponentStart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

unsigned ProcessRandom() {
  // One generator for the process, seeded once by its first user; worker
  // threads use it too.
  static std::mutex mutex;
  static std::mt19937 generator{std::random_device{}()};
  // The generator's state is shared between threads, so a draw holds the lock.
  std::lock_guard lock(mutex);
  return static_cast<unsigned>(generator());
}

}  // namespace

std::string MakeUniqueFileName(const std::string& folder) {
  return MakeUniqueFileName(folder, ProcessRandom);
}

std::string MakeUniqueFileName(const std::string& folder, const std::function<unsigned()>& random) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = "__XXXXXXXX__";
  std::string path;
  do {
    // Characters 2 to 9 are the X's; a random value of 0x2B gives the digit B.
    for (int i = 2; i < 10; ++i) name[static_cast<size_t>(i)] = kHex[random() & 0xF];
    path = Append(folder, name);
  } while (PathExists(path));
  return path;
}

std::string FindExtension(const std::string& path) {
  size_t start = ComponentStart(path);
  size_t dot = path.rfind('.');
  // The second test also drops a dot in a folder name: in "/a.b/c" the dot is at 2 and the
  // component starts at 5.
  if (dot == std::string::npos || dot <= start) return {};
  return path.substr(dot);
}

std::string MakeNumberedPath(const std::string& path) {
  if (!PathExists(path)) return path;
  const std::string extension = FindExtension(path);
  const std::string stem = path.substr(0, path.size() - extension.size());
  for (long n = 1;; ++n) {
    // With "/d/a.pdf" taken, the first candidate is "/d/a(1).pdf".
    std::string candidate = stem + "(" + std::to_string(n) + ")" + extension;
    if (!PathExists(candidate)) return candidate;
  }
}

std::string RenameExtension(const std::string& ext, const std::string& path) {
  assert(!ext.empty() && ext[0] == '.');
  const std::string extension = FindExtension(path);
  return path.substr(0, path.size() - extension.size()) + ext;
}

std::string GetTempFolder() {
  return win::GetTempFolder();
}

std::string GetAppDataFolder() {
  return win::GetAppDataFolder();
}

std::u16string WidenAnsiString(const std::string& text) {
  std::u16string wide;
  wide.reserve(text.size());
  // Without the unsigned step a byte such as 0xE9 would widen to 0xFFE9 where char is signed.
  for (char c : text) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return wide;
}
