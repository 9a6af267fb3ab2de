// The OCR plug-in's download and installation: where the plug-in lives, the
// settings of its download, and the steps that fetch the signed package from
// the product's server, check its signature and unpack it.
//
// The plug-in counts as installed exactly while its language folder exists.
// Everything here runs on the conversion worker; progress goes to the
// Receiver, the process-wide cancel flag stops a download.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/win/FileSignature.h"
#include "platform/win/HttpRequest.h"

class Receiver;

// Thrown when the user declines the plug-in or cancels its download; ends
// the request for the plug-in silently.
class user_cancel_error : public std::runtime_error {
 public:
  user_cancel_error() : std::runtime_error("CANCEL") {}
};

// The plug-in's places in the user's application-data folder.
inline constexpr const char* kOcrDataFolderName = "VelmoraOCRHelper";
inline constexpr const char* kOcrLanguageFolderName = "OCR_Languages/Glyphex";
inline constexpr const char* kOcrLibraryName = "libquarnelocr.so";
// The data folder passed to the plug-in, with a trailing slash.
std::string OcrDataFolder();
std::string OcrLanguageFolder();
// The plug-in's library, unpacked into the data folder with its data.
std::string OcrLibraryPath();

// The server's paths: two beacons whose failure changes nothing, the package
// and its detached signature (hexadecimal text).
inline constexpr const char* kOcrStartPath = "/ocr/start.gif";
inline constexpr const char* kOcrPackagePath = "/ocr/Glyphex.tar";
inline constexpr const char* kOcrSignaturePath = "/ocr/Glyphex.tar.sig";
inline constexpr const char* kOcrEndPath = "/ocr/end.gif";

// Settings (environment): QUARNEL_OCR_SERVER, the server's address
// (scheme, host and optional port), by default the product's server.
// QUARNEL_OCR_TEST_PUBLIC_KEY (hexadecimal), for tests only and honoured
// only by builds made with QUARNEL_ALLOW_TEST_PUBLIC_KEY: the key that
// signs the packages in place of the built-in one.
inline constexpr const char* kOcrServerSetting = "QUARNEL_OCR_SERVER";
inline constexpr const char* kOcrTestKeySetting = "QUARNEL_OCR_TEST_PUBLIC_KEY";
inline constexpr const char* kDefaultOcrServer = "https://www.velmora.com";

struct OcrDownloadSettings {
  std::string server = kDefaultOcrServer;
  win::SignaturePublicKey publicKey{};  // the built-in key unless a test key is set
  win::HttpOptions http;

  static OcrDownloadSettings FromEnvironment();
};

// The built-in key that signs the product's packages.
win::SignaturePublicKey BuiltInOcrPublicKey();

// The steps of one installation. Each failure throws std::runtime_error
// with the message the user is shown, or user_cancel_error.
class OcrPluginInstaller {
 public:
  OcrPluginInstaller(Receiver* receiver, OcrDownloadSettings settings);

  // The whole road: beacons, the package into a temporary file, its
  // signature, the unpacking; the temporary file is deleted in every case.
  void Install();

  // Fetches one block of url and drops it; failures are only logged.
  void FetchUrl(const std::string& url);
  // The request for url from offset on, its status checked. Throws
  // "Could not parse URL", "HTTP connection failed", "HTTP GET request
  // failed", "URL was denied by server" or the network's message.
  std::unique_ptr<win::HttpRequest> OpenHttpUrl(const std::string& url, std::int64_t offset = 0);
  // Downloads url into path, resuming after a broken transfer as long as
  // every attempt brings new bytes; reports the progress in per cent.
  void DownloadToFile(const std::string& url, const std::string& path);
  // The signature served at url; nullopt (logged) when it cannot be had.
  std::optional<win::Signature> FetchSignature(const std::string& url);
  // Checks the package's signature and unpacks it into the data folder,
  // with the language folder; throws "Could not unpack the OCR plugin." and
  // leaves nothing behind on every failure.
  void RunOcrInstaller(const std::string& path, const std::optional<win::Signature>& signature);

 private:
  Receiver* receiver_;
  OcrDownloadSettings settings_;
};

// Unpacks a package (whose signature was checked) into the data folder and
// makes the language folder; on failure throws std::runtime_error with the
// reason and leaves nothing behind. An installation already there, whole,
// is kept; what a broken one left is replaced.
void InstallOcrPackage(const std::string& path);

// Deletes a temporary file; logs the deletion, and a failure other than a
// missing file with the system's text.
void DeleteTempFile(const std::string& path);

// The largest package accepted: a download beyond it is stopped.
inline constexpr std::int64_t kMaxOcrPackageBytes = std::int64_t{512} << 20;
