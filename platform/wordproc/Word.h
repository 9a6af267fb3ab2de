// The word processor's object model as the application drives it: Word's
// automation vocabulary (Application, Documents, Document, Selection, Font,
// ParagraphFormat, Range, Hyperlinks, Bookmarks, AddIns, PrintOut, SaveAs
// with its FileFormat numbers, ActivePrinter) over backends of this folder:
//
// - the hosted document (LibreOfficeHost.h): LibreOfficeKit in this process;
// - a separate hidden instance (HiddenInstance.h): a headless LibreOffice
//   process driven through UNO, for the Parts that open a second, invisible
//   Word;
// - the test double (FakeWord.h), in memory.
//
// Objects are handed out as shared pointers, the way automation hands out
// counted references: a Font stays usable as long as someone holds it, and
// every call on an object whose document was closed raises AutomationError.
//
// Errors: every failure of the word processor (a file it cannot load or
// write, an office that cannot start, a member this backend does not offer)
// is raised as AutomationError, the stand-in for the automation exceptions;
// no exception of a backing library leaves this folder. Objects are not
// thread-safe: one thread (the user-interface thread) drives them.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace wordproc {

// An automation call failed. what() is the error text the Parts show or log.
class AutomationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of the error raised when no word processor is installed; the
// application tells that case apart by it, as it does COM's "Class not
// registered".
inline constexpr const char* kNotInstalledError = "Class not registered";

// Document.SaveAs FileFormat numbers (WdSaveFormat).
enum WdSaveFormat : int {
  wdFormatDocument = 0,  // Word 97-2003 .doc
  wdFormatText = 2,
  wdFormatRTF = 6,
  wdFormatPDF = 17,
};

// ParagraphFormat.Alignment.
enum WdParagraphAlignment : int {
  wdAlignParagraphLeft = 0,
  wdAlignParagraphCenter = 1,
  wdAlignParagraphRight = 2,
  wdAlignParagraphJustify = 3,
};

// What Font and ParagraphFormat report for a selection whose parts differ.
inline constexpr int wdUndefined = 9999999;

// Colours are COLORREF values, 0x00BBGGRR; wdColorAutomatic is the automatic
// colour.
inline constexpr int wdColorAutomatic = -16777216;

class Application;
class Document;
class Range;

class Font {
 public:
  virtual ~Font() = default;
  // Bold, Italic and Underline: 0 off, non-zero on, wdUndefined mixed.
  virtual int Bold() = 0;
  virtual int Italic() = 0;
  virtual int Underline() = 0;
  virtual float Size() = 0;
  virtual void SetSize(float points) = 0;
  virtual std::string Name() = 0;
  virtual void SetName(const std::string& name) = 0;
  virtual int Color() = 0;
  virtual void SetColor(int colorref) = 0;
  virtual void SetUnderlineColor(int colorref) = 0;
};

class ParagraphFormat {
 public:
  virtual ~ParagraphFormat() = default;
  // A WdParagraphAlignment, or wdUndefined.
  virtual int Alignment() = 0;
};

class Selection {
 public:
  virtual ~Selection() = default;
  virtual std::shared_ptr<wordproc::Font> Font() = 0;
  virtual std::shared_ptr<wordproc::ParagraphFormat> ParagraphFormat() = 0;
  // Types text (UTF-8) in place of the selection, as the keyboard would.
  virtual void TypeText(const std::string& text) = 0;
};

// A collection of ranges (Sentences, Words, Characters): items count from 1.
class Ranges {
 public:
  virtual ~Ranges() = default;
  virtual int Count() = 0;
  virtual std::shared_ptr<wordproc::Range> Item(int index) = 0;
};

class Range {
 public:
  virtual ~Range() = default;
  virtual std::string Text() = 0;
  virtual std::shared_ptr<wordproc::Font> Font() = 0;
  virtual std::shared_ptr<Ranges> Words() = 0;
  virtual std::shared_ptr<Ranges> Characters() = 0;
};

class Hyperlink {
 public:
  virtual ~Hyperlink() = default;
  virtual std::string TextToDisplay() = 0;
  virtual std::string Address() = 0;
  virtual std::string SubAddress() = 0;
  virtual std::string Name() = 0;
  virtual std::shared_ptr<wordproc::Range> Range() = 0;
};

class Hyperlinks {
 public:
  virtual ~Hyperlinks() = default;
  virtual int Count() = 0;
  virtual std::shared_ptr<Hyperlink> Item(int index) = 0;
};

class Bookmark {
 public:
  virtual ~Bookmark() = default;
  virtual std::string Name() = 0;
  virtual std::shared_ptr<wordproc::Range> Range() = 0;
};

// A shape that stands in the text like a character (WordArt, a picture).
class InlineShape {
 public:
  virtual ~InlineShape() = default;
  // The colour of its fill (Fill.ForeColor.RGB), a COLORREF.
  virtual int FillColor() = 0;
};

class InlineShapes {
 public:
  virtual ~InlineShapes() = default;
  virtual int Count() = 0;
  virtual std::shared_ptr<InlineShape> Item(int index) = 0;
};

class Bookmarks {
 public:
  virtual ~Bookmarks() = default;
  virtual bool ShowHidden() = 0;
  virtual void SetShowHidden(bool show) = 0;
  virtual int Count() = 0;
  virtual std::shared_ptr<Bookmark> Item(int index) = 0;
};

// Word's add-in list, which the macro template joins.
class AddIns {
 public:
  virtual ~AddIns() = default;
  // Loads a macro template. Raises AutomationError when it cannot be read.
  virtual void Add(const std::string& path, bool install) = 0;
  // Unloads every add-in; removeFromList false keeps them in the list.
  virtual void Unload(bool removeFromList) = 0;
};

// Document.ActiveWindow, reduced to its zoom chain
// (ActiveWindow.ActivePane.View.Zoom.Percentage).
class Window {
 public:
  virtual ~Window() = default;
  virtual int ZoomPercentage() = 0;
  virtual void SetZoomPercentage(int percent) = 0;
};

// Options of Documents.Open that the Parts pass.
struct OpenOptions {
  bool confirmConversions = false;
  bool readOnly = false;
  bool addToRecentFiles = false;
  bool revert = false;
};

class Document {
 public:
  virtual ~Document() = default;
  virtual std::shared_ptr<wordproc::Application> Application() = 0;
  // The file the document was loaded from or last saved to ("" for new).
  virtual std::string FullName() = 0;
  // False once the document changed since it was loaded or saved.
  virtual bool Saved() = 0;
  virtual void SetSaved(bool saved) = 0;
  virtual std::shared_ptr<Window> ActiveWindow() = 0;
  // Saves the document in a FileFormat (a WdSaveFormat). filterOptions are
  // the word processor's own options for that format (for wdFormatPDF the
  // PDF export options as a JSON object of typed values, e.g.
  // {"EncryptFile":{"type":"boolean","value":"true"}}); empty for none.
  // The file is written beside the target and renamed over it, so a failed
  // save leaves an existing file as it was. The document keeps its own name.
  virtual void SaveAs(const std::string& path, int fileFormat, const std::string& filterOptions = {}) = 0;
  // Prints the whole document to the application's ActivePrinter and returns
  // once the printer has it.
  virtual void PrintOut() = 0;
  virtual void Close(bool saveChanges) = 0;
  virtual std::shared_ptr<wordproc::Hyperlinks> Hyperlinks() = 0;
  virtual std::shared_ptr<wordproc::Bookmarks> Bookmarks() = 0;
  virtual std::shared_ptr<Ranges> Sentences() = 0;
  virtual std::shared_ptr<wordproc::InlineShapes> InlineShapes() = 0;
};

class Documents {
 public:
  virtual ~Documents() = default;
  virtual int Count() = 0;
  // Raises AutomationError when the file is missing or cannot be loaded.
  virtual std::shared_ptr<Document> Open(const std::string& path, const OpenOptions& options = {}) = 0;
};

class Application {
 public:
  virtual ~Application() = default;
  virtual std::shared_ptr<wordproc::Selection> Selection() = 0;
  virtual std::shared_ptr<wordproc::Documents> Documents() = 0;
  virtual std::shared_ptr<wordproc::AddIns> AddIns() = 0;
  // The word processor's version, e.g. "7.4" (never Word's "12.0").
  virtual std::string Version() = 0;
  virtual bool Visible() = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual std::string ActivePrinter() = 0;
  virtual void SetActivePrinter(const std::string& printer) = 0;
  // Prints the active document (Application.PrintOut).
  virtual void PrintOut() = 0;
  // Runs a macro of a loaded macro template by name. Raises AutomationError
  // for an unknown macro or one that failed.
  virtual void Run(const std::string& macro) = 0;
  // Ends this instance; its documents are closed without saving when
  // saveChanges is false.
  virtual void Quit(bool saveChanges) = 0;
};

// The document-host control of the view: it shows one document at a time and
// opens, creates, saves and closes it. Creating a host starts nothing; the
// word processor starts at the first call that needs it (and a failure to
// start is raised there).
class Host {
 public:
  virtual ~Host() = default;
  // The document shown; raises AutomationError when none is.
  virtual std::shared_ptr<Document> ActiveDocument() = 0;
  // Replaces the shown document (without asking) by a new, empty one.
  virtual void CreateNew() = 0;
  // Replaces the shown document (without asking) by the file at path.
  virtual void Open(const std::string& path) = 0;
  // Saves the shown document as a Word 97-2003 .doc at path; without
  // overwrite an existing file is an error. The document takes that name.
  virtual void Save(const std::string& path, bool overwrite) = 0;
  // Closes the shown document without saving; nothing happens without one.
  virtual void Close() = 0;
};

}  // namespace wordproc
