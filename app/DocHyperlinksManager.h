// Carrying a document's hyperlinks past printing: a copy of the .doc in
// which the text of every hyperlink has a colour found nowhere else in the
// document (its marker colour), and the first character of every bookmark
// that a link points to has one too; and the links file that tells the
// spool converter, for every marker colour, the link's text, address and
// bookmark and the colour the text had before.
//
// The copy is made by a separate, invisible word processor that this code
// starts and quits; the hosted document is not touched. User-interface
// thread; the process-wide cancel flag ends a run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "spl2pdf/LinksFile.h"

namespace wordproc {
class Application;
}  // namespace wordproc

using spl2pdf::DOC_HYPERLINK_INFO;

class CDocHyperlinksManager {
 public:
  // Starts the invisible word processor of a run; raises
  // wordproc::AutomationError when it cannot.
  using WordFactory = std::function<std::shared_ptr<wordproc::Application>()>;

  // Runs use a hidden instance (HiddenInstance.h).
  CDocHyperlinksManager();
  explicit CDocHyperlinksManager(WordFactory createWord);
  ~CDocHyperlinksManager();
  CDocHyperlinksManager(const CDocHyperlinksManager&) = delete;
  CDocHyperlinksManager& operator=(const CDocHyperlinksManager&) = delete;

  // Marks a copy of the .doc at docPath and fills links. outPath receives
  // the marked copy (a .doc in the temporary folder), or is emptied when
  // there is nothing to print from a copy: no hyperlinks, no word processor,
  // the user cancelled, or a step failed that ends the run (all logged).
  void GetHyperlinksFromDoc(std::string& outPath, const std::string& docPath);
  // The records of the last run, in the order they were made.
  const std::vector<DOC_HYPERLINK_INFO>& GetHyperlinksInfo();

  // The number of hyperlinks the last document examined has (0 before).
  std::int32_t count = 0;
  std::vector<DOC_HYPERLINK_INFO> links;

  // Bookmarks beyond this many are not listed: links to them stay external.
  static constexpr int kMaxBookmarks = 9999;

 private:
  struct Run;
  WordFactory createWord_;
};

// The links file of a marked copy: the temporary folder, "Microsoft Word - "
// and the copy's file name with the extension ".tmp".
std::string LinksFilePath(const std::string& markedCopy);

// A copy of the saved .doc whose link texts carry marker colours, and the
// records of its links file (written by the save flow for the spool
// converter). An empty path or list: nothing to print from a copy.
struct MarkedCopy {
  std::string path;
  std::vector<DOC_HYPERLINK_INFO> links;
};

// Marks the hyperlinks of the .doc at docPath in a copy: empty when the
// document has no hyperlinks or the marking failed (the document is then
// printed as it is). The caller deletes the copy.
MarkedCopy MarkHyperlinksForPrinting(const std::string& docPath,
                                     const CDocHyperlinksManager::WordFactory& createWord = {});
