// Message texts with numbered inserts, as FormatMessage formats them:
// "%1" is the first argument, "%2!d!" the second as printf's "%d" would
// write it, "%%" a per cent sign and "%n" a line break. An insert without an
// argument, or with a printf form other than d, i, u, x, X or s, is left as
// it stands.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace win {

using MessageArgument = std::variant<long long, std::string>;

std::string FormatMessage(const std::string& format, const std::vector<MessageArgument>& arguments);

}  // namespace win
