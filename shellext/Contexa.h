// The context-menu handler: offers "Edit with Quarnel" when exactly one
// ".pdf" file is selected, and starts quarnel from this library's folder on
// it. The file manager creates one object per menu it shows.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "platform/image/Image.h"
#include "platform/shell/ShellExtension.h"

class CContexa final : public shell::IShellExtInit, public shell::IContextMenu {
 public:
  static constexpr shell::GUID clsid = shell::MakeGuid("{CCDCAE76-83EE-48B1-9774-5DC6043C59D0}");

  // The item's text, its help text and the program it starts (found in the
  // folder of this library).
  static constexpr const char* kMenuText = "Edit with Quarnel";
  static constexpr const char* kHelpText = "Edit PDF file in Microsoft Word";
  static constexpr const char* kProgramName = "quarnel";

  // Counts itself among the module's objects (DllCanUnloadNow).
  CContexa();

  shell::HRESULT QueryInterface(const shell::GUID& iid, void** out) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;

  shell::HRESULT Initialize(const char* folder, shell::IDataObject* data, const win::RegistryKey* progId) override;
  shell::HRESULT QueryContextMenu(shell::Menu& menu, unsigned indexMenu, unsigned idCmdFirst, unsigned idCmdLast,
                                  unsigned flags) override;
  shell::HRESULT InvokeCommand(const shell::InvokeCommandInfo& info) override;
  shell::HRESULT GetCommandString(std::uintptr_t idCmd, unsigned type, unsigned* reserved, char* name,
                                  unsigned cchMax) override;

 private:
  ~CContexa();

  // The selected file that Initialize accepted; empty otherwise.
  std::string m_szFile;
  // Loaded at the first menu query and kept with the object, since the menu
  // shows it while the object lives.
  std::optional<imaging::Image> m_hMenuBitmap;
  std::atomic<std::uint32_t> m_refs{1};
};
