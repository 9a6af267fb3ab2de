// The entry point of the page-copy module (libquarnel-pagecopy.so), shared
// by the module and PageCopy.cpp, which loads it.
#pragma once

#include <cstdint>

// The module's file name, looked for beside the program.
inline constexpr const char* kPageCopyModuleName = "libquarnel-pagecopy.so";
inline constexpr const char* kPageCopyEntryPoint = "QuarnelWritePageCopy";

// What the entry point returns.
inline constexpr int kPageCopyWritten = 0;
inline constexpr int kPageCopyNoSuchPage = 1;
inline constexpr int kPageCopyFailed = 2;

// Writes page pageIndex (from 0) of the PDF file at sourcePath to a new PDF
// file at outputPath (which may exist and is overwritten): the page with
// everything it uses, inherited attributes made its own, its crop box as its
// media box, without annotations. Never throws.
extern "C" {
using PageCopyEntryPoint = int (*)(const char* sourcePath, int32_t pageIndex, const char* outputPath);
}
