// Paged B+-tree index; the file layout is described in docs/index_format.md.
#include "storage/ntx_index.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/file_lock.h"
#include "base/file_ops.h"
#include "storage/entry_sorter.h"

namespace plova::rt {

namespace {

constexpr char kMagic[8] = {'P', 'L', 'O', 'V', 'A', 'N', 'T', 'X'};
constexpr uint16_t kVersion = 1;
constexpr uint32_t kMaxHeight = 32;
constexpr size_t kPage = NtxIndex::kPageSize;

// Header page offsets.
constexpr size_t kHdrMagic = 0;
constexpr size_t kHdrVersion = 8;
constexpr size_t kHdrPageSize = 10;
constexpr size_t kHdrKeyLen = 12;
constexpr size_t kHdrExprLen = 14;
constexpr size_t kHdrRoot = 16;
constexpr size_t kHdrPageCount = 20;
constexpr size_t kHdrFreeHead = 24;
constexpr size_t kHdrHeight = 28;
constexpr size_t kHdrEntryCount = 32;
constexpr size_t kHdrStampRecords = 40;
constexpr size_t kHdrState = 44;
constexpr size_t kHdrStampSize = 48;
constexpr size_t kHdrStampMtime = 56;
constexpr size_t kHdrChecksum = 64;
constexpr size_t kHdrExpression = 128;

constexpr uint32_t kStateClean = 0;
constexpr uint32_t kStateDirty = 1;

// Node page offsets.
constexpr size_t kNodeType = 0;
constexpr size_t kNodeCount = 2;
constexpr size_t kNodeFreeNext = 4;
constexpr size_t kNodeChecksum = 12;
constexpr size_t kNodeBody = 16;

constexpr uint8_t kTypeLeaf = 1;
constexpr uint8_t kTypeInternal = 2;
constexpr uint8_t kTypeFree = 3;

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint64_t get64(const uint8_t* p) { return uint64_t{get32(p)} | (uint64_t{get32(p + 4)} << 32); }
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
  put32(p, static_cast<uint32_t>(v));
  put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Checksum of a whole page with the four bytes at `hole` counted as zero: the page as 64-bit
// words fed round-robin to four FNV-style lanes (independent, so the multiplications overlap),
// folded to 32 bits. Any change to a single word always changes its lane.
uint32_t page_checksum(const uint8_t* p, size_t hole) {
  constexpr uint64_t kSeed = 0xCBF29CE484222325ull;
  constexpr uint64_t kPrime = 0x100000001B3ull;
  uint64_t lanes[4] = {kSeed, kSeed + 1, kSeed + 2, kSeed + 3};
  const size_t hole_word = hole / 8;
  const uint64_t hole_mask = ~(uint64_t{0xFFFFFFFF} << (8 * (hole % 8)));
  for (size_t i = 0; i < kPage / 8; i += 4) {
    for (size_t lane = 0; lane < 4; ++lane) {
      uint64_t w = get64(p + 8 * (i + lane));
      if (i + lane == hole_word) w &= hole_mask;
      lanes[lane] = (lanes[lane] ^ w) * kPrime;
    }
  }
  uint64_t fold = lanes[0];
  for (size_t lane = 1; lane < 4; ++lane) fold = (fold ^ lanes[lane]) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(fold ^ (fold >> 32));
}

std::string errno_text() { return std::strerror(errno); }

// Reads a whole page (or sort run) at its place in the file; false also where the file ends first.
bool pread_all(int fd, uint8_t* buf, size_t n, off_t off) {
  return read_whole_at(fd, buf, n, off) == static_cast<ssize_t>(n);
}

off_t page_offset(uint32_t page) { return static_cast<off_t>(page) * static_cast<off_t>(kPage); }

// Entries are key bytes followed by the record number, little-endian; they sort by key bytes
// (unsigned), then by record number.
int compare_entries(const uint8_t* a, const uint8_t* b, size_t key_len) {
  return compare_index_entries(a, b, key_len);
}

// A page decoded for modification: entries packed as in the file, children for internal nodes.
struct Node {
  uint8_t type = kTypeLeaf;
  std::string entries;
  std::vector<uint32_t> children;
};

struct FileCloser {
  int fd = -1;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Where a replacement must land: the file a symlink points to, so the link survives.
// The file a new index takes the place of: where the user linked the index elsewhere, the file
// the link names; a link anybody else made is replaced.
std::string replacement_target(const std::string& path) {
  auto target = resolve_own_links(path);
  return target ? *target : path;
}

}  // namespace

struct NtxIndex::Impl {
  struct CachedPage {
    uint32_t number = 0;
    bool dirty = false;
    std::array<uint8_t, kPage> bytes{};
  };
  struct PathStep {
    uint32_t page = 0;
    size_t index = 0;  // child taken in an internal node, entry position in the leaf
  };

  int fd = -1;
  bool writable = false;
  std::string path;
  std::string expression;
  size_t key_len = 0;
  size_t entry_size = 0;
  size_t leaf_cap = 0;
  size_t internal_cap = 0;
  uint32_t root = 0;
  uint32_t page_count = 0;
  uint32_t free_head = 0;
  uint32_t height = 0;
  uint64_t entry_count = 0;
  IndexStamp stamp;
  bool marked_dirty_on_disk = false;
  bool header_changed = false;
  // An update that failed half-way may have left the tree inconsistent: the file is then never
  // marked clean again, so the next open refuses it and the table rebuilds it.
  bool update_failed = false;
  Status lookup_error;
  IndexStats stats;

  std::list<CachedPage> lru;
  std::unordered_map<uint32_t, std::list<CachedPage>::iterator> cached;

  // The leaf position of the entry last returned, for stepping within a leaf without a descent.
  uint64_t modifications = 0;
  uint32_t hint_leaf = 0;
  size_t hint_pos = 0;
  uint64_t hint_modifications = UINT64_MAX;

  ~Impl() {
    if (fd >= 0) ::close(fd);
  }

  void set_geometry(size_t klen) {
    key_len = klen;
    entry_size = klen + 4;
    leaf_cap = (kPage - kNodeBody) / entry_size;
    internal_cap = (kPage - kNodeBody - 4) / (entry_size + 4);
  }

  Status damaged(const std::string& what) const {
    return Status::error("index " + path + " is damaged: " + what, ErrorKind::kDamaged);
  }

  // --- Header -------------------------------------------------------------------------------

  void encode_header(uint8_t* p, uint32_t state) const {
    std::memset(p, 0, kPage);
    std::memcpy(p + kHdrMagic, kMagic, sizeof kMagic);
    put16(p + kHdrVersion, kVersion);
    put16(p + kHdrPageSize, static_cast<uint16_t>(kPage));
    put16(p + kHdrKeyLen, static_cast<uint16_t>(key_len));
    put16(p + kHdrExprLen, static_cast<uint16_t>(expression.size()));
    put32(p + kHdrRoot, root);
    put32(p + kHdrPageCount, page_count);
    put32(p + kHdrFreeHead, free_head);
    put32(p + kHdrHeight, height);
    put64(p + kHdrEntryCount, entry_count);
    put32(p + kHdrStampRecords, stamp.record_count);
    put32(p + kHdrState, state);
    put64(p + kHdrStampSize, stamp.table_size);
    put64(p + kHdrStampMtime, static_cast<uint64_t>(stamp.table_mtime_ns));
    std::memcpy(p + kHdrExpression, expression.data(), expression.size());
    put32(p + kHdrChecksum, page_checksum(p, kHdrChecksum));
  }

  Status write_header(uint32_t state) {
    std::array<uint8_t, kPage> page{};
    encode_header(page.data(), state);
    if (!write_whole_at(fd, page.data(), kPage, 0)) {
      return Status::error("cannot write index " + path + ": " + errno_text(), ErrorKind::kWrite);
    }
    ++stats.page_writes;
    return Status::ok();
  }

  Status decode_header(const uint8_t* p, uint64_t file_size) {
    if (std::memcmp(p + kHdrMagic, kMagic, sizeof kMagic) != 0) return damaged("not an index file");
    if (get16(p + kHdrVersion) != kVersion) return damaged("unknown version");
    if (get16(p + kHdrPageSize) != kPage) return damaged("unexpected page size");
    size_t klen = get16(p + kHdrKeyLen);
    if (klen == 0 || klen > kMaxKeyLen) return damaged("key length out of range");
    size_t expr_len = get16(p + kHdrExprLen);
    if (expr_len > kMaxExpressionLen) return damaged("key expression too long");
    if (get32(p + kHdrChecksum) != page_checksum(p, kHdrChecksum)) {
      return damaged("header checksum mismatch");
    }
    set_geometry(klen);
    expression.assign(reinterpret_cast<const char*>(p + kHdrExpression), expr_len);
    root = get32(p + kHdrRoot);
    page_count = get32(p + kHdrPageCount);
    free_head = get32(p + kHdrFreeHead);
    height = get32(p + kHdrHeight);
    entry_count = get64(p + kHdrEntryCount);
    stamp.record_count = get32(p + kHdrStampRecords);
    stamp.table_size = get64(p + kHdrStampSize);
    stamp.table_mtime_ns = static_cast<int64_t>(get64(p + kHdrStampMtime));
    if (page_count < 2 || file_size / kPage < page_count) return damaged("file is truncated");
    if (root == 0 || root >= page_count) return damaged("root page out of range");
    if (free_head >= page_count) return damaged("free list out of range");
    if (height == 0 || height > kMaxHeight) return damaged("tree height out of range");
    if (get32(p + kHdrState) != kStateClean) return damaged("a write was cut short");
    return Status::ok();
  }

  // --- Page cache ---------------------------------------------------------------------------

  Status write_back(CachedPage& page) {
    uint8_t* p = page.bytes.data();
    put32(p + kNodeChecksum, page_checksum(p, kNodeChecksum));
    if (!write_whole_at(fd, p, kPage, page_offset(page.number))) {
      return Status::error("cannot write index " + path + ": " + errno_text(), ErrorKind::kWrite);
    }
    page.dirty = false;
    ++stats.page_writes;
    return Status::ok();
  }

  // A cache slot at the front of the list for page `number`, not yet findable: a new one while
  // the budget allows, else the least recently used one, written back first when changed.
  Result<CachedPage*> claim_slot(uint32_t number) {
    if (lru.size() < kCachePages) {
      lru.emplace_front();
    } else {
      auto victim = std::prev(lru.end());
      if (victim->dirty) {
        Status s = write_back(*victim);
        if (!s) return s;
      }
      cached.erase(victim->number);
      lru.splice(lru.begin(), lru, victim);
    }
    CachedPage& slot = lru.front();
    slot.number = number;
    slot.dirty = false;
    return &slot;
  }

  Status check_page(const uint8_t* p, uint32_t number) const {
    if (get32(p + kNodeChecksum) != page_checksum(p, kNodeChecksum)) {
      return damaged("checksum mismatch on page " + std::to_string(number));
    }
    uint8_t type = p[kNodeType];
    size_t count = get16(p + kNodeCount);
    if (type == kTypeFree) return Status::ok();
    const bool fits = (type == kTypeLeaf && count <= leaf_cap) ||
                      (type == kTypeInternal && count <= internal_cap);
    if (!fits) return damaged("bad page " + std::to_string(number));
    if (!in_order_on_page(p)) return damaged("page " + std::to_string(number) + " out of order");
    return Status::ok();
  }

  // Entries of a leaf rise strictly and the separators of an internal node never fall. A page
  // that breaks this is damaged: a descent through it could pass entries over, and a walk that
  // only checks each step would end early without a word.
  bool in_order_on_page(const uint8_t* p) const {
    const bool leaf = p[kNodeType] == kTypeLeaf;
    const size_t n = count_of(p);
    for (size_t i = 1; i < n; ++i) {
      const int c = leaf ? compare_entries(leaf_entry(p, i - 1), leaf_entry(p, i), key_len)
                         : compare_entries(separator(p, i - 1), separator(p, i), key_len);
      if (leaf ? c >= 0 : c > 0) return false;
    }
    return true;
  }

  // The page's bytes in the cache, read from the file when not there. The pointer stays valid
  // until the next fetch.
  Result<uint8_t*> fetch(uint32_t number) {
    if (number == 0 || number >= page_count) {
      return damaged("page number " + std::to_string(number) + " out of range");
    }
    ++stats.page_visits;
    auto found = cached.find(number);
    if (found != cached.end()) {
      lru.splice(lru.begin(), lru, found->second);
      return found->second->bytes.data();
    }
    auto slot = claim_slot(number);
    if (!slot) return slot.status();
    uint8_t* p = (*slot)->bytes.data();
    Status ok = Status::ok();
    if (!pread_all(fd, p, kPage, page_offset(number))) {
      ok = damaged("cannot read page " + std::to_string(number));
    } else {
      ++stats.page_reads;
      ok = check_page(p, number);
    }
    if (!ok) {
      lru.pop_front();
      return ok;
    }
    cached[number] = lru.begin();
    return p;
  }

  // A page about to be overwritten whole: no read from the file is needed.
  Result<uint8_t*> fresh_page(uint32_t number) {
    auto found = cached.find(number);
    if (found != cached.end()) {
      lru.splice(lru.begin(), lru, found->second);
    } else {
      auto slot = claim_slot(number);
      if (!slot) return slot.status();
      cached[number] = lru.begin();
    }
    lru.front().dirty = true;
    return lru.front().bytes.data();
  }

  // --- Node access --------------------------------------------------------------------------

  const uint8_t* leaf_entry(const uint8_t* p, size_t i) const {
    return p + kNodeBody + i * entry_size;
  }
  uint32_t child_at(const uint8_t* p, size_t i) const { return get32(p + kNodeBody + 4 * i); }
  const uint8_t* separator(const uint8_t* p, size_t i) const {
    return p + kNodeBody + 4 * (internal_cap + 1) + i * entry_size;
  }
  static size_t count_of(const uint8_t* p) { return get16(p + kNodeCount); }

  Result<Node> read_node(uint32_t number) {
    auto page = fetch(number);
    if (!page) return page.status();
    const uint8_t* p = *page;
    Node node;
    node.type = p[kNodeType];
    size_t n = count_of(p);
    if (node.type == kTypeLeaf) {
      node.entries.assign(reinterpret_cast<const char*>(leaf_entry(p, 0)), n * entry_size);
    } else if (node.type == kTypeInternal) {
      node.entries.assign(reinterpret_cast<const char*>(separator(p, 0)), n * entry_size);
      for (size_t i = 0; i <= n; ++i) node.children.push_back(child_at(p, i));
    } else {
      return damaged("free page " + std::to_string(number) + " in the tree");
    }
    return node;
  }

  Status write_node(uint32_t number, const Node& node) {
    auto page = fresh_page(number);
    if (!page) return page.status();
    uint8_t* p = *page;
    std::memset(p, 0, kPage);
    p[kNodeType] = node.type;
    size_t n = node.entries.size() / entry_size;
    put16(p + kNodeCount, static_cast<uint16_t>(n));
    if (node.type == kTypeLeaf) {
      std::memcpy(p + kNodeBody, node.entries.data(), node.entries.size());
    } else {
      for (size_t i = 0; i < node.children.size(); ++i)
        put32(p + kNodeBody + 4 * i, node.children[i]);
      std::memcpy(p + kNodeBody + 4 * (internal_cap + 1), node.entries.data(), node.entries.size());
    }
    return Status::ok();
  }

  Result<uint32_t> allocate_page() {
    if (free_head == 0) {
      if (page_count == UINT32_MAX)
        return Status::error("index " + path + " is full", ErrorKind::kWrite);
      return page_count++;
    }
    uint32_t number = free_head;
    auto page = fetch(number);
    if (!page) return page.status();
    if ((*page)[kNodeType] != kTypeFree) return damaged("free list points at a used page");
    uint32_t next = get32(*page + kNodeFreeNext);
    if (next >= page_count) return damaged("free list out of range");
    free_head = next;
    return number;
  }

  Status free_page(uint32_t number) {
    auto page = fresh_page(number);
    if (!page) return page.status();
    std::memset(*page, 0, kPage);
    (*page)[kNodeType] = kTypeFree;
    put32(*page + kNodeFreeNext, free_head);
    free_head = number;
    return Status::ok();
  }

  // Marks the file as being written before the first change reaches it, so that a process cut
  // off mid-way leaves an index that open() refuses.
  Status begin_write() {
    if (!writable) {
      return Status::error("index " + path + " is open read-only", ErrorKind::kWrite);
    }
    ++modifications;
    header_changed = true;
    if (marked_dirty_on_disk) return Status::ok();
    Status s = write_header(kStateDirty);
    if (s) marked_dirty_on_disk = true;
    return s;
  }

  Status flush() {
    if (update_failed) {
      return Status::error("index " + path + " was left incomplete by a failed update",
                           ErrorKind::kDamaged);
    }
    for (CachedPage& page : lru) {
      if (!page.dirty) continue;
      Status s = write_back(page);
      if (!s) return s;
    }
    if (!header_changed) return Status::ok();
    Status s = write_header(kStateClean);
    if (!s) return s;
    header_changed = false;
    marked_dirty_on_disk = false;
    return Status::ok();
  }

  // --- Search -------------------------------------------------------------------------------

  // Number of separators <= target: the child whose range holds the first entry >= target.
  size_t child_index(const uint8_t* p, const uint8_t* target) const {
    size_t lo = 0;
    size_t hi = count_of(p);
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (compare_entries(separator(p, mid), target, key_len) <= 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  // First position in the leaf whose entry is >= target (> target when strict).
  size_t leaf_position(const uint8_t* p, const uint8_t* target, bool strict) const {
    size_t lo = 0;
    size_t hi = count_of(p);
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      int c = compare_entries(leaf_entry(p, mid), target, key_len);
      if (c < 0 || (strict && c == 0)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  // Checks that a page found at this depth has the kind the tree's height demands; a tree whose
  // pointers form a cycle fails here instead of looping.
  Status check_level(const uint8_t* p, uint32_t number, size_t depth) const {
    bool want_leaf = depth + 1 == height;
    uint8_t want = want_leaf ? kTypeLeaf : kTypeInternal;
    if (p[kNodeType] != want) return damaged("page " + std::to_string(number) + " at wrong level");
    return Status::ok();
  }

  // The range a page's entries must lie in, [low, high), from the separators above it.
  struct Bounds {
    std::array<uint8_t, kMaxKeyLen + 4> low{};
    std::array<uint8_t, kMaxKeyLen + 4> high{};
    bool has_low = false;
    bool has_high = false;
  };

  // A page whose first or last entry lies outside the range its parent gives it is in the wrong
  // place: a damaged pointer, found before it can misroute a seek or an update.
  Status check_bounds(const uint8_t* p, uint32_t number, const Bounds& b) const {
    size_t n = count_of(p);
    if (n == 0) return Status::ok();
    bool leaf = p[kNodeType] == kTypeLeaf;
    const uint8_t* first = leaf ? leaf_entry(p, 0) : separator(p, 0);
    const uint8_t* last = leaf ? leaf_entry(p, n - 1) : separator(p, n - 1);
    if ((b.has_low && compare_entries(first, b.low.data(), key_len) < 0) ||
        (b.has_high && compare_entries(last, b.high.data(), key_len) >= 0)) {
      return damaged("page " + std::to_string(number) + " out of order");
    }
    return Status::ok();
  }

  void narrow(Bounds& b, const uint8_t* p, size_t child) const {
    if (child > 0) {
      std::memcpy(b.low.data(), separator(p, child - 1), entry_size);
      b.has_low = true;
    }
    if (child < count_of(p)) {
      std::memcpy(b.high.data(), separator(p, child), entry_size);
      b.has_high = true;
    }
  }

  // Root-to-leaf path towards target; the last step is the leaf position.
  Status descend(const uint8_t* target, bool strict, std::vector<PathStep>& path_out) {
    path_out.clear();
    uint32_t number = root;
    Bounds bounds;
    for (size_t depth = 0; depth < height; ++depth) {
      auto page = fetch(number);
      if (!page) return page.status();
      const uint8_t* p = *page;
      Status ok = check_level(p, number, depth);
      if (ok) ok = check_bounds(p, number, bounds);
      if (!ok) return ok;
      if (p[kNodeType] == kTypeLeaf) {
        path_out.push_back({number, leaf_position(p, target, strict)});
        return Status::ok();
      }
      size_t i = child_index(p, target);
      path_out.push_back({number, i});
      narrow(bounds, p, i);
      number = child_at(p, i);
    }
    return damaged("tree deeper than its height");
  }

  // Extends the path from its last internal step down the leftmost (or rightmost) edge.
  Status descend_edge(std::vector<PathStep>& path_out, bool rightmost) {
    uint32_t number = root;
    if (!path_out.empty()) {
      auto parent = fetch(path_out.back().page);
      if (!parent) return parent.status();
      number = child_at(*parent, path_out.back().index);
    }
    while (path_out.size() < height) {
      auto page = fetch(number);
      if (!page) return page.status();
      const uint8_t* p = *page;
      Status level = check_level(p, number, path_out.size());
      if (!level) return level;
      size_t n = count_of(p);
      bool leaf = p[kNodeType] == kTypeLeaf;
      size_t index = !rightmost ? 0 : (leaf ? (n == 0 ? 0 : n - 1) : n);
      path_out.push_back({number, index});
      if (leaf) break;
      number = child_at(p, index);
    }
    return Status::ok();
  }

  // Moves a leaf position that ran off the end of its leaf to the next entry. Returns false at
  // the end of the index.
  Result<bool> settle_forward(std::vector<PathStep>& path_out) {
    for (;;) {
      auto leaf = fetch(path_out.back().page);
      if (!leaf) return leaf.status();
      if (path_out.back().index < count_of(*leaf)) return true;
      path_out.pop_back();
      while (!path_out.empty()) {
        auto page = fetch(path_out.back().page);
        if (!page) return page.status();
        if (path_out.back().index < count_of(*page)) break;
        path_out.pop_back();
      }
      if (path_out.empty()) return false;
      ++path_out.back().index;
      Status s = descend_edge(path_out, false);
      if (!s) return s;
    }
  }

  // Moves a leaf position to the entry before it. Returns false at the start of the index.
  Result<bool> step_back(std::vector<PathStep>& path_out) {
    if (path_out.back().index > 0) {
      --path_out.back().index;
      return true;
    }
    for (;;) {
      path_out.pop_back();
      while (!path_out.empty() && path_out.back().index == 0) path_out.pop_back();
      if (path_out.empty()) return false;
      --path_out.back().index;
      Status s = descend_edge(path_out, true);
      if (!s) return s;
      auto leaf = fetch(path_out.back().page);
      if (!leaf) return leaf.status();
      if (count_of(*leaf) > 0) return true;
    }
  }

  std::optional<IndexEntry> entry_at(const std::vector<PathStep>& path_in) {
    auto leaf = fetch(path_in.back().page);
    if (!leaf) return fail(leaf.status());
    const uint8_t* e = leaf_entry(*leaf, path_in.back().index);
    hint_leaf = path_in.back().page;
    hint_pos = path_in.back().index;
    hint_modifications = modifications;
    return IndexEntry{std::string(reinterpret_cast<const char*>(e), key_len), get32(e + key_len)};
  }

  std::optional<IndexEntry> fail(const Status& s) {
    if (lookup_error.is_ok()) lookup_error = s;
    return std::nullopt;
  }

  std::string encode_entry(std::string_view key, uint32_t recno) const {
    std::string e(key.substr(0, key_len));
    e.resize(key_len, '\0');
    e.resize(entry_size);
    put32(reinterpret_cast<uint8_t*>(e.data()) + key_len, recno);
    return e;
  }
  const uint8_t* bytes(const std::string& s) const {
    return reinterpret_cast<const uint8_t*>(s.data());
  }

  // First entry >= target (> target when strict).
  std::optional<IndexEntry> seek(const std::string& target, bool strict) {
    std::vector<PathStep> steps;
    Status s = descend(bytes(target), strict, steps);
    if (!s) return fail(s);
    auto found = settle_forward(steps);
    if (!found) return fail(found.status());
    if (!*found) return std::nullopt;
    return in_order(entry_at(steps), target, strict ? 1 : 0);
  }

  // Checks that an entry found lies on the right side of target (side 1: after it, 0: not before
  // it, -1: before it). Steps in a damaged tree could otherwise go backwards and a walk never end.
  std::optional<IndexEntry> in_order(std::optional<IndexEntry> found, const std::string& target,
                                     int side) {
    if (!found) return found;
    std::string got = encode_entry(found->key, found->recno);
    int c = compare_entries(bytes(got), bytes(target), key_len);
    bool ok = side > 0 ? c > 0 : (side == 0 ? c >= 0 : c < 0);
    if (ok) return found;
    return fail(damaged("entries out of order"));
  }

  // The entry after e read straight from the leaf where e was last returned, if nothing changed.
  std::optional<IndexEntry> next_from_hint(const std::string& e) {
    if (hint_modifications != modifications || hint_leaf == 0) return std::nullopt;
    auto leaf = fetch(hint_leaf);
    if (!leaf) return std::nullopt;
    const uint8_t* p = *leaf;
    if (p[kNodeType] != kTypeLeaf || hint_pos + 1 >= count_of(p)) return std::nullopt;
    if (compare_entries(leaf_entry(p, hint_pos), bytes(e), key_len) != 0) return std::nullopt;
    std::vector<PathStep> steps{{hint_leaf, hint_pos + 1}};
    return entry_at(steps);
  }

  std::optional<IndexEntry> next_after(const IndexEntry& e) {
    std::string target = encode_entry(e.key, e.recno);
    if (auto quick = next_from_hint(target)) return in_order(quick, target, 1);
    return seek(target, true);
  }

  std::optional<IndexEntry> prev_before(const IndexEntry& e) {
    std::string target = encode_entry(e.key, e.recno);
    std::vector<PathStep> steps;
    Status s = descend(bytes(target), false, steps);
    if (!s) return fail(s);
    auto found = step_back(steps);
    if (!found) return fail(found.status());
    if (!*found) return std::nullopt;
    return in_order(entry_at(steps), target, -1);
  }

  // Every entry in order, the tree walked leaf after leaf; each page is read once. A page at the
  // wrong level or an entry out of order is an error, so a damaged tree cannot make it loop.
  Status visit_all(const std::function<Status(const uint8_t*)>& visit) {
    struct Level {
      std::vector<uint32_t> children;
      size_t next = 0;
    };
    std::vector<Level> stack;
    std::vector<uint8_t> last(entry_size);
    bool have_last = false;
    // Changes still in the cache go to the file first; the pages are then read past the cache,
    // which they would only churn.
    if (Status s = flush(); !s) return s;
    std::array<uint8_t, kPage> buffer{};
    const auto enter = [&](uint32_t number) -> Status {
      if (number == 0 || number >= page_count) {
        return damaged("page number " + std::to_string(number) + " out of range");
      }
      const uint8_t* p = buffer.data();
      if (!pread_all(fd, buffer.data(), kPage, page_offset(number))) {
        return damaged("cannot read page " + std::to_string(number));
      }
      ++stats.page_reads;
      if (Status s = check_page(p, number); !s) return s;
      if (Status s = check_level(p, number, stack.size()); !s) return s;
      const size_t n = count_of(p);
      if (p[kNodeType] == kTypeLeaf) {
        for (size_t i = 0; i < n; ++i) {
          const uint8_t* e = leaf_entry(p, i);
          if (have_last && compare_entries(last.data(), e, key_len) >= 0) {
            return damaged("page " + std::to_string(number) + " out of order");
          }
          std::memcpy(last.data(), e, entry_size);
          have_last = true;
          if (Status s = visit(e); !s) return s;
        }
        return Status::ok();
      }
      Level level;
      for (size_t i = 0; i <= n; ++i) level.children.push_back(child_at(p, i));
      stack.push_back(std::move(level));
      return Status::ok();
    };
    if (Status s = enter(root); !s) return s;
    while (!stack.empty()) {
      Level& top = stack.back();
      if (top.next == top.children.size()) {
        stack.pop_back();
        continue;
      }
      if (Status s = enter(top.children[top.next++]); !s) return s;
    }
    return Status::ok();
  }

  std::optional<IndexEntry> edge(bool rightmost) {
    std::vector<PathStep> steps;
    Status s = descend_edge(steps, rightmost);
    if (!s) return fail(s);
    if (rightmost) {
      auto leaf = fetch(steps.back().page);
      if (!leaf) return fail(leaf.status());
      if (count_of(*leaf) == 0) {
        auto found = step_back(steps);
        if (!found) return fail(found.status());
        if (!*found) return std::nullopt;
      }
      return entry_at(steps);
    }
    auto found = settle_forward(steps);
    if (!found) return fail(found.status());
    if (!*found) return std::nullopt;
    return entry_at(steps);
  }

  // --- Updates ------------------------------------------------------------------------------

  Status note_failed_update(Status s) {
    update_failed = true;
    return s;
  }

  size_t count(const Node& node) const { return node.entries.size() / entry_size; }
  size_t capacity(const Node& node) const {
    return node.type == kTypeLeaf ? leaf_cap : internal_cap;
  }
  size_t minimum(const Node& node) const { return capacity(node) / 2; }

  Status insert(const std::string& e) {
    std::vector<PathStep> steps;
    Status s = descend(bytes(e), false, steps);
    if (!s) return s;
    auto leaf = read_node(steps.back().page);
    if (!leaf) return leaf.status();
    size_t pos = steps.back().index;
    if (pos < count(*leaf) &&
        compare_entries(bytes(leaf->entries) + pos * entry_size, bytes(e), key_len) == 0) {
      return Status::error("entry is already in index " + path, ErrorKind::kInvalid);
    }
    s = begin_write();
    if (!s) return s;
    leaf->entries.insert(pos * entry_size, e);
    s = store_and_split(steps, std::move(*leaf));
    if (!s) return note_failed_update(s);
    ++entry_count;
    return Status::ok();
  }

  // Writes the node at the bottom of the path, splitting it (and its parents) while too full.
  Status store_and_split(std::vector<PathStep>& steps, Node node) {
    for (;;) {
      uint32_t number = steps.back().page;
      if (count(node) <= capacity(node)) return write_node(number, node);
      Node right;
      right.type = node.type;
      std::string promoted;
      size_t n = count(node);
      size_t half = n / 2;
      if (node.type == kTypeLeaf) {
        right.entries = node.entries.substr(half * entry_size);
        node.entries.resize(half * entry_size);
        promoted = right.entries.substr(0, entry_size);
      } else {
        promoted = node.entries.substr(half * entry_size, entry_size);
        right.entries = node.entries.substr((half + 1) * entry_size);
        node.entries.resize(half * entry_size);
        right.children.assign(node.children.begin() + static_cast<long>(half) + 1,
                              node.children.end());
        node.children.resize(half + 1);
      }
      auto right_number = allocate_page();
      if (!right_number) return right_number.status();
      Status s = write_node(number, node);
      if (!s) return s;
      s = write_node(*right_number, right);
      if (!s) return s;
      steps.pop_back();
      if (steps.empty()) return grow_root(number, promoted, *right_number);
      auto parent = read_node(steps.back().page);
      if (!parent) return parent.status();
      size_t at = steps.back().index;
      parent->entries.insert(at * entry_size, promoted);
      parent->children.insert(parent->children.begin() + static_cast<long>(at) + 1, *right_number);
      node = std::move(*parent);
    }
  }

  Status grow_root(uint32_t left, const std::string& separator_entry, uint32_t right) {
    if (height >= kMaxHeight)
      return Status::error("index " + path + " is too deep", ErrorKind::kWrite);
    auto number = allocate_page();
    if (!number) return number.status();
    Node top;
    top.type = kTypeInternal;
    top.entries = separator_entry;
    top.children = {left, right};
    Status s = write_node(*number, top);
    if (!s) return s;
    root = *number;
    ++height;
    return Status::ok();
  }

  Status remove(const std::string& e) {
    std::vector<PathStep> steps;
    Status s = descend(bytes(e), false, steps);
    if (!s) return s;
    auto leaf = read_node(steps.back().page);
    if (!leaf) return leaf.status();
    size_t pos = steps.back().index;
    if (pos >= count(*leaf) ||
        compare_entries(bytes(leaf->entries) + pos * entry_size, bytes(e), key_len) != 0) {
      return Status::error("entry is not in index " + path, ErrorKind::kInvalid);
    }
    s = begin_write();
    if (!s) return s;
    leaf->entries.erase(pos * entry_size, entry_size);
    s = write_node(steps.back().page, *leaf);
    if (!s) return note_failed_update(s);
    --entry_count;
    s = rebalance(steps, std::move(*leaf));
    if (s) s = shrink_root();
    if (!s) return note_failed_update(s);
    return Status::ok();
  }

  // Refills underfull nodes from the bottom of the path up, merging a node with a sibling when
  // both fit in one page and sharing their entries evenly otherwise.
  Status rebalance(std::vector<PathStep>& steps, Node node) {
    while (steps.size() > 1) {
      if (count(node) >= minimum(node)) return Status::ok();
      steps.pop_back();
      auto parent = read_node(steps.back().page);
      if (!parent) return parent.status();
      if (parent->children.size() < 2) {
        node = std::move(*parent);  // nothing to share with here; the parent is underfull too
        continue;
      }
      size_t i = steps.back().index;
      size_t left_index = i > 0 ? i - 1 : i;
      Status s = join_children(*parent, left_index);
      if (!s) return s;
      s = write_node(steps.back().page, *parent);
      if (!s) return s;
      node = std::move(*parent);
    }
    return Status::ok();
  }

  // Merges or evens out children left_index and left_index + 1 of parent.
  Status join_children(Node& parent, size_t left_index) {
    uint32_t left_number = parent.children[left_index];
    uint32_t right_number = parent.children[left_index + 1];
    auto left = read_node(left_number);
    if (!left) return left.status();
    auto right = read_node(right_number);
    if (!right) return right.status();
    if (left->type != right->type) return damaged("siblings at different levels");
    std::string parent_separator = parent.entries.substr(left_index * entry_size, entry_size);

    Node all;
    all.type = left->type;
    all.entries = left->entries;
    if (all.type == kTypeInternal) all.entries += parent_separator;
    all.entries += right->entries;
    all.children = left->children;
    all.children.insert(all.children.end(), right->children.begin(), right->children.end());

    if (count(all) <= capacity(all)) {
      parent.entries.erase(left_index * entry_size, entry_size);
      parent.children.erase(parent.children.begin() + static_cast<long>(left_index) + 1);
      Status s = write_node(left_number, all);
      if (!s) return s;
      return free_page(right_number);
    }
    size_t half = count(all) / 2;
    Node new_left;
    Node new_right;
    new_left.type = new_right.type = all.type;
    std::string new_separator;
    if (all.type == kTypeLeaf) {
      new_left.entries = all.entries.substr(0, half * entry_size);
      new_right.entries = all.entries.substr(half * entry_size);
      new_separator = new_right.entries.substr(0, entry_size);
    } else {
      new_left.entries = all.entries.substr(0, half * entry_size);
      new_separator = all.entries.substr(half * entry_size, entry_size);
      new_right.entries = all.entries.substr((half + 1) * entry_size);
      new_left.children.assign(all.children.begin(),
                               all.children.begin() + static_cast<long>(half) + 1);
      new_right.children.assign(all.children.begin() + static_cast<long>(half) + 1,
                                all.children.end());
    }
    parent.entries.replace(left_index * entry_size, entry_size, new_separator);
    Status s = write_node(left_number, new_left);
    if (!s) return s;
    return write_node(right_number, new_right);
  }

  Status shrink_root() {
    while (height > 1) {
      auto top = read_node(root);
      if (!top) return top.status();
      if (top->children.size() != 1) return Status::ok();
      uint32_t old_root = root;
      root = top->children[0];
      --height;
      Status s = free_page(old_root);
      if (!s) return s;
    }
    return Status::ok();
  }
};

// --- Building ---------------------------------------------------------------------------------

namespace {

// Writes a tree bottom-up from entries arriving in order: full leaves one after another, and one
// open node per level above them, so memory is one page per level.
class BulkLoader {
 public:
  BulkLoader(int fd, size_t key_len, size_t leaf_cap, size_t internal_cap)
      : fd_(fd),
        key_len_(key_len),
        entry_size_(key_len + 4),
        leaf_cap_(leaf_cap),
        internal_cap_(internal_cap) {}

  Status add(const uint8_t* entry) {
    if (have_last_) {
      if (compare_entries(last_.data(), entry, key_len_) >= 0) {
        return Status::error("the same key and record number twice", ErrorKind::kInvalid);
      }
    }
    last_.assign(entry, entry + entry_size_);
    have_last_ = true;
    if (leaf_count_ == leaf_cap_) {
      Status s = finish_leaf();
      if (!s) return s;
    }
    if (leaf_count_ == 0) leaf_first_.assign(entry, entry + entry_size_);
    std::memcpy(leaf_.data() + kNodeBody + leaf_count_ * entry_size_, entry, entry_size_);
    ++leaf_count_;
    ++entries_;
    return Status::ok();
  }

  // Writes what is still open; root and height describe the tree afterwards.
  Status finish() {
    Status s = finish_levels();
    if (s) s = write_pending();
    return s;
  }

  uint32_t root() const { return root_; }
  uint32_t height() const { return height_; }
  uint32_t page_count() const { return next_page_; }
  uint64_t entries() const { return entries_; }

 private:
  struct Level {
    std::vector<uint8_t> first;  // first entry under this node
    std::vector<uint8_t> separators;
    std::vector<uint32_t> children;
  };
  static constexpr size_t kWriteRunBytes = 64 * kPage;

  Status finish_levels() {
    if (leaf_count_ > 0 || next_page_ == 1) {
      Status s = finish_leaf();
      if (!s) return s;
    }
    for (size_t level = 0; level < levels_.size(); ++level) {
      bool top = level + 1 == levels_.size();
      if (top && levels_[level].children.size() == 1) {
        root_ = levels_[level].children[0];
        height_ = static_cast<uint32_t>(level + 1);
        return Status::ok();
      }
      auto page = write_level(level);
      if (!page) return page.status();
      if (top) {
        root_ = *page;
        height_ = static_cast<uint32_t>(level + 2);
        return Status::ok();
      }
      std::vector<uint8_t> level_first = levels_[level].first;  // add_child may grow levels_
      Status s = add_child(level + 1, level_first, *page);
      if (!s) return s;
    }
    return Status::ok();
  }

  // Pages are numbered in the order they are written, so they go out in runs of whole pages.
  Status write_page(uint8_t* p, uint32_t number) {
    put32(p + kNodeChecksum, page_checksum(p, kNodeChecksum));
    if (pending_.size() >= kWriteRunBytes || number != pending_first_ + pending_.size() / kPage) {
      if (Status s = write_pending(); !s) return s;
      pending_first_ = number;
    }
    pending_.insert(pending_.end(), p, p + kPage);
    return Status::ok();
  }

  Status write_pending() {
    if (!pending_.empty() &&
        !write_whole_at(fd_, pending_.data(), pending_.size(), page_offset(pending_first_))) {
      return Status::error("cannot write index: " + errno_text(), ErrorKind::kWrite);
    }
    pending_.clear();
    return Status::ok();
  }

  Status finish_leaf() {
    leaf_[kNodeType] = kTypeLeaf;
    put16(leaf_.data() + kNodeCount, static_cast<uint16_t>(leaf_count_));
    uint32_t number = next_page_++;
    Status s = write_page(leaf_.data(), number);
    if (!s) return s;
    leaf_.fill(0);
    leaf_count_ = 0;
    return add_child(0, leaf_first_, number);
  }

  Status add_child(size_t level, const std::vector<uint8_t>& first, uint32_t page) {
    if (levels_.size() <= level) levels_.resize(level + 1);
    if (levels_[level].children.size() == internal_cap_ + 1) {
      auto written = write_level(level);
      if (!written) return written.status();
      std::vector<uint8_t> level_first = levels_[level].first;
      Status s = add_child(level + 1, level_first, *written);
      if (!s) return s;
      levels_[level] = Level{};
    }
    Level& node = levels_[level];
    if (node.children.empty()) {
      node.first = first;
    } else {
      node.separators.insert(node.separators.end(), first.begin(), first.end());
    }
    node.children.push_back(page);
    return Status::ok();
  }

  Result<uint32_t> write_level(size_t level) {
    const Level& node = levels_[level];
    std::array<uint8_t, kPage> page{};
    page[kNodeType] = kTypeInternal;
    put16(page.data() + kNodeCount, static_cast<uint16_t>(node.children.size() - 1));
    for (size_t i = 0; i < node.children.size(); ++i) {
      put32(page.data() + kNodeBody + 4 * i, node.children[i]);
    }
    // The last node of a level can hold a single child and so no separator at all.
    if (!node.separators.empty()) {
      std::memcpy(page.data() + kNodeBody + 4 * (internal_cap_ + 1), node.separators.data(),
                  node.separators.size());
    }
    uint32_t number = next_page_++;
    Status s = write_page(page.data(), number);
    if (!s) return s;
    return number;
  }

  int fd_;
  size_t key_len_;
  size_t entry_size_;
  size_t leaf_cap_;
  size_t internal_cap_;
  std::array<uint8_t, kPage> leaf_{};
  size_t leaf_count_ = 0;
  std::vector<uint8_t> leaf_first_;
  std::vector<uint8_t> last_;
  bool have_last_ = false;
  std::vector<Level> levels_;
  uint32_t next_page_ = 1;
  uint32_t root_ = 1;
  uint32_t height_ = 1;
  uint64_t entries_ = 0;
  std::vector<uint8_t> pending_;
  uint32_t pending_first_ = 0;
};

Status check_definition(std::string_view key_expression, size_t key_len) {
  if (key_len == 0 || key_len > NtxIndex::kMaxKeyLen) {
    return Status::error("index key length must be 1 to " + std::to_string(NtxIndex::kMaxKeyLen),
                         ErrorKind::kInvalid);
  }
  if (key_expression.size() > NtxIndex::kMaxExpressionLen) {
    return Status::error("index key expression is too long", ErrorKind::kInvalid);
  }
  return Status::ok();
}

}  // namespace

// --- Public interface -------------------------------------------------------------------------

NtxIndex::NtxIndex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NtxIndex::NtxIndex(NtxIndex&&) noexcept = default;
NtxIndex& NtxIndex::operator=(NtxIndex&& other) noexcept {
  if (this != &other) {
    if (impl_) (void)impl_->flush();
    impl_ = std::move(other.impl_);
  }
  return *this;
}
NtxIndex::~NtxIndex() {
  if (impl_) (void)impl_->flush();
}

Result<NtxIndex> NtxIndex::create(const std::string& path, std::string_view key_expression,
                                  size_t key_len, IndexStamp stamp) {
  return build(
      path, key_expression, key_len, [](IndexEntry&) { return false; }, stamp);
}

Result<NtxIndex> NtxIndex::open(const std::string& path) {
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->writable = true;
  impl->fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (impl->fd < 0 && (errno == EACCES || errno == EROFS)) {
    impl->writable = false;
    impl->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (impl->fd < 0) {
    ErrorKind kind = errno == ENOENT ? ErrorKind::kMissing : ErrorKind::kUnreadable;
    return Status::error("cannot open index " + path + ": " + errno_text(), kind);
  }
  return open_descriptor(std::move(impl));
}

Result<NtxIndex> NtxIndex::open_descriptor(std::unique_ptr<Impl> impl) {
  struct stat st {};
  if (::fstat(impl->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return Status::error("index " + impl->path + " is not a regular file", ErrorKind::kUnreadable);
  }
  std::array<uint8_t, kPage> header{};
  if (static_cast<uint64_t>(st.st_size) < kPage || !pread_all(impl->fd, header.data(), kPage, 0)) {
    return impl->damaged("file is too short");
  }
  Status s = impl->decode_header(header.data(), static_cast<uint64_t>(st.st_size));
  if (!s) return s;
  auto top = impl->fetch(impl->root);
  if (!top) return top.status();
  s = impl->check_level(*top, impl->root, 0);
  if (!s) return s;
  impl->stats = IndexStats{};
  return NtxIndex(std::move(impl));
}

namespace {

// Entries from a function that yields them one by one, in stretches read in turn.
class YieldedEntries final : public EntrySource {
 public:
  YieldedEntries(const std::function<bool(IndexEntry&)>& next, size_t key_len)
      : next_(next), key_len_(key_len) {}

  Result<size_t> read(size_t, size_t room, uint8_t* out) override {
    size_t n = 0;
    IndexEntry item;
    for (; n < room && next_(item); ++n, out += key_len_ + 4) {
      if (item.key.size() > key_len_) {
        return Status::error("index key longer than " + std::to_string(key_len_) + " bytes",
                             ErrorKind::kInvalid);
      }
      std::memcpy(out, item.key.data(), item.key.size());
      std::memset(out + item.key.size(), ' ', key_len_ - item.key.size());
      put32(out + key_len_, item.recno);
    }
    return n;
  }
  size_t stretches(size_t) const override { return 0; }

 private:
  const std::function<bool(IndexEntry&)>& next_;
  size_t key_len_;
};

}  // namespace

// A tree laid down from entries that come in order: its pages as they fill, then its header.
struct NtxIndex::TreeWriter {
  TreeWriter(int fd, std::string_view key_expression, size_t key_len) : fd(fd) {
    layout.set_geometry(key_len);
    layout.expression = std::string(key_expression);
    loader.emplace(fd, key_len, layout.leaf_cap, layout.internal_cap);
  }

  // Writes what is still open of the tree, then the header, clean and stamped.
  Status finish(IndexStamp stamp) {
    if (Status s = loader->finish(); !s) return s;
    layout.root = loader->root();
    layout.height = loader->height();
    layout.page_count = loader->page_count();
    layout.entry_count = loader->entries();
    layout.stamp = stamp;
    std::array<uint8_t, kPage> header{};
    layout.encode_header(header.data(), kStateClean);
    if (!write_whole_at(fd, header.data(), kPage, 0)) {
      return Status::error("cannot write index: " + errno_text(), ErrorKind::kWrite);
    }
    return Status::ok();
  }

  int fd;
  Impl layout;
  std::optional<BulkLoader> loader;
};

Status NtxIndex::write_tree(int fd, const std::string& sort_directory,
                            std::string_view key_expression, size_t key_len, EntrySource& source,
                            IndexStamp stamp) {
  Status s = check_definition(key_expression, key_len);
  if (!s) return s;
  TreeWriter tree(fd, key_expression, key_len);
  s = sort_entries(source, EntryShape{key_len, 0}, sort_directory,
                   [&](const uint8_t* e) { return tree.loader->add(e); });
  if (!s) return s;
  return tree.finish(stamp);
}

Result<NtxIndex> NtxIndex::build(const std::string& path, std::string_view key_expression,
                                 size_t key_len, std::function<bool(IndexEntry&)> next,
                                 IndexStamp stamp, mode_t mode) {
  YieldedEntries source(next, key_len);
  return build_from(path, key_expression, key_len, source, stamp, mode);
}

// --- Writing an index from entries in order ---------------------------------------------------

struct NtxIndex::Writer::State {
  std::string path;
  std::string target;
  std::string temp;
  FileCloser file;
  mode_t mode = 0644;
  std::optional<TreeWriter> tree;
  Status failure;

  ~State() {
    if (file.fd >= 0) ::unlink(temp.c_str());
  }
};

Result<NtxIndex::Writer> NtxIndex::Writer::begin(const std::string& path,
                                                 std::string_view key_expression, size_t key_len,
                                                 mode_t mode) {
  if (Status s = check_definition(key_expression, key_len); !s) return s;
  auto state = std::make_unique<State>();
  state->path = path;
  state->target = replacement_target(path);
  // What a build killed before it was done left beside the index goes first.
  const std::size_t slash = state->target.rfind('/');
  (void)remove_unused_temporaries(
      directory_of(state->target),
      (slash == std::string::npos ? state->target : state->target.substr(slash + 1)) + ".");
  state->temp = state->target + ".XXXXXX";
  state->file.fd = create_locked_temporary(state->temp);
  if (state->file.fd < 0) {
    return Status::error("cannot create index " + path + ": " + errno_text(), ErrorKind::kWrite);
  }
  state->mode = mode;
  state->tree.emplace(state->file.fd, key_expression, key_len);
  return Writer(std::move(state));
}

NtxIndex::Writer::Writer(std::unique_ptr<State> state) : state_(std::move(state)) {}
NtxIndex::Writer::Writer(Writer&&) noexcept = default;
NtxIndex::Writer& NtxIndex::Writer::operator=(Writer&&) noexcept = default;
NtxIndex::Writer::~Writer() = default;

Status NtxIndex::Writer::add(const uint8_t* entry) {
  if (!state_->failure) return state_->failure;
  Status s = state_->tree->loader->add(entry);
  if (!s) state_->failure = s;
  return s;
}

Status NtxIndex::Writer::commit(IndexStamp stamp) {
  State& st = *state_;
  if (!st.failure) return st.failure;
  if (st.file.fd < 0) return Status::error("index " + st.path + " already written");
  Status s = st.tree->finish(stamp);
  if (!s) return s;
  if (::fchmod(st.file.fd, st.mode) != 0 || ::fsync(st.file.fd) != 0) {
    return Status::error("cannot write index " + st.path + ": " + errno_text(), ErrorKind::kWrite);
  }
  if (::rename(st.temp.c_str(), st.target.c_str()) != 0) {
    return Status::error("cannot replace index " + st.path + ": " + errno_text(),
                         ErrorKind::kWrite);
  }
  ::close(std::exchange(st.file.fd, -1));
  sync_directory_of(st.target);
  return Status::ok();
}

Result<NtxIndex> NtxIndex::build_from(const std::string& path, std::string_view key_expression,
                                      size_t key_len, EntrySource& source, IndexStamp stamp,
                                      mode_t mode) {
  auto writer = Writer::begin(path, key_expression, key_len, mode);
  if (!writer) return writer.status();
  Status s = sort_entries(source, EntryShape{key_len, 0}, directory_of(writer->state_->target),
                          [&](const uint8_t* e) { return writer->add(e); });
  if (s) s = writer->commit(stamp);
  if (!s) return s;
  return open(path);
}

Result<NtxIndex> NtxIndex::build_scratch(const std::string& directory,
                                         std::string_view key_expression, size_t key_len,
                                         std::function<bool(IndexEntry&)> next,
                                         uint64_t expected_entries) {
  YieldedEntries source(next, key_len);
  return build_scratch_from(directory, key_expression, key_len, source, expected_entries);
}

Result<NtxIndex> NtxIndex::build_scratch_from(const std::string& directory,
                                              std::string_view key_expression, size_t key_len,
                                              EntrySource& source, uint64_t expected_entries) {
  Status s = check_definition(key_expression, key_len);
  if (!s) return s;
  auto impl = std::make_unique<Impl>();
  impl->path = "(sort order in " + directory + ")";
  impl->writable = true;
  impl->set_geometry(key_len);
  const uint64_t leaves = expected_entries / impl->leaf_cap + 1;
  // Every inner level together holds far fewer pages than the leaves; a quarter more covers them.
  const uint64_t estimate = (leaves + leaves / 4 + 2) * kPage;
  if (estimate <= kScratchInMemoryBytes) {
    impl->fd = ::memfd_create("plova-sort-order", MFD_CLOEXEC);
  }
  if (impl->fd < 0) impl->fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (impl->fd < 0) {
    // A file system without unnamed files: a named one, gone from the directory at once.
    std::string name = directory + "/.plova-sort-XXXXXX";
    impl->fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (impl->fd >= 0) ::unlink(name.c_str());
  }
  if (impl->fd < 0) {
    return Status::error("cannot make a sort file in " + directory + ": " + errno_text(),
                         ErrorKind::kWrite);
  }
  s = write_tree(impl->fd, directory, key_expression, key_len, source, IndexStamp{});
  if (!s) return s;
  return open_descriptor(std::move(impl));
}

bool NtxIndex::is_missing(const Status& status) { return status.kind() == ErrorKind::kMissing; }

const std::string& NtxIndex::key_expression() const { return impl_->expression; }
size_t NtxIndex::key_len() const { return impl_->key_len; }
IndexStamp NtxIndex::stamp() const { return impl_->stamp; }
uint64_t NtxIndex::entry_count() const { return impl_->entry_count; }
const std::string& NtxIndex::path() const { return impl_->path; }

Status NtxIndex::insert(std::string_view key, uint32_t recno) {
  if (key.size() > impl_->key_len) {
    return Status::error("index key longer than " + std::to_string(impl_->key_len) + " bytes",
                         ErrorKind::kInvalid);
  }
  std::string padded(key);
  padded.resize(impl_->key_len, ' ');
  return impl_->insert(impl_->encode_entry(padded, recno));
}

Status NtxIndex::remove(std::string_view key, uint32_t recno) {
  if (key.size() > impl_->key_len) {
    return Status::error("entry is not in index " + impl_->path, ErrorKind::kInvalid);
  }
  std::string padded(key);
  padded.resize(impl_->key_len, ' ');
  return impl_->remove(impl_->encode_entry(padded, recno));
}

Status NtxIndex::set_stamp(IndexStamp stamp) {
  if (!impl_->writable) {
    return Status::error("index " + impl_->path + " is open read-only", ErrorKind::kWrite);
  }
  if (stamp == impl_->stamp) return Status::ok();
  impl_->stamp = stamp;
  impl_->header_changed = true;
  return Status::ok();
}

Status NtxIndex::flush() { return impl_->flush(); }

std::optional<IndexEntry> NtxIndex::first() { return impl_->edge(false); }
std::optional<IndexEntry> NtxIndex::last() { return impl_->edge(true); }

std::optional<IndexEntry> NtxIndex::lower_bound(std::string_view prefix) {
  if (prefix.size() > impl_->key_len) {
    // A value longer than the key sorts after every key equal to its first key_len bytes.
    std::string head(prefix.substr(0, impl_->key_len));
    return impl_->seek(impl_->encode_entry(head, UINT32_MAX), true);
  }
  // Zero padding and record number 0 make the smallest entry that starts with prefix.
  return impl_->seek(impl_->encode_entry(prefix, 0), false);
}

std::optional<IndexEntry> NtxIndex::next_after(const IndexEntry& e) { return impl_->next_after(e); }
std::optional<IndexEntry> NtxIndex::prev_before(const IndexEntry& e) {
  return impl_->prev_before(e);
}

Status NtxIndex::visit_all(
    const std::function<Status(std::string_view key, uint32_t recno)>& visit) {
  const size_t key_len = impl_->key_len;
  return impl_->visit_all([&](const uint8_t* e) {
    return visit(std::string_view(reinterpret_cast<const char*>(e), key_len), get32(e + key_len));
  });
}

Status NtxIndex::take_error() { return std::exchange(impl_->lookup_error, Status::ok()); }

IndexStats NtxIndex::stats() const {
  IndexStats s = impl_->stats;
  s.height = impl_->height;
  s.page_count = impl_->page_count;
  s.entry_count = impl_->entry_count;
  s.cached_pages = impl_->lru.size();
  return s;
}

void NtxIndex::reset_stats() { impl_->stats = IndexStats{}; }

}  // namespace plova::rt
