// The document cache: for every PDF that Quarnel saved, the working .doc it
// was saved from, so that opening the PDF again opens that .doc instead of
// converting, and saving it again needs no dialog.
//
// Kept in the application profile, section "DocCache", as string pairs
// "%d_pdf" and "%d_doc" numbered from 0 without gaps. Loaded by the
// constructor, written back by the destructor (Save may be called earlier).
// PDF paths compare as exact byte strings: case matters and nothing is
// normalised. Entries are added or replaced, never removed. Not thread-safe:
// the user-interface thread owns it.
#pragma once

#include <map>
#include <string>

namespace win {
class Profile;
}

class DocCache {
 public:
  // Loads from the application profile.
  DocCache();
  // Loads from profile (not owned; must outlive the cache), for tests.
  explicit DocCache(const win::Profile& profile);
  ~DocCache();
  DocCache(const DocCache&) = delete;
  DocCache& operator=(const DocCache&) = delete;

  // Reads the registry into the map, replacing what it held. Stops at the
  // first number whose pdf or doc value is missing; a later number with the
  // same PDF replaces the earlier .doc.
  void Load();
  // Writes the map in key order as 0_pdf, 0_doc, 1_pdf, ... Values numbered
  // at or above the map's size stay as they are. False when a value could
  // not be written.
  bool Save() const;

  // map[pdf] := doc.
  void Add(const std::string& pdf, const std::string& doc);
  // The cached .doc when it still exists as a file, else empty (the entry
  // stays).
  std::string Find(const std::string& pdf) const;
  // Find gives a non-empty path.
  bool Contains(const std::string& pdf) const;

  const std::map<std::string, std::string>& entries() const { return map_; }

 private:
  const win::Profile& profile_;
  std::map<std::string, std::string> map_;
};
