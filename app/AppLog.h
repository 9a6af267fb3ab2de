// The application log: one process-wide text file of what the program does,
// written from every thread, and the error-report hand-off of the message
// boxes that show errors.
//
// Lines are formatted on the caller's stack (at most kLogLineSize bytes,
// prefix included; longer lines are cut) and only the output of a finished
// line is serialised, so lines never interleave. While no log is open every
// line is dropped silently.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Size of the buffer one log line is formatted into, prefix included.
inline constexpr int kLogLineSize = 10240;
// Size of the buffer a message-box text is formatted into.
inline constexpr int kMessageBoxTextSize = 1040;

// The application's title: the report program's default first argument and
// the caption of message boxes.
inline constexpr const char* kAppTitle = "Quarnel";
// The report program named when no setting says otherwise.
inline constexpr const char* kDefaultReportProgram = "Faultora.exe";
// Environment setting that names the report program (a bare name is looked
// for beside the program, then along PATH; an empty value means none).
inline constexpr const char* kReportProgramSetting = "QUARNEL_REPORT_PROGRAM";

// How OpenAppLog treats an earlier log: truncated, or kept with the new
// lines after it (a start that finds another Quarnel running must not wipe
// that one's log).
enum class LogOpenMode { kTruncate, kAppend };

// Opens the log at path; null: the program's path followed by "_log.txt".
// Writes the start line. Every line goes to the file's end, also when
// another process wrote to or truncated the file meanwhile. False when the
// file cannot be created; the program then runs without a log.
bool OpenAppLog(const char* path, LogOpenMode mode = LogOpenMode::kTruncate);
// Closes the log; later lines are dropped until it is opened again.
void CloseAppLog();
// True while a log file is open.
bool IsAppLogOpen();
// The path given to the last OpenAppLog (empty before).
std::string GetAppLogPath();

// Switches the elapsed-time prefix of every line on or off (off at first).
void SetLogTimePrefix(bool on);

// Writes one line (printf-style) to the log.
void WriteLogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats an elapsed performance-counter value "%02d:%02d:%02d.%03d'%03d":
// hours (not limited to two digits), minutes, seconds, milliseconds and
// microseconds. With a frequency of 0 the time is zero.
std::string FormatElapsedTime(std::int64_t ticks, std::int64_t frequency);
// As above with the log's own counter frequency, into out (size bytes).
void FormatElapsedTime(std::int64_t ticks, char* out, int size);
// The log's performance counter now, and its ticks per second.
std::int64_t LogCounterNow();
std::int64_t LogCounterFrequency();

// The start line of a log opened at the local time t.
std::string FormatLogStartLine(const std::tm* t);

// Logs "MessageBox: %s" with the formatted text and shows it. Without a
// report program: an OK box, returning its answer. With one: an error box
// that asks "Do you want to send an error report?" with Yes and No; Yes
// starts the report program. Returns the box's answer (win::Answer value).
int LogMessageBox(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The report program (empty: no report is offered) and the title handed to it
// (empty: the application's title).
void SetReportProgram(const std::string& program);
std::string GetReportProgram();
void SetReportTitle(const std::string& title);
// The report program named by the setting, else the default name.
std::string ConfiguredReportProgram();

// Appends a file that is attached to every report (and to the crash report).
void AddReportFile(const char* path);

// Logs the memory information, closes the log and starts the report program
// with the title, "/s", the log path and every report file. The log stays
// closed when the program started; when it could not be started the log is
// reopened for appending. False when no report program is set or no log is
// open; true otherwise.
bool StartReportProgram();

// The system's text for an error number (errno), or "Unknown error: %08x (%d)".
std::string GetSystemErrorText(std::uint32_t code);

// The system description written at start-up.
void LogOsInfo();
void LogProcessorInfo();
void LogDisplayInfo();
void LogMemoryInfo();

// Start-up of the log: creates the application-data folder "Quarnel", opens
// "Quarnel_log.txt" in it, switches the time prefix on, sets the report
// program from the setting, and writes the start-up block. False when the
// log could not be opened (the program goes on without it).
bool StartAppLog(LogOpenMode mode = LogOpenMode::kTruncate);
