/*
 * Gives the text of a Word document's hyperlinks unique colours in a temporary copy, and records
 * for each colour which link it stands for and what colour it replaced. A run opens the document
 * read-only, lists its bookmarks, gathers the colours already in use, recolours link after link
 * and saves the result under a new name. The gathering has to come before the first marker, since
 * a marker is recognisable only if no other text has its colour. Links to bookmarks also get a
 * marker on the bookmark's first usable character, shared through the records of earlier links.
 * Failure or cancelling closes Word and yields an empty path.
 */
#include "app/DocHyperlinksManager.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <system_error>

#include "app/AppLog.h"
#include "app/FilePath.h"
#include "app/PdfLibrary.h"
#include "platform/wordproc/HiddenInstance.h"
#include "platform/wordproc/Word.h"

namespace {

// COLORREF keeps red in the low byte, so this is pure blue. It is the colour assumed for link text
// whose own colour is undefined.
constexpr std::uint32_t kBlue = 0xFF0000;  // COLORREF
constexpr std::uint32_t kWhite = 0xFFFFFF;
// Word reports this value for a range of mixed formatting. It fits in 24 bits, so it survives the
// mask in Rgb and can be compared with its results.
constexpr std::uint32_t kUndefined = wordproc::wdUndefined;

// A colour as a 24-bit COLORREF; Word's automatic colour reads as black.
std::uint32_t Rgb(int color) { return static_cast<std::uint32_t>(color) & 0xFFFFFF; }

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes of UTF-8 text can be where char is signed.
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// text into a record's string field: at most 999 bytes, cut before a UTF-8
// sequence that does not fit, and its terminating zero.
void CopyField(char (&field)[1000], const std::string& text) {
  // A text of 1200 bytes starts with n = 999; if byte 999 continues a sequence, n moves back to
  // that sequence's first byte. A text that fits has n equal to its size and skips the loop.
  size_t n = std::min(text.size(), sizeof field - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  // The record is reused from link to link, so without clearing, a shorter text would be followed
  // by the tail of the previous one.
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), n);
}

// The user pressed Cancel: the run ends as when a step fails.
struct CancelRun {};

}  // namespace

// One run: the word processor, the document and the working data of the
// marking.
struct CDocHyperlinksManager::Run {
  explicit Run(CDocHyperlinksManager& owner) : manager(owner) {}

  CDocHyperlinksManager& manager;
  std::shared_ptr<wordproc::Application> app;
  std::shared_ptr<wordproc::Document> doc;
  std::shared_ptr<wordproc::Bookmarks> marks;
  // Colours that a new marker may not take: those found in the document, the reserved ones and the
  // markers handed out so far.
  std::vector<std::uint32_t> usedColors;
  // Markers already painted on bookmark characters. FindTarget looks here to see whether a
  // character belongs to an earlier target.
  std::vector<std::uint32_t> targetMarkers;
  std::vector<std::shared_ptr<wordproc::Bookmark>> bookmarks;
  // Runs parallel to bookmarks: true once a link has claimed the bookmark with the same index.
  std::vector<bool> targetAssigned;
  // The document's own setting for hidden bookmarks, kept while ListBookmarks switches it on.
  bool showHidden = false;
  // The record under construction. MarkLink refills it for each link and appends copies to the
  // manager's links.
  DOC_HYPERLINK_INFO record{};
  std::minstd_rand random;

  // Throwing leaves nested loops in one step. CancelRun does not derive from std::exception, so
  // handlers for that type let it pass, while each catch-all on its way needs a rethrow in front.
  void CheckCancel() const {
    if (GetCancelFlag()) throw CancelRun{};
  }

  void AddUsed(std::uint32_t color) {
    if (std::find(usedColors.begin(), usedColors.end(), color) == usedColors.end()) usedColors.push_back(color);
  }

  // Draws until a colour is free and reserves it at once, so two calls in a run cannot return the
  // same one. Red 0x12, green 0x34 and blue 0x56 give 0x563412. The loop ends only while some
  // 24-bit colour is still unused.
  std::uint32_t MakeUniqueColor() {
    for (;;) {
      const std::uint32_t red = random() % 256, green = random() % 256, blue = random() % 256;
      const std::uint32_t color = red | green << 8 | blue << 16;
      if (std::find(usedColors.begin(), usedColors.end(), color) != usedColors.end()) continue;
      usedColors.push_back(color);
      return color;
    }
  }

  // Closes the document without saving and quits the word processor;
  // failures of either are only logged.
  void End(const char* closeLine) {
    WriteLogLine("%s", closeLine);
    try {
      // doc is null when opening failed; the word processor still has to be quit then. The
      // separate try blocks make sure that a failing Close does not prevent Quit.
      if (doc) doc->Close(false);
    } catch (const std::exception& e) {
      WriteLogLine("%s", e.what());
    }
    doc.reset();
    WriteLogLine("Quit MS WORD");
    try {
      if (app) app->Quit(false);
    } catch (const std::exception& e) {
      WriteLogLine("%s", e.what());
    }
    app.reset();
  }

  void ListBookmarks() {
    try {
      marks = doc->Bookmarks();
      showHidden = marks->ShowHidden();
      // Word leaves out hidden bookmarks, such as those it creates for tables of contents, unless
      // this is on; links to them would find no target.
      marks->SetShowHidden(true);
      const int n = std::min(marks->Count(), kMaxBookmarks);
      for (int i = 1; i <= n; ++i) bookmarks.push_back(marks->Item(i));
    } catch (...) {
      WriteLogLine("Error getting bookmarks");
    }
    // Sized after the try block, so it matches the list even when an error cut the listing short.
    targetAssigned.assign(bookmarks.size(), false);
  }

  // A failure here costs only the colours not yet read, and the run goes on. Cancelling is
  // rethrown, because the catch-all below would otherwise swallow it.
  void CollectShapeColors() {
    try {
      WriteLogLine("Get the inline shapes in the document");
      auto shapes = doc->InlineShapes();
      const int n = shapes->Count();
      WriteLogLine("Get colors from all the inline shapes (like wordart). Inline shapes count: %d", n);
      for (int i = 1; i <= n; ++i) {
        CheckCancel();
        AddUsed(Rgb(shapes->Item(i)->FillColor()));
      }
    } catch (const CancelRun&) {
      throw;
    } catch (...) {
      WriteLogLine("Error with the shapes");
    }
  }

  // Colours at the coarsest level that reports one: sentence, else its
  // words, else their characters.
  void CollectTextColors() {
    try {
      auto sentences = doc->Sentences();
      const int n = sentences->Count();
      WriteLogLine("Get colors from all the sentences. Sentences count: %d", n);
      for (int i = 1; i <= n; ++i) {
        CheckCancel();
        auto sentence = sentences->Item(i);
        const std::uint32_t color = Rgb(sentence->Font()->Color());
        AddUsed(color);
        // A defined colour holds for the whole sentence, so one query is enough. Only a mixed
        // sentence pays for the calls per word, and only a mixed word for those per character.
        if (color != kUndefined) continue;
        auto words = sentence->Words();
        const int wordCount = words->Count();
        WriteLogLine("Get colors from all the words in the sentence. Words count: %d", wordCount);
        for (int w = 1; w <= wordCount; ++w) {
          CheckCancel();
          auto word = words->Item(w);
          const std::uint32_t wordColor = Rgb(word->Font()->Color());
          AddUsed(wordColor);
          if (wordColor != kUndefined) continue;
          auto characters = word->Characters();
          const int charCount = characters->Count();
          for (int c = 1; c <= charCount; ++c) AddUsed(Rgb(characters->Item(c)->Font()->Color()));
        }
      }
    } catch (const CancelRun&) {
      throw;
    } catch (...) {
      WriteLogLine("Error with the sentences / words / chars");
    }
  }

  // The first record that is internal, still pending and matches; its
  // pending flag is cleared and its target colours copied into the record
  // under construction. False when there is none.
  template <typename Match>
  bool TakeOverTarget(Match match) {
    for (DOC_HYPERLINK_INFO& earlier : manager.links) {
      if (earlier.internal == 0 || earlier.pending != 1 || !match(earlier)) continue;
      // Clearing the flag keeps the same record from being taken over a second time. The search
      // runs in link order, so the earliest pending match gives way.
      earlier.pending = 0;
      record.targetOriginalColor = earlier.targetOriginalColor;
      record.targetMarkerColor = earlier.targetMarkerColor;
      return true;
    }
    return false;
  }

  // The bookmark search of one link; true when the record got target
  // colours.
  bool FindTarget() {
    bool targeted = false;
    for (size_t j = 0; j < bookmarks.size(); ++j) {
      if (!EqualsIgnoringCase(bookmarks[j]->Name(), record.subAddress)) continue;
      // Set even when the bookmark turns out to hold no characters; MarkLink then supplies a
      // target colour of its own.
      record.internal = 1;
      auto range = bookmarks[j]->Range();
      auto characters = range->Characters();
      const int n = characters->Count();
      // A later link to a claimed bookmark must not repaint it. If links 1 and 3 name the same
      // bookmark and link 1 painted 0x563412, link 3 copies that colour and the record of link 1
      // stops being pending.
      if (targetAssigned[j]) {
        // The bookmark was found ignoring case: so is the link that has its
        // target.
        if (n >= 1) targeted |= TakeOverTarget([&](const DOC_HYPERLINK_INFO& r) {
          return EqualsIgnoringCase(r.subAddress, record.subAddress);
        });
      } else {
        targetAssigned[j] = true;
        if (n >= 1) {
          // The bookmark's first character of a defined colour carries the
          // target's marker.
          std::uint32_t target = kBlue;
          std::shared_ptr<wordproc::Range> carrier;
          for (int c = 1; c <= n; ++c) {
            auto character = characters->Item(c);
            const std::uint32_t color = Rgb(character->Font()->Color());
            if (color == kUndefined) continue;
            target = color;
            carrier = character;
            break;
          }
          // Two bookmarks can begin at the same character. The second then reads the first one's
          // marker as the text colour, and painting again would destroy the marker that the
          // earlier record relies on.
          if (std::find(targetMarkers.begin(), targetMarkers.end(), target) == targetMarkers.end()) {
            record.targetOriginalColor = target;
            record.targetMarkerColor = MakeUniqueColor();
            targetMarkers.push_back(record.targetMarkerColor);
            if (carrier) carrier->Font()->SetColor(static_cast<int>(record.targetMarkerColor));
            targeted = true;
          } else {
            // That character already carries another target's marker.
            targeted |= TakeOverTarget([&](const DOC_HYPERLINK_INFO& r) { return r.targetMarkerColor == target; });
          }
        }
      }
      record.pending = 1;
    }
    if (marks) marks->SetShowHidden(showHidden);
    return targeted;
  }

  // Resolves the link's target first, then paints its text. Text of one colour gets one marker and
  // one record; mixed text gets a marker and a record per character, because a record has room for
  // a single original colour.
  void MarkLink(wordproc::Hyperlink& link) {
    record.originalColor = record.markerColor = kBlue;
    record.internal = 0;
    record.pending = 1;
    const std::string text = link.TextToDisplay();
    const std::string address = link.Address();
    const std::string subAddress = link.SubAddress();
    const std::string name = link.Name();
    // A web address keeps its fragment: the converter makes the link's URI
    // of this field alone.
    CopyField(record.text, text);
    CopyField(record.address, !address.empty() && !subAddress.empty() ? address + "#" + subAddress : address);
    // The field takes the link's name, and this is what FindTarget compares with the bookmark
    // names.
    CopyField(record.subAddress, name);
    bool targeted = false;
    // Bookmarks are searched only for a link without an address whose sub-address equals its name,
    // case aside.
    if (EqualsIgnoringCase(subAddress, name) && address.empty()) targeted = FindTarget();
    if (record.internal != 0 && !targeted) {
      // The converter registers a target for every internal record: a
      // colour that no text has keeps it from catching any.
      record.targetOriginalColor = 0;
      record.targetMarkerColor = MakeUniqueColor();
    }

    auto range = link.Range();
    auto characters = range->Characters();
    const int n = characters->Count();
    std::vector<std::uint32_t> colors;
    for (int c = 1; c <= n; ++c) colors.push_back(Rgb(characters->Item(c)->Font()->Color()));
    // Becomes the first defined colour. If there is none, first reaches the end, the comparison
    // loop does not run and the link counts as having one colour.
    std::uint32_t linkColor = kUndefined;
    size_t first = 0;
    for (; first < colors.size(); ++first)
      if (colors[first] != kUndefined) {
        linkColor = colors[first];
        break;
      }
    bool multiColored = false;
    // For an external link with text and the colours undefined, red, red, green, first is 1 and
    // the green at index 3 makes it multicoloured. Undefined characters do not count as a
    // difference.
    for (size_t c = first + 1; c < colors.size(); ++c) {
      if (colors[c] == linkColor || colors[c] == kUndefined) continue;
      if (record.internal != 0 && c + 2 == colors.size()) continue;  // the second-to-last character
      if (text.empty() && colors[c] == 0) continue;
      multiColored = true;
      break;
    }

    // Replaces an undefined colour by black for a link without display text and by blue for
    // others, so that no record keeps the undefined value as its original colour.
    auto restoreUndefined = [&](std::uint32_t color) { return color != kUndefined ? color : text.empty() ? 0 : kBlue; };
    if (!multiColored) {
      auto font = range->Font();
      // Must be read before SetColor below overwrites it. Without display text the font of the
      // whole range is asked, which may answer undefined; restoreUndefined settles that
      // afterwards.
      record.originalColor = !text.empty() ? linkColor : Rgb(font->Color());
      record.markerColor = MakeUniqueColor();
      font->SetColor(static_cast<int>(record.markerColor));
      record.originalColor = restoreUndefined(record.originalColor);
      // An automatic underline follows the text colour and would turn into the marker's, so the
      // original colour is set on it explicitly.
      font->SetUnderlineColor(static_cast<int>(record.originalColor));
      manager.links.push_back(record);
      return;
    }
    // Five characters of mixed colours add five records that differ in their colours alone, so the
    // list can be longer than the number of links.
    for (int c = 1; c <= n; ++c) {
      auto font = characters->Item(c)->Font();
      record.originalColor = Rgb(font->Color());
      record.markerColor = MakeUniqueColor();
      font->SetColor(static_cast<int>(record.markerColor));
      record.originalColor = restoreUndefined(record.originalColor);
      font->SetUnderlineColor(static_cast<int>(record.originalColor));
      manager.links.push_back(record);
    }
  }

  // Steps 3 and on of a run; the path of the marked copy, or empty.
  std::string Mark(const std::string& docPath, const std::string& copyBase) {
    try {
      app->SetVisible(false);
      auto documents = app->Documents();
      WriteLogLine("Open MS WORD");
      // Opened read-only because the markers are meant for the copy alone: they exist in the open
      // document until SaveAs writes them under another name.
      doc = documents->Open(docPath, {.confirmConversions = false, .readOnly = true, .addToRecentFiles = false,
                                      .revert = false});
    } catch (...) {
      End(("Close DOC file: " + docPath).c_str());
      return {};
    }
    std::shared_ptr<wordproc::Hyperlinks> hyperlinks;
    try {
      WriteLogLine("Get all the hyperlinks to check if there are any");
      hyperlinks = doc->Hyperlinks();
      manager.count = hyperlinks->Count();
    } catch (...) {
      End("Close DOC file");
      return {};
    }
    ListBookmarks();
    if (manager.count < 1) {
      WriteLogLine("No hyperlinks in this DOC");
      End("Close DOC file");
      return {};
    }
    try {
      // Blue, white and the undefined value are reserved from the start, whatever the document
      // contains. A marker equal to the undefined value would be mistaken for mixed text.
      usedColors = {kBlue, kWhite, kUndefined};
      CollectShapeColors();
      CollectTextColors();
      // No marker is ever a grey.
      for (std::uint32_t i = 0; i < 256; ++i) usedColors.push_back(i * 0x010101);
      // Has to precede the first MakeUniqueColor call, which happens in MarkLink.
      random.seed(static_cast<std::uint32_t>(std::time(nullptr)));

      WriteLogLine("Start changing hyperlinks' text color and get all the info needed. Hyperlinks' count: %d",
                   manager.count);
      try {
        for (int i = 1; i <= manager.count; ++i) {
          CheckCancel();
          auto link = hyperlinks->Item(i);
          MarkLink(*link);
        }
      } catch (const CancelRun&) {
        // Passes a cancel on to the outer handler, so that it is not logged as a colouring error.
        throw;
      } catch (...) {
        WriteLogLine("Error with changing hyperlinks color");
        End("Close DOC file");
        return {};
      }
    } catch (const CancelRun&) {
      End("Close DOC file");
      return {};
    }
    const std::string copy = copyBase + ".doc";
    try {
      WriteLogLine("Save file in temp folder");
      // Must come before End, which closes the document without saving and would drop the markers.
      doc->SaveAs(copy, wordproc::wdFormatDocument, {});
    } catch (...) {
      WriteLogLine("Error saving the temp DOC file");
      End("Close DOC file");
      return {};
    }
    End("Close DOC file");
    return copy;
  }
};

CDocHyperlinksManager::CDocHyperlinksManager() : CDocHyperlinksManager(wordproc::CreateHiddenApplication) {}

CDocHyperlinksManager::CDocHyperlinksManager(WordFactory createWord) : createWord_(std::move(createWord)) {}

CDocHyperlinksManager::~CDocHyperlinksManager() = default;

void CDocHyperlinksManager::GetHyperlinksFromDoc(std::string& outPath, const std::string& docPath) {
  WriteLogLine("CDocHyperlinksManager::GetHyperlinksFromDoc with file: %s", docPath.c_str());
  // The count and the path are reset before anything can fail, so an early return leaves zero
  // links and an empty path.
  count = 0;
  outPath.clear();
  const std::string copyBase = MakeUniqueFileName(GetTempFolder());
  WriteLogLine("CreateDispatch Word.Application");
  Run run(*this);
  try {
    run.app = createWord_();
  } catch (const std::exception& e) {
    WriteLogLine("%s", e.what());
    return;
  }
  // The factory may report failure by returning null as well as by throwing.
  if (!run.app) return;
  outPath = run.Mark(docPath, copyBase);
}

const std::vector<DOC_HYPERLINK_INFO>& CDocHyperlinksManager::GetHyperlinksInfo() {
  WriteLogLine("CDocHyperlinksManager::GetHyperlinksInfo");
  return links;
}

// Only the file name of the copy matters; its folder is dropped and the result lies in the
// temporary folder.
std::string LinksFilePath(const std::string& markedCopy) {
  const std::string name = std::filesystem::path(markedCopy).filename().string();
  return GetTempFolder() + "/Microsoft Word - " + RenameExtension(".tmp", name);
}

// An empty factory selects the hidden Word instance.
MarkedCopy MarkHyperlinksForPrinting(const std::string& docPath, const CDocHyperlinksManager::WordFactory& createWord) {
  CDocHyperlinksManager manager(createWord ? createWord
                                           : CDocHyperlinksManager::WordFactory(wordproc::CreateHiddenApplication));
  MarkedCopy marked;
  manager.GetHyperlinksFromDoc(marked.path, docPath);
  marked.links = manager.GetHyperlinksInfo();
  // A run that failed midway may have left records without a copy. They are useless alone, so the
  // caller gets both parts or an empty result.
  if (marked.path.empty() || marked.links.empty()) return {};
  return marked;
}
