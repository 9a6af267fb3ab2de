/*
 * Maps saved PDF paths to their source .doc paths in memory and mirrors the map in numbered
 * profile strings. Construction loads the map, lookups and additions touch memory alone, and
 * destruction writes it back, so an added pair reaches the profile at the next Save. A lookup also
 * asks the disk, which means a remembered .doc that has since gone counts as a miss.
 */
#include "app/DocCache.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/AppLog.h"
#include "app/AppProfile.h"
#include "platform/win/Registry.h"

namespace {

constexpr const char* kSection = "DocCache";
// Stands for "no such value": capitals and digits without a slash can be no
// absolute path that the cache stores.
constexpr const char* kNotFound = "Q7X2NOTFOUND9K4";

std::string EntryName(int n, const char* kind) { return std::to_string(n) + "_" + kind; }

// The error_code overload keeps exists from throwing; a path that cannot be examined counts as
// absent.
bool FileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::exists(path, error);
}

}  // namespace

DocCache::DocCache() : DocCache(AppProfile()) {}

DocCache::DocCache(const win::Profile& profile) : profile_(profile) { Load(); }

DocCache::~DocCache() { Save(); }

void DocCache::Load() {
  map_.clear();
  for (int n = 0;; ++n) {
    std::string pdf = profile_.GetString(kSection, EntryName(n, "pdf"), kNotFound);
    // The marker tells a missing value from one stored as an empty string, which would not end the
    // loop.
    if (pdf == kNotFound) break;
    std::string doc = profile_.GetString(kSection, EntryName(n, "doc"), kNotFound);
    if (doc == kNotFound) break;
    WriteLogLine("[cached docs] load pdf=\"%s\" doc=\"%s\"", pdf.c_str(), doc.c_str());
    map_[pdf] = doc;
  }
}

bool DocCache::Save() const {
  bool ok = true;
  int n = 0;
  for (const auto& [pdf, doc] : map_) {
    // The write stands left of && so that it still runs after an earlier failure.
    ok = profile_.WriteString(kSection, EntryName(n, "pdf"), pdf) && ok;
    ok = profile_.WriteString(kSection, EntryName(n, "doc"), doc) && ok;
    ++n;
  }
  if (!ok) WriteLogLine("[cached docs] could not write the cache to the registry");
  return ok;
}

void DocCache::Add(const std::string& pdf, const std::string& doc) {
  WriteLogLine("[cached docs] add pdf=\"%s\" doc=\"%s\"", pdf.c_str(), doc.c_str());
  map_[pdf] = doc;
}

std::string DocCache::Find(const std::string& pdf) const {
  auto it = map_.find(pdf);
  if (it != map_.end() && FileExists(it->second)) {
    WriteLogLine("[cached docs] found pdf=\"%s\" doc=\"%s\"", pdf.c_str(), it->second.c_str());
    return it->second;
  }
  WriteLogLine("[cached docs] not found pdf=\"%s\"", pdf.c_str());
  return {};
}

bool DocCache::Contains(const std::string& pdf) const { return !Find(pdf).empty(); }
