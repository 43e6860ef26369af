// The table's bulk services against its record-by-record ones: a scan hands over exactly the
// records, in exactly the order, that go_top() and skip(1) visit, and a count comes to as many,
// over tables large enough to take several windows of records, in key order or not; appends in
// batches leave whole records and an index that is rebuilt when the table is next opened; a copy in
// key order comes with its index, current, or with none where the keys do not come in order; an
// index written for a copy that never took the table's place is not taken for the table's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "storage/table.h"
#include "storage/table_test_util.h"
#include "support/case_names.h"

namespace plova::rt {
namespace {

using testing::kNameKey;
using testing::name_layout;
using testing::ScratchDir;

// Enough records of the name layout (39 bytes) for three windows of a pass in key order: two
// windows are gathered and handed on in turn, so the third goes where the first one was.
constexpr uint32_t kRecords = 180000;

using Visited = std::vector<std::pair<uint32_t, std::string>>;

// What go_top() and skip(1) visit: each record's number and its bytes, flag first.
Visited walk_records(Table& t) {
  Visited out;
  for (Status s = t.go_top(); s && !t.eof(); s = t.skip(1)) {
    std::string record(1, t.deleted() ? '*' : ' ');
    for (size_t i = 0; i < t.fields().size(); ++i) record += t.field(i);
    out.emplace_back(t.recno(), record);
  }
  return out;
}

Visited scan_records(Table& t) {
  Visited out;
  Status s = t.scan([&](std::string_view record, uint32_t recno) {
    out.emplace_back(recno, std::string(record));
    return Status::ok();
  });
  EXPECT_TRUE(s) << s.message();
  EXPECT_TRUE(t.eof());
  return out;
}

struct Case {
  const char* name;
  // The last name of record i (0-based) of kRecords.
  std::string (*last_name)(uint32_t i, uint32_t random);
  bool deleted_hidden;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

std::string numbered(uint32_t n) {
  char name[16];
  std::snprintf(name, sizeof name, "N%07u", n);
  return name;
}
std::string at_random(uint32_t, uint32_t r) { return numbered(r % 50000); }
std::string in_order(uint32_t i, uint32_t) { return numbered(i); }
std::string in_order_then_at_random(uint32_t i, uint32_t r) {
  return i < kRecords - 5000 ? numbered(i) : at_random(i, r);
}

class TableBulk : public ::testing::TestWithParam<Case> {
 protected:
  std::string dbf() const { return (dir / "T.DBF").string(); }
  std::string ntx() const { return (dir / "T.NTX").string(); }
  ScratchDir dir;
};

TEST_P(TableBulk, AScanHandsOverWhatAWalkVisits) {
  const Case& c = GetParam();
  ASSERT_TRUE(Table::create(dbf(), name_layout()));
  {
    auto t = Table::open(dbf());
    ASSERT_TRUE(t) << t.message();
    std::mt19937 random(11);
    uint32_t i = 0;
    auto appended = t->append_records([&](std::string& record) {
      if (i == kRecords) return false;
      const auto r = static_cast<uint32_t>(random());
      t->put_field(record, 0, c.last_name(i, r));
      t->put_field(record, 1, r % 3 ? "first" : std::string("fi\0st", 5));  // a NUL reads blank
      t->put_field(record, 2, std::string(1, static_cast<char>('A' + r % 26)));
      if (r % 17 == 0) record[0] = '*';
      ++i;
      return true;
    });
    ASSERT_TRUE(appended) << appended.message();
    EXPECT_EQ(*appended, kRecords);
    ASSERT_TRUE(t->close());
  }
  for (bool with_index : {false, true}) {
    SCOPED_TRACE(with_index ? "in key order" : "in record order");
    auto t = with_index ? Table::open(dbf(), ntx(), kNameKey) : Table::open(dbf());
    ASSERT_TRUE(t || t.kind() == ErrorKind::kMissing) << t.message();
    if (!t) {
      t = Table::open(dbf());
      ASSERT_TRUE(t);
      ASSERT_TRUE(t->index_on(kNameKey, ntx()));
    }
    t->set_deleted_hidden(c.deleted_hidden);
    const Visited scanned = scan_records(*t);
    const Visited walked = walk_records(*t);
    ASSERT_EQ(scanned.size(), walked.size());
    EXPECT_TRUE(scanned == walked);
    // The count, read in blocks on several threads, comes to what the walk visits.
    auto counted = t->count();
    ASSERT_TRUE(counted) << counted.message();
    EXPECT_EQ(*counted, walked.size());
    ASSERT_TRUE(t->close());
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, TableBulk,
                         ::testing::Values(Case{"AtRandomDeletedHidden", at_random, true},
                                           Case{"InOrderDeletedShown", in_order, false},
                                           Case{"InOrderThenAtRandomDeletedHidden",
                                                in_order_then_at_random, true}),
                         plova::testing::NameFromLabel());

TEST(TableBulkAppend, BatchesLeaveWholeRecordsAndAnIndexRebuiltAtTheNextOpen) {
  ScratchDir dir;
  const std::string dbf = (dir / "T.DBF").string();
  const std::string ntx = (dir / "T.NTX").string();
  ASSERT_TRUE(testing::make_people(dbf, {{"Kept", "One", "A", ""}}));
  {
    auto t = Table::open(dbf);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->index_on(kNameKey, ntx));
  }
  constexpr uint32_t kAdded = 70000;  // a few batches
  {
    auto t = Table::open(dbf, ntx, kNameKey);
    ASSERT_TRUE(t) << t.message();
    uint32_t n = 0;
    auto appended = t->append_records([&](std::string& record) {
      if (n == kAdded) return false;
      t->put_field(record, 0, numbered(kAdded - n++));
      return true;
    });
    ASSERT_TRUE(appended) << appended.message();
    EXPECT_EQ(*appended, kAdded);
    EXPECT_FALSE(t->has_index());  // closed, marked as not matching, for the caller to rebuild
    EXPECT_EQ(t->reccount(), kAdded + 1);
  }
  // Left so (as by a run killed before the rebuild), the index is rebuilt when next opened.
  auto t = Table::open(dbf, ntx, kNameKey);
  ASSERT_TRUE(t) << t.message();
  const Visited order = walk_records(*t);
  ASSERT_EQ(order.size(), kAdded + 1);
  EXPECT_EQ(order.at(0).first, 1u);          // KEPT
  EXPECT_EQ(order.at(1).first, kAdded + 1);  // N0000001, the last appended
  EXPECT_EQ(order.back().first, 2u);         // N0070000, the first appended
  const std::string bytes = testing::read_file(dbf);
  EXPECT_EQ(bytes.size(), 32 + 32 * name_layout().size() + 1 + (kAdded + 1) * 39 + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
}

// A table of kRecords people in random name order, every seventh deleted, with its index.
void make_indexed_table(const std::string& dbf, const std::string& ntx) {
  ASSERT_TRUE(Table::create(dbf, name_layout()));
  auto t = Table::open(dbf);
  ASSERT_TRUE(t);
  std::mt19937 random(5);
  uint32_t i = 0;
  auto appended = t->append_records([&](std::string& record) {
    if (i++ == kRecords) return false;
    const auto r = static_cast<uint32_t>(random());
    t->put_field(record, 0, at_random(i, r));
    t->put_field(record, 1, r % 5 ? "first" : std::string("fi\0st", 5));
    if (r % 7 == 0) record[0] = '*';
    return true;
  });
  ASSERT_TRUE(appended) << appended.message();
  ASSERT_TRUE(t->index_on(kNameKey, ntx));
  ASSERT_TRUE(t->close());
}

ino_t inode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The copy holds the visible records in key order, and its index, laid down as they were written,
// opens as current (it is not built again) and holds what a build over the copy writes.
TEST(TableBulkCopy, ACopyInKeyOrderComesWithItsIndexCurrent) {
  ScratchDir dir;
  const std::string dbf = (dir / "T.DBF").string();
  const std::string copy = (dir / "COPY.DBF").string();
  const std::string copy_ntx = (dir / "COPY.NTX").string();
  make_indexed_table(dbf, (dir / "T.NTX").string());
  auto t = Table::open(dbf, (dir / "T.NTX").string(), kNameKey);
  ASSERT_TRUE(t) << t.message();
  Visited in_key_order = walk_records(*t);
  ASSERT_TRUE(t->copy_with_index(copy, copy_ntx));
  ASSERT_TRUE(t->close());

  const ino_t written = inode_of(copy_ntx);
  ASSERT_NE(written, 0u);
  auto c = Table::open(copy, copy_ntx, kNameKey);
  ASSERT_TRUE(c) << c.message();
  EXPECT_EQ(inode_of(copy_ntx), written) << "the index was built again";
  const Visited copied = walk_records(*c);
  ASSERT_EQ(copied.size(), in_key_order.size());
  for (size_t i = 0; i < copied.size(); ++i) {
    ASSERT_EQ(copied[i].first, i + 1);
    ASSERT_EQ(copied[i].second, in_key_order[i].second) << "record " << i + 1;
  }
  ASSERT_TRUE(c->index_on(kNameKey, (dir / "BUILT.NTX").string()));
  ASSERT_TRUE(c->close());
  // Past the header (which holds the stamp), page for page the same.
  EXPECT_TRUE(testing::read_file(copy_ntx).substr(NtxIndex::kPageSize) ==
              testing::read_file((dir / "BUILT.NTX").string()).substr(NtxIndex::kPageSize));
}

// Optimize writes the copy's index over the table's own before the copy takes the table's place.
// Killed in between, it leaves the old table with an index stamped for the copy: the table's next
// open builds its index anew, and it visits the old records as before.
TEST(TableBulkCopy, AnIndexWrittenForACopyThatNeverTookTheTablesPlaceIsBuiltAgain) {
  ScratchDir dir;
  const std::string dbf = (dir / "T.DBF").string();
  const std::string ntx = (dir / "T.NTX").string();
  make_indexed_table(dbf, ntx);
  auto t = Table::open(dbf, ntx, kNameKey);
  ASSERT_TRUE(t) << t.message();
  t->set_deleted_hidden(false);
  const Visited before = walk_records(*t);
  ASSERT_TRUE(t->copy_with_index((dir / "T.TMP").string(), ntx));
  ASSERT_TRUE(t->close());

  const ino_t written = inode_of(ntx);
  auto again = Table::open(dbf, ntx, kNameKey);
  ASSERT_TRUE(again) << again.message();
  EXPECT_NE(inode_of(ntx), written) << "the copy's index was taken for the table's";
  again->set_deleted_hidden(false);
  EXPECT_TRUE(walk_records(*again) == before);
}

// A record changed behind the index's back (its time and size kept, so that the index still
// looks current) sends the keys out of order: the copy is made all the same, without an index.
TEST(TableBulkCopy, KeysThatDoNotComeInOrderLeaveTheCopyWithoutAnIndex) {
  ScratchDir dir;
  const std::string dbf = (dir / "T.DBF").string();
  const std::string ntx = (dir / "T.NTX").string();
  const std::string copy = (dir / "COPY.DBF").string();
  const std::string copy_ntx = (dir / "COPY.NTX").string();
  make_indexed_table(dbf, ntx);
  struct stat before {};
  ASSERT_EQ(::stat(dbf.c_str(), &before), 0);
  const size_t header = 32 + 32 * name_layout().size() + 1;
  testing::corrupt(dbf, header + 1, "ZZZZ");  // record 1 now sorts last
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, dbf.c_str(), times, 0), 0);

  auto t = Table::open(dbf, ntx, kNameKey);
  ASSERT_TRUE(t) << t.message();
  t->set_deleted_hidden(false);
  ASSERT_TRUE(t->copy_with_index(copy, copy_ntx));
  ASSERT_TRUE(t->close());
  EXPECT_EQ(inode_of(copy_ntx), 0u);
  auto c = Table::open(copy);
  ASSERT_TRUE(c) << c.message();
  EXPECT_EQ(c->reccount(), kRecords);
}

}  // namespace
}  // namespace plova::rt
