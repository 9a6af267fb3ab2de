// The application's registry profile: "Software\Velmora\Quarnel" under
// HKEY_CURRENT_USER, the framework's SetRegistryKey("Velmora") under the title
// "Quarnel". The document cache, the recent-file list, the workspace and
// "ApplicationLook" live below it.
#pragma once

#include "platform/win/Registry.h"

inline constexpr const char* kRegistryCompany = "Velmora";
inline constexpr const char* kRegistryApplication = "Quarnel";

const win::Profile& AppProfile();
