// One PDF file being converted: the open library document, its information
// strings, the conversion options, the progress and password callbacks, the
// output writers and the per-page model that the page reader fills.
//
// A document is used by the one thread that created it; nothing here is
// locked. The callbacks run on that thread and may block it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pagemodel/PDFImageData.h"
#include "pdfreader/ImageEncoding.h"
#include "platform/image/Image.h"
#include "platform/win/Unicode.h"
#include "pdfreader/ImageReadCounters.h"
#include "pdfreader/OcrParams.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pdfreader/ContentWalk.h"
#include "pdfreader/PDFColorTransformCollection.h"
#include "platform/pdfl/Document.h"
#include "platform/pdfl/Error.h"
#include "platform/pdfl/Fixed.h"
#include "platform/pdfl/Font.h"
#include "pdfreader/PDFFontCollection.h"
#include "pdfreader/PDFFontPrograms.h"
#include "writers/DocWriter.h"
#include "writers/ExcelWriter.h"
#include "writers/HTMLWriter.h"
#include "writers/RTFWriter.h"

namespace pdfl {
class Page;
class Stream;
class TextElement;
class ImageElement;
class ShadingElement;
}
class ContentWalk;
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

// What the path reader did with the path elements of a page.
struct PathReadCounters {
  int32_t shapes = 0;        // shapes appended to the page domain (split pieces each)
  int32_t invisible = 0;     // paths that paint nothing (n)
  int32_t noShape = 0;       // paths that gave no shape (empty, or white in a Darken form)
  int32_t darkenWhite = 0;   // of those, white paths in a Darken form
  int32_t split = 0;         // long stroked polylines cut into pieces
};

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
  // The two halves of ReadPage: the reading (geometry, content walk,
  // annotations, auto-rotation; false as ReadPage) with the rotation it
  // chose, and the layout pass sequence over what was read. A cancelled
  // layout (cancelFlag) stops between two passes and leaves the page
  // unfinished; the caller then writes it no more.
  bool ReadPageContent(int32_t pageIndex, int32_t* pageWidth, int32_t* pageHeight, pdfl::ASFixedMatrix* rotation);
  void LayOutPage(int32_t pageIndex, const pdfl::ASFixedMatrix& rotation, const int32_t* defaultMargins,
                  int32_t* pageMargins);

  // ---- Pages laid out on worker threads (PDFDocumentPipeline.cpp) ----

  // A document that lays out and writes pages read by this one: the same
  // options, no page yet, and the file opened once more (with the password
  // that opened this one) when it first rasterises a page. Null without an
  // open document. Its pages' text runs point to this document's fonts, so
  // it must go before this document closes.
  std::unique_ptr<PDFDocument> MakeLayoutTwin() const;
  // Moves the page just read (page and clip domains, images, geometry and
  // page counters) into twin, which must hold no page of its own that is
  // still needed; this document is left with an empty page.
  void HandPageTo(PDFDocument& twin);
  // Lets go of the page held (its objects, clips and images) once it is
  // written, so that an idle twin holds no memory.
  void ReleasePage();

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

  // ---- Path reading (PDFDocumentPaths.cpp) ----

  // Appends the shape of a painted path element to the page domain (a long
  // stroked polyline in pieces). False, with nothing added, unless readPaths
  // is set; also for a path that paints nothing (n) or yields no shape.
  bool ReadPathElement(const pdfl::PathElement& element, const pdfl::ASFixedMatrix& matrix,
                       const PDFGraphicState* state, pdfl::ASFixed fillFactor, pdfl::ASFixed strokeFactor,
                       PDFClipContainer* clip, bool mayCover, int32_t blendMode);
  // The shape of a path element in page space: paint operation, colours,
  // graphic state, opacities, matrix, segments and path signature. With
  // clipOrGlyph the shape stands for a clip path or a glyph outline: fill
  // colour 0x0000C0 at a quarter opacity, and a clipping path's paint
  // operation is its clipping rule. Null for an empty path, one that yields
  // no segment, or a white path inside a Darken form (blendMode 5).
  std::unique_ptr<PDFShape> PathToShape(const pdfl::ASFixedMatrix& matrix, const pdfl::PathElement& element,
                                        const PDFGraphicState* state, pdfl::ASFixed fillFactor,
                                        pdfl::ASFixed strokeFactor, bool clipOrGlyph, int32_t blendMode);
  // Cuts a shape in twips to the clip paths of container and lets go of its
  // clip. A filled and stroked shape becomes a fill plus a new fill shape for
  // its stroke (appended to the page domain); a shape cut away entirely is
  // removed. True when the geometry changed; false, leaving the geometry as
  // it was, when a conversion fails or the container holds a text clip.
  bool ClipShapeToContainer(PDFShape* shape, PDFClipContainer* container);

  // ---- Annotations, form fields and links (PDFDocumentAnnotations.cpp) ----

  // Registers the fonts of the interactive form ("DR") and of the page under
  // their resource names; true when the document has an interactive form.
  bool ReadAcroForm(const pdfl::Page& page);
  // The fonts of a dictionary's "Resources" (or "DR") under their names.
  void LoadResourceFonts(const pdfl::CosObj& dict);
  // Draws every visible annotation's normal appearance through walk, adds
  // a link area for every link with a target, and makes the fillable form
  // fields into text boxes.
  void ReadAnnotations(const pdfl::Page& page, ContentWalk& walk, const pdfl::ASFixedMatrix& pageMatrix,
                       const pdfl::ASFixedMatrix& documentMatrix, int32_t pageWidth, int32_t pageHeight);
  // A link annotation's target: its URI, or "bkm://bkmpage%d" for a page
  // of this document; null when it has none.
  std::unique_ptr<char[]> GetLinkTarget(const pdfl::CosObj& annot) const;
  // The destination array of a named destination (catalog "Dests", then
  // the "Dests" name tree); null when there is none.
  pdfl::CosObj LookupNamedDest(const pdfl::CosObj& name) const;
  // "bkm://bkmpage%d" for the page a destination array starts with.
  std::unique_ptr<char[]> MakePageLink(const pdfl::CosObj& destination) const;
  // Text boxes for a form field: the appearance's text runs first..end-1
  // wrapped in one box, or empty boxes (one per comb cell) holding a run
  // in the field's default font, size and colour.
  void FieldToTextBoxes(const pdfl::ASFixedMatrix& pageMatrix, const pdfl::ASFixedMatrix& documentMatrix,
                        int32_t pageWidth, int32_t pageHeight, int32_t first, int32_t end, const pdfl::CosObj& annot);
  // Parses a default appearance string (modified in place) into its font
  // resource name (at least 128 bytes), size and colour; false for any
  // other shape than "/Name size Tf" with one g, rg or k colour.
  bool ParseDefaultAppearance(char* text, int32_t length, char* fontName, pdfl::ASFixed* fontSize, int32_t* color);

  // ---- Shadings (PDFDocumentShadings.cpp) ----

  // Appends the page objects of an axial or radial shading drawn with the
  // matrix and clipped by clip (or the page box): a picture of the colour
  // ramp for an axis along the page's x or y, otherwise one shape in the
  // average colour. Other shading types and unusable dictionaries draw
  // nothing.
  void ReadShading(const pdfl::ShadingElement& element, const pdfl::ASFixedMatrix& matrix,
                   const PDFGraphicState* state, pdfl::ASFixed fillFactor, pdfl::ASFixed strokeFactor,
                   PDFClipContainer* clip, bool mayCover);

  // ---- Applying the clips (PDFDocumentClipApply.cpp), on the page in twips ----

  // With clipImages on: images are cropped to their clip or become shapes
  // filled with the picture, shapes are cut to their clip, text runs wholly
  // outside their clip are removed; every clip handled is released.
  void ApplyClipPaths();
  // Crops an upright image's pixels to the clip box inside its bounds (both
  // twips), enlarging the pixel grid by whole factors until the cut edges
  // fall within 10 twips of the clip edges, and clamps its corners into the
  // clip box. Turned images, and pixels that cannot be decoded, keep their
  // pixels and only have their corners clamped.
  void CropImage(PDFImage* image, const IntRect& bounds, const IntRect& clip);
  void ClipImage(PDFImage* image, PDFClipContainer* clip);
  void ClipShape(PDFShape* shape, PDFClipContainer* clip);

  // ---- Clip paths (PDFDocumentClip.cpp) ----

  // Keeps one of equal containers in the clip domain: returns the given
  // container (now owned by the clip domain), an equal one registered
  // before (the given one is deleted), or null for a container without
  // children or when the clip domain cannot grow.
  PDFClipContainer* RegisterClipContainer(std::unique_ptr<PDFClipContainer> container);
  // Adds a path element as a clip path; false when it yields no shape or
  // the container cannot take it.
  bool AddPathClip(const pdfl::ASFixedMatrix& matrix, const pdfl::PathElement& element, PDFClipContainer* container);
  // Adds the rectangle (x0, y0) - (x1, y1) (16.16, in the space matrix maps
  // to page space) as a clip path.
  bool AddRectangleClip(const pdfl::ASFixedMatrix& matrix, PDFClipContainer* container, pdfl::ASFixed x0,
                        pdfl::ASFixed y0, pdfl::ASFixed x1, pdfl::ASFixed y1);
  // Adds the text of a clipping text element as a text clip (a domain of
  // its runs); false when it yields no run.
  bool AddTextClip(PDFClipContainer* container, const pdfl::TextElement& element, const pdfl::ASFixedMatrix& matrix);
  // Adds every member of a marked-content container (text, paths, nested
  // containers, all with matrix); hasText is set for a text member and
  // count grows by one per member added. False at the first member that
  // fails or is of another kind.
  bool AddContainerClip(PDFClipContainer* container, const pdfl::ContainerElement& element,
                        const pdfl::ASFixedMatrix& matrix, bool* hasText, int32_t* count);
  // The registered container for an element's clip: the inherited clip
  // paths and text clips followed by those of the clip object. Null when
  // the clip object is empty or any entry cannot be added.
  PDFClipContainer* ClipFromElement(const pdfl::Clip& clip, const pdfl::ASFixedMatrix& parentMatrix,
                                    PDFClipContainer* inherited, bool* containsText);
  // The inherited clip plus a form's bounding box (left, bottom, right,
  // top through matrix), registered; null on failure.
  PDFClipContainer* ClipFromFormBBox(const pdfl::ASFixedMatrix& matrix, PDFClipContainer* inherited,
                                     const pdfl::ASFixedRect& bbox);
  // The inherited clip plus a path element as a clip path, registered.
  PDFClipContainer* ClipFromPath(const pdfl::PathElement& element, const pdfl::ASFixedMatrix& matrix,
                                 PDFClipContainer* inherited);
  // Reduces every container of the clip domain, in twips, against the page
  // box; the objects and containers must already be in twips.
  void ReduceClipContainers();

  // ---- Image reading (PDFDocumentImages.cpp) ----

  // Decodes an image element and appends the object (an image, or a filled
  // rectangle for a one-colour image) to the page domain. Nothing unless
  // readImages is set.
  void ReadImageElement(const pdfl::ImageElement& element, const pdfl::ASFixedMatrix& matrix,
                        const PDFGraphicState* state, pdfl::ASFixed fillFactor, pdfl::ASFixed strokeFactor,
                        PDFClipContainer* clip, bool mayCover);
  // The page object for an image element (image matrix: the unit square to
  // page space): a PDFImage, a PDFShape for a one-colour image, or null for
  // an invisible or unreadable image. The pixel data joins the image list.
  std::unique_ptr<PDFObject> DecodeImage(const pdfl::ImageElement& element, const pdfl::ASFixedMatrix& matrix,
                                         const PDFGraphicState* state, pdfl::ASFixed fillFactor,
                                         pdfl::ASFixed strokeFactor, PDFClipContainer* clip, bool mayCover);
  // The samples of an image element: one byte per component (host-order
  // uint16 for 16 bits), rows bottom row first. Empty when the depth is not
  // 1, 2, 4, 8 or 16, the data is short or cannot be read, or the image is
  // larger than the limits of ImageReadCounters.h.
  std::vector<uint8_t> ReadImageSamples(const pdfl::ImageElement& element, int32_t* components = nullptr,
                                        int32_t* width = nullptr, int32_t* height = nullptr);
  // Encodes a packed DIB (bitsPerPixel 1, 8 or 24) with an optional alpha
  // plane (alphaWidth x alphaHeight bytes, rows bottom-up) into a new record
  // registered in the image list; an identical registered record, or the
  // one with the same Cos object number, is returned instead. Null when the
  // DIB is unusable or encoding fails. dpi 0 means the default.
  PDF_IMAGE_DATA* BuildImageData(std::span<const uint8_t> dib, std::vector<uint8_t> alpha, int32_t cosObjectNumber,
                                 int32_t transparentColor, int32_t alphaWidth, int32_t alphaHeight, bool forcePng,
                                 int32_t dpi);
  // The same for pixels already in an image (1, 4, 8 or 24 bits).
  PDF_IMAGE_DATA* BuildImageData(imaging::Image pixels, std::vector<uint8_t> alpha, int32_t cosObjectNumber,
                                 int32_t transparentColor, int32_t alphaWidth, int32_t alphaHeight, bool forcePng,
                                 int32_t dpi);
  // The page object showing data through the image matrix (see DecodeImage).
  std::unique_ptr<PDFObject> CreateImageObject(const pdfl::ASFixedMatrix& matrix, PDF_IMAGE_DATA* data,
                                               const PDFGraphicState* state, pdfl::ASFixed fillFactor,
                                               pdfl::ASFixed strokeFactor, bool interpolate, PDFClipContainer* clip,
                                               bool mayCover);
  // The registered data of a Cos object number (-1 never matches), or null.
  PDF_IMAGE_DATA* FindImageData(int32_t cosObjectNumber) const;
  // Adds data to the image list; data without a Cos object number that
  // equals a registered record byte for byte is dropped for that record.
  PDF_IMAGE_DATA* RegisterImageData(std::unique_ptr<PDF_IMAGE_DATA> data);
  // Frees every record of the image list.
  void ClearImageData() { images.clear(); }
  // Encodes the pixels a record still holds (a failure is counted and
  // leaves the record without bytes); true when the record has its bytes.
  bool EncodePendingImage(PDF_IMAGE_DATA& data);
  // The same for every record of the image list that may still be shown:
  // not one whose last PDFImage let go of it (a pass gave that image other
  // pixels), which is encoded only if it is asked for its bytes after all.
  void EncodePendingImages();
  // The pixels of a record: those still pending as the PNG encoding would
  // read back, else the encoded bytes decoded. Empty when they cannot be
  // had.
  std::optional<imaging::Image> ImagePixels(const PDF_IMAGE_DATA& data) const;
  // The encodings shared by the document and its layout twins.
  ImageEncodingCache* ImageEncodings() const { return imageEncodings_.get(); }

  // ---- Image passes (PDFDocumentImagePasses.cpp), on the page domain in twips ----

  // Bakes quarter turns and mirroring into the pixels and upsamples images
  // shown much larger than their pixel size.
  void NormalizeImages();
  // Joins images cut into adjacent strips or tiles; false when the domain
  // is empty.
  bool MergeImages();

  // ---- Page rasterisation, page pictures and OCR (PDFDocumentRaster.cpp, PDFDocumentOcr.cpp) ----

  // A one-page copy of a page with some kinds of content left out. It is
  // not written out as a file: the renderer draws the open document's page
  // and leaves the removed kinds out as it goes.
  struct StrippedPage {
    int32_t pageIndex = -1;
    bool keepPaths = true;
    bool keepImages = true;
    bool keepText = true;
    // Raster output: text set at an angle is drawn even without keepText.
    bool rasterOutput = false;
  };
  // Replaces the page domain's shapes and images by one picture behind the
  // text when the page holds too many of them (or always in raster output).
  // Both margin rectangles given: the page margins are computed again.
  void RasterizePageIfNeeded(int32_t pageIndex, int32_t pageWidth, int32_t pageHeight,
                             const pdfl::ASFixedMatrix& rotation, IntRect* pageMargins,
                             const IntRect* defaultMargins);
  // The page drawn without its text (with it when onlyShapesAndImages) as a
  // picture at dpi, holding one reference to registered image data; null
  // with useMediaBox, without a document, or when drawing fails.
  std::unique_ptr<PDFImage> RasterizePage(bool onlyShapesAndImages, int32_t pageIndex,
                                          const pdfl::ASFixedMatrix& rotation, int32_t dpi);
  // nullopt without a document or for a page outside it.
  std::optional<StrippedPage> CreateStrippedPageDocument(int32_t pageIndex, bool keepPaths, bool keepImages,
                                                         bool keepText, bool rasterOutput) const;
  // The page (stripped as page says, or whole when page is null) drawn on
  // white into a packed DIB (40-byte header, a grey palette for 8 bits,
  // rows bottom-up, 2834 pixels per metre): dpi / 72 scaling after the
  // page's flipped matrix and the extra matrix (a quarter turn or the
  // identity; anything else gives none). Empty without a document, for a
  // negative index, a page under one pixel, one over pixelBudget (0: no
  // limit), or a renderer failure.
  std::vector<uint8_t> DrawPageToMemory(const StrippedPage* page, int32_t pageIndex,
                                        const pdfl::ASFixedMatrix* extraMatrix, int32_t dpi, bool smooth, bool grey,
                                        int64_t pixelBudget) const;
  // The page's picture for the OCR plug-in: drawn in colour, smoothed as
  // the document says, at 300 dpi (else 200,
  // 150, 96, 72; last on a one-page copy of the page), reduced to 1 bit
  // when it is black and white or to 8-bit grey when it is grey, with the
  // resolution to record (the larger side over 22 inches at most). nullopt
  // when the page cannot be drawn.
  std::optional<imaging::Image> DrawPagePicture(int32_t pageIndex) const;
  // Renders pages to PNG files named folder + fileStem + "_%04d.png" (page
  // number from 1) for the OCR plug-in: page pageIndex, or all with -1.
  // firstPath receives the first picture's path. option is handed to the
  // rasteriser and unused there. False when a page cannot be drawn or
  // written, or on cancel.
  bool WritePagePictures(std::u16string* firstPath, int32_t pageIndex, const std::u16string& folder, int32_t option);

  // Hands the open PDF to the OCR plug-in, which writes the output document
  // at outputPath. False with ocrMode 2, without OCR paths, when the plug-in
  // does not load or reports failure.
  bool RunOCR(const std::u16string& outputPath, bool allPagesScanned);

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

  // Output writers (one embedded instance each).
  RTFWriter rtfWriter;
  HTMLWriter htmlWriter;
  DocWriter docWriter;
  ExcelWriter excelWriter;

  // What the annotation reading met, for diagnosis.
  struct AnnotationCounters {
    std::array<int32_t, 26> subtypes{};  // by subtype, the last for any other
    int32_t xfaForms = 0;
  } annotCounters;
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

  PDFFontFileCollection fontFiles;  // font programs of the document, shared by its fonts

  int32_t nextImageSerial = 0;  // serial of the next decoded image; never reset
  pdfl::ASFixedRect pageBox;    // current page box after page and rotation matrices
  void* ownerWindow = nullptr;  // owner of dialogs (opaque); from Open
  int32_t nextRunId = 0;        // creation number of the next text run of the page
  ContentWalkCounters walkCounters;  // what the content walk of the last page read saw
  PathReadCounters pathCounters;     // what the path reader did on the last page read
  int32_t maxSubpathCount = 0;       // most subpaths of one shape read (over the conversion)
  int32_t maxPathPoints = 0;         // most points of one shape read (over the conversion)
  int32_t multiPathClips = 0;        // containers left with several clip paths by the last reduction
  ImageReadCounters imageCounters;   // what the image reader did on the last page read
  int32_t readPasses = 0;       // reading passes of the last page read (2 when auto-rotated)
  bool outputComplete = true;   // the writer's IsOutputComplete after the last page
  int32_t scannedPages = 0;
  int32_t markedScannedPages = 0;
  int32_t emptyPages = 0;
  int32_t ocrDepth = 0;         // > 0 while the OCR plug-in renders a page
  bool continuousFlow = false;  // all pages into one (output type 5 only)
  int32_t flowOffset = 0;       // twips offset of the current page in the flow
  int32_t openTextBoxes = 0;    // text boxes the emission has open (they do not nest)
  int32_t blockCount = 0;       // child domains (text blocks) over the pages of a conversion

  // Colour transforms to sRGB made while converting; cleared when the
  // document is closed.
  PDFColorTransformCollection colorTransforms;

  // Worker threads that lay out pages while the next ones are read: 0
  // picks one per processor (at most kMaxPageThreads), 1 converts page
  // after page on the calling thread. The output is the same either way.
  int32_t pageThreads = 0;
  static constexpr int32_t kMaxPageThreads = 8;
  // Set from another thread to cancel: the page being analysed stops
  // between two passes (the progress callback remains the way a cancel is
  // reported). Not owned; may be null.
  const std::atomic<bool>* cancelFlag = nullptr;

 private:
  // Called by the library while opening an encrypted file.
  bool Authorize(pdfl::Document& doc);
  void ReadInformation();

  std::optional<pdfl::Error> openError_;
  // The destinations of the "Dests" name tree by name, read at the first
  // named destination (LookupNamedDest); complete unless the tree was too
  // large to be read whole.
  mutable std::optional<std::unordered_map<std::string, pdfl::CosObj>> nameTreeDests_;
  mutable bool nameTreeComplete_ = false;
  // A layout twin that has not opened its file yet; OpenTwinDocument opens
  // it (once) when a page is to be rasterised.
  bool layoutTwin_ = false;
  void OpenTwinDocument();
  // Set while a page is read: PNG pictures are encoded by its layout.
  bool deferImageEncoding_ = false;
  std::shared_ptr<ImageEncodingCache> imageEncodings_ = std::make_shared<ImageEncodingCache>();
  // The password the file was opened with (empty when none was asked), for
  // the layout twins.
  std::string openPassword_;
  // The library font that last translated a code its PDFFont could not map
  // (text reading), kept for the next character of the same font.
  pdfl::CosObj xlateFontDict_;
  std::unique_ptr<pdfl::Font> xlateFont_;
};

// The creating application written into converted documents.
inline constexpr const char* kCreatorApplication = "Quarnel 2.2.0.25";

// The entry key of a form field's dictionary, else of its "Parent" and so on
// up the chain; a null object when no dictionary of the chain has it. A
// chain that comes back to a dictionary already seen ends there.
pdfl::CosObj GetInheritedKey(const pdfl::CosObj& dict, std::string_view key);


// Reads a stream to its end in 4096-byte pieces, copying the first
// buffer.size() bytes into buffer (an empty buffer copies nothing), closes
// the stream and returns the number of bytes it held (at most INT32_MAX:
// reading stops there). A null stream gives 0. Callers read once without a
// buffer to learn the size, then again into a buffer of that size.
int32_t ReadStreamFully(pdfl::Stream* stream, std::span<uint8_t> buffer = {});

// The path data of an element as the library's words: an operator code
// (0 moveto, 1 lineto, 2 curveto, 3 v, 4 y, 5 rectangle, 6 closepath)
// followed by its 16.16 operands.
std::vector<int32_t> PathDataWords(const pdfl::PathElement& element);
// Rewrites data in place when it is one axis-parallel rectangle drawn as a
// moveto and three linetos (optionally a fourth back to the start, and a
// closepath): the single rectangle operator x, y, width, height.
void FoldRectangleSubpath(std::vector<int32_t>& data);

// Information-string conversion: a value that begins with FE FF is UTF-16
// big-endian and becomes Windows-1252 ('?' for characters it lacks); any
// other value is returned unchanged.
std::string InfoValueToAnsi(const std::string& raw);

// The file name of path without folder ('/' or '\\') and without its last
// extension.
std::string FileStemOf(std::string_view path);

// ---- Page rasterisation and the OCR plug-in's interface ----

// How a text run's rendering matrix sets its glyphs: along the page's x
// axis (either way up), at another angle, or sheared.
enum class TextRunDirection { kHorizontal, kAngled, kSheared };
TextRunDirection ClassifyTextRunMatrix(const pdfl::FloatMatrix& m);
// Whether no unsheared run of the element is set at an angle; matrix maps
// the element's space onward (runs: text matrix, element matrix, matrix).
bool AllTextRunsHorizontal(const pdfl::TextElement& element, const pdfl::ASFixedMatrix& matrix);
// Removes the element's horizontal runs; true when one was removed.
bool RemoveHorizontalTextRuns(pdfl::TextElement& element, const pdfl::ASFixedMatrix& matrix);

// Callbacks handed to the plug-in; document is the PDFDocument.
bool OcrRenderPageCallback(void* document, char16_t* pathBuffer, int32_t ignored, int32_t pageIndex, int32_t option);
bool OcrDrawPageCallback(void* document, int32_t pageIndex, void* sink, OcrPictureSink take);
bool OcrProgressCallback(int32_t position, void* document);
bool OcrPathsCallback(std::u16string* dataFolder, std::u16string* libraryPath, void* document);
// UTF-8 and UTF-16 paths (the platform's conversions).
using win::Utf16ToUtf8;
using win::Utf8ToUtf16;
// The folder the render callback writes pictures into: the temporary
// folder (TMPDIR, else /tmp when it exists), else ".", with a trailing
// separator.
std::u16string OcrPictureFolder();
