// The writing side of the PDF library: a new document made of pages whose
// content streams the caller builds from operators (PdfContentBuilder),
// document information, the standard security handler and saving.
//
// A PdfWriterDocument owns everything it holds; nothing of the backing
// library escapes. Failures are reported as false results with a text, never
// as exceptions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pdfl {

class PdfWriterFont;
struct PdfFontAttributes;
struct PdfSysFont;

// The standard security handler's ciphers.
enum class PdfCipher {
  kRc4_40,   // revision 2, 40-bit key
  kRc4_128,  // revision 3, 128-bit key
  kAes128,   // revision 4, AES with a 128-bit key
};

// Permission bits of the standard security handler (the P entry), as the
// PDF format numbers them.
inline constexpr std::uint32_t kPermPrint = 0x4;
inline constexpr std::uint32_t kPermModify = 0x8;
inline constexpr std::uint32_t kPermCopy = 0x10;
inline constexpr std::uint32_t kPermAnnotate = 0x20;
inline constexpr std::uint32_t kPermFillForms = 0x100;
inline constexpr std::uint32_t kPermAccessibility = 0x200;
inline constexpr std::uint32_t kPermAssemble = 0x400;
inline constexpr std::uint32_t kPermPrintHighQuality = 0x800;
inline constexpr std::uint32_t kPermAll = 0xF3C;

struct PdfEncryption {
  PdfCipher cipher = PdfCipher::kRc4_40;
  std::string userPassword;              // empty: the document opens without one
  std::string ownerPassword;             // empty: no separate permissions password
  std::uint32_t permissions = kPermAll;  // the kPerm... bits that are allowed
  bool encryptMetadata = true;
};

struct PdfImage;  // PdfWriterImage.h

class PdfWriterDocument {
 public:
  PdfWriterDocument();
  ~PdfWriterDocument();
  PdfWriterDocument(const PdfWriterDocument&) = delete;
  PdfWriterDocument& operator=(const PdfWriterDocument&) = delete;

  // Appends a page with the media box (0, 0, width, height) in points and no
  // rotation; returns its zero-based index, or -1 when the page could not be
  // made (error() tells why).
  int AddPage(double width, double height);
  int PageCount() const;

  // Replaces the page's content stream with the given operators. False for
  // an unknown page.
  bool SetPageContent(int page, const std::string& content);

  // Adds the image, with its soft mask when one is given (a grey image of
  // the same size), to the page's resources and returns the name that
  // PdfContentBuilder::DrawXObject paints it by; it fills the unit square of
  // the current transformation, its first row at the top. Empty, with error()
  // set, for an unknown page or an image whose data do not fit its size.
  std::string AddImage(int page, const PdfImage& image, const PdfImage* softMask = nullptr);

  // Adds a link annotation without a visible border over the rectangle (in
  // points) of the page and returns its id for the calls below; -1 for an
  // unknown page. A link without an action or destination does nothing.
  int AddLink(int page, double left, double bottom, double right, double top);
  // Makes the link open the address (its bytes as they stand).
  bool SetLinkUri(int link, const std::string& uri);
  // Makes the link go to a place of a page of this document: left and top
  // in points, the zoom kept.
  bool SetLinkDestination(int link, int targetPage, int left, int top);

  // Sets a document-information entry (key without the slash) to a PDF
  // string of the given bytes, which are written as they stand (a text
  // string in UTF-16BE carries its FE FF mark in the bytes).
  void SetInfo(const std::string& key, const std::string& bytes);

  // Encrypts the saved document with the standard security handler.
  void SetEncryption(const PdfEncryption& encryption);

  // Fixed file identifier instead of a random one, so that tests get the
  // same bytes for the same document.
  void SetStaticId(bool on);

  // Fonts (PdfWriterFont.h), owned by the document; null with error() set
  // when the font cannot be made. flags are the kFont... creation flags.
  // A font made from a program: the bytes of a TrueType or OpenType file
  // (or collection) and the face to use.
  PdfWriterFont* CreateFontFromProgram(const PdfFontAttributes& attributes, std::string program, int faceIndex,
                                       int flags);
  // A font made from a system font of EnumSysFonts.
  PdfWriterFont* CreateFontFromSysFont(const PdfSysFont& font, int flags);
  // Makes the font known to the page's content under its resource name.
  bool AddPageFont(int page, PdfWriterFont* font);

  // Writes the whole document to path. False with error() set when the file
  // cannot be written.
  bool Save(const std::string& path);

  const std::string& error() const { return error_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string error_;
};

}  // namespace pdfl
