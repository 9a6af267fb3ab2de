/*
 * Copies decoded bytes out of poppler's stream held in state_, whose failed flag ends reading for
 * good once an exception has come through.
 */
#include "platform/pdfl/Stream.h"

#include "platform/pdfl/PopplerInternal.h"

namespace pdfl {

Stream::Stream(std::unique_ptr<internal::StreamState> state) : state_(std::move(state)) {}

Stream::~Stream() { Close(); }

size_t Stream::Read(uint8_t* buffer, size_t size) {
  if (!state_ || state_->failed || !buffer || size == 0) return 0;
  size_t total = 0;
  try {
    while (total < size) {
      // doGetChars counts in int, so large requests go out in pieces of at most 1 MiB: 2,500,000
      // bytes are asked for as 1,048,576, 1,048,576 and 402,848.
      const size_t want = std::min<size_t>(size - total, 1 << 20);
      const int n = state_->stream->doGetChars(static_cast<int>(want), buffer + total);
      if (n <= 0) break;
      total += static_cast<size_t>(n);
    }
  } catch (...) {
    state_->failed = true;
    internal::Diagnose(DiagnosticLevel::kError, "stream read failed");
  }
  return total;
}

void Stream::Close() {
  if (!state_) return;
  try {
    state_->stream->close();
  } catch (...) {
  }
  state_.reset();
}

}  // namespace pdfl
