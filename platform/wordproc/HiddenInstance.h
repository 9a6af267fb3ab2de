// A second, invisible word processor: what the Parts get from
// CreateDispatch("Word.Application"). It is a headless LibreOffice process of
// its own (its own profile in a fresh temporary folder, removed when it
// ends), driven through UNO with the C++ UNO runtime of the office and the
// type headers that cppumaker makes from its type libraries at build time.
// The hosted document of LibreOfficeHost.h is not touched.
//
// Why this bridge: it is the one LibreOffice itself ships for C++ (Debian's
// libreoffice-dev), it talks to the office's object model directly (text,
// bookmarks, character properties, storing, printing), and it coexists with
// LibreOfficeKit in one process: the tests run both in the same program.
//
// Offered so far: Documents.Open (hidden; read-only when asked), Document's
// FullName, Saved, SaveAs (wdFormatDocument, wdFormatRTF, wdFormatText,
// wdFormatPDF; written beside the target and renamed), Bookmarks (Count,
// Item, Name), PrintOut (through Printers.h, to ActivePrinter) and Close;
// Application's ActivePrinter, Version and Quit. Members not offered yet raise
// AutomationError.
//
// Failures: an office that does not start or does not answer within
// kHiddenStartTimeout raises AutomationError with the reason; the process is
// killed when its Application is destroyed without Quit, and when this
// process dies.
#pragma once

#include <chrono>
#include <memory>

#include "platform/wordproc/Word.h"

namespace wordproc {

inline constexpr std::chrono::seconds kHiddenStartTimeout{60};

// Starts a new hidden instance. Raises AutomationError (kNotInstalledError
// when no LibreOffice is installed).
std::shared_ptr<Application> CreateHiddenApplication();

}  // namespace wordproc
