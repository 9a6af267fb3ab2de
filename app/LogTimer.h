// A scoped timer of the log: logs its text when made and, when destroyed,
// "End <text> - <elapsed time>".
#pragma once

#include <cstdint>
#include <string>

class LogTimer {
 public:
  // Text size limit of the timer, as for one formatted log text.
  static constexpr int kTextSize = 1040;

  explicit LogTimer(const char* format, ...) __attribute__((format(printf, 2, 3)));
  ~LogTimer();
  LogTimer(const LogTimer&) = delete;
  LogTimer& operator=(const LogTimer&) = delete;

 private:
  std::string text_;
  std::int64_t start_;
};
