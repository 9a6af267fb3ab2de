/*
 * Collects bookmarks while the text is written and turns them into three tables. Add opens an
 * entry and End closes it, appending its end position to a separate list. The tables come out
 * empty until every entry is closed, because a start entry refers to its end by index.
 */
#include "writers/DocBookmarks.h"

#include <algorithm>

#include "writers/DocWriterFormat.h"

namespace {
using docformat::Append16;
using docformat::Append32;
}  // namespace

std::u16string PageBookmarkName(int page) {
  std::u16string name = u"bkmpage";
  for (char c : std::to_string(page)) name.push_back(static_cast<char16_t>(c));
  return name;
}

void DocBookmarks::Add(const std::u16string& name, std::int32_t cp) {
  // Names that agree in their first 127 units count as one bookmark, so the later Add is dropped.
  const std::u16string kept = name.substr(0, PLC_BKF_ENTRY::kMaxNameLength);
  // Compared as stored, so that a long name cut to the limit is found again.
  for (const PLC_BKF_ENTRY& e : entries_)
    if (e.name == kept) return;
  PLC_BKF_ENTRY e;
  e.cpStart = cp;
  e.name = kept;
  entries_.push_back(std::move(e));
}

void DocBookmarks::End(const std::u16string& name, std::int32_t cp) {
  const std::u16string kept = name.substr(0, PLC_BKF_ENTRY::kMaxNameLength);
  for (PLC_BKF_ENTRY& e : entries_) {
    if (e.name != kept) continue;
    if (e.cpEnd != -1) return;
    e.cpEnd = cp;
    // The index follows the order of ending, not of starting: if A and B are opened and B ends
    // first, B gets 0 and A gets 1.
    e.ibkl = static_cast<std::int16_t>(ends_.size());
    ends_.push_back(cp);
    return;
  }
}

void DocBookmarks::Clear() {
  entries_.clear();
  ends_.clear();
}

bool DocBookmarks::Writable() const {
  return !entries_.empty() &&
         std::all_of(entries_.begin(), entries_.end(), [](const PLC_BKF_ENTRY& e) { return e.cpEnd != -1; });
}

std::vector<std::uint8_t> DocBookmarks::SttbfBkmk() const {
  std::vector<std::uint8_t> out;
  if (!Writable()) return out;
  Append16(out, 0xFFFF);
  Append16(out, static_cast<std::uint16_t>(entries_.size()));
  Append16(out, 0);
  for (const PLC_BKF_ENTRY& e : entries_) {
    Append16(out, static_cast<std::uint16_t>(e.name.size()));
    for (char16_t c : e.name) Append16(out, c);
  }
  return out;
}

std::vector<std::uint8_t> DocBookmarks::PlcfBkf(std::int32_t totalCp) const {
  std::vector<std::uint8_t> out;
  if (!Writable()) return out;
  // All positions come first, closed by totalCp, then four bytes per bookmark: two bookmarks take
  // 12 + 8 = 20 bytes.
  for (const PLC_BKF_ENTRY& e : entries_) Append32(out, static_cast<std::uint32_t>(e.cpStart));
  Append32(out, static_cast<std::uint32_t>(totalCp));
  for (const PLC_BKF_ENTRY& e : entries_) {
    Append16(out, static_cast<std::uint16_t>(e.ibkl));
    Append16(out, static_cast<std::uint16_t>(e.bkc));
  }
  return out;
}

std::vector<std::uint8_t> DocBookmarks::PlcfBkl(std::int32_t totalCp) const {
  std::vector<std::uint8_t> out;
  if (!Writable()) return out;
  // The order must stay that of ends_, since the ibkl values written by PlcfBkf point into it.
  for (std::int32_t cp : ends_) Append32(out, static_cast<std::uint32_t>(cp));
  Append32(out, static_cast<std::uint32_t>(totalCp));
  return out;
}
