// A minimal HTML output holder. It is not an MSWordWriter: it keeps an
// output file that nothing opens yet and three character formats. Close
// (also run by the destructor) clears the formats and, only when a file is
// open, ends the document with "</HTML>" and closes the file.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "writers/MSWordWriter.h"

class HTMLWriter {
 public:
  HTMLWriter() = default;
  ~HTMLWriter();
  HTMLWriter(const HTMLWriter&) = delete;
  HTMLWriter& operator=(const HTMLWriter&) = delete;

  // Closes any open file, then creates the file at the UTF-8 path. False
  // when it cannot be created.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

  // The three character formats the writer keeps.
  std::array<MSWordCharFormat, 3>& Formats() { return formats_; }

 private:
  std::FILE* file_ = nullptr;
  std::array<MSWordCharFormat, 3> formats_{};
};
