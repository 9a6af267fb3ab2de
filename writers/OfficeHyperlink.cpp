/*
 * Turns a link target into the bytes of a persisted hyperlink: class id, version, flags, then
 * strings and a moniker as the flags announce. The target is widened to UTF-16 once, then tested
 * in a fixed order: bookmark first, then scheme, and what is left counts as a file path. The
 * helpers append to one growing vector, so the order of the calls is the byte layout.
 */
#include "writers/OfficeHyperlink.h"

#include <algorithm>
#include <cctype>

#include "writers/DocWriterFormat.h"
#include "writers/Windows1252.h"

using docformat::Append16;
using docformat::Append32;

namespace {

// {79EAC9D0-BAF9-11CE-8C82-00AA004BA90B} standard hyperlink,
// {79EAC9E0-BAF9-11CE-8C82-00AA004BA90B} URL moniker,
// {00000303-0000-0000-C000-000000000046} file moniker.
constexpr std::uint8_t kStdHlinkClsid[16] = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                             0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr std::uint8_t kUrlMonikerClsid[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                               0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr std::uint8_t kFileMonikerClsid[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

constexpr std::uint32_t kHasMoniker = 0x01;
constexpr std::uint32_t kIsAbsolute = 0x02;
constexpr std::uint32_t kSiteGaveDisplayName = 0x04;
constexpr std::uint32_t kHasLocationStr = 0x08;
constexpr std::uint32_t kHasDisplayName = 0x10;

constexpr std::string_view kBookmarkScheme = "bkm://";

// The array reference accepts exactly 16 bytes, so a class id of another length does not compile.
void AppendBytes(std::vector<std::uint8_t>& b, const std::uint8_t (&bytes)[16]) {
  b.insert(b.end(), std::begin(bytes), std::end(bytes));
}

// A HyperlinkString: the character count with the terminating zero, then
// the UTF-16 characters and the zero.
void AppendHyperlinkString(std::vector<std::uint8_t>& b, const std::u16string& s) {
  Append32(b, static_cast<std::uint32_t>(s.size() + 1));
  for (char16_t c : s) Append16(b, c);
  Append16(b, 0);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// The characters before the first colon must all be letters, digits or + - . and at least two:
// "mailto:x" passes, "dir/a:b" does not because of the slash.
bool HasScheme(std::string_view t) {
  const std::size_t colon = t.find(':');
  // "C:\dir" is a drive letter, not a scheme.
  if (colon == std::string_view::npos || colon < 2) return false;
  return std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

// Covers drive letters, \\server shares and paths that start with a slash; "docs\a.doc" is
// relative and gets no kIsAbsolute.
bool IsAbsolutePath(std::string_view t) {
  return (t.size() >= 2 && t[1] == ':') || StartsWithNoCase(t, "\\\\") || StartsWithNoCase(t, "/");
}

}  // namespace

std::optional<std::vector<std::uint8_t>> PersistShapeHyperlink(std::string_view target) {
  if (target.empty() || target.size() > kMaxShapeHyperlinkBytes) return std::nullopt;
  const std::u16string wide = Windows1252ToUtf16(target);
  std::vector<std::uint8_t> b;
  AppendBytes(b, kStdHlinkClsid);
  Append32(b, 2);  // streamVersion

  // Tested before HasScheme, which would also accept "bkm" and make a URL of it.
  if (StartsWithNoCase(target, kBookmarkScheme)) {
    // A place in this document: display name and location only.
    Append32(b, kHasDisplayName | kHasLocationStr | kSiteGaveDisplayName);
    AppendHyperlinkString(b, wide);
    AppendHyperlinkString(b, wide.substr(kBookmarkScheme.size()));
    return b;
  }
  if (HasScheme(target)) {
    Append32(b, kHasMoniker | kIsAbsolute | kSiteGaveDisplayName | kHasDisplayName);
    AppendHyperlinkString(b, wide);
    AppendBytes(b, kUrlMonikerClsid);
    // A byte count, unlike the character count in the display name: 8 characters give 18.
    Append32(b, static_cast<std::uint32_t>(2 * (wide.size() + 1)));  // URL bytes with the zero
    for (char16_t c : wide) Append16(b, c);
    Append16(b, 0);
    return b;
  }
  std::uint32_t flags = kHasMoniker | kSiteGaveDisplayName | kHasDisplayName;
  if (IsAbsolutePath(target)) flags |= kIsAbsolute;
  Append32(b, flags);
  AppendHyperlinkString(b, wide);
  AppendBytes(b, kFileMonikerClsid);
  Append16(b, 0);                                                   // cAnti
  // Counts the zero pushed after the path, so "a.doc" gives 6.
  Append32(b, static_cast<std::uint32_t>(target.size() + 1));      // ansiLength
  b.insert(b.end(), target.begin(), target.end());
  b.push_back(0);
  Append16(b, 0xFFFF);  // endServer
  Append16(b, 0xDEAD);  // versionNumber
  b.insert(b.end(), 16, 0);  // reserved1
  Append32(b, 0);            // reserved2
  Append32(b, 0);            // cbUnicodePathSize: the 8-bit path is the whole path
  return b;
}
