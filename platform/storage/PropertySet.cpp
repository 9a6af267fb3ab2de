/*
 * Builds a property-set stream in memory, little-endian throughout. The setters keep values in a
 * map keyed by id, so setting an id again replaces its value, even one of another type. Serialize
 * writes the header, reserves a table of ids and offsets, appends the values, and fills in the
 * table and the section size as the positions become known.
 */
#include "platform/storage/PropertySet.h"

#include <cstdlib>

namespace storage {

namespace {

constexpr std::uint16_t kVtI2 = 0x0002;
constexpr std::uint16_t kVtI4 = 0x0003;
constexpr std::uint16_t kVtLpstr = 0x001E;
constexpr std::uint16_t kVtFileTime = 0x0040;
constexpr std::uint32_t kPidCodePage = 1;
constexpr std::uint16_t kCodePage1252 = 1252;
// FILETIME of the Unix epoch.
constexpr std::uint64_t kUnixEpochFileTime = 116444736000000000ull;

void Append16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes that must already exist: at + 4 may not pass out.size().
void Set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void AppendGuid(std::vector<std::uint8_t>& out, const Guid& g) {
  Append32(out, g.data1);
  Append16(out, g.data2);
  Append16(out, g.data3);
  out.insert(out.end(), g.data4, g.data4 + 8);
}
void PadTo4(std::vector<std::uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

}  // namespace

FileTime ToFileTime(std::chrono::system_clock::time_point time) {
  auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
                   time.time_since_epoch())
                   .count();
  // Ticks before 1970 are negative and rely on unsigned wrap: -1 gives kUnixEpochFileTime - 1.
  // Below 1601 the sum would wrap to a huge value, hence the 0.
  if (ticks < -static_cast<std::int64_t>(kUnixEpochFileTime)) return 0;
  return kUnixEpochFileTime + static_cast<std::uint64_t>(ticks);
}

FileTime DocumentFileTime() {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
    char* end = nullptr;
    const long long seconds = std::strtoll(epoch, &end, 10);
    // The whole text must be a number: "12x" or "-5" falls through to the current time.
    if (*end == '\0' && seconds >= 0)
      return ToFileTime(std::chrono::system_clock::time_point(std::chrono::seconds(seconds)));
  }
  return ToFileTime(std::chrono::system_clock::now());
}

void PropertySet::SetString(std::uint32_t id, std::string_view text) {
  properties_[id] = std::string(text.substr(0, text.find('\0')));
}

void PropertySet::SetInt32(std::uint32_t id, std::int32_t value) { properties_[id] = value; }

void PropertySet::SetFileTime(std::uint32_t id, FileTime value) { properties_[id] = value; }

std::vector<std::uint8_t> PropertySet::Serialize() const {
  std::vector<std::uint8_t> out;
  Append16(out, 0xFFFE);      // byte order
  Append16(out, 0);           // version
  Append32(out, 0x00020006);  // system identifier: Win32
  out.insert(out.end(), 16, 0);  // class id: none
  Append32(out, 1);           // one section
  AppendGuid(out, fmtid_);
  // The fields above take 28 bytes, the GUID 16 and this offset 4, which makes 48.
  Append32(out, 48);          // section offset

  const std::size_t section = out.size();
  const std::size_t count = properties_.size() + (properties_.count(kPidCodePage) ? 0 : 1);
  Append32(out, 0);  // section size, set below
  Append32(out, static_cast<std::uint32_t>(count));
  const std::size_t table = out.size();
  // Offsets count from the section start. With one string and no code page set, count is 2: the
  // table ends at 8 + 16 = 24, the code page goes there and the string at 32.
  out.resize(out.size() + 8 * count);

  std::size_t slot = 0;
  // Call it right before appending a value: it records the current end of out as that value's
  // offset.
  auto begin = [&](std::uint32_t id, std::uint16_t type) {
    Set32(out, table + 8 * slot, id);
    Set32(out, table + 8 * slot + 4, static_cast<std::uint32_t>(out.size() - section));
    ++slot;
    Append16(out, type);
    Append16(out, 0);
  };
  if (!properties_.count(kPidCodePage)) {
    begin(kPidCodePage, kVtI2);
    Append16(out, kCodePage1252);
    Append16(out, 0);
  }
  for (const auto& [id, value] : properties_) {
    if (const auto* s = std::get_if<std::string>(&value)) {
      begin(id, kVtLpstr);
      // The length counts the terminator but not the padding: "abcd" gives 5, followed by 3
      // padding zeros.
      Append32(out, static_cast<std::uint32_t>(s->size() + 1));
      out.insert(out.end(), s->begin(), s->end());
      out.push_back(0);
      PadTo4(out);
    } else if (const auto* i = std::get_if<std::int32_t>(&value)) {
      // The code page is a 16-bit value, so two more zero bytes keep the next value aligned to 4.
      begin(id, id == kPidCodePage ? kVtI2 : kVtI4);
      if (id == kPidCodePage) {
        Append16(out, static_cast<std::uint16_t>(*i));
        Append16(out, 0);
      } else {
        Append32(out, static_cast<std::uint32_t>(*i));
      }
    } else {
      FileTime t = std::get<FileTime>(value);
      begin(id, kVtFileTime);
      Append32(out, static_cast<std::uint32_t>(t));
      Append32(out, static_cast<std::uint32_t>(t >> 32));
    }
  }
  Set32(out, section, static_cast<std::uint32_t>(out.size() - section));
  return out;
}

}  // namespace storage
