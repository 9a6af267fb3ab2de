// The way from a program's PrintOut to the spooler model: a printer routed
// here receives the printed document (the word processor hands it over as a
// PDF file, platform/wordproc/Printers.h), which becomes an EMF print job
// of that printer: the job is created, its DEVMODE asked of the printer's
// driver, the pages recorded into the job's spool file (EmfSpoolFile.h),
// and the job handed to the spooler, whose thread has the printer's render
// driver print it.
#pragma once

#include <string>

namespace spooler {

// Routes PrintOut to printer through the spooler model (or, routed false,
// takes the route away again).
void RoutePrinterToSpooler(const std::string& printer, bool routed = true);

// One printed document: true when the job was handed to the spooler.
// False, with the reason in error, when the spooler refused it (stopped,
// no such printer) or the pages could not be recorded; no job is left then.
bool SpoolPdfJob(const std::string& printer, const std::string& pdfPath, const std::string& title,
                 std::string* error);

}  // namespace spooler
