#include "storage/ntx_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/case_names.h"
#include "support/files.h"

namespace plova::rt {
namespace {

namespace fs = std::filesystem;
using Model = std::set<std::pair<std::string, uint32_t>>;

constexpr size_t kPage = NtxIndex::kPageSize;
constexpr const char* kExpression = "UPPER(LASTNAME)+UPPER(FIRSTNAME)+UPPER(MIDINIT)";

using plova::testing::read_file;
using plova::testing::write_file;

// Overwrites bytes of a file in place, to damage it on purpose.
void Corrupt(const std::string& path, size_t offset, const std::string& bytes) {
  ASSERT_LE(offset + bytes.size(), read_file(path).size());
  plova::testing::corrupt(path, offset, bytes);
}

std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

uint64_t read_le64(const std::string& data, size_t offset) {
  uint64_t v = 0;
  for (size_t i = 8; i-- > 0;) v = (v << 8) | static_cast<uint8_t>(data[offset + i]);
  return v;
}

// The page checksum of docs/index_format.md, written out again from the description.
uint32_t page_checksum(const std::string& data, size_t page_start, size_t hole) {
  uint64_t lanes[4];
  for (uint64_t j = 0; j < 4; ++j) lanes[j] = 0xCBF29CE484222325ull + j;
  for (size_t i = 0; i < kPage / 8; ++i) {
    uint64_t w = read_le64(data, page_start + 8 * i);
    if (i == hole / 8) w &= ~(uint64_t{0xFFFFFFFF} << (8 * (hole % 8)));
    lanes[i % 4] = (lanes[i % 4] ^ w) * 0x100000001B3ull;
  }
  uint64_t fold = lanes[0];
  for (int j = 1; j < 4; ++j) fold = (fold ^ lanes[j]) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(fold ^ (fold >> 32));
}

// Recomputes the checksums of the header and of one page after a deliberate change, so that
// the test reaches the structural checks behind them.
void Reseal(const std::string& path, uint32_t page) {
  std::string data = read_file(path);
  data.replace(64, 4, le32(page_checksum(data, 0, 64)));
  if (page != 0) {
    size_t at = page * kPage;
    data.replace(at + 12, 4, le32(page_checksum(data, at, 12)));
  }
  write_file(path, data);
}

std::string random_key(std::mt19937& rng, size_t key_len) {
  // A small alphabet and short keys make equal keys and shared prefixes common.
  std::uniform_int_distribution<int> letter(0, 3);
  std::uniform_int_distribution<size_t> length(0, std::min<size_t>(key_len, 4));
  std::string key(length(rng), ' ');
  for (char& c : key) c = static_cast<char>('A' + letter(rng));
  key.resize(key_len, ' ');
  return key;
}

std::vector<IndexEntry> walk_forward(NtxIndex& index) {
  std::vector<IndexEntry> out;
  for (auto e = index.first(); e; e = index.next_after(*e)) out.push_back(*e);
  return out;
}

std::vector<IndexEntry> walk_backward(NtxIndex& index) {
  std::vector<IndexEntry> out;
  for (auto e = index.last(); e; e = index.prev_before(*e)) out.push_back(*e);
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<IndexEntry> entries_of(const Model& model) {
  std::vector<IndexEntry> out;
  for (const auto& [key, recno] : model) out.push_back({key, recno});
  return out;
}

std::optional<IndexEntry> model_lower_bound(const Model& model, const std::string& prefix) {
  for (const auto& [key, recno] : model) {
    if (key.compare(0, prefix.size(), prefix) >= 0) return IndexEntry{key, recno};
  }
  return std::nullopt;
}

class NtxIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "ntx_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    path_ = dir_ + "/NAMES.NTX";
  }
  void TearDown() override { fs::remove_all(dir_); }

  NtxIndex make(size_t key_len, IndexStamp stamp = {}) {
    auto created = NtxIndex::create(path_, kExpression, key_len, stamp);
    EXPECT_TRUE(created.is_ok()) << created.message();
    return std::move(created).value();
  }

  // An index of `count` entries with distinct keys, built in bulk.
  void build_sequential(size_t count, size_t key_len = 37) {
    size_t i = 0;
    auto built = NtxIndex::build(path_, kExpression, key_len,
                                 [&](IndexEntry& e) {
                                   if (i == count) return false;
                                   char buf[32];
                                   std::snprintf(buf, sizeof buf, "K%09zu", (i * 7919) % count);
                                   e = {buf, static_cast<uint32_t>(i + 1)};
                                   ++i;
                                   return true;
                                 },
                                 {});
    ASSERT_TRUE(built.is_ok()) << built.message();
  }

  std::string dir_;
  std::string path_;
};

class NtxIndexModelTest : public NtxIndexTest, public ::testing::WithParamInterface<size_t> {};

// Wide keys give few entries per page, so a few thousand operations split and merge pages on
// several levels.
INSTANTIATE_TEST_SUITE_P(KeyLengths, NtxIndexModelTest, ::testing::Values(4, 37, 200),
                         [](const auto& info) { return "KeyLength" + std::to_string(info.param); });

TEST_P(NtxIndexModelTest, RandomOperationsMatchAnOrderedSet) {
  const size_t key_len = GetParam();
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    NtxIndex index = make(key_len);
    Model model;
    uint32_t max_height = 0;
    std::uniform_int_distribution<uint32_t> recno(1, 400);
    for (int op = 0; op < 4000; ++op) {
      bool grow = model.empty() || rng() % 100 < (op < 2500 ? 70u : 25u);
      if (grow) {
        std::string key = random_key(rng, key_len);
        uint32_t r = recno(rng);
        bool fresh = model.emplace(key, r).second;
        EXPECT_EQ(index.insert(key, r).is_ok(), fresh);
      } else {
        auto it = std::next(model.begin(), static_cast<long>(rng() % model.size()));
        ASSERT_TRUE(index.remove(it->first, it->second).is_ok());
        model.erase(it);
      }
      max_height = std::max(max_height, index.stats().height);
      if (op % 500 == 0) {
        ASSERT_EQ(walk_forward(index), entries_of(model));
      }
    }
    // Inner pages split and merge too once the tree has three levels.
    EXPECT_GE(max_height, key_len == 200 ? 3u : 2u);
    EXPECT_EQ(index.entry_count(), model.size());
    EXPECT_EQ(walk_forward(index), entries_of(model));
    EXPECT_EQ(walk_backward(index), entries_of(model));

    for (int probe = 0; probe < 300; ++probe) {
      std::string prefix = random_key(rng, key_len).substr(0, rng() % (key_len + 1));
      EXPECT_EQ(index.lower_bound(prefix), model_lower_bound(model, prefix))
          << "'" << prefix << "'";
      IndexEntry between{random_key(rng, key_len), recno(rng)};
      auto above = model.upper_bound({between.key, between.recno});
      auto expected_next = above == model.end()
                               ? std::nullopt
                               : std::optional<IndexEntry>({above->first, above->second});
      EXPECT_EQ(index.next_after(between), expected_next);
      auto below = model.lower_bound({between.key, between.recno});
      auto expected_prev =
          below == model.begin()
              ? std::nullopt
              : std::optional<IndexEntry>({std::prev(below)->first, std::prev(below)->second});
      EXPECT_EQ(index.prev_before(between), expected_prev);
    }
    EXPECT_TRUE(index.take_error().is_ok());

    ASSERT_TRUE(index.flush().is_ok());
    auto reopened = NtxIndex::open(path_);
    ASSERT_TRUE(reopened.is_ok()) << reopened.message();
    EXPECT_EQ(walk_forward(*reopened), entries_of(model));

    for (const auto& [key, r] : model) ASSERT_TRUE(reopened->remove(key, r).is_ok());
    EXPECT_EQ(reopened->first(), std::nullopt);
    EXPECT_EQ(reopened->last(), std::nullopt);
    EXPECT_EQ(reopened->stats().height, 1u);
    EXPECT_EQ(reopened->entry_count(), 0u);
  }
}

TEST_F(NtxIndexTest, SeekComparesOverThePrefixLength) {
  NtxIndex index = make(10);
  const std::vector<std::pair<std::string, uint32_t>> names = {
      {"BROWN", 4}, {"SMITH", 2}, {"SMITHERS", 1}, {"SMYTH", 3}, {"ADAMS", 5}};
  for (const auto& [key, recno] : names) ASSERT_TRUE(index.insert(key, recno).is_ok());

  struct Case {
    std::string prefix;
    std::optional<uint32_t> recno;
  };
  const Case cases[] = {
      {"", 5},
      {"A", 5},
      {"ADAMS", 5},
      {"B", 4},
      {"SM", 2},
      {"SMITH", 2},
      {"SMITHE", 1},
      {"SMITHZ", 3},
      {"SMZ", std::nullopt},
      {"Z", std::nullopt},
      {"SMITH     ", 2},
      {"SMITH     X", 1},  // longer than the key: past every "SMITH"
  };
  for (const Case& c : cases) {
    auto found = index.lower_bound(c.prefix);
    EXPECT_EQ(found ? std::optional<uint32_t>(found->recno) : std::nullopt, c.recno)
        << "seek '" << c.prefix << "'";
  }
}

TEST_F(NtxIndexTest, EqualKeysFollowRecordNumbers) {
  NtxIndex index = make(6);
  for (uint32_t recno : {30u, 10u, 20u}) ASSERT_TRUE(index.insert("JONES", recno).is_ok());
  ASSERT_TRUE(index.insert("JONAS", 40).is_ok());
  auto first = index.lower_bound("JONES");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->recno, 10u);
  EXPECT_EQ(first->key, "JONES ");  // blank-padded to the key length
  auto second = index.next_after(*first);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->recno, 20u);
  EXPECT_EQ(index.prev_before(*first)->key, "JONAS ");
  EXPECT_EQ(index.last()->recno, 30u);
}

TEST_F(NtxIndexTest, WrongUpdatesAreRefused) {
  NtxIndex index = make(5);
  ASSERT_TRUE(index.insert("AB", 1).is_ok());
  EXPECT_EQ(index.insert("AB   ", 1).kind(), ErrorKind::kInvalid);  // same entry, padded
  EXPECT_EQ(index.insert("ABCDEF", 2).kind(), ErrorKind::kInvalid);
  EXPECT_EQ(index.remove("AB", 2).kind(), ErrorKind::kInvalid);
  EXPECT_EQ(index.remove("ZZ", 1).kind(), ErrorKind::kInvalid);
  EXPECT_TRUE(index.remove("AB", 1).is_ok());
  EXPECT_EQ(index.entry_count(), 0u);

  EXPECT_EQ(NtxIndex::create(path_, kExpression, 0, {}).kind(), ErrorKind::kInvalid);
  EXPECT_EQ(NtxIndex::create(path_, kExpression, NtxIndex::kMaxKeyLen + 1, {}).kind(),
            ErrorKind::kInvalid);
}

TEST_F(NtxIndexTest, FreedPagesAreReused) {
  auto fill = [](NtxIndex& index, bool insert) {
    for (uint32_t i = 0; i < 5000; ++i) {
      std::string key = "NAME" + std::to_string((i * 7919) % 5000);
      Status s = insert ? index.insert(key, i) : index.remove(key, i);
      if (!s) return s;
    }
    return Status::ok();
  };
  uint32_t pages_when_full = 0;
  {
    NtxIndex index = make(37);
    ASSERT_TRUE(fill(index, true).is_ok());
    pages_when_full = index.stats().page_count;
    ASSERT_TRUE(fill(index, false).is_ok());
  }
  auto reopened = NtxIndex::open(path_);  // the free list is kept in the file
  ASSERT_TRUE(reopened.is_ok()) << reopened.message();
  ASSERT_TRUE(fill(*reopened, true).is_ok());
  EXPECT_LE(reopened->stats().page_count, pages_when_full);
  EXPECT_EQ(reopened->entry_count(), 5000u);
}

TEST_F(NtxIndexTest, HeaderSurvivesReopening) {
  const IndexStamp stamp{1234, 99999, 1700000000123456789};
  {
    NtxIndex index = make(37, stamp);
    ASSERT_TRUE(index.insert("SMITH", 7).is_ok());
    ASSERT_TRUE(index.set_stamp({1235, 100189, 1700000000999}).is_ok());
  }  // closing flushes
  auto index = NtxIndex::open(path_);
  ASSERT_TRUE(index.is_ok()) << index.message();
  EXPECT_EQ(index->key_expression(), kExpression);
  EXPECT_EQ(index->key_len(), 37u);
  EXPECT_EQ(index->stamp(), (IndexStamp{1235, 100189, 1700000000999}));
  EXPECT_EQ(index->entry_count(), 1u);
  EXPECT_EQ(index->first()->recno, 7u);
}

TEST_F(NtxIndexTest, MissingIsToldApartFromDamaged) {
  auto missing = NtxIndex::open(dir_ + "/NONE.NTX");
  EXPECT_EQ(missing.kind(), ErrorKind::kMissing);
  EXPECT_TRUE(NtxIndex::is_missing(missing.status()));

  write_file(path_, "not an index at all");
  auto junk = NtxIndex::open(path_);
  EXPECT_FALSE(junk.is_ok());
  EXPECT_FALSE(NtxIndex::is_missing(junk.status()));

  EXPECT_FALSE(NtxIndex::open(dir_).is_ok());  // a directory
}

TEST_F(NtxIndexTest, AWriteCutShortIsDetected) {
  NtxIndex index = make(37);
  ASSERT_TRUE(index.flush().is_ok());
  ASSERT_TRUE(index.insert("SMITH", 1).is_ok());
  // A copy taken now is what a process killed before flush() leaves behind.
  fs::copy_file(path_, dir_ + "/CUT.NTX");
  EXPECT_EQ(NtxIndex::open(dir_ + "/CUT.NTX").kind(), ErrorKind::kDamaged);
  ASSERT_TRUE(index.flush().is_ok());
  EXPECT_TRUE(NtxIndex::open(path_).is_ok());
}

TEST_F(NtxIndexTest, BuildSortsEntriesGivenInAnyOrder) {
  // More entries than one sorted run holds, so runs are spilled and merged.
  const size_t count = 250000;
  std::mt19937 rng(7);
  std::vector<uint32_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i + 1);
  std::shuffle(order.begin(), order.end(), rng);
  size_t i = 0;
  auto key_of = [](uint32_t recno) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "N%05u", recno % 50000);  // five entries per key
    return std::string(buf);
  };
  auto built = NtxIndex::build(path_, kExpression, 37,
                               [&](IndexEntry& e) {
                                 if (i == count) return false;
                                 e = {key_of(order[i]), order[i]};
                                 ++i;
                                 return true;
                               },
                               {count, 0, 0});
  ASSERT_TRUE(built.is_ok()) << built.message();
  EXPECT_EQ(built->entry_count(), count);

  size_t seen = 0;
  std::optional<IndexEntry> previous;
  for (auto e = built->first(); e; e = built->next_after(*e)) {
    if (previous) {
      ASSERT_TRUE(std::tie(previous->key, previous->recno) < std::tie(e->key, e->recno));
    }
    ASSERT_EQ(e->key.substr(0, 6), key_of(e->recno));
    previous = e;
    ++seen;
  }
  EXPECT_EQ(seen, count);
  EXPECT_TRUE(built->take_error().is_ok());
  // Nothing but the index is left in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Wide keys give 20 entries a leaf and 20 children an inner page, so these sizes end a bulk build
// on every kind of last page: a full one, a leaf of one entry, an inner page of one child (8001
// has such a page on two levels).
TEST_F(NtxIndexTest, BuildsOfEverySizeReadBackAndTakeUpdates) {
  const size_t key_len = 200;
  std::vector<size_t> counts(451);
  std::iota(counts.begin(), counts.end(), 0);
  counts.insert(counts.end(), {8000, 8001, 8021});
  for (size_t count : counts) {
    SCOPED_TRACE("count " + std::to_string(count));
    build_sequential(count, key_len);
    auto index = NtxIndex::open(path_);
    ASSERT_TRUE(index.is_ok()) << index.message();
    std::vector<IndexEntry> built = walk_forward(*index);
    ASSERT_EQ(built.size(), count);
    ASSERT_EQ(walk_backward(*index), built);
    ASSERT_TRUE(std::is_sorted(built.begin(), built.end(),
                               [](const auto& a, const auto& b) { return a.key < b.key; }));
    for (const IndexEntry& e : built) ASSERT_TRUE(index->remove(e.key, e.recno).is_ok());
    ASSERT_TRUE(index->insert("NEW", 1).is_ok());
    ASSERT_EQ(walk_forward(*index).size(), 1u);
    EXPECT_TRUE(index->take_error().is_ok());
  }
}

TEST_F(NtxIndexTest, FailedBuildKeepsTheOldIndex) {
  build_sequential(100);
  std::string before = read_file(path_);
  int calls = 0;
  auto built = NtxIndex::build(path_, kExpression, 37,
                               [&](IndexEntry& e) {
                                 e = {"SAME", 1};
                                 return ++calls <= 2;
                               },
                               {});
  EXPECT_EQ(built.kind(), ErrorKind::kInvalid);
  EXPECT_EQ(read_file(path_), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(NtxIndexTest, RebuildReplacesTheFileALinkPointsTo) {
  std::string real = dir_ + "/REAL.NTX";
  build_sequential(10);
  fs::rename(path_, real);
  fs::create_symlink(real, path_);
  build_sequential(20);
  EXPECT_TRUE(fs::is_symlink(path_));
  auto index = NtxIndex::open(real);
  ASSERT_TRUE(index.is_ok());
  EXPECT_EQ(index->entry_count(), 20u);
}

TEST_F(NtxIndexTest, LookupsTouchOnlyAPathOfPages) {
  build_sequential(200000);
  auto index = NtxIndex::open(path_);
  ASSERT_TRUE(index.is_ok());
  const uint32_t height = index->stats().height;
  EXPECT_GE(height, 3u);
  std::mt19937 rng(11);
  for (int i = 0; i < 2000; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "K%09u", static_cast<unsigned>(rng() % 200000));
    index->reset_stats();
    auto found = index->lower_bound(buf);
    ASSERT_TRUE(found);
    // One descent, plus a climb to the next leaf when the position falls off the end of one.
    ASSERT_LE(index->stats().page_visits, 3u * height + 3u);
    index->reset_stats();
    ASSERT_TRUE(index->insert(buf, 300000u + static_cast<uint32_t>(i)).is_ok());
    ASSERT_LE(index->stats().page_visits, 4u * height + 4u);
  }
  EXPECT_LE(index->stats().cached_pages, NtxIndex::kCachePages);
}

struct DamageCase {
  const char* name;
  size_t offset;  // into the file
  std::string bytes;
  bool reseal;  // recompute checksums so the structural check behind them is what catches it
  bool caught_at_open;
  friend void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }
};

class NtxIndexDamageTest : public NtxIndexTest, public ::testing::WithParamInterface<DamageCase> {};

// The index built by build_sequential(5000, 37): pages 1-51 are leaves, 52 is the root.
INSTANTIATE_TEST_SUITE_P(
    Cases, NtxIndexDamageTest,
    ::testing::Values(
        DamageCase{"BadMagic", 0, "XLOVANTX", true, true},
        DamageCase{"FutureVersion", 8, le32(7).substr(0, 2), true, true},
        DamageCase{"WrongPageSize", 10, std::string("\x00\x02", 2), true, true},
        DamageCase{"KeyLengthZero", 12, std::string("\x00\x00", 2), true, true},
        DamageCase{"HeaderByteFlipped", 40, "\x7f", false, true},
        DamageCase{"RootOutOfRange", 16, le32(100000), true, true},
        DamageCase{"RootIsTheHeader", 16, le32(0), true, true},
        DamageCase{"HeightTooLarge", 28, le32(1000), true, true},
        DamageCase{"TallerThanTheTree", 28, le32(3), true, false},
        DamageCase{"PageCountPastEnd", 20, le32(5000), true, true},
        DamageCase{"LeafByteFlipped", 3 * kPage + 100, "\x01", false, false},
        DamageCase{"ChildOutOfRange", 52 * kPage + 16 + 4 * 10, le32(9999), true, false},
        DamageCase{"ChildPointsAtRoot", 52 * kPage + 16 + 4 * 10, le32(52), true, false},
        DamageCase{"ChildPointsAtAnotherLeaf", 52 * kPage + 16 + 4 * 10, le32(1), true, false},
        DamageCase{"ChildrenSwapped", 52 * kPage + 16 + 4 * 3, le32(5) + le32(4), true, false},
        DamageCase{"ChildPointsAtHeader", 52 * kPage + 16, le32(0), true, false},
        DamageCase{"LeafCountTooLarge", 5 * kPage + 2, le32(0xffff).substr(0, 2), true, false},
        DamageCase{"LeafBecomesFree", 7 * kPage, "\x03", true, false},
        // Entry 0 of a leaf made greater than entry 1; separator 1 of the root made smaller than
        // separator 0 (the root's separators start at 16 + 4 * 91).
        DamageCase{"LeafEntriesOutOfOrder", 3 * kPage + 16, "\xff", true, false},
        DamageCase{"SeparatorsOutOfOrder", 52 * kPage + 380 + 41, std::string(1, '\0'), true,
                   true}),
    plova::testing::NameFromLabel());

TEST_P(NtxIndexDamageTest, DamageIsAnErrorNeverACrash) {
  const DamageCase& c = GetParam();
  build_sequential(5000);
  {
    auto index = NtxIndex::open(path_);
    ASSERT_TRUE(index.is_ok());
    ASSERT_EQ(index->stats().height, 2u);
    ASSERT_EQ(index->stats().page_count, 53u);
  }
  Corrupt(path_, c.offset, c.bytes);
  if (c.reseal) Reseal(path_, static_cast<uint32_t>(c.offset / kPage));
  auto index = NtxIndex::open(path_);
  auto checksum_named = [](const std::string& message) {
    return message.find("checksum") != std::string::npos;
  };
  if (c.caught_at_open) {
    EXPECT_EQ(index.kind(), ErrorKind::kDamaged) << index.message();
    EXPECT_EQ(checksum_named(index.message()), !c.reseal) << index.message();
    return;
  }
  ASSERT_TRUE(index.is_ok()) << index.message();
  // Walks end by themselves (the bound only keeps a faulty build from hanging the test), and
  // every step moves on: never more steps than entries.
  const size_t bound = 100000;
  size_t forward = 0;
  for (auto e = index->first(); e && forward < bound; e = index->next_after(*e)) ++forward;
  EXPECT_LE(forward, 5000u);
  size_t backward = 0;
  for (auto e = index->last(); e && backward < bound; e = index->prev_before(*e)) ++backward;
  EXPECT_LE(backward, 5000u);
  Status walk_error = index->take_error();
  EXPECT_EQ(walk_error.kind(), ErrorKind::kDamaged);
  EXPECT_EQ(checksum_named(walk_error.message()), !c.reseal) << walk_error.message();

  Status update = Status::ok();
  for (int i = 0; i < 5000 && update.is_ok(); ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "K%09d", i);
    update = index->insert(buf, 900000);
  }
  EXPECT_FALSE(update.is_ok());
}

TEST_F(NtxIndexTest, TruncatedFileIsDamaged) {
  build_sequential(5000);
  const std::string whole = read_file(path_);
  for (size_t size : {size_t{0}, size_t{100}, kPage, whole.size() - kPage, whole.size() - 1}) {
    write_file(path_, whole.substr(0, size));
    auto index = NtxIndex::open(path_);
    EXPECT_EQ(index.kind(), ErrorKind::kDamaged) << "size " << size;
  }
}

// An order for one pass, where no index can be written beside the table: sorted in memory for a
// table that fits, else in files without a name in the directory given (the drive being written
// to), with runs spilled there too. Either way nothing is left in the directory.
TEST_F(NtxIndexTest, AScratchOrderLeavesNoFileBehind) {
  constexpr uint32_t kEntries = 150000;  // more than one sort run: runs are spilled and merged
  for (const uint64_t expected : {uint64_t{kEntries}, uint64_t{1} << 32}) {
    SCOPED_TRACE(expected == kEntries ? "in memory" : "in the directory");
    uint32_t i = 0;
    auto order = NtxIndex::build_scratch(
        dir_, kExpression, 37,
        [&](IndexEntry& e) {
          if (i == kEntries) return false;
          char key[32];
          std::snprintf(key, sizeof key, "K%09u", (i * 7919u) % kEntries);
          e = {key, ++i};
          return true;
        },
        expected);
    ASSERT_TRUE(order) << order.message();
    EXPECT_TRUE(fs::is_empty(dir_));
    uint32_t seen = 0;
    std::string previous;
    for (auto e = order->first(); e; e = order->next_after(*e)) {
      ASSERT_GT(e->key, previous);
      previous = e->key;
      ++seen;
    }
    EXPECT_EQ(seen, kEntries);
  }
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace plova::rt
