// The import of what people export today (tests/fileutil/fixtures/formats, written as each
// program writes its export): every entry lands with its name, address and numbers in the right
// fields, read back by dbfread, and the completion screen says how many entries went in and
// which format was recognised; a first line of heading words that matches no format whole is
// still a heading.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "fileutil/export_import.h"
#include "fileutil/fileutil_fixture.h"
#include "fileutil/text_import.h"
#include "support/case_names.h"

namespace plova::testing {
namespace {

struct FormatCase {
  const char* name;
  const char* file;
  const char* told;               // row 15 of the completion screen, trimmed
  std::vector<std::string> rows;  // as dbfread reads them: "L|" and the sixteen values
  friend void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }
};

// The three people of the fixtures, as far as a format holds them.
const std::string kMueller =
    "L|Müller|Jürgen|K|Dr.|Hauptstraße 5|Hinterhaus|Köln||50667||221|5550101|221|5550199|"
    "Tel, abends|W";
const std::string kLefevre =
    "L|Lefèvre|Hélène|||12 rue de la Paix||Paris||75002||217|5550102|||Côté cour|";
const std::string kSmith =
    "L|Smith|John|Q||1 Main St|Apt 2|Springfield|IL|62701|1234|217|5550103|312|5550000||F";

std::string without_book(std::string row) { return row.substr(0, row.rfind('|') + 1); }

const FormatCase kCases[] = {
    {"Google Contacts",
     "GOOGLE.CSV",
     "3 ENTRIES ADDED; HEADINGS: GOOGLE CONTACTS; 13 COLUMNS LEFT OUT",
     {kMueller, kLefevre, kSmith}},
    {"Google Contacts older form",
     "GOOGLEOLD.CSV",
     "3 ENTRIES ADDED; HEADINGS: GOOGLE CONTACTS (OLDER); 32 COLUMNS LEFT OUT",
     {kMueller, kLefevre, kSmith}},
    {"Outlook in Windows 1252",
     "OUTLOOK.CSV",
     "3 ENTRIES ADDED; HEADINGS: OUTLOOK; 50 COLUMNS LEFT OUT",
     {"L|Müller|Jürgen|K|Dr.|Hauptstraße 5|Hinterhaus|Köln||50667||221|5550101|221|5550199|"
      "Tel, abends not before six|W",
      "L|Lefèvre|Hélène|||12 rue de la Paix||Paris||75002||217|5550102|||"
      "Côté cour not before six|",
      kSmith}},
    {"Outlook com in UTF 8",
     "OUTLOOK8.CSV",
     "3 ENTRIES ADDED; HEADINGS: OUTLOOK; 29 COLUMNS LEFT OUT",
     {without_book(kMueller), kLefevre, without_book(kSmith)}},
    {"Evolution",
     "EVOLUTION.CSV",
     "3 ENTRIES ADDED; HEADINGS: EVOLUTION; 16 COLUMNS LEFT OUT",
     {without_book(kMueller), kLefevre, without_book(kSmith)}},
    {"abook csv",
     "ABOOK.CSV",
     "3 ENTRIES ADDED; ABOOK CSV",
     {"L|Müller|Jürgen|||||||||221|5550101|||Tel, abends|",
      "L|Lefèvre|Hélène|||||||||217|5550102|||Côté cour|", "L|Smith|John|||||||||217|5550103||||"}},
    {"abook allcsv",
     "ABOOKALL.CSV",
     "3 ENTRIES ADDED; HEADINGS: ABOOK; 5 COLUMNS LEFT OUT",
     {"L|Müller|Jürgen|||Hauptstraße 5|Hinterhaus|Köln||50667||221|5550101|221|5550199|"
      "Tel, abends|",
      kLefevre,
      "L|Smith|John|||1 Main St|Apt 2|Springfield|IL|62701|1234|217|5550103|312|5550000||"}},
    {"LibreOffice in UTF 8",
     "LIBRE8.CSV",
     "3 ENTRIES ADDED; HEADINGS: COLUMN NAMES",
     {"L|Müller|Jürgen|K||Hauptstraße 5||Köln||50667||221|5550101|221|5550199|Tel, abends|W",
      kLefevre, "L|Smith|John|Q||1 Main St||Springfield|IL|62701|1234|217|5550103|312|5550000||F"}},
    {"LibreOffice in Windows 1252",
     "LIBRE1252.CSV",
     "3 ENTRIES ADDED; HEADINGS: COLUMN NAMES",
     {"L|Müller|Jürgen|K||Hauptstraße 5||Köln||50667||221|5550101|221|5550199|Tel, abends|W",
      kLefevre, "L|Smith|John|Q||1 Main St||Springfield|IL|62701|1234|217|5550103|312|5550000||F"}},
    {"Excel US UTF 8 with its mark and CR LF",
     "EXCELUS.CSV",
     "3 ENTRIES ADDED; HEADINGS: COLUMN NAMES",
     {"L|Müller|Jürgen|||Hauptstraße 5|Hinterhaus|Köln||50667||221|5550101|221|5550199|"
      "Tel, abends|W",
      kLefevre,
      "L|Smith|John|||1 Main St|Apt 2|Springfield|IL|62701|1234|217|5550103|312|5550000||F"}},
    {"German Excel with semicolons",
     "EXCELDE.CSV",
     "3 ENTRIES ADDED; HEADINGS: COLUMN NAMES",
     {"L|Müller|Jürgen|||Hauptstraße 5||Köln||50667||221|5550101|||Tel, abends|", kLefevre,
      "L|Smith|John|||1 Main St||Springfield||62701|1234|217|5550103||||"}},
    {"Excel Unicode text with tabs",
     "EXCELTXT.TXT",
     "3 ENTRIES ADDED; HEADINGS: COLUMN NAMES",
     {"L|Müller|Jürgen|||Hauptstraße 5||Köln||50667||221|5550101||||",
      "L|Lefèvre|Hélène|||12 rue de la Paix||Paris||75002||217|5550102||||",
      "L|Smith|John|||1 Main St||Springfield|IL|62701|1234|217|5550103||||"}},
    {"our field names in another order",
     "ORDER.CSV",
     "3 ENTRIES ADDED; HEADINGS: OUR FIELD NAMES",
     {"L|Müller|Jürgen|||||Köln||50667||221|5550101|||Tel, abends|W",
      "L|Lefèvre|Hélène|||||Paris||75002||||||Côté cour|",
      "L|Smith|John|||||Springfield||62701||217|5550103||||F"}},
};

class ImportFormats : public FileUtilTest, public ::testing::WithParamInterface<FormatCase> {
 protected:
  ImportFormats() {
    h.app.vars.PER_BOOK1 = "FAMILY";
    h.app.vars.PER_BOOK2 = "WORK";
  }
};

TEST_P(ImportFormats, EveryEntryLandsInTheRightFields) {
  const FormatCase& c = GetParam();
  make_address_file({});
  const char* source = std::getenv("PLOVA_SOURCE_DIR");
  const std::string fixture = std::string(source ? source : PLOVA_SOURCE_DIR) +
                              "/tests/fileutil/fixtures/formats/" + c.file;
  std::filesystem::copy_file(fixture, h.path("IMPORT.CSV"));
  answer({[&] { type("Y"); }, [&] { type_path("C:\\IMPORT.CSV"); }, [&] { type("Y"); },
          [&] {
            expect_at(11, 30, " IMPORTING COMPLETE ");
            expect_at(14, 30, " INDEXING  COMPLETE ");
            const std::string told = row(15);
            const std::size_t from = told.find_first_not_of(' ');
            EXPECT_EQ(StoredRecord::trimmed(from == std::string::npos ? "" : told.substr(from)),
                      c.told);
            type(" ");
          }});
  ADIMPTXT(h.app);
  ASSERT_TRUE(all_steps_taken()) << h.terminal.dump();
  EXPECT_EQ(dbfread(dbf()), c.rows);
  EXPECT_EQ(h.app.vars.NUM_RECS, c.rows.size());
}

INSTANTIATE_TEST_SUITE_P(Exports, ImportFormats, ::testing::ValuesIn(kCases), NameFromLabel());

struct HeadingCase {
  const char* label;
  std::vector<std::string> first;
  bool heading;
  std::vector<std::string> left_out;
};

std::vector<rt::DelimitedValue> values_of(const std::vector<std::string>& texts) {
  std::vector<rt::DelimitedValue> values;
  for (const std::string& t : texts) values.push_back({t});
  return values;
}

TEST(ImportHeading, AFirstLineOfMostlyHeadingWordsIsAHeading) {
  const HeadingCase cases[] = {
      {"mostly heading words of the known formats, no format whole",
       {"Name", "E-mail", "Phone", "Company", "Address", "Shoe size"},
       true,
       {"E-mail", "Shoe size"}},
      {"our field names in any letter case", {"firstName", " LastName"}, true, {}},
      {"field names with type and width",
       {"LASTNAME,C,22", "EMAIL,C,40", "BIRTH,D"},
       true,
       {"EMAIL,C,40", "BIRTH,D"}},
      {"names of people", {"Smith", "John", "Q"}, false, {}},
      {"half heading words is not mostly", {"Phone", "John"}, false, {}},
      {"a field name among other words", {"LASTNAME", "John"}, false, {}},
  };
  for (const HeadingCase& c : cases) {
    const ImportLayout layout = layout_of_first_line(values_of(c.first), {});
    EXPECT_EQ(layout.heading, c.heading) << c.label;
    EXPECT_EQ(layout.left_out(), c.left_out) << c.label;
  }
  // A --map choice makes the line a heading and decides its column.
  const ImportLayout chosen =
      layout_of_first_line(values_of({"Smith", "Who"}), {{"who", "NAME"}, {"SMITH", "-"}});
  ASSERT_TRUE(chosen.heading);
  EXPECT_EQ(chosen.columns.at(1).use, ColumnUse::kFullName);
  EXPECT_EQ(chosen.left_out(), std::vector<std::string>{"Smith"});
}

struct NameCase {
  const char* heading;
  std::string value;
  std::string last, first, initial, title;
};

TEST(ImportHeading, ACombinedNameIsSplitAndANumberFillsItsAreaCode) {
  const NameCase names[] = {
      {"Name", "Smith, John Q.", "Smith", "John", "Q", ""},
      {"Name", "John Q. Smith", "Smith", "John", "Q", ""},
      {"Name", "Mary Ann Smith", "Smith", "Mary Ann", "", ""},
      {"Name", "Dr. Jane Doe", "Doe", "Jane", "", "Dr."},
      {"Name", "Cher", "Cher", "", "", ""},
  };
  SharedState vars;
  for (const NameCase& n : names) {
    std::istringstream in(std::string(n.heading) + ",Phone,Work phone\n\"" + n.value +
                          "\",(217) 555-0101,217-555-0199\n");
    TextImport import(in, rt::TextEncoding::kCp437, vars);
    ImportedEntry entry;
    ASSERT_TRUE(import.next(entry)) << n.value;
    EXPECT_EQ(StoredRecord::trimmed(entry.fields[0]), n.last) << n.value;
    EXPECT_EQ(StoredRecord::trimmed(entry.fields[1]), n.first) << n.value;
    EXPECT_EQ(StoredRecord::trimmed(entry.fields[2]), n.initial) << n.value;
    EXPECT_EQ(StoredRecord::trimmed(entry.fields[3]), n.title) << n.value;
    EXPECT_EQ(entry.fields[10] + entry.fields[11], "2175550101") << n.value;
    EXPECT_EQ(entry.fields[12] + entry.fields[13], "2175550199") << n.value;
    EXPECT_EQ(entry.line, 2u);
  }
}

}  // namespace
}  // namespace plova::testing
