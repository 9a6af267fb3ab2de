// The lookup tables of colour transforms kept on disk between runs.
//
// A transform from a CMYK or Lab profile costs tens of milliseconds to make,
// nearly all of it spent sampling the profiles into the lookup table the
// transform then evaluates. The table is kept, one file per transform in a
// folder beside the installed-font cache, and later runs make the transform
// from it, with the very same results. A file is named by, and holds, the
// digest of everything that decides its table (the colour engine's version
// and options, both profiles' identities, the intent, the pixel formats);
// one that is damaged, truncated, of another format or of another key is
// not used and is written anew. The folder keeps the kMaxEntries tables
// most recently written or used. A folder that cannot be read or written only costs
// the time.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "pdfreader/Sha256.h"
#include "platform/pdfl/ColorProfile.h"

// The setting (an environment variable) that names the tables' folder; set
// but empty, no tables are kept. Unset, the folder "colour-tables" beside
// the installed-font cache holds them (none when that has no file).
inline constexpr const char* kColorTableCacheSetting = "QUARNEL_COLOR_CACHE";

class PDFColorTableCache {
 public:
  // Tables of a folder; an empty folder keeps none.
  explicit PDFColorTableCache(std::string folder) : folder_(std::move(folder)) {}
  // The folder the settings name now.
  static PDFColorTableCache FromSettings();

  static constexpr size_t kMaxEntries = 32;

  bool enabled() const { return !folder_.empty(); }
  const std::string& folder() const { return folder_; }

  // The key of the transform from source to destination with the intent.
  static Sha256::Digest Key(const pdfl::ColorProfile& source, const pdfl::ColorProfile& destination,
                            pdfl::RenderingIntent intent);
  // The file of a key.
  std::string PathOf(const Sha256::Digest& key) const;

  // The table kept under key (marked as used); nullopt when there is none
  // that is whole.
  std::optional<pdfl::ColorLookupTable> Read(const Sha256::Digest& key) const;
  // Keeps table under key, then drops the oldest tables past kMaxEntries.
  // False when it cannot be written.
  bool Write(const Sha256::Digest& key, const pdfl::ColorLookupTable& table) const;

  // The bytes of a table's file, and the table they hold under key.
  static std::string Serialize(const Sha256::Digest& key, const pdfl::ColorLookupTable& table);
  static std::optional<pdfl::ColorLookupTable> Parse(const std::string& bytes, const Sha256::Digest& key);

 private:
  void DropOldest(const Sha256::Digest& kept) const;

  std::string folder_;
};

// The transform from source to destination, made from the cache's table
// when it has one and its table kept there when it had none; the transform
// gives the same results either way. Transforms that do not end as a table
// (sources other than CMYK and Lab, calibrated gray and RGB) are made as
// they are.
std::unique_ptr<pdfl::ColorTransform> MakeCachedTransform(const pdfl::ColorProfile& source,
                                                          const pdfl::ColorProfile& destination,
                                                          pdfl::RenderingIntent intent,
                                                          const PDFColorTableCache& cache);
