// Pages read on the converting thread and laid out on worker threads.
//
// The converting thread reads each page into its document (so fonts,
// colour transforms and everything else the reading collects are made in
// page order, as in a conversion page after page), then hands the page to a
// layout twin (PDFDocument::MakeLayoutTwin), whose layout passes run on a
// worker thread while the next pages are read. The pages come back in page
// order for writing; the writer is driven by the converting thread only, so
// the output is the same bytes as when every page is read, laid out and
// written in turn.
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

  // Starts threads workers with one layout twin more than workers, so that
  // one page can be read while every worker lays one out. usable() is false
  // when a twin could not be made; the caller then converts page by page.
  PagePipeline(PDFDocument& doc, int32_t threads);
  ~PagePipeline();
  PagePipeline(const PagePipeline&) = delete;
  PagePipeline& operator=(const PagePipeline&) = delete;

  bool usable() const { return usable_; }
  // Whether another page can be read now (a twin is free).
  bool CanSubmit() const { return !free_.empty(); }
  bool Empty() const { return queue_.empty(); }
  // Whether the oldest queued page is laid out (Front would not wait).
  bool FrontReady();

  // Reads page index on the calling thread and queues its layout.
  // defaults are the default margins. Exceptions of the reading propagate.
  void Submit(int32_t index, const int32_t defaults[4]);
  // The oldest queued page, laid out (waits for it). An exception of its
  // layout is thrown here. Valid until PopFront.
  const Page& Front();
  // Done with the oldest page: its twin becomes free again.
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

  void Work();

  PDFDocument& doc_;
  bool usable_ = false;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<Slot*> free_;
  std::deque<Slot*> queue_;  // in page order
  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::condition_variable jobDone_;
  std::deque<Slot*> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};
