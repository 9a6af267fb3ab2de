// The registry stand-in: keys and typed values under the Windows roots, kept
// per user in one SQLite database in the XDG configuration folder.
//
// Where it lives: $QUARNEL_REGISTRY (a file path) when set, else
// $XDG_CONFIG_HOME/Quarnel/registry.db (~/.config when XDG_CONFIG_HOME is
// unset or not absolute). SetRegistryPath overrides both for the process.
// Every root (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
// HKEY_USERS) lives in that one file: the machine-wide roots are a per-user
// model, which is what the printer installer and the spooler model write.
//
// Semantics follow the Win32 registry where callers rely on it:
// - key and value names compare without regard to ASCII case and keep the
//   case they were created with; a key path is split at backslashes (a
//   forward slash is part of a name, as on Windows);
// - values are typed byte strings. REG_SZ holds UTF-16LE text with its
//   terminating zero (2 x length + 2 bytes), so readers that look at sizes see
//   what they would on Windows; the string helpers convert to and from UTF-8;
//   REG_DWORD is 4 little-endian bytes;
// - subkeys enumerate in name order, values in the order they were first set
//   (setting an existing value keeps its place);
// - a key handle names its key by path: when another process deletes the key,
//   later operations through the handle fail (Win32's ERROR_KEY_DELETED).
//
// Concurrency: every write is one SQLite transaction (BEGIN IMMEDIATE ...
// COMMIT) on a WAL database with a busy time-out, so several Quarnel
// processes can read and write at once. Within a process one connection per
// database is shared under a lock; the handles are cheap values and may be
// used from any thread.
//
// Failures: nothing throws. Opening reports a missing key as nullopt, reads
// report a missing value (or one of another type) as nullopt, writes report
// false. A database that SQLite finds damaged is moved aside to
// "<file>.damaged-<time>" (its -wal and -shm with it) and a fresh, empty one
// is started in its place; the move is reported through the registry log.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace win {

enum class RegistryRoot { kClassesRoot, kCurrentUser, kLocalMachine, kUsers };

// The value types keep their Win32 numbers, since they are stored.
enum class RegistryType : std::uint32_t {
  kNone = 0,
  kString = 1,        // REG_SZ
  kExpandString = 2,  // REG_EXPAND_SZ
  kBinary = 3,        // REG_BINARY
  kDword = 4,         // REG_DWORD
  kMultiString = 7,   // REG_MULTI_SZ
  kQword = 11,        // REG_QWORD
};

struct RegistryValue {
  std::string name;
  RegistryType type = RegistryType::kNone;
  std::vector<std::uint8_t> data;
};

// Environment setting that names the database file.
inline constexpr const char* kRegistryPathSetting = "QUARNEL_REGISTRY";

// How long a write waits for another process's transaction before it fails.
inline constexpr int kRegistryBusyTimeoutMs = 10000;

// The database file in use: the override, else the setting, else the XDG
// default.
std::string GetRegistryPath();
// Overrides the database file for this process (empty: back to the setting
// and the default). Connections to the previous file are closed.
void SetRegistryPath(const std::string& path);

// Receives one line per notable event (a damaged file moved aside, a write
// that failed). Null: lines go to stderr. Returns the previous receiver.
using RegistryLog = std::function<void(const std::string&)>;
RegistryLog SetRegistryLog(RegistryLog log);

// REG_SZ bytes of text (UTF-16LE with terminator) and back. Reading stops at
// the first zero character; an odd last byte is ignored.
std::vector<std::uint8_t> EncodeRegistryString(const std::string& utf8);
std::string DecodeRegistryString(const std::vector<std::uint8_t>& data);

class RegistryKey {
 public:
  // Opens an existing key ("" is the root itself); nullopt when it does not
  // exist or the database cannot be read.
  static std::optional<RegistryKey> Open(RegistryRoot root, const std::string& path);
  // Opens a key, creating it and its missing parents in one transaction;
  // nullopt when the database cannot be written.
  static std::optional<RegistryKey> Create(RegistryRoot root, const std::string& path);

  RegistryRoot root() const { return root_; }
  // The key's path below its root, backslash-separated, as given.
  const std::string& path() const { return path_; }

  // Subkeys, created or opened below this one.
  std::optional<RegistryKey> OpenSubKey(const std::string& subPath) const;
  std::optional<RegistryKey> CreateSubKey(const std::string& subPath) const;

  // A value's type and bytes; nullopt when it does not exist.
  std::optional<RegistryValue> Query(const std::string& name) const;
  // REG_SZ or REG_EXPAND_SZ as UTF-8 (no expansion).
  std::optional<std::string> GetString(const std::string& name) const;
  // REG_DWORD of exactly 4 bytes.
  std::optional<std::uint32_t> GetDword(const std::string& name) const;
  // REG_BINARY bytes.
  std::optional<std::vector<std::uint8_t>> GetBinary(const std::string& name) const;

  // Sets a value of any type with the bytes as given.
  bool Set(const std::string& name, RegistryType type, const std::vector<std::uint8_t>& data) const;
  bool SetString(const std::string& name, const std::string& utf8) const;
  bool SetDword(const std::string& name, std::uint32_t value) const;
  bool SetBinary(const std::string& name, const std::vector<std::uint8_t>& data) const;

  // False when the value did not exist or could not be deleted.
  bool DeleteValue(const std::string& name) const;
  // Deletes a direct subkey that has no subkeys of its own (RegDeleteKey);
  // false when it is missing, has subkeys or cannot be deleted.
  bool DeleteSubKey(const std::string& name) const;
  // Deletes a subkey (empty: everything below this key) with all it holds
  // (RegDeleteTree); false when it is missing or cannot be deleted.
  bool DeleteTree(const std::string& subPath = {}) const;

  // Direct subkeys' names in name order, and the values in the order they
  // were first set; empty when the key is gone.
  std::vector<std::string> SubKeyNames() const;
  std::vector<RegistryValue> Values() const;

  // True while the key still exists.
  bool Exists() const;

 private:
  RegistryKey(RegistryRoot root, std::string path) : root_(root), path_(std::move(path)) {}

  RegistryRoot root_;
  std::string path_;
};

// The application profile of the framework's SetRegistryKey: sections are
// subkeys of HKEY_CURRENT_USER\Software\<company>\<application>, entries
// their values. Reads give the default when the section, the entry or the
// database is not there; writes create the section.
class Profile {
 public:
  Profile(std::string company, std::string application);

  // "Software\<company>\<application>".
  std::string KeyPath() const;

  std::string GetString(const std::string& section, const std::string& entry, const std::string& fallback) const;
  bool WriteString(const std::string& section, const std::string& entry, const std::string& value) const;
  // A REG_DWORD entry; a REG_SZ holding a decimal number is read too.
  int GetInt(const std::string& section, const std::string& entry, int fallback) const;
  bool WriteInt(const std::string& section, const std::string& entry, int value) const;

 private:
  std::string company_;
  std::string application_;
};

}  // namespace win
