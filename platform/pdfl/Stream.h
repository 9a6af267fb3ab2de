// A decoded PDF stream opened for reading piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pdfl {

namespace internal {
struct StreamState;  // defined in PopplerInternal.h
}

class Stream {
 public:
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Copies up to size decoded bytes into buffer; returns how many, 0 at the
  // end (or after a decoding error, which is reported to the diagnostics
  // sink and ends the data). Never throws.
  size_t Read(uint8_t* buffer, size_t size);
  // Releases the stream; Read afterwards gives 0. Also done by the destructor.
  void Close();
  bool IsOpen() const { return state_ != nullptr; }

  // Internal: made by CosObj::OpenStream.
  explicit Stream(std::unique_ptr<internal::StreamState> state);

 private:
  std::unique_ptr<internal::StreamState> state_;
};

}  // namespace pdfl
