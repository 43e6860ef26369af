// Text export and import on real files: the fixed-width export re-read by a plain byte parser
// here, the comma-separated import rules as a table of cases, the counts and the new index, and
// files that are no text or no regular file.
#include "fileutil/export_import.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <random>
#include <sstream>

#include "exchange/text_transfer.h"
#include "fileutil/file_dialogue.h"
#include "fileutil/fileutil_fixture.h"

// The file whose reads are to fail, by device and inode, and how much of it reads first.
namespace {
std::atomic<dev_t> g_failing_device{0};
std::atomic<ino_t> g_failing_inode{0};
std::atomic<off_t> g_readable_bytes{0};
}  // namespace

// Reads as read(2) does, except that a read of the failing file from g_readable_bytes on fails
// with EIO, as a bad sector or a lost network drive makes it.
extern "C" ssize_t plova_test_read(int handle, void* buffer, std::size_t size) {
  struct stat st {};
  if (g_failing_inode != 0 && ::fstat(handle, &st) == 0 && st.st_ino == g_failing_inode &&
      st.st_dev == g_failing_device) {
    const off_t at = ::lseek(handle, 0, SEEK_CUR);
    if (at >= g_readable_bytes) {
      errno = EIO;
      return -1;
    }
    size = std::min(size, static_cast<std::size_t>(g_readable_bytes - at));
  }
  return ::read(handle, buffer, size);
}

namespace plova::testing {
namespace {

using rt::key::kCtrlY;

// While it lives, reads of the file at `path` fail once `readable` bytes of it were read.
class ReadsFailAfter {
 public:
  ReadsFailAfter(const std::string& path, off_t readable) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    g_readable_bytes = readable;
    g_failing_device = st.st_dev;
    g_failing_inode = st.st_ino;
  }
  ~ReadsFailAfter() { g_failing_inode = 0; }
  ReadsFailAfter(const ReadsFailAfter&) = delete;
  ReadsFailAfter& operator=(const ReadsFailAfter&) = delete;
};

// Field widths of the address record, in order, as the export file documents them.
const std::vector<std::size_t> kWidths = {22, 14, 1, 6, 30, 30, 23, 2, 5, 4, 3, 7, 3, 7, 31, 1};

// The lines of an export file cut into fields by position, read without the program's help:
// each line is 189 characters and CR LF, the file ends with one byte 26.
std::vector<std::vector<std::string>> parse_export(const std::string& bytes) {
  std::vector<std::vector<std::string>> lines;
  std::size_t at = 0;
  while (at + 191 <= bytes.size()) {
    EXPECT_EQ(bytes.substr(at + 189, 2), "\r\n") << "line " << lines.size() + 1;
    std::vector<std::string> fields;
    std::size_t pos = at;
    for (std::size_t w : kWidths) {
      fields.push_back(bytes.substr(pos, w));
      pos += w;
    }
    lines.push_back(fields);
    at += 191;
  }
  EXPECT_EQ(bytes.substr(at), bytes.empty() ? "" : "\x1A");
  return lines;
}

std::string padded(std::string value, std::size_t width) {
  value.resize(width, ' ');
  return value;
}

// A record of sixteen values, the ones not given blank, each padded to its width.
std::vector<std::string> record_of(std::vector<std::string> values) {
  values.resize(kWidths.size());
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = padded(values[i], kWidths[i]);
  return values;
}

class ExportImport : public FileUtilTest {
 protected:
  void export_to(const std::string& dir) {
    answer({[&] { type("Y"); }, [&] { type_path(dir); }, [&] { type("Y"); }, [&] { type(" "); }});
    ADEXPTXT(h.app);
    EXPECT_TRUE(all_steps_taken());
  }
  void import_from(const std::string& name) {
    answer({[&] { type("Y"); }, [&] { type_path(name); }, [&] { type("Y"); }, [&] { type(" "); }});
    ADIMPTXT(h.app);
    EXPECT_TRUE(all_steps_taken());
  }
  // The records after the first `skip` in stored order.
  std::vector<std::vector<std::string>> records_after(std::size_t skip) {
    std::vector<std::vector<std::string>> out;
    const std::vector<StoredRecord> all = stored(dbf());
    for (std::size_t i = skip; i < all.size(); ++i) out.push_back(all[i].fields);
    return out;
  }
};

TEST_F(ExportImport, FiveEntriesWithOneDeletedExportAs765BytesInNameOrder) {
  make_address_file({{"Young", "Bob", "", "has, a comma"},
                     {"adams", "Zoe", "A", ""},
                     {"Baker", "Carl", "", "", true},
                     {"Clark", "Dora", "", "\"quoted\""},
                     {"ADAMS", "Abe", "", ""}});
  {
    auto t = rt::Table::open(dbf(), ntx(), kAddressKey);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->go_to(1));
    ASSERT_TRUE(t->replace({{"ADDR1", "1 Main St"},
                            {"CITY", "Springfield"},
                            {"STATE", "IL"},
                            {"ZIP", "62701"},
                            {"ZIP2", "1234"},
                            {"ACDE", "217"},
                            {"PHONE", "5551234"},
                            {"WACDE", "312"},
                            {"WPHONE", "5550000"},
                            {"TITLE", "Dr"},
                            {"ADDR2", "Suite 4"},
                            {"BOOK", "F"}}));
    ASSERT_TRUE(t->close());
  }
  answer({[&] { type("Y"); },
          [&] {
            expect_at(5, 12, "ENTER PATH FOR TEXT FILE:");
            expect_at(23, 1, kTargetPathHelp);
            expect_at(24, 1, kEscapeHelp);
            type_path("C:\\");
          },
          [&] { type("Y"); },
          [&] {
            expect_at(12, 30, " EXPORTING COMPLETE ");
            expect_at(14, 26, kPressAnyKey);
            EXPECT_EQ(h.speaker.tones, kNoticeTones);
            type(" ");
          }});
  ADEXPTXT(h.app);
  ASSERT_TRUE(all_steps_taken());

  const std::string bytes = read_file(h.path("PLOVAFIL.TXT"));
  EXPECT_EQ(bytes.size(), 765u);
  const auto lines = parse_export(bytes);
  // The same records, byte for byte, as the table holds them in name order.
  std::vector<std::vector<std::string>> expected;
  auto t = rt::Table::open(dbf(), ntx(), kAddressKey);
  ASSERT_TRUE(t);
  for (rt::Status s = t->go_top(); s && !t->eof(); s = t->skip(1)) {
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < t->fields().size(); ++i) fields.push_back(t->field(i));
    expected.push_back(fields);
  }
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(lines.at(3).at(14), padded("has, a comma", 31)) << "never quoted, comma kept";
  EXPECT_EQ(lines.at(0).at(0), padded("ADAMS", 22));
}

TEST_F(ExportImport, ExportOfNoActiveEntryWritesAnEmptyFileAndReplacesAnOlderOne) {
  make_address_file({{"Gone", "", "", "", true}});
  h.dir.write("PLOVAFIL.TXT", "an older export");
  export_to("C:\\");
  EXPECT_EQ(read_file(h.path("PLOVAFIL.TXT")), "");
  for (const auto& entry : std::filesystem::directory_iterator(h.dir.path())) {
    EXPECT_NE(entry.path().filename().string().front(), '.') << "temporary file left behind";
  }
}

TEST_F(ExportImport, ExportToAMissingDirectoryShowsTheErrorScreen) {
  make_address_file({{"Kept", "", "", ""}});
  answer({[&] { type("Y"); }, [&] { type_path("C:\\NOWHERE\\"); }, [&] { type("Y"); },
          [&] {
            expect_at(11, 29, " *****  ERROR!  ***** ");
            expect_at(12, 30, " CHECK PATH & RERUN ");
            EXPECT_EQ(h.speaker.tones, kRefusalTones);
            type(" ");
          }});
  ADEXPTXT(h.app);
  EXPECT_TRUE(all_steps_taken());
  EXPECT_FALSE(std::filesystem::exists(h.path("NOWHERE")));
}

struct ImportCase {
  const char* name;
  std::string bytes;
  std::vector<std::vector<std::string>> records;  // values from the first field on
};

std::string export_line() {
  std::string line = padded("Doe", 22) + padded("Jane", 14) + "Q" + padded("Dr", 6);
  return padded(line, 189) + "\r\n\x1A";
}

const std::vector<ImportCase>& import_cases() {
  using namespace std::string_literals;
  static const std::vector<ImportCase> cases = {
      {"two quoted values", "\"Smith\",\"John\"\r\n", {{"Smith", "John"}}},
      {"a first value of 30 characters is cut to 22 and the rest skipped",
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234,Jo\r\n",
       {{"ABCDEFGHIJKLMNOPQRSTUV", "Jo"}}},
      {"unquoted values lose their leading blanks", "   Smith  ,  John \r", {{"Smith", "John"}}},
      {"quoted values keep their leading blanks",
       "\"  Smith\",\" John\"\r",
       {{"  Smith", " John"}}},
      {"nine quoted values fill the first nine fields",
       "\"Doe\",\"Jane\",\"Q\",\"Dr\",\"1 Main St\",\"\",\"Springfield\",\"IL\",\"62701\"\r\n",
       {{"Doe", "Jane", "Q", "Dr", "1 Main St", "", "Springfield", "IL", "62701"}}},
      {"an empty line gives a blank record", "A\r\r\nB\r\n", {{"A"}, {}, {"B"}}},
      {"a quoted value holds commas", "\"Smith, Jr.\",John\r\n", {{"Smith, Jr.", "John"}}},
      {"text after a closing quote is skipped", "\"Smith\"xyz,John\r\n", {{"Smith", "John"}}},
      {"values after the sixteenth are ignored",
       "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18\r\n",
       {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "1"}}},
      {"a line feed ends a line as a carriage return does",
       "Smith,\nJohn,X\r\n",
       {{"Smith"}, {"John", "X"}}},
      {"a line feed inside quotes is a blank", "\"Smith\nJr\",John\n", {{"Smith Jr", "John"}}},
      {"NULs inside a value are stored as blanks",
       "Sm\0ith,\"Jo\0hn\"\r\n"s,
       {{"Sm ith", "Jo hn"}}},
      {"NULs before a value are skipped", "\0\0Smith,\0John\r\n"s, {{"Smith", "John"}}},
      {"the end byte ends the data", "Smith\r\n\x1AJones\r\n", {{"Smith"}}},
      {"the last line needs no carriage return", "Smith,John", {{"Smith", "John"}}},
      {"blanks alone make no record", "   ", {}},
      {"a quotation mark left open runs to the line end",
       "\"Smith,John\r\nNext\r\n",
       {{"Smith,John"}, {"Next"}}},
      {"a line of the export fills only the last name", export_line(), {{"Doe"}}},
      {"a quotation mark left open ends at its first line feed, the file read on from there",
       "\"Smith,John\n" + std::string(70000, 'x') + ",Jo\nNext\n",
       {{"Smith,John"}, {std::string(22, 'x'), "Jo"}, {"Next"}}},
  };
  return cases;
}

TEST_F(ExportImport, ImportFollowsTheCommaSeparatedRules) {
  for (const ImportCase& c : import_cases()) {
    SCOPED_TRACE(c.name);
    make_address_file({{"Existing", "Entry", "", "kept as it was"}});
    const std::vector<StoredRecord> before = stored(dbf());
    h.dir.write("IMPORT.TXT", c.bytes);
    import_from("C:\\IMPORT.TXT");
    std::vector<std::vector<std::string>> expected;
    for (const auto& values : c.records) expected.push_back(record_of(values));
    EXPECT_EQ(records_after(1), expected);
    EXPECT_EQ(stored(dbf()).at(0).fields, before.at(0).fields);
    EXPECT_EQ(h.app.vars.NUM_RECS, 1 + c.records.size());
  }
}

// What dbfread reads from each table file: per file, one line per live record, its sixteen
// values (trailing blanks stripped, code page 437 read as Unicode) separated by "|".
std::vector<std::vector<std::string>> dbfread_each(const std::vector<std::string>& paths) {
  const std::string script =
      "import sys\n"
      "from dbfread import DBF\n"
      "for path in sys.argv[1:]:\n"
      "    print('=== file')\n"
      "    for r in DBF(path, encoding='cp437'): print('|'.join(r.values()))\n";
  std::string command = "/usr/bin/python3 -c " + shell_quote(script);
  for (const std::string& path : paths) command += " " + shell_quote(path);
  const CommandResult result = run_command(command + " 2>&1");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  std::vector<std::vector<std::string>> files;
  std::istringstream in(result.output);
  for (std::string line; std::getline(in, line);) {
    if (line == "=== file") {
      files.emplace_back();
    } else if (!files.empty()) {
      files.back().push_back(line);
    }
  }
  return files;
}

// The line dbfread_each gives for a record of these values, the rest blank.
std::string values_line(std::vector<std::string> values) {
  values.resize(kWidths.size());
  std::string line;
  for (std::size_t i = 0; i < values.size(); ++i) line += (i == 0 ? "" : "|") + values[i];
  return line;
}

struct PeerImportCase {
  const char* name;
  std::string bytes;
  std::vector<std::vector<std::string>> records;  // as dbfread gives them, in UTF-8
};

std::vector<std::vector<std::string>> four_names() {
  return {{"Müller", "Jürgen", "", "", "", "", "", "", "", "", "", "", "", "", "Tel - abends"},
          {"Peña", "José", "", "", "", "", "", "", "", "", "", "", "", "", "Price 5 EUR"},
          {"Ångström", "Åsa"},
          {"Straße", "Anna"}};
}

const std::vector<PeerImportCase>& peer_import_cases() {
  using namespace std::string_literals;
  const std::string names_utf8 =
      "Müller,Jürgen,,,,,,,,,,,,,Tel – abends\nPeña,José,,,,,,,,,,,,,Price 5 €\n"
      "Ångström,Åsa\nStraße,Anna\n";
  const std::u16string names_utf16 =
      u"\ufeffM\u00fcller,J\u00fcrgen,,,,,,,,,,,,,Tel \u2013 abends\r\n"
      u"Pe\u00f1a,Jos\u00e9,,,,,,,,,,,,,Price 5 \u20ac\r\n"
      u"\u00c5ngstr\u00f6m,\u00c5sa\r\nStra\u00dfe,Anna\r\n";
  const std::string all_names =
      "LASTNAME,FIRSTNAME,MIDINIT,TITLE,ADDR1,ADDR2,CITY,STATE,ZIP,ZIP2,ACDE,PHONE,WACDE,WPHONE,"
      "NOTE,BOOK";
  static const std::vector<PeerImportCase> cases = {
      {"LF line ends", "Smith,John\nDoe,Jane\n", {{"Smith", "John"}, {"Doe", "Jane"}}},
      {"CR LF line ends", "Smith,John\r\nDoe,Jane\r\n", {{"Smith", "John"}, {"Doe", "Jane"}}},
      {"CR line ends", "Smith,John\rDoe,Jane\r", {{"Smith", "John"}, {"Doe", "Jane"}}},
      {"UTF-8", names_utf8, four_names()},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + names_utf8, four_names()},
      {"UTF-16 with a byte order mark", utf16_bytes(names_utf16, true), four_names()},
      {"code page 437",
       "M\x81ller,J\x81rgen,,,,,,,,,,,,,Tel - abends\r\nPe\xA4"
       "a,Jos\x82,,,,,,,,,,,,,Price 5 EUR\r\n"
       "\x8Fngstr\x94m,\x8Fsa\r\nStra\xE1"
       "e,Anna\r\n",
       four_names()},
      {"doubled quotes",
       "\"He said \"\"hi\"\" there\",John\r\n",
       {{"He said \"hi\" there", "John"}}},
      {"a heading line", all_names + "\r\nSmith,John\r\n", {{"Smith", "John"}}},
      {"a heading line in small letters",
       "lastname,firstname,midinit\nSmith,John\n",
       {{"Smith", "John"}}},
      {"a heading line with types and widths",
       "\"LASTNAME,C,22\",\"FIRSTNAME,C,14\",\"MIDINIT,C,1\",\"BOOK,C,1\"\nSmith,John\n",
       {{"Smith", "John"}}},
      {"a first line of names of people",
       "Smith,John,Q\nDoe,Jane\n",
       {{"Smith", "John", "Q"}, {"Doe", "Jane"}}},
  };
  return cases;
}

TEST_F(ExportImport, ImportedFilesReadBackByDbfread) {
  std::vector<std::string> tables;
  for (const PeerImportCase& c : peer_import_cases()) {
    SCOPED_TRACE(c.name);
    make_address_file({{"Existing", "Entry", "", "kept as it was"}});
    h.dir.write("IMPORT.TXT", c.bytes);
    import_from("C:\\IMPORT.TXT");
    tables.push_back(h.path("case" + std::to_string(tables.size()) + ".dbf"));
    std::filesystem::copy_file(dbf(), tables.back());
  }
  const auto read = dbfread_each(tables);
  ASSERT_EQ(read.size(), peer_import_cases().size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    const PeerImportCase& c = peer_import_cases()[i];
    std::vector<std::string> expected = {values_line(
        {"Existing", "Entry", "", "", "", "", "", "", "", "", "", "", "", "", "kept as it was"})};
    for (const auto& values : c.records) expected.push_back(values_line(values));
    EXPECT_EQ(read[i], expected) << c.name;
  }
}

// Files written by other programs (tests/fileutil/fixtures, made by make_import_fixtures.py): a
// spreadsheet saved as CSV in UTF-8 with LF line ends and as UTF-16, a DBF table saved as CSV with
// typed headings, and Python's csv module. Each has a heading and four rows.
TEST_F(ExportImport, FilesFromOtherProgramsImportEveryRowWithTheRightLetters) {
  const std::vector<std::string> rows = {
      values_line({"Müller", "Jürgen", "K", "Dr", "Hauptstraße 5", "", "Köln", "", "50667", "",
                   "221", "5550101", "", "", "Tel - abends", "F"}),
      values_line({"Peña", "José", "", "", "Calle Mayor 1, 2º", "Edificio B Planta 3", "A Coruña",
                   "", "15001", "", "981", "5550102", "", "", "Price 5 EUR", ""}),
      values_line({"Ångström", "Åsa", "", "", "Storgatan 9", "", "Uppsala", "", "75320", "", "", "",
                   "018", "5550103", "Says \"hej\"", "W"}),
      values_line({"Straße", "Anna", "M", "Ms", "1 Main St", "", "Springfield", "IL", "62701",
                   "0001", "217", "5550104", "217", "5550105", "", ""}),
  };
  const char* source = std::getenv("PLOVA_SOURCE_DIR");
  const std::string fixtures =
      std::string(source ? source : PLOVA_SOURCE_DIR) + "/tests/fileutil/fixtures/";
  const std::vector<std::string> files = {"LIBRE8.CSV", "LIBRE16.CSV", "LIBREDBF.CSV", "PYCSV.CSV"};
  std::vector<std::string> tables;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    make_address_file({});
    std::filesystem::copy_file(fixtures + file, h.path("IMPORT.CSV"),
                               std::filesystem::copy_options::overwrite_existing);
    import_from("C:\\IMPORT.CSV");
    EXPECT_EQ(h.app.vars.NUM_RECS, 4);
    tables.push_back(h.path(file + ".dbf"));
    std::filesystem::copy_file(dbf(), tables.back());
  }
  const auto read = dbfread_each(tables);
  ASSERT_EQ(read.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(read[i], rows) << files[i];
}

TEST_F(ExportImport, ThreeLinesIntoTenEntriesGiveThirteenInNameOrder) {
  std::vector<Entry> ten;
  for (const char* name :
       {"Kent", "Adams", "Moss", "Bell", "Zorn", "Lee", "Hart", "Dunn", "Fox", "Owen"}) {
    ten.push_back({name, "", "", ""});
  }
  make_address_file(ten);
  h.dir.write("IMPORT.TXT", "Cobb,Ty\r\n\"Abbot\",\"Al\"\r\nYoung\r\n");
  answer({[&] { type("Y"); },
          [&] {
            expect_at(5, 12, "ENTER NAME FOR ");
            expect_at(7, 14, " THIS PROGRAM WILL  MODIFY  YOUR EXISTING DATABASE. ");
            EXPECT_TRUE(in(7, 14, 10, h.app.vars.BANNER));
            type_path("C:\\IMPORT.TXT");
          },
          [&] { type("Y"); },
          [&] {
            expect_at(1, 58, "    13 Active Records");
            expect_at(2, 58, "    13 Total  Records");
            expect_at(11, 30, " IMPORTING COMPLETE ");
            expect_at(12, 30, " INDEXING  DATABASE ");
            expect_at(14, 30, " INDEXING  COMPLETE ");
            expect_at(16, 26, kPressAnyKey);
            type(" ");
          }});
  ADIMPTXT(h.app);
  ASSERT_TRUE(all_steps_taken());
  EXPECT_EQ(h.app.vars.NUM_RECS, 13);
  auto t = rt::Table::open(dbf(), ntx());
  ASSERT_TRUE(t);
  std::vector<std::string> names;
  for (rt::Status s = t->go_top(); s && !t->eof(); s = t->skip(1)) {
    names.push_back(StoredRecord::trimmed(t->field("LASTNAME")));
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"Abbot", "Adams", "Bell", "Cobb", "Dunn", "Fox", "Hart",
                                      "Kent", "Lee", "Moss", "Owen", "Young", "Zorn"}));
}

TEST_F(ExportImport, ImportingTheSameFileTwiceAddsItsEntriesTwice) {
  make_address_file({});
  h.dir.write("IMPORT.TXT", "Once\r\n");
  import_from("C:\\IMPORT.TXT");
  import_from("C:\\IMPORT.TXT");
  EXPECT_EQ(last_names(stored(dbf())), (std::vector<std::string>{"Once", "Once"}));
  EXPECT_EQ(h.app.vars.NUM_RECS, 2);
}

TEST_F(ExportImport, AFileNameWithoutExtensionIsRefusedAndWithOneAccepted) {
  make_address_file({});
  h.dir.write("DATA/LIST.TXT", "Listed\r\n");
  answer({[&] { type("Y"); }, [&] { type_path("C:\\DATA\\LIST"); },
          [&] {
            expect_at(23, 23, " REQUIRES A FULL PATH SEE BELOW ");
            EXPECT_EQ(h.speaker.tones, kRefusalTones);
            type_key(kCtrlY);
            type_path("C:\\DATA\\LIST.TXT");
          },
          [&] { type("Y"); }, [&] { type(" "); }});
  ADIMPTXT(h.app);
  EXPECT_TRUE(all_steps_taken());
  EXPECT_EQ(last_names(stored(dbf())), (std::vector<std::string>{"Listed"}));
}

TEST_F(ExportImport, ANameThatIsNoRegularFileShowsTheErrorScreenAndAddsNothing) {
  std::filesystem::create_directory(h.path("FOLDER.TXT"));
  ASSERT_EQ(::mkfifo(h.path("PIPE.TXT").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", h.path("ZERO.TXT"));
  for (const char* name : {"C:\\MISSING.TXT", "C:\\FOLDER.TXT", "C:\\PIPE.TXT", "C:\\ZERO.TXT"}) {
    SCOPED_TRACE(name);
    make_address_file({{"Kept", "", "", ""}});
    const std::string before = read_file(dbf());
    answer({[&] { type("Y"); }, [&] { type_path(name); }, [&] { type("Y"); },
            [&] {
              expect_at(11, 29, " *****  ERROR!  ***** ");
              type(" ");
            }});
    ADIMPTXT(h.app);
    EXPECT_TRUE(all_steps_taken());
    EXPECT_EQ(read_file(dbf()), before);
  }
}

TEST_F(ExportImport, BinaryDataAndAVeryLongLineImportByTheRules) {
  std::mt19937 random(20261223);
  std::string binary(256 * 1024, '\0');
  for (char& c : binary) c = static_cast<char>(random() & 0xFF);
  binary.erase(std::remove(binary.begin(), binary.end(), '\x1A'), binary.end());
  const std::string long_line = std::string(3 * 1024 * 1024, 'x') + "\r\n";

  for (const std::string* bytes : std::vector<const std::string*>{&binary, &long_line}) {
    make_address_file({{"Existing", "Entry", "", "kept as it was"}});
    const std::vector<StoredRecord> before = stored(dbf());
    h.dir.write("IMPORT.DAT", *bytes);
    import_from("C:\\IMPORT.DAT");

    // What the rules give, worked out by the run-time's reader apart from the table.
    std::istringstream in(*bytes);
    rt::DelimitedReader reader(in, kWidths);
    std::vector<std::vector<std::string>> expected;
    for (std::vector<std::string> r; reader.next(r);) expected.push_back(r);
    EXPECT_EQ(records_after(1), expected);
    EXPECT_EQ(stored(dbf()).at(0).fields, before.at(0).fields);
    EXPECT_EQ(h.app.vars.NUM_RECS, 1 + expected.size());
  }
  EXPECT_EQ(records_after(1),
            std::vector<std::vector<std::string>>{record_of({std::string(22, 'x')})});
}

// A read that fails part way through the file, after its first 64 KiB, is no end of the file:
// the error report names the file and the reason instead of " IMPORTING COMPLETE ", and the
// count shown is that of the records the address file holds.
TEST_F(ExportImport, AReadErrorAfterTheFirst64KiBIsReportedNotTakenForTheEnd) {
  make_address_file({});
  std::string lines;
  int count = 0;
  while (lines.size() < 160 * 1024) lines += "Name" + std::to_string(10000 + count++) + ",Ann\r\n";
  h.dir.write("IMPORT.TXT", lines);
  const ReadsFailAfter fault(h.path("IMPORT.TXT"), 64 * 1024);
  answer({[&] { type("Y"); }, [&] { type_path("C:\\IMPORT.TXT"); }, [&] { type("Y"); },
          [&] {
            EXPECT_TRUE(shows("ERROR", 7, 7));
            EXPECT_TRUE(shows("Import from", 9, 9));
            EXPECT_TRUE(shows("C:\\IMPORT.TXT", 11, 11));
            // The system's reason, and the entries of the first 64 KiB kept and counted.
            EXPECT_TRUE(shows("Input/output error", 13, 13));
            EXPECT_TRUE(shows("4,369 entries were added", 13, 13));
            EXPECT_TRUE(shows("from line 4,370 of the file on were not", 14, 14));
            EXPECT_FALSE(shows("COMPLETE"));
            type(" ");
          }});
  ADIMPTXT(h.app);
  EXPECT_TRUE(all_steps_taken());
  const std::vector<StoredRecord> after = stored(dbf());
  ASSERT_EQ(after.size(), 64u * 1024 / 15);  // each line is 15 bytes
  EXPECT_EQ(after.back().last(), "Name" + std::to_string(10000 + 4368));
  EXPECT_EQ(h.app.vars.NUM_RECS, after.size());
}

// Files may grow no larger than `bytes` while it lives (EFBIG instead of SIGXFSZ), as on a
// full disk; the limit holds for every user, root too.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

TEST_F(ExportImport, AnImportThatCannotGrowTheAddressFileNamesItAndKeepsTheLinesAppended) {
  make_address_file({{"Existing", "Entry", "", "kept as it was"}});
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "\"Name" + std::to_string(100 + i) + "\",\"First\"\r\n";
  h.dir.write("IMPORT.TXT", lines);
  const std::uintmax_t size_before = std::filesystem::file_size(dbf());
  answer({[&] { type("Y"); }, [&] { type_path("C:\\IMPORT.TXT"); }, [&] { type("Y"); },
          [&] {
            EXPECT_TRUE(shows("ERROR", 7, 7));
            EXPECT_TRUE(shows("Import into", 9, 9));
            EXPECT_TRUE(shows("C:\\DATA\\PLOVAFIL.DBF", 11, 11));
            EXPECT_FALSE(shows("IMPORT.TXT", 4, 22));
            type(" ");
          }});
  {
    FileSizeLimit limit(size_before + 5 * 190);
    ADIMPTXT(h.app);
  }
  EXPECT_TRUE(all_steps_taken());
  const std::vector<StoredRecord> after = stored(dbf());
  ASSERT_GT(after.size(), 1u);
  ASSERT_LT(after.size(), 21u);
  EXPECT_EQ(after.at(0).last(), "Existing");
  for (std::size_t i = 1; i < after.size(); ++i) {
    EXPECT_EQ(after[i].last(), "Name" + std::to_string(99 + i));
  }
  EXPECT_EQ(h.app.vars.NUM_RECS, after.size());
}

TEST(FileDialogue, NamesAreCentredOnColumn40WithAHalfRaised) {
  EXPECT_EQ(centred_on_40(15), 32);
  EXPECT_EQ(centred_on_40(14), 33);
  EXPECT_EQ(centred_on_40(22), 29);
}

}  // namespace
}  // namespace plova::testing
