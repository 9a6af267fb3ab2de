// The bookmarks of the .doc writer (SttbfBkmk, PlcfBkf, PlcfBkl): named
// ranges of the main text, one per page ("bkmpage%d"), that links in the
// document jump to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PLC_BKF_ENTRY {
  // Longest bookmark name kept, in UTF-16 units.
  static constexpr std::size_t kMaxNameLength = 127;

  std::int32_t cpStart = 0;
  std::int32_t cpEnd = -1;  // -1 while open
  std::u16string name;
  std::int16_t ibkl = -1;   // index into the end list, -1 while open
  std::int16_t bkc = 0;
};

class DocBookmarks {
 public:
  // Starts a bookmark at cp; nothing when one of exactly that name exists.
  void Add(const std::u16string& name, std::int32_t cp);
  // Ends the first open bookmark of that name at cp; nothing when there is
  // no such open bookmark.
  void End(const std::u16string& name, std::int32_t cp);
  void Clear();

  const std::vector<PLC_BKF_ENTRY>& Entries() const { return entries_; }
  // True when there is at least one bookmark and all of them are ended: only
  // then are the tables written.
  bool Writable() const;

  // The three tables; empty when !Writable(). totalCp: the document's
  // character count.
  std::vector<std::uint8_t> SttbfBkmk() const;
  std::vector<std::uint8_t> PlcfBkf(std::int32_t totalCp) const;
  std::vector<std::uint8_t> PlcfBkl(std::int32_t totalCp) const;

 private:
  std::vector<PLC_BKF_ENTRY> entries_;
  std::vector<std::int32_t> ends_;  // end CPs in the order the bookmarks ended
};

// The bookmark name of a page: "bkmpage" and the 0-based page number.
std::u16string PageBookmarkName(int page);
