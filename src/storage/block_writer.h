// storage/ keeps data on disk in the published formats: dBASE III tables, their name index, the
// entry sorter and bulk writers that build and copy them, key expressions, and the dBASE memory
// file that holds the settings. It stands on base alone and never reaches a screen or printer.
//
// A file written in large blocks from a thread of its own: the caller fills one block while the
// one before is being written, so that making the bytes and writing them go on side by side.
// At most two blocks are in hand; the bytes reach the file in the order they were filled. Other
// work on each block (the index entries of the records in it) can go on beside its write, on a
// thread of its own.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/file_ops.h"
#include "base/result.h"
#include "base/work_crew.h"

namespace plova::rt {

class BlockWriter {
 public:
  // Work on a block while it is written, blocks in the order they were filled.
  using BlockWork = std::function<void(std::string_view block)>;
  // Blocks of block_bytes and at most fill_bytes more: what one fill adds, at most.
  BlockWriter(AtomicFile& file, size_t block_bytes, size_t fill_bytes, BlockWork also = nullptr);
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  ~BlockWriter() = default;  // waits for a write under way

  // The block being filled; append to it, then call filled().
  std::string& block() { return filling_; }
  // Hands the block over to be written once it holds block_bytes, and gives back an empty one;
  // the failure of an earlier write, if any (nothing more is written after one).
  Status filled();
  // Writes what is left and waits for it (and for the work on it): the first failure of any
  // write.
  Status finish();

 private:
  Status hand_over();

  AtomicFile& file_;
  size_t block_bytes_;
  std::string filling_;
  std::string writing_;
  Status failure_;
  BlockWork also_;
  WorkCrew writer_;  // last: gone before the blocks it writes
};

}  // namespace plova::rt
