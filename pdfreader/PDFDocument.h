// One PDF file being converted: the open library document, its information
// strings, the conversion options, the progress and password callbacks, the
// output writers and the per-page model that the page reader fills.
//
// A document is used by the one thread that created it; nothing here is
// locked. The callbacks run on that thread and may block it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pagemodel/PDFImageData.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pdfreader/ContentWalk.h"
#include "pdfreader/PDFColorTransformCollection.h"
#include "platform/pdfl/Document.h"
#include "platform/pdfl/Error.h"
#include "platform/pdfl/Fixed.h"
#include "platform/pdfl/Font.h"
#include "pdfreader/PDFFontCollection.h"
#include "writers/DocWriter.h"

namespace pdfl {
class Stream;
class TextElement;
}
class PDFObject;
class PDFObjectDomain;
class PDFShape;
class PDFImage;
class PDFTextRun;
class PDFFont;
class PDFGraphicState;
class PDFClipContainer;
struct IntPoint;
struct IntRect;

// Progress report: the user pointer, pages done, pages in all and an OCR
// flag. False cancels the conversion.
using PDFProgressCallback = bool (*)(void* user, int32_t done, int32_t total, int32_t ocr);

// Password request: fills password (in and out) and returns true, or returns
// false when the user cancels. path is the PDF's UTF-8 path. A password of
// "ERROR" on entry means the last attempt was refused: the callee tells the
// user that the file cannot be opened; its result is ignored.
using PDFPasswordCallback = bool (*)(std::string& password, const std::string& path, void* user);

class PDFDocument {
 public:
  // Prompts for a password before the document gives up.
  static constexpr int kMaxPasswordPrompts = 3;
  // The password handed to the callback after the last refused prompt.
  static constexpr std::string_view kPasswordError = "ERROR";

  PDFDocument();
  virtual ~PDFDocument();
  PDFDocument(const PDFDocument&) = delete;
  PDFDocument& operator=(const PDFDocument&) = delete;

  // The OCR plug-in's data folder and console library path. The base
  // document has no OCR: false.
  virtual bool GetOCRPaths(std::u16string& dataFolder, std::u16string& libraryPath);

  // Opens the PDF at path (UTF-8), asking for passwords through
  // passwordCallback when it is encrypted. ownerWindow is kept for dialogs
  // (opaque here). False when it cannot be opened: the document is then
  // closed, inputPath empty, and openError() says why.
  bool Open(const std::string& path, void* ownerWindow = nullptr);
  // Closes the library document and resets everything Open and the page
  // reading set. Never fails.
  void Close();
  void ResetCounters();
  // Calls progressCallback, unless none is set or the OCR plug-in is
  // rendering (ocrDepth > 0): then true.
  bool ReportProgress(int32_t done, int32_t total, int32_t ocr);

  // Converts the open PDF into one output document at outputPath (UTF-8)
  // through writer. The writer writes into a temporary file beside the
  // output, which is moved into place once complete, so a failure never
  // leaves a half-written output. True when the output was written; false
  // when no document is open, it has no page, the writer cannot be opened,
  // the output cannot be put in place, or the user cancelled (a cancel still
  // leaves a complete document of the pages written so far).
  bool Convert(const std::string& outputPath, MSWordWriter& writer);
  // Whether the document looks scanned (OCR after conversion), given its
  // page count.
  bool IsScannedDocument(int32_t pages) const;

  // Reads page pageIndex (0-based) into the page model: geometry, content,
  // then the layout passes. The size outputs (twips) receive 11520 x 15840
  // at once and the page's size once its box is read. The margin steps run
  // only when both margin arrays (left, top, right, bottom in twips) are
  // given; they fill pageMargins. False when the page cannot be read (no
  // document, index out of range, a library error, no content).
  bool ReadPage(int32_t pageIndex, int32_t* pageWidth = nullptr, int32_t* pageHeight = nullptr,
                const int32_t* defaultMargins = nullptr, int32_t* pageMargins = nullptr);

  // ---- Text reading (PDFDocumentText.cpp) ----

  // Appends one text run per character of the element to domain, the
  // characters of one showing operation chained in order. matrix maps the
  // element's space to page space; the factors multiply the runs'
  // opacities. With clipText the element is text used as a clip path:
  // render mode 0, black, no graphic state. Nothing unless readText is set
  // and a domain is given; unreadable characters are dropped.
  void ReadTextElement(PDFObjectDomain* domain, const pdfl::TextElement& element, const pdfl::ASFixedMatrix& matrix,
                       pdfl::ASFixed fillFactor, pdfl::ASFixed strokeFactor, PDFClipContainer* clip, bool mayCover,
                       bool clipText);
  // The run of character charIndex of showing operation runIndex, in page
  // space; null when the character is not drawn or cannot be read.
  std::unique_ptr<PDFTextRun> ReadTextCharacter(const pdfl::TextElement& element, int32_t runIndex,
                                                int32_t charIndex, const pdfl::ASFixedMatrix& matrix, PDFFont* font,
                                                const PDFGraphicState& state, pdfl::ASFixed fillFactor,
                                                pdfl::ASFixed strokeFactor, PDFClipContainer* clip, bool mayCover,
                                                bool clipText);

  // ---- Emission to the writer (PDFDocumentEmit.cpp) ----

  // Writes a finished domain: as a text box, as a flow area or (both
  // false) only its shapes, images, tables and nested domains; area is the
  // text area (twips). Nothing when any pointer is null.
  void EmitDomain(MSWordWriter* writer, PDFObjectDomain* domain, bool asTextBox, bool asFlowArea,
                  const IntRect* area);
  // An object anchored in a text run: shapes and images are drawn, a
  // domain gets its text-box shape made (its content follows later).
  void EmitObject(PDFObject* object, MSWordWriter* writer);
  void EmitShape(MSWordWriter* writer, PDFShape* shape);
  void EmitImage(PDFImage* image, MSWordWriter* writer);
  // The writer's line and fill style for a shape, image or text run;
  // scale multiplies the line width.
  void SetWriterStyles(MSWordWriter* writer, double lineScale, PDFObject* object);
  // A translucent closed quadrilateral (twips) in color.
  void EmitHighlight(MSWordWriter* writer, const IntPoint points[4], COLORREF color);
  // The debug outlines the debug options ask for, over domain's children.
  void DrawDebugOverlay(MSWordWriter* writer, PDFObjectDomain* domain);

  bool IsOpen() const { return pdDoc != nullptr; }
  // Why the last Open failed; empty after a successful one.
  const std::optional<pdfl::Error>& openError() const { return openError_; }

  // ---- members ----

  std::string inputPath;  // UTF-8 path of the open PDF; empty when closed
  double scale = 1.0;     // scale applied to the current page

  // Output writers (one embedded instance each): rtfWriter, htmlWriter,
  // docWriter, excelWriter are added here with the writers.
  DocWriter docWriter;

  PDFFontCollection fonts;  // fonts of the document, keyed by their Cos object

  std::unique_ptr<pdfl::Document> pdDoc;  // null when closed
  int32_t pageCount = -1;                 // -1 when closed

  // The clip containers of the current page. Declared before pageDomain so
  // that it outlives the page objects that count references to its clips.
  PDFObjectDomain clipDomain;
  // The current page: every page object read from it.
  PDFObjectDomain pageDomain;
  // Decoded images of the current page, shared by the PDFImage objects that
  // show them (each counts its reference).
  std::vector<std::unique_ptr<PDF_IMAGE_DATA>> images;

  // Document information: Windows-1252 bytes (PDFDocEncoding values are
  // kept as they are; UTF-16 values are converted, a character that has no
  // Windows-1252 form becoming '?'). Empty when absent.
  std::optional<std::string> title, author, subject, keywords, creator, producer, creationDate, modDate;

  pdfl::ASFixedMatrix docMatrix;   // transformed page space -> top-left, y-down page space
  pdfl::ASFixedMatrix pageMatrix;  // the page's content matrix
  int32_t renderDpi = 300;         // resolution of page images for the OCR plug-in
  bool smoothRendering = true;     // text, line-art and image smoothing when rasterising
  std::string fileStem;            // file name of inputPath without folder and last extension

  PDFProgressCallback progressCallback = nullptr;
  void* progressUser = nullptr;
  PDFPasswordCallback passwordCallback = nullptr;
  void* passwordUser = nullptr;

  // Options (defaults as constructed).
  bool debugRunBoxes = false;
  bool debugGlyphBoxes = false;
  bool debugBlocks = false;
  bool useMediaBox = false;
  bool debugClipPaths = false;
  bool debugPageArea = false;
  bool debugTextBoxes = false;
  bool readImages = true;
  bool readPaths = true;
  bool readText = true;
  bool readShadings = true;
  bool mergeImages = true;
  bool chainShapes = true;
  bool extraCleanup = false;
  bool autoRotate = true;
  int32_t layoutMode = 0;
  int32_t outputType = 7;
  bool keepImageCache = false;
  bool allowRasterise = true;
  bool useCropOverride = false;
  pdfl::ASFixedRect cropOverride;
  bool clipImages = true;
  int32_t ocrMode = 0;
  bool rasterForRasterOutput = false;

  // Embedded font programs `fontFiles` are added here with the font code.

  int32_t nextImageSerial = 0;  // serial of the next decoded image; never reset
  pdfl::ASFixedRect pageBox;    // current page box after page and rotation matrices
  void* ownerWindow = nullptr;  // owner of dialogs (opaque); from Open
  int32_t nextRunId = 0;        // creation number of the next text run of the page
  ContentWalkCounters walkCounters;  // what the content walk of the last page read saw
  int32_t readPasses = 0;       // reading passes of the last page read (2 when auto-rotated)
  bool outputComplete = true;   // the writer's IsOutputComplete after the last page
  int32_t scannedPages = 0;
  int32_t markedScannedPages = 0;
  int32_t emptyPages = 0;
  int32_t ocrDepth = 0;         // > 0 while the OCR plug-in renders a page
  bool continuousFlow = false;  // all pages into one (output type 5 only)
  int32_t flowOffset = 0;       // twips offset of the current page in the flow
  int32_t blockCount = 0;       // child domains (text blocks) over the pages of a conversion

  // Colour transforms to sRGB made while converting; cleared when the
  // document is closed.
  PDFColorTransformCollection colorTransforms;

 private:
  // Called by the library while opening an encrypted file.
  bool Authorize(pdfl::Document& doc);
  void ReadInformation();

  std::optional<pdfl::Error> openError_;
  // The library font that last translated a code its PDFFont could not map
  // (text reading), kept for the next character of the same font.
  pdfl::CosObj xlateFontDict_;
  std::unique_ptr<pdfl::Font> xlateFont_;
};

// Reads a stream to its end in 4096-byte pieces, copying the first
// buffer.size() bytes into buffer (an empty buffer copies nothing), closes
// the stream and returns the number of bytes it held (at most INT32_MAX:
// reading stops there). A null stream gives 0. Callers read once without a
// buffer to learn the size, then again into a buffer of that size.
int32_t ReadStreamFully(pdfl::Stream* stream, std::span<uint8_t> buffer = {});

// Information-string conversion: a value that begins with FE FF is UTF-16
// big-endian and becomes Windows-1252 ('?' for characters it lacks); any
// other value is returned unchanged.
std::string InfoValueToAnsi(const std::string& raw);

// The file name of path without folder ('/' or '\\') and without its last
// extension.
std::string FileStemOf(std::string_view path);
