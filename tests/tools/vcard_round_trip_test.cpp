// Entries exported as vCards and imported into an empty address file come back byte for byte,
// as dbfread reads both tables, in vCard 4.0 and 3.0 alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "tools/vcard_fixture.h"

namespace plova::testing {
namespace {

// Sends named sets of people through export and import and compares the raw table before and
// after. A case fills the address file once with add(); then, for each version, the table is read,
// exported, replaced by an empty one and filled from the cards. The 3.0 pass therefore starts from
// the records the 4.0 pass imported. The expected bytes come from the table itself, so a case does
// not depend on how the converter stores a letter that code page 437 lacks, such as Á.
struct RoundTripCase {
  std::string name;
  std::vector<Person> people;
  // GoogleTest finds this when it prints a parameter, so a failure shows the case name instead of
  // a dump of the object.
  friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }
};

// Several cases hold values an importer could put in the wrong field: c/o Jones must return to
// addr2 though addr1 is empty, 6789 to zip2 without a zip, and 5557777 to phone without an area
// code. PunctuationInValues uses the semicolon, comma and backslash, which vCard syntax itself
// uses. The book letters match the initials of the fixture's five book names.
const std::vector<RoundTripCase> kCases = {
    {"EveryField", {kEveryField}},
    {"AccentedNames",
     {{.last = "Müller-Lüdenscheidt",
       .first = "Jürgen",
       .init = "Ö",
       .title = "Hr.",
       .addr1 = "Königstraße 5",
       .city = "Zürich",
       .zip = "80331",
       .note = "Straße, ½ ñ é à ç",
       .book = "W"},
      {.last = "Peña", .first = "Ángel", .addr1 = "Calle Mayor 1", .city = "Córdoba"},
      {.last = "Ångström", .first = "Åsa", .city = "Malmö", .note = "αßΓπ £ ¥", .book = "H"}}},
    {"EmptyFields",
     {{.last = "Lonely"},
      {.last = "Namesonly", .first = "Ann", .init = "B"},
      {.last = "Noteonly", .note = "just a note"}}},
    {"BothTelephones",
     {{.last = "Both",
       .first = "Bea",
       .acde = "617",
       .phone = "5551234",
       .wacde = "508",
       .wphone = "5556789"},
      {.last = "Homeonly", .first = "Hal", .acde = "212", .phone = "5550000"},
      {.last = "Local", .first = "Lou", .phone = "5557777", .wphone = "8881234"},
      {.last = "Workonly", .first = "Wes", .wacde = "415", .wphone = "5559999"}}},
    {"EachBookAndNoBook",
     {{.last = "Adams", .first = "Ann", .book = "F"},
      {.last = "Baker", .first = "Bob", .book = "W"},
      {.last = "Clark", .first = "Cy", .book = "H"},
      {.last = "Davis", .first = "Di", .book = "C"},
      {.last = "Evans", .first = "Ed", .book = "N"},
      {.last = "Fox", .first = "Flo"}}},
    {"PartsOfTheAddress",
     {{.last = "Secondline", .addr2 = "c/o Jones", .city = "Boston", .state = "MA"},
      {.last = "Extension", .addr1 = "1 Elm St", .zip2 = "6789"},
      {.last = "Stateonly", .state = "VT"}}},
    {"PunctuationInValues",
     {{.last = "O'Brien, Jr.",
       .first = "Mary; Ann",
       .title = "Mrs.",
       .addr1 = "1\\2 Way, Suite 5; rear",
       .addr2 = "Bldg: A",
       .city = "St. Paul",
       .state = "MN",
       .zip = "55101",
       .note = "a;b,c\\d:e \"quoted\""}}},
    {"FullWidthValues",
     {{.last = "Abcdefghijklmnopqrstuv",
       .first = "Abcdefghijklmn",
       .init = "Z",
       .title = "Abcdef",
       .addr1 = "123456789012345678901234567890",
       .addr2 = "Second line at full width 30!",
       .city = "Abcdefghijklmnopqrstuvw",
       .state = "NY",
       .zip = "10001",
       .zip2 = "0001",
       .acde = "999",
       .phone = "9999999",
       .wacde = "888",
       .wphone = "8888888",
       .note = "A note that fills all 31 chars.",
       .book = "C"}}},
};

class VcardRoundTripTest : public VcardCompanionTest,
                           public ::testing::WithParamInterface<RoundTripCase> {};

// Sorting leaves the order of records in the table out of the comparison but keeps repeated lines,
// so a record stored twice still shows.
std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST_P(VcardRoundTripTest, ImportedRecordsEqualTheExportedOnes) {
  add(GetParam().people);
  for (const char* version : {"4.0", "3.0"}) {
    SCOPED_TRACE(std::string("vCard ") + version);
    const std::string before = dbfread_raw(dbf());
    // A failed ASSERT inside add() only returns from add(), so this count is what stops the test
    // when records are missing. It also keeps two reads that fail alike from passing as equal.
    ASSERT_EQ(sorted_lines(before).size(), GetParam().people.size()) << before;
    const VcardRun exported = vcard({"export", "--version", version, "cards.vcf"});
    ASSERT_EQ(exported.exit_code, 0) << exported.err;
    // Has to come between export and import: with the old records still in place, the comparison
    // could succeed although the import added nothing.
    start_afresh();
    const VcardRun imported = vcard({"import", "cards.vcf"});
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    EXPECT_EQ(sorted_lines(dbfread_raw(dbf())), sorted_lines(before))
        << read_file(h.path("cards.vcf")) << imported.out;
    // Only the first line of the output is compared. One person gives "1 card read: 1 added, 0
    // duplicates skipped." and three give "3 cards read: 3 added, 0 duplicates skipped."
    EXPECT_EQ(imported.out.substr(0, imported.out.find('\n')),
              std::to_string(GetParam().people.size()) +
                  (GetParam().people.size() == 1 ? " card" : " cards") + " read: " +
                  std::to_string(GetParam().people.size()) + " added, 0 duplicates skipped.");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, VcardRoundTripTest, ::testing::ValuesIn(kCases), NameFromLabel());

}  // namespace
}  // namespace plova::testing
