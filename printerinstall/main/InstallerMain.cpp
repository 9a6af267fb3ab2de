// quarnel-printer-install [uninstall]
#include "printerinstall/PrinterInstaller.h"

// Passes the arguments after the program name to RunInstaller and returns its exit code.
int main(int argc, char** argv) { return printerinstall::RunInstaller(argc - 1, argv + 1); }
