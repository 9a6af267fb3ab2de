/*
 * Builds a context menu for selected files from the handlers registered for their type, and sends
 * chosen commands back to the handler that added them. Build finds the classes of the first item,
 * loads each handler's library, hands it the selection and lets it insert items into Impl,
 * recording the identifier range it used. Invoke and HelpText look an identifier up in those
 * ranges and pass on its offset within the range. The menu shares ownership of the libraries its
 * handlers come from, because the handlers' code must stay loaded until they have been released.
 */
#include "platform/shell/FileManager.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>

#include "platform/win/Registry.h"
#include "platform/win/Unicode.h"

namespace shell {
namespace {

// The selection as the data object handed to handlers.
class FileSelection final : public IDataObject {
 public:
  explicit FileSelection(std::vector<std::string> paths) : paths_(std::move(paths)) {}

  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IUnknown::iid || iid == IDataObject::iid) {
      *out = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  std::uint32_t AddRef() override { return ++refs_; }
  // The count is read once into left: after delete, refs_ no longer exists, so nothing may touch
  // the object past that point.
  std::uint32_t Release() override {
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetDropFiles(std::vector<std::string>* paths) override {
    if (paths == nullptr) return E_POINTER;
    // An empty selection is reported as a missing format, and *paths is left as it was.
    if (paths_.empty()) return DV_E_FORMATETC;
    *paths = paths_;
    return S_OK;
  }

 private:
  // Private, so that the object can only live on the heap and go through Release.
  ~FileSelection() = default;
  std::vector<std::string> paths_;
  // Starts at one for the creator, which is why Build takes the new object over with Attach and
  // adds no reference.
  std::atomic<std::uint32_t> refs_{1};
};

bool IsFolder(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
  // read counts as a file.
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The extension of a path's last component with its dot, or empty.
std::string Extension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/a.b/readme" has no extension, while
  // "/a/x.tar.gz" gives ".gz" and "/a/.profile" gives ".profile".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

// The classes whose handlers apply to the selection, most general first, and
// the ProgID key of the first item's type (as Explorer passes it).
struct SelectionClasses {
  std::vector<std::string> classes;
  std::optional<win::RegistryKey> progIdKey;
};

// Needs a selection that is not empty; Build returns before this call otherwise. Only the first
// item decides the classes, even when the others are of another type. For a file the lookup goes
// from extension to ProgID to the ProgID's key, and a missing step leaves just "*".
SelectionClasses ClassesOf(const std::vector<std::string>& selection) {
  SelectionClasses result;
  const std::string& first = selection.front();
  if (IsFolder(first)) {
    result.classes = {"Directory"};
    return result;
  }
  result.classes = {"*"};
  const std::string ext = Extension(first);
  if (ext.empty()) return result;
  auto extKey = win::RegistryKey::Open(win::RegistryRoot::kClassesRoot, ext);
  if (!extKey) return result;
  const std::string progId = extKey->GetString("").value_or("");
  if (progId.empty()) return result;
  result.progIdKey = win::RegistryKey::Open(win::RegistryRoot::kClassesRoot, progId);
  if (result.progIdKey) result.classes.push_back(progId);
  return result;
}

// CLSID\{...}\InprocServer32's default value.
std::string ServerPath(const GUID& clsid) {
  auto key = win::RegistryKey::Open(win::RegistryRoot::kClassesRoot, "CLSID\\" + clsid.ToString() + "\\InprocServer32");
  return key ? key->GetString("").value_or("") : std::string();
}

}  // namespace

ServerLibrary::ServerLibrary(std::string path, void* handle) : path_(std::move(path)), handle_(handle) {}

std::shared_ptr<ServerLibrary> ServerLibrary::Load(const std::string& path, std::string* error) {
  // Only a full path is loaded: a bare name would make the loader search
  // its own folders, which a registration does not mean.
  if (path.empty() || path.front() != '/') {
    if (error) *error = "not a full path: " + path;
    return nullptr;
  }
  // RTLD_NOW makes a library with unresolved functions fail here and not in the middle of a later
  // call. RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded later, which matters
  // as servers export the same entry point names.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    if (error) *error = dlerror();
    return nullptr;
  }
  // The object owns the handle from here on, so the early return below leaves the closing to the
  // destructor.
  std::shared_ptr<ServerLibrary> library(new ServerLibrary(path, handle));
  library->getClassObject_ = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
  library->canUnloadNow_ = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
  library->registerServer_ = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
  library->unregisterServer_ = reinterpret_cast<DllUnregisterServerFn>(dlsym(handle, "DllUnregisterServer"));
  if (library->getClassObject_ == nullptr) {
    if (error) *error = "no DllGetClassObject in " + path;
    return nullptr;
  }
  return library;
}

ServerLibrary::~ServerLibrary() {
  // A library that still holds objects or locks stays loaded: its code may
  // still run.
  if (CanUnloadNow() == S_OK) dlclose(handle_);
}

HRESULT ServerLibrary::GetClassObject(const GUID& clsid, const GUID& iid, void** out) const {
  return getClassObject_(&clsid, &iid, out);
}

// Without the entry point the library cannot say that it is idle, so it counts as busy and the
// destructor leaves it loaded.
HRESULT ServerLibrary::CanUnloadNow() const { return canUnloadNow_ ? canUnloadNow_() : S_FALSE; }

HRESULT ServerLibrary::RegisterServer() const { return registerServer_ ? registerServer_() : E_NOTIMPL; }

HRESULT ServerLibrary::UnregisterServer() const { return unregisterServer_ ? unregisterServer_() : E_NOTIMPL; }

// Handlers see this object as the Menu they insert into, while ContextMenu reads the items and
// owners that result.
struct ContextMenu::Impl final : public Menu {
  struct Owner {
    ComPtr<IContextMenu> handler;
    unsigned first = 0;  // identifier range it was given and used
    unsigned count = 0;
  };

  // Declared first so that they go last, after the handlers they loaded.
  std::vector<std::shared_ptr<ServerLibrary>> libraries;
  std::vector<Owner> owners;
  std::vector<Item> items;

  bool InsertItem(unsigned position, unsigned id, const std::string& text) override {
    // A position past the end appends.
    const size_t at = std::min<size_t>(position, items.size());
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), Item{id, text, nullptr, nullptr});
    return true;
  }
  bool SetItemBitmaps(unsigned position, const imaging::Image* unchecked, const imaging::Image* checked) override {
    if (position >= items.size()) return false;
    items[position].unchecked = unchecked;
    items[position].checked = checked;
    return true;
  }

  // The range is half open: first 100 and count 3 cover 100, 101 and 102. A handler that used no
  // identifiers has count 0 and matches none.
  const Owner* OwnerOf(unsigned id) const {
    for (const Owner& owner : owners)
      if (id >= owner.first && id < owner.first + owner.count) return &owner;
    return nullptr;
  }
};

ContextMenu::ContextMenu(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ContextMenu::~ContextMenu() = default;

std::unique_ptr<ContextMenu> ContextMenu::Build(const std::vector<std::string>& selection, unsigned flags) {
  auto impl = std::make_unique<Impl>();
  if (selection.empty()) return std::unique_ptr<ContextMenu>(new ContextMenu(std::move(impl)));

  SelectionClasses classes = ClassesOf(selection);
  // Keeps one ServerLibrary per path while building, so that several handlers of one server share
  // it.
  std::map<std::string, std::shared_ptr<ServerLibrary>> loaded;
  std::vector<GUID> seen;
  unsigned nextId = kFirstCommandId;

  for (const std::string& cls : classes.classes) {
    auto handlers = win::RegistryKey::Open(win::RegistryRoot::kClassesRoot, cls + "\\ShellEx\\ContextMenuHandlers");
    if (!handlers) continue;
    for (const std::string& name : handlers->SubKeyNames()) {
      auto entry = handlers->OpenSubKey(name);
      if (!entry) continue;
      // The handler's CLSID is the default value, or the key's own name.
      std::optional<GUID> clsid = GUID::Parse(entry->GetString("").value_or(""));
      if (!clsid) clsid = GUID::Parse(name);
      // A handler registered under both "*" and the ProgID is asked once, at its first place. Its
      // CLSID is noted before loading, so one that fails is not tried again under the next class.
      if (!clsid || std::find(seen.begin(), seen.end(), *clsid) != seen.end()) continue;
      seen.push_back(*clsid);

      const std::string path = ServerPath(*clsid);
      std::shared_ptr<ServerLibrary>& library = loaded[path];
      // A CLSID with no registered server has an empty path, which Load refuses, so the handler is
      // skipped like one whose library does not load.
      if (!library) library = ServerLibrary::Load(path);
      if (!library) continue;

      ComPtr<IClassFactory> factory;
      if (Failed(library->GetClassObject(*clsid, IClassFactory::iid, factory.Put())) || !factory) continue;
      ComPtr<IShellExtInit> init;
      if (Failed(factory->CreateInstance(nullptr, IShellExtInit::iid, init.Put())) || !init) continue;
      auto data = ComPtr<IDataObject>::Attach(new FileSelection(selection));
      // The pointer leads into classes, which is gone once Build returns; it is null for folders
      // and for files without a ProgID key.
      const win::RegistryKey* progId = classes.progIdKey ? &*classes.progIdKey : nullptr;
      if (Failed(init->Initialize(nullptr, data.get(), progId))) continue;
      ComPtr<IContextMenu> menu = init.As<IContextMenu>();
      if (!menu || nextId > kLastCommandId) continue;

      // The current item count as position puts this handler's items after those already there,
      // and nextId is the lowest identifier it may use.
      const HRESULT hr = menu->QueryContextMenu(*impl, static_cast<unsigned>(impl->items.size()), nextId,
                                                kLastCommandId, flags);
      if (Failed(hr)) continue;
      // A successful result carries in its low 16 bits how many identifiers to set aside. With
      // nextId 100 and a result of 3, the handler owns 100 to 102 and the next one starts at 103.
      const unsigned used = ResultCode(hr);
      impl->owners.push_back({menu, nextId, used});
      nextId += used;
      // Only libraries with a handler in the menu are kept here; the others lose their last
      // reference when loaded goes out of scope.
      if (std::find(impl->libraries.begin(), impl->libraries.end(), library) == impl->libraries.end())
        impl->libraries.push_back(library);
    }
  }
  return std::unique_ptr<ContextMenu>(new ContextMenu(std::move(impl)));
}

const std::vector<ContextMenu::Item>& ContextMenu::items() const { return impl_->items; }

// Compares the whole text exactly and gives the first match. The pointer leads into the menu's own
// items, so it must not outlive the menu.
const ContextMenu::Item* ContextMenu::Find(const std::string& text) const {
  for (const Item& item : impl_->items)
    if (item.text == text) return &item;
  return nullptr;
}

HRESULT ContextMenu::Invoke(unsigned id) const {
  const Impl::Owner* owner = impl_->OwnerOf(id);
  if (owner == nullptr) return E_INVALIDARG;
  InvokeCommandInfo info;
  // Handlers know their commands by offset, not by menu identifier: 102 in a range starting at 100
  // is sent as 2.
  info.verb = id - owner->first;
  info.show = SW_SHOWNORMAL;
  return owner->handler->InvokeCommand(info);
}

// cchMax is the buffer size in characters, two bytes each for the wide form. An unknown
// identifier, a size of zero or a handler that fails gives an empty string.
std::string ContextMenu::HelpText(unsigned id, bool wide, unsigned cchMax) const {
  const Impl::Owner* owner = impl_->OwnerOf(id);
  if (owner == nullptr || cchMax == 0) return {};
  const std::uintptr_t offset = id - owner->first;
  if (wide) {
    std::u16string buffer(cchMax, u'\0');
    // GetCommandString takes a char pointer for both forms; GCS_HELPTEXTW tells the handler to
    // write UTF-16 there.
    if (Failed(owner->handler->GetCommandString(offset, GCS_HELPTEXTW, nullptr, reinterpret_cast<char*>(buffer.data()),
                                                cchMax)))
      return {};
    // Cuts the zero-filled buffer at the first null. The string keeps a terminator of its own
    // behind the cchMax characters, so the search ends even when the handler filled them all.
    buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
    return win::Utf16ToUtf8(buffer);
  }
  std::string buffer(cchMax, '\0');
  if (Failed(owner->handler->GetCommandString(offset, GCS_HELPTEXTA, nullptr, buffer.data(), cchMax))) return {};
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

}  // namespace shell
