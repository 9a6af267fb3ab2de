// Where the word processor is installed, and the settings that move it.
#pragma once

#include <string>

namespace wordproc {

// Environment setting naming LibreOffice's program folder (the one holding
// soffice.bin). When set, only that folder is considered: pointing it at a
// missing folder makes the word processor "not installed", as tests need.
inline constexpr const char* kOfficeProgramSetting = "QUARNEL_OFFICE_PROGRAM";

// Environment setting naming the profile folder of the in-process office.
// Unset: a fresh folder in the temporary folder, removed at exit. Every
// LibreOffice that runs needs a profile of its own.
inline constexpr const char* kOfficeProfileSetting = "QUARNEL_OFFICE_PROFILE";

// LibreOffice's program folder: the setting, else the first of the usual
// install places that holds soffice.bin; empty when there is none.
std::string FindOfficeProgramFolder();

// Whether a folder looks like LibreOffice's program folder.
bool IsOfficeProgramFolder(const std::string& folder);

// Whether a file begins like a Word document: a compound file, or RTF (which
// Word also saves under the .doc name).
bool LooksLikeWordFile(const std::string& path);

// text as a JSON string literal, quotes included.
std::string JsonQuote(const std::string& text);

// file:// URL of an absolute path, percent-encoding what a URL cannot hold.
std::string FileUrl(const std::string& path);

}  // namespace wordproc
