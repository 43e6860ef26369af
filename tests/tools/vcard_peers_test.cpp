// vCards against programs we did not write: Python's vobject parses every card we export, in
// 4.0 and 3.0, with the names, address and numbers of the entries; the cards that khard and
// abook export import with their names, addresses and numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tools/vcard_fixture.h"

namespace plova::testing {
namespace {

std::string source_dir() {
  const char* dir = std::getenv("PLOVA_SOURCE_DIR");
  return dir != nullptr ? dir : PLOVA_SOURCE_DIR;
}

class VcardPeersTest : public VcardCompanionTest,
                       public ::testing::WithParamInterface<std::string> {
 protected:
  // What vobject reads from a file of cards, one line per property (see the script).
  std::string vobject(const std::string& file) const {
    const CommandResult result =
        run_command("/usr/bin/python3 " +
                    shell_quote(source_dir() + "/tests/tools/peers/read_with_vobject.py") + " " +
                    shell_quote(h.path(file)) + " 2>&1");
    return result.exit_code == 0 ? result.output : "vobject failed: " + result.output;
  }
};

TEST_P(VcardPeersTest, VobjectReadsEveryExportedCard) {
  add({kEveryField,
       {.last = "Müller-Lüdenscheidt",
        .first = "Jürgen",
        .addr1 = "Königstraße 5",
        .city = "Zürich",
        .zip = "80331",
        .note = "Rechnung, bitte; danke",
        .book = "W"},
       {.last = "Acme Widgets", .wacde = "800", .wphone = "5550199"}});
  const VcardRun exported = vcard({"export", "--version", GetParam(), "cards.vcf"});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  const std::string v = GetParam();
  EXPECT_EQ(vobject("cards.vcf"), "VERSION|" + v +
                                      "\n"
                                      "FN|Acme Widgets\n"
                                      "N|Acme Widgets|||\n"
                                      "TEL|work|(800) 555-0199\n"
                                      "END\n"
                                      "VERSION|" +
                                      v +
                                      "\n"
                                      "FN|Jürgen Müller-Lüdenscheidt\n"
                                      "N|Müller-Lüdenscheidt|Jürgen||\n"
                                      "ADR|home|Königstraße 5|Zürich||80331\n"
                                      "NOTE|Rechnung, bitte; danke\n"
                                      "CATEGORIES|Work\n"
                                      "END\n"
                                      "VERSION|" +
                                      v +
                                      "\n"
                                      "FN|Dr. John Q. Smith\n"
                                      "N|Smith|John|Q|Dr.\n"
                                      "ADR|home|12 Main Street" +
                                      (v == "4.0" ? "\\nApt 4" : "") +
                                      "|Springfield|IL|62704-1234\n"
                                      "TEL|home|(217) 555-0101\n"
                                      "TEL|work|(312) 555-0202\n"
                                      "NOTE|Met at the fair\n"
                                      "CATEGORIES|Friends\n"
                                      "END\n");
}

// khard keeps one card per file in its address book folder; its YAML form fills them.
TEST_P(VcardPeersTest, KhardCardsImportWithTheirNamesAddressesAndNumbers) {
  const std::string book = h.path("khard/book");
  std::filesystem::create_directories(book);
  h.dir.write("khard/khard.conf", "[addressbooks]\n[[book]]\npath = " + book +
                                      "\n[general]\ndefault_action = list\neditor = /bin/false\n"
                                      "merge_editor = /bin/false\n[vcard]\npreferred_version = " +
                                      GetParam() + "\n");
  h.dir.write("person.yaml",
              "Prefix     : Dr.\n"
              "First name : Jürgen\n"
              "Additional : Quincy\n"
              "Last name  : Müller-Lüdenscheidt\n"
              "Organisation : Acme\n"
              "Phone :\n"
              "    home : (217) 555-0101\n"
              "    work : +1 217 555 0202\n"
              "    cell : 555 0303\n"
              "Address :\n"
              "    home :\n"
              "        Street   : |\n"
              "            12 Main Street\n"
              "            Apt 4\n"
              "        Code     : 62704-1234\n"
              "        City     : Springfield\n"
              "        Region   : IL\n"
              "        Country  : USA\n"
              "Categories : Friends\n"
              "Note : Met at the fair, 1999\n");
  h.dir.write("company.yaml",
              "Formatted name : Acme Widgets\n"
              "Organisation : Acme Widgets Inc.\n"
              "Phone :\n"
              "    work : 800-555-0199\n");
  for (const char* yaml : {"person.yaml", "company.yaml"}) {
    const CommandResult made =
        run_command("khard -c " + shell_quote(h.path("khard/khard.conf")) + " new -a book -i " +
                    shell_quote(h.path(yaml)) + " 2>&1");
    ASSERT_EQ(made.exit_code, 0) << made.output;
  }
  const CommandResult joined = run_command("cat " + shell_quote(book) + "/*.vcf > " +
                                           shell_quote(h.path("khard.vcf")) + " 2>&1");
  ASSERT_EQ(joined.exit_code, 0) << joined.output;

  const VcardRun imported = vcard({"import", "khard.vcf"});
  ASSERT_EQ(imported.exit_code, 0) << imported.err << read_file(h.path("khard.vcf"));
  EXPECT_EQ(records(), (std::vector<std::string>{
                           "Acme Widgets Inc.||||||||||||800|5550199||",
                           "Müller-Lüdenscheidt|Jürgen|Q|Dr.|12 Main Street|Apt 4|Springfield|IL|"
                           "62704|1234|217|5550101|217|5550202|Mobile 555 0303|F",
                       }))
      << read_file(h.path("khard.vcf"));
}

INSTANTIATE_TEST_SUITE_P(Versions, VcardPeersTest, ::testing::Values("4.0", "3.0"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param == "4.0" ? std::string("Version40")
                                                      : std::string("Version30");
                         });

// abook writes cards without a VERSION line, the address untyped with its second line as the
// extended address, and the types as bare 2.1 parameters.
TEST_F(VcardCompanionTest, AbookCardsImportWithTheirNamesAddressesAndNumbers) {
  h.dir.write("addressbook",
              "# abook addressbook file\n\n[format]\nprogram=abook\nversion=0.6.1\n\n"
              "[0]\nname=Jane Doe\nemail=jane@example.com\naddress=12 Main Street\n"
              "address2=Apt 4\ncity=Springfield\nstate=IL\nzip=62704-1234\ncountry=USA\n"
              "phone=(217) 555-0101\nworkphone=217-555-0202\nmobile=555-0303\n"
              "notes=Met at the fair\n\n"
              "[1]\nname=Zoë Ängel\nphone=+1 800 555 0199\n");
  const CommandResult converted =
      run_command("cd " + shell_quote(h.dir.str()) +
                  " && abook --convert --informat abook --infile addressbook --outformat vcard "
                  "--outfile abook.vcf 2>&1");
  ASSERT_EQ(converted.exit_code, 0) << converted.output;

  const VcardRun imported = vcard({"import", "abook.vcf"});
  ASSERT_EQ(imported.exit_code, 0) << imported.err << read_file(h.path("abook.vcf"));
  EXPECT_EQ(records(), (std::vector<std::string>{
                           "Doe|Jane|||12 Main Street|Apt 4|Springfield|IL|62704|1234|217|"
                           "5550101|217|5550202|Mobile 555-0303|",
                           "Ängel|Zoë|||||||||800|5550199||||",
                       }))
      << read_file(h.path("abook.vcf"));
}

}  // namespace
}  // namespace plova::testing
