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
// Offered: Documents.Open (hidden; read-only when asked), Document's
// FullName, Saved, SaveAs (wdFormatDocument, wdFormatRTF, wdFormatText,
// wdFormatPDF, without filter options; written beside the target and
// renamed), Bookmarks (Count, Item, Name, Range), Hyperlinks (TextToDisplay,
// Address, SubAddress, Name, Range), Sentences, InlineShapes (FillColor),
// PrintOut (through Printers.h, to ActivePrinter) and Close; Range's Text,
// Font, Words and Characters; Font's members, colours included (a range of
// several colours reads wdUndefined); Application's ActivePrinter, Version
// and Quit. Members not offered raise AutomationError.
//
// The text model (UnoText.cpp): hyperlinks are runs of text that carry one
// link ("#name" is a link to the bookmark name: Address empty, SubAddress
// the name; Name is the SubAddress then, else the whole address); sentences
// and words come from the office's own cursors, paragraph by paragraph, the
// cells of tables included; a word or sentence holds the blanks after it.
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
