/*
 * Keeps one process-wide log file and passes it to a report program when the user agrees to send
 * an error report. Public functions reach the shared LogState through State() and lock its mutex
 * for short stretches. Lines go through WriteFormattedLine, which takes that non-recursive mutex
 * itself, so nothing may write a line while holding it. The crash reporter is told about each
 * change of the open log, and since some of those calls happen under the log mutex, the lock order
 * is log mutex first, then the crash reporter's. StartAppLog is the start-up path that opens the
 * file, sets the options and writes the system description.
 */
#include "app/AppLog.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "app/CrashReporter.h"
#include "app/LogTimer.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Process.h"

#ifndef QUARNEL_PRODUCT_VERSION
#define QUARNEL_PRODUCT_VERSION "0.0.0.0"
#endif

namespace {

// Process-wide log state. The mutex guards the stream and the settings; the
// counter values are written once per open.
struct LogState {
  std::mutex mutex;
  // Set by OpenAppLog even when the open fails, and kept after a close, so that StartReportProgram
  // can pass it on and reopen it.
  std::string path;
  // Null means no log is open; writers test it under the mutex and drop their line.
  std::FILE* file = nullptr;
  // LogCounterNow() at the last successful open, the zero point of the elapsed-time prefix.
  std::int64_t startCounter = 0;
  bool timePrefix = false;
  std::string reportProgram;
  std::string reportTitle;
  std::vector<std::string> reportFiles;
};

// A function-local static is built on first use, so logging also works from the initialisers of
// other static objects.
LogState& State() {
  static LogState state;
  return state;
}

// Pause between closing the log and starting the report program, so that the
// file is complete on disk before the program reads it.
constexpr auto kReportProgramDelay = std::chrono::milliseconds(500);

// Takes the lock twice: first to copy the settings, then to write. Formatting happens in between
// without the lock, so a slow format does not hold up other threads. Consumes args, which the
// caller must not use again before va_end.
void WriteFormattedLine(const char* format, va_list args) {
  LogState& state = State();
  char line[kLogLineSize];
  int used = 0;
  bool prefix;
  std::int64_t start;
  {
    std::lock_guard lock(state.mutex);
    if (state.file == nullptr) return;
    prefix = state.timePrefix;
    start = state.startCounter;
  }
  if (prefix) {
    char elapsed[64];
    FormatElapsedTime(LogCounterNow() - start, elapsed, sizeof elapsed);
    used = std::snprintf(line, sizeof line, "%s - ", elapsed);
    if (used < 0) used = 0;
  }
  std::vsnprintf(line + used, sizeof line - static_cast<size_t>(used), format, args);
  std::lock_guard lock(state.mutex);
  // Checked again because another thread may have closed the log while this line was being
  // formatted.
  if (state.file == nullptr) return;
  std::fputs(line, state.file);
  std::fputc('\n', state.file);
  // Hands the line to the system at once, so that it survives a crash of this process.
  std::fflush(state.file);
}

void WriteLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormattedLine(format, args);
  va_end(args);
}

}  // namespace

std::int64_t LogCounterNow() {
  return std::chrono::steady_clock::now().time_since_epoch().count();
}

// Ticks per second from the clock's period, for example 1000000000 for a period of 1/1000000000
// second.
std::int64_t LogCounterFrequency() {
  using Period = std::chrono::steady_clock::period;
  return Period::den / Period::num;
}

// Converts to whole microseconds and splits them. With a frequency of 1000000000, 3723004005000
// ticks give 3723000000 + 4005 microseconds, printed as "01:02:03.004'005". A frequency of zero or
// less, or a negative time, prints as zero.
std::string FormatElapsedTime(std::int64_t ticks, std::int64_t frequency) {
  std::int64_t micros = 0;
  if (frequency > 0) {
    // Whole seconds and the remainder apart, so that a fine counter does not
    // overflow ticks x 1000000 after a few hours.
    micros = ticks / frequency * 1000000 + (ticks % frequency) * 1000000 / frequency;
  }
  if (micros < 0) micros = 0;
  char out[64];
  std::snprintf(out, sizeof out, "%02lld:%02d:%02d.%03d'%03d", static_cast<long long>(micros / 3600000000LL),
                static_cast<int>(micros / 60000000 % 60), static_cast<int>(micros / 1000000 % 60),
                static_cast<int>(micros / 1000 % 1000), static_cast<int>(micros % 1000));
  return out;
}

// The result is cut to size - 1 characters and terminated; a null buffer or a size of zero or less
// leaves everything untouched.
void FormatElapsedTime(std::int64_t ticks, char* out, int size) {
  if (out == nullptr || size <= 0) return;
  std::snprintf(out, static_cast<size_t>(size), "%s", FormatElapsedTime(ticks, LogCounterFrequency()).c_str());
}

// For 4 February 2024, 03:04:05, the date part is "04.02.2024 03:04:05". A null time leaves it
// empty, and the line is still written.
std::string FormatLogStartLine(const std::tm* t) {
  char when[64] = "";
  if (t != nullptr && std::strftime(when, sizeof when, "%d.%m.%Y %H:%M:%S", t) == 0) when[0] = '\0';
  return std::string(" --------- Log Started - ") + when + " ----------";
}

namespace {

// Opened for appending: each line lands at the file's current end, so that
// lines of another process that shares the log are not overwritten and a
// truncation by it leaves no gap. "e": the descriptor is not inherited by
// programs we start.
std::FILE* OpenLogFile(const std::string& path, LogOpenMode mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC |
                                          (mode == LogOpenMode::kTruncate ? O_TRUNC : 0),
                        0666);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "a");
  // A failed fdopen leaves the descriptor with us, so it is closed here; after success fclose
  // closes it.
  if (file == nullptr) ::close(fd);
  return file;
}

}  // namespace

bool OpenAppLog(const char* path, LogOpenMode mode) {
  LogState& state = State();
  // The default path is built before the lock is taken, which keeps the call for the module path
  // outside it.
  std::string logPath = path != nullptr ? std::string(path) : win::GetModulePath() + "_log.txt";
  {
    std::lock_guard lock(state.mutex);
    // The old log is closed before the new open, so reopening the same path never has two streams
    // on it.
    if (state.file != nullptr) std::fclose(state.file);
    state.path = logPath;
    state.file = OpenLogFile(logPath, mode);
    if (state.file == nullptr) {
      // The old log is closed by now, so the crash reporter must not attach it any more.
      SetCrashReportLogPath(nullptr);
      return false;
    }
    // Each open restarts the elapsed time at zero.
    state.startCounter = LogCounterNow();
  }
  SetCrashReportLogPath(logPath.c_str());
  std::time_t now = std::time(nullptr);
  std::tm local{};
  const std::tm* t = localtime_r(&now, &local);
  // Written after the lock is released, because WriteLine locks the same mutex.
  WriteLine("%s", FormatLogStartLine(t).c_str());
  return true;
}

void CloseAppLog() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.file != nullptr) std::fclose(state.file);
  state.file = nullptr;
  SetCrashReportLogPath(nullptr);
}

bool IsAppLogOpen() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  return state.file != nullptr;
}

std::string GetAppLogPath() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  return state.path;
}

void SetLogTimePrefix(bool on) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.timePrefix = on;
}

void WriteLogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormattedLine(format, args);
  va_end(args);
}

// The text is cut to the message-box buffer, then logged before the box appears, so the log has it
// even if the program ends while the box is open. The answer is returned whether or not the report
// program could be started.
int LogMessageBox(const char* format, ...) {
  char text[kMessageBoxTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  WriteLine("MessageBox: %s", text);

  if (GetReportProgram().empty()) return static_cast<int>(win::MessageBox(text, kAppTitle));
  std::string question = std::string(text) + "\nDo you want to send an error report?";
  win::Answer answer = win::MessageBox(question, kAppTitle, win::Buttons::kYesNo, win::Icon::kError);
  if (answer == win::Answer::kYes) StartReportProgram();
  return static_cast<int>(answer);
}

void SetReportProgram(const std::string& program) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.reportProgram = program;
}

// Returns a copy, so the caller can use it without the lock while another thread changes the
// setting.
std::string GetReportProgram() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  return state.reportProgram;
}

void SetReportTitle(const std::string& title) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.reportTitle = title;
}

// A variable that is set but empty yields an empty name, which turns reports off; the default
// applies just when it is unset.
std::string ConfiguredReportProgram() {
  const char* setting = std::getenv(kReportProgramSetting);
  return setting != nullptr ? std::string(setting) : std::string(kDefaultReportProgram);
}

// Keeps the path in both places: the list here serves reports the user agrees to, the crash
// reporter's own copy serves crashes. Duplicates are not filtered.
void AddReportFile(const char* path) {
  if (path == nullptr) return;
  {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.reportFiles.emplace_back(path);
  }
  AddCrashReportFile(path);
}

// Works in steps with the lock released between them: check, log the memory state, close, wait,
// start. The return value tells that a report was attempted, so it is true even when the program
// failed to start.
bool StartReportProgram() {
  LogState& state = State();
  std::vector<std::string> argv;
  {
    std::lock_guard lock(state.mutex);
    if (state.reportProgram.empty() || state.file == nullptr) return false;
  }
  // Must run before the close, or its lines would be dropped, and outside the lock, since it
  // writes lines.
  LogMemoryInfo();
  {
    std::lock_guard lock(state.mutex);
    // Another thread may have closed the log since the first check, hence the second test.
    if (state.file != nullptr) std::fclose(state.file);
    state.file = nullptr;
    // Each value is its own argument: the program sees the title, "/s", the
    // log and the report files exactly as they are, whatever they contain.
    argv = {state.reportProgram, state.reportTitle.empty() ? std::string(kAppTitle) : state.reportTitle, "/s",
            state.path};
    argv.insert(argv.end(), state.reportFiles.begin(), state.reportFiles.end());
  }
  SetCrashReportLogPath(nullptr);
  // The mutex is free during the wait, so other threads' lines are dropped rather than held up.
  std::this_thread::sleep_for(kReportProgramDelay);
  if (win::StartProcess(argv) < 0) {
    std::lock_guard lock(state.mutex);
    // Appending keeps what the log already holds, including the memory lines just written.
    state.file = OpenLogFile(state.path, LogOpenMode::kAppend);
    if (state.file != nullptr) SetCrashReportLogPath(state.path.c_str());
  }
  return true;
}

std::string GetSystemErrorText(std::uint32_t code) {
  char buffer[256];
  // The GNU strerror_r gives its text, possibly not in buffer.
  const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
  std::string message = text != nullptr ? text : "";
  if (message.empty() || message.rfind("Unknown error", 0) == 0) {
    char unknown[64];
    // The number in brackets is the low 16 bits: code 0x80070005 gives "Unknown error: 80070005
    // (5)".
    std::snprintf(unknown, sizeof unknown, "Unknown error: %08x (%d)", code, static_cast<int>(code & 0xFFFF));
    return unknown;
  }
  return message;
}

void LogOsInfo() {
  WriteLine("--- OS Version Info ---");
  utsname name{};
  if (uname(&name) != 0) {
    // errno is read while the arguments are evaluated, before WriteLine can change it.
    WriteLine("\t%s", GetSystemErrorText(static_cast<std::uint32_t>(errno)).c_str());
    return;
  }
  std::string pretty;
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);) {
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      // Skips the 12 characters of "PRETTY_NAME=" and then one pair of surrounding quotes, so
      // "Debian" in quotes is logged without them.
      pretty = line.substr(12);
      if (pretty.size() >= 2 && pretty.front() == '"' && pretty.back() == '"') pretty = pretty.substr(1, pretty.size() - 2);
    }
  }
  WriteLine("\tOperating system: %s %s", name.sysname, pretty.c_str());
  WriteLine("\tBuild: %s", name.release);
  WriteLine("\tService pack: %s", name.version);
}

void LogProcessorInfo() {
  WriteLine("--- Processor info ---");
  utsname name{};
  if (uname(&name) == 0) {
    const std::string machine = name.machine;
    if (machine == "x86_64")
      WriteLine("\tArchitecture: x64 (AMD or Intel)");
    else if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")
      WriteLine("\tArchitecture: x86");
    else
      WriteLine("\tArchitecture: %s", name.machine);
  }
  WriteLine("\tNumber of processors: %ld", sysconf(_SC_NPROCESSORS_ONLN));
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("cpu MHz", 0) == 0) {
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        // atoi skips the blanks and stops at the decimal point, so "cpu MHz : 2399.998" logs 2399.
        // The first such line ends the function; the "unknown" line is reached when none is found.
        WriteLine("\tProccessor speed: %d MHz", std::atoi(line.c_str() + colon + 1));
        return;
      }
    }
  }
  WriteLine("\t%s", "Processor speed unknown");
}

void LogDisplayInfo() {
  WriteLine("--- Display info ---");
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Reports 1 when either variable is set and not empty, otherwise 0; it does not count screens.
  WriteLine("\tNumber of monitors: %d", (display != nullptr && *display) || (wayland != nullptr && *wayland) ? 1 : 0);
}

void LogMemoryInfo() {
  constexpr unsigned long long kMB = 1048576;
  WriteLine("--- Memory info ---");
  struct sysinfo info {};
  if (sysinfo(&info) == 0) {
    // The sizes are counted in units of mem_unit bytes; zero is taken as plain bytes.
    unsigned long long unit = info.mem_unit != 0 ? info.mem_unit : 1;
    unsigned long long total = info.totalram * unit, avail = info.freeram * unit;
    unsigned long long swap = info.totalswap * unit, swapFree = info.freeswap * unit;
    // With 16000 MB in total and 4000 MB free this is 12000 * 100 / 16000 = 75.
    int load = total > 0 ? static_cast<int>((total - avail) * 100 / total) : 0;
    WriteLine("\tMemory Load: %d %%", load);
    WriteLine("\tTotal Physical Memory: %llu MB", total / kMB);
    WriteLine("\tAvailable Pysical Memory: %llu MB", avail / kMB);
    WriteLine("\tTotal Page File: %llu MB", swap / kMB);
    WriteLine("\tAvailable Page File: %llu MB", swapFree / kMB);
  }
  // In place of drive letters: the file systems of the folders we write to.
  for (const std::string& folder : {win::GetAppDataFolder(), win::GetTempFolder()}) {
    struct statvfs fs {};
    // A folder that is unknown or cannot be queried is left out; the other is still listed.
    if (folder.empty() || statvfs(folder.c_str(), &fs) != 0) continue;
    WriteLine("\tDrive %s - Fixed; Available %llu MB", folder.c_str(),
              static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize / kMB);
  }
}

// A failed open does not stop the remaining steps: the settings and the report file are still
// registered, and the lines are dropped. Without an application-data folder it returns before any
// of that.
bool StartAppLog(LogOpenMode mode) {
  std::string folder = win::GetAppDataFolder();
  if (folder.empty()) return false;
  folder += "/Quarnel";
  win::CreateFolders(folder);
  bool opened = OpenAppLog((folder + "/Quarnel_log.txt").c_str(), mode);
  // Switched on after the open, so the first start line of the process carries no prefix.
  SetLogTimePrefix(true);
  SetReportProgram(ConfiguredReportProgram());
  {
    // The inner scope ends the timer once the start-up block is written, before the function
    // returns.
    LogTimer timer("Application: %s %s", kAppTitle, QUARNEL_PRODUCT_VERSION);
    WriteLogLine("Product Version: %s", QUARNEL_PRODUCT_VERSION);
    LogOsInfo();
    LogProcessorInfo();
    LogDisplayInfo();
    LogMemoryInfo();
    SetReportTitle(std::string(kAppTitle) + " " + QUARNEL_PRODUCT_VERSION);
    std::string ocrLog = win::GetAppDataFolder() + "/VelmoraOCRHelper/ToviOCRLog.txt";
    AddReportFile(ocrLog.c_str());
  }
  return opened;
}
