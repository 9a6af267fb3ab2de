// Pages read on a reader thread, laid out on worker threads and written on
// the converting thread.
//
// The reader thread reads the pages into the document one after the other,
// in page order (so fonts, colour transforms and everything else the reading
// collects are made in page order, as in a conversion page after page), and
// hands each page to a layout twin (PDFDocument::MakeLayoutTwin), whose
// layout passes run on a worker thread while the next pages are read. The
// converting thread takes the pages back in page order and drives the
// writer, alone, so the output is the same bytes as when every page is read,
// laid out and written in turn.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/pdfl/Fixed.h"

class PDFDocument;

class PagePipeline {
 public:
  // A page on its way: what the reading and the layout gave.
  struct Page {
    int32_t index = -1;
    bool read = false;  // ReadPage's answer
    int32_t width = 0;  // twips
    int32_t height = 0;
    int32_t margins[4] = {};  // the page margins (the defaults when not read)
    // The document holding the laid-out page (a twin), or null when the page
    // was not read.
    PDFDocument* doc = nullptr;
    bool cancelled = false;  // the layout stopped early: write nothing
  };

  // Starts the reader thread on pages [0, pages) with the default margins
  // defaults, and threads layout workers with three layout twins a worker,
  // so that pages are read and written while every worker lays one out (and
  // while one page is slow to lay out). The reader stops at the cancel flag
  // of doc. usable() is false when a twin or a thread could not be made; the
  // caller then converts page by page.
  PagePipeline(PDFDocument& doc, int32_t threads, int32_t pages, const int32_t defaults[4]);
  ~PagePipeline();
  PagePipeline(const PagePipeline&) = delete;
  PagePipeline& operator=(const PagePipeline&) = delete;

  bool usable() const { return usable_; }

  // The next page in page order, read and laid out (waits for it); null
  // when the reading stopped before it (cancelled). An exception of its
  // reading or of its layout is thrown here. Valid until PopFront.
  const Page* Next();
  // Done with the page Next gave: its twin becomes free again.
  void PopFront();

 private:
  struct Slot {
    Page page;
    pdfl::ASFixedMatrix rotation;
    int32_t defaults[4] = {};
    bool done = false;
    std::exception_ptr error;
    std::unique_ptr<PDFDocument> twin;
  };

  void Read();
  void Work();
  bool Cancelled() const;

  PDFDocument& doc_;
  const int32_t pages_;
  int32_t defaults_[4] = {};
  bool usable_ = false;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::mutex mutex_;
  // All below are guarded by mutex_.
  std::vector<Slot*> free_;
  std::deque<Slot*> queue_;  // read or being read, in page order
  std::deque<Slot*> jobs_;   // waiting for a layout worker
  bool readingEnded_ = false;
  bool stopping_ = false;
  std::condition_variable slotFree_;  // the reader waits for a twin
  std::condition_variable jobReady_;  // the workers wait for a page
  std::condition_variable pageDone_;  // the converting thread waits for a page
  std::vector<std::thread> workers_;
  std::thread reader_;
};
