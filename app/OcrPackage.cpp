/*
 * Writes and unpacks tar archives as a sequence of 512-byte blocks: a header, the file's bytes
 * padded to a full block, and zero blocks at the end. Both directions share the field widths and
 * HeaderChecksum, so a change to the header layout must be made in the writer and the reader
 * together. The reader checks a member's header, name, type and size before it creates anything
 * for that member. It stops at the first failure, leaving earlier members on disk.
 */
#include "app/OcrPackage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kNameField = 100;
constexpr std::size_t kPrefixField = 155;
constexpr std::size_t kCopyChunk = 1 << 16;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A mode of 0644 in a field of 8 becomes "0000644".
void PutOctal(char* field, std::size_t width, std::uint64_t value) {
  // width - 1 digits and a terminating NUL.
  std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1), static_cast<unsigned long long>(value));
}

// The field's octal number; false when it holds anything else.
bool GetOctal(const char* field, std::size_t width, std::uint64_t& value) {
  value = 0;
  std::size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  bool digits = false;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    // Tested before the multiplication: a value of at most 2^60 times 8 plus 7 still fits in 64
    // bits.
    if (value > (std::uint64_t{1} << 60)) return false;
    value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
    digits = true;
  }
  // After the digits only spaces and NULs may follow, so "12 3" is refused; a field without a
  // digit fails at the return.
  for (; i < width; ++i)
    if (field[i] != ' ' && field[i] != '\0') return false;
  return digits;
}

std::uint32_t HeaderChecksum(const unsigned char* header) {
  std::uint32_t sum = 0;
  // The checksum's own eight bytes count as spaces, so the sum is the same before the field is
  // filled and after. The largest sum, 512 * 255 = 130560, is 377000 in octal and fits the six
  // digits written.
  for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : header[i];
  return sum;
}

// A field that is filled completely has no NUL, so the length is bounded by the width.
std::string FieldText(const char* field, std::size_t width) { return std::string(field, strnlen(field, width)); }

// Splits a member name into its components; false for a name a package of
// ours never has.
bool SplitName(const std::string& name, const TarLimits& limits, std::vector<std::string>& parts) {
  if (name.empty() || name.size() > limits.maxNameLength || name.front() == '/') return false;
  parts.clear();
  std::size_t start = 0;
  std::string trimmed = name;
  if (trimmed.back() == '/') trimmed.pop_back();  // folders may carry a trailing slash
  // The <= lets a remaining final slash yield an empty part: "a//" is trimmed to "a/", whose
  // second part is empty and refuses the name.
  while (start <= trimmed.size()) {
    std::size_t end = trimmed.find('/', start);
    if (end == std::string::npos) end = trimmed.size();
    std::string part = trimmed.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part)
      if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    parts.push_back(part);
    start = end + 1;
  }
  return !parts.empty() && static_cast<int>(parts.size()) <= limits.maxDepth;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size, std::string& error) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    // A signal that interrupts the call has written nothing; the same bytes are tried again. A
    // short write just advances data and goes on.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::string("cannot write: ") + std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteTarArchive(const std::string& path, const std::vector<TarEntry>& entries) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  for (const TarEntry& entry : entries) {
    unsigned char header[kBlock] = {};
    char* h = reinterpret_cast<char*>(header);
    std::string name = entry.name;
    if (entry.type == '5' && (name.empty() || name.back() != '/')) name += '/';
    std::string prefix;
    if (name.size() > kNameField) {
      // The search starts before the last character, so that a folder's trailing slash is not
      // taken as the split. A name of 120 bytes with its last inner slash at 90 becomes a prefix
      // of 90 bytes and a name of 29; the slash itself is not stored.
      const std::size_t split = name.rfind('/', name.size() - 2);
      if (split == std::string::npos || split > kPrefixField || name.size() - split - 1 > kNameField) return false;
      prefix = name.substr(0, split);
      name = name.substr(split + 1);
    }
    std::memcpy(h, name.data(), name.size());
    PutOctal(h + 100, 8, entry.mode & 07777);
    PutOctal(h + 108, 8, 0);
    PutOctal(h + 116, 8, 0);
    // Only type '0' has its data written below, so other types must announce a size of 0 or the
    // reader would lose its place.
    PutOctal(h + 124, 12, entry.type == '0' ? entry.data.size() : 0);
    PutOctal(h + 136, 12, 0);
    h[156] = entry.type;
    std::memcpy(h + 157, entry.linkName.data(), std::min<std::size_t>(entry.linkName.size(), kNameField));
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    std::memcpy(h + 345, prefix.data(), prefix.size());
    // Must come after every other field is set, because the sum covers them. The six digits and
    // their NUL fill seven bytes; the space on the next line fills the eighth.
    std::snprintf(h + 148, 8, "%06o", HeaderChecksum(header));
    h[155] = ' ';
    if (std::fwrite(header, 1, kBlock, file.get()) != kBlock) return false;
    if (entry.type == '0' && !entry.data.empty()) {
      if (std::fwrite(entry.data.data(), 1, entry.data.size(), file.get()) != entry.data.size()) return false;
      // 1000 bytes need 24 more; the outer remainder turns a full block's 512 into 0.
      const std::size_t pad = (kBlock - entry.data.size() % kBlock) % kBlock;
      static const unsigned char zeros[kBlock] = {};
      if (pad && std::fwrite(zeros, 1, pad, file.get()) != pad) return false;
    }
  }
  static const unsigned char end[2 * kBlock] = {};
  if (std::fwrite(end, 1, sizeof end, file.get()) != sizeof end) return false;
  // Flushed here because FileCloser drops the result of fclose, and a full disk may show only when
  // the buffer is written out.
  return std::fflush(file.get()) == 0 && !std::ferror(file.get());
}

bool UnpackTarArchive(const std::string& archive, const std::string& target, std::string& error,
                      const TarLimits& limits) {
  File file(std::fopen(archive.c_str(), "rb"));
  if (!file) {
    error = "cannot open the package: " + std::string(std::strerror(errno));
    return false;
  }
  int entries = 0;
  std::int64_t total = 0;
  std::vector<unsigned char> chunk(kCopyChunk);
  for (;;) {
    unsigned char header[kBlock];
    if (std::fread(header, 1, kBlock, file.get()) != kBlock) {
      error = "the package ends without its end marker";
      return false;
    }
    bool zero = true;
    for (unsigned char b : header) zero = zero && b == 0;
    // The first all-zero block ends the unpacking; what follows it is not read.
    if (zero) return true;  // the end marker
    const char* h = reinterpret_cast<const char*>(header);
    std::uint64_t checksum = 0, size = 0, mode = 0;
    if (!GetOctal(h + 148, 8, checksum) || checksum != HeaderChecksum(header)) {
      error = "a member header is damaged";
      return false;
    }
    if (std::memcmp(h + 257, "ustar", 5) != 0 || !GetOctal(h + 124, 12, size) || !GetOctal(h + 100, 8, mode)) {
      error = "a member header is not of the ustar format";
      return false;
    }
    if (++entries > limits.maxEntries) {
      error = "the package holds too many members";
      return false;
    }
    std::string name = FieldText(h, kNameField);
    const std::string prefix = FieldText(h + 345, kPrefixField);
    if (!prefix.empty()) name = prefix + "/" + name;
    std::vector<std::string> parts;
    if (!SplitName(name, limits, parts)) {
      error = "a member has a name that is not allowed: " + name;
      return false;
    }
    const char type = h[156];
    // A NUL type counts as a regular file too.
    const bool isFile = type == '0' || type == '\0';
    if (!isFile && type != '5') {
      error = "a member is neither a file nor a folder: " + name;
      return false;
    }
    if (!isFile && size != 0) {
      error = "a folder member has contents: " + name;
      return false;
    }
    // The size is held to maxFileBytes first, so the signed sum after it works with a bounded
    // number. Announced sizes count towards the total before any of their bytes are written.
    if (size > static_cast<std::uint64_t>(limits.maxFileBytes) ||
        total + static_cast<std::int64_t>(size) > limits.maxTotalBytes) {
      error = "the package is larger than allowed";
      return false;
    }
    total += static_cast<std::int64_t>(size);

    // Folders on the way are made here; each must be a real folder.
    std::string path = target;
    // For a file the last part is its own name and is left to the open call below.
    const std::size_t folders = isFile ? parts.size() - 1 : parts.size();
    for (std::size_t i = 0; i < folders; ++i) {
      path += "/" + parts[i];
      if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
      }
      // lstat looks at the entry itself, so a link to a folder standing here is refused, even
      // though mkdir reported EEXIST.
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "not a folder: " + path;
        return false;
      }
    }
    if (!isFile) continue;

    path += "/" + parts.back();
    // Drops set-id bits and write access for group and others, and gives the owner read and write:
    // 04777 becomes 0755, 0444 becomes 0644.
    const mode_t fileMode = static_cast<mode_t>((mode & 0755) | 0600);
    // O_EXCL makes a second member of the same name fail instead of overwriting the first.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode);
    if (fd < 0) {
      error = "cannot create " + path + ": " + std::strerror(errno);
      return false;
    }
    std::uint64_t left = size;
    bool ok = true;
    while (ok && left > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
      if (std::fread(chunk.data(), 1, want, file.get()) != want) {
        error = "the package ends inside " + name;
        ok = false;
        break;
      }
      ok = WriteAll(fd, chunk.data(), want, error);
      left -= want;
    }
    // A failing close is an error of its own, but must not replace the message of an earlier one.
    if (::close(fd) != 0 && ok) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      ok = false;
    }
    if (!ok) return false;
    // The seek may pass the end of a file whose padding is cut; the next header read then fails.
    const std::size_t pad = (kBlock - size % kBlock) % kBlock;
    if (pad && std::fseek(file.get(), static_cast<long>(pad), SEEK_CUR) != 0) {
      error = "the package ends inside " + name;
      return false;
    }
  }
}
