/*
 * Serves the library's one COM class and writes or removes its registry entries. DllGetClassObject
 * hands out a single static factory, whose CreateInstance builds a CContexa, and DllCanUnloadNow
 * reads the object and lock counts kept in CShelvaneApp. RegisterServer and UnregisterServer walk
 * the same table from RegistryScript, the first forwards and the second backwards, so the order of
 * its rows matters to both. The module path, found when CShelvaneApp is first used, fills the path
 * entries of that table.
 */
#include "shellext/Shelvane.h"

#include <dlfcn.h>

#include <filesystem>
#include <new>
#include <optional>
#include <vector>

#include "platform/win/Registry.h"
#include "shellext/Contexa.h"

using namespace shell;

namespace resources {
extern const unsigned char MenuBitmap[];
extern const std::size_t MenuBitmap_size;
}  // namespace resources

std::span<const unsigned char> MenuBitmapResource() { return {resources::MenuBitmap, resources::MenuBitmap_size}; }

// The object is built on the first call, and C++ runs that initialisation once even when threads
// race for it. The counts and the path are thus shared by the whole library.
CShelvaneApp& CShelvaneApp::Get() {
  static CShelvaneApp app;
  return app;
}

CShelvaneApp::CShelvaneApp() {
  // The path the loader opened this library from: the file manager loads it
  // by the full path of its registration.
  Dl_info info{};
  // dladdr finds the loaded file that contains a given address, so the address must be that of a
  // function in this library. If it fails the path stays empty, and RegisterServer then returns an
  // error.
  if (dladdr(reinterpret_cast<const void*>(&CShelvaneApp::Get), &info) != 0 && info.dli_fname != nullptr)
    m_modulePath = info.dli_fname;
}

std::string CShelvaneApp::ModuleFolder() const {
  return std::filesystem::path(m_modulePath).parent_path().string();
}

namespace {

// The class factory of CContexa: one static object, counted as a lock only
// through LockServer.
class ContexaFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IUnknown::iid || iid == IClassFactory::iid) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is a static object that no Release deletes, so both calls return fixed nonzero
  // numbers and keep no count.
  std::uint32_t AddRef() override { return 2; }
  std::uint32_t Release() override { return 1; }

  HRESULT CreateInstance(IUnknown* outer, const GUID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    // The new object starts with one reference, held here. A successful QueryInterface adds the
    // caller's own, so the Release below leaves one; if the interface is refused, that Release
    // gives up the last reference.
    auto* object = new (std::nothrow) CContexa;
    if (object == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT LockServer(bool lock) override {
    if (lock)
      CShelvaneApp::Get().Lock();
    else
      CShelvaneApp::Get().Unlock();
    return S_OK;
  }
};

ContexaFactory g_factory;

// One key of the registry script, below HKEY_CLASSES_ROOT. Parents come
// before their subkeys.
enum class KeyFlag { kPlain, kNoRemove, kForceRemove };
// A key without defaultValue is created but its default value is left alone, which is not the same
// as setting an empty string.
struct ScriptKey {
  std::string path;
  KeyFlag flag = KeyFlag::kPlain;
  std::optional<std::string> defaultValue;
  std::vector<std::pair<std::string, std::string>> values;
};

constexpr const char* kModule = "%MODULE%";
constexpr const char* kModuleFolder = "%MODULEFOLDER%";

// Each parent row stands before its subkeys. RegisterServer clears a force-remove key when it
// reaches it, which would wipe subkeys written earlier, and UnregisterServer needs the reverse
// order to empty a plain key before deleting it.
std::vector<ScriptKey> RegistryScript() {
  const std::string clsid = CContexa::clsid.ToString();
  const std::string libid = LIBID_SHELVANELib.ToString();
  const std::string clsidKey = "CLSID\\" + clsid;
  const std::string typelibKey = "TypeLib\\" + libid;
  return {
      {"Shelvane.Contexa.1", KeyFlag::kPlain, "Contexa Class", {}},
      {"Shelvane.Contexa.1\\CLSID", KeyFlag::kPlain, clsid, {}},
      {"Shelvane.Contexa", KeyFlag::kPlain, "Contexa Class", {}},
      {"Shelvane.Contexa\\CLSID", KeyFlag::kPlain, clsid, {}},
      {"Shelvane.Contexa\\CurVer", KeyFlag::kPlain, "Shelvane.Contexa.1", {}},
      {"CLSID", KeyFlag::kNoRemove, std::nullopt, {}},
      {clsidKey, KeyFlag::kForceRemove, "Contexa Class", {}},
      {clsidKey + "\\ProgID", KeyFlag::kPlain, "Shelvane.Contexa.1", {}},
      {clsidKey + "\\VersionIndependentProgID", KeyFlag::kPlain, "Shelvane.Contexa", {}},
      {clsidKey + "\\InprocServer32", KeyFlag::kPlain, kModule, {{"ThreadingModel", "Apartment"}}},
      {clsidKey + "\\TypeLib", KeyFlag::kPlain, libid, {}},
      {"*", KeyFlag::kNoRemove, std::nullopt, {}},
      {"*\\ShellEx", KeyFlag::kNoRemove, std::nullopt, {}},
      {"*\\ShellEx\\ContextMenuHandlers", KeyFlag::kNoRemove, std::nullopt, {}},
      {"*\\ShellEx\\ContextMenuHandlers\\Quarnel", KeyFlag::kForceRemove, clsid, {}},
      // The type library's registration.
      {"TypeLib", KeyFlag::kNoRemove, std::nullopt, {}},
      {typelibKey, KeyFlag::kPlain, std::nullopt, {}},
      {typelibKey + "\\1.0", KeyFlag::kForceRemove, "Shelvane 1.0 Type Library", {}},
      {typelibKey + "\\1.0\\0", KeyFlag::kPlain, std::nullopt, {}},
      {typelibKey + "\\1.0\\0\\win32", KeyFlag::kPlain, kModule, {}},
      {typelibKey + "\\1.0\\FLAGS", KeyFlag::kPlain, "0", {}},
      {typelibKey + "\\1.0\\HELPDIR", KeyFlag::kPlain, kModuleFolder, {}},
  };
}

// Only a value that is a placeholder as a whole is replaced; one inside longer text would be
// written as it stands. For /opt/q/lib.so, %MODULE% gives that path and %MODULEFOLDER% gives
// /opt/q.
std::string Expand(const std::string& text, const std::string& modulePath) {
  if (text == kModule) return modulePath;
  if (text == kModuleFolder) return std::filesystem::path(modulePath).parent_path().string();
  return text;
}

// The key's parent below the root ("" for a top-level key) and its own name.
std::pair<std::string, std::string> SplitKey(const std::string& path) {
  const size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

HRESULT RegisterServer(const std::string& modulePath) {
  if (modulePath.empty()) return SELFREG_E_CLASS;
  for (const ScriptKey& entry : RegistryScript()) {
    if (entry.flag == KeyFlag::kForceRemove) {
      // A key left by an earlier registration goes whole, with whatever
      // stale entries it held.
      auto [parent, name] = SplitKey(entry.path);
      auto parentKey = win::RegistryKey::Open(win::RegistryRoot::kClassesRoot, parent);
      // A missing parent or key is no error, since there is nothing to clear; a failed deletion
      // ends the registration.
      if (parentKey && parentKey->OpenSubKey(name) && !parentKey->DeleteTree(name)) return SELFREG_E_CLASS;
    }
    auto key = win::RegistryKey::Create(win::RegistryRoot::kClassesRoot, entry.path);
    if (!key) return SELFREG_E_CLASS;
    if (entry.defaultValue && !key->SetString("", Expand(*entry.defaultValue, modulePath))) return SELFREG_E_CLASS;
    for (const auto& [name, value] : entry.values)
      if (!key->SetString(name, Expand(value, modulePath))) return SELFREG_E_CLASS;
  }
  return S_OK;
}

HRESULT UnregisterServer() {
  const std::vector<ScriptKey> script = RegistryScript();
  bool ok = true;
  // Subkeys first, so that a plain key whose script subkeys are gone can go
  // too; one that still holds keys of others stays.
  for (auto it = script.rbegin(); it != script.rend(); ++it) {
    if (it->flag == KeyFlag::kNoRemove) continue;
    auto [parent, name] = SplitKey(it->path);
    auto parentKey = win::RegistryKey::Open(win::RegistryRoot::kClassesRoot, parent);
    // A key that is already gone counts as removed, so unregistering twice still succeeds.
    if (!parentKey || !parentKey->OpenSubKey(name)) continue;
    if (it->flag == KeyFlag::kForceRemove) {
      // The deletion stands left of && so that it runs even after an earlier failure. The failure
      // is remembered for the result while the loop goes on with the other keys.
      ok = parentKey->DeleteTree(name) && ok;
      continue;
    }
    auto key = parentKey->OpenSubKey(name);
    // The type library's id key stays, for example, when a version other than 1.0 is registered
    // below it.
    if (!key->SubKeyNames().empty()) {
      // Keep the key but take back what the script set in it.
      if (it->defaultValue) key->DeleteValue("");
      for (const auto& value : it->values) key->DeleteValue(value.first);
      continue;
    }
    ok = parentKey->DeleteSubKey(name) && ok;
  }
  return ok ? S_OK : SELFREG_E_CLASS;
}

// The exports.
extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(const GUID* clsid, const GUID* iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (clsid == nullptr || iid == nullptr) return E_INVALIDARG;
  if (*clsid != CContexa::clsid) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(*iid, out);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return CShelvaneApp::Get().CanUnload() ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  return RegisterServer(CShelvaneApp::Get().ModulePath());
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() { return UnregisterServer(); }

}  // extern "C"
