// Layout twins and the page pipeline: pages read on a reader thread, laid
// out on worker threads, written in page order on the converting thread.
#include "pdfreader/PagePipeline.h"

#include <system_error>
#include <utility>

#include "pagemodel/LayoutCancel.h"
#include "pdfreader/PDFDocument.h"

std::unique_ptr<PDFDocument> PDFDocument::MakeLayoutTwin() const {
  if (!pdDoc || inputPath.empty()) return nullptr;
  auto twin = std::make_unique<PDFDocument>();
  // The twin opens the file once more only when it rasterises a page (a
  // parsed document serves one thread at a time).
  twin->layoutTwin_ = true;
  twin->pageCount = pageCount;
  twin->inputPath = inputPath;
  twin->fileStem = fileStem;
  twin->openPassword_ = openPassword_;
  twin->renderDpi = renderDpi;
  twin->smoothRendering = smoothRendering;

  twin->debugRunBoxes = debugRunBoxes;
  twin->debugGlyphBoxes = debugGlyphBoxes;
  twin->debugBlocks = debugBlocks;
  twin->useMediaBox = useMediaBox;
  twin->debugClipPaths = debugClipPaths;
  twin->debugPageArea = debugPageArea;
  twin->debugTextBoxes = debugTextBoxes;
  twin->readImages = readImages;
  twin->readPaths = readPaths;
  twin->readText = readText;
  twin->readShadings = readShadings;
  twin->mergeImages = mergeImages;
  twin->chainShapes = chainShapes;
  twin->extraCleanup = extraCleanup;
  twin->autoRotate = autoRotate;
  twin->layoutMode = layoutMode;
  twin->outputType = outputType;
  twin->keepImageCache = keepImageCache;
  twin->allowRasterise = allowRasterise;
  twin->useCropOverride = useCropOverride;
  twin->cropOverride = cropOverride;
  twin->clipImages = clipImages;
  twin->ocrMode = ocrMode;
  twin->rasterForRasterOutput = rasterForRasterOutput;
  twin->continuousFlow = continuousFlow;
  twin->flowOffset = flowOffset;
  twin->cancelFlag = cancelFlag;
  twin->pageThreads = 1;
  twin->imageEncodings_ = imageEncodings_;
  return twin;
}

void PDFDocument::OpenTwinDocument() {
  if (!layoutTwin_ || pdDoc) return;
  layoutTwin_ = false;  // one attempt
  const std::string password = openPassword_;
  try {
    pdDoc = pdfl::Document::Open(
        inputPath, [&password](pdfl::Document& doc) { return doc.PermRequest(pdfl::Permission::kOpen, password); },
        pdfl::OpenOptions{.allowRepair = true});
  } catch (const pdfl::Error&) {
    pdDoc.reset();
  }
}

void PDFDocument::HandPageTo(PDFDocument& twin) {
  // Page objects first: they count references to the clips and images.
  twin.pageDomain.TakeContents(pageDomain);
  twin.clipDomain.TakeContents(clipDomain);
  std::swap(twin.images, images);
  twin.scale = scale;
  twin.docMatrix = docMatrix;
  twin.pageMatrix = pageMatrix;
  twin.pageBox = pageBox;
  twin.nextRunId = nextRunId;
  twin.walkCounters = walkCounters;
  twin.pathCounters = pathCounters;
  twin.imageCounters = imageCounters;
  twin.readPasses = readPasses;
  // The twin counts the page classes of its one page; the caller adds them.
  twin.ResetCounters();
}

void PDFDocument::ReleasePage() {
  // Page objects first: they count references to the clips and images.
  pageDomain.Clear();
  clipDomain.Clear();
  images.clear();
}

PagePipeline::PagePipeline(PDFDocument& doc, int32_t threads, int32_t pages, const int32_t defaults[4])
    : doc_(doc), pages_(pages) {
  if (threads < 1) return;
  for (int k = 0; k < 4; ++k) defaults_[k] = defaults[k];
  // Three twins a worker: a page that is slow to lay out holds back the
  // writing of the pages after it, and the reader and the other workers go
  // on meanwhile instead of waiting for a twin (on a 1000-page document, two
  // a worker took a fifth longer, four a tenth less for 8 MB more).
  for (int32_t i = 0; i < 3 * threads; ++i) {
    auto slot = std::make_unique<Slot>();
    slot->twin = doc.MakeLayoutTwin();
    if (!slot->twin) return;
    free_.push_back(slot.get());
    slots_.push_back(std::move(slot));
  }
  try {
    for (int32_t i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
    reader_ = std::thread([this] { Read(); });
  } catch (const std::system_error&) {
    return;  // the destructor stops the workers made: page by page
  }
  usable_ = true;
}

PagePipeline::~PagePipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  slotFree_.notify_all();
  jobReady_.notify_all();
  // The reader ends after the page it is reading (at once when cancelled).
  if (reader_.joinable()) reader_.join();
  for (std::thread& worker : workers_) worker.join();
  // Twins hold page objects that point to the document's fonts: they go
  // first (the slots are destroyed with the pipeline, before the document).
  for (auto& slot : slots_) slot->twin.reset();
}

bool PagePipeline::Cancelled() const {
  return doc_.cancelFlag != nullptr && doc_.cancelFlag->load(std::memory_order_relaxed);
}

void PagePipeline::Read() {
  for (int32_t index = 0; index < pages_; ++index) {
    Slot* slot = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      slotFree_.wait(lock, [this] { return stopping_ || !free_.empty(); });
      if (stopping_ || Cancelled()) break;
      slot = free_.back();
      free_.pop_back();
    }
    Page& page = slot->page;
    page = Page{};
    page.index = index;
    for (int k = 0; k < 4; ++k) {
      slot->defaults[k] = defaults_[k];
      page.margins[k] = defaults_[k];
    }
    slot->done = false;
    slot->error = nullptr;
    page.width = 11520;
    page.height = 15840;
    std::exception_ptr error;
    try {
      page.read = doc_.ReadPageContent(index, &page.width, &page.height, &slot->rotation);
      if (page.read) {
        doc_.HandPageTo(*slot->twin);
        page.doc = slot->twin.get();
      }
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(slot);
      if (error) {
        // The converting thread throws it when it comes to this page; no
        // page after it is read.
        slot->error = error;
        slot->done = true;
        readingEnded_ = true;
      } else if (!page.read) {
        slot->done = true;  // written empty with the default margins
      } else {
        jobs_.push_back(slot);
      }
    }
    if (error) {
      pageDone_.notify_all();
      return;
    }
    if (page.read) {
      jobReady_.notify_one();
    } else {
      pageDone_.notify_all();
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    readingEnded_ = true;
  }
  pageDone_.notify_all();
}

const PagePipeline::Page* PagePipeline::Next() {
  std::unique_lock<std::mutex> lock(mutex_);
  pageDone_.wait(lock, [this] { return queue_.empty() ? readingEnded_ : queue_.front()->done; });
  if (queue_.empty()) return nullptr;
  Slot* slot = queue_.front();
  if (slot->error) {
    std::exception_ptr error = std::exchange(slot->error, nullptr);
    lock.unlock();
    std::rethrow_exception(error);
  }
  return &slot->page;
}

void PagePipeline::PopFront() {
  Slot* slot = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot = queue_.front();
    queue_.pop_front();
  }
  if (slot->page.doc) slot->page.doc->ReleasePage();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(slot);
  }
  slotFree_.notify_one();
}

void PagePipeline::Work() {
  for (;;) {
    Slot* slot = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      jobReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      slot = jobs_.front();
      jobs_.pop_front();
    }
    std::exception_ptr error;
    bool cancelled = false;
    try {
      slot->twin->LayOutPage(slot->page.index, slot->rotation, slot->defaults, slot->page.margins);
      cancelled = slot->twin->cancelFlag != nullptr && slot->twin->cancelFlag->load(std::memory_order_relaxed);
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot->error = error;
      slot->page.cancelled = cancelled;
      slot->done = true;
    }
    pageDone_.notify_all();
  }
}
