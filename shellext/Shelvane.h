// The library as a COM in-process server: its application object (the
// module's object and lock counts and its own path), the class factory of
// CContexa, the registry entries it writes, and its resources. The four
// entry points (DllGetClassObject, DllCanUnloadNow, DllRegisterServer,
// DllUnregisterServer) are the library's only exports.
#pragma once

#include <atomic>
#include <cstddef>
#include <span>
#include <string>

#include "platform/shell/Com.h"

// Resources: the project name (string 100) and the menu picture (bitmap
// 300, a 13 x 13 24-bit BMP compiled in from resources/shellext).
inline constexpr unsigned IDS_PROJNAME = 100;
inline constexpr const char* kProjectName = "Shelvane";
inline constexpr unsigned IDB_MENU_BITMAP = 300;
std::span<const unsigned char> MenuBitmapResource();

// The type library the registration names.
inline constexpr shell::GUID LIBID_SHELVANELib = shell::MakeGuid("{D0EBC5C7-97F4-4BE1-9FDA-271FBADEEE34}");

class CShelvaneApp {
 public:
  static CShelvaneApp& Get();

  // This library's full path (as the loader opened it) and its folder; empty
  // when the loader cannot tell.
  const std::string& ModulePath() const { return m_modulePath; }
  std::string ModuleFolder() const;

  // Live objects and LockServer locks; the library may be unloaded when both
  // are 0.
  void AddObject() { ++m_objects; }
  void RemoveObject() { --m_objects; }
  void Lock() { ++m_locks; }
  void Unlock() { --m_locks; }
  bool CanUnload() const { return m_objects == 0 && m_locks == 0; }

 private:
  CShelvaneApp();
  std::string m_modulePath;
  std::atomic<int> m_objects{0};
  std::atomic<int> m_locks{0};
};

// The registry entries of the server under HKEY_CLASSES_ROOT, with %MODULE%
// standing for the library's path. RegisterServer writes them, replacing the
// keys marked force-remove; UnregisterServer removes them again but keeps the
// keys marked no-remove and any key that still holds subkeys it did not add.
shell::HRESULT RegisterServer(const std::string& modulePath);
shell::HRESULT UnregisterServer();
