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

struct RoundTripCase {
  std::string name;
  std::vector<Person> people;
  friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<RoundTripCase> kCases = {
    {"EveryField",
     {{"Smith", "John", "Q", "Dr.", "12 Main Street", "Apt 4", "Springfield", "IL", "62704", "1234",
       "217", "5550101", "312", "5550202", "Met at the fair", "F"}}},
    {"AccentedNames",
     {{"Müller-Lüdenscheidt", "Jürgen", "Ö", "Hr.", "Königstraße 5", "", "Zürich", "", "80331", "",
       "", "", "", "", "Straße, ½ ñ é à ç", "W"},
      {"Peña", "Ángel", "", "", "Calle Mayor 1", "", "Córdoba", "", "", "", "", "", "", "", "", ""},
      {"Ångström", "Åsa", "", "", "", "", "Malmö", "", "", "", "", "", "", "", "αßΓπ £ ¥", "H"}}},
    {"EmptyFields",
     {{"Lonely", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
      {"Namesonly", "Ann", "B", "", "", "", "", "", "", "", "", "", "", "", "", ""},
      {"Noteonly", "", "", "", "", "", "", "", "", "", "", "", "", "", "just a note", ""}}},
    {"BothTelephones",
     {{"Both", "Bea", "", "", "", "", "", "", "", "", "617", "5551234", "508", "5556789", "", ""},
      {"Homeonly", "Hal", "", "", "", "", "", "", "", "", "212", "5550000", "", "", "", ""},
      {"Local", "Lou", "", "", "", "", "", "", "", "", "", "5557777", "", "8881234", "", ""},
      {"Workonly", "Wes", "", "", "", "", "", "", "", "", "", "", "415", "5559999", "", ""}}},
    {"EachBookAndNoBook",
     {{"Adams", "Ann", "", "", "", "", "", "", "", "", "", "", "", "", "", "F"},
      {"Baker", "Bob", "", "", "", "", "", "", "", "", "", "", "", "", "", "W"},
      {"Clark", "Cy", "", "", "", "", "", "", "", "", "", "", "", "", "", "H"},
      {"Davis", "Di", "", "", "", "", "", "", "", "", "", "", "", "", "", "C"},
      {"Evans", "Ed", "", "", "", "", "", "", "", "", "", "", "", "", "", "N"},
      {"Fox", "Flo", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}}},
    {"PartsOfTheAddress",
     {{"Secondline", "", "", "", "", "c/o Jones", "Boston", "MA", "", "", "", "", "", "", "", ""},
      {"Extension", "", "", "", "1 Elm St", "", "", "", "", "6789", "", "", "", "", "", ""},
      {"Stateonly", "", "", "", "", "", "", "VT", "", "", "", "", "", "", "", ""}}},
    {"PunctuationInValues",
     {{"O'Brien, Jr.", "Mary; Ann", "", "Mrs.", "1\\2 Way, Suite 5; rear", "Bldg: A", "St. Paul",
       "MN", "55101", "", "", "", "", "", "a;b,c\\d:e \"quoted\"", ""}}},
    {"FullWidthValues",
     {{"Abcdefghijklmnopqrstuv", "Abcdefghijklmn", "Z", "Abcdef", "123456789012345678901234567890",
       "Second line at full width 30!", "Abcdefghijklmnopqrstuvw", "NY", "10001", "0001", "999",
       "9999999", "888", "8888888", "A note that fills all 31 chars.", "C"}}},
};

class VcardRoundTripTest : public VcardCompanionTest,
                           public ::testing::WithParamInterface<RoundTripCase> {};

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
    ASSERT_EQ(sorted_lines(before).size(), GetParam().people.size()) << before;
    const VcardRun exported = vcard({"export", "--version", version, "cards.vcf"});
    ASSERT_EQ(exported.exit_code, 0) << exported.err;
    start_afresh();
    const VcardRun imported = vcard({"import", "cards.vcf"});
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    EXPECT_EQ(sorted_lines(dbfread_raw(dbf())), sorted_lines(before))
        << read_file(h.path("cards.vcf")) << imported.out;
    EXPECT_EQ(imported.out.substr(0, imported.out.find('\n')),
              std::to_string(GetParam().people.size()) +
                  (GetParam().people.size() == 1 ? " card" : " cards") + " read: " +
                  std::to_string(GetParam().people.size()) + " added, 0 duplicates skipped.");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, VcardRoundTripTest, ::testing::ValuesIn(kCases), NameFromLabel());

}  // namespace
}  // namespace plova::testing
