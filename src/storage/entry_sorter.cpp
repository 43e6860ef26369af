#include "storage/entry_sorter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "base/file_ops.h"

namespace plova::rt {
namespace {

constexpr size_t kRecnoBytes = 4;
// Entries read at a time from each spilled run while merging, at most (fewer when there are many
// runs, within the memory limit).
constexpr size_t kMergeBufferBytes = 64 * 1024;
constexpr size_t kMinMergeBufferEntries = 16;
// Stretches in order that are read again from the source while merging hold a whole stretch in
// memory each; past this many chains, the rest are spilled like any other stretch.
constexpr size_t kMaxRereadChains = 2;

uint32_t get32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The first eight key bytes as one number that orders as the bytes do (zeros past a shorter key).
uint64_t key_prefix(const uint8_t* key, size_t key_len) {
  uint64_t v = 0;
  const size_t n = std::min<size_t>(8, key_len);
  for (size_t i = 0; i < n; ++i) v |= uint64_t{key[i]} << (56 - 8 * i);
  return v;
}

struct SortItem {
  uint64_t prefix;
  uint32_t index;
};

// An array in pages of its own, given back to the system when it is dropped or grows: the sort's
// large buffers never stay behind as free memory that still counts as resident.
template <class T>
class MappedArray {
 public:
  MappedArray() = default;
  MappedArray(MappedArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  MappedArray& operator=(MappedArray&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  MappedArray(const MappedArray&) = delete;
  MappedArray& operator=(const MappedArray&) = delete;
  ~MappedArray() { release(); }

  // Makes room for n elements; what was held is not kept when the array has to grow.
  void resize(size_t n) {
    if (n > capacity_) {
      release();
      void* p = ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      data_ = static_cast<T*>(p);
      capacity_ = n;
    }
    size_ = n;
  }
  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](size_t i) { return data_[i]; }

 private:
  void release() {
    if (data_ != nullptr) ::munmap(data_, capacity_ * sizeof(T));
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

int open_unnamed_file(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A file system without unnamed files: a named one, gone from the directory at once.
    std::string name = directory + "/.ntxsortXXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  return fd;
}

// An unnamed file for the spilled runs, gone when closed: in the directory given, or, where
// nothing can be written there (a write-protected data directory), in the temporary directory.
Result<int> open_spill_file(const std::string& directory) {
  int fd = open_unnamed_file(directory);
  if (fd < 0) {
    std::error_code error;
    const std::string temporary = std::filesystem::temp_directory_path(error).string();
    if (!error) fd = open_unnamed_file(temporary);
  }
  if (fd < 0) {
    return Status::error("cannot create a sort file in " + directory + ": " + std::strerror(errno),
                         ErrorKind::kWrite);
  }
  return fd;
}

// What became of one stretch.
struct Stretch {
  size_t count = 0;
  bool in_order = false;  // left in the source, read again when merging
  int spill_fd = -1;
  off_t spilled_at = -1;
  std::vector<uint8_t> first;
  std::vector<uint8_t> last;
};

class Sorter {
 public:
  Sorter(EntrySource& source, EntryShape shape, std::string directory, SortLimits limits)
      : source_(source),
        key_len_(shape.key_len),
        entry_size_(shape.size()),
        directory_(std::move(directory)),
        memory_(limits.memory_bytes) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    threads_ = std::max(1u, std::min(limits.threads, cores));
    const size_t per_entry = entry_size_ + sizeof(SortItem);
    room_ = std::max<size_t>(64, memory_ / threads_ / per_entry);
    known_ = source_.stretches(room_);
    if (known_ == 0) threads_ = 1;  // a source read once, in turn
    threads_ = static_cast<unsigned>(std::min<size_t>(threads_, std::max<size_t>(1, known_)));
  }

  ~Sorter() {
    for (int fd : spill_fds_) ::close(fd);
  }
  Sorter(const Sorter&) = delete;
  Sorter& operator=(const Sorter&) = delete;

  Status run(const std::function<Status(const uint8_t*)>& sink) {
    if (known_ <= 1) return sort_in_memory(sink);
    if (Status s = sort_stretches(); !s) return s;
    if (Status s = spill_extra_chains(); !s) return s;
    return merge(sink);
  }

 private:
  // One worker's memory: a stretch of entries and its sort order, and the file it spills to
  // (one for each worker, so that they do not wait on each other's writes).
  struct Workspace {
    MappedArray<uint8_t> entries;
    MappedArray<SortItem> items;
    MappedArray<uint8_t> out;
    int spill_fd = -1;
    off_t spill_end = 0;
  };

  const uint8_t* entry(const Workspace& w, size_t i) const {
    return w.entries.data() + i * entry_size_;
  }

  bool in_order(const Workspace& w, size_t count) const {
    for (size_t i = 1; i < count; ++i) {
      if (compare_index_entries(entry(w, i - 1), entry(w, i), key_len_) > 0) return false;
    }
    return true;
  }

  void sort_workspace(Workspace& w, size_t count) const {
    w.items.resize(count);
    for (size_t i = 0; i < count; ++i) {
      w.items[i] = {key_prefix(entry(w, i), key_len_), static_cast<uint32_t>(i)};
    }
    std::sort(w.items.begin(), w.items.end(), [&](const SortItem& a, const SortItem& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      return compare_index_entries(entry(w, a.index), entry(w, b.index), key_len_) < 0;
    });
  }

  // A single stretch, or a source of one stretch or none: sorted and handed on from memory.
  Status sort_in_memory(const std::function<Status(const uint8_t*)>& sink) {
    Workspace w;
    w.entries.resize(room_ * entry_size_);
    auto got = source_.read(0, room_, w.entries.data());
    if (!got) return got.status();
    const size_t count = *got;
    if (known_ == 0 && count > 0) {
      // A source that cannot tell how much follows: this stretch is the first of several unless
      // the next one is empty.
      Workspace next;
      next.entries.resize(room_ * entry_size_);
      auto more = source_.read(1, room_, next.entries.data());
      if (!more) return more.status();
      if (*more > 0) return sort_in_turn(std::move(w), count, std::move(next), *more, sink);
    }
    sort_workspace(w, count);
    for (const SortItem& item : w.items) {
      if (Status s = sink(entry(w, item.index)); !s) return s;
    }
    return Status::ok();
  }

  // A source read once, in turn, of more than one stretch: each is sorted and spilled.
  Status sort_in_turn(Workspace first, size_t first_count, Workspace second, size_t second_count,
                      const std::function<Status(const uint8_t*)>& sink) {
    if (Status s = settle(first, first_count, 0, false); !s) return s;
    first = Workspace{};
    size_t index = 1;
    for (size_t count = second_count; count > 0; ++index) {
      if (Status s = settle(second, count, index, false); !s) return s;
      auto got = source_.read(index + 1, room_, second.entries.data());
      if (!got) return got.status();
      count = *got;
    }
    return merge(sink);
  }

  // Sorts and spills one stretch, or notes that it is in order and may stay in its source.
  Status settle(Workspace& w, size_t count, size_t index, bool may_stay) {
    Stretch result;
    result.count = count;
    if (count > 0) {
      result.in_order = may_stay && in_order(w, count);
      if (result.in_order) {
        result.first.assign(entry(w, 0), entry(w, 0) + entry_size_);
        result.last.assign(entry(w, count - 1), entry(w, count - 1) + entry_size_);
      } else {
        sort_workspace(w, count);
        auto at = spill(w, count);
        if (!at) return at.status();
        result.spilled_at = *at;
        result.spill_fd = w.spill_fd;
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (stretches_.size() <= index) stretches_.resize(index + 1);
    stretches_[index] = std::move(result);
    return Status::ok();
  }

  Result<off_t> spill(Workspace& w, size_t count) {
    if (w.spill_fd < 0) {
      auto fd = open_spill_file(directory_);
      if (!fd) return fd.status();
      w.spill_fd = *fd;
      std::lock_guard<std::mutex> lock(mutex_);
      spill_fds_.push_back(*fd);
    }
    const size_t bytes = count * entry_size_;
    const off_t at = w.spill_end;
    w.spill_end += static_cast<off_t>(bytes);
    w.out.resize(std::min(bytes, size_t{256} << 10));
    const size_t per_write = w.out.size() / entry_size_;
    for (size_t done = 0; done < count;) {
      const size_t n = std::min(per_write, count - done);
      uint8_t* p = w.out.data();
      for (size_t i = 0; i < n; ++i, p += entry_size_) {
        std::memcpy(p, entry(w, w.items[done + i].index), entry_size_);
      }
      if (!write_whole_at(w.spill_fd, w.out.data(), n * entry_size_,
                          at + static_cast<off_t>(done * entry_size_))) {
        return Status::error("cannot write a sort file: " + std::string(std::strerror(errno)),
                             ErrorKind::kWrite);
      }
      done += n;
    }
    return at;
  }

  // Every stretch of a source that tells how many it has, on threads_ threads.
  Status sort_stretches() {
    stretches_.resize(known_);
    std::atomic<size_t> next{0};
    Status failure;
    std::atomic<bool> failed{false};
    auto work = [&] {
      Workspace w;
      w.entries.resize(room_ * entry_size_);
      for (size_t index; !failed && (index = next.fetch_add(1)) < known_;) {
        Status s;
        auto got = source_.read(index, room_, w.entries.data());
        if (!got) {
          s = got.status();
        } else {
          s = settle(w, *got, index, true);
        }
        if (!s) {
          std::lock_guard<std::mutex> lock(mutex_);
          if (!failed) failure = s;
          failed = true;
        }
      }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads_; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers) t.join();
    return failure;
  }

  // Stretches in order, grouped into chains that follow one another in order.
  std::vector<std::pair<size_t, size_t>> chains() const {
    std::vector<std::pair<size_t, size_t>> out;  // first stretch, one past the last
    for (size_t i = 0; i < stretches_.size(); ++i) {
      const Stretch& s = stretches_[i];
      if (!s.in_order) continue;
      if (!out.empty() && out.back().second == i &&
          compare_index_entries(stretches_[i - 1].last.data(), s.first.data(), key_len_) <= 0) {
        out.back().second = i + 1;
      } else {
        out.push_back({i, i + 1});
      }
    }
    return out;
  }

  // Past kMaxRereadChains chains, the stretches of the shortest ones are spilled after all.
  Status spill_extra_chains() {
    std::vector<std::pair<size_t, size_t>> all = chains();
    if (all.size() <= kMaxRereadChains) return Status::ok();
    std::sort(all.begin(), all.end(),
              [](const auto& a, const auto& b) { return a.second - a.first > b.second - b.first; });
    Workspace w;
    w.entries.resize(room_ * entry_size_);
    for (size_t c = kMaxRereadChains; c < all.size(); ++c) {
      for (size_t i = all[c].first; i < all[c].second; ++i) {
        auto got = source_.read(i, room_, w.entries.data());
        if (!got) return got.status();
        if (Status s = settle(w, *got, i, false); !s) return s;
      }
    }
    return Status::ok();
  }

  // A run being merged: a spilled one read through a small buffer, or a chain of stretches read
  // again from the source a stretch at a time.
  struct Reader {
    MappedArray<uint8_t> buffer;
    size_t position = 0;
    size_t buffered = 0;
    // Spilled run.
    int fd = -1;
    off_t next_at = 0;
    size_t left = 0;
    // Chain.
    size_t next_stretch = 0;
    size_t end_stretch = 0;
    bool chain = false;
  };

  Result<bool> refill(Reader& r) {
    if (r.position < r.buffered) return true;
    r.position = 0;
    r.buffered = 0;
    if (r.chain) {
      while (r.buffered == 0 && r.next_stretch < r.end_stretch) {
        auto got = source_.read(r.next_stretch++, room_, r.buffer.data());
        if (!got) return got.status();
        r.buffered = *got;
      }
      return r.buffered > 0;
    }
    if (r.left == 0) return false;
    const size_t n = std::min(r.left, r.buffer.size() / entry_size_);
    if (read_whole_at(r.fd, r.buffer.data(), n * entry_size_, r.next_at) !=
        static_cast<ssize_t>(n * entry_size_)) {
      return Status::error("cannot read a sort file: " + std::string(std::strerror(errno)),
                           ErrorKind::kUnreadable);
    }
    r.next_at += static_cast<off_t>(n * entry_size_);
    r.left -= n;
    r.buffered = n;
    return true;
  }

  Status merge(const std::function<Status(const uint8_t*)>& sink) {
    std::vector<Reader> readers;
    for (const auto& [first, end] : chains()) {
      Reader r;
      r.chain = true;
      r.next_stretch = first;
      r.end_stretch = end;
      r.buffer.resize(room_ * entry_size_);
      readers.push_back(std::move(r));
    }
    const size_t spilled = static_cast<size_t>(
        std::count_if(stretches_.begin(), stretches_.end(),
                      [](const Stretch& s) { return !s.in_order && s.count > 0; }));
    const size_t buffer_entries = std::max(
        kMinMergeBufferEntries,
        std::min(kMergeBufferBytes, memory_ / 2 / std::max<size_t>(1, spilled)) / entry_size_);
    for (const Stretch& s : stretches_) {
      if (s.in_order || s.count == 0) continue;
      Reader r;
      r.fd = s.spill_fd;
      r.next_at = s.spilled_at;
      r.left = s.count;
      r.buffer.resize(buffer_entries * entry_size_);
      readers.push_back(std::move(r));
    }
    struct Head {
      uint64_t prefix;
      size_t reader;
    };
    const auto head_entry = [&](size_t i) {
      return readers[i].buffer.data() + readers[i].position * entry_size_;
    };
    // A min-heap of the runs' next entries, ordered by prefix and then the whole entry.
    const auto after = [&](const Head& a, const Head& b) {
      if (a.prefix != b.prefix) return a.prefix > b.prefix;
      return compare_index_entries(head_entry(a.reader), head_entry(b.reader), key_len_) > 0;
    };
    std::vector<Head> heap;
    for (size_t i = 0; i < readers.size(); ++i) {
      auto more = refill(readers[i]);
      if (!more) return more.status();
      if (*more) heap.push_back({key_prefix(head_entry(i), key_len_), i});
    }
    std::make_heap(heap.begin(), heap.end(), after);
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), after);
      const size_t i = heap.back().reader;
      Reader& r = readers[i];
      // A run keeps the lead for as long as its entries come before every other run's next one.
      const bool alone = heap.size() == 1;
      for (;;) {
        if (Status s = sink(head_entry(i)); !s) return s;
        ++r.position;
        auto more = refill(r);
        if (!more) return more.status();
        if (!*more) {
          heap.pop_back();
          break;
        }
        const Head next{key_prefix(head_entry(i), key_len_), i};
        if (!alone && after(next, heap.front())) {
          heap.back() = next;
          std::push_heap(heap.begin(), heap.end(), after);
          break;
        }
      }
    }
    return Status::ok();
  }

  EntrySource& source_;
  size_t key_len_;
  size_t entry_size_;
  std::string directory_;
  size_t memory_;
  unsigned threads_ = 1;
  size_t room_ = 0;
  size_t known_ = 0;
  std::mutex mutex_;
  std::vector<Stretch> stretches_;
  std::vector<int> spill_fds_;
};

}  // namespace

int compare_index_entries(const uint8_t* a, const uint8_t* b, size_t key_len) {
  const int c = std::memcmp(a, b, key_len);
  if (c != 0) return c;
  const uint32_t ra = get32(a + key_len);
  const uint32_t rb = get32(b + key_len);
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

Status sort_entries(EntrySource& source, EntryShape shape, const std::string& spill_directory,
                    const std::function<Status(const uint8_t*)>& sink, SortLimits limits) {
  Sorter sorter(source, shape, spill_directory, limits);
  return sorter.run(sink);
}

}  // namespace plova::rt
