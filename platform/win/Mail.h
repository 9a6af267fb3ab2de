// Simple MAPI's stand-in: a new message in the user's mail program, through
// the desktop's convention for it (xdg-email of xdg-utils), which opens the
// compose window of whatever mail program the user chose.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace win {

// The mail program's front end (xdg-email, looked for as FindProgram does);
// empty when there is none, as a system without a MAPI library.
std::string FindMailProgram();

// Opens the compose window of a message with the subject and the files
// attached, and nothing else (no recipients, no text). The program runs
// without a shell and gets every text as one argument of its own. Returns at
// once (some mail programs keep the front end waiting until they end): false
// when the program could not be started. onExit, when given, is called on
// another thread with the program's exit code (0: the message was handed
// over).
bool ComposeMail(const std::string& program, const std::string& subject, const std::vector<std::string>& files,
                 std::function<void(int)> onExit = {});

}  // namespace win
