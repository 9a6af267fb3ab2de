#include "app/PdfToDocJob.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <system_error>

#include "app/AppLog.h"
#include "app/GlyphDatabaseHook.h"
#include "app/PDFDocumentEx.h"
#include "app/PdfLibrary.h"
#include "app/Receiver.h"
#include "pdfreader/FontEncodingTables.h"
#include "pdfreader/PDFFontInstalledFonts.h"

int32_t PageThreadsSetting() {
  const char* value = std::getenv(kPageThreadsSetting);
  if (!value || !*value) return 0;
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  if (*end != '\0' || n < 0) return 0;
  return static_cast<int32_t>(std::min<long>(n, PDFDocument::kMaxPageThreads));
}

bool OpenProgressCallback(void* user, int32_t done, int32_t total, int32_t isOcr) {
  if (GetCancelFlag()) return false;
  if (auto* receiver = static_cast<Receiver*>(user)) receiver->OnOpenProgress(done, total, isOcr);
  return true;
}

bool OpenPasswordCallback(std::string& password, const std::string& path, void* user) {
  if (GetCancelFlag()) return false;
  auto* receiver = static_cast<Receiver*>(user);
  return receiver != nullptr && receiver->RequestPassword(password, path);
}

void PdfToDocJob::Run() const {
  PrepareGlyphDatabaseOnce();

  PdfLibrarySession session;
  StartPdfLibrary(session);

  bool ok = false;
  {
    // On the heap: the document embeds its writers and is large for a
    // thread's stack.
    auto doc = std::make_unique<PDFDocumentEx>();
    doc->receiver = receiver;
    if (receiver != nullptr) receiver->OnOpenStarted();
    doc->progressCallback = OpenProgressCallback;
    doc->progressUser = receiver;
    doc->passwordCallback = OpenPasswordCallback;
    doc->passwordUser = receiver;

    try {
      // There is no main window to own dialogs.
      if (doc->Open(pdfPath, nullptr)) {
        doc->readImages = true;
        doc->readPaths = true;
        doc->readText = true;
        doc->readShadings = true;
        doc->mergeImages = true;
        doc->chainShapes = true;
        doc->extraCleanup = true;
        doc->autoRotate = true;
        doc->layoutMode = 0;
        doc->useMediaBox = false;
        doc->clipImages = true;
        doc->ocrMode = 0;
        doc->outputType = 1;
        doc->cancelFlag = &GetCancelFlag();
        doc->pageThreads = PageThreadsSetting();
        ok = doc->Convert(docPath, doc->docWriter);
      } else {
        WriteLogLine("[open pdf file] could not open %s: %s", pdfPath.c_str(),
                     doc->openError() ? doc->openError()->message().c_str() : "unknown error");
      }
    } catch (const std::exception& error) {
      // A failure the reader did not expect (memory, a writer's file error)
      // ends this conversion, not the program.
      WriteLogLine("[open pdf file] conversion of %s failed: %s", pdfPath.c_str(), error.what());
      ok = false;
    }
    if (receiver != nullptr) receiver->OnOpenFinished(pdfPath, ok);
  }
  StopPdfLibrary(session);
}

ConversionWarmUp::ConversionWarmUp() {
  try {
    // The library first: the conversion needs it to open the file, the
    // catalogue only for the first font.
    library_ = std::thread([] {
      PreparePdfLibrary();
      // The glyph names of the standard encodings, which the first simple
      // font of every document looks up, are a table built once.
      (void)LatinGlyphName(kEncodingStandard, ' ');
    });
    fonts_ = std::thread([] { GetFontEnumerator().Prepare(); });
  } catch (const std::system_error&) {
    // What did not start is done by the conversion when it needs it.
  }
}

ConversionWarmUp::~ConversionWarmUp() {
  if (library_.joinable()) library_.join();
  if (fonts_.joinable()) fonts_.join();
}

win::Thread StartPdfToDocJobThread(const PdfToDocJob& job) {
  auto copy = std::make_shared<const PdfToDocJob>(job);
  return win::Thread([copy] { copy->Run(); });
}

bool StartPdfToDocJob(const PdfToDocJob& job) {
  if (job.receiver == nullptr) return false;
  try {
    StartPdfToDocJobThread(job).Detach();
    return true;
  } catch (const std::system_error& error) {
    WriteLogLine("[open pdf file] could not start the conversion thread: %s", error.what());
    return false;
  }
}
