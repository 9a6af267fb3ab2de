/*
 * Keeps a list of paths in memory, most recent first, and mirrors it to numbered profile entries.
 * Load replaces the list from the profile, while Add reorders, trims and saves in one step. Load
 * must come before the first Add, or Add overwrites the stored entries.
 */
#include "app/window/RecentFileList.h"

#include <algorithm>

#include "app/AppProfile.h"
#include "platform/win/Registry.h"

namespace {

constexpr const char* kSection = "Recent File List";

std::string Entry(int index) { return "File" + std::to_string(index + 1); }

}  // namespace

RecentFileList::RecentFileList(int size) : RecentFileList(AppProfile(), size) {}

RecentFileList::RecentFileList(const win::Profile& profile, int size) : profile_(&profile), size_(size) {}

void RecentFileList::Load() {
  entries_.clear();
  for (int i = 0; i < size_; ++i) {
    const std::string path = profile_->GetString(kSection, Entry(i), {});
    if (!path.empty() && std::find(entries_.begin(), entries_.end(), path) == entries_.end()) entries_.push_back(path);
  }
}

// Writes all size_ slots, blank beyond the list's end, so Load cannot bring back stale paths.
void RecentFileList::Save() const {
  for (int i = 0; i < size_; ++i)
    profile_->WriteString(kSection, Entry(i), i < static_cast<int>(entries_.size()) ? entries_[i] : std::string());
}

void RecentFileList::Add(const std::string& path) {
  if (path.empty()) return;
  entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
  entries_.insert(entries_.begin(), path);
  if (static_cast<int>(entries_.size()) > size_) entries_.resize(static_cast<size_t>(size_));
  Save();
}
