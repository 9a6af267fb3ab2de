// The file manager's side of context-menu extensions, as Explorer does it:
// for a selection it finds the handlers registered under HKEY_CLASSES_ROOT
// (the class "*" for files, "Directory" for folders, and the ProgID of the
// first file's extension, each under ShellEx\ContextMenuHandlers), loads
// each handler's library from its CLSID's InprocServer32 path with dlopen,
// creates the handler through the library's class factory, initialises it
// with the selection and lets it add its items. Choosing an item invokes the
// handler that added it.
//
// Handlers that fail at any step are left out silently, as the shell does.
// Libraries are unloaded when the menu goes and their DllCanUnloadNow agrees.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/shell/ShellExtension.h"

namespace shell {

// One loaded in-process server library.
class ServerLibrary {
 public:
  // Loads the library at path; null when it cannot be loaded or lacks
  // DllGetClassObject. error, when given, receives the loader's message.
  static std::shared_ptr<ServerLibrary> Load(const std::string& path, std::string* error = nullptr);
  ~ServerLibrary();
  ServerLibrary(const ServerLibrary&) = delete;
  ServerLibrary& operator=(const ServerLibrary&) = delete;

  const std::string& path() const { return path_; }
  HRESULT GetClassObject(const GUID& clsid, const GUID& iid, void** out) const;
  // S_OK when the library holds no objects and no locks (S_FALSE without
  // the export).
  HRESULT CanUnloadNow() const;
  // The optional registration entry points; E_NOTIMPL without them.
  HRESULT RegisterServer() const;
  HRESULT UnregisterServer() const;

 private:
  ServerLibrary(std::string path, void* handle);

  std::string path_;
  void* handle_;
  DllGetClassObjectFn getClassObject_ = nullptr;
  DllCanUnloadNowFn canUnloadNow_ = nullptr;
  DllRegisterServerFn registerServer_ = nullptr;
  DllUnregisterServerFn unregisterServer_ = nullptr;
};

// The context menu of one selection, with the handlers that built it. The
// first identifier handed to handlers is kFirstCommandId; each handler gets
// the range up to kLastCommandId that the previous ones left.
class ContextMenu {
 public:
  static constexpr unsigned kFirstCommandId = 1;
  static constexpr unsigned kLastCommandId = 0x7FFF;

  struct Item {
    unsigned id = 0;
    std::string text;
    const imaging::Image* unchecked = nullptr;  // owned by the handler
    const imaging::Image* checked = nullptr;
  };

  // Builds the menu for the selection (full paths) with the flags of
  // QueryContextMenu (CMF_NORMAL for a right-click, CMF_DEFAULTONLY for a
  // double-click).
  static std::unique_ptr<ContextMenu> Build(const std::vector<std::string>& selection, unsigned flags = CMF_NORMAL);
  ~ContextMenu();
  ContextMenu(const ContextMenu&) = delete;
  ContextMenu& operator=(const ContextMenu&) = delete;

  const std::vector<Item>& items() const;
  // The first item with that text, or null.
  const Item* Find(const std::string& text) const;

  // Runs the command of an item as the user choosing it does. E_INVALIDARG
  // when no item has that identifier.
  HRESULT Invoke(unsigned id) const;
  // The handler's help text of an item (the status-bar text), asked for as
  // 8-bit or as UTF-16 text, at most cchMax characters with the terminator;
  // empty when the handler gives none.
  std::string HelpText(unsigned id, bool wide, unsigned cchMax = 260) const;

 private:
  struct Impl;
  explicit ContextMenu(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
