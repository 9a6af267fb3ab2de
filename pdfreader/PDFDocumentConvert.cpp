// The conversion loop: opens the writer, hands it the document properties,
// reads and writes every page and closes the writer; then, for a document
// that looks scanned, the OCR step.
#include "pdfreader/PDFDocument.h"
#include "pdfreader/PDFFontInstalledFonts.h"
#include "pdfreader/PagePipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#include "platform/win/Memory.h"
#include "writers/PageMargins.h"

namespace {

namespace fs = std::filesystem;

// Default page margins in twips: left, top, right, bottom.
constexpr int32_t kDefaultMarginLeft = 1417;
constexpr int32_t kWideMarginLeft = 2834;  // output type 6
constexpr int32_t kDefaultMarginTop = 1417;
constexpr int32_t kDefaultMarginRight = 720;
constexpr int32_t kDefaultMarginBottom = 1417;
// Page size the page reader reports before it knows the page's box.
constexpr int32_t kUnknownPageWidth = 11520;
constexpr int32_t kUnknownPageHeight = 15840;
// Pages written between two returns of freed memory to the system: the
// pages' objects are freed on several threads' heaps, whose free pages would
// otherwise stay resident and add up over a long document.
constexpr int32_t kPagesPerMemoryRelease = 32;

constexpr int32_t kOutputContinuous = 5;
constexpr int32_t kOutputWideMargin = 6;
constexpr int32_t kOcrAutomatic = 0;
constexpr int32_t kOcrOnly = 1;

// Attempts at a fresh name before giving up.
constexpr int kUniqueNameAttempts = 100;

// Creates an empty file named prefix + six random characters, with the
// usual permissions (0666 less the umask, unlike mkstemp's 0600, since the
// file becomes the output). Empty on failure.
std::string MakeUniqueFile(const std::string& prefix) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) name += kChars[random() % (sizeof kChars - 1)];
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

// The output's temporary sibling: in the same folder, so that the finished
// file can be renamed into place.
std::string MakeTemporaryOutput(const std::string& outputPath) {
  fs::path out(outputPath);
  fs::path dir = out.parent_path();
  std::string stem = "." + out.filename().string() + ".";
  return MakeUniqueFile((dir / stem).string());
}

// Moves the finished temporary file onto the output path. A writer that
// failed leaves the temporary file empty: nothing is moved then.
bool PublishOutput(const std::string& temporary, const std::string& outputPath) {
  std::error_code ec;
  auto size = fs::file_size(temporary, ec);
  if (ec || size == 0) {
    fs::remove(temporary, ec);
    return false;
  }
  fs::rename(temporary, outputPath, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

}  // namespace

bool PDFDocument::IsScannedDocument(int32_t pages) const {
  static constexpr std::string_view kScannerCreator = "Xerox WorkCentre";
  if (creator && blockCount == 0 && std::string_view(*creator).substr(0, kScannerCreator.size()) == kScannerCreator)
    return true;
  return emptyPages != pages && pages == emptyPages + scannedPages;
}

bool PDFDocument::Convert(const std::string& outputPath, MSWordWriter& writer) {
  flowOffset = 0;
  const bool continuous = outputType == kOutputContinuous && continuousFlow;
  if (!pdDoc || pageCount < 1) return false;
  ResetCounters();
  blockCount = 0;
  const int32_t pages = pageCount;

  if (ocrMode == kOcrOnly && outputType != kOutputContinuous) return RunOCR(Utf8ToUtf16(outputPath), false);

  const std::string temporary = MakeTemporaryOutput(outputPath);
  if (temporary.empty()) return false;
  if (!writer.Open(temporary)) {
    std::error_code ec;
    fs::remove(temporary, ec);
    return false;
  }

  // Closes the writer after a cancel: the pages so far become the output.
  auto cancel = [&]() {
    writer.Close();
    PublishOutput(temporary, outputPath);
    return false;
  };

  bool published = false;
  try {
    // The installed-font catalogue, once per process (kept when built).
    if (readText) GetFontEnumerator().Build(ownerWindow);

    if (title) writer.SetTitle(title->c_str());
    if (subject) writer.SetSubject(subject->c_str());
    if (author) writer.SetAuthor(author->c_str());
    if (keywords) writer.SetKeywords(keywords->c_str());
    writer.SetCreator(kCreatorApplication);

    if (!ReportProgress(0, pages, 0)) return cancel();

    bool pageBegun = false;
    // Writes page i as read and laid out in source (this document, or a
    // layout twin).
    auto writePage = [&](int32_t i, bool read, int32_t width, int32_t height, const int32_t* margins,
                         PDFDocument& source) {
      const bool last = i == pages - 1;
      if (width >= 1 && height >= 1) {
        if (!continuous || !pageBegun) {
          writer.BeginPage(width, height, margins[0], margins[1], margins[2], margins[3]);
          pageBegun = true;
        }
        if (read) {
          // The page domain is written with its text area, neither as a
          // text box nor as a flow area; then the debug overlay.
          blockCount += source.pageDomain.CountFlowDomains(nullptr);
          const IntRect area{margins[0], margins[1], width - margins[2], height - margins[3]};
          source.flowOffset = flowOffset;
          source.EmitDomain(&writer, &source.pageDomain, false, false, &area);
          source.DrawDebugOverlay(&writer, &source.pageDomain);
        }
        if (!continuous || last) writer.EndPage(last);
        if (continuous) flowOffset += height;
      }
      if ((i + 1) % kPagesPerMemoryRelease == 0) win::ReleaseFreeMemory();
      if (last) {
        outputComplete = writer.IsOutputComplete();
        writer.Close();
        if (!PublishOutput(temporary, outputPath)) return false;
        published = true;
      }
      return true;
    };
    auto cancelled = [&] { return cancelFlag != nullptr && cancelFlag->load(std::memory_order_relaxed); };
    auto defaultMargins = [&](int32_t* defaults) {
      defaults[0] = outputType == kOutputWideMargin ? kWideMarginLeft : kDefaultMarginLeft;
      defaults[1] = kDefaultMarginTop;
      defaults[2] = kDefaultMarginRight;
      defaults[3] = kDefaultMarginBottom;
    };

    // Pages are laid out on worker threads unless one thread is asked for,
    // the pages flow into one (continuous output) or images are kept from
    // page to page.
    int32_t threads = pageThreads > 0 ? pageThreads
                                      : static_cast<int32_t>(std::min<unsigned>(std::thread::hardware_concurrency(),
                                                                                kMaxPageThreads));
    threads = std::min(threads, pages - 1);
    std::unique_ptr<PagePipeline> pipeline;
    if (pageThreads != 1 && threads >= 1 && !continuous && !keepImageCache) {
      int32_t defaults[4];
      defaultMargins(defaults);
      pipeline = std::make_unique<PagePipeline>(*this, threads, pages, defaults);
      if (!pipeline->usable()) pipeline.reset();
    }

    if (pipeline) {
      for (int32_t i = 0; i < pages; ++i) {
        // The pages come read and laid out, in page order; none when the
        // reading stopped at a cancel.
        const PagePipeline::Page* next = pipeline->Next();
        if (!next) return cancel();
        const PagePipeline::Page& page = *next;
        if (page.cancelled || cancelled()) return cancel();
        PDFDocument& source = page.doc ? *page.doc : *this;
        // The page classes of a laid-out page; an unread page has none (as
        // page after page).
        if (page.doc) {
          scannedPages += page.doc->scannedPages;
          markedScannedPages += page.doc->markedScannedPages;
          emptyPages += page.doc->emptyPages;
          page.doc->ResetCounters();
        }
        int32_t margins[4] = {page.margins[0], page.margins[1], page.margins[2], page.margins[3]};
        // An unreadable page is written empty with the default margins, as
        // far as the page can hold them.
        if (!page.read) FitMarginsToPage(page.width, page.height, margins);
        const bool written = writePage(i, page.read, page.width, page.height, margins, source);
        pipeline->PopFront();
        if (!written) return false;
        if (!ReportProgress(i + 1, pages, 0)) {
          if (published) return false;  // the writer's second Close is harmless
          return cancel();
        }
      }
    } else {
      for (int32_t i = 0; i < pages; ++i) {
        int32_t defaults[4];
        defaultMargins(defaults);
        int32_t margins[4] = {defaults[0], defaults[1], defaults[2], defaults[3]};
        int32_t width = kUnknownPageWidth, height = kUnknownPageHeight;
        const bool read = ReadPage(i, &width, &height, defaults, margins);
        if (!read) {
          // An unreadable page is written empty with the default margins, as
          // far as the page can hold them.
          for (int k = 0; k < 4; ++k) margins[k] = defaults[k];
          FitMarginsToPage(width, height, margins);
        }
        // A page whose analysis was cancelled is not written.
        if (cancelled()) return cancel();
        if (!writePage(i, read, width, height, margins, *this)) return false;
        if (!ReportProgress(i + 1, pages, 0)) {
          if (published) return false;  // the writer's second Close is harmless
          return cancel();
        }
      }
    }
  } catch (const std::exception&) {
    // A failure in mid-conversion: release the writer and leave no output.
    writer.Close();
    if (!published) {
      std::error_code ec;
      fs::remove(temporary, ec);
    }
    return false;
  }

  if (ocrMode != kOcrAutomatic || outputType == kOutputContinuous || !IsScannedDocument(pages)) return true;

  const bool allScanned = emptyPages != pages && markedScannedPages + emptyPages == pages;
  std::error_code ec;
  fs::path tempDir = fs::temp_directory_path(ec);
  if (ec) tempDir = ".";
  const std::string ocrOutput = MakeUniqueFile((tempDir / "Tmp").string());
  if (ocrOutput.empty()) return true;
  if (RunOCR(Utf8ToUtf16(ocrOutput), allScanned)) {
    fs::rename(ocrOutput, outputPath, ec);
    if (ec) {
      // Across file systems: copy over the output instead.
      std::error_code copyError;
      if (fs::copy_file(ocrOutput, outputPath, fs::copy_options::overwrite_existing, copyError))
        fs::remove(ocrOutput, copyError);
    }
  } else {
    fs::remove(ocrOutput, ec);
  }
  return true;
}
