// Shared by the window-model tests: every test process gets a private X
// display (started before the first test), and a few helpers that run the
// message loop and act as a user would.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/ui/Ribbon.h"

typedef struct _GtkFileChooser GtkFileChooser;

namespace uitest {

// Stops the display now, for a program that ends with _exit (which runs no
// destructor that would stop it).
void StopDisplay();

// Runs the loop until done() or the time-out; true when done.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Runs the loop for a while.
void PumpFor(std::chrono::milliseconds time);

// Runs action once the loop is idle in a modal window's own loop (the
// action runs from a timer every 50 ms until it answers true).
void WhenModal(std::function<bool()> action);

// The file dialog shown last, or null.
GtkFileChooser* ShownChooser();

// Answers the next file dialog that is shown, as a user who picks path (an
// open dialog) or types name into folder (a save dialog): once the dialog
// has shown its folder, again until it has closed.
void AnswerOpenDialog(const std::string& path);
void AnswerSaveDialog(const std::string& folder, const std::string& name);
// The same, one attempt (folder "": the dialog's own): false while no
// dialog is shown.
bool AcceptSaveDialog(const std::string& folder, const std::string& name);

// Clicks the middle of a screen rectangle with the real pointer (xdotool).
bool Click(const ui::ScreenRect& rect);

}  // namespace uitest
