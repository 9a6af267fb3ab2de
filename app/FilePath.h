// Path helpers of the application shell: names that do not exist yet, the
// temporary folder, extension changes and the byte-wise widening of 8-bit
// text. Paths are UTF-8; nothing here cuts a path to a fixed length.
#pragma once

#include <functional>
#include <string>

// folder + "/" + "__" + eight random hexadecimal capitals + "__", chosen
// again until nothing of that name exists. Callers add an extension
// afterwards, so the test applies to the name without one.
std::string MakeUniqueFileName(const std::string& folder);
// As above, with the random numbers taken from random (its low four bits give
// one digit); for tests.
std::string MakeUniqueFileName(const std::string& folder, const std::function<unsigned()>& random);

// A path that does not exist is returned unchanged; otherwise the first of
// "%s(%d)%s" (stem, 1, 2, ..., extension) that does not exist.
std::string MakeNumberedPath(const std::string& path);

// The extension of the last path component with its dot ("" when none); a
// leading dot (".profile") does not start an extension.
std::string FindExtension(const std::string& path);

// path with its extension replaced by ext (or ext appended when it has
// none). ext must begin with '.' (checked in debug builds).
std::string RenameExtension(const std::string& ext, const std::string& path);

// The user's temporary folder, without trailing slash.
std::string GetTempFolder();

// The user's application-data folder, without trailing slash.
std::string GetAppDataFolder();

// Each byte becomes the UTF-16 unit of the same value (no code-page
// conversion).
std::u16string WidenAnsiString(const std::string& text);
