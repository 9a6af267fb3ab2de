/*
 * Downloads the OCR plug-in's package and its signature, checks one against the other and installs
 * the package in the application-data folder. Install runs the steps in order on one temporary
 * file. The requests go through OpenHttpUrl, which turns most HTTP errors into the messages that
 * callers pass on. Nothing is unpacked before the signature has been verified, and the unpacked
 * folder is moved to its place only when it is complete. A cancel travels as user_cancel_error,
 * apart from the ordinary failures.
 */
#include "app/OcrPluginInstall.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/AppLog.h"
#include "app/FilePath.h"
#include "app/OcrPackage.h"
#include "app/PdfLibrary.h"
#include "app/Receiver.h"
#include "platform/win/KnownFolders.h"

#ifndef QUARNEL_OCR_PUBLIC_KEY
#define QUARNEL_OCR_PUBLIC_KEY "3af7d72a2a28fefcea3b45a16139322b005516feebeb1172008cf89b33e5c785"
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kUnpackFailed = "Could not unpack the OCR plugin.";
// FetchUrl reads at most one block of this size and drops it.
constexpr std::size_t kBeaconBlock = 65536;
constexpr std::size_t kDownloadBlock = 131072;
constexpr int kLoggedReads = 10;
constexpr std::size_t kMaxSignatureText = 4096;
constexpr const char* kAccept =
    "Accept: audio/x-aiff, audio/basic, audio/midi, audio/mpeg, audio/wav, image/jpeg, image/gif, image/jpg, "
    "image/png, image/mng, image/bmp, text/plain, text/html, text/htm";
constexpr const char* kUserAgent = "GetWebFile/1.0";

std::string Trimmed(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

std::string AppDataRoot() { return GetAppDataFolder(); }

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

}  // namespace

// Ends in a slash, which the two paths below rely on and InstallOcrPackage takes off again.
std::string OcrDataFolder() { return AppDataRoot() + "/" + kOcrDataFolderName + "/"; }
std::string OcrLanguageFolder() { return OcrDataFolder() + kOcrLanguageFolderName; }
std::string OcrLibraryPath() { return OcrDataFolder() + kOcrLibraryName; }

win::SignaturePublicKey BuiltInOcrPublicKey() {
  static const win::SignaturePublicKey key =
      win::FromHex<win::kSignaturePublicKeyBytes>(QUARNEL_OCR_PUBLIC_KEY).value_or(win::SignaturePublicKey{});
  return key;
}

OcrDownloadSettings OcrDownloadSettings::FromEnvironment() {
  OcrDownloadSettings settings;
  // An empty variable counts as unset. Trailing slashes are then removed, because Install appends
  // its paths to the server without a separator.
  if (const char* server = std::getenv(kOcrServerSetting); server && *server) settings.server = server;
  while (!settings.server.empty() && settings.server.back() == '/') settings.server.pop_back();
  settings.publicKey = BuiltInOcrPublicKey();
#ifdef QUARNEL_ALLOW_TEST_PUBLIC_KEY
  if (const char* test = std::getenv(kOcrTestKeySetting); test && *test) {
    // A value that cannot be read as a key leaves the built-in one in force.
    if (auto key = win::FromHex<win::kSignaturePublicKeyBytes>(Trimmed(test))) {
      settings.publicKey = *key;
      WriteLogLine("packages are checked with the test key of %s", kOcrTestKeySetting);
    }
  }
#endif
  return settings;
}

OcrPluginInstaller::OcrPluginInstaller(Receiver* receiver, OcrDownloadSettings settings)
    : receiver_(receiver), settings_(std::move(settings)) {
  // These three replace whatever the caller put into settings.http. The receiver may be null and
  // is tested before use; otherwise it must outlive the installer's work.
  settings_.http.userAgent = kUserAgent;
  settings_.http.headers = {kAccept};
  settings_.http.cancelled = [] { return GetCancelFlag().load(); };
}

void OcrPluginInstaller::Install() {
  const std::string temp = MakeUniqueFileName(GetTempFolder());
  // Deletes the download however Install ends, by return or by exception.
  struct Cleanup {
    std::string path;
    ~Cleanup() { DeleteTempFile(path); }
  } cleanup{temp};
  FetchUrl(settings_.server + kOcrStartPath);
  DownloadToFile(settings_.server + kOcrPackagePath, temp);
  // A missing signature raises nothing here; RunOcrInstaller refuses the package for it.
  const std::optional<win::Signature> signature = FetchSignature(settings_.server + kOcrSignaturePath);
  FetchUrl(settings_.server + kOcrEndPath);
  RunOcrInstaller(temp, signature);
}

std::unique_ptr<win::HttpRequest> OcrPluginInstaller::OpenHttpUrl(const std::string& url, std::int64_t offset) {
  WriteLogLine("download url= \"%s\"", url.c_str());
  if (!win::ParseHttpUrl(url)) throw std::runtime_error("Could not parse URL");
  std::unique_ptr<win::HttpRequest> request;
  try {
    request = win::HttpRequest::Get(url, offset, settings_.http);
  } catch (const win::HttpError& error) {
    switch (error.kind()) {
      case win::HttpError::Kind::kCancelled: throw user_cancel_error();
      case win::HttpError::Kind::kBadUrl: throw std::runtime_error("Could not parse URL");
      case win::HttpError::Kind::kConnect: throw std::runtime_error("HTTP connection failed");
      case win::HttpError::Kind::kRequest: throw std::runtime_error("HTTP GET request failed");
      case win::HttpError::Kind::kTransfer: break;
    }
    // Reached only for a transfer error, which goes on as the HttpError it is.
    throw;
  }
  const int status = request->status();
  // Proxy credentials come with the proxy's address; a proxy that still
  // asks for them refuses the request.
  if (status == 407) WriteLogLine("authenticating proxy");
  // A partial reply is accepted only when an offset was asked for. A 200 passes even then: the
  // body starts at the beginning again, and DownloadToFile adjusts to that.
  if (status != 200 && !(status == 206 && offset > 0)) throw std::runtime_error("URL was denied by server");
  const std::int64_t length = request->contentLength().value_or(0);
  // The size logged is that of the whole package: resumed at 1000 with 500 bytes to come gives
  // 1500. An unknown length counts as 0.
  WriteLogLine("download url size= %llu bytes", static_cast<unsigned long long>(request->bodyOffset() + length));
  return request;
}

void OcrPluginInstaller::FetchUrl(const std::string& url) {
  try {
    std::unique_ptr<win::HttpRequest> request = OpenHttpUrl(url);
    std::vector<std::uint8_t> block(kBeaconBlock);
    const std::size_t n = request->Read(block);
    WriteLogLine("%d [%d] bytes were downloaded", static_cast<int>(n), static_cast<int>(kBeaconBlock));
  } catch (const user_cancel_error&) {
    throw;
  } catch (const std::exception&) {
    WriteLogLine("failed to download GIF");
  }
}

std::optional<win::Signature> OcrPluginInstaller::FetchSignature(const std::string& url) {
  try {
    std::unique_ptr<win::HttpRequest> request = OpenHttpUrl(url);
    std::string text;
    std::vector<std::uint8_t> block(kMaxSignatureText);
    while (std::size_t n = request->Read(block)) {
      text.append(reinterpret_cast<const char*>(block.data()), n);
      // Stops reading an oversized reply instead of collecting it to its end.
      if (text.size() > kMaxSignatureText) break;
    }
    // Trimming lets a signature file that ends in a line break be read.
    if (auto signature = win::FromHex<win::kSignatureBytes>(Trimmed(text))) return signature;
    WriteLogLine("the package's signature is not readable");
  } catch (const user_cancel_error&) {
    throw;
  } catch (const std::exception& error) {
    WriteLogLine("failed to download the package's signature: %s", error.what());
  }
  return std::nullopt;
}

void OcrPluginInstaller::DownloadToFile(const std::string& url, const std::string& path) {
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw std::runtime_error("Could not create " + path + ": " + std::strerror(errno));
  std::vector<std::uint8_t> buffer(kDownloadBlock);
  // resume is the offset of the next request, and failurePoint the position of the last break. A
  // further attempt needs progress past that point: a break at 3000 bytes resumes there, and a
  // second break still at 3000 gives up. A break before the first byte is not retried either,
  // since 0 is not greater than 0.
  std::int64_t resume = 0, failurePoint = 0, downloaded = 0;
  auto writeFailed = [&path]() {
    return std::runtime_error("Could not write the OCR plugin to " + path + ": " + std::strerror(errno));
  };
  for (;;) {
    std::unique_ptr<win::HttpRequest> request = OpenHttpUrl(url, resume);
    // A server that ignored the range sent the whole package again.
    downloaded = request->bodyOffset();
    // Brings the file's length and position to where this reply's body begins: buffered bytes go
    // out first, then the file is cut, then the position is set. Without the cut, a restart from 0
    // could leave old bytes behind the new ones.
    if (std::fflush(file.get()) != 0 || ::ftruncate(fileno(file.get()), downloaded) != 0 ||
        std::fseek(file.get(), static_cast<long>(downloaded), SEEK_SET) != 0)
      throw writeFailed();
    const std::optional<std::int64_t> length = request->contentLength();
    // 0 stands for an unknown length, for which the progress stays at 0 percent.
    const std::int64_t total = length ? downloaded + *length : 0;
    int reads = 0;
    try {
      for (;;) {
        const std::size_t n = request->Read(buffer);
        downloaded += static_cast<std::int64_t>(n);
        // Limits the log to the first ten reads of a request; the count starts again after a
        // resume.
        if (reads++ < kLoggedReads)
          WriteLogLine("%d [%d] bytes were downloaded", static_cast<int>(n), static_cast<int>(kDownloadBlock));
        if (n == 0) break;
        // Checked before the block is written, so the file does not grow past the limit.
        if (downloaded > kMaxOcrPackageBytes) throw std::runtime_error("The OCR plugin download is too large.");
        // Cleared so that a leftover errno is not reported as the reason; a failure that sets none
        // is reported as a full disk.
        errno = 0;
        if (std::fwrite(buffer.data(), 1, n, file.get()) != n || std::fflush(file.get()) != 0) {
          if (errno == 0) errno = ENOSPC;
          throw writeFailed();
        }
        // Looked at after a block is on disk, so a cancel takes effect between blocks.
        if (GetCancelFlag()) throw user_cancel_error();
        if (receiver_) {
          // 500 of 2000 bytes give 25.
          const int percent =
              total > 0 ? static_cast<int>(std::lround(static_cast<double>(downloaded) * 100.0 / total)) : 0;
          receiver_->OnDownloadProgress(percent, 100);
        }
      }
    } catch (const win::HttpError& error) {
      if (error.kind() == win::HttpError::Kind::kCancelled) throw user_cancel_error();
      // A failed read adds nothing to downloaded, so it equals the bytes already flushed to the
      // file and can serve as the next offset.
      if (downloaded > failurePoint) {
        WriteLogLine("download broke off after %lld bytes (%s); resuming", static_cast<long long>(downloaded),
                     error.what());
        failurePoint = resume = downloaded;
        continue;
      }
      throw std::runtime_error(error.what());
    }
    break;
  }
  errno = 0;
  // Closed by hand, because the deleter would ignore a failure; release keeps it from closing the
  // file a second time.
  if (std::fclose(file.release()) != 0) {
    if (errno == 0) errno = ENOSPC;
    throw writeFailed();
  }
}

void OcrPluginInstaller::RunOcrInstaller(const std::string& path, const std::optional<win::Signature>& signature) {
  if (receiver_) receiver_->OnUnpackStarted();
  // A missing signature and a wrong one end alike. The user sees the same message as for a failed
  // unpacking; the difference is in the log only.
  if (!signature || !win::VerifyFileSignature(path, *signature, settings_.publicKey)) {
    WriteLogLine("the package %s is not signed by the product's key", path.c_str());
    throw std::runtime_error(kUnpackFailed);
  }
  WriteLogLine("unpack %s", path.c_str());
  try {
    InstallOcrPackage(path);
  } catch (const std::exception& error) {
    WriteLogLine("unpacking %s failed: %s", path.c_str(), error.what());
    throw std::runtime_error(kUnpackFailed);
  }
}

void InstallOcrPackage(const std::string& path) {
  const std::string root = AppDataRoot();
  std::string dataFolder = OcrDataFolder();
  // Without the slash the path names the folder itself, as the target of the renames below.
  dataFolder.pop_back();
  // Unpacked beside its place and moved there whole, so that no half
  // installation ever counts as one.
  std::string staging;
  try {
    if (!win::CreateFolders(root)) throw std::runtime_error("cannot create " + root);
    // Made under the same root as the final folder, so the move is a plain rename within one
    // parent folder.
    staging = MakeUniqueFileName(root);
    fs::create_directory(staging);
    std::string reason;
    if (!UnpackTarArchive(path, staging, reason)) throw std::runtime_error(reason);
    if (!fs::is_regular_file(fs::path(staging) / kOcrLibraryName))
      throw std::runtime_error("the package holds no plug-in library");
    // The language folder: only its last level is made; the package brings
    // the rest, and must not bring the folder itself.
    const fs::path language = fs::path(staging) / kOcrLanguageFolderName;
    // Created last, inside staging, so its presence in the final place shows a whole installation;
    // the test after a failed rename depends on this.
    if (!fs::create_directory(language)) throw std::runtime_error("the package already holds the language folder");
    std::error_code ec;
    // Fails when the target is a folder with contents. If that holds the language folder, it is
    // kept and this copy is dropped; otherwise it is removed and the rename tried once more, where
    // a failure raises.
    fs::rename(staging, dataFolder, ec);
    if (ec) {
      if (IsFolder(OcrLanguageFolder())) {
        // Installed meanwhile by another conversion.
        fs::remove_all(staging, ec);
        return;
      }
      // What an earlier, broken installation left is replaced.
      fs::remove_all(dataFolder);
      fs::rename(staging, dataFolder);
    }
  } catch (const std::exception&) {
    std::error_code ec;
    // The error-code form keeps a failed removal from replacing the exception being passed on.
    // staging is empty when the failure came before its name was chosen.
    if (!staging.empty()) fs::remove_all(staging, ec);
    throw;
  }
}

void DeleteTempFile(const std::string& path) {
  if (path.empty()) return;
  if (::unlink(path.c_str()) == 0) {
    WriteLogLine("deleting temp file %s", path.c_str());
    return;
  }
  // A file that was never created is no failure and is not logged.
  if (errno == ENOENT) return;
  // Saved first, because writing the log may change errno.
  const int error = errno;
  WriteLogLine("deleting temp file %s", path.c_str());
  WriteLogLine("%s", GetSystemErrorText(static_cast<std::uint32_t>(error)).c_str());
}
