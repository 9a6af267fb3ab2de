/*
 * Copies the format text to the output while replacing inserts in a single pass, so per cent signs
 * inside an argument are not expanded again. FormatMessage finds each insert and decides whether
 * it can be filled; Printf then turns the chosen argument into text, converting between number and
 * string when the form and the argument differ.
 */
#include "platform/win/FormatMessage.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace win {
namespace {

std::string Printf(const std::string& spec, const MessageArgument& argument) {
  const char conversion = spec.empty() ? 's' : spec.back();
  char buffer[64];
  switch (conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X': {
      const long long value = std::holds_alternative<long long>(argument)
                                  ? std::get<long long>(argument)
                                  : std::atoll(std::get<std::string>(argument).c_str());
      // The value is a long long, so the length modifier goes in before the conversion letter:
      // "02d" becomes "%02lld".
      const std::string form = "%" + spec.substr(0, spec.size() - 1) + "ll" + conversion;
      std::snprintf(buffer, sizeof buffer, form.c_str(), value);
      return buffer;
    }
    case 's':
      return std::holds_alternative<std::string>(argument) ? std::get<std::string>(argument)
                                                            : std::to_string(std::get<long long>(argument));
    default:
      return {};
  }
}

}  // namespace

std::string FormatMessage(const std::string& format, const std::vector<MessageArgument>& arguments) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    const char next = format[i + 1];
    if (next == '%') {
      out += '%';
      ++i;
      continue;
    }
    if (next == 'n') {
      out += '\n';
      ++i;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(next)) || next == '0') {
      out += '%';
      continue;
    }
    size_t j = i + 1;
    int number = 0;
    // Reading stops once the number reaches 100, which keeps it below 1000 however many digits
    // follow.
    while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])) && number < 100)
      number = number * 10 + (format[j++] - '0');
    std::string spec;
    size_t end = j;
    if (j < format.size() && format[j] == '!') {
      const size_t close = format.find('!', j + 1);
      if (close != std::string::npos) {
        spec = format.substr(j + 1, close - j - 1);
        end = close + 1;
      }
    }
    // Printf looks only at the last letter to choose the conversion, so the same letter is tested
    // here; no form at all counts as a string.
    const bool known = spec.empty() || std::string("diuxXs").find(spec.back()) != std::string::npos;
    if (number < 1 || static_cast<size_t>(number) > arguments.size() || !known) {
      out += format.substr(i, end - i);
    } else {
      out += Printf(spec, arguments[static_cast<size_t>(number) - 1]);
    }
    // The loop's own increment then lands on end, the first character after the insert.
    i = end - 1;
  }
  return out;
}

}  // namespace win
