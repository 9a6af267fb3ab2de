/*
 * Turns a fatal signal into a text report and passes it, with the log and other registered files,
 * to the report program. InstallCrashReporter gathers the data in g_crash and installs
 * CrashHandler; the setters for the log path and extra files update g_crash later. On a crash,
 * WriteCrashReport formats through g_reportWriter and probes doubtful memory through SafeMemory.
 * The crashed thread may hold the heap's or another lock, so code reached from CrashHandler must
 * neither allocate nor lock and uses fixed buffers. Whatever else a report needs has to be
 * collected in CrashSetup beforehand.
 */
#include "app/CrashReporter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "app/AppLog.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/Process.h"

// Passed to execve, so that the report program gets this process's environment.
extern char** environ;

namespace {

// Longest path the handler keeps; longer ones are cut.
constexpr size_t kPathSize = 4096;
// Size of the report's output buffer.
constexpr size_t kReportBufferSize = 81920;
// Most stack words dumped (12 KB of stack).
constexpr size_t kMaxStackWords = 3072;
// Stack for the handler, so that a stack overflow can still be reported.
constexpr size_t kAltStackSize = 64 * 1024;

// Exception code given to SIGABRT (abort, an uncaught C++ exception).
constexpr std::uint32_t kAbortCode = 0x40000015;
// Also compared in WriteCrashReport, where it selects the extra line with the faulting address.
constexpr std::uint32_t kAccessViolation = 0xC0000005;

// Used twice at installation: to build the handler's signal mask and to install the handler for
// each one.
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything the handler reads, gathered beforehand. Written under g_setup
// outside the handler; the handler reads it without locking.
struct CrashSetup {
  // Fixed arrays instead of strings, because the handler must not depend on the heap being intact.
  char programPath[kPathSize] = "";
  char programName[256] = "";
  char userName[256] = "";
  char reportFolder[kPathSize] = "";
  char reportPath[kPathSize] = "";
  char reportProgram[kPathSize] = "";
  char logPath[kPathSize] = "";
  char files[kMaxCrashReportFiles][kPathSize] = {};
  // Number of complete entries in files. It is raised after an entry is copied, so the handler
  // never sees a half-written path.
  std::atomic<int> fileCount{0};
  // False while logPath is being replaced or no log is open; the handler reads logPath just when
  // it is true.
  std::atomic<bool> logOpen{false};
  long utcOffset = 0;
  long processors = 1;
  int processorType = 0;
  // Turns the page count from /proc/self/statm into bytes.
  long pageSize = 4096;
};

CrashSetup g_crash;
// Serialises the writers of g_crash. The handler must not take it: the crashed thread could be
// holding it.
std::mutex g_setup;
// Set at load, cleared by the first report: one report per process.
std::atomic<bool> g_reportPending{true};
alignas(16) char g_altStack[kAltStackSize];

// Copies with a cut and always terminates when size is not zero; null counts as an empty string.
// With size 4, "abcdef" becomes "abc".
void CopyCut(char* out, size_t size, const char* in) {
  if (size == 0) return;
  size_t n = in != nullptr ? std::strlen(in) : 0;
  if (n >= size) n = size - 1;
  if (n > 0) std::memcpy(out, in, n);
  out[n] = '\0';
}

// ---- Async-signal-safe helpers. ----

// Buffered output into the report file; formats without the C library.
class ReportWriter {
 public:
  // Starts output into fd; the buffer is empty.
  void Begin(int fd) {
    fd_ = fd;
    pending_ = 0;
  }

  void Char(char c) {
    // Makes room before storing, so the buffer may be full between calls and the last part needs
    // an explicit Flush.
    if (pending_ == sizeof buffer_) Flush();
    buffer_[pending_++] = c;
  }
  void Str(const char* s) {
    while (s != nullptr && *s) Char(*s++);
  }
  // Unsigned hexadecimal, lower case, at least width digits.
  void Hex(std::uint64_t v, int width) {
    // Sixteen digits hold any 64-bit value. They are produced lowest first and written out
    // backwards: 0x2a with width 4 gives "002a". The do loop makes zero print one digit.
    char digits[16];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v & 0xF];
      v >>= 4;
    } while (v != 0);
    for (int i = n; i < width; ++i) Char('0');
    while (n > 0) Char(digits[--n]);
  }
  // Signed decimal; width pads on the left with fill, or on the right with
  // blanks when leftAlign.
  void Dec(std::int64_t v, int width = 0, char fill = ' ', bool leftAlign = false) {
    char digits[24];
    int n = 0;
    bool negative = v < 0;
    // Negating in unsigned arithmetic is defined for the smallest 64-bit value too, whose positive
    // counterpart does not fit the signed type.
    std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    do {
      digits[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    int length = n + (negative ? 1 : 0);
    if (!leftAlign)
      for (int i = length; i < width; ++i) Char(fill);
    if (negative) Char('-');
    while (n > 0) Char(digits[--n]);
    if (leftAlign)
      for (int i = length; i < width; ++i) Char(' ');
  }
  // Continues after partial writes and after an interruption. Another error, or a write of zero
  // bytes, drops the rest of the buffer, so that a full disk cannot keep the handler in a loop.
  void Flush() {
    size_t done = 0;
    while (done < pending_) {
      ssize_t n = write(fd_, buffer_ + done, pending_ - done);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        break;
      }
      done += static_cast<size_t>(n);
    }
    pending_ = 0;
  }

 private:
  int fd_ = -1;
  size_t pending_ = 0;
  // Part of a global object, so it costs no stack; the handler has 64 KB when it runs on the
  // alternate stack.
  char buffer_[kReportBufferSize];
};

// The report's writer; its large buffer stays off the handler's stack.
ReportWriter g_reportWriter;

// Reads memory that may not be mapped: the bytes pass through a pipe, and the
// kernel answers EFAULT instead of faulting.
class SafeMemory {
 public:
  SafeMemory() {
    // Non-blocking, so that neither end of the pipe can hang the handler. With -1 in both places
    // each Read answers false.
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
  }
  ~SafeMemory() {
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  // True when all n bytes were copied. The limit of 4096 is the size up to which Linux writes to a
  // pipe in one piece. The bytes of a short write are read back as well, so the pipe is empty for
  // the next call; out may then hold part of the data although the answer is false.
  bool Read(std::uintptr_t address, void* out, size_t n) {
    if (fds_[1] < 0 || n == 0 || n > 4096) return false;
    // Raw system calls: a sanitizer's wrappers would check (and refuse) the
    // very memory this is meant to probe.
    ssize_t written = syscall(SYS_write, fds_[1], reinterpret_cast<const void*>(address), n);
    if (written <= 0) return false;
    ssize_t got = syscall(SYS_read, fds_[0], out, static_cast<size_t>(written));
    return written == static_cast<ssize_t>(n) && got == written;
  }

 private:
  int fds_[2];
};

// One mapping: the address range from start up to but not including end. path points into the
// reader's line buffer and is valid during the visit alone; a visitor that needs it longer must
// copy it.
struct Mapping {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  std::uintptr_t offset = 0;
  char perms[5] = "";
  const char* path = "";
};

// Advances p to the first character that is not a lower-case hexadecimal digit; with no digit at
// all it returns 0 and leaves p in place.
std::uintptr_t ParseHex(const char*& p) {
  std::uintptr_t v = 0;
  for (;; ++p) {
    char c = *p;
    if (c >= '0' && c <= '9')
      v = v * 16 + static_cast<std::uintptr_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      v = v * 16 + static_cast<std::uintptr_t>(c - 'a' + 10);
    else
      return v;
  }
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
bool ParseMapping(const char* line, Mapping& m) {
  const char* p = line;
  m.start = ParseHex(p);
  if (*p++ != '-') return false;
  m.end = ParseHex(p);
  if (*p++ != ' ') return false;
  for (int i = 0; i < 4; ++i) m.perms[i] = *p ? *p++ : '-';
  m.perms[4] = '\0';
  while (*p == ' ') ++p;
  m.offset = ParseHex(p);
  for (int field = 0; field < 2; ++field) {  // device, inode
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
  }
  while (*p == ' ') ++p;
  m.path = p;
  return true;
}

// Calls visit(const Mapping&) for every mapping of the process, in address
// order, until it returns false.
template <class Visit>
void ForEachMapping(Visit&& visit) {
  // Reads the file in chunks with plain system calls, because stream functions may allocate. An
  // unreadable file means no visits at all.
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char line[kPathSize + 256];
  size_t used = 0;
  char chunk[4096];
  bool go = true;
  for (ssize_t n; go && (n = read(fd, chunk, sizeof chunk)) > 0;) {
    for (ssize_t i = 0; go && i < n; ++i) {
      if (chunk[i] != '\n') {
        // A line may be spread over two chunks, so it is collected here across reads. Characters
        // beyond the buffer are dropped and the line is still parsed.
        if (used + 1 < sizeof line) line[used++] = chunk[i];
        continue;
      }
      line[used] = '\0';
      used = 0;
      Mapping m;
      if (ParseMapping(line, m)) go = visit(m);
    }
  }
  close(fd);
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// Local civil time of a Unix time, with the offset gathered at installation.
struct CivilTime {
  int year, month, day, hour, minute, second;
};

// Plain arithmetic, since localtime may take locks or read files. For time 0 and offset 0: days
// 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, which gives day 1, month 1, year 1970.
CivilTime ToCivil(std::int64_t unixTime) {
  std::int64_t t = unixTime + g_crash.utcOffset;
  std::int64_t days = t / 86400, secs = t % 86400;
  // Division rounds toward zero, so times before 1970 need this: -1 becomes day -1 and second
  // 86399, that is 23:59:59 on the day before.
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  // Days to year/month/day in the proleptic Gregorian calendar.
  days += 719468;
  // An era is 400 years or 146097 days. Years are counted from 1 March, which puts the leap day at
  // the end; January and February therefore get one year added below.
  std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  std::int64_t doe = days - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day, static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60)};
}

// "%d/%d/%d %02d:%02d:%02d" (month, day, year, time to two seconds).
void FormatFileTime(ReportWriter& out, std::int64_t unixTime) {
  CivilTime c = ToCivil(unixTime);
  out.Dec(c.month);
  out.Char('/');
  out.Dec(c.day);
  out.Char('/');
  out.Dec(c.year);
  out.Char(' ');
  out.Dec(c.hour, 2, '0');
  out.Char(':');
  out.Dec(c.minute, 2, '0');
  out.Char(':');
  // Clears the lowest bit, so 59 seconds are shown as 58.
  out.Dec(c.second & ~1, 2, '0');
}

struct Registers {
  std::uintptr_t ip = 0, sp = 0;
  // False without a context or on another processor. WriteCrashReport then skips the module
  // search, the code bytes and the stack dump.
  bool known = false;
};

Registers ReadRegisters(const ucontext_t* uc) {
  Registers r;
  if (uc == nullptr) return r;
#if defined(__x86_64__)
  r.ip = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  r.sp = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
  r.known = true;
#elif defined(__aarch64__)
  r.ip = static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
  r.sp = static_cast<std::uintptr_t>(uc->uc_mcontext.sp);
  r.known = true;
#endif
  return r;
}

unsigned CodeSegment(const ucontext_t* uc) {
#if defined(__x86_64__)
  // This register packs four 16-bit selectors: CS is in the lowest bits and SS in the highest,
  // where DumpRegisters takes it from.
  if (uc != nullptr) return static_cast<unsigned>(uc->uc_mcontext.gregs[REG_CSGSFS] & 0xFFFF);
#else
  (void)uc;
#endif
  return 0;
}

// Fetches the live figures by direct system queries and takes the rest from g_crash. When the
// memory query fails, the summary ends after the processor line.
void DumpSystemSummary(ReportWriter& out) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  out.Str("Error occurred at ");
  FormatFileTime(out, now.tv_sec);
  out.Str(".\r\n");
  out.Str(g_crash.programPath[0] ? g_crash.programPath : "Unknown");
  out.Str(", run by ");
  out.Str(g_crash.userName[0] ? g_crash.userName : "Unknown");
  out.Str(".\r\n");

  utsname name{};
  bool haveName = uname(&name) == 0;
  out.Str("Operating system:  ");
  out.Str(haveName ? name.sysname : "unknown system");
  out.Str(" (");
  // Major, minor and patch level of the kernel release.
  const char* p = haveName ? name.release : "";
  // Reads up to three numbers separated by dots: "6.8.0-45-generic" gives 6.8.0. A missing part
  // prints as 0, so the result has three parts in any case.
  for (int part = 0; part < 3; ++part) {
    std::int64_t v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    if (*p == '.') ++p;
    if (part > 0) out.Char('.');
    out.Dec(v);
  }
  out.Str(").\r\n");
  out.Str("Service Pack:  ");
  out.Str(haveName ? name.version : "");
  out.Str(".\r\n");
  out.Dec(g_crash.processors);
  out.Str(" processor(s), type ");
  out.Dec(g_crash.processorType);
  out.Str(".\r\n");

  struct sysinfo info {};
  if (sysinfo(&info) != 0) return;
  const std::uint64_t unit = info.mem_unit != 0 ? info.mem_unit : 1;
  const std::uint64_t total = info.totalram * unit, avail = info.freeram * unit;
  const std::uint64_t swap = info.totalswap * unit, swapFree = info.freeswap * unit;
#if defined(__x86_64__) || defined(__aarch64__)
  // 47 bits of user address space, 134217728 MB; the 32-bit case below is 3072 MB.
  const std::uint64_t addressSpace = 1ULL << 47;
#else
  const std::uint64_t addressSpace = 3ULL << 30;
#endif
  std::uint64_t mapped = 0;
  int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[64] = "";
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n > 0) {
      text[n] = '\0';
      // The first field of statm is the program's whole virtual size in pages. If the file cannot
      // be read, mapped stays 0 and the full address space is shown as free.
      for (const char* q = text; *q >= '0' && *q <= '9'; ++q) mapped = mapped * 10 + static_cast<std::uint64_t>(*q - '0');
      mapped *= static_cast<std::uint64_t>(g_crash.pageSize);
    }
  }
  // Rounds up, so that 1048577 bytes count as 2 MB and a small remainder is not shown as 0.
  auto megabytes = [](std::uint64_t bytes) { return static_cast<std::int64_t>((bytes + 1048575) / 1048576); };
  out.Dec(total > 0 ? static_cast<std::int64_t>((total - avail) * 100 / total) : 0);
  out.Str("% memory in use.\r\n");
  const struct {
    std::uint64_t bytes;
    const char* text;
  } lines[] = {{total, " MBytes physical memory.\r\n"},
               {avail, " MBytes physical memory free.\r\n"},
               {swap, " MBytes paging file.\r\n"},
               {swapFree, " MBytes paging file free.\r\n"},
               {addressSpace, " MBytes user address space.\r\n"},
               {addressSpace > mapped ? addressSpace - mapped : 0, " MBytes user address space free.\r\n"}};
  for (const auto& line : lines) {
    out.Dec(megabytes(line.bytes));
    out.Str(line.text);
  }
}

void DumpRegisters(ReportWriter& out, const ucontext_t* uc) {
  out.Str("\r\nContext:\r\n");
#if defined(__x86_64__)
  if (uc == nullptr) return;
  const greg_t* g = uc->uc_mcontext.gregs;
  auto reg = [&out](const char* label, greg_t v, int width) {
    out.Str(label);
    out.Str("0x");
    out.Hex(static_cast<std::uint64_t>(v), width);
  };
  const std::uint64_t csgsfs = static_cast<std::uint64_t>(g[REG_CSGSFS]);
  reg("RDI:    ", g[REG_RDI], 16);
  reg("  RSI: ", g[REG_RSI], 16);
  reg("  RAX:   ", g[REG_RAX], 16);
  out.Str("\r\n");
  reg("RBX:    ", g[REG_RBX], 16);
  reg("  RCX: ", g[REG_RCX], 16);
  reg("  RDX:   ", g[REG_RDX], 16);
  out.Str("\r\n");
  reg("RIP:    ", g[REG_RIP], 16);
  reg("  RBP: ", g[REG_RBP], 16);
  // The selectors are printed with eight digits to keep the columns in line.
  reg("  SegCs: ", static_cast<greg_t>(csgsfs & 0xFFFF), 8);
  out.Str("\r\n");
  reg("EFlags: ", g[REG_EFL], 8);
  reg("  RSP: ", g[REG_RSP], 16);
  reg("  SegSs: ", static_cast<greg_t>((csgsfs >> 48) & 0xFFFF), 8);
  out.Str("\r\n");
#else
  Registers r = ReadRegisters(uc);
  out.Str("PC:     0x");
  out.Hex(r.ip, 16);
  out.Str("  SP: 0x");
  out.Hex(r.sp, 16);
  out.Str("\r\n");
#endif
}

void DumpCodeBytes(ReportWriter& out, SafeMemory& memory, std::uintptr_t ip) {
  out.Str("\r\nBytes at CS:EIP:\r\n");
  for (int i = 0; i < 16; ++i) {
    unsigned char byte = 0;
    if (memory.Read(ip + static_cast<std::uintptr_t>(i), &byte, 1)) {
      out.Hex(byte, 2);
      out.Char(' ');
    } else {
      out.Str("?? ");
    }
  }
}

void DumpModuleInfo(ReportWriter& out, SafeMemory& memory, int number, const char* path, std::uintptr_t base,
                    std::uintptr_t size) {
  out.Str("Module ");
  out.Dec(number);
  out.Str("\r\n");
  out.Str(path);
  out.Str("\r\nImage Base: 0x");
  out.Hex(base, 8);
  out.Str("  Image Size: 0x");
  out.Hex(size, 8);
  out.Str("\r\n");
  // Size and time come from the file on disk. If it cannot be opened, those fields are left out
  // and the entry still has its path and span.
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd >= 0 && fstat(fd, &info) == 0) {
    out.Str("File Size:  ");
    out.Dec(static_cast<std::int64_t>(info.st_size), 10, ' ', true);
    out.Str("  File Time:  ");
    FormatFileTime(out, info.st_mtim.tv_sec);
    out.Str("\r\n");
  }
  if (fd >= 0) close(fd);
  (void)memory;
  out.Str("\r\n");
}

// Every mapped ELF file, once, with the span of its mappings.
void DumpModuleList(ReportWriter& out, SafeMemory& memory) {
  // The module being collected. Its path is copied because the mapping's text is overwritten by
  // the next line.
  struct Current {
    char path[kPathSize] = "";
    std::uintptr_t base = 0, end = 0;
    bool open = false;
  } current;
  int number = 1;
  auto finish = [&] {
    if (current.open) DumpModuleInfo(out, memory, number++, current.path, current.base, current.end - current.base);
    current.open = false;
  };
  ForEachMapping([&](const Mapping& m) {
    // A file is normally mapped in several neighbouring pieces. Pieces at 0x1000-0x2000 and
    // 0x2000-0x5000 with the same path become one module with base 0x1000 and size 0x4000.
    if (current.open && std::strcmp(m.path, current.path) == 0) {
      current.end = m.end;
      return true;
    }
    finish();
    // A module starts with a file mapping at offset 0; anonymous memory, names such as [stack] and
    // later pieces of a file do not open one.
    if (m.path[0] != '/' || m.offset != 0) return true;
    char magic[4];
    // Checks the ELF signature through SafeMemory, since a mapping may be unreadable. This keeps
    // mapped data files out of the list.
    if (!memory.Read(m.start, magic, 4) || std::memcmp(magic, "\x7f" "ELF", 4) != 0) return true;
    CopyCut(current.path, sizeof current.path, m.path);
    current.base = m.start;
    current.end = m.end;
    current.open = true;
    return true;
  });
  // The last module has no following mapping that would end it.
  finish();
}

void DumpStack(ReportWriter& out, SafeMemory& memory, std::uintptr_t sp) {
  out.Str("\r\n\r\nStack:\r\n");
  // If no mapping contains sp, top stays equal to it, the word count is 0 and just the heading is
  // printed.
  std::uintptr_t top = sp;
  ForEachMapping([&](const Mapping& m) {
    if (sp >= m.start && sp < m.end) {
      top = m.end;
      return false;
    }
    return true;
  });
  std::uintptr_t words = (top - sp) / 4;
  // The dump runs from sp toward higher addresses, to the end of the mapping or for 3072 * 4 =
  // 12288 bytes, whichever comes first.
  if (words > kMaxStackWords) words = kMaxStackWords;
  std::uint32_t row[4];
  int inRow = 0;
  auto endRow = [&] {
    // Nine blanks stand for one missing word, eight digits and a separator, so that the text
    // column of a short last row lines up.
    for (int i = inRow; i < 4; ++i) out.Str("         ");
    for (int i = 0; i < inRow; ++i) {
      for (int b = 0; b < 4; ++b) {
        // Lowest byte first, which is memory order on a little-endian processor: the word 64636261
        // shows as "abcd". Bytes outside printable ASCII become dots.
        unsigned c = (row[i] >> (8 * b)) & 0xFF;
        out.Char(c < 32 || c >= 127 ? '.' : static_cast<char>(c));
      }
    }
    out.Str("\r\n");
    inRow = 0;
  };
  for (std::uintptr_t i = 0; i < words; ++i) {
    std::uintptr_t address = sp + i * 4;
    std::uint32_t word = 0;
    if (!memory.Read(address, &word, 4)) {
      // Finishes the words already printed, so that the message starts on its own line.
      if (inRow > 0) endRow();
      out.Str("Exception encountered during stack dump.\r\n");
      return;
    }
    if (inRow == 0) {
      out.Str("0x");
      out.Hex(address, 8);
      out.Str(": ");
    }
    out.Hex(word, 8);
    out.Char(' ');
    row[inRow++] = word;
    if (inRow == 4) endRow();
  }
  if (inRow > 0) endRow();
  out.Str("\r\n");
}

// The kernel's status file names the tracing process; "TracerPid: 0" means none, so a first digit
// from 1 to 9 means one is attached. Any read failure counts as no debugger.
bool DebuggerAttached() {
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[4096];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  const char* tracer = std::strstr(text, "TracerPid:");
  if (tracer == nullptr) return false;
  // The length of "TracerPid:".
  tracer += 10;
  while (*tracer == ' ' || *tracer == '\t') ++tracer;
  return *tracer >= '1' && *tracer <= '9';
}

// mkdir of every component of a path.
void MakeFolders(const char* path) {
  char partial[kPathSize];
  size_t n = std::strlen(path);
  if (n >= sizeof partial) return;
  // For "/home/u/Quarnel" this makes "/home", "/home/u" and then the full path. Starting at 1
  // skips the root. Results are ignored, because existing folders fail as well and a real problem
  // shows when the report file is opened.
  for (size_t i = 1; i <= n; ++i) {
    if (path[i] == '/' || path[i] == '\0') {
      std::memcpy(partial, path, i);
      partial[i] = '\0';
      mkdir(partial, 0700);
    }
  }
}

// Starts the report program with the title and the files, without waiting.
// A raw clone, so that no fork handler (which may take locks held by the
// crashed thread) runs; the child only calls execve.
bool StartCrashReportProgram(const char* const* files, int fileCount) {
  if (g_crash.reportProgram[0] == '\0') return false;
  // Room for the program, the title, the log, the extra files, the report and the closing null:
  // kMaxCrashReportFiles + 5 entries.
  const char* argv[kMaxCrashReportFiles + 5];
  int argc = 0;
  argv[argc++] = g_crash.reportProgram;
  argv[argc++] = kAppTitle;
  for (int i = 0; i < fileCount; ++i) argv[argc++] = files[i];
  argv[argc] = nullptr;
  long pid = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
  if (pid == 0) {
    execve(g_crash.reportProgram, const_cast<char* const*>(argv), environ);
    // Reached when execve fails. The child is a copy of the crashed process and must end here
    // instead of returning into the handler.
    _exit(127);
  }
  // Tells that the child was created; whether execve then succeeded is not known here.
  return pid > 0;
}

// Writes the report and starts the report program; true when the latter was launched. The file
// list is put together first, then the report goes from the cause to the system, registers, code,
// modules and stack.
bool WriteCrashReport(int signal, const siginfo_t* info, const ucontext_t* uc) {
  // The exchange lets one caller through, even when two threads crash at the same moment.
  if (!g_reportPending.exchange(false)) return false;

  const char* files[kMaxCrashReportFiles + 2];
  int fileCount = 0;
  // The order of the arguments is the log if open, the extra files, then the report itself. The
  // entries point into g_crash and are not copied.
  if (g_crash.logOpen.load()) files[fileCount++] = g_crash.logPath;
  const int extra = g_crash.fileCount.load();
  for (int i = 0; i < extra && i < kMaxCrashReportFiles; ++i) files[fileCount++] = g_crash.files[i];
  files[fileCount++] = g_crash.reportPath;

  MakeFolders(g_crash.reportFolder);
  // The report holds memory contents: readable by the user only.
  int fd = open(g_crash.reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_SYNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    const char message[] = "Error creating exception report\r\n";
    // Without a report file the handler can do no more than tell the console; the report program
    // is not started.
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    return false;
  }

  {
    ReportWriter& out = g_reportWriter;
    out.Begin(fd);
    SafeMemory memory;
    const Registers regs = ReadRegisters(uc);
    const int code = info != nullptr ? info->si_code : 0;
    const std::uint32_t exception = ExceptionCodeForSignal(signal, code);

    // Stays "Unknown" when the instruction pointer lies in no mapping or in one without a file,
    // such as generated code.
    const char* module = "Unknown";
    char modulePath[kPathSize] = "";
    if (regs.known) {
      ForEachMapping([&](const Mapping& m) {
        if (regs.ip >= m.start && regs.ip < m.end) {
          if (m.path[0] == '/') {
            // Copied because module is used after the mapping's line buffer is gone.
            CopyCut(modulePath, sizeof modulePath, m.path);
            module = BaseName(modulePath);
          }
          return false;
        }
        return true;
      });
    }

    out.Str(g_crash.programName);
    out.Str(" caused ");
    out.Str(GetExceptionName(exception));
    out.Str(" (0x");
    out.Hex(exception, 8);
    out.Str(") \r\nin module ");
    out.Str(module);
    out.Str(" at ");
    out.Hex(CodeSegment(uc), 4);
    out.Char(':');
    out.Hex(regs.ip, 8);
    out.Str(".\r\n\r\n");
    out.Str("Exception handler called in .\r\n");
    DumpSystemSummary(out);

    if (exception == kAccessViolation && info != nullptr) {
      bool write = false;
#if defined(__x86_64__)
      // Bit 1 of the page-fault error code tells a write.
      if (uc != nullptr) write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#endif
      out.Str(write ? "Write to" : "Read from");
      out.Str(" location ");
      out.Hex(reinterpret_cast<std::uintptr_t>(info->si_addr), 8);
      out.Str(" caused an access violation.\r\n");
    }
    DumpRegisters(out, uc);
    if (regs.known) DumpCodeBytes(out, memory, regs.ip);
    out.Str("\r\n");
    DumpModuleList(out, memory);
    if (regs.known) DumpStack(out, memory, regs.sp);
    out.Str("\r\n===== [end of ");
    out.Str(g_crash.reportPath);
    out.Str("] =====\r\n");
    // Needed before the close below, because the writer has no destructor that would write out the
    // rest.
    out.Flush();
  }
  close(fd);

  // The report is complete by now; under a debugger just the report program is left out.
  if (DebuggerAttached()) return false;
  return StartCrashReportProgram(files, fileCount);
}

void CrashHandler(int signal, siginfo_t* info, void* context) {
  WriteCrashReport(signal, info, static_cast<const ucontext_t*>(context));
  // Ends at once, without exit handlers or static destructors, which could hang or fault in a
  // damaged process.
  _exit(255);
}

}  // namespace

// Maps a signal and its si_code to a Windows exception code: SIGFPE with FPE_INTDIV gives
// 0xC0000094, "an Integer Divide by Zero". Within SIGFPE an unlisted si_code counts as an invalid
// operation; a signal not handled here gives 0.
std::uint32_t ExceptionCodeForSignal(int signal, int code) {
  switch (signal) {
    case SIGSEGV: return kAccessViolation;
    case SIGBUS: return code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGILL: return code == ILL_PRVOPC || code == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTINV: return 0xC0000090;
        case FPE_FLTSUB: return 0xC000008C;
        default: return 0xC0000090;
      }
    case SIGABRT: return kAbortCode;
    default: return 0;
  }
}

// Returns string literals, so the handler can call it without allocating. The table has more codes
// than ExceptionCodeForSignal produces.
const char* GetExceptionName(std::uint32_t code) {
  switch (code) {
    case 0x40010005: return "a Control-C";
    case 0x40010008: return "a Control-Break";
    case 0x80000002: return "a Datatype Misalignment";
    case 0x80000003: return "a Breakpoint";
    case 0xC0000005: return "an Access Violation";
    case 0xC0000006: return "an In Page Error";
    case 0xC0000017: return "a No Memory";
    case 0xC000001D: return "an Illegal Instruction";
    case 0xC0000025: return "a Noncontinuable Exception";
    case 0xC0000026: return "an Invalid Disposition";
    case 0xC000008C: return "a Array Bounds Exceeded";
    case 0xC000008D: return "a Float Denormal Operand";
    case 0xC000008E: return "a Float Divide by Zero";
    case 0xC000008F: return "a Float Inexact Result";
    case 0xC0000090: return "a Float Invalid Operation";
    case 0xC0000091: return "a Float Overflow";
    case 0xC0000092: return "a Float Stack Check";
    case 0xC0000093: return "a Float Underflow";
    case 0xC0000094: return "an Integer Divide by Zero";
    case 0xC0000095: return "an Integer Overflow";
    case 0xC0000096: return "a Privileged Instruction";
    case 0xC00000FD: return "a Stack Overflow";
    case 0xC0000142: return "a DLL Initialization Failed";
    case 0xE06D7363: return "a Microsoft C++ Exception";
    case kAbortCode: return "an Abort";
    default: return "an Unknown exception type";
  }
}

// Without an application-data folder the path is relative, "./Quarnel/ERRORLOG.TXT". It contains a
// slash in either case, which InstallCrashReporter relies on when it cuts off the folder.
std::string CrashReportPath() {
  std::string folder = win::GetAppDataFolder();
  return (folder.empty() ? std::string(".") : folder) + "/Quarnel/ERRORLOG.TXT";
}

// Null means that no log is open. AppLog calls this with its own mutex held, so code under g_setup
// must not call back into functions that lock the log.
void SetCrashReportLogPath(const char* path) {
  std::lock_guard lock(g_setup);
  // Cleared before the copy and set after it, so that a crash in between leaves the log out
  // instead of using a half-written path.
  g_crash.logOpen = false;
  if (path == nullptr) return;
  CopyCut(g_crash.logPath, sizeof g_crash.logPath, path);
  g_crash.logOpen = true;
}

void AddCrashReportFile(const char* path) {
  if (path == nullptr) return;
  std::lock_guard lock(g_setup);
  int count = g_crash.fileCount.load();
  // Files beyond the limit are dropped silently; the first ones registered are kept.
  if (count >= kMaxCrashReportFiles) return;
  CopyCut(g_crash.files[count], kPathSize, path);
  g_crash.fileCount = count + 1;
}

// Gathers the data first and installs the handlers last, so that a handled crash finds g_crash
// filled.
void InstallCrashReporter() {
  {
    std::lock_guard lock(g_setup);
    CopyCut(g_crash.programPath, sizeof g_crash.programPath, win::GetModulePath().c_str());
    std::string name = BaseName(g_crash.programPath);
    size_t dot = name.rfind('.');
    // Removes the last extension, so "Quarnel.bin" becomes "Quarnel"; a name that starts with its
    // single dot stays whole.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    CopyCut(g_crash.programName, sizeof g_crash.programName, name.c_str());
    CopyCut(g_crash.userName, sizeof g_crash.userName, win::GetUserName().c_str());
    std::string report = CrashReportPath();
    CopyCut(g_crash.reportPath, sizeof g_crash.reportPath, report.c_str());
    CopyCut(g_crash.reportFolder, sizeof g_crash.reportFolder, report.substr(0, report.rfind('/')).c_str());
    std::string program = ConfiguredReportProgram();
    // The program search happens now because the handler passes the path straight to execve, which
    // does not search PATH. An empty setting leaves the path empty, and StartCrashReportProgram
    // then starts nothing.
    CopyCut(g_crash.reportProgram, sizeof g_crash.reportProgram,
            program.empty() ? "" : win::FindProgram(program).c_str());
    std::time_t now = std::time(nullptr);
    std::tm local{};
    g_crash.utcOffset = localtime_r(&now, &local) != nullptr ? local.tm_gmtoff : 0;
    g_crash.processors = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 when it does not know; the summary then shows one processor.
    if (g_crash.processors < 1) g_crash.processors = 1;
    g_crash.pageSize = sysconf(_SC_PAGESIZE);
    if (g_crash.pageSize < 1) g_crash.pageSize = 4096;
    utsname machine{};
    // Other machine names keep type 0. The second character of names such as "i686" is not
    // compared.
    if (uname(&machine) == 0) {
      // The Windows processor type numbers: AMD64 8664, Pentium 586.
      if (std::strcmp(machine.machine, "x86_64") == 0)
        g_crash.processorType = 8664;
      else if (machine.machine[0] == 'i' && std::strcmp(machine.machine + 2, "86") == 0)
        g_crash.processorType = 586;
    }
  }

  stack_t stack{};
  stack.ss_sp = g_altStack;
  stack.ss_size = sizeof g_altStack;
  // Registered before the handlers, because SA_ONSTACK has an effect just where an alternate stack
  // is set.
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = CrashHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // Blocks the other fatal signals while the handler runs. A fault inside the handler then ends
  // the process instead of starting a nested report.
  for (int signal : kFatalSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}
