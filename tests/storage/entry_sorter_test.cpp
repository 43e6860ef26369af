// The entry sorter on inputs in every kind of order, with memory so small that the entries come
// in many stretches: what it hands on is exactly the entries in key order, whether stretches were
// spilled and merged, left in their source, or read from a source that can be read only once.
#include "storage/entry_sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/scratch_dir.h"

namespace plova::rt {
namespace {

constexpr size_t kKeyLen = 12;
constexpr size_t kEntrySize = kKeyLen + 4;

std::string entry_of(const std::string& key, uint32_t recno) {
  std::string e = key;
  e.resize(kKeyLen, ' ');
  for (int i = 0; i < 4; ++i) e.push_back(static_cast<char>((recno >> (8 * i)) & 0xFF));
  return e;
}

// Entries in a given order, handed out in stretches; random access or read once, in turn.
class ListSource final : public EntrySource {
 public:
  ListSource(std::vector<std::string> entries, bool random_access)
      : entries_(std::move(entries)), random_access_(random_access) {}

  Result<size_t> read(size_t index, size_t room, uint8_t* out) override {
    const size_t first = random_access_ ? index * room : next_;
    size_t n = 0;
    for (; n < room && first + n < entries_.size(); ++n) {
      std::memcpy(out + n * kEntrySize, entries_[first + n].data(), kEntrySize);
    }
    if (!random_access_) next_ = first + n;  // random access is read from several threads
    return n;
  }
  size_t stretches(size_t room) const override {
    return random_access_ ? (entries_.size() + room - 1) / room : 0;
  }

 private:
  std::vector<std::string> entries_;
  bool random_access_;
  size_t next_ = 0;
};

struct Case {
  const char* name;
  size_t count;
  // The key of the entry at each place, from its place and a random number.
  std::string (*key)(size_t place, uint32_t random);
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

std::string random_key(size_t, uint32_t r) {
  // Few distinct first bytes, so that prefixes tie often and the full comparison decides.
  return std::string(1, static_cast<char>('A' + r % 3)) + std::to_string(r % 1000);
}
std::string in_order(size_t place, uint32_t) {
  char key[24];
  std::snprintf(key, sizeof key, "K%09zu", place);
  return key;
}
std::string in_order_then_random(size_t place, uint32_t r) {
  return place < 9000 ? in_order(place, r) : random_key(place, r);
}
std::string reversed(size_t place, uint32_t r) { return in_order(100000 - place, r); }
// Blocks of keys in order, each block after all the others: many stretches in order that do not
// follow one another.
std::string blocks_in_order(size_t place, uint32_t r) {
  return in_order((place % 700) * 100 + place / 700, r);
}
std::string all_equal(size_t, uint32_t) { return "SMITH"; }

class EntrySorterTest : public ::testing::TestWithParam<Case> {};

TEST_P(EntrySorterTest, HandsOnEveryEntryInKeyThenRecordOrder) {
  const Case& c = GetParam();
  std::mt19937 random(7);
  std::vector<std::string> entries;
  for (size_t i = 0; i < c.count; ++i) {
    entries.push_back(
        entry_of(c.key(i, static_cast<uint32_t>(random())), static_cast<uint32_t>(i + 1)));
  }
  std::vector<std::string> expected = entries;
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    return compare_index_entries(reinterpret_cast<const uint8_t*>(a.data()),
                                 reinterpret_cast<const uint8_t*>(b.data()), kKeyLen) < 0;
  });
  testing::ScratchDir dir;
  for (bool random_access : {true, false}) {
    SCOPED_TRACE(random_access ? "random access" : "read once");
    ListSource source(entries, random_access);
    std::vector<std::string> got;
    // About 400 entries a stretch on each of three threads.
    const SortLimits limits{3 * 400 * (kEntrySize + 16), 3};
    Status s = sort_entries(
        source, EntryShape{kKeyLen, 0}, dir.str(),
        [&](const uint8_t* e) {
          got.emplace_back(reinterpret_cast<const char*>(e), kEntrySize);
          return Status::ok();
        },
        limits);
    ASSERT_TRUE(s) << s.message();
    EXPECT_TRUE(got == expected);
  }
  // Nothing is left behind in the directory.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Orders, EntrySorterTest,
                         ::testing::Values(Case{"Empty", 0, random_key},
                                           Case{"OneStretch", 300, random_key},
                                           Case{"Random", 20000, random_key},
                                           Case{"InOrder", 20000, in_order},
                                           Case{"InOrderThenRandom", 12000, in_order_then_random},
                                           Case{"Reversed", 10000, reversed},
                                           Case{"BlocksInOrder", 14000, blocks_in_order},
                                           Case{"AllKeysEqual", 9000, all_equal}),
                         testing::NameFromLabel());

// A failing sink ends the sort with its error.
TEST(EntrySorter, ASinkErrorEndsTheSort) {
  std::vector<std::string> entries;
  for (uint32_t i = 0; i < 5000; ++i)
    entries.push_back(entry_of(std::to_string(i * 7919 % 5000), i));
  ListSource source(entries, true);
  testing::ScratchDir dir;
  int taken = 0;
  Status s = sort_entries(
      source, EntryShape{kKeyLen, 0}, dir.str(),
      [&](const uint8_t*) {
        return ++taken == 100 ? Status::error("disk full", ErrorKind::kWrite) : Status::ok();
      },
      SortLimits{2 * 300 * (kEntrySize + 16), 2});
  EXPECT_FALSE(s);
  EXPECT_EQ(s.message(), "disk full");
  EXPECT_EQ(taken, 100);
}

}  // namespace
}  // namespace plova::rt
