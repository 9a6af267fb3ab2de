// What a test driver may ask of the windows of this process: the modal
// dialogs and message boxes that are open, with their texts, entries and
// buttons, and a way to fill an entry and press a button as a user would.
// User-interface thread only.
#pragma once

#include <string>
#include <vector>

namespace ui {

struct ModalInfo {
  std::string title;
  std::vector<std::string> texts;    // labels, in reading order
  std::vector<std::string> buttons;  // button labels, without mnemonic marks
  int entries = 0;                   // text entries
};

// The open modal windows, oldest first.
std::vector<ModalInfo> OpenModals();

// Types text into the first entry of the newest modal window (replacing what
// it held); false without one.
bool SetModalEntryText(const std::string& text);

// Presses the button labelled label in the newest modal window; false when
// there is none.
bool PressModalButton(const std::string& label);

}  // namespace ui
