// The recent-file list of the application menu: the last files opened or
// saved, newest first, kept in the application profile's section
// "Recent File List" as "File1", "File2", ... (the framework's layout).
#pragma once

#include <string>
#include <vector>

namespace win {
class Profile;
}

class RecentFileList {
 public:
  // size: how many entries are kept (LoadStdProfileSettings' count).
  explicit RecentFileList(int size = 4);
  RecentFileList(const win::Profile& profile, int size);

  void Load();
  void Save() const;
  // Puts path first (moving it up when it is already listed) and saves.
  void Add(const std::string& path);
  const std::vector<std::string>& entries() const { return entries_; }
  int size() const { return size_; }

 private:
  const win::Profile* profile_;
  int size_;
  std::vector<std::string> entries_;
};
