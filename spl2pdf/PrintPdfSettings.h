// The settings a PDF saved through the virtual printer receives: document
// information, security (permissions, passwords, encryption level) and the
// advanced output options. One record is made with the defaults below for
// every save, edited by the save dialog and handed by value to the spool
// converter, which applies the description and security groups; the
// advanced group is carried unchanged.
#pragma once

#include <cstdint>
#include <string>

class PrintPdfSettings {
 public:
  PrintPdfSettings() = default;
  PrintPdfSettings(const PrintPdfSettings&) = default;
  PrintPdfSettings& operator=(const PrintPdfSettings&) = default;
  virtual ~PrintPdfSettings() = default;

  // Document information; an empty text is not written.
  std::string Author;
  std::string Keywords;
  std::string Subject;
  std::string Title;

  // Permissions: 1 allowed, 0 not allowed. They take effect only together
  // with a permissions password (ReqPasswd2 and a non-empty Passwd2).
  std::int32_t Commenting = 1;
  std::int32_t ContentCopyingOrExtraction = 1;
  std::int32_t DocumentAssembly = 1;
  std::int32_t ModifyDoc = 1;
  std::int32_t Printing = 1;
  std::int32_t ReqPasswd1 = 0;  // an open password is required
  std::int32_t ReqPasswd2 = 0;  // a permissions password is required
  std::int32_t FormFieldFillInOrSigning = 1;
  std::string Passwd1;  // open (user) password
  std::string Passwd2;  // permissions (owner) password
  // 0 none, 1 RC4 40-bit, 2 RC4 128-bit, 3 AES 128-bit.
  std::int32_t EncryptLevel = 0;

  // Advanced options, carried through the save and applied by nothing.
  std::int32_t AlternateEmfRendering = 0;
  std::int32_t DocumentCompression = 1;  // 0 None, 1 Flate
  std::int32_t ImagesCompression = 0;    // 0 Flate, 1 JPEG, 2 CCITT3, 3 CCITT32d, 4 CCITT4
  std::int32_t JpegQuality = 80;
  std::int32_t PageLayout = 1;  // 0 Single Page, 1 Continuous, 2 Facing, 3 Continuous - Facing
  std::int32_t PageMode = 0;    // 0 Normal, 1 Outlines, 2 Thumbnails, 3 Full Screen
  std::int32_t PdfVersion = 0;  // 0 v1.3, 1 v1.4
};
