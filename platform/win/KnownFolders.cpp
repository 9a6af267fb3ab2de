/*
 * Looks up folders from environment variables, with the password entry, the home folder or /tmp to
 * fall back on, and the program's own path from /proc. Nothing is cached, so a changed variable
 * shows at the next call. A folder that cannot be determined is an empty string; test for it
 * before appending a name, or the path would start at the root. Only GetRuntimeFolder and
 * CreateFolders create anything on disk.
 */
#include "platform/win/KnownFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace win {
namespace {

// An environment value that names an absolute folder, without trailing
// slashes; empty otherwise (XDG says relative values are to be ignored).
std::string AbsoluteFolderFromEnv(const char* name) {
  // "/data//" comes back as "/data", while "/" itself is kept.
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  std::string folder(value);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string PasswordEntryField(bool wantHome) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // The system may give no size limit (-1), so 16384 bytes are used then. The entry's strings
  // point into this buffer, which is why the field is returned as a copy.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry; only the null result tells that case
  // apart.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  const char* field = wantHome ? found->pw_dir : found->pw_name;
  return field != nullptr ? std::string(field) : std::string();
}

}  // namespace

std::string GetHomeFolder() {
  std::string home = AbsoluteFolderFromEnv("HOME");
  if (!home.empty()) return home;
  return PasswordEntryField(true);
}

// An XDG base folder: the variable when absolute, else the home folder and
// the default below it.
std::string XdgBaseFolder(const char* variable, const char* belowHome) {
  std::string folder = AbsoluteFolderFromEnv(variable);
  if (!folder.empty()) return folder;
  std::string home = GetHomeFolder();
  if (home.empty()) return {};
  // belowHome begins with a slash, so a home of "/" is emptied to give "/.config" and not
  // "//.config".
  if (home == "/") home.clear();
  return home + belowHome;
}

std::string GetAppDataFolder() { return XdgBaseFolder("XDG_DATA_HOME", "/.local/share"); }

std::string GetConfigFolder() { return XdgBaseFolder("XDG_CONFIG_HOME", "/.config"); }

std::string GetDocumentsFolder() {
  std::string folder = AbsoluteFolderFromEnv("XDG_DOCUMENTS_DIR");
  if (!folder.empty()) return folder;
  std::string home = GetHomeFolder();
  if (home.empty()) return {};
  std::error_code error;
  const std::string documents = (home == "/" ? std::string() : home) + "/Documents";
  // Falls back to the home folder when there is no Documents folder; the error overload keeps a
  // failed lookup from throwing.
  return std::filesystem::is_directory(documents, error) ? documents : home;
}

std::string GetTempFolder() {
  std::string folder = AbsoluteFolderFromEnv("TMPDIR");
  return folder.empty() ? std::string("/tmp") : folder;
}

std::string GetModulePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

std::string GetModuleFolder() {
  std::string path = GetModulePath();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // A program directly below the root has its slash at 0, where substr would give an empty string.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string GetUserName() {
  std::string name = PasswordEntryField(false);
  if (!name.empty()) return name;
  const char* user = std::getenv("USER");
  return user != nullptr ? std::string(user) : std::string();
}

namespace {

// A folder that only the running user owns and may enter.
bool IsPrivateFolder(const std::string& folder) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link is refused even when it points to a suitable
  // folder.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // The mask 077 covers all group and other permissions: 0700 passes, 0750 does not.
  return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::string GetRuntimeFolder() {
  std::string folder = AbsoluteFolderFromEnv("XDG_RUNTIME_DIR");
  if (!folder.empty() && IsPrivateFolder(folder)) return folder;
  folder = GetTempFolder() + "/quarnel-runtime-" + std::to_string(::geteuid());
  // A folder left by an earlier run is accepted here, and the test below then decides whether it
  // can be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateFolder(folder) ? folder : std::string();
}

bool CreateFolders(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  std::filesystem::create_directories(path, error);
  // The result depends on whether the folder is there at the end, so one that already existed
  // counts as success.
  return std::filesystem::is_directory(path, error);
}

}  // namespace win
