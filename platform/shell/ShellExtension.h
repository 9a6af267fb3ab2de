// The interfaces between a file manager and a context-menu extension: the
// selection handed over (IDataObject), the extension's initialisation
// (IShellExtInit), its menu items and commands (IContextMenu), and the menu
// it adds them to. The file manager side is FileManager.h; an extension is a
// shared library exporting the entry points of Com.h.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/shell/Com.h"

namespace imaging {
class Image;
}
namespace win {
class RegistryKey;
}

namespace shell {

inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);

// The selection: the files and folders the user picked.
class IDataObject : public IUnknown {
 public:
  static constexpr GUID iid = MakeGuid("{0000010E-0000-0000-C000-000000000046}");
  // The dropped-files form of the data (CF_HDROP): the full paths in the
  // order they were selected. DV_E_FORMATETC when the data holds no files.
  virtual HRESULT GetDropFiles(std::vector<std::string>* paths) = 0;

 protected:
  ~IDataObject() = default;
};

class IShellExtInit : public IUnknown {
 public:
  static constexpr GUID iid = MakeGuid("{000214E8-0000-0000-C000-000000000046}");
  // folder: the folder whose background was clicked, null for a selection;
  // data: the selection; progId: the key of the selected file's type under
  // HKEY_CLASSES_ROOT, or null. A failure means the extension has nothing to
  // offer for this selection.
  virtual HRESULT Initialize(const char* folder, IDataObject* data, const win::RegistryKey* progId) = 0;

 protected:
  ~IShellExtInit() = default;
};

// The context menu being built. Items are placed by position; a position
// past the end appends. Bitmaps are not owned: whoever sets them keeps them
// alive as long as the menu is shown.
class Menu {
 public:
  virtual bool InsertItem(unsigned position, unsigned id, const std::string& text) = 0;
  // The pictures shown beside the item when it is unchecked and checked.
  virtual bool SetItemBitmaps(unsigned position, const imaging::Image* unchecked, const imaging::Image* checked) = 0;

 protected:
  ~Menu() = default;
};

// QueryContextMenu flags.
inline constexpr unsigned CMF_NORMAL = 0x0;
inline constexpr unsigned CMF_DEFAULTONLY = 0x1;  // only the default command (a double-click)
inline constexpr unsigned CMF_VERBSONLY = 0x2;
inline constexpr unsigned CMF_EXPLORE = 0x4;

// GetCommandString types.
inline constexpr unsigned GCS_VERBA = 0;
inline constexpr unsigned GCS_HELPTEXTA = 1;
inline constexpr unsigned GCS_VALIDATEA = 2;
inline constexpr unsigned GCS_VERBW = 4;
inline constexpr unsigned GCS_HELPTEXTW = 5;

// ShowWindow states passed to the started program.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// The side length of a menu item's check-mark picture (SM_CXMENUCHECK and
// SM_CYMENUCHECK at the standard resolution).
inline constexpr int kMenuCheckSize = 13;
// The menu's background, which a transparently loaded picture shows where its
// first pixel's colour is (0xBBGGRR).
inline constexpr std::uint32_t kMenuBackgroundColor = 0xFFFFFF;

struct InvokeCommandInfo {
  // The chosen command: its offset from the first identifier the extension
  // was given, or a verb name.
  std::variant<unsigned, std::string> verb = 0u;
  std::string parameters;
  std::string directory;
  int show = SW_SHOWNORMAL;
};

class IContextMenu : public IUnknown {
 public:
  static constexpr GUID iid = MakeGuid("{000214E4-0000-0000-C000-000000000046}");
  // Adds the extension's items at indexMenu with identifiers from idCmdFirst
  // up to idCmdLast. Success carries the number of identifiers used
  // (SuccessCode(n)).
  virtual HRESULT QueryContextMenu(Menu& menu, unsigned indexMenu, unsigned idCmdFirst, unsigned idCmdLast,
                                   unsigned flags) = 0;
  virtual HRESULT InvokeCommand(const InvokeCommandInfo& info) = 0;
  // Writes a text about command idCmd (an offset) into name, at most cchMax
  // characters with the terminating zero: 8-bit characters for the ...A
  // types, UTF-16 units (name then points at char16_t storage) for the ...W
  // types.
  virtual HRESULT GetCommandString(std::uintptr_t idCmd, unsigned type, unsigned* reserved, char* name,
                                   unsigned cchMax) = 0;

 protected:
  ~IContextMenu() = default;
};

}  // namespace shell
