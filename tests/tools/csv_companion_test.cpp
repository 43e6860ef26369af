// plova-csv run as a user runs it: the export read by Python's csv module with every letter
// right and imported back into an empty address file byte for byte; the import's summary, its
// dry run and its --map; an import cut short by a file size limit; wrong arguments.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/dbf_peer.h"
#include "tools/vcard_fixture.h"

namespace plova::testing {
namespace {

class CsvCompanion : public VcardCompanionTest {
 protected:
  VcardRun csv(const std::vector<std::string>& args, const std::string& before = "") const {
    std::string command = "cd " + shell_quote(h.dir.str()) + " && " + before + PLOVA_CSV_BINARY;
    for (const std::string& arg : args) command += " " + shell_quote(arg);
    command += " 2>" + shell_quote(h.path("stderr.txt"));
    const CommandResult result = run_command(command);
    return {result.exit_code, result.output, read_file(h.path("stderr.txt"))};
  }
};

const std::vector<Person> kPeople = {
    {.last = "Lefèvre",
     .first = "Hélène",
     .addr1 = "12 rue de la Paix",
     .city = "Paris",
     .zip = "75002",
     .note = "Says \"bonjour\", often",
     .book = "F"},
    {.last = "Müller",
     .first = "Jürgen",
     .init = "K",
     .title = "Dr.",
     .acde = "221",
     .phone = "5550101",
     .book = "W"},
    kEveryField,
    {.last = "  Blanks  ", .first = "Lead", .note = "ends, in a comma,"},
};

TEST_F(CsvCompanion, TheExportReadsInPythonsCsvAndImportsBackByteForByte) {
  // In name order already, so that the file as stored and as exported agree.
  add({kPeople[3], kPeople[0], kPeople[1], kPeople[2]});
  const std::string before = dbfread_raw(dbf());
  const VcardRun exported = csv({"export", "OUT.CSV"});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  const CommandResult read =
      run_command("/usr/bin/python3 -c " +
                  shell_quote("import csv, sys\n"
                              "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                              "    for row in csv.reader(f): print('|'.join(row))\n") +
                  " " + shell_quote(h.path("OUT.CSV")) + " 2>&1");
  EXPECT_EQ(read.output,
            "LASTNAME|FIRSTNAME|MIDINIT|TITLE|ADDR1|ADDR2|CITY|STATE|ZIP|ZIP2|ACDE|PHONE|WACDE|"
            "WPHONE|NOTE|BOOK\n"
            "  Blanks|Lead|||||||||||||ends, in a comma,|\n"
            "Lefèvre|Hélène|||12 rue de la Paix||Paris||75002||||||Says \"bonjour\", often|F\n"
            "Müller|Jürgen|K|Dr.|||||||221|5550101||||W\n"
            "Smith|John|Q|Dr.|12 Main Street|Apt 4|Springfield|IL|62704|1234|217|5550101|312|"
            "5550202|Met at the fair|F\n");
  EXPECT_EQ(csv({"export"}).out, read_file(h.path("OUT.CSV"))) << "standard output";
  const std::string book = csv({"export", "--book", "w"}).out;
  EXPECT_EQ(book.substr(book.find("\r\n") + 2), "Müller,Jürgen,K,Dr.,,,,,,,221,5550101,,,,W\r\n");

  start_afresh();
  const VcardRun imported = csv({"import", "OUT.CSV"});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_NE(imported.out.find("4 entries read: 4 added, 0 duplicates skipped."), std::string::npos)
      << imported.out;
  EXPECT_EQ(dbfread_raw(dbf()), before);
}

// Exported to CSV and imported back into an empty address file, the entries keep the vCard UIDs
// they had: PLOVAFIL.UID stays beside the address file and knows them by their contents.
TEST_F(CsvCompanion, ARoundTripKeepsEachEntrysVcardUid) {
  add({kPeople[0], kPeople[1], kPeople[2]});
  const VcardRun cards = vcard({"export"});
  ASSERT_EQ(cards.exit_code, 0) << cards.err;
  ASSERT_EQ(cards_of(cards.out).uid.size(), 3u);
  ASSERT_EQ(csv({"export", "OUT.CSV"}).exit_code, 0);
  start_afresh();
  const VcardRun imported = csv({"import", "OUT.CSV"});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  const VcardRun again = vcard({"export"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out, cards.out);
}

TEST_F(CsvCompanion, TheSummaryTellsDuplicatesCutValuesLostLettersAndColumnsLeftOut) {
  add({{.last = "Smith", .first = "John", .book = "F"}});
  h.dir.write("IN.CSV",
              "Name,E-mail,Phone,Notes,Group\n"
              "\"Smith, John\",j@example.com,,,Friends\n"  // on file already
              "Jane Doe,jane@example.com,(217) 555-0101,Price 5 €,\n"
              "Jane Doe,jane2@example.com,,,\n"  // twice in the file
              "Bartholomew Featherstonehaughington-Smythe,,,,\n"
              ",,,only a note,\n");
  const VcardRun run = csv({"import", "IN.CSV"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "Read as UTF-8, values separated by commas; the heading of column names.\n"
            "5 entries read: 2 added, 2 duplicates skipped, 1 without a name.\n"
            "Skipped as duplicates (the same name in the same book):\n"
            "  line 2: Smith, John is already in the book Friends\n"
            "  line 4: Doe, Jane is already among the entries in no book\n"
            "Not added (nothing to file them under):\n"
            "  line 6\n"
            "Cut to their field's width:\n"
            "  line 5: LASTNAME \"Featherstonehaughington-Smythe\" cut to 22 characters\n"
            "Characters the address file cannot hold, replaced:\n"
            "  line 3: Notes \"Price 5 EUR\"\n"
            "Columns left out (no field holds them):\n"
            "  E-mail\n");
  EXPECT_EQ(records(), (std::vector<std::string>{"Doe|Jane|||||||||217|5550101|||Price 5 EUR|",
                                                 "Featherstonehaughingto|Bartholomew||||||||||||||",
                                                 "Smith|John||||||||||||||F"}));
}

TEST_F(CsvCompanion, ADryRunTellsTheMappingAndTheFirstEntriesAndWritesNothing) {
  h.dir.write("IN.CSV", "Who;Tel;Shoe size\nSmith, John Q.;217-555-0101;9\n");
  const std::string before = read_file(dbf());
  const VcardRun run = csv({"import", "--dry-run", "--map", "Who=NAME,Tel=HOME", "IN.CSV"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "A dry run: nothing is written.\n"
            "Read as code page 437, values separated by semicolons; the heading of column "
            "names.\n"
            "Columns:\n"
            "  Who -> LASTNAME, FIRSTNAME, MIDINIT (the name, split)\n"
            "  Tel -> ACDE and PHONE\n"
            "  Shoe size -> left out\n"
            "First entries:\n"
            "  line 2: LASTNAME=Smith FIRSTNAME=John MIDINIT=Q ACDE=217 PHONE=5550101\n"
            "1 entry read: 1 would be added, 0 duplicates skipped.\n"
            "Columns left out (no field holds them):\n"
            "  Shoe size\n");
  EXPECT_EQ(read_file(dbf()), before);
}

TEST_F(CsvCompanion, AnImportCutShortByAFileSizeLimitKeepsWhatWentInAndSaysWhereTheRestBegin) {
  std::string lines = "LASTNAME,FIRSTNAME\n";
  for (int i = 0; i < 50000; ++i) lines += "Name" + std::to_string(100000 + i) + ",Ann\n";
  h.dir.write("BIG.CSV", lines);
  // The shell (dash) counts the limit in blocks of 512 bytes.
  const VcardRun run = csv({"import", "BIG.CSV"}, "ulimit -f 2048 && ");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
  const std::size_t kept = (2048 * 512 - 545 - 1) / 190;
  EXPECT_NE(run.out.find("50,000 entries read: " + std::to_string(kept / 1000) + "," +
                         std::to_string(kept % 1000) + " added"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("The entries from line " + std::to_string((kept + 2) / 1000) + "," +
                         std::to_string((kept + 2) % 1000) + " of the file on were not added."),
            std::string::npos)
      << run.out;
  std::string output;
  EXPECT_EQ(dbfread_record_count(dbf(), &output), static_cast<long>(kept)) << output;
  const std::string bytes = read_file(dbf());
  EXPECT_EQ(static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8 |
                static_cast<unsigned char>(bytes[6]) << 16,
            static_cast<int>(kept));
}

TEST_F(CsvCompanion, WrongArgumentsAreRefusedWithTheUsage) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"copy"},
                                               {"import"},
                                               {"export", "--book", "12"},
                                               {"import", "--map", "Who=NOWHERE", "X.CSV"},
                                               {"export", "A.CSV", "B.CSV"}}) {
    const VcardRun run = csv(args);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_NE(run.err.find("usage: plova-csv export"), std::string::npos) << run.err;
  }
  const VcardRun missing = csv({"import", "NONE.CSV"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace plova::testing
