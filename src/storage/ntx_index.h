// storage/ keeps data on disk in the published formats: dBASE III tables, their name index, the
// entry sorter and bulk writers that build and copy them, key expressions, and the dBASE memory
// file that holds the settings. It stands on base alone and never reaches a screen or printer.
//
// An ordered index over fixed-length byte keys and record numbers, kept in one file as a paged
// B+-tree (layout in docs/index_format.md). Entries are ordered by key bytes (unsigned), then by
// record number. Seeks, steps and updates touch O(log n) pages, and pages are cached within a fixed
// budget, so memory does not grow with the number of entries. A damaged file is an error, never a
// crash.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "storage/entry_sorter.h"

namespace plova::rt {

// The table's state when the index was last written; a table that no longer matches it has been
// changed behind the index's back.
struct IndexStamp {
  uint32_t record_count = 0;
  uint64_t table_size = 0;
  int64_t table_mtime_ns = 0;
  friend bool operator==(const IndexStamp&, const IndexStamp&) = default;
};

// One entry: a key of exactly key_len() bytes (shorter keys are blank-padded on insert) and the
// record it points at.
struct IndexEntry {
  std::string key;
  uint32_t recno = 0;
  friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

// Counters for tests and the benchmark; page_reads counts pages fetched from the file (cache
// misses), page_visits every page the tree walk touched.
struct IndexStats {
  uint64_t page_visits = 0;
  uint64_t page_reads = 0;
  uint64_t page_writes = 0;
  uint32_t height = 0;      // levels from root to leaf, 1 for a tree that is one leaf
  uint32_t page_count = 0;  // pages in the file, header included
  uint64_t entry_count = 0;
  size_t cached_pages = 0;  // never more than kCachePages
};

class NtxIndex {
 public:
  class Writer;

  static constexpr size_t kPageSize = 4096;
  static constexpr size_t kMaxKeyLen = 240;
  static constexpr size_t kMaxExpressionLen = 255;
  static constexpr size_t kCachePages =
      256;  // 1 MiB: holds every inner page of a million-entry tree

  // Creates a new empty index, replacing any file of that name.
  static Result<NtxIndex> create(const std::string& path, std::string_view key_expression,
                                 size_t key_len, IndexStamp stamp);
  // Opens an existing index. A file that does not exist gives ErrorKind::kMissing; a file that
  // is not an index, is damaged or was not closed cleanly gives kDamaged; other failures
  // kUnreadable.
  static Result<NtxIndex> open(const std::string& path);
  // Sorts the entries next() yields (in any order, until it returns false) and bulk-loads them
  // into a new file that atomically replaces path. Memory stays bounded: sorted runs are spilled
  // to a temporary file and merged.
  // The new file has permissions mode.
  static Result<NtxIndex> build(const std::string& path, std::string_view key_expression,
                                size_t key_len, std::function<bool(IndexEntry&)> next,
                                IndexStamp stamp, mode_t mode = 0644);
  // Builds as build() does from a source of entries laid out as in a leaf (the key blank-padded
  // to key_len bytes, then the record number), whose stretches are sorted on several threads.
  static Result<NtxIndex> build_from(const std::string& path, std::string_view key_expression,
                                     size_t key_len, EntrySource& source, IndexStamp stamp,
                                     mode_t mode = 0644);
  // Builds an index as build() does into a file without a name that goes when the index is
  // closed, for a pass in key order where no index can be written beside the table: in memory
  // when about expected_entries fit within kScratchInMemoryBytes, else in `directory`, which
  // also takes the sort's spilled runs.
  static Result<NtxIndex> build_scratch(const std::string& directory,
                                        std::string_view key_expression, size_t key_len,
                                        std::function<bool(IndexEntry&)> next,
                                        uint64_t expected_entries);
  static Result<NtxIndex> build_scratch_from(const std::string& directory,
                                             std::string_view key_expression, size_t key_len,
                                             EntrySource& source, uint64_t expected_entries);
  static constexpr uint64_t kScratchInMemoryBytes = uint64_t{12} << 20;
  // True for the error open() gives when the index file does not exist (kind kMissing).
  static bool is_missing(const Status& status);

  NtxIndex(NtxIndex&&) noexcept;
  NtxIndex& operator=(NtxIndex&&) noexcept;
  NtxIndex(const NtxIndex&) = delete;
  NtxIndex& operator=(const NtxIndex&) = delete;
  ~NtxIndex();  // flushes; errors there are lost, so call flush() where they matter

  const std::string& key_expression() const;
  size_t key_len() const;
  IndexStamp stamp() const;
  uint64_t entry_count() const;
  const std::string& path() const;

  // A key longer than key_len() is an error; a shorter one is blank-padded.
  Status insert(std::string_view key, uint32_t recno);
  // Removing an entry that is not there is an error.
  Status remove(std::string_view key, uint32_t recno);
  // Recorded in the header; written at the next flush().
  Status set_stamp(IndexStamp stamp);
  // Writes every changed page and marks the file clean.
  Status flush();

  std::optional<IndexEntry> first();
  std::optional<IndexEntry> last();
  // The first entry whose key, compared over prefix.size() bytes, is >= prefix.
  std::optional<IndexEntry> lower_bound(std::string_view prefix);
  // The neighbours of e in the total order (key, then recno); e need not be in the index.
  std::optional<IndexEntry> next_after(const IndexEntry& e);
  std::optional<IndexEntry> prev_before(const IndexEntry& e);

  // Every entry in order, each page read once: for a pass over the whole index.
  Status visit_all(const std::function<Status(std::string_view key, uint32_t recno)>& visit);

  // The first read error a lookup met (the optional lookups return nullopt then); cleared by the
  // call. A damaged page found during a walk lands here rather than crashing.
  Status take_error();

  IndexStats stats() const;
  void reset_stats();

 private:
  struct Impl;
  struct TreeWriter;
  explicit NtxIndex(std::unique_ptr<Impl> impl);
  static Result<NtxIndex> open_descriptor(std::unique_ptr<Impl> impl);
  // Sorts the entries and writes the whole tree with its header to fd.
  static Status write_tree(int fd, const std::string& sort_directory,
                           std::string_view key_expression, size_t key_len, EntrySource& source,
                           IndexStamp stamp);
  std::unique_ptr<Impl> impl_;
};

// A new index laid down from entries that come already in order (as they do from a table being
// written in key order), page after page as they arrive, without a sort. The file takes the place
// of path only at commit(); a writer dropped before that leaves nothing behind.
class NtxIndex::Writer {
 public:
  // The new file gets permissions mode.
  static Result<Writer> begin(const std::string& path, std::string_view key_expression,
                              size_t key_len, mode_t mode = 0644);
  Writer(Writer&&) noexcept;
  Writer& operator=(Writer&&) noexcept;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer();

  // An entry laid out as in a leaf: key_len bytes of key, then the record number (little-endian).
  // Each must come after the one before in the index's order; one that does not is refused (kind
  // kInvalid), and so is everything after a refusal or a failed write.
  Status add(const uint8_t* entry);
  // Completes the tree and its header, stamped, puts the file on the disk and in place of path.
  Status commit(IndexStamp stamp);

 private:
  friend class NtxIndex;
  struct State;
  explicit Writer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace plova::rt
