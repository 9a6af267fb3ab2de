// The character or paragraph runs of one story of the .doc writer, in text
// order, kept until Close writes the formatting pages. A long document has
// hundreds of thousands of runs, so only the last one stays an object (a new
// character run may merge into it, and the closing paragraph copies it);
// the earlier ones are encoded one after another into an AppendBuffer,
// which moves to an unnamed temporary file past its threshold. Memory then
// stays bounded whatever the page count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/storage/AppendBuffer.h"
#include "writers/DocGrpprl.h"

class DocRunStore {
 public:
  // Encoded bytes held in memory before they move to a temporary file.
  static constexpr std::size_t kDefaultThreshold = std::size_t{1} << 20;

  explicit DocRunStore(std::size_t threshold = kDefaultThreshold);
  DocRunStore(const DocRunStore&) = delete;
  DocRunStore& operator=(const DocRunStore&) = delete;

  // Appends a run; it becomes the last one. The one before it is encoded.
  void Append(std::unique_ptr<DocGrpprl> run);
  // The last run, null when there is none. It may be changed in place.
  DocGrpprl* Last() { return last_.get(); }
  const DocGrpprl* Last() const { return last_.get(); }
  std::size_t Size() const { return count_; }
  bool Empty() const { return count_ == 0; }

  // Adds delta to the start and end CP of every run, those appended later
  // excepted.
  void Shift(std::int32_t delta);

  // Calls visit with every run in order; the run is valid during the call
  // only. False when an earlier write was lost or an encoded run cannot be
  // read back (the store is Failed then): the runs visited are then not all
  // the ones stored.
  bool ForEach(const std::function<void(const DocGrpprl&)>& visit) const;
  // Copies of every run (for small stories and tests); empty on a failure.
  std::vector<DocGrpprl> All() const;

  // Whether a run could not be written to the temporary file (a full disk)
  // or read back from it: the document must not be written then.
  bool Failed() const { return encoded_.failed() || unreadable_; }
  bool Spilled() const { return encoded_.spilled(); }

 private:
  void Encode(const DocGrpprl& run);

  storage::AppendBuffer encoded_;
  std::unique_ptr<DocGrpprl> last_;
  std::size_t count_ = 0;
  // Added to the CPs of the encoded runs as they are read back.
  std::int32_t shift_ = 0;
  mutable bool unreadable_ = false;  // ForEach met bytes that are no run
};
