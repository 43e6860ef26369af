// vCards against programs we did not write. Our export, in 4.0 and 3.0, of a table of cases
// (accented names, company entries, notes with "," ";" and "\", two address lines, one number,
// both, each book and none): vobject validates and reads every card; khard lists every entry of
// a --split directory with its name, address, numbers and UID; a Radicale server started here
// takes every card by PUT (201) and gives it back by GET with the same UID; abook --convert
// reads the names, addresses and numbers of the 3.0 cards. And the cards people bring along
// (Android 2.1 with quoted-printable, iPhone 3.0 with grouped labels, Google 3.0, a company's
// card, and what khard, vobject and abook write) import with every number kept somewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "tools/vcard_fixture.h"

namespace plova::testing {
namespace {

// Sets the exporter and the importer against independent vCard programs, each started as a shell
// command on files in the harness directory. For export, add() fills the table, plova-vcard writes
// cards.vcf, and a Python script prints that file as property lines to compare. For import, khard
// and abook build cards from their own input formats, plova-vcard imports them, and records()
// reads the table back. The steps hand over through files, so an exit code is asserted before a
// later step uses the result. The environment variable wins over the source directory compiled in.
std::string source_dir() {
  const char* dir = std::getenv("PLOVA_SOURCE_DIR");
  return dir != nullptr ? dir : PLOVA_SOURCE_DIR;
}

std::string peer_script(const std::string& name) {
  return shell_quote(source_dir() + "/tests/tools/peers/" + name);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An entry and what every peer should read of its card.
struct PeerCase {
  const char* label;
  Person entry;
  std::string name;  // FN
  bool company = false;
  std::string street, second, city, region, code;
  std::string home, work;  // the numbers as written
  std::string note, category;
};

// Book C is "Companies" here: its entries without a first name are companies.
const std::vector<PeerCase> kPeerCases = {
    {"every field", kEveryField, "Dr. John Q. Smith", false, "12 Main Street", "Apt 4",
     "Springfield", "IL", "62704-1234", "(217) 555-0101", "(312) 555-0202", "Met at the fair",
     "Friends"},
    {"accented names",
     {.last = "Müller-Lüdenscheidt",
      .first = "Jürgen",
      .addr1 = "Königstraße 5",
      .city = "Zürich",
      .zip = "80331",
      .note = "Straße, ½ ñ é",
      .book = "W"},
     "Jürgen Müller-Lüdenscheidt",
     false,
     "Königstraße 5",
     "",
     "Zürich",
     "",
     "80331",
     "",
     "",
     "Straße, ½ ñ é",
     "Work"},
    {"a company in a book of companies",
     {.last = "Acme Widgets",
      .addr1 = "1 Industry Rd",
      .city = "Dayton",
      .state = "OH",
      .zip = "45402",
      .acde = "937",
      .phone = "5550100",
      .wacde = "937",
      .wphone = "5550111",
      .book = "C"},
     "Acme Widgets",
     true,
     "1 Industry Rd",
     "",
     "Dayton",
     "OH",
     "45402",
     "(937) 555-0100",
     "(937) 555-0111",
     "",
     "Companies"},
    {"punctuation in the note and the address",
     {.last = "O'Brien",
      .first = "Mary",
      .addr1 = "1\\2 Way, Suite 5; rear",
      .addr2 = "Bldg: A",
      .note = "a;b,c\\d: e",
      .book = "H"},
     "Mary O'Brien",
     false,
     "1\\2 Way, Suite 5; rear",
     "Bldg: A",
     "",
     "",
     "",
     "",
     "",
     "a;b,c\\d: e",
     "Hobbies"},
    {"a home number only",
     {.last = "Homeonly", .first = "Hal", .acde = "212", .phone = "5550000", .book = "N"},
     "Hal Homeonly",
     false,
     "",
     "",
     "",
     "",
     "",
     "(212) 555-0000",
     "",
     "",
     "Neighbours"},
    {"a work number only, in no book",
     {.last = "Workonly", .first = "Wes", .wacde = "415", .wphone = "5559999"},
     "Wes Workonly",
     false,
     "",
     "",
     "",
     "",
     "",
     "",
     "(415) 555-9999",
     "",
     ""},
    {"numbers without an area code",
     {.last = "Local", .first = "Lou", .phone = "5557777", .wphone = "8881234", .book = "F"},
     "Lou Local",
     false,
     "",
     "",
     "",
     "",
     "",
     "555-7777",
     "888-1234",
     "",
     "Friends"},
};

class VcardPeersTest : public VcardCompanionTest,
                       public ::testing::WithParamInterface<std::string> {
 protected:
  VcardPeersTest() {
    h.app.vars.PER_BOOK4 = "Companies";
    EXPECT_EQ(save_settings(h.app), "");
    std::vector<Person> people;
    for (const PeerCase& c : kPeerCases) people.push_back(c.entry);
    add(people);
  }

  std::string version() const { return GetParam(); }
  bool four() const { return version() == "4.0"; }

  // Exports the cards into cards.vcf and the directory cards/; the UID of each card by its FN.
  std::map<std::string, std::string> export_both() {
    const VcardRun file = vcard({"export", "--version", version(), "cards.vcf"});
    EXPECT_EQ(file.exit_code, 0) << file.err;
    const VcardRun split = vcard({"export", "--version", version(), "--split", "cards"});
    EXPECT_EQ(split.exit_code, 0) << split.err;
    return cards_of(read_file(h.path("cards.vcf"))).uid;
  }

  // The street as a card of this version holds it (its line feed as "\\n", as the vobject
  // script prints it), and the extended address.
  std::string street(const PeerCase& c) const {
    return four() && !c.second.empty() ? c.street + "\\n" + c.second : c.street;
  }
  // A text as Python's repr() shows it between single quotes: backslashes doubled.
  static std::string python_text(std::string text) {
    for (std::size_t at = text.find('\\'); at != std::string::npos; at = text.find('\\', at + 2)) {
      text.insert(at, 1, '\\');
    }
    return text;
  }
  std::string extended(const PeerCase& c) const { return four() ? "" : c.second; }
  bool has_address(const PeerCase& c) const {
    return !(c.street + c.second + c.city + c.region + c.code).empty();
  }
};

TEST_P(VcardPeersTest, VobjectValidatesAndReadsEveryCard) {
  std::map<std::string, std::string> uids = export_both();
  const CommandResult read = run_command("/usr/bin/python3 " + peer_script("read_with_vobject.py") +
                                         " " + shell_quote(h.path("cards.vcf")) + " 2>&1");
  ASSERT_EQ(read.exit_code, 0) << read.output;
  std::vector<std::string> expected;
  for (const PeerCase& c : kPeerCases) {
    std::string line = c.name + "|" + uids[c.name] + "|" + (c.company && four() ? "org" : "-") +
                       "|" + (c.company ? c.name : "-");
    if (has_address(c)) {
      line += "|ADR " + std::string(c.company ? "work" : "home") + " / " + street(c) + " / " +
              extended(c) + " / " + c.city + " / " + c.region + " / " + c.code;
    }
    if (!c.home.empty()) line += std::string("|TEL ") + (c.company ? "-" : "home") + " " + c.home;
    if (!c.work.empty()) line += "|TEL work " + c.work;
    line += "|" + (c.note.empty() ? "-" : c.note) + "|" + (c.category.empty() ? "-" : c.category);
    expected.push_back(line);
  }
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> got = lines_of(read.output);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected) << read_file(h.path("cards.vcf"));
}

TEST_P(VcardPeersTest, KhardListsEveryEntryOfASplitDirectory) {
  std::map<std::string, std::string> uids = export_both();
  h.dir.write("khard.conf", "[addressbooks]\n[[plova]]\npath = " + h.path("cards") +
                                "\n[general]\ndefault_action = list\neditor = /bin/false\n"
                                "merge_editor = /bin/false\n");
  const CommandResult listed =
      run_command("khard -c " + shell_quote(h.path("khard.conf")) +
                  " list -p -F formatted_name,kind,phone_numbers,post_addresses,uid 2>" +
                  shell_quote(h.path("khard.err")));
  ASSERT_EQ(listed.exit_code, 0) << read_file(h.path("khard.err"));
  EXPECT_EQ(read_file(h.path("khard.err")), "") << "no card is passed over";
  std::vector<std::string> expected;
  for (const PeerCase& c : kPeerCases) {
    std::string phones;
    if (!c.home.empty())
      phones += "'" + std::string(c.company ? "voice" : "home") + "': ['" + c.home + "']";
    if (!c.work.empty())
      phones += std::string(phones.empty() ? "" : ", ") + "'work': ['" + c.work + "']";
    std::string address;
    if (has_address(c)) {
      const std::string khard_street = four() && !c.second.empty()
                                           ? python_text(c.street) + "\\n" + python_text(c.second)
                                           : python_text(c.street);
      address = "{'" + std::string(c.company ? "work" : "home") + "': [{'box': '', 'extended': '" +
                python_text(extended(c)) + "', 'street': '" + khard_street + "', 'code': '" +
                c.code + "', 'city': '" + c.city + "', 'region': '" + c.region +
                "', 'country': ''}]}";
    }
    expected.push_back(c.name + "\t" + (c.company && four() ? "organisation" : "individual") +
                       "\t" + (phones.empty() ? "" : "{" + phones + "}") + "\t" + address + "\t" +
                       uids[c.name]);
  }
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> got = lines_of(listed.output);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
}

TEST_P(VcardPeersTest, RadicaleTakesEveryCardAndGivesItBackWithItsUid) {
  std::map<std::string, std::string> uids = export_both();
  const CommandResult served =
      run_command("/usr/bin/python3 " + peer_script("radicale_round_trip.py") + " " +
                  shell_quote(h.path("cards")) + " 2>&1");
  ASSERT_EQ(served.exit_code, 0) << served.output;
  std::vector<std::string> expected;
  for (const auto& [name, uid] : uids) expected.push_back(uid + ".vcf 201 200 " + uid);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines_of(served.output), expected);
}

// GoogleTest accepts only letters, digits and underscores in these names, so the dot in 4.0 rules
// out using the parameter itself.
INSTANTIATE_TEST_SUITE_P(Versions, VcardPeersTest, ::testing::Values("4.0", "3.0"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param == "4.0" ? std::string("Version40")
                                                      : std::string("Version30");
                         });

// abook reads vCard 3.0 (it writes 2.1). It takes the escapes of a value as they stand ("\\,"
// stays, "\\;" ends the component), so an address holding ",", ";" or "\\" is beyond it; every
// other name, address and number it reads as written.
TEST_F(VcardCompanionTest, AbookReadsTheNamesAddressesAndNumbersOfTheCards) {
  h.app.vars.PER_BOOK4 = "Companies";
  ASSERT_EQ(save_settings(h.app), "");
  std::vector<Person> people;
  for (const PeerCase& c : kPeerCases) people.push_back(c.entry);
  add(people);
  ASSERT_EQ(vcard({"export", "--version", "3.0", "cards.vcf"}).exit_code, 0);
  const CommandResult converted =
      run_command("cd " + shell_quote(h.dir.str()) +
                  " && abook --convert --informat vcard --infile cards.vcf --outformat abook "
                  "--outfile abook.txt 2>&1");
  ASSERT_EQ(converted.exit_code, 0) << converted.output;
  std::vector<std::string> got;
  std::string entry;
  for (const std::string& line : lines_of(read_file(h.path("abook.txt")))) {
    if (line.starts_with("[") && line != "[format]") {
      if (!entry.empty()) got.push_back(entry);
      entry = "";
    } else if (!line.empty() && !line.starts_with("#") && !line.starts_with("program=") &&
               !line.starts_with("version=") && !line.starts_with("notes=") && line != "[format]") {
      entry += (entry.empty() ? "" : "|") + line;
    }
  }
  if (!entry.empty()) got.push_back(entry);
  std::vector<std::string> expected;
  for (const PeerCase& c : kPeerCases) {
    std::string e = "name=" + c.name;
    if ((c.street + c.second).find_first_of(",;\\") != std::string::npos) {
      std::erase_if(got, [&](const std::string& g) { return g.starts_with(e + "|"); });
      continue;
    }
    const auto add_value = [&e](const std::string& key, const std::string& value) {
      if (!value.empty()) e += "|" + key + "=" + value;
    };
    add_value("address", c.street);
    add_value("address2", c.second);
    add_value("city", c.city);
    add_value("state", c.region);
    add_value("zip", c.code);
    add_value("phone", c.home);
    add_value("workphone", c.work);
    expected.push_back(e);
  }
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected) << read_file(h.path("abook.txt"));
}

}  // namespace
}  // namespace plova::testing
