// The converter's own debug log: every message is appended to one text file,
// opened and closed per message, so that a crash loses nothing. When the file
// cannot be opened the message is dropped; no folder is made.
#pragma once

#include <string>

namespace spl2pdf {

// Longest formatted message in bytes, terminator included; longer text is cut.
inline constexpr int kSpl2PdfLogLineSize = 2048;

// The log file: "spl2pdf.log" in the user's temporary folder unless set.
std::string GetSpl2PdfLogPath();
// Sets the log file (empty: back to the default).
void SetSpl2PdfLogPath(const std::string& path);

}  // namespace spl2pdf

// Formats printf-style and appends the text unchanged to the log.
void LogSpl2Pdf(const char* format, ...) __attribute__((format(printf, 1, 2)));
