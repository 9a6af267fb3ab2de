// Where the program and its files live: the stand-ins for the Windows known
// folders, the module path and the user name.
//
// Folders follow the XDG base-directory rules: the application-data folder is
// $XDG_DATA_HOME, or ~/.local/share when that is unset or not absolute; the
// temporary folder is $TMPDIR, or /tmp. Returned folders carry no trailing
// slash. Nothing here creates a folder.
#pragma once

#include <string>

namespace win {

// The user's application-data folder (the roaming AppData of Windows).
std::string GetAppDataFolder();

// The user's configuration folder: $XDG_CONFIG_HOME, or ~/.config when that
// is unset or not absolute.
std::string GetConfigFolder();

// The user's Documents folder: $XDG_DOCUMENTS_DIR when absolute, else
// ~/Documents when it exists, else the home folder; empty when unknown.
std::string GetDocumentsFolder();

// The user's temporary folder.
std::string GetTempFolder();

// The user's home folder ($HOME, else the password database); empty when
// neither knows it.
std::string GetHomeFolder();

// Full path of the running program (/proc/self/exe); empty when it cannot be
// read.
std::string GetModulePath();

// Folder of the running program; empty when unknown.
std::string GetModuleFolder();

// The user's private runtime folder, for sockets and locks that only this
// user may reach: $XDG_RUNTIME_DIR when it is an absolute folder owned by the
// user and closed to others, else "quarnel-runtime-<uid>" in the temporary
// folder, created with mode 0700 (a folder of that name that another user
// owns, or that others may enter, is refused). Empty when none can be had.
std::string GetRuntimeFolder();

// Login name of the user running the process; empty when it cannot be found.
std::string GetUserName();

// Creates a folder and its missing parents. True when the folder exists
// afterwards.
bool CreateFolders(const std::string& path);

}  // namespace win
