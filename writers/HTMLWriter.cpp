/*
 * Creates the output file and finishes it; file_ is null while closed, so a repeated Close writes
 * nothing.
 */
#include "writers/HTMLWriter.h"

HTMLWriter::~HTMLWriter() { Close(); }

bool HTMLWriter::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  return file_ != nullptr;
}

void HTMLWriter::Close() {
  formats_.fill(MSWordCharFormat{});
  if (!file_) return;
  static constexpr char kEnd[] = "</HTML>\n";
  // The minus one keeps the terminating NUL out of the file.
  std::fwrite(kEnd, 1, sizeof kEnd - 1, file_);
  std::fclose(file_);
  file_ = nullptr;
}
