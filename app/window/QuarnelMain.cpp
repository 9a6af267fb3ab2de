// quarnel [FILE.pdf]
//
// The application window: converts the PDF (or starts a new document) and
// shows it, editable, in the hosted word processor. A second start hands its
// file to the running Quarnel and ends. Needs a display; the console
// program is quarnel-convert.
#include "app/CrashReporter.h"
#include "app/window/QuarnelApp.h"

int main(int argc, char** argv) {
  InstallCrashReporter();
  CQuarnelApp app;
  if (!app.InitInstance(argc, argv)) return app.ExitInstance();
  app.Run();
  return app.ExitInstance();
}
