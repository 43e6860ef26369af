// Tables against DBF programs we did not write: Debian's dbfread reads what we write, and we read
// a table that python3-dbf wrote.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "storage/table.h"
#include "storage/table_test_util.h"
#include "support/command.h"

namespace plova::rt {
namespace {

using testing::ScratchDir;

// Debian's Python modules are installed for the system interpreter only.
constexpr const char* kPython = "/usr/bin/python3";

std::string source_dir() {
  const char* env = std::getenv("PLOVA_SOURCE_DIR");
  return env ? env : PLOVA_SOURCE_DIR;
}

// Runs a peer program; its standard error is part of what it printed.
plova::testing::CommandResult run(const std::string& command) {
  return plova::testing::run_command(command + " 2>&1");
}

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string rstrip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

struct Row {
  std::vector<std::string> values;
  bool deleted = false;
};

TEST(TablePeers, DbfreadReadsEveryValueAndDeletionMarkWeWrite) {
  ScratchDir dir;
  const std::string path = dir.file("PLOVAFIL.DBF");
  const std::vector<FieldSpec> layout = {{"LASTNAME", 'C', 22, 0},
                                         {"FIRSTNAME", 'C', 14, 0},
                                         {"MIDINIT", 'C', 1, 0},
                                         {"NOTE", 'C', 31, 0},
                                         {"BOOK", 'C', 1, 0}};
  const std::vector<Row> rows = {
      {{"Smith", "John", "A", "a note, with \"quotes\"", "F"}, false},
      {{"M\x81ller", "J\x81rgen", "", "caf\x82 \xAB price \xC9\xCD\xBB", ""}, true},
      {{"  leading", "", "", "", "W"}, false},
      {{"Exactly-twenty-two-ch.", "Fourteen-chars", "Z", std::string(31, 'N'), "X"}, true},
      {{"", "", "", "", ""}, false},
  };
  ASSERT_TRUE(Table::create(path, layout));
  {
    auto t = Table::open(path, dir.file("PLOVAFIL.NTX"), "UPPER(LASTNAME)");
    ASSERT_FALSE(t);  // no index yet: reported as missing
    t = Table::open(path);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->index_on("UPPER(LASTNAME)+UPPER(FIRSTNAME)", dir.file("PLOVAFIL.NTX")));
    for (const Row& row : rows) {
      ASSERT_TRUE(t->append_blank());
      for (size_t i = 0; i < layout.size(); ++i)
        ASSERT_TRUE(t->replace(layout[i].name, row.values[i]));
      if (row.deleted) {
        ASSERT_TRUE(t->mark_deleted());
      }
    }
    ASSERT_TRUE(t->close());
  }

  const plova::testing::CommandResult dump =
      run(std::string(kPython) + " " +
          quoted(source_dir() + "/tests/storage/peers/dump_with_dbfread.py") + " " + quoted(path));
  ASSERT_EQ(dump.exit_code, 0) << dump.output;
  std::string expected = "FIELDS|LASTNAME:C:22|FIRSTNAME:C:14|MIDINIT:C:1|NOTE:C:31|BOOK:C:1\n";
  for (bool deleted : {false, true}) {
    for (const Row& row : rows) {
      if (row.deleted != deleted) continue;
      expected += deleted ? "D" : "L";
      for (const std::string& v : row.values) expected += "|" + hex(rstrip(v));
      expected += "\n";
    }
  }
  EXPECT_EQ(dump.output, expected);

  // python3-dbf is the strictest reader of the header.
  const plova::testing::CommandResult strict =
      run(std::string(kPython) +
          " -c \"import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY); "
          "print(len(t), sum(1 for r in t if dbf.is_deleted(r)))\" " +
          quoted(path));
  ASSERT_EQ(strict.exit_code, 0) << strict.output;
  EXPECT_EQ(strict.output, "5 2\n");
}

// Whole records past the header's count (a run killed between a batch of records and its count):
// we count them, and once the file is opened for work its header does too, so that python3-dbf,
// which goes by the header, counts the same.
TEST(TablePeers, RecordsPastTheHeaderCountAreCountedThereWhenOpenedForWork) {
  ScratchDir dir;
  const std::string path = dir.file("PLOVAFIL.DBF");
  ASSERT_TRUE(Table::create(path, {{"LASTNAME", 'C', 22, 0}}));
  {
    auto t = Table::open(path);
    ASSERT_TRUE(t);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(t->append({{"LASTNAME", "Name" + std::to_string(i)}}));
    ASSERT_TRUE(t->close());
  }
  const auto python_dbf_count = [&] {
    const plova::testing::CommandResult counted = run(
        std::string(kPython) +
        " -c \"import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY); print(len(t))\" " +
        quoted(path));
    return counted.output;
  };
  plova::testing::corrupt(path, 4, std::string(1, '\3'));
  EXPECT_EQ(python_dbf_count(), "3\n");
  auto read = Table::open_to_read(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->reccount(), 5u);
  ASSERT_TRUE(read->close());
  EXPECT_EQ(python_dbf_count(), "3\n") << "only read: nothing changes";
  auto work = Table::open(path);
  ASSERT_TRUE(work);
  EXPECT_EQ(work->reccount(), 5u);
  ASSERT_TRUE(work->close());
  EXPECT_EQ(python_dbf_count(), "5\n");
}

// The address file's own layout through python3-dbf: the language driver byte gives code page
// 437, names come back in lower case, values at full width, every deletion mark kept.
TEST(TablePeers, PythonDbfReadsTheAddressLayoutWithItsDeletionMarks) {
  const std::vector<std::pair<std::string, uint8_t>> widths = {
      {"LASTNAME", 22}, {"FIRSTNAME", 14}, {"MIDINIT", 1}, {"TITLE", 6},
      {"ADDR1", 30},    {"ADDR2", 30},     {"CITY", 23},   {"STATE", 2},
      {"ZIP", 5},       {"ZIP2", 4},       {"ACDE", 3},    {"PHONE", 7},
      {"WACDE", 3},     {"WPHONE", 7},     {"NOTE", 31},   {"BOOK", 1}};
  std::vector<FieldSpec> layout;
  for (const auto& [name, width] : widths) layout.push_back({name, 'C', width, 0});
  const std::vector<Row> rows = {
      {{"Smith", "John", "Q", "Dr", "12 Main St", "", "Springfield", "IL", "62701", "1234", "217",
        "5551234", "", "", "call after 6, not before", "F"},
       false},
      {{"M\x81ller", "J\x81rgen"}, true},
      {{"Zeller", "", "", "", "\xC9\xCD\xBB"}, false},
      {{"Gone", "Away", "", "", "", "", "", "", "", "", "", "", "", "", "", "W"}, true},
  };
  ScratchDir dir;
  const std::string path = dir.file("PLOVAFIL.DBF");
  ASSERT_TRUE(Table::create(path, layout));
  {
    auto t = Table::open(path);
    ASSERT_TRUE(t);
    ASSERT_TRUE(
        t->index_on("UPPER(LASTNAME)+UPPER(FIRSTNAME)+UPPER(MIDINIT)", dir.file("PLOVAFIL.NTX")));
    for (const Row& row : rows) {
      std::vector<std::pair<std::string, std::string>> values;
      for (size_t i = 0; i < row.values.size(); ++i)
        values.emplace_back(widths[i].first, row.values[i]);
      ASSERT_TRUE(t->append(values));
      if (row.deleted) {
        ASSERT_TRUE(t->mark_deleted());
      }
    }
    ASSERT_TRUE(t->close());
  }

  const plova::testing::CommandResult dump =
      run(std::string(kPython) + " " +
          quoted(source_dir() + "/tests/storage/peers/dump_with_dbf.py") + " " + quoted(path));
  ASSERT_EQ(dump.exit_code, 0) << dump.output;
  std::string expected = "CODEPAGE|cp437\nFIELDS";
  for (const auto& [name, width] : widths) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    expected += "|" + lower + ":C:" + std::to_string(width) + ":0";
  }
  expected += "\n";
  for (const Row& row : rows) {
    expected += row.deleted ? "D" : "L";
    for (size_t i = 0; i < widths.size(); ++i) {
      std::string value = i < row.values.size() ? row.values[i] : std::string();
      value.resize(widths[i].second, ' ');
      expected += "|" + hex(value);
    }
    expected += "\n";
  }
  EXPECT_EQ(dump.output, expected);
}

TEST(TablePeers, WeReadATableWrittenByPythonDbf) {
  // Made by tests/storage/fixtures/make_dbf_peer.py.
  auto t = Table::open(source_dir() + "/tests/storage/fixtures/DBFPEER.DBF");
  ASSERT_TRUE(t) << t.message();
  EXPECT_EQ(t->reccount(), 4u);
  EXPECT_EQ(t->fields(), (std::vector<FieldSpec>{{"LASTNAME", 'C', 22, 0},
                                                 {"FIRSTNAME", 'C', 14, 0},
                                                 {"MIDINIT", 'C', 1, 0},
                                                 {"BOOK", 'C', 1, 0},
                                                 {"NOTE", 'C', 31, 0}}));
  t->set_deleted_hidden(false);
  const std::vector<Row> expected = {
      {{"M\x81ller", "J\x81rgen", "K", "F", "caf\x82 \xAB price"}, false},
      {{"smith", "anne", "", "", ""}, false},
      {{"Gone", "Away", "", "W", "deleted by python3-dbf"}, true},
      {{"ADAMS", "John", "Q", "W", "line, with \"quotes\""}, false},
  };
  for (size_t r = 0; r < expected.size(); ++r) {
    ASSERT_TRUE(t->go_to(static_cast<uint32_t>(r + 1)));
    EXPECT_EQ(t->deleted(), expected[r].deleted) << "record " << r + 1;
    for (size_t f = 0; f < t->fields().size(); ++f) {
      std::string want = expected[r].values[f];
      want.resize(t->fields()[f].length, ' ');
      EXPECT_EQ(t->field(f), want) << "record " << r + 1 << " field " << f;
    }
  }
  t->set_deleted_hidden(true);
  auto n = t->count();
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 3u);
}

}  // namespace
}  // namespace plova::rt
