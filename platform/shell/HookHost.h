// What a hook library asks of the program it is loaded into: delivering a
// message to one of the program's windows. The program defines these
// functions and exports them to the libraries it loads (link it with
// quarnel_export_hook_host); a hook library declares them weak, so that it
// still loads into a program without them, and then only cannot deliver.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

namespace shell {

// A window of the program's window model (0 is none).
using WindowHandle = std::uint64_t;

// Sends WM_COPYDATA to window: wParam the sender, the block's number dwData
// and its bytes, which the receiver copies before the call returns. Waits at
// most timeout for the window to handle it (SendMessageTimeout with
// SMTO_ABORTIFHUNG). False when there is no such window or it did not answer
// in time.
bool SendCopyDataToWindow(WindowHandle window, WindowHandle sender, std::uintptr_t dwData,
                          std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout);

}  // namespace shell
