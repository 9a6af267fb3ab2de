// The window model's process side: the display, the message loop, idle
// work, and the few desktop-wide facilities the application asks of the
// system (global atoms, other programs' windows, compositing).
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace ui {

// Takes the toolkit's own options out of the command line (--display and
// the like) without opening the display.
void ParseToolkitArguments(int& argc, char**& argv);

// Opens the display (the first call does; later calls answer the same).
// False when there is none: the program cannot show windows.
bool OpenDisplay();
bool IsDisplayOpen();

// Runs the message loop until PostQuitMessage; returns its exit code.
int RunMessageLoop();
// Ends the message loop with an exit code (PostQuitMessage); any thread.
void PostQuitMessage(int exitCode);
// Whether PostQuitMessage was called.
bool QuitRequested();

// Handles every message and event that is waiting, then returns.
void PumpMessages();
// Runs the loop (handling messages and events) until done() answers true or
// timeout passes; true when done. User-interface thread only.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Drops the keyboard and mouse input that is waiting (keystrokes that piled
// up behind a dialog); other events and posted messages stay.
void DiscardPendingInput();

// Runs work on the user-interface thread when the loop has nothing else to
// do, every period at most (the framework's idle-time command update).
// Returns an id for RemoveIdleHandler.
unsigned AddIdleHandler(std::function<void()> work, std::chrono::milliseconds period);
void RemoveIdleHandler(unsigned id);

// Adds a name to the display's atom table (GlobalAddAtom): the name stays
// known to the display after this process ends. 0 without a display.
unsigned GlobalAddAtom(const std::string& name);
// The atom of a name, 0 when the display does not know it.
unsigned GlobalFindAtom(const std::string& name);

// Whether a visible top-level window of another client has the window class
// (the WM_CLASS class part) cls.
bool FindVisibleWindowOfClass(const std::string& cls);

// Whether windows with per-pixel alpha are composed on this screen.
bool IsCompositing();

}  // namespace ui
