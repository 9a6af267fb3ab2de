// The OCR plug-in's package: a tar archive (POSIX ustar) of the plug-in's
// library and its language data, published with a detached signature.
//
// Unpacking takes only what a package of ours holds, so that a package made
// by anyone else cannot write outside its folder: regular files and
// folders (no links, devices or extension headers), relative names of plain
// components (no "..", no empty or "." components, no backslashes), each
// file created anew (never over an existing one, never through a link),
// within the size and count limits below, every header's checksum and every
// size checked against the bytes that are there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One member of a package to be written.
struct TarEntry {
  std::string name;               // relative, '/'-separated; folders without a trailing slash
  char type = '0';                // '0' file, '5' folder; others only for tests of refusal
  std::vector<std::uint8_t> data;  // a file's bytes
  std::uint32_t mode = 0644;
  std::string linkName;           // for link entries (tests)
};

// Writes the entries as a ustar archive; false when the file cannot be
// written or a name does not fit the format.
bool WriteTarArchive(const std::string& path, const std::vector<TarEntry>& entries);

struct TarLimits {
  int maxEntries = 256;
  std::int64_t maxFileBytes = std::int64_t{256} << 20;
  std::int64_t maxTotalBytes = std::int64_t{512} << 20;
  int maxDepth = 8;
  std::size_t maxNameLength = 255;
};

// Unpacks the archive into the existing folder target. On failure returns
// false with a one-line reason in error and leaves what it wrote for the
// caller to remove (the caller unpacks into a folder of its own).
bool UnpackTarArchive(const std::string& archive, const std::string& target, std::string& error,
                      const TarLimits& limits = {});
