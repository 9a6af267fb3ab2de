// quarnel [FILE.pdf]
//
// The application window: converts the PDF (or starts a new document) and
// shows it, editable, in the hosted word processor. A second start hands its
// file to the running Quarnel and ends. Needs a display; the console
// program is quarnel-convert.
#include "app/CrashReporter.h"
#include "app/window/QuarnelApp.h"
#include "platform/wordproc/LibreOfficeHost.h"

int main(int argc, char** argv) {
  InstallCrashReporter();
  int exitCode;
  {
    CQuarnelApp app;
    if (app.InitInstance(argc, argv)) app.Run();
    exitCode = app.ExitInstance();
  }
  // The hosted word processor's threads outlive main: the process ends
  // without tearing down the libraries they use.
  wordproc::EndProcess(exitCode);
}
