// Where PrintOut sends a document. A printer is reached by its name: a name
// registered here (the virtual printer's spooler model registers "Quarnel
// Component") gets the printed pages as a PDF file; any other name goes to
// the system's print queue of that name (CUPS, through lp).
#pragma once

#include <functional>
#include <string>

namespace wordproc {

// Receives the document's pages as a PDF file (removed after the call) and
// the document's title; false when the printer refused the job.
using PrintHandler = std::function<bool(const std::string& pdfPath, const std::string& title)>;

// Registers (or with a null handler removes) a printer of this process.
void SetPrintHandler(const std::string& printer, PrintHandler handler);

// The printer a new Application starts with: $QUARNEL_DEFAULT_PRINTER, else
// the system's default queue (lpstat -d), else empty.
std::string DefaultPrinterName();

// Prints pdfPath on printer; on failure returns false with the reason.
bool PrintPdfFile(const std::string& printer, const std::string& pdfPath, const std::string& title,
                  std::string* error);

// Prints a document through a PDF of it: savePdf writes the PDF to the path
// it is given (raising AutomationError on failure), which then goes to
// printer as by PrintPdfFile and is removed. Raises AutomationError with the
// reason when the document did not reach the printer.
void PrintThroughPdf(const std::function<void(const std::string& pdfPath)>& savePdf, const std::string& printer,
                     const std::string& title);

}  // namespace wordproc
