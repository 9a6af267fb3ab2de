// Property-set streams (the "\005SummaryInformation" and
// "\005DocumentSummaryInformation" streams of Office documents): one section
// in code page 1252 holding strings, 32-bit integers and FILETIMEs.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace storage {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};
};

// {F29F85E0-4FF9-1068-AB91-08002B27B3D9}
inline constexpr Guid kFmtidSummaryInformation{0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
// {D5CDD502-2E9C-101B-9397-08002B2CF9AE}
inline constexpr Guid kFmtidDocSummaryInformation{0xD5CDD502, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};

inline constexpr std::u16string_view kSummaryInformationName = u"\u0005SummaryInformation";
inline constexpr std::u16string_view kDocSummaryInformationName = u"\u0005DocumentSummaryInformation";

// 100-nanosecond intervals since 1 January 1601 (UTC).
using FileTime = std::uint64_t;
// The FILETIME of a point in time; 0 for times before 1601.
FileTime ToFileTime(std::chrono::system_clock::time_point time);
// The time a document being written carries: now, or the time the
// SOURCE_DATE_EPOCH setting (an environment variable, seconds since 1970)
// names, so that a conversion can be repeated byte for byte.
FileTime DocumentFileTime();

// Collects the properties of one section and serialises the stream.
class PropertySet {
 public:
  explicit PropertySet(const Guid& fmtid) : fmtid_(fmtid) {}

  // An 8-bit string in code page 1252 (VT_LPSTR); embedded zeros end it.
  void SetString(std::uint32_t id, std::string_view text);
  void SetInt32(std::uint32_t id, std::int32_t value);        // VT_I4
  void SetFileTime(std::uint32_t id, FileTime value);         // VT_FILETIME

  // The whole stream: header, one section with the code page (1252) as
  // property 1 and the properties in ascending id order.
  std::vector<std::uint8_t> Serialize() const;

 private:
  Guid fmtid_;
  std::map<std::uint32_t, std::variant<std::string, std::int32_t, FileTime>> properties_;
};

}  // namespace storage
