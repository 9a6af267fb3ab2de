// The in-process test double of the word processor: a host and its objects
// that keep everything in memory, write small stand-in files, record every
// call and fail on request. For unit tests of the code that drives Word.
//
// Files: Open reads the file (a .doc must look like one, as in the real
// host); Host::Save and SaveAs(wdFormatDocument) write the bytes the
// document was opened with (new documents: a compound-file signature and its
// text); SaveAs(wdFormatPDF) writes a valid PDF of one empty page.
// Macros: a loaded template makes every macro name runnable; the names of
// the ribbon's toggles and alignments change the font and paragraph state,
// the other names only make the document unsaved (unless IsNonModifying).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/wordproc/Word.h"

namespace wordproc {

// What the fake remembers and how it behaves; shared by all its objects.
struct FakeWordState {
  // Every call, in order: "Open /a.doc", "Run Bold", "SaveAs /b.pdf 17", ...
  std::vector<std::string> calls;
  // Member name ("Open", "Save", "SaveAs", "CreateNew", "AddIns.Add",
  // "Run", "PrintOut", "Close") -> error text raised at its next calls.
  std::map<std::string, std::string> failures;
  std::string version = "7.4";
  std::string activePrinter = "Default Printer";
  // SaveAs(wdFormatPDF) writes this instead of a PDF of one empty page when
  // set (to test the "%PDF" check).
  std::string pdfBytes;
  // When set, SaveAs(wdFormatPDF) writes half of its file and then raises
  // this text, as an office that fails in the middle of a save.
  std::string saveAsBreaksOff;

  // The state of the shown document.
  bool documentOpen = false;
  std::string fullName;
  std::string content;  // the bytes Save writes
  bool saved = true;
  std::string fontName = "Liberation Serif";
  float fontSize = 12;
  int bold = 0, italic = 0, underline = 0;
  int color = wdColorAutomatic;
  int alignment = wdAlignParagraphLeft;
  int zoom = 100;
  std::vector<std::string> addIns;
  std::vector<std::string> macrosRun;

  // True when the call was recorded (a prefix match: "Run" finds "Run Bold").
  bool Called(const std::string& prefix) const;
};

class FakeHost : public Host {
 public:
  FakeHost();
  explicit FakeHost(std::shared_ptr<FakeWordState> state);

  std::shared_ptr<Document> ActiveDocument() override;
  void CreateNew() override;
  void Open(const std::string& path) override;
  void Save(const std::string& path, bool overwrite) override;
  void Close() override;

  FakeWordState& state() { return *state_; }
  std::shared_ptr<FakeWordState> shared_state() { return state_; }

 private:
  std::shared_ptr<FakeWordState> state_;
  std::shared_ptr<Application> app_;
  std::shared_ptr<Document> doc_;
};

}  // namespace wordproc
