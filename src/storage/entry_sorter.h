// storage/ keeps data on disk in the published formats: dBASE III tables, their name index, the
// entry sorter and bulk writers that build and copy them, key expressions, and the dBASE memory
// file that holds the settings. It stands on base alone and never reaches a screen or printer.
//
// Sorts fixed-width entries (the key bytes, then the record number as a little-endian u32, then
// any payload that travels with them; ordered by key bytes unsigned, then record number) in
// bounded memory. The entries come in
// stretches that are sorted on several threads at once, each on a fixed-width key prefix with a
// full comparison only where prefixes tie, spilled to an unnamed file and merged. A stretch that
// is already in order is not spilled: it is read again from its source when the runs are merged,
// so a source in key order is merely streamed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"

namespace plova::rt {

// Where entries come from, one stretch of at most `room` entries at a time.
class EntrySource {
 public:
  virtual ~EntrySource() = default;
  // Writes the entries of stretch `index` to out (room for `room` entries) and returns how many;
  // 0 past the last stretch.
  virtual Result<size_t> read(size_t index, size_t room, uint8_t* out) = 0;
  // The number of stretches of `room` entries, when the source can tell: read() may then be
  // called for different stretches from several threads at once, and for a stretch again. 0 for
  // a source that can only be read once, stretch after stretch.
  virtual size_t stretches(size_t room) const = 0;
};

struct EntryShape {
  size_t key_len = 0;
  size_t payload_len = 0;  // bytes after the record number
  size_t size() const { return key_len + 4 + payload_len; }
};

struct SortLimits {
  // For the stretches being sorted (all threads together), and again for the runs' buffers while
  // they are merged.
  size_t memory_bytes = size_t{4} << 20;
  unsigned threads = 4;  // at most; never more than the machine has
};

// Hands every entry of source to sink in order; the first error of either ends the sort. Spilled
// runs go to an unnamed file in spill_directory.
Status sort_entries(EntrySource& source, EntryShape shape, const std::string& spill_directory,
                    const std::function<Status(const uint8_t*)>& sink, SortLimits limits = {});

// The order of entries: key bytes (unsigned), then record number.
int compare_index_entries(const uint8_t* a, const uint8_t* b, size_t key_len);

}  // namespace plova::rt
