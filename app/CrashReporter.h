// The crash reporter: a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) writes "ERRORLOG.TXT" into the application-data folder "Quarnel",
// starts the report program with the log, the report files and the report,
// and ends the process with exit code -1 (255).
//
// Everything the handler needs (paths, user name, the report program) is
// gathered beforehand by InstallCrashReporter and the setters below; the
// handler itself uses only async-signal-safe calls. A process writes at most
// one report.
#pragma once

#include <cstdint>
#include <string>

// Most extra files a crash report lists; later ones are left out.
inline constexpr int kMaxCrashReportFiles = 16;

// Installs the handler for the fatal signals (on an alternate stack, so that
// a stack overflow is reported too), and reads the report program from the
// setting (kReportProgramSetting of AppLog.h; default "Faultora.exe"). Call
// it first thing in main. Safe to call again: it refreshes the settings.
void InstallCrashReporter();

// The log path the report lists first (null: no log open). Kept by AppLog.
void SetCrashReportLogPath(const char* path);
// An extra file listed in the report's file list.
void AddCrashReportFile(const char* path);

// Where the report is written: <application-data>/Quarnel/ERRORLOG.TXT.
std::string CrashReportPath();

// The text of an exception code of the report's header line.
const char* GetExceptionName(std::uint32_t code);

// The exception code the report gives a signal and its si_code.
std::uint32_t ExceptionCodeForSignal(int signal, int code);
