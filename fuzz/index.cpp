// The index (.NTX) reader and writer, three ways.
// Raw pages, or patches on an index the target built: whatever the file holds, an index that
// opens walks forwards in strictly rising order and backwards over the same entries, each
// entry's key seeks to the first entry with that key, and updates on it end in success or an
// error.
// Operations: the input is a run of inserts, removals, seeks, steps, walks, reopens and rebuilds
// on an index the target made itself, each checked against a std::set holding what the index
// should hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "storage/ntx_index.h"

namespace {

using plova::fuzz::ByteReader;
using plova::fuzz::check;
using plova::rt::IndexEntry;
using plova::rt::NtxIndex;
using plova::rt::Result;

constexpr std::size_t kPage = NtxIndex::kPageSize;
constexpr std::size_t kMaxRawPages = 64;
constexpr const char* kExpression = "UPPER(LASTNAME)+UPPER(FIRSTNAME)";

const std::string& index_path() {
  static const std::string path = plova::fuzz::scratch_path("FUZZ.NTX");
  return path;
}

// Entries in index order: key bytes (unsigned), then record number.
bool before(const IndexEntry& a, const IndexEntry& b) {
  return a.key < b.key || (a.key == b.key && a.recno < b.recno);
}

// --- Raw pages ---------------------------------------------------------------------------------

std::uint64_t get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The page checksum as docs/index_format.md defines it, with the four bytes at hole as zero.
std::uint32_t page_checksum(const std::uint8_t* page, std::size_t hole) {
  std::uint64_t lanes[4];
  for (std::uint64_t j = 0; j < 4; ++j) lanes[j] = 0xCBF29CE484222325ull + j;
  for (std::size_t i = 0; i < kPage / 8; ++i) {
    std::uint8_t word[8];
    std::memcpy(word, page + 8 * i, 8);
    for (std::size_t b = 0; b < 8; ++b) {
      if (8 * i + b >= hole && 8 * i + b < hole + 4) word[b] = 0;
    }
    lanes[i % 4] = (lanes[i % 4] ^ get64(word)) * 0x100000001B3ull;
  }
  std::uint64_t fold = lanes[0];
  for (int j = 1; j < 4; ++j) fold = (fold ^ lanes[j]) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::uint32_t>(fold ^ (fold >> 32));
}

// Makes every page's checksum right and marks the header clean, so that the damage the fuzzer
// makes reaches the tree rather than stopping at the checks on reading.
void fix_up(std::string& file) {
  for (std::size_t at = 0; at + kPage <= file.size(); at += kPage) {
    auto* p = reinterpret_cast<std::uint8_t*>(file.data() + at);
    const bool header = at == 0;
    if (header) put32(p + 44, 0);
    const std::size_t hole = header ? 64 : 12;
    put32(p + hole, page_checksum(p, hole));
  }
}

// The file from the input: each page as a two-byte length and that many bytes, the rest of the
// page zeros.
std::string raw_file(ByteReader& input) {
  std::string file;
  while (!input.empty() && file.size() < kMaxRawPages * kPage) {
    std::string page(input.take(input.u16() % (kPage + 1)));
    page.resize(kPage, '\0');
    file += page;
  }
  return file;
}

// A sound index the target builds (key length and entry count from the input), then changed by
// the input's patches, each on a page it names: bytes anywhere, a count near the node's
// capacity, or a page number pointing elsewhere.
std::string patched_file(ByteReader& input) {
  static constexpr std::size_t kKeyLengths[] = {1, 8, 37, 240};
  const std::size_t key_len = kKeyLengths[input.byte() % std::size(kKeyLengths)];
  const std::uint32_t entries = input.u16() % 600;
  std::uint32_t next = 0;
  auto built = NtxIndex::build(index_path(), kExpression, key_len,
                               [&](IndexEntry& e) {
                                 if (next == entries) return false;
                                 const std::string key =
                                     static_cast<char>('A' + next % 26) + std::to_string(next);
                                 e = IndexEntry{key.substr(0, key_len), next + 1};
                                 ++next;
                                 return true;
                               },
                               {});
  check(built.is_ok(), "an index cannot be built");
  built = Result<NtxIndex>::error("closed");
  std::string file = plova::fuzz::read_file(index_path());
  const std::size_t pages = file.size() / kPage;
  const std::size_t leaf_cap = (kPage - 16) / (key_len + 4);
  const std::size_t internal_cap = (kPage - 20) / (key_len + 8);
  while (!input.empty()) {
    const std::uint8_t kind = input.byte();
    auto* p = reinterpret_cast<std::uint8_t*>(file.data() + input.byte() % pages * kPage);
    switch (kind % 4) {
      case 0:
      case 1: {
        // Bytes put anywhere in the page.
        const std::size_t offset = input.u16() % kPage;
        const std::string_view bytes = input.take(1 + input.byte() % 4);
        std::memcpy(p + offset, bytes.data(), std::min(bytes.size(), kPage - offset));
        break;
      }
      case 2: {
        // A node's count set near its capacity, where an off-by-one would show.
        const auto delta = static_cast<std::int8_t>(input.byte() % 8) - 4;
        const std::size_t cap = p[0] == 2 ? internal_cap : leaf_cap;
        put16(p + 2, static_cast<std::uint16_t>(static_cast<long>(cap) + delta));
        break;
      }
      default: {
        // A page number pointing elsewhere: a child of an internal node, or the header's root or
        // free list.
        const std::uint8_t slot = input.byte();
        const auto target = static_cast<std::uint32_t>(input.byte() % (pages + 2));
        const std::size_t at = p == reinterpret_cast<std::uint8_t*>(file.data())
                                   ? (slot % 2 == 0 ? 16 : 24)
                                   : 16 + 4 * (slot % (internal_cap + 1));
        put32(p + at, target);
      }
    }
  }
  return file;
}

std::vector<IndexEntry> walk_forward(NtxIndex& index, std::size_t limit, bool& failed) {
  std::vector<IndexEntry> seen;
  for (auto e = index.first(); e; e = index.next_after(*e)) {
    check(e->key.size() == index.key_len(), "an entry of another key length");
    if (!seen.empty()) check(before(seen.back(), *e), "a forward step did not move forwards");
    seen.push_back(*e);
    check(seen.size() <= limit, "a forward walk yields more entries than the file can hold");
  }
  failed = !index.take_error().is_ok();
  return seen;
}

std::vector<IndexEntry> walk_backward(NtxIndex& index, std::size_t limit, bool& failed) {
  std::vector<IndexEntry> seen;
  for (auto e = index.last(); e; e = index.prev_before(*e)) {
    if (!seen.empty()) check(before(*e, seen.back()), "a backward step did not move backwards");
    seen.push_back(*e);
    check(seen.size() <= limit, "a backward walk yields more entries than the file can hold");
  }
  failed = !index.take_error().is_ok();
  return {seen.rbegin(), seen.rend()};
}

// Raw pages, or a built index with patches; with the flag's low bit the checksums and the
// clean state are made right afterwards.
void fuzz_damaged(ByteReader& input, bool patched) {
  const bool fixed_up = (input.byte() & 1) != 0;
  std::string file = patched ? patched_file(input) : raw_file(input);
  if (fixed_up) fix_up(file);
  plova::fuzz::write_file(index_path(), file);
  auto opened = NtxIndex::open(index_path());
  if (!opened) return;
  NtxIndex& index = *opened;

  const std::size_t limit = file.size() / kPage * (kPage / 5) + 1;
  bool forward_failed = false;
  bool backward_failed = false;
  const std::vector<IndexEntry> forward = walk_forward(index, limit, forward_failed);
  const std::vector<IndexEntry> backward = walk_backward(index, limit, backward_failed);
  if (!forward_failed && !backward_failed) {
    check(forward == backward, "the backward walk differs from the forward walk");
    for (std::size_t i = 0; i < forward.size(); ++i) {
      if (i > 0 && forward[i - 1].key == forward[i].key) continue;
      auto found = index.lower_bound(forward[i].key);
      check(!index.take_error().is_ok() || (found && *found == forward[i]),
            "a key does not seek to its first entry");
    }
  }
  // Updates on a damaged index fail or succeed, but never crash; the entry is fresh.
  const std::string key = forward.empty() ? std::string("M") : forward.front().key;
  if (index.insert(key, 0xFFFFFFF0u)) (void)index.remove(key, 0xFFFFFFF0u);
  (void)index.flush();
}

// --- Operations against a model ----------------------------------------------------------------

using Entry = std::pair<std::string, std::uint32_t>;

class Checked {
 public:
  explicit Checked(std::size_t key_len) : key_len_(key_len) {
    auto made = NtxIndex::create(index_path(), kExpression, key_len, {});
    check(made.is_ok(), "an empty index cannot be made");
    index_.emplace(std::move(made.value()));
  }

  void insert(const std::string& key, std::uint32_t recno) {
    const plova::rt::Status s = index_->insert(key, recno);
    if (key.size() > key_len_) {
      check(!s, "a key longer than the key length went in");
      return;
    }
    const bool fresh = model_.insert({padded(key), recno}).second;
    check(s.is_ok() == fresh, fresh ? "an insert failed" : "an entry went in twice");
    check(index_->entry_count() == model_.size(), "entry count differs after an insert");
  }

  void remove(const std::string& key, std::uint32_t recno) {
    const plova::rt::Status s = index_->remove(key, recno);
    const bool present = key.size() <= key_len_ && model_.erase({padded(key), recno}) == 1;
    check(s.is_ok() == present, present ? "a removal failed" : "an absent entry was removed");
    check(index_->entry_count() == model_.size(), "entry count differs after a removal");
  }

  void lower_bound(const std::string& prefix) {
    // A prefix longer than the key sorts after every key equal to its first key_len bytes.
    auto at = prefix.size() > key_len_
                  ? model_.upper_bound({prefix.substr(0, key_len_), UINT32_MAX})
                  : model_.lower_bound({prefix, 0});
    check_same(index_->lower_bound(prefix),
               at == model_.end() ? std::nullopt : std::optional<Entry>(*at), "lower_bound");
  }

  void neighbours(const std::string& key, std::uint32_t recno) {
    const Entry e{padded(key).substr(0, key_len_), recno};
    const IndexEntry probe{e.first, recno};
    auto after = model_.upper_bound(e);
    check_same(index_->next_after(probe),
               after == model_.end() ? std::nullopt : std::optional<Entry>(*after), "next_after");
    auto at = model_.lower_bound(e);
    check_same(index_->prev_before(probe),
               at == model_.begin() ? std::nullopt : std::optional<Entry>(*std::prev(at)),
               "prev_before");
  }

  void walk() {
    auto it = model_.begin();
    for (auto e = index_->first(); e; e = index_->next_after(*e), ++it) {
      check(it != model_.end(), "a forward walk yields entries the index should not hold");
      check_same(e, *it, "a forward walk");
    }
    check(index_->take_error().is_ok() && it == model_.end(), "a forward walk ended early");
    auto back = model_.rbegin();
    for (auto e = index_->last(); e; e = index_->prev_before(*e), ++back) {
      check(back != model_.rend(), "a backward walk yields entries the index should not hold");
      check_same(e, *back, "a backward walk");
    }
    check(index_->take_error().is_ok() && back == model_.rend(), "a backward walk ended early");
  }

  void reopen() {
    check(static_cast<bool>(index_->flush()), "a flush failed");
    index_.reset();
    auto opened = NtxIndex::open(index_path());
    check(opened.is_ok(), "an index written whole does not reopen");
    index_.emplace(std::move(opened.value()));
    check(index_->entry_count() == model_.size(), "entry count differs after reopening");
    check(index_->key_len() == key_len_ && index_->key_expression() == kExpression,
          "the header changed on reopening");
  }

  void rebuild() {
    index_.reset();
    auto it = model_.begin();
    auto built = NtxIndex::build(index_path(), kExpression, key_len_,
                                 [&](IndexEntry& e) {
                                   if (it == model_.end()) return false;
                                   e = IndexEntry{it->first, it->second};
                                   ++it;
                                   return true;
                                 },
                                 {});
    check(built.is_ok(), "a rebuild failed");
    index_.emplace(std::move(built.value()));
    check(index_->entry_count() == model_.size(), "entry count differs after a rebuild");
  }

  std::size_t size() const { return model_.size(); }

 private:
  std::string padded(std::string key) const {
    key.resize(key_len_, ' ');
    return key;
  }

  void check_same(const std::optional<IndexEntry>& got, const std::optional<Entry>& want,
                  const char* what) {
    check(index_->take_error().is_ok(), what);
    check(got.has_value() == want.has_value(), what);
    if (got) check(got->key == want->first && got->recno == want->second, what);
  }

  std::size_t key_len_;
  std::set<Entry> model_;
  std::optional<NtxIndex> index_;
};

// Keys from a small alphabet, so that equal keys, shared prefixes and blank padding meet often.
std::string key_from(ByteReader& input) {
  const std::uint8_t shape = input.byte();
  std::string key;
  for (std::size_t i = 0; i < shape % 4; ++i)
    key += static_cast<char>("A B\xff\x01zZa"[input.byte() % 8]);
  return key;
}

std::uint32_t recno_from(ByteReader& input) {
  const std::uint8_t b = input.byte();
  return (b & 0x80) != 0 ? 0xFFFFFFFFu - (b & 0x7F) : b;
}

void fuzz_operations(ByteReader& input) {
  static constexpr std::size_t kKeyLengths[] = {1, 2, 3, 8, 37, 120, 240};
  Checked index(kKeyLengths[input.byte() % std::size(kKeyLengths)]);
  std::size_t reopens = 0;
  std::size_t walks = 0;
  while (!input.empty()) {
    switch (input.byte() % 8) {
      case 0:
      case 1: {
        const std::string key = key_from(input);
        index.insert(key, recno_from(input));
        break;
      }
      case 2: {
        // A run of entries under one key, so that pages fill and split within a short input.
        const std::string key = key_from(input);
        const std::uint32_t first = recno_from(input);
        const std::size_t n = input.byte() % 128;
        for (std::size_t i = 0; i < n && index.size() < 1000; ++i) {
          index.insert(key, first + static_cast<std::uint32_t>(i));
        }
        break;
      }
      case 3: {
        const std::string key = key_from(input);
        index.remove(key, recno_from(input));
        break;
      }
      case 4:
        index.lower_bound(key_from(input));
        break;
      case 5: {
        const std::string key = key_from(input);
        index.neighbours(key, recno_from(input));
        break;
      }
      case 6:
        if (++walks <= 3) index.walk();
        break;
      case 7:
        if (++reopens > 4) break;
        if (input.byte() % 2 == 0) {
          index.reopen();
        } else {
          index.rebuild();
        }
        break;
    }
  }
  index.reopen();
  index.walk();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader input(data, size);
  switch (input.byte() % 3) {
    case 0:
      fuzz_damaged(input, false);
      break;
    case 1:
      fuzz_operations(input);
      break;
    default:
      fuzz_damaged(input, true);
  }
  return 0;
}
