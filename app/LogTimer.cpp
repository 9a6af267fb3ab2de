/*
 * Keeps the formatted text and a start count taken before the first log line, so the elapsed time
 * includes writing that line.
 */
#include "app/LogTimer.h"

#include <cstdarg>
#include <cstdio>

#include "app/AppLog.h"

LogTimer::LogTimer(const char* format, ...) : start_(LogCounterNow()) {
  char text[kTextSize];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 1039 characters.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  text_ = text;
  WriteLogLine("%s", text_.c_str());
}

LogTimer::~LogTimer() {
  char elapsed[260];
  FormatElapsedTime(LogCounterNow() - start_, elapsed, sizeof elapsed);
  WriteLogLine("End %s - %s", text_.c_str(), elapsed);
}
