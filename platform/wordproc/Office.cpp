/*
 * Finds the installed office on disk, recognises Word files by their first bytes, and turns text
 * and paths into the JSON and URL forms that office commands take. The functions keep no state and
 * can be called in any order.
 */
#include "platform/wordproc/Office.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace wordproc {

bool IsOfficeProgramFolder(const std::string& folder) {
  // The error_code form makes a missing or unreadable path answer false instead of throwing.
  std::error_code error;
  return !folder.empty() && std::filesystem::is_regular_file(folder + "/soffice.bin", error);
}

std::string FindOfficeProgramFolder() {
  if (const char* set = std::getenv(kOfficeProgramSetting); set != nullptr && set[0] != '\0')
    return IsOfficeProgramFolder(set) ? std::string(set) : std::string();
  for (const char* folder : {"/usr/lib/libreoffice/program", "/usr/local/lib/libreoffice/program",
                             "/opt/libreoffice/program", "/usr/lib64/libreoffice/program"})
    if (IsOfficeProgramFolder(folder)) return folder;
  return {};
}

bool LooksLikeWordFile(const std::string& path) {
  static constexpr unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // The smallest compound file: its header, one FAT sector and one
  // directory sector of 512 bytes each.
  static constexpr std::uintmax_t kSmallestCompoundFile = 3 * 512;
  char head[8] = {};
  std::ifstream in(path, std::ios::binary);
  // Eight bytes must be readable, so a shorter file is refused even when it begins with the RTF
  // mark.
  if (!in.read(head, sizeof head)) return false;
  if (std::memcmp(head, "{\\rtf", 5) == 0) return true;
  std::error_code error;
  return std::memcmp(head, kCompound, sizeof head) == 0 &&
         std::filesystem::file_size(path, error) >= kSmallestCompoundFile;
}

std::string JsonQuote(const std::string& text) {
  std::string out = "\"";
  // Bytes are taken unsigned so that UTF-8 bytes from 0x80 up are copied as they are; as negative
  // chars they would pass the c < 0x20 test and be escaped.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string FileUrl(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
  std::string url = "file://";
  for (unsigned char c : absolute) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      // High half of the byte first: a space (0x20) becomes %20, and the UTF-8 bytes C3 A9 become
      // %C3%A9.
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    }
  }
  return url;
}

}  // namespace wordproc
