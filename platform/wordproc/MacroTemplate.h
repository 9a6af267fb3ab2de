// The macro template "Quarnel Macros.dot" as this word processor reads it:
// a text file that names, for each macro the application runs by name, the
// word processor's command and its arguments. Its first line is
// "# Quarnel macro template"; then one macro a line: name, command ("-" for
// none), optionally a JSON object of arguments; "#" starts a comment.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace wordproc {

struct MacroCommand {
  std::string command;    // ".uno:Bold"; empty: the macro does nothing
  std::string arguments;  // JSON, or empty
};

using MacroTable = std::map<std::string, MacroCommand>;

// Reads a template; nullopt with the reason when it is missing or not one.
std::optional<MacroTable> ReadMacroTemplate(const std::string& path, std::string* error);

// Whether a command leaves the document as it was (copying, selecting,
// dialogs that were not confirmed), so running it does not make the document
// unsaved.
bool IsNonModifyingCommand(const std::string& command);

}  // namespace wordproc
