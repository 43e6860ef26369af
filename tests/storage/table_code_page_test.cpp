// A table whose language driver names another code page: its text is handed out and taken in as
// code page 437 and stored in the table's own code page, a value read and written back keeps
// its stored bytes, index keys are the code page 437 text (a seek finds a key typed in it, and the
// index walks in its order), and copies keep the byte.
#include <gtest/gtest.h>

#include "storage/table.h"
#include "storage/table_test_util.h"

namespace plova::rt {
namespace {

using testing::corrupt;
using testing::read_file;
using testing::ScratchDir;

const std::vector<FieldSpec> kLayout = {{"NAME", 'C', 10, 0}, {"PHONE", 'C', 7, 0}};

std::string pad(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// A new table whose header says `driver`.
std::string table_with_driver(const ScratchDir& dir, uint8_t driver) {
  const std::string path = dir.file("T.DBF");
  EXPECT_TRUE(Table::create(path, kLayout));
  corrupt(path, 29, std::string(1, static_cast<char>(driver)));
  return path;
}

// The stored bytes of record `n` (1 is the first), without its flag.
std::string stored(const std::string& path, size_t n) {
  const std::string bytes = read_file(path);
  const size_t header = 32 + 32 * kLayout.size() + 1;
  return bytes.substr(header + (n - 1) * 18 + 1, 17);
}

TEST(TableCodePage, TextGoesInAndOutAsCodePage437AndIsStoredInTheTablesOwn) {
  ScratchDir dir;
  const std::string path = table_with_driver(dir, 0x03);  // Windows-1252
  auto t = Table::open(path);
  ASSERT_TRUE(t) << t.message();
  EXPECT_EQ(t->language_driver(), 0x03);
  // "été" and a double-line cross, which Windows-1252 lacks.
  ASSERT_TRUE(t->append({{"NAME", "\x82t\x82 \xCE"}, {"PHONE", "5550101"}}));
  EXPECT_EQ(stored(path, 1), pad("\xE9t\xE9 ?", 10) + "5550101");
  EXPECT_EQ(t->field("NAME"), pad("\x82t\x82 ?", 10));
  EXPECT_TRUE(t->holds("\x82t\x82"));
  EXPECT_FALSE(t->holds("\xCE"));

  // Another program's "São": code page 437 has no ã, so it reads as "Sao"; written back with
  // a new phone, the name keeps its stored bytes.
  ASSERT_TRUE(t->append({{"NAME", "x"}}));
  corrupt(path, 32 + 64 + 1 + 18 + 1, "S\xE3o");
  ASSERT_TRUE(t->go_to(2));
  EXPECT_EQ(t->field("NAME"), pad("Sao", 10));
  ASSERT_TRUE(t->replace({{"NAME", t->field("NAME")}, {"PHONE", "5550102"}}));
  EXPECT_EQ(stored(path, 2), pad("S\xE3o", 10) + "5550102");
  ASSERT_TRUE(t->replace({{"NAME", "Sa\x84o"}}));  // "Saäo", a change: stored anew
  EXPECT_EQ(stored(path, 2).substr(0, 4), "Sa\xE4o");

  // put_field, as the bulk append fills records.
  auto appended = t->append_records([&, done = false](std::string& record) mutable {
    if (std::exchange(done, true)) return false;
    t->put_field(record, 0, "\x9A\x81");  // "Üü"
    return true;
  });
  ASSERT_TRUE(appended) << appended.message();
  EXPECT_EQ(stored(path, 3).substr(0, 3), "\xDC\xFC ");
}

TEST(TableCodePage, ASeekTypedInCodePage437FindsTheStoredKey) {
  ScratchDir dir;
  const std::string path = table_with_driver(dir, 0x02);  // code page 850
  {
    auto t = Table::open(path);
    ASSERT_TRUE(t);
    for (const char* name : {"\x90ric", "Zoe", "\x8Elan"}) {  // Éric, Älan
      ASSERT_TRUE(t->append({{"NAME", name}}));
    }
    ASSERT_TRUE(t->index_on("UPPER(NAME)", dir.file("T.NTX")));
    ASSERT_TRUE(t->close());
  }
  auto t = Table::open(path, dir.file("T.NTX"));
  ASSERT_TRUE(t) << t.message();
  auto found = t->seek("\x90RIC", false);
  ASSERT_TRUE(found) << found.message();
  EXPECT_TRUE(*found);
  EXPECT_EQ(t->field("NAME"), pad("\x90ric", 10));
}

// The names in the order the table walks them, from the first.
std::vector<std::string> names_in_order(Table& t) {
  std::vector<std::string> names;
  EXPECT_TRUE(t.go_top());
  while (!t.eof()) {
    names.push_back(t.field("NAME"));
    EXPECT_TRUE(t.skip(1));
  }
  return names;
}

TEST(TableCodePage, IndexKeysAreTheTextAsCodePage437ShowsIt) {
  ScratchDir dir;
  const std::string path = table_with_driver(dir, 0x03);  // Windows-1252
  const std::string ntx = dir.file("T.NTX");
  {
    auto t = Table::open(path);
    ASSERT_TRUE(t);
    for (const char* name : {"\x90ric", "\x82mile", "x"}) {  // Éric, émile
      ASSERT_TRUE(t->append({{"NAME", name}}));
    }
    // Another program's "São", which code page 437 shows as "Sao".
    corrupt(path, 32 + 64 + 1 + 2 * 18 + 1, "S\xE3o");
    ASSERT_TRUE(t->index_on("UPPER(NAME)", ntx));
    // Stored, É (0xC9) sorts before é (0xE9); as shown, é (0x82) before É (0x90).
    EXPECT_EQ(names_in_order(*t),
              (std::vector<std::string>{pad("Sao", 10), pad("\x82mile", 10), pad("\x90ric", 10)}));
    ASSERT_TRUE(t->append({{"NAME", "\x90va"}}));  // Éva, inserted one key at a time
    ASSERT_TRUE(t->close());
  }
  auto t = Table::open(path, ntx);
  ASSERT_TRUE(t) << t.message();
  EXPECT_EQ(names_in_order(*t), (std::vector<std::string>{pad("Sao", 10), pad("\x82mile", 10),
                                                          pad("\x90ric", 10), pad("\x90va", 10)}));
  // Each record is found by the key its text shows, the one current_key() hands out.
  for (const char* key : {"SAO", "\x82MILE", "\x90RIC", "\x90VA"}) {
    auto found = t->seek(key, false);
    ASSERT_TRUE(found) << found.message();
    EXPECT_TRUE(*found) << key;
    EXPECT_EQ(t->current_key(), pad(key, 10));
  }
}

TEST(TableCodePage, CopiesKeepTheLanguageDriverAndTheStoredBytes) {
  ScratchDir dir;
  for (uint8_t driver : {0x00, 0x01, 0x02, 0x03, 0x57, 0x64, 0x65, 0x7B}) {
    SCOPED_TRACE(static_cast<int>(driver));
    const std::string path = table_with_driver(dir, driver);
    auto t = Table::open(path);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->append({{"NAME", "Abc"}}));
    corrupt(path, 32 + 64 + 1 + 1, "\xE9\xFC");
    ASSERT_TRUE(t->go_top());
    ASSERT_TRUE(t->copy_to(dir.file("COPY.DBF")));
    ASSERT_TRUE(t->copy_with_index(dir.file("COPY2.DBF"), dir.file("COPY2.NTX")));
    for (const char* copy : {"COPY.DBF", "COPY2.DBF"}) {
      const std::string bytes = read_file(dir.file(copy));
      EXPECT_EQ(static_cast<uint8_t>(bytes.at(29)), driver) << copy;
      EXPECT_EQ(stored(dir.file(copy), 1).substr(0, 3),
                "\xE9\xFC"
                "c")
          << copy;
    }
  }
}

}  // namespace
}  // namespace plova::rt
