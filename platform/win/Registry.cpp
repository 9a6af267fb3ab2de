/*
 * Emulates the Windows registry in an SQLite file: keys are rows linked by parent id, and values
 * hang off a key id. A RegistryKey works from a root and a path, not a row id, so its operations
 * fetch the current Database, enter a transaction through Database::Run and walk the path again
 * with FindKey. Run opens and checks the file, and turns a thrown DbFailure into a rollback, a log
 * line and false. StateMutex guards the path override, the log receiver and the table of
 * databases, while each Database guards its connection with its own mutex. Profile stores program
 * settings on top of this.
 */
#include "platform/win/Registry.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/win/DynamicLibraryInternal.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/Unicode.h"

namespace win {
namespace {

// Indexed by the numeric value of RegistryRoot, so the order must match that enum. The names are
// also stored as rows in keys, so renaming one would hide what existing files hold beneath it.
constexpr const char* kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                      "HKEY_USERS"};

// Parent id of the root keys.
constexpr sqlite3_int64 kTopParent = 0;

// NOCASE makes lookups and the UNIQUE rules ignore the case of ASCII letters: "Software" and
// "SOFTWARE" under one parent are the same key, and the spelling stored first stays. The ON
// CONFLICT clauses below rely on these UNIQUE pairs, so both must change together.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS vals("
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, name));";

// Lock order is Database::mutex_ first, then this one, because Run logs while it holds its own
// mutex. Code holding this mutex must not call Run, nor Log, which takes it again.
std::mutex& StateMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& PathOverride() {
  static std::string path;
  return path;
}

RegistryLog& LogReceiver() {
  static RegistryLog log;
  return log;
}

// The receiver is copied under the lock and called after its release, so it may itself call
// SetRegistryLog or GetRegistryPath. Run calls this with its mutex_ held, so a receiver must not
// read or write keys of the same database.
void Log(const std::string& line) {
  RegistryLog log;
  {
    std::lock_guard lock(StateMutex());
    log = LogReceiver();
  }
  if (log)
    log(line);
  else
    std::fprintf(stderr, "[registry] %s\n", line.c_str());
}

// Extended SQLite codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX, 779, is 3 *
// 256 + 11 and masks down to SQLITE_CORRUPT, 11.
bool IsDamage(int code) {
  code &= 0xFF;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// Splits a key path at backslashes, dropping empty parts ("a\\b\" is a\b).
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

std::string JoinPath(const std::string& base, const std::string& sub) {
  if (base.empty()) return sub;
  if (sub.empty()) return base;
  return base + "\\" + sub;
}

// SQLite, loaded on first use: a program that never opens the registry (the
// console converter) does not load it at every start.
struct SqliteApi {
  // decltype only names the header's declarations, so each pointer gets the exact SQLite signature
  // without a link-time reference to the library. A function added here needs its Bind line in
  // LoadSqlite as well, or it stays null.
  decltype(&::sqlite3_open_v2) open_v2 = nullptr;
  decltype(&::sqlite3_busy_timeout) busy_timeout = nullptr;
  decltype(&::sqlite3_prepare_v2) prepare_v2 = nullptr;
  decltype(&::sqlite3_finalize) finalize = nullptr;
  decltype(&::sqlite3_bind_int64) bind_int64 = nullptr;
  decltype(&::sqlite3_bind_text) bind_text = nullptr;
  decltype(&::sqlite3_bind_blob) bind_blob = nullptr;
  decltype(&::sqlite3_step) step = nullptr;
  decltype(&::sqlite3_column_int64) column_int64 = nullptr;
  decltype(&::sqlite3_column_text) column_text = nullptr;
  decltype(&::sqlite3_column_bytes) column_bytes = nullptr;
  decltype(&::sqlite3_column_blob) column_blob = nullptr;
  decltype(&::sqlite3_exec) exec = nullptr;
  decltype(&::sqlite3_close_v2) close_v2 = nullptr;
  decltype(&::sqlite3_errstr) errstr = nullptr;
  decltype(&::sqlite3_changes) changes = nullptr;
};

using internal::Bind;

constexpr const char* kSqliteLibrary = "libsqlite3.so.0";

// The library's functions, loaded once (it stays loaded); null when the
// library or one of its functions cannot be found.
const SqliteApi* LoadSqlite() {
  // The static initialiser runs once even when several threads arrive together. Failure is
  // remembered too: after a null result, later calls in this process do not try again.
  static const SqliteApi* const api = []() -> const SqliteApi* {
    void* library = dlopen(kSqliteLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static SqliteApi table;
    const bool bound = Bind(library, "sqlite3_open_v2", table.open_v2) &&
                       Bind(library, "sqlite3_busy_timeout", table.busy_timeout) &&
                       Bind(library, "sqlite3_prepare_v2", table.prepare_v2) &&
                       Bind(library, "sqlite3_finalize", table.finalize) &&
                       Bind(library, "sqlite3_bind_int64", table.bind_int64) &&
                       Bind(library, "sqlite3_bind_text", table.bind_text) &&
                       Bind(library, "sqlite3_bind_blob", table.bind_blob) &&
                       Bind(library, "sqlite3_step", table.step) &&
                       Bind(library, "sqlite3_column_int64", table.column_int64) &&
                       Bind(library, "sqlite3_column_text", table.column_text) &&
                       Bind(library, "sqlite3_column_bytes", table.column_bytes) &&
                       Bind(library, "sqlite3_column_blob", table.column_blob) &&
                       Bind(library, "sqlite3_exec", table.exec) &&
                       Bind(library, "sqlite3_close_v2", table.close_v2) &&
                       Bind(library, "sqlite3_errstr", table.errstr) &&
                       Bind(library, "sqlite3_changes", table.changes);
    if (!bound) {
      dlclose(library);
      return nullptr;
    }
    return &table;
  }();
  return api;
}

// The loaded library, for the code that runs on an open connection (which
// only exists once the library is loaded).
const SqliteApi& Sql() { return *LoadSqlite(); }

// The text of a result code.
std::string ResultText(int rc) {
  const SqliteApi* api = LoadSqlite();
  return api ? api->errstr(rc) : std::string("cannot load ") + kSqliteLibrary;
}

// One prepared statement, finalised with its owner.
class Statement {
 public:
  // A failed prepare does not throw here: the code is kept in prepared_ and Step returns it, so
  // callers that chain Bind and Step need only one check. The -1 lets SQLite read sql up to its
  // closing zero.
  Statement(sqlite3* db, const char* sql) { prepared_ = Sql().prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { Sql().finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return prepared_ == SQLITE_OK; }
  int rc() const { return prepared_; }
  Statement& Bind(int i, sqlite3_int64 v) {
    Sql().bind_int64(stmt_, i, v);
    return *this;
  }
  Statement& Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's string need not live
    // until Step.
    Sql().bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& BindBlob(int i, const std::vector<std::uint8_t>& v) {
    // A zero-length blob must still be a blob, not NULL.
    Sql().bind_blob(stmt_, i, v.empty() ? "" : static_cast<const void*>(v.data()), static_cast<int>(v.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() {
    if (!ok()) return prepared_;
    return Sql().step(stmt_);
  }
  sqlite3_int64 Int(int col) const { return Sql().column_int64(stmt_, col); }
  std::string Text(int col) const {
    // column_text comes before column_bytes because it may convert the value, and the length
    // wanted is that of the converted text. Using the length keeps zero bytes inside the text.
    const auto* p = reinterpret_cast<const char*>(Sql().column_text(stmt_, col));
    return p ? std::string(p, static_cast<size_t>(Sql().column_bytes(stmt_, col))) : std::string();
  }
  std::vector<std::uint8_t> Blob(int col) const {
    const auto* p = static_cast<const std::uint8_t*>(Sql().column_blob(stmt_, col));
    const int n = Sql().column_bytes(stmt_, col);
    return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int prepared_ = SQLITE_OK;
};

// Thrown inside a database operation to abandon it; never leaves this file.
struct DbFailure {
  int code;
};

// Step reports SQLITE_ROW or SQLITE_DONE and Exec reports SQLITE_OK when things go well, so these
// three pass. The rest throw and land in Run, which rolls back.
void Check(int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) throw DbFailure{rc};
}

// The connection to one database file. Reopened when the file under the path
// changed (another process moved a damaged file aside) or disappeared.
class Database {
 public:
  explicit Database(std::string path) : path_(std::move(path)) {}
  ~Database() { Close(); }

  // Runs op(db) with a usable connection; write ops run inside BEGIN
  // IMMEDIATE ... COMMIT, reads in a deferred one. A damaged file is moved aside once and the op is
  // retried on a fresh one. False when it could not be done.
  template <typename Op>
  bool Run(bool write, Op&& op) {
    // Held for the whole operation, since threads share one connection and with it one
    // transaction. The mutex is not recursive: an op must work on db with helpers such as FindKey
    // and CreateKey, not call a RegistryKey method that comes back to Run.
    std::lock_guard lock(mutex_);
    const auto busyDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRegistryBusyTimeoutMs);
    for (int attempt = 0; attempt < 2; ++attempt) {
      int rc = EnsureOpen();
      // While other processes create the file or switch it to WAL, SQLite
      // can answer "locked" at once, without waiting in its busy handler:
      // that is waited out here, as long as the busy timeout.
      while ((rc & 0xff) == SQLITE_BUSY && std::chrono::steady_clock::now() < busyDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        rc = EnsureOpen();
      }
      if (rc == SQLITE_OK) {
        try {
          // Reads get a transaction too, so that the several statements of
          // one operation see one state of the file.
          int begun = Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
          while ((begun & 0xff) == SQLITE_BUSY && std::chrono::steady_clock::now() < busyDeadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            begun = Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
          }
          Check(begun);
          // A write op often looks a key up before changing it. BEGIN IMMEDIATE has taken the
          // write lock by now, so no other process can change the tree between that lookup and the
          // write.
          op(db_);
          Check(Exec("COMMIT"));
          return true;
        } catch (const DbFailure& failure) {
          rc = failure.code;
          // The result is ignored: when BEGIN failed or SQLite has already rolled back by itself,
          // no transaction is left and an error here is expected.
          Exec("ROLLBACK");
        }
      }
      // Only attempt 0 may set the file aside; attempt 1 then works on the fresh one. Damage met
      // again is logged and reported as failure, so Run cannot go on replacing file after file.
      if (IsDamage(rc) && attempt == 0) {
        Quarantine();
        continue;
      }
      Log(std::string("database ") + path_ + ": " + ResultText(rc));
      return false;
    }
    return false;
  }

 private:
  int Exec(const char* sql) { return Sql().exec(db_, sql, nullptr, nullptr, nullptr); }

  // An open connection follows the file, not its name, so after a rename or unlink by another
  // process it would go on using the old file. Device and inode together reveal that, and a path
  // that stat cannot examine counts as changed.
  bool FileChanged() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return true;
    return st.st_dev != dev_ || st.st_ino != ino_;
  }

  void Close() {
    if (db_ != nullptr) Sql().close_v2(db_);
    db_ = nullptr;
  }

  int EnsureOpen() {
    if (db_ != nullptr && !FileChanged()) return SQLITE_OK;
    Close();
    std::filesystem::path file(path_);
    if (file.has_parent_path()) CreateFolders(file.parent_path().string());
    if (!LoadSqlite()) return SQLITE_CANTOPEN;
    int rc = Sql().open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
    if (rc == SQLITE_OK) {
      Sql().busy_timeout(db_, kRegistryBusyTimeoutMs);
      rc = Initialise();
    }
    // open_v2 can hand back a connection even when it fails, and Initialise can fail on an open
    // one. Close sets db_ to null, so the next call starts over instead of taking a half-prepared
    // connection for a usable one.
    if (rc != SQLITE_OK) {
      Close();
      return rc;
    }
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
      dev_ = st.st_dev;
      ino_ = st.st_ino;
    }
    return SQLITE_OK;
  }

  // WAL, the schema, and a quick integrity check of what is already there.
  int Initialise() {
    // The first statement here that reads the file, so one that is no SQLite database shows up as
    // SQLITE_NOTADB, which Run answers with Quarantine.
    int rc = Exec("PRAGMA journal_mode=WAL");
    if (rc != SQLITE_OK) return rc;
    Exec("PRAGMA synchronous=NORMAL");
    {
      Statement check(db_, "PRAGMA quick_check");
      if (!check.ok()) return check.rc();
      rc = check.Step();
      if (rc != SQLITE_ROW) return rc;
      // quick_check yields the single row "ok" for a sound file and otherwise rows that describe
      // problems, so the first row decides. Returning SQLITE_CORRUPT sends the finding the same
      // way as damage SQLite reports itself. The end of the block finalises the statement, which
      // ends its read before the schema runs.
      if (check.Text(0) != "ok") return SQLITE_CORRUPT;
    }
    return Exec(kSchema);
  }

  // Moves the damaged file (with its journal files) aside and leaves the path
  // free for a fresh database.
  void Quarantine() {
    Close();
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string target = path_ + ".damaged-" + stamp;
    // The stamp counts whole seconds, so two damaged files within one second would share a name.
    // The loop then tries "-1", "-2" and so on, to keep the earlier copy from being overwritten.
    for (int n = 1; std::filesystem::exists(target); ++n)
      target = path_ + ".damaged-" + stamp + "-" + std::to_string(n);
    std::error_code error;
    std::filesystem::rename(path_, target, error);
    if (error) {
      Log("cannot move the damaged database " + path_ + " aside: " + error.message());
      // The path has to become free either way, or the next open would meet the same damage, so a
      // file that cannot be moved is deleted.
      std::filesystem::remove(path_, error);
    } else {
      Log("the database " + path_ + " was damaged; kept as " + target + ", starting a fresh one");
    }
    // Left under the old name, these journals would sit beside a fresh database they do not belong
    // to. They take the target's name plus the suffix, so the kept copy still finds its
    // write-ahead log. When one does not exist, rename fails and remove has nothing to do.
    for (const char* suffix : {"-wal", "-shm"}) {
      std::filesystem::rename(path_ + suffix, target + suffix, error);
      if (error) std::filesystem::remove(path_ + suffix, error);
    }
  }

  std::string path_;
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

std::string DefaultRegistryPath() {
  if (const char* set = std::getenv(kRegistryPathSetting); set != nullptr && set[0] != '\0') return set;
  return GetConfigFolder() + "/Quarnel/registry.db";
}

std::map<std::string, std::unique_ptr<Database>>& Databases() {
  static std::map<std::string, std::unique_ptr<Database>> databases;
  return databases;
}

Database& CurrentDatabase() {
  std::lock_guard lock(StateMutex());
  // Each path gets one Database, so threads using it share its connection and mutex. The default
  // path is worked out anew on each call, so a changed environment setting takes effect with the
  // next operation.
  std::string path = PathOverride().empty() ? DefaultRegistryPath() : PathOverride();
  auto& slot = Databases()[path];
  if (!slot) slot = std::make_unique<Database>(path);
  return *slot;
}

// Finds a key's id, walking from its root; 0 when a part is missing.
sqlite3_int64 FindKey(sqlite3* db, RegistryRoot root, const std::string& path) {
  sqlite3_int64 id = kTopParent;
  std::vector<std::string> parts = SplitPath(path);
  parts.insert(parts.begin(), kRootNames[static_cast<int>(root)]);
  // Each round goes one level down. For Software\App under the current user it looks up
  // HKEY_CURRENT_USER below parent 0, say id 2, then Software below 2, say id 5, then App below 5.
  // SQLite numbers these rows from 1, which leaves 0 free to mean both the top parent and
  // "missing".
  for (const std::string& part : parts) {
    Statement find(db, "SELECT id FROM keys WHERE parent = ? AND name = ?");
    find.Bind(1, id).Bind(2, part);
    int rc = find.Step();
    if (rc == SQLITE_DONE) return 0;
    Check(rc);
    id = find.Int(0);
  }
  return id;
}

// Adds each missing level and reads its id back with a SELECT, because an insert that meets an
// existing row does nothing and yields no new id. It belongs inside a write Run, so that a failure
// halfway also undoes the levels already added.
sqlite3_int64 CreateKey(sqlite3* db, RegistryRoot root, const std::string& path) {
  sqlite3_int64 id = kTopParent;
  std::vector<std::string> parts = SplitPath(path);
  parts.insert(parts.begin(), kRootNames[static_cast<int>(root)]);
  for (const std::string& part : parts) {
    Statement insert(db, "INSERT INTO keys(parent, name) VALUES(?, ?) ON CONFLICT(parent, name) DO NOTHING");
    Check(insert.Bind(1, id).Bind(2, part).Step());
    Statement find(db, "SELECT id FROM keys WHERE parent = ? AND name = ?");
    find.Bind(1, id).Bind(2, part);
    // Check would let SQLITE_DONE through, but a row that was just inserted or already there must
    // be found, so anything other than a row abandons the operation.
    if (find.Step() != SQLITE_ROW) throw DbFailure{SQLITE_INTERNAL};
    id = find.Int(0);
  }
  return id;
}

// Deletes the key id with everything below it; with includeSelf false the
// key itself stays, emptied of its values.
void DeleteSubtree(sqlite3* db, sqlite3_int64 id, bool includeSelf) {
  static constexpr const char* kTree =
      "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) ";
  const std::string vals = std::string(kTree) + "DELETE FROM vals WHERE key IN sub";
  const std::string keys = std::string(kTree) + "DELETE FROM keys WHERE id IN sub" + (includeSelf ? "" : " AND id != ?1");
  // Values go first: the subtree is found by walking keys, and with those rows gone nothing would
  // tell which values belonged to it. ?1 stands in more than one place but is bound once.
  Statement v(db, vals.c_str());
  Check(v.Bind(1, id).Step());
  Statement k(db, keys.c_str());
  Check(k.Bind(1, id).Step());
}

}  // namespace

std::string GetRegistryPath() {
  std::lock_guard lock(StateMutex());
  return PathOverride().empty() ? DefaultRegistryPath() : PathOverride();
}

void SetRegistryPath(const std::string& path) {
  std::lock_guard lock(StateMutex());
  PathOverride() = path;
  // Handles are path-based, so dropping the connections loses nothing.
  Databases().clear();
}

// Handing back the previous receiver lets the caller restore it later. Setting an empty one sends
// the lines to stderr again.
RegistryLog SetRegistryLog(RegistryLog log) {
  std::lock_guard lock(StateMutex());
  RegistryLog previous = std::move(LogReceiver());
  LogReceiver() = std::move(log);
  return previous;
}

// Writes UTF-16 with the low byte first and a closing zero unit, as Windows keeps its strings: "A"
// becomes the bytes 41 00 00 00.
std::vector<std::uint8_t> EncodeRegistryString(const std::string& utf8) {
  std::u16string wide = Utf8ToUtf16(utf8);
  std::vector<std::uint8_t> data;
  data.reserve(wide.size() * 2 + 2);
  for (char16_t c : wide) {
    data.push_back(static_cast<std::uint8_t>(c & 0xFF));
    data.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  data.push_back(0);
  data.push_back(0);
  return data;
}

// Takes data with or without the closing zero and ignores an odd last byte. Text after the first
// zero unit is dropped: 41 00 00 00 42 00 gives "A".
std::string DecodeRegistryString(const std::vector<std::uint8_t>& data) {
  std::u16string wide;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    wide.push_back(c);
  }
  return Utf16ToUtf8(wide);
}

std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, const std::string& path) {
  bool found = false;
  CurrentDatabase().Run(false, [&](sqlite3* db) { found = FindKey(db, root, path) != 0; });
  if (!found) return std::nullopt;
  return RegistryKey(root, path);
}

// The path is made in one transaction, so a failure leaves no half-built branch behind. For a key
// that already exists it changes nothing and succeeds.
std::optional<RegistryKey> RegistryKey::Create(RegistryRoot root, const std::string& path) {
  if (!CurrentDatabase().Run(true, [&](sqlite3* db) { CreateKey(db, root, path); })) return std::nullopt;
  return RegistryKey(root, path);
}

std::optional<RegistryKey> RegistryKey::OpenSubKey(const std::string& subPath) const {
  return Open(root_, JoinPath(path_, subPath));
}

std::optional<RegistryKey> RegistryKey::CreateSubKey(const std::string& subPath) const {
  // Like RegCreateKeyEx on an open handle: the parent must still be there.
  const std::string full = JoinPath(path_, subPath);
  bool created = false;
  CurrentDatabase().Run(true, [&](sqlite3* db) {
    // Without this test CreateKey would silently bring a deleted parent back.
    if (FindKey(db, root_, path_) == 0) return;
    CreateKey(db, root_, full);
    created = true;
  });
  if (!created) return std::nullopt;
  return RegistryKey(root_, full);
}

std::optional<RegistryValue> RegistryKey::Query(const std::string& name) const {
  std::optional<RegistryValue> value;
  CurrentDatabase().Run(false, [&](sqlite3* db) {
    sqlite3_int64 id = FindKey(db, root_, path_);
    if (id == 0) return;
    Statement q(db, "SELECT name, type, data FROM vals WHERE key = ? AND name = ?");
    q.Bind(1, id).Bind(2, name);
    int rc = q.Step();
    if (rc == SQLITE_DONE) return;
    Check(rc);
    // Everything is copied out before q is finalised at the end of the lambda. The name returned
    // is the stored spelling, which can differ in case from the one asked for.
    value = RegistryValue{q.Text(0), static_cast<RegistryType>(q.Int(1)), q.Blob(2)};
  });
  return value;
}

std::optional<std::string> RegistryKey::GetString(const std::string& name) const {
  auto value = Query(name);
  if (!value || (value->type != RegistryType::kString && value->type != RegistryType::kExpandString))
    return std::nullopt;
  return DecodeRegistryString(value->data);
}

std::optional<std::uint32_t> RegistryKey::GetDword(const std::string& name) const {
  auto value = Query(name);
  // A value of another length is refused, not padded or cut. The bytes are joined low one first,
  // whatever the machine's own order: 78 56 34 12 gives 0x12345678, matching SetDword.
  if (!value || value->type != RegistryType::kDword || value->data.size() != 4) return std::nullopt;
  const auto& d = value->data;
  return static_cast<std::uint32_t>(d[0]) | static_cast<std::uint32_t>(d[1]) << 8 |
         static_cast<std::uint32_t>(d[2]) << 16 | static_cast<std::uint32_t>(d[3]) << 24;
}

std::optional<std::vector<std::uint8_t>> RegistryKey::GetBinary(const std::string& name) const {
  auto value = Query(name);
  if (!value || value->type != RegistryType::kBinary) return std::nullopt;
  return std::move(value->data);
}

bool RegistryKey::Set(const std::string& name, RegistryType type, const std::vector<std::uint8_t>& data) const {
  bool done = false;
  CurrentDatabase().Run(true, [&](sqlite3* db) {
    sqlite3_int64 id = FindKey(db, root_, path_);
    if (id == 0) return;
    // An existing value keeps its row, and so its place in the enumeration.
    Statement set(db,
                  "INSERT INTO vals(key, name, type, data) VALUES(?, ?, ?, ?) "
                  "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    set.Bind(1, id).Bind(2, name).Bind(3, static_cast<sqlite3_int64>(type)).BindBlob(4, data);
    Check(set.Step());
    done = true;
  });
  return done;
}

bool RegistryKey::SetString(const std::string& name, const std::string& utf8) const {
  return Set(name, RegistryType::kString, EncodeRegistryString(utf8));
}

bool RegistryKey::SetDword(const std::string& name, std::uint32_t value) const {
  return Set(name, RegistryType::kDword,
             {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
              static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

bool RegistryKey::SetBinary(const std::string& name, const std::vector<std::uint8_t>& data) const {
  return Set(name, RegistryType::kBinary, data);
}

bool RegistryKey::DeleteValue(const std::string& name) const {
  bool deleted = false;
  CurrentDatabase().Run(true, [&](sqlite3* db) {
    sqlite3_int64 id = FindKey(db, root_, path_);
    if (id == 0) return;
    Statement del(db, "DELETE FROM vals WHERE key = ? AND name = ?");
    Check(del.Bind(1, id).Bind(2, name).Step());
    // changes counts the rows of the DELETE just run, one or none since key and name are unique
    // together. Run's mutex keeps other threads' statements on this connection from disturbing the
    // count.
    deleted = Sql().changes(db) > 0;
  });
  return deleted;
}

bool RegistryKey::DeleteSubKey(const std::string& name) const {
  bool deleted = false;
  CurrentDatabase().Run(true, [&](sqlite3* db) {
    sqlite3_int64 id = FindKey(db, root_, JoinPath(path_, name));
    // An empty name, or one of backslashes alone, joins to this key's own path and FindKey would
    // find it. The second test stops the key from deleting itself that way.
    if (id == 0 || SplitPath(name).empty()) return;
    Statement children(db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
    children.Bind(1, id);
    int rc = children.Step();
    // A key that still has subkeys is left alone, as RegDeleteKey does; DeleteTree removes whole
    // branches.
    if (rc == SQLITE_ROW) return;
    Check(rc);
    DeleteSubtree(db, id, true);
    deleted = true;
  });
  return deleted;
}

bool RegistryKey::DeleteTree(const std::string& subPath) const {
  bool deleted = false;
  CurrentDatabase().Run(true, [&](sqlite3* db) {
    sqlite3_int64 id = FindKey(db, root_, JoinPath(path_, subPath));
    if (id == 0) return;
    // RegDeleteTree with no subkey empties the key but keeps it.
    DeleteSubtree(db, id, !SplitPath(subPath).empty());
    deleted = true;
  });
  return deleted;
}

std::vector<std::string> RegistryKey::SubKeyNames() const {
  std::vector<std::string> names;
  CurrentDatabase().Run(false, [&](sqlite3* db) {
    sqlite3_int64 id = FindKey(db, root_, path_);
    if (id == 0) return;
    // The column's NOCASE collation applies to the sort too, so "alpha" comes before "Beta".
    Statement list(db, "SELECT name FROM keys WHERE parent = ? ORDER BY name");
    list.Bind(1, id);
    int rc;
    while ((rc = list.Step()) == SQLITE_ROW) names.push_back(list.Text(0));
    Check(rc);
  });
  return names;
}

std::vector<RegistryValue> RegistryKey::Values() const {
  std::vector<RegistryValue> values;
  CurrentDatabase().Run(false, [&](sqlite3* db) {
    sqlite3_int64 id = FindKey(db, root_, path_);
    if (id == 0) return;
    // A new value gets a rowid above those present, so this lists values in the order they were
    // first set.
    Statement list(db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY rowid");
    list.Bind(1, id);
    int rc;
    while ((rc = list.Step()) == SQLITE_ROW)
      values.push_back(RegistryValue{list.Text(0), static_cast<RegistryType>(list.Int(1)), list.Blob(2)});
    Check(rc);
  });
  return values;
}

bool RegistryKey::Exists() const {
  bool found = false;
  CurrentDatabase().Run(false, [&](sqlite3* db) { found = FindKey(db, root_, path_) != 0; });
  return found;
}

Profile::Profile(std::string company, std::string application)
    : company_(std::move(company)), application_(std::move(application)) {}

// Callers join the section to this path; an empty section leaves the application's own key.
std::string Profile::KeyPath() const { return "Software\\" + company_ + "\\" + application_; }

std::string Profile::GetString(const std::string& section, const std::string& entry,
                               const std::string& fallback) const {
  auto key = RegistryKey::Open(RegistryRoot::kCurrentUser, JoinPath(KeyPath(), section));
  if (!key) return fallback;
  return key->GetString(entry).value_or(fallback);
}

bool Profile::WriteString(const std::string& section, const std::string& entry, const std::string& value) const {
  auto key = RegistryKey::Create(RegistryRoot::kCurrentUser, JoinPath(KeyPath(), section));
  return key && key->SetString(entry, value);
}

int Profile::GetInt(const std::string& section, const std::string& entry, int fallback) const {
  auto key = RegistryKey::Open(RegistryRoot::kCurrentUser, JoinPath(KeyPath(), section));
  if (!key) return fallback;
  // WriteInt stores a kDword, so that form is tried first, and the cast restores negative numbers:
  // -1 is kept as 0xFFFFFFFF and comes back as -1. A string is accepted next if strtol uses it up:
  // "12" gives 12, while "12x" stops at the x and gives the fallback.
  if (auto dword = key->GetDword(entry)) return static_cast<int>(*dword);
  if (auto text = key->GetString(entry)) {
    char* end = nullptr;
    long value = std::strtol(text->c_str(), &end, 10);
    if (!text->empty() && end != nullptr && *end == '\0') return static_cast<int>(value);
  }
  return fallback;
}

bool Profile::WriteInt(const std::string& section, const std::string& entry, int value) const {
  auto key = RegistryKey::Create(RegistryRoot::kCurrentUser, JoinPath(KeyPath(), section));
  return key && key->SetDword(entry, static_cast<std::uint32_t>(value));
}

}  // namespace win
