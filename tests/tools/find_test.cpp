// plova-find as a user runs it, in a directory as plova leaves it: the entries found by words of
// any field (in any case, accents left out, numbers with or without punctuation), one line each
// in name order, one book or all, as vCards; a deleted entry never; the address file read while
// another copy holds its lock and left as it was; a table of another program's layout.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "storage/table.h"
#include "tools/vcard_fixture.h"

namespace plova::testing {
namespace {

const Person kSmith = kEveryField;  // Smith, John Q., Springfield, (217) 555-0101, Friends
const Person kMuller = {.last = "Müller",
                        .first = "Anna",
                        .addr1 = "Hauptstraße 5",
                        .city = "Riverton",
                        .state = "WY",
                        .zip = "82501",
                        .acde = "307",
                        .phone = "5550142",
                        .note = "Plays the cello",
                        .book = "W"};
const Person kPena = {.last = "Peña",
                      .first = "Carmen",
                      .addr1 = "7 Oak Avenue",
                      .city = "Springfield",
                      .state = "IL",
                      .zip = "62701",
                      .acde = "217",
                      .phone = "5550177",
                      .note = "Cello teacher"};
const Person kJones = {.last = "Jones",
                       .first = "Anna",
                       .addr1 = "40 Elm Road",
                       .city = "Lakeside",
                       .state = "NY",
                       .book = "H"};
const Person kGhost = {.last = "Ghost", .first = "Anna", .city = "Springfield", .book = "F"};

class FindTest : public VcardCompanionTest {
 protected:
  FindTest() {
    add({kSmith, kMuller, kPena, kJones, kGhost});
    auto table = rt::Table::open(dbf());
    EXPECT_TRUE(table) << table.message();
    EXPECT_TRUE(table->go_to(5));
    EXPECT_TRUE(table->mark_deleted());
    EXPECT_TRUE(table->close());
  }

  // Runs plova-find in the directory with these arguments (each quoted for the shell).
  VcardRun find(const std::vector<std::string>& args) const {
    std::string command = "cd " + shell_quote(h.dir.str()) + " && " + PLOVA_FIND_BINARY;
    for (const std::string& arg : args) command += " " + shell_quote(arg);
    command += " 2>" + shell_quote(h.path("stderr.txt"));
    const CommandResult result = run_command(command);
    return {result.exit_code, result.output, read_file(h.path("stderr.txt"))};
  }

  // The last names on the lines plova-find printed, in their order.
  static std::vector<std::string> last_names(const std::string& out) {
    std::vector<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      names.push_back(line.substr(0, line.find(',')));
    return names;
  }
};

TEST_F(FindTest, FindsEveryEntryHoldingAllTheWordsInAnyField) {
  struct Case {
    const char* label;
    std::vector<std::string> words;
    std::vector<std::string> found;
  };
  const std::vector<std::string> none;
  const Case cases[] = {
      {"a first name", {"john"}, {"Smith"}},
      {"a first name two entries share", {"Anna"}, {"Jones", "Müller"}},
      {"a word of the street", {"main"}, {"Smith"}},
      {"a word of the second address line", {"apt"}, {"Smith"}},
      {"a city, in name order", {"SPRINGFIELD"}, {"Peña", "Smith"}},
      {"a state", {"wy"}, {"Müller"}},
      {"a ZIP code", {"62704"}, {"Smith"}},
      {"a ZIP code with its extension", {"62704-1234"}, {"Smith"}},
      {"a title", {"dr."}, {"Smith"}},
      {"the home number punctuated", {"555-0101"}, {"Smith"}},
      {"the home number plain", {"5550101"}, {"Smith"}},
      {"the home number with its area code", {"(217) 555-0101"}, {"Smith"}},
      {"the home number's digits", {"2175550101"}, {"Smith"}},
      {"the home number from abroad", {"+1 217 555 0101"}, {"Smith"}},
      {"part of the work number", {"555-02"}, {"Smith"}},
      {"the area code of two entries", {"(217)"}, {"Peña", "Smith"}},
      {"a word of the note", {"fair"}, {"Smith"}},
      {"a word in two notes", {"cello"}, {"Müller", "Peña"}},
      {"an accented name typed without accents", {"muller"}, {"Müller"}},
      {"an accented name typed in capitals", {"MÜLLER"}, {"Müller"}},
      {"a tilde left out", {"pena"}, {"Peña"}},
      {"a sharp s typed as ss", {"hauptstrasse"}, {"Müller"}},
      {"the name of a book", {"hobbies"}, {"Jones"}},
      {"two words together", {"anna", "cello"}, {"Müller"}},
      {"a phrase with its blank", {"oak avenue"}, {"Peña"}},
      {"two words of different entries", {"john", "cello"}, none},
      {"a deleted entry's name", {"ghost"}, none},
      {"a word nobody holds", {"zebra"}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const VcardRun run = find(c.words);
    EXPECT_EQ(run.exit_code, c.found.empty() ? 1 : 0) << run.err;
    EXPECT_EQ(last_names(run.out), c.found) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(FindTest, PrintsOneLineAnEntryWithItsColumnsLinedUp) {
  const VcardRun run = find({"springfield"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "Peña, Carmen    Springfield  (217) 555-0177\n"
            "Smith, John Q.  Springfield  (217) 555-0101  (312) 555-0202  Friends\n");
}

TEST_F(FindTest, BookLimitsTheSearchToOneBookOrToTheEntriesInNone) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"a book by its code", {"--book", "W", "anna"}, {"Müller"}},
      {"a code in small letters", {"--book=h", "anna"}, {"Jones"}},
      {"the entries in no book", {"--book", "!", "cello"}, {"Peña"}},
      {"a book that does not hold the word", {"--book", "F", "cello"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const VcardRun run = find(c.args);
    EXPECT_EQ(run.exit_code, c.found.empty() ? 1 : 0) << run.err;
    EXPECT_EQ(last_names(run.out), c.found) << run.out;
  }
}

TEST_F(FindTest, VcardPrintsTheCardsTheExportWrites) {
  // Before any export there is no UID store: the cards come without UIDs, and none is made.
  const VcardRun before = find({"--vcard", "--book", "W", "cello"});
  ASSERT_EQ(before.exit_code, 0) << before.err;
  EXPECT_NE(before.out.find("N:Müller;Anna;;;\r\n"), std::string::npos) << before.out;
  EXPECT_EQ(before.out.find("\r\nUID"), std::string::npos) << before.out;
  EXPECT_FALSE(std::filesystem::exists(h.path("DATA/PLOVAFIL.UID")));

  // Once an export gave the entries their UIDs, the same cards, UIDs and all.
  const VcardRun exported = vcard({"export", "--book", "W"});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  ASSERT_NE(exported.out.find("\r\nUID"), std::string::npos) << exported.out;
  const VcardRun found = find({"--vcard", "--book", "W", "cello"});
  ASSERT_EQ(found.exit_code, 0) << found.err;
  EXPECT_EQ(found.out, exported.out);
}

TEST_F(FindTest, ReadsTheFileAnotherCopyHoldsAndLeavesItAsItWas) {
  struct stat before {};
  ASSERT_EQ(::stat(dbf().c_str(), &before), 0);
  const std::string bytes = read_file(dbf());
  auto held = rt::Table::open(dbf(), ntx());  // as plova holds it while a function runs
  ASSERT_TRUE(held) << held.message();

  const VcardRun run = find({"smith"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(last_names(run.out), std::vector<std::string>{"Smith"});
  // A writer is kept out meanwhile.
  h.dir.write("one.vcf",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:New;One;;;\r\nFN:One New\r\nEND:VCARD\r\n");
  const VcardRun import = vcard({"import", "one.vcf"});
  EXPECT_EQ(import.exit_code, 1);
  EXPECT_NE(import.err.find("is in use by another program"), std::string::npos) << import.err;
  ASSERT_TRUE(held->close());

  struct stat after {};
  ASSERT_EQ(::stat(dbf().c_str(), &after), 0);
  EXPECT_EQ(read_file(dbf()), bytes);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(FindTest, ReadsATableOfAnotherLayoutByItsFieldNames) {
  // Another program's table: the fields in another order, a wider last name, a field of its own.
  std::vector<rt::FieldSpec> layout(address_fields().rbegin(), address_fields().rend());
  layout.insert(layout.begin() + 3, rt::FieldSpec{"EMAIL", 'C', 40, 0});
  for (rt::FieldSpec& f : layout) {
    if (f.name == "LASTNAME") f.length = 40;
  }
  std::filesystem::remove(ntx());
  ASSERT_TRUE(rt::Table::create(dbf(), layout));
  auto table = rt::Table::open(dbf());
  ASSERT_TRUE(table);
  ASSERT_TRUE(table->append({{"LASTNAME", "Featherstonehaugh-Cholmondeley"},
                             {"FIRSTNAME", "Ann"},
                             {"EMAIL", "ann@example.org"},
                             {"CITY", "Lakeside"},
                             {"ACDE", "415"},
                             {"PHONE", "5550123"}}));
  ASSERT_TRUE(table->close());

  const VcardRun run = find({"cholmondeley", "415-555-0123"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Featherstonehaugh-Cholmondeley, Ann  Lakeside  (415) 555-0123\n");
  EXPECT_EQ(find({"example"}).exit_code, 1);  // a field of its own is none of the entry's
}

TEST_F(FindTest, FindsTheAccentsOfATableStoredInWindows1252) {
  ASSERT_TRUE(rt::Table::create(dbf(), address_fields()));
  corrupt(dbf(), 29, std::string(1, '\x03'));  // the language driver of Windows-1252
  add({{.last = "Lefèvre", .first = "Hélène", .city = "Besançon"}});
  ASSERT_NE(read_file(dbf()).find("Lef\xE8vre"), std::string::npos);  // stored as 1252 writes it

  const VcardRun run = find({"lefevre", "besancon"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Lefèvre, Hélène  Besançon\n");
}

TEST_F(FindTest, FindsInALargeFileWhatItFindsInASmallOne) {
  // Large enough to be searched on helper threads, in batches: every 997th entry holds the word,
  // the entries filed in the reverse of name order.
  constexpr uint32_t kEntries = 120000;
  auto table = rt::Table::open(dbf());
  ASSERT_TRUE(table);
  uint32_t made = 0;
  auto appended = table->append_records([&](std::string& record) {
    if (made == kEntries) return false;
    const uint32_t n = kEntries - made++;
    table->put_field(record, 0, "Name" + std::to_string(1000000 + n));
    table->put_field(record, 14, n % 997 == 0 ? "Knows the Ostrogoth" : "Friend");
    return true;
  });
  ASSERT_TRUE(appended) << appended.message();
  ASSERT_TRUE(table->close());

  const VcardRun run = find({"ostrogoth"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> expected;
  for (uint32_t n = 997; n <= kEntries; n += 997)
    expected.push_back("Name" + std::to_string(1000000 + n));
  EXPECT_EQ(last_names(run.out), expected);
}

TEST_F(FindTest, RefusesWrongArgumentsAndSaysWhatIsMissing) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"--book"}, {"--book", "Work", "anna"}, {"--colour", "anna"}, {" "}, {"--vcard"}}) {
    const VcardRun run = find(args);
    EXPECT_EQ(run.exit_code, 2) << ::testing::PrintToString(args);
    EXPECT_NE(run.err.find("usage: plova-find"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // A word that begins with "-" after --.
  EXPECT_EQ(find({"--", "-x"}).exit_code, 1);

  std::filesystem::remove(h.path("PLOVAFIL.MEM"));
  const VcardRun run = find({"anna"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("no settings file PLOVAFIL.MEM"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace plova::testing
