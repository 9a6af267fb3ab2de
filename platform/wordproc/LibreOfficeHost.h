// The document host backed by LibreOfficeKit in this process: the hosted
// Word of the view. One office runs per process (LibreOffice cannot be
// started twice, nor restarted once it was shut down): it is started by the
// first host call that needs it, with the program folder of Office.h and the
// profile of kOfficeProfileSetting, and lives until the process ends.
//
// The document view of the main window. LibreOfficeKit's GTK view
// (lok_doc_view_new) initialises LibreOfficeKit through lok_init_2 as well;
// inside one process the second initialisation hands back the very office
// that is already running (checked by the tests: the same LibreOfficeKit
// pointer), and ignores the profile it was given. So the view and this host
// share one office whichever starts first, and the profile is the one of
// the first start; let this host start first (StartInProcessOffice) so that
// the settings above hold. The view loads and shows the document itself; the
// host then works on that very document: the view's code, which belongs in
// this folder because it needs LibreOfficeKit's headers, hands the view's
// document and view id to the host (AdoptViewDocument in
// LibreOfficeInternal.h) and forwards the view's "command-changed" signal,
// which carries the state changes that feed Selection.Font and the ribbon.
// Commands then run in the view's own view, so they act on the user's
// selection. Without a view (tests, the console) the host loads documents
// itself, headless.
//
// Documents: Open accepts what the word processor reads; a file named .doc
// or .dot must be a compound file or RTF (a damaged .doc is refused with a
// clear error instead of being imported as plain text). Host::Save and
// Document::SaveAs write beside the target and rename, checking that the
// file was written (LibreOfficeKit reports success for paths it could not
// write).
#pragma once

#include <memory>

#include "platform/wordproc/Word.h"

namespace wordproc {

// A host whose office starts at its first use. Never null.
std::unique_ptr<Host> CreateLibreOfficeHost();

// Starts the in-process office now (about a second on a warm disk); raises
// AutomationError (kNotInstalledError when no LibreOffice is installed) when
// it cannot start. Later calls return at once, or raise the first failure
// again.
void StartInProcessOffice();

// The running office's version ("7.4"); starts it.
std::string InProcessOfficeVersion();

// Ends the process with exitCode; the program's own state must be written
// by then. Once the in-process office has started, the process ends without
// running static destructors: the office's threads (its main loop, the
// document view's tile painters) run until the very end and would meet
// libraries torn down under them. Its temporary profile is removed and the
// standard streams are flushed first.
[[noreturn]] void EndProcess(int exitCode);

}  // namespace wordproc
