/*
 * Formats each message into a fixed stack buffer and appends it to a file whose path is fetched
 * again for every message, so a new path counts from the next one on.
 */
#include "spl2pdf/Spl2PdfLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/win/KnownFolders.h"

namespace spl2pdf {

namespace {

std::mutex& PathMutex() {
  static std::mutex m;
  return m;
}

// Callers hold PathMutex() while they use the reference.
std::string& PathSetting() {
  static std::string path;
  return path;
}

}  // namespace

std::string GetSpl2PdfLogPath() {
  std::lock_guard lock(PathMutex());
  if (!PathSetting().empty()) return PathSetting();
  return win::GetTempFolder() + "/spl2pdf.log";
}

void SetSpl2PdfLogPath(const std::string& path) {
  std::lock_guard lock(PathMutex());
  PathSetting() = path;
}

}  // namespace spl2pdf

void LogSpl2Pdf(const char* format, ...) {
  char buf[spl2pdf::kSpl2PdfLogLineSize];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  FILE* f = std::fopen(spl2pdf::GetSpl2PdfLogPath().c_str(), "a");
  if (!f) return;
  std::fputs(buf, f);
  std::fclose(f);
}
