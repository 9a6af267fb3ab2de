// The window model's messages: the stand-in for Win32 window messages. A
// window (Window.h) has a handle that any thread may post to; messages reach
// the window's WindowProc on the user-interface thread (the GTK main loop) in
// the order they were posted. Message numbers keep their Win32 values, so
// WM_APP-based numbers of the application stay as they are.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// Identifies a window across threads (and, published, across processes).
// 0 is no window. Handles are never reused within a process.
using WindowHandle = std::uint64_t;

inline constexpr std::uint32_t WM_NULL = 0x0000;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_COPYDATA = 0x004A;
inline constexpr std::uint32_t WM_TIMER = 0x0113;
inline constexpr std::uint32_t WM_USER = 0x0400;
inline constexpr std::uint32_t WM_APP = 0x8000;
// Registered messages (RegisterWindowMessage) lie in 0xC000-0xFFFF.
inline constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;
inline constexpr std::uint32_t kLastRegisteredMessage = 0xFFFF;

// The data block of WM_COPYDATA: a number and bytes. The receiver gets its
// own copy; it is valid only while the message is handled.
struct CopyData {
  std::uintptr_t dwData = 0;
  std::vector<std::uint8_t> bytes;
};

// One message. payload carries data that the message owns (a record, a
// string) instead of a heap pointer in lParam; WM_COPYDATA carries a
// CopyData.
struct Message {
  std::uint32_t id = WM_NULL;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  std::any payload;
};

}  // namespace ui
