/*
 * Parses a macro template's text into a table keyed by macro name, and tells which commands leave
 * a document's saved state alone. An unreadable file or a wrong first line makes the parse fail;
 * later lines without both a name and a command are skipped.
 */
#include "platform/wordproc/MacroTemplate.h"

#include <fstream>
#include <set>
#include <sstream>

namespace wordproc {

std::optional<MacroTable> ReadMacroTemplate(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "The macro template " + path + " cannot be read.";
    return std::nullopt;
  }
  std::string line;
  if (!std::getline(in, line) || line.rfind("# Quarnel macro template", 0) != 0) {
    if (error) *error = "The file " + path + " is not a macro template.";
    return std::nullopt;
  }
  MacroTable table;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, command;
    if (!(fields >> name >> command)) continue;
    std::string arguments;
    std::getline(fields, arguments);
    const auto start = arguments.find_first_not_of(" \t");
    arguments = start == std::string::npos ? std::string() : arguments.substr(start);
    // A later line with the same name replaces the earlier one. "-" is stored as an empty command,
    // which IsNonModifyingCommand counts as changing nothing.
    table[name] = MacroCommand{command == "-" ? std::string() : command, arguments};
  }
  return table;
}

bool IsNonModifyingCommand(const std::string& command) {
  static const std::set<std::string> kCommands = {
      "",           ".uno:Copy",        ".uno:SelectAll",          ".uno:SearchDialog", ".uno:Print",
      ".uno:HyperlinkDialog", ".uno:BulletsAndNumberingDialog", ".uno:BorderDialog",
  };
  return kCommands.count(command) > 0;
}

}  // namespace wordproc
