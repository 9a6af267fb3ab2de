// quarnel-ocr-package: makes, signs and installs the OCR plug-in's package.
//
//   quarnel-ocr-package keygen SECRET-KEY-FILE
//       makes a key pair; writes the secret key (hexadecimal, readable by
//       the user only) and prints the public key
//   quarnel-ocr-package make PACKAGE PLUGIN-LIBRARY DATA-FILE...
//       the package: the library, the language data files and the language
//       folder's parent
//   quarnel-ocr-package sign SECRET-KEY-FILE PACKAGE
//       writes PACKAGE.sig, the detached signature the program checks
//   quarnel-ocr-package install PACKAGE
//       installs a package into the user's application-data folder without
//       downloading it (for developers and tests; no signature is checked)
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/OcrPackage.h"
#include "app/OcrPluginInstall.h"
#include "platform/win/FileSignature.h"

namespace {

namespace fs = std::filesystem;

int Usage() {
  std::fprintf(stderr,
               "usage: quarnel-ocr-package keygen SECRET-KEY-FILE\n"
               "       quarnel-ocr-package make PACKAGE PLUGIN-LIBRARY DATA-FILE...\n"
               "       quarnel-ocr-package sign SECRET-KEY-FILE PACKAGE\n"
               "       quarnel-ocr-package install PACKAGE\n");
  return 2;
}

bool ReadFile(const std::string& path, std::vector<std::uint8_t>& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  if (command == "keygen" && argc == 3) {
    const win::SigningKeys keys = win::GenerateSigningKeys();
    const mode_t old = ::umask(077);
    std::ofstream(argv[2]) << win::ToHex(keys.secretKey) << "\n";
    ::umask(old);
    std::printf("%s\n", win::ToHex(keys.publicKey).c_str());
    return 0;
  }
  if (command == "make" && argc >= 5) {
    std::vector<TarEntry> entries;
    TarEntry library{kOcrLibraryName, '0', {}, 0755, {}};
    if (!ReadFile(argv[3], library.data)) {
      std::fprintf(stderr, "cannot read %s\n", argv[3]);
      return 1;
    }
    entries.push_back(std::move(library));
    for (int i = 4; i < argc; ++i) {
      TarEntry data{fs::path(argv[i]).filename().string(), '0', {}, 0644, {}};
      if (!ReadFile(argv[i], data.data)) {
        std::fprintf(stderr, "cannot read %s\n", argv[i]);
        return 1;
      }
      entries.push_back(std::move(data));
    }
    entries.push_back(TarEntry{fs::path(kOcrLanguageFolderName).parent_path().string(), '5', {}, 0755, {}});
    if (!WriteTarArchive(argv[2], entries)) {
      std::fprintf(stderr, "cannot write %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  if (command == "sign" && argc == 4) {
    auto secret = win::FromHex<win::kSignatureSecretKeyBytes>(ReadText(argv[2]));
    if (!secret) {
      std::fprintf(stderr, "%s holds no secret key\n", argv[2]);
      return 1;
    }
    auto signature = win::SignFile(argv[3], *secret);
    if (!signature) {
      std::fprintf(stderr, "cannot read %s\n", argv[3]);
      return 1;
    }
    std::ofstream(std::string(argv[3]) + ".sig") << win::ToHex(*signature) << "\n";
    return 0;
  }
  if (command == "install" && argc == 3) {
    try {
      InstallOcrPackage(argv[2]);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "cannot install %s: %s\n", argv[2], error.what());
      return 1;
    }
    std::printf("%s\n", OcrDataFolder().c_str());
    return 0;
  }
  return Usage();
}
