#include "storage/table.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <optional>

#include "storage/table_test_util.h"
#include "support/case_names.h"
#include "support/file_size_limit.h"

namespace plova::rt {
namespace {

using testing::corrupt;
using testing::kNameKey;
using testing::make_people;
using testing::Person;
using testing::read_file;
using testing::ScratchDir;
using testing::walk;
using testing::walk_back;
using testing::write_file;

using Recnos = std::vector<uint32_t>;

std::string pad(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

ino_t inode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Five people out of name order; record 1 and record 5 are the ends of the physical order.
const std::vector<Person> kPeople = {
    {"Smith", "John", "A", "F"},  // 1
    {"adams", "Mary", "", "W"},   // 2
    {"SMITH", "Anne", "", "F"},   // 3
    {"Zeller", "Bob", "", "W"},   // 4
    {"Brown", "Carl", "", ""},    // 5
};
// Key order: adams(2), Brown(5), SMITH Anne(3), Smith John(1), Zeller(4).

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(make_people(dbf_, kPeople)); }
  Table open_plain() {
    auto t = Table::open(dbf_);
    EXPECT_TRUE(t) << t.message();
    return std::move(t.value());
  }
  Table open_indexed() {
    auto t = Table::open(dbf_, ntx_, kNameKey);
    if (!t && t.kind() == ErrorKind::kMissing) {
      t = Table::open(dbf_);
      EXPECT_TRUE(t) << t.message();
      EXPECT_TRUE(t->index_on(kNameKey, ntx_));
    }
    EXPECT_TRUE(t) << t.message();
    return std::move(t.value());
  }
  ScratchDir dir_;
  std::string dbf_ = dir_.file("PLOVAFIL.DBF");
  std::string ntx_ = dir_.file("PLOVAFIL.NTX");
};

TEST_F(TableTest, RecordOrderWithoutIndex) {
  Table t = open_plain();
  EXPECT_EQ(t.reccount(), 5u);
  EXPECT_EQ(walk(t), (Recnos{1, 2, 3, 4, 5}));
  EXPECT_EQ(walk_back(t), (Recnos{5, 4, 3, 2, 1}));
  EXPECT_EQ(t.field("lastname"), pad("Smith", 22));
}

TEST_F(TableTest, KeyOrderWithIndexIgnoresLetterCase) {
  Table t = open_indexed();
  EXPECT_EQ(walk(t), (Recnos{2, 5, 3, 1, 4}));
  EXPECT_EQ(walk_back(t), (Recnos{4, 1, 3, 5, 2}));
}

TEST_F(TableTest, EndOfFileReadsBlankRecordPastTheCount) {
  Table t = open_indexed();
  ASSERT_TRUE(t.go_bottom());
  EXPECT_EQ(t.recno(), 4u);
  ASSERT_TRUE(t.skip(1));
  EXPECT_TRUE(t.eof());
  EXPECT_FALSE(t.bof());
  EXPECT_EQ(t.recno(), 6u);
  EXPECT_EQ(t.field("LASTNAME"), std::string(22, ' '));
  EXPECT_EQ(t.field("BOOK"), " ");
  EXPECT_FALSE(t.deleted());
  ASSERT_TRUE(t.skip(1));  // stays at eof
  EXPECT_TRUE(t.eof());
  ASSERT_TRUE(t.skip(-1));  // back from eof lands on the last record in order
  EXPECT_EQ(t.recno(), 4u);
  EXPECT_FALSE(t.eof());
}

TEST_F(TableTest, SkippingBackPastTheFirstSetsBofAndStays) {
  Table t = open_indexed();
  ASSERT_TRUE(t.go_top());
  EXPECT_FALSE(t.bof());
  ASSERT_TRUE(t.skip(-1));
  EXPECT_TRUE(t.bof());
  EXPECT_FALSE(t.eof());
  EXPECT_EQ(t.recno(), 2u);
  EXPECT_EQ(t.field("LASTNAME"), pad("adams", 22));
  ASSERT_TRUE(t.skip(-3));
  EXPECT_TRUE(t.bof());
  EXPECT_EQ(t.recno(), 2u);
  ASSERT_TRUE(t.skip(1));
  EXPECT_FALSE(t.bof());
  EXPECT_EQ(t.recno(), 5u);
  ASSERT_TRUE(t.skip(3));
  EXPECT_EQ(t.recno(), 4u);
  ASSERT_TRUE(t.skip(-2));
  EXPECT_EQ(t.recno(), 3u);
}

TEST_F(TableTest, EmptyTableIsBothEofAndBof) {
  const std::string empty = dir_.file("EMPTY.DBF");
  ASSERT_TRUE(Table::create(empty, testing::name_layout()));
  auto t = Table::open(empty);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->eof());
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 1u);
  ASSERT_TRUE(t->go_bottom());
  EXPECT_TRUE(t->eof());
  ASSERT_TRUE(t->index_on(kNameKey, dir_.file("EMPTY.NTX")));
  EXPECT_TRUE(t->eof());
  auto found = t->seek("A", true);
  ASSERT_TRUE(found);
  EXPECT_FALSE(*found);
  EXPECT_TRUE(t->eof());
  auto n = t->count();
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u);
}

// Visibility at both ends: the first and last records of each order are hidden.
struct VisibilityCase {
  const char* name;
  bool indexed;
  std::vector<uint32_t> deleted;
  bool filter_out_w;  // filter hides book W
  Recnos forward;
  friend void PrintTo(const VisibilityCase& c, std::ostream* os) { *os << c.name; }
};

class TableVisibility : public TableTest, public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P(TableVisibility, HiddenRecordsAreSkippedAtBothEnds) {
  const VisibilityCase& c = GetParam();
  Table t = c.indexed ? open_indexed() : open_plain();
  for (uint32_t r : c.deleted) {
    ASSERT_TRUE(t.go_to(r));
    ASSERT_TRUE(t.mark_deleted());
  }
  if (c.filter_out_w) {
    t.set_filter([&t] { return t.field("BOOK") != "W"; });
  }
  EXPECT_EQ(walk(t), c.forward) << c.name;
  Recnos backward = c.forward;
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(walk_back(t), backward) << c.name;

  ASSERT_TRUE(t.go_top());
  ASSERT_TRUE(t.skip(-1));
  EXPECT_TRUE(t.bof()) << c.name;
  EXPECT_EQ(t.recno(), c.forward.front()) << c.name;
  ASSERT_TRUE(t.go_bottom());
  ASSERT_TRUE(t.skip(1));
  EXPECT_TRUE(t.eof()) << c.name;
  EXPECT_EQ(t.recno(), 6u) << c.name;
  auto n = t.count();
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, c.forward.size()) << c.name;

  t.set_deleted_hidden(false);
  t.clear_filter();
  EXPECT_EQ(walk(t).size(), 5u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableVisibility,
    ::testing::Values(VisibilityCase{"plain, deleted ends", false, {1, 5}, false, {2, 3, 4}},
                      VisibilityCase{"plain, filter ends", false, {}, true, {1, 3, 5}},
                      VisibilityCase{"plain, both", false, {1, 5}, true, {3}},
                      VisibilityCase{"indexed, deleted ends", true, {2, 4}, false, {5, 3, 1}},
                      VisibilityCase{"indexed, filter", true, {}, true, {5, 3, 1}},
                      VisibilityCase{"indexed, both", true, {5, 1}, true, {3}}),
    plova::testing::NameFromLabel());

TEST_F(TableTest, NothingVisibleGivesEofEverywhere) {
  Table t = open_indexed();
  t.set_filter([] { return false; });
  ASSERT_TRUE(t.go_top());
  EXPECT_TRUE(t.eof());
  ASSERT_TRUE(t.go_bottom());
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(t.recno(), 6u);
  ASSERT_TRUE(t.skip(-1));
  EXPECT_TRUE(t.eof());
  EXPECT_TRUE(t.bof());
}

TEST_F(TableTest, FilterIsEvaluatedAtEachTest) {
  Table t = open_indexed();
  std::string wanted = "F";
  t.set_filter([&] { return t.field("BOOK") == wanted; });
  EXPECT_EQ(walk(t), (Recnos{3, 1}));
  wanted = "W";
  EXPECT_EQ(walk(t), (Recnos{2, 4}));
}

TEST_F(TableTest, GoToPositionsWhateverTheVisibility) {
  Table t = open_plain();
  ASSERT_TRUE(t.go_to(3));
  ASSERT_TRUE(t.mark_deleted());
  t.set_filter([&t] { return t.field("BOOK") == "W"; });
  ASSERT_TRUE(t.go_to(3));
  EXPECT_EQ(t.recno(), 3u);
  EXPECT_TRUE(t.deleted());
  EXPECT_EQ(t.field("FIRSTNAME"), pad("Anne", 14));
  ASSERT_TRUE(t.skip(1));
  EXPECT_EQ(t.recno(), 4u);
  ASSERT_TRUE(t.go_to(3));
  ASSERT_TRUE(t.skip(-1));
  EXPECT_EQ(t.recno(), 2u);
  Status out = t.go_to(9);
  EXPECT_FALSE(out);
  EXPECT_TRUE(t.eof());
  EXPECT_FALSE(t.go_to(0));
}

struct SeekCase {
  const char* name;
  const char* key;
  bool soft;
  bool found;
  uint32_t recno;  // 0: eof
  friend void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }
};

class TableSeek : public TableTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(TableSeek, LandsOnTheFirstKeyNotLess) {
  const SeekCase& c = GetParam();
  Table t = open_indexed();
  auto found = t.seek(c.key, c.soft);
  ASSERT_TRUE(found) << found.message();
  EXPECT_EQ(*found, c.found) << c.key;
  if (c.recno == 0) {
    EXPECT_TRUE(t.eof()) << c.key;
    EXPECT_EQ(t.recno(), 6u);
  } else {
    EXPECT_FALSE(t.eof()) << c.key;
    EXPECT_EQ(t.recno(), c.recno) << c.key;
  }
}

// In key order: adams Mary (2), Brown Carl (5), SMITH Anne (3), Smith John A (1), Zeller Bob (4).
INSTANTIATE_TEST_SUITE_P(
    Cases, TableSeek,
    ::testing::Values(SeekCase{"soft, a prefix", "SM", true, true, 3},
                      SeekCase{"a prefix", "SM", false, true, 3},
                      SeekCase{"last and first name", "SMITH                 JOHN", false, true, 1},
                      SeekCase{"the whole key", "SMITH                 JOHN          A", false,
                               true, 1},
                      SeekCase{"soft, a miss lands on the next key", "SN", true, false, 4},
                      SeekCase{"a miss ends at the end", "SN", false, false, 0},
                      SeekCase{"soft, a miss between two keys", "C", true, false, 3},
                      SeekCase{"soft, a miss past the last key", "ZZ", true, false, 0},
                      SeekCase{"the empty key finds the first", "", true, true, 2},
                      SeekCase{"one letter", "A", true, true, 2},
                      SeekCase{"small letters sort after the capitals", "smith", true, false, 0}),
    plova::testing::NameFromLabel());

TEST_F(TableTest, SeekSkipsHiddenRecords) {
  Table t = open_indexed();
  ASSERT_TRUE(t.go_to(3));
  ASSERT_TRUE(t.mark_deleted());
  auto found = t.seek("SMITH", false);
  ASSERT_TRUE(found);
  EXPECT_TRUE(*found);
  EXPECT_EQ(t.recno(), 1u);
  t.set_filter([&t] { return t.field("BOOK") == "W"; });
  found = t.seek("SMITH", true);
  ASSERT_TRUE(found);
  EXPECT_FALSE(*found);
  EXPECT_EQ(t.recno(), 4u);
  found = t.seek("ZELLER", false);
  ASSERT_TRUE(found);
  EXPECT_TRUE(*found);
}

TEST_F(TableTest, SeekWithoutIndexIsAnError) {
  Table t = open_plain();
  EXPECT_FALSE(t.seek("A", true));
}

TEST_F(TableTest, EqualKeysComeInRecordOrder) {
  Table t = open_indexed();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(t.append_blank());
    ASSERT_TRUE(t.replace({{"LASTNAME", "Smith"},
                           {"FIRSTNAME", "John"},
                           {"MIDINIT", "A"},
                           {"BOOK", std::string(1, static_cast<char>('A' + i))}}));
  }
  auto found = t.seek("SMITH                 JOHN          A", false);
  ASSERT_TRUE(found);
  ASSERT_TRUE(*found);
  Recnos seen;
  while (!t.eof() && t.current_key().starts_with("SMITH                 JOHN")) {
    seen.push_back(t.recno());
    ASSERT_TRUE(t.skip(1));
  }
  EXPECT_EQ(seen, (Recnos{1, 6, 7, 8}));
  ASSERT_TRUE(t.go_to(6));
  ASSERT_TRUE(t.mark_deleted());
  t.set_filter([&t] { return t.field("BOOK") != "A"; });
  found = t.seek("SMITH                 JOHN", false);
  ASSERT_TRUE(found);
  EXPECT_EQ(t.recno(), 1u);
  t.set_filter([&t] { return t.field("BOOK") == "C"; });
  found = t.seek("SMITH                 JOHN", false);
  ASSERT_TRUE(found);
  EXPECT_TRUE(*found);
  EXPECT_EQ(t.recno(), 8u);
}

TEST_F(TableTest, IndexFollowsAppendsAndKeyChanges) {
  {
    Table t = open_indexed();
    ASSERT_TRUE(t.append_blank());
    EXPECT_EQ(t.recno(), 6u);
    EXPECT_EQ(walk(t), (Recnos{6, 2, 5, 3, 1, 4}));  // a blank key sorts first
    ASSERT_TRUE(t.go_to(6));
    ASSERT_TRUE(t.replace("LASTNAME", "Miller"));
    EXPECT_EQ(walk(t), (Recnos{2, 5, 6, 3, 1, 4}));
    ASSERT_TRUE(t.go_to(4));
    ASSERT_TRUE(t.replace("LASTNAME", "Able"));
    ASSERT_TRUE(t.replace("BOOK", "X"));  // not a key field
    EXPECT_EQ(walk(t), (Recnos{4, 2, 5, 6, 3, 1}));
    ASSERT_TRUE(t.go_to(1));
    ASSERT_TRUE(t.replace("MIDINIT", " "));
    auto found = t.seek("MILLER", false);
    ASSERT_TRUE(found);
    EXPECT_TRUE(*found);
    EXPECT_EQ(t.recno(), 6u);
    ASSERT_TRUE(t.close());
  }
  // Reopened, the index is current: it is used as it stands, not rebuilt.
  const ino_t before = inode_of(ntx_);
  Table t = open_indexed();
  EXPECT_EQ(inode_of(ntx_), before);
  EXPECT_EQ(walk(t), (Recnos{4, 2, 5, 6, 3, 1}));
}

TEST_F(TableTest, AppendWithValuesWritesTheWholeRecordAtOnce) {
  Table t = open_indexed();
  ASSERT_TRUE(t.append({{"LASTNAME", "Baker"}, {"BOOK", "W"}}));
  EXPECT_EQ(t.recno(), 6u);
  EXPECT_EQ(t.field("LASTNAME"), pad("Baker", 22));
  EXPECT_EQ(t.field("FIRSTNAME"), std::string(14, ' '));
  EXPECT_EQ(walk(t), (Recnos{2, 6, 5, 3, 1, 4}));
  EXPECT_FALSE(t.append({{"NOSUCH", "x"}}));
  EXPECT_EQ(t.reccount(), 6u);
}

TEST_F(TableTest, MissingIndexIsReportedAsMissing) {
  auto t = Table::open(dbf_, ntx_, kNameKey);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.kind(), ErrorKind::kMissing);
  EXPECT_FALSE(testing::read_file(dbf_).empty());
}

TEST_F(TableTest, IndexChangedTableBehindItsBackIsRebuilt) {
  { Table t = open_indexed(); }
  // Another program renames record 5 (Brown -> Young) and appends a record, header count included.
  const std::string bytes = read_file(dbf_);
  const size_t header_len = 32 + 32 * 4 + 1;
  const size_t record_len = 1 + 22 + 14 + 1 + 1;
  corrupt(dbf_, header_len + 4 * record_len + 1, "Young");
  std::string appended = " " + pad("Aaron", 22) + pad("Al", 14) + " " + " " + "\x1A";
  corrupt(dbf_, header_len + 5 * record_len, appended);
  corrupt(dbf_, 4, std::string("\x06", 1));
  Table t = open_indexed();
  EXPECT_EQ(t.reccount(), 6u);
  EXPECT_EQ(walk(t), (Recnos{6, 2, 3, 1, 5, 4}));
}

TEST_F(TableTest, SameSizeChangeBehindItsBackIsRebuilt) {
  { Table t = open_indexed(); }
  struct stat st {};
  ASSERT_EQ(::stat(dbf_.c_str(), &st), 0);
  const size_t header_len = 32 + 32 * 4 + 1;
  corrupt(dbf_, header_len + 1, "Aaron");  // Smith John -> Aaron John
  // File times tick coarsely; a later write by another program carries a later time.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec += 1;
  ASSERT_EQ(::utimensat(AT_FDCWD, dbf_.c_str(), times, 0), 0);
  Table t = open_indexed();
  EXPECT_EQ(walk(t), (Recnos{1, 2, 5, 3, 4}));
}

TEST_F(TableTest, DamagedIndexIsRebuiltOnOpen) {
  { Table t = open_indexed(); }
  const std::string original = read_file(ntx_);
  for (size_t offset :
       {size_t{0}, size_t{8}, size_t{100}, original.size() / 2, original.size() - 1}) {
    corrupt(ntx_, offset, "\xFF\x00\x13");
    Table t = open_indexed();
    EXPECT_EQ(walk(t), (Recnos{2, 5, 3, 1, 4})) << "damage at " << offset;
  }
  write_file(ntx_, "short");
  Table t = open_indexed();
  EXPECT_EQ(walk(t), (Recnos{2, 5, 3, 1, 4}));
  ASSERT_TRUE(t.close());
  // Without a key expression to rebuild from, an unreadable index is an error to show.
  write_file(ntx_, "short");
  auto bare = Table::open(dbf_, ntx_);
  EXPECT_FALSE(bare);
  EXPECT_NE(bare.kind(), ErrorKind::kMissing);
}

TEST_F(TableTest, IndexOfAnotherExpressionIsRebuiltWithTheOneAskedFor) {
  {
    auto t = Table::open(dbf_);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->index_on("BOOK", ntx_));
    EXPECT_EQ(walk(*t), (Recnos{5, 1, 3, 2, 4}));
  }
  auto by_book = Table::open(dbf_, ntx_);
  ASSERT_TRUE(by_book);
  EXPECT_EQ(by_book->index_expression(), "BOOK");
  ASSERT_TRUE(by_book->close());
  Table t = open_indexed();
  EXPECT_EQ(t.index_expression(), kNameKey);
  EXPECT_EQ(walk(t), (Recnos{2, 5, 3, 1, 4}));
}

TEST_F(TableTest, ReindexRebuildsFromTheTable) {
  Table t = open_indexed();
  ASSERT_TRUE(t.reindex());
  EXPECT_EQ(walk(t), (Recnos{2, 5, 3, 1, 4}));
  EXPECT_EQ(t.recno(), 6u);
  ASSERT_TRUE(t.go_top());
  EXPECT_EQ(t.recno(), 2u);
}

TEST_F(TableTest, BadKeyExpressionsAreRefused) {
  Table t = open_plain();
  for (const char* expr :
       {"NOSUCH", "UPPER(NOSUCH)", "LOWER(LASTNAME)", "LASTNAME+", "UPPER(LASTNAME"}) {
    EXPECT_FALSE(t.index_on(expr, ntx_)) << expr;
  }
  EXPECT_TRUE(t.index_on(" upper( lastname ) + book ", ntx_));
  EXPECT_EQ(walk(t), (Recnos{2, 5, 1, 3, 4}));  // the two SMITH F keys in record order
}

TEST_F(TableTest, ReplaceCutsAndPadsToTheFieldWidth) {
  Table t = open_plain();
  ASSERT_TRUE(t.go_to(2));
  ASSERT_TRUE(t.replace("FIRSTNAME", "Maximiliana-Josefa"));
  EXPECT_EQ(t.field("FIRSTNAME"), "Maximiliana-Jo");
  ASSERT_TRUE(t.replace("firstname", "Al"));
  EXPECT_EQ(t.field("FIRSTNAME"), pad("Al", 14));
  ASSERT_TRUE(t.replace("FIRSTNAME", std::string("A\0B\0", 4)));
  EXPECT_EQ(t.field("FIRSTNAME"), pad("A B", 14));
  ASSERT_TRUE(t.append({{"LASTNAME", std::string("\0Nul", 4)}}));
  ASSERT_TRUE(t.flush());
  const std::string bytes = read_file(dbf_);
  const size_t header_len = 32 + 32 * 4 + 1;
  const size_t record_len = 39;
  EXPECT_EQ(bytes.substr(header_len + record_len + 1 + 22, 14), pad("A B", 14));
  EXPECT_EQ(bytes.substr(header_len + 5 * record_len + 1, 22), pad(" Nul", 22));
  ASSERT_TRUE(t.go_to(2));
  EXPECT_FALSE(t.replace("NOSUCH", "x"));
  ASSERT_TRUE(t.go_bottom());
  ASSERT_TRUE(t.skip(1));
  EXPECT_FALSE(t.replace("LASTNAME", "x"));  // nothing to write at eof
  EXPECT_FALSE(t.mark_deleted());
  EXPECT_EQ(t.field("NOSUCH"), "");
}

TEST_F(TableTest, DeleteAndRecallChangeOnlyTheFlag) {
  Table t = open_plain();
  ASSERT_TRUE(t.go_to(2));
  ASSERT_TRUE(t.mark_deleted());
  EXPECT_TRUE(t.deleted());
  ASSERT_TRUE(t.close());
  const size_t header_len = 32 + 32 * 4 + 1;
  const size_t record_len = 39;
  std::string bytes = read_file(dbf_);
  EXPECT_EQ(bytes[header_len + record_len], '*');
  EXPECT_EQ(bytes.substr(header_len + record_len + 1, 5), "adams");
  auto again = Table::open(dbf_);
  ASSERT_TRUE(again);
  again->set_deleted_hidden(false);
  ASSERT_TRUE(again->go_to(2));
  EXPECT_TRUE(again->deleted());
  ASSERT_TRUE(again->recall());
  EXPECT_FALSE(again->deleted());
  ASSERT_TRUE(again->flush());
  EXPECT_EQ(read_file(dbf_)[header_len + record_len], ' ');
}

TEST_F(TableTest, DeletedSwitchOwnedByTheCaller) {
  Table t = open_plain();
  ASSERT_TRUE(t.go_to(1));
  ASSERT_TRUE(t.mark_deleted());
  bool hidden = true;
  t.bind_deleted_switch(&hidden);
  EXPECT_EQ(walk(t), (Recnos{2, 3, 4, 5}));
  hidden = false;
  EXPECT_EQ(walk(t), (Recnos{1, 2, 3, 4, 5}));
}

// ---------------------------------------------------------------------------------------------
// Writing the exact bytes

// The header's date of last update for the local day now: year - 1900, month, day.
std::string local_date_bytes() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {static_cast<char>(local.tm_year), static_cast<char>(local.tm_mon + 1),
          static_cast<char>(local.tm_mday)};
}

// The date bytes 1 to 3 of a header written after `before` was taken: that day, or the next
// one when the writing ran over midnight.
std::string written_date(const std::string& header, const std::string& before) {
  const std::string written = header.substr(1, 3);
  const std::string after = local_date_bytes();
  EXPECT_TRUE(written == before || written == after) << "not the day of writing";
  return written;
}

TEST(TableBytes, NewTableIsByteExactDbaseIII) {
  ScratchDir dir;
  const std::string path = dir.file("T.DBF");
  const std::string day_before = local_date_bytes();
  ASSERT_TRUE(Table::create(path, {{"name", 'C', 3, 0}, {"CODE", 'C', 2, 0}}));
  {
    auto t = Table::open(path);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->append_blank());
    ASSERT_TRUE(t->replace({{"NAME", "Ann"}, {"CODE", "X"}}));
    ASSERT_TRUE(t->append_blank());
    ASSERT_TRUE(t->replace("NAME", "Bo"));
    ASSERT_TRUE(t->mark_deleted());
  }
  const std::string bytes = read_file(path);
  ASSERT_GE(bytes.size(), 4u);
  std::string expected(32, '\0');
  expected[0] = 0x03;
  expected.replace(1, 3, written_date(bytes, day_before));
  expected[4] = 2;
  expected[8] = 97;  // 32 + 2 * 32 + 1
  expected[10] = 6;
  expected[29] = 0x01;
  std::string name_field(32, '\0');
  name_field.replace(0, 4, "NAME");
  name_field[11] = 'C';
  name_field[12] = 1;
  name_field[16] = 3;
  std::string code_field(32, '\0');
  code_field.replace(0, 4, "CODE");
  code_field[11] = 'C';
  code_field[12] = 4;
  code_field[16] = 2;
  expected += name_field + code_field + "\x0D" + " AnnX " + "*Bo   " + "\x1A";
  EXPECT_EQ(bytes, expected);
}

// The address file's sixteen fields: a header of 545 bytes and records of 190, every byte of the
// header laid out by hand.
TEST(TableBytes, AddressLayoutHeaderAndRecordsAreByteExact) {
  const std::vector<std::pair<std::string, uint8_t>> fields = {
      {"LASTNAME", 22}, {"FIRSTNAME", 14}, {"MIDINIT", 1}, {"TITLE", 6},
      {"ADDR1", 30},    {"ADDR2", 30},     {"CITY", 23},   {"STATE", 2},
      {"ZIP", 5},       {"ZIP2", 4},       {"ACDE", 3},    {"PHONE", 7},
      {"WACDE", 3},     {"WPHONE", 7},     {"NOTE", 31},   {"BOOK", 1}};
  std::vector<FieldSpec> layout;
  for (const auto& [name, width] : fields) layout.push_back({name, 'C', width, 0});
  ScratchDir dir;
  const std::string path = dir.file("PLOVAFIL.DBF");
  const std::string day_before = local_date_bytes();
  ASSERT_TRUE(Table::create(path, layout));
  {
    auto t = Table::open(path);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->append({{"LASTNAME", "Smith"}, {"CITY", "Springfield"}, {"BOOK", "F"}}));
    ASSERT_TRUE(t->append({{"LASTNAME", "Gone"}}));
    ASSERT_TRUE(t->mark_deleted());
    ASSERT_TRUE(t->append_blank());
    ASSERT_TRUE(t->close());
  }
  const std::string bytes = read_file(path);
  ASSERT_EQ(bytes.size(), 545u + 3u * 190u + 1u);
  std::string header(32, '\0');
  header[0] = 0x03;
  header.replace(1, 3, written_date(bytes, day_before));  // years since 1900, month, day
  header[4] = 3;                                          // record count, deleted one included
  header[8] = static_cast<char>(545 & 0xFF);              // header length 545 = 0x0221
  header[9] = static_cast<char>(545 >> 8);
  header[10] = static_cast<char>(190);  // record length 190 = 0x00BE
  header[29] = 0x01;                    // language driver: code page 437
  EXPECT_EQ(bytes.substr(0, 32), header);
  uint32_t offset = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string d(32, '\0');
    d.replace(0, fields[i].first.size(), fields[i].first);
    d[11] = 'C';
    d[12] = static_cast<char>(offset & 0xFF);
    d[13] = static_cast<char>(offset >> 8);
    d[16] = static_cast<char>(fields[i].second);
    EXPECT_EQ(bytes.substr(32 + 32 * i, 32), d) << fields[i].first;
    offset += fields[i].second;
  }
  EXPECT_EQ(offset, 190u);
  EXPECT_EQ(bytes[544], '\x0D');
  std::string first(190, ' ');
  first.replace(1, 5, "Smith");
  first.replace(1 + 22 + 14 + 1 + 6 + 30 + 30, 11, "Springfield");
  first[189] = 'F';
  std::string second(190, ' ');
  second[0] = '*';
  second.replace(1, 4, "Gone");
  EXPECT_EQ(bytes.substr(545, 190), first);
  EXPECT_EQ(bytes.substr(545 + 190, 190), second);
  EXPECT_EQ(bytes.substr(545 + 380, 190), std::string(190, ' '));
  EXPECT_EQ(bytes.back(), '\x1A');
}

TEST(TableBytes, LayoutsThatCannotBeWrittenAreRefused) {
  ScratchDir dir;
  const std::vector<std::vector<FieldSpec>> bad = {
      {},
      {{"", 'C', 3, 0}},
      {{"ELEVENCHARS", 'C', 3, 0}},
      {{"A B", 'C', 3, 0}},
      {{"1ST", 'C', 3, 0}},
      {{"A", 'C', 0, 0}},
      {{"A", 'X', 3, 0}},
      {{"A", 'C', 3, 0}, {"a", 'C', 3, 0}},
      {{"A", 'D', 6, 0}},
      {{"A", 'N', 3, 2}},
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    EXPECT_FALSE(Table::create(dir.file("B.DBF"), bad[i])) << "case " << i;
    EXPECT_FALSE(testing::read_file(dir.file("B.DBF")).size() > 0) << "case " << i;
  }
}

TEST(TableStructure, TableIsCreatedFromAStructureTable) {
  ScratchDir dir;
  const std::string builder = dir.file("BUILDER.DBF");
  ASSERT_TRUE(Table::create_structure_table(builder));
  {
    auto s = Table::open(builder);
    ASSERT_TRUE(s);
    for (auto [name, len] : {std::pair{"LASTNAME", "22"}, {"FIRSTNAME", "14"}, {"MIDINIT", "1"}}) {
      ASSERT_TRUE(s->append_blank());
      ASSERT_TRUE(s->replace(
          {{"FIELD_NAME", name}, {"FIELD_TYPE", "C"}, {"FIELD_LEN", len}, {"FIELD_DEC", "0"}}));
    }
    EXPECT_EQ(s->field("FIELD_LEN"), "  1");
  }
  const std::string made = dir.file("NEW.DBF");
  ASSERT_TRUE(Table::create_from_structure(made, builder));
  auto layout = Table::read_layout(made);
  ASSERT_TRUE(layout);
  EXPECT_EQ(*layout,
            (std::vector<FieldSpec>{
                {"LASTNAME", 'C', 22, 0}, {"FIRSTNAME", 'C', 14, 0}, {"MIDINIT", 'C', 1, 0}}));
  auto t = Table::open(made);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->reccount(), 0u);
  ASSERT_TRUE(t->index_on(kNameKey, dir.file("NEW.NTX")));
  ASSERT_TRUE(t->close());

  auto plain = Table::open(made);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(Table::create_from_structure(dir.file("X.DBF"), made));  // not a structure table
}

// ---------------------------------------------------------------------------------------------
// Reading what others wrote, and what damage leaves

std::string header_for(uint32_t count, uint16_t header_len, uint16_t record_len) {
  std::string h(32, '\0');
  h[0] = 0x03;
  h[1] = 126;
  h[2] = 12;
  h[3] = 23;
  for (int i = 0; i < 4; ++i)
    h[4 + static_cast<size_t>(i)] = static_cast<char>((count >> (8 * i)) & 0xFF);
  h[8] = static_cast<char>(header_len & 0xFF);
  h[9] = static_cast<char>(header_len >> 8);
  h[10] = static_cast<char>(record_len & 0xFF);
  h[11] = static_cast<char>(record_len >> 8);
  return h;
}

std::string descriptor(const std::string& name, char type, uint8_t len) {
  std::string d(32, '\0');
  d.replace(0, name.size(), name);
  d[11] = type;
  d[16] = static_cast<char>(len);
  return d;
}

// A two-field table of two records, built by hand: NAME C3, CODE C2.
std::string hand_table() {
  return header_for(2, 97, 6) + descriptor("NAME", 'C', 3) + descriptor("CODE", 'C', 2) + "\x0D" +
         " AnnX " + "*Bo   " + "\x1A";
}

struct ReadCase {
  const char* label;
  std::string bytes;
  bool opens;
  uint32_t count;
};

TEST(TableReading, LiberalWithOtherWritersStrictWithDamage) {
  const std::string good = hand_table();
  std::string lower_names = good;
  lower_names.replace(32, 4, "name");
  std::string null_after_terminator = header_for(2, 98, 6) + descriptor("NAME", 'C', 3) +
                                      descriptor("CODE", 'C', 2) + "\x0D" + std::string(1, '\0') +
                                      " AnnX " + "*Bo   " + "\x1A";
  std::string count_too_high = good;
  count_too_high[4] = 9;
  std::string count_too_low = good;
  count_too_low[4] = 1;
  std::string junk_after_end = good + "garbage that is not a record";
  std::string junk_after_short_count = count_too_low;
  junk_after_short_count.replace(97 + 6, 1, "\x1A");
  std::string bad_terminator = good;
  bad_terminator[96] = 'x';
  std::string bad_record_len = good;
  bad_record_len[10] = 7;
  std::string huge_header = good;
  huge_header[9] = 0x7F;
  std::string zero_width = good;
  zero_width[32 + 16] = 0;
  std::string no_name = good;
  no_name[32] = '\0';
  std::string bad_type = good;
  bad_type[32 + 11] = 0x01;
  std::string version_zero = good;
  version_zero[0] = 0;
  std::string tiny_header = good;
  tiny_header[8] = 33;
  std::string odd_header = good;
  odd_header[8] = 100;
  std::string nul_padded = good;
  nul_padded[97 + 5] = '\0';
  std::string with_driver = good;
  with_driver[29] = 0x01;
  std::string zero_record_len = good;
  zero_record_len[10] = 0;
  const std::vector<ReadCase> cases = {
      {"as written", with_driver, true, 2},
      {"no end mark", good.substr(0, good.size() - 1), true, 2},
      {"lower-case names", lower_names, true, 2},
      {"0x00 after 0x0D", null_after_terminator, true, 2},
      {"language byte 0", good, true, 2},
      {"fields padded with NULs", nul_padded, true, 2},
      {"count too high", count_too_high, true, 2},
      {"count too low", count_too_low, true, 2},
      {"junk after the end mark", junk_after_end, true, 2},
      {"end mark after a short count", junk_after_short_count + "more", true, 1},
      {"half a record at the end", good.substr(0, good.size() - 4), true, 1},
      {"empty file", "", false, 0},
      {"header cut short", good.substr(0, 20), false, 0},
      {"descriptors cut short", good.substr(0, 60), false, 0},
      {"no terminator", bad_terminator, false, 0},
      {"record length not the sum", bad_record_len, false, 0},
      {"header longer than the file", huge_header, false, 0},
      {"field of width 0", zero_width, false, 0},
      {"field without a name", no_name, false, 0},
      {"field type not a letter", bad_type, false, 0},
      {"version byte 0", version_zero, false, 0},
      {"header without fields", tiny_header, false, 0},
      {"header length not 32n+33/34", odd_header, false, 0},
      {"record length 0", zero_record_len, false, 0},
      {"text file", "LASTNAME,FIRSTNAME\r\nSmith,John\r\n", false, 0},
  };
  ScratchDir dir;
  for (const ReadCase& c : cases) {
    const std::string path = dir.file("R.DBF");
    write_file(path, c.bytes);
    auto t = Table::open(path);
    ASSERT_EQ(static_cast<bool>(t), c.opens) << c.label << ": " << t.message();
    if (!c.opens) {
      EXPECT_FALSE(t.message().empty()) << c.label;
      EXPECT_NE(t.message().find(path), std::string::npos) << c.label;
      continue;
    }
    EXPECT_EQ(t->reccount(), c.count) << c.label;
    t->set_deleted_hidden(false);
    EXPECT_EQ(t->field("name"), "Ann") << c.label;
    EXPECT_EQ(t->field("CODE"), "X ") << c.label;
  }
}

// Only '*' marks a record deleted: any other flag byte (from another writer, or damage) is a live
// record. What we write back or copy carries a proper flag, blank or '*'.
TEST(TableReading, OtherFlagBytesAreLiveRecords) {
  ScratchDir dir;
  const std::string path = dir.file("R.DBF");
  for (char flag : {'\x00', 'X', '\x2B', '\x0D', '\x1A', '\xFF'}) {
    std::string bytes = hand_table();
    bytes[97] = flag;
    write_file(path, bytes);
    const std::string label = "flag byte " + std::to_string(static_cast<unsigned char>(flag));
    auto t = Table::open(path);
    ASSERT_TRUE(t) << label << ": " << t.message();
    EXPECT_EQ(t->reccount(), 2u) << label;
    EXPECT_EQ(t->recno(), 1u) << label;
    EXPECT_FALSE(t->deleted()) << label;
    EXPECT_EQ(t->field("NAME"), "Ann") << label;
    EXPECT_EQ(walk(*t), (Recnos{1})) << label;
    auto n = t->count();
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 1u) << label;

    t->set_deleted_hidden(false);
    ASSERT_TRUE(t->copy_to(dir.file("C.DBF"))) << label;
    const std::string copied = read_file(dir.file("C.DBF"));
    ASSERT_EQ(copied.size(), 97u + 2 * 6 + 1) << label;
    EXPECT_EQ(copied.substr(97, 12), " AnnX *Bo   ") << label;

    ASSERT_TRUE(t->go_to(1));
    ASSERT_TRUE(t->replace("CODE", "Y")) << label;
    EXPECT_EQ(read_file(path).substr(97, 12), " AnnY *Bo   ") << label;
  }
}

TEST(TableReading, EveryDamagedHeaderByteOpensOrFailsButNeverCrashes) {
  ScratchDir dir;
  const std::string path = dir.file("R.DBF");
  const std::string good = hand_table();
  for (size_t offset = 0; offset < 97; ++offset) {
    for (char value : {'\x00', '\xFF', '\x0D', '\x20', '\x01', '\x80'}) {
      std::string bytes = good;
      bytes[offset] = value;
      write_file(path, bytes);
      auto t = Table::open(path);
      if (!t) {
        EXPECT_FALSE(t.message().empty());
        continue;
      }
      t->set_deleted_hidden(false);
      for (Status s = t->go_top(); s && !t->eof(); s = t->skip(1)) {
        for (size_t f = 0; f < t->fields().size(); ++f) {
          EXPECT_EQ(t->field(f).size(), t->fields()[f].length);
        }
      }
      // Damage may have renamed the field; indexing must then fail cleanly, not crash.
      (void)t->index_on("NAME", dir.file("R.NTX"));
    }
  }
}

TEST(TableReading, AppendAfterACountThatWasTooLowKeepsEveryRecord) {
  ScratchDir dir;
  const std::string path = dir.file("R.DBF");
  std::string bytes = hand_table();
  bytes[4] = 1;  // a writer stopped before it updated the count
  write_file(path, bytes);
  {
    auto t = Table::open(path);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->append_blank());
    ASSERT_TRUE(t->replace("NAME", "Cy"));
  }
  const std::string after = read_file(path);
  EXPECT_EQ(after[4], 3);
  EXPECT_EQ(after.substr(97, 19), " AnnX *Bo    Cy   \x1A");
}

// A run killed in the middle of a record, or a write cut short, leaves a piece of a record after
// the last whole one, which other programs read as one more entry. Opening the table for work
// cuts it off and keeps the end-of-file mark, and counts whole records past the header's count in
// the header; what is not such a piece stays as it was.
TEST(TableReading, APieceOfARecordAtTheEndIsCutOffWhenOpenedForWork) {
  const std::string good = hand_table();
  std::string count_too_low = good;
  count_too_low[4] = 1;
  struct TailCase {
    const char* label;
    std::string bytes;
    std::string after;
  };
  const std::vector<TailCase> cases = {
      {"half a record after the end mark", good + " Cy", good},
      {"half a record in place of the end mark", good.substr(0, good.size() - 1) + " Cy", good},
      {"half of the second record", good.substr(0, good.size() - 4),
       good.substr(0, 97 + 6) + "\x1A"},
      {"the end mark alone", good, good},
      {"no end mark", good.substr(0, good.size() - 1), good.substr(0, good.size() - 1)},
      {"whole records beyond a count too low", count_too_low, good},
      {"bytes after an end mark that ends the count", good + "garbage that is not a record",
       good + "garbage that is not a record"},
  };
  ScratchDir dir;
  for (const TailCase& c : cases) {
    const std::string path = dir.file("R.DBF");
    write_file(path, c.bytes);
    {
      auto t = Table::open(path);
      ASSERT_TRUE(t) << c.label << ": " << t.message();
    }
    EXPECT_EQ(read_file(path), c.after) << c.label;
  }
  // Only reading the layout changes nothing.
  write_file(dir.file("R.DBF"), good + " Cy");
  ASSERT_TRUE(Table::read_layout(dir.file("R.DBF")));
  EXPECT_EQ(read_file(dir.file("R.DBF")), good + " Cy");
}

// A write that fails part way (here at a file-size limit) is taken back: the file ends after its
// last whole record, and the table goes on working once there is room again.
TEST(TableWriting, AnAppendCutShortIsTakenBack) {
  ScratchDir dir;
  const std::string path = dir.file("R.DBF");
  write_file(path, hand_table());
  auto t = Table::open(path);
  ASSERT_TRUE(t);
  {
    plova::testing::FileSizeLimit limit(110 + 4);
    const Status failed = t->append({{"NAME", "Cy"}});
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.message().find("File too large"), std::string::npos) << failed.message();
  }
  EXPECT_EQ(read_file(path).substr(4), hand_table().substr(4));  // the date of the update aside
  EXPECT_EQ(t->reccount(), 2u);
  ASSERT_TRUE(t->append({{"NAME", "Cy"}}));
  EXPECT_EQ(t->reccount(), 3u);
}

TEST(TableReading, MissingTableIsAnErrorOfKindMissing) {
  ScratchDir dir;
  auto t = Table::open(dir.file("NONE.DBF"));
  ASSERT_FALSE(t);
  EXPECT_EQ(t.kind(), ErrorKind::kMissing);
  EXPECT_NE(t.message().find("NONE.DBF"), std::string::npos);
  auto d = Table::open(dir.path());
  EXPECT_FALSE(d);
}

// What goes wrong with a table that may only be read: it should open, read, and refuse every
// write. Empty when all of that holds.
std::string read_only_table_fault(const std::string& path) {
  auto t = Table::open(path);
  if (!t) return "the table did not open: " + t.message();
  if (t->field("NAME") != "Ann") return "the table read \"" + t->field("NAME") + "\"";
  if (t->replace("NAME", "Bob")) return "a field was written";
  if (t->append_blank()) return "a record was appended";
  return "";
}

// Runs `check` in a child process that has given up root's power to write any file, as the
// user nobody; its fault, or nullopt when the child could not become that user.
std::optional<std::string> as_another_user(const std::function<std::string()>& check) {
  constexpr uid_t kNobody = 65534;
  constexpr int kCannotChange = 77;
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no child process";
  if (child == 0) {
    ::close(report[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(kCannotChange);
    }
    const std::string fault = check();
    const ssize_t written = ::write(report[1], fault.data(), fault.size());
    ::_exit(written == static_cast<ssize_t>(fault.size()) ? 0 : 1);
  }
  ::close(report[1]);
  std::string fault;
  char buffer[256];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) {
    fault.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotChange) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the check did not end normally";
  return fault;
}

TEST(TableReading, ReadOnlyTableReadsButRefusesWrites) {
  ScratchDir dir;
  const std::string path = dir.file("R.DBF");
  write_file(path, hand_table());
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  if (::geteuid() != 0) {
    EXPECT_EQ(read_only_table_fault(path), "");
    return;
  }
  // Root may write a file whatever its mode: the check runs as an ordinary user, who must be
  // able to reach the file.
  ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
  const std::optional<std::string> fault = as_another_user([&path]() -> std::string {
    if (::access(path.c_str(), R_OK) != 0) return "unreachable";
    return read_only_table_fault(path);
  });
  if (!fault) GTEST_SKIP() << "run as root where no other user can be taken on";
  if (*fault == "unreachable") {
    GTEST_SKIP() << "run as root in a temporary directory that other users cannot reach";
  }
  EXPECT_EQ(*fault, "");
}

// ---------------------------------------------------------------------------------------------
// Bulk commands

TEST_F(TableTest, CopyWritesVisibleRecordsInIndexOrder) {
  Table t = open_indexed();
  ASSERT_TRUE(t.go_to(3));
  ASSERT_TRUE(t.mark_deleted());
  const std::string hld = dir_.file("PLOVAFIL.HLD");
  write_file(hld, "old contents");
  ASSERT_TRUE(t.copy_to(hld));
  EXPECT_TRUE(t.eof());
  auto copy = Table::open(hld);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->fields(), t.fields());
  EXPECT_EQ(copy->reccount(), 4u);
  std::vector<std::string> names;
  for (Status s = copy->go_top(); s && !copy->eof(); s = copy->skip(1)) {
    names.push_back(copy->field("LASTNAME").substr(0, 6) + copy->field("FIRSTNAME").substr(0, 4));
    EXPECT_FALSE(copy->deleted());
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"adams Mary", "Brown Carl", "Smith John", "ZellerBob "}));

  ASSERT_TRUE(t.copy_to(dir_.file("NAMES.DBF"), {"FIRSTNAME", "LASTNAME"}));
  auto names_only = Table::read_layout(dir_.file("NAMES.DBF"));
  ASSERT_TRUE(names_only);
  EXPECT_EQ(*names_only,
            (std::vector<FieldSpec>{{"FIRSTNAME", 'C', 14, 0}, {"LASTNAME", 'C', 22, 0}}));
  EXPECT_FALSE(t.copy_to(dir_.file("X.DBF"), {"NOSUCH"}));
  EXPECT_FALSE(t.copy_to(dbf_));  // onto itself
  EXPECT_FALSE(t.copy_to(dir_.file("nodir/X.DBF")));
}

TEST_F(TableTest, CopyOfNothingIsAnEmptyTable) {
  Table t = open_indexed();
  t.set_filter([] { return false; });
  ASSERT_TRUE(t.copy_to(dir_.file("NONE.DBF")));
  auto none = Table::open(dir_.file("NONE.DBF"));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->reccount(), 0u);
}

TEST_F(TableTest, AppendFromMatchesFieldsByName) {
  const std::string other = dir_.file("OTHER.DBF");
  ASSERT_TRUE(
      Table::create(other, {{"BOOK", 'C', 3, 0}, {"NOTE", 'C', 5, 0}, {"LASTNAME", 'C', 30, 0}}));
  {
    auto o = Table::open(other);
    ASSERT_TRUE(o);
    ASSERT_TRUE(o->append_blank());
    ASSERT_TRUE(o->replace(
        {{"BOOK", "QRS"}, {"NOTE", "hello"}, {"LASTNAME", "Cutoff-Is-Longer-Than-22-Chars"}}));
    ASSERT_TRUE(o->append_blank());
    ASSERT_TRUE(o->replace({{"LASTNAME", "Gone"}}));
    ASSERT_TRUE(o->mark_deleted());
    ASSERT_TRUE(o->append_blank());
    ASSERT_TRUE(o->replace({{"LASTNAME", "Able"}}));
  }
  Table t = open_indexed();
  auto n = t.append_from(other);
  ASSERT_TRUE(n) << n.message();
  EXPECT_EQ(*n, 2u);
  EXPECT_EQ(t.reccount(), 7u);
  ASSERT_TRUE(t.go_to(6));
  EXPECT_EQ(t.field("LASTNAME"), "Cutoff-Is-Longer-Than-");
  EXPECT_EQ(t.field("BOOK"), "Q");
  EXPECT_EQ(t.field("FIRSTNAME"), std::string(14, ' '));
  EXPECT_EQ(walk(t), (Recnos{7, 2, 5, 6, 3, 1, 4}));
  EXPECT_FALSE(t.append_from(dir_.file("NOSUCH.DBF")));
}

TEST(TableCount, CountsAcrossManyRunsOfRecords) {
  ScratchDir dir;
  const std::string path = dir.file("MANY.DBF");
  ASSERT_TRUE(Table::create(path, testing::name_layout()));
  auto t = Table::open(path);
  ASSERT_TRUE(t);
  for (int i = 0; i < 4000; ++i) {
    ASSERT_TRUE(t->append({{"LASTNAME", std::to_string(i)}, {"BOOK", i % 2 ? "W" : "F"}}));
    if (i % 3 == 0) {
      ASSERT_TRUE(t->mark_deleted());
    }
  }
  auto n = t->count();
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 2666u);
  t->set_filter([&] { return t->field("BOOK") == "W"; });
  n = t->count();
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 1333u);
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recno(), 4001u);
}

TEST_F(TableTest, CountLeavesTheTableAtEof) {
  Table t = open_indexed();
  ASSERT_TRUE(t.go_to(4));
  ASSERT_TRUE(t.mark_deleted());
  auto n = t.count();
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 4u);
  EXPECT_TRUE(t.eof());
}

}  // namespace
}  // namespace plova::rt
