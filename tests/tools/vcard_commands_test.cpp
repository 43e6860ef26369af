// plova-vcard's two commands as a user meets them: the summary of an import (duplicates by the
// entry form's rule, values cut or short of characters, what was left out), the refusal of
// files that are no vCards with the address file left as it was, and the export of one book.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/card_ids.h"
#include "support/case_names.h"
#include "support/small_drive.h"
#include "tools/vcard_fixture.h"

namespace plova::testing {
namespace {

TEST_F(VcardCompanionTest, SummaryNamesDuplicatesCutValuesLostCharactersAndWhatWasLeftOut) {
  add({{.last = "Doe", .first = "Jane", .book = "F"}});
  h.dir.write("cards.vcf",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\n"
              "CATEGORIES:Friends\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:DOE;jane;;;\r\nFN:Jane Doe again\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Łukasiewicz-Wojciechowski;Jan;;;\r\n"
              "FN:Jan Łukasiewicz-Wojciechowski\r\n"
              "ADR;TYPE=home:;;1234 Extraordinarily Long Avenue Name;Łódź;;30-001;Poland\r\n"
              "TEL;TYPE=home:+48 12 345 67 89 ext. 12345\r\nEMAIL:jan@example.pl\r\n"
              "CATEGORIES:Hobbies,Chess\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\r\nTEL;TYPE=cell:555-0100\r\nEND:VCARD\r\n");
  const VcardRun run = vcard({"import", "cards.vcf"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "5 cards read: 2 added, 2 duplicates skipped, 1 without a name.\n"
            "Skipped as duplicates (the same name in the same book):\n"
            "  card 1 (Jane Doe): Doe, Jane is already in the book Friends\n"
            "  card 3 (Jane Doe again): DOE, jane is already among the entries in no book\n"
            "Not added (no family name, ORG or FN to file them under):\n"
            "  card 5 (a card without a name)\n"
            "Cut to their field's width:\n"
            "  card 4 (Jan Łukasiewicz-Wojciechowski):\n"
            "    LASTNAME \"Lukasiewicz-Wojciechowski\" cut to 22 characters: "
            "\"Lukasiewicz-Wojciechow\"\n"
            "    ADDR1 \"1234 Extraordinarily Long Avenue Name\" cut to 30 characters: "
            "\"1234 Extraordinarily Long Aven\"\n"
            "Characters code page 437 lacks, replaced:\n"
            "  card 4 (Jan Łukasiewicz-Wojciechowski):\n"
            "    LASTNAME \"Łukasiewicz-Wojciechowski\" stored as \"Lukasiewicz-Wojciechow\"\n"
            "    CITY \"Łódź\" stored as \"Lódz\"\n"
            "Left out (no field holds them):\n"
            "  card 4 (Jan Łukasiewicz-Wojciechowski):\n"
            "    ADR country Poland\n"
            "    Home +48 12 345 67 89 ext. 12345 (no room left in the note)\n"
            "    CATEGORIES Chess (the entry goes into Hobbies)\n"
            "    EMAIL jan@example.pl\n");
  EXPECT_EQ(records(), (std::vector<std::string>{
                           "Doe|Jane||||||||||||||",
                           "Doe|Jane||||||||||||||F",
                           "Lukasiewicz-Wojciechow|Jan|||1234 Extraordinarily Long Aven||Lódz||30|"
                           "001||||||H",
                       }));
}

struct BadInput {
  std::string name;
  std::string bytes;  // written to cards.vcf; empty with `size` for a file of that many NULs
  std::size_t size = 0;
  std::string message;  // what plova-vcard says on standard error
  friend void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }
};

const std::vector<BadInput> kBadInputs = {
    {"NotAVcard", "Last,First\r\nSmith,John\r\n", 0,
     "plova-vcard: cards.vcf: line 1: not a vCard file: it does not begin with BEGIN:VCARD\n"},
    {"TruncatedCard", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\nTEL;TY", 0,
     "plova-vcard: cards.vcf: line 1: the card begun here has no END:VCARD line: the file is cut "
     "short\n"},
    {"BinaryData", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), 0,
     "plova-vcard: cards.vcf: line 2: binary data (a byte 0x1A), not vCard text\n"},
    {"BadLineAmongGoodCards",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\nEND:VCARD\r\n"
     "BEGIN:VCARD\r\nVERSION:3.0\r\nthis line is no property\r\nEND:VCARD\r\n",
     0, "plova-vcard: cards.vcf: line 8: no vCard content line (it has no colon)\n"},
    {"EmptyFile", "", 0, "plova-vcard: cards.vcf: the file holds no vCard\n"},
    {"HundredMegabytes", "", 100u * 1000u * 1000u,
     "plova-vcard: cards.vcf is larger than the 64 MB a vCard file may be\n"},
};

class VcardBadInputTest : public VcardCompanionTest,
                          public ::testing::WithParamInterface<BadInput> {};

TEST_P(VcardBadInputTest, IsRefusedWithItsMessageAndTheAddressFileKeepsItsEntries) {
  add({{.last = "Keep", .first = "Me"}});
  const std::string table_before = read_file(dbf());
  const std::string index_before = read_file(ntx());
  h.dir.write("cards.vcf", GetParam().bytes);
  if (GetParam().size > 0) {
    ASSERT_EQ(::truncate(h.path("cards.vcf").c_str(), static_cast<off_t>(GetParam().size)), 0);
  }
  const VcardRun run = vcard({"import", "cards.vcf"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, GetParam().message);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file(dbf()), table_before);
  EXPECT_EQ(read_file(ntx()), index_before);
}

INSTANTIATE_TEST_SUITE_P(Inputs, VcardBadInputTest, ::testing::ValuesIn(kBadInputs),
                         NameFromLabel());

// The index lies on a full drive of its own: the entry that went into the address file before its
// index entry failed is counted among those added.
TEST_F(VcardCompanionTest, AnImportStoppedByAFullIndexDriveCountsEveryEntryItAdded) {
  SmallDrive drive(h.path("SMALL"), 64 * 1024);
  if (!drive.unavailable().empty()) GTEST_SKIP() << drive.unavailable();
  std::filesystem::copy_file(ntx(), h.path("SMALL/PLOVAFIL.NTX"));
  std::filesystem::remove(ntx());
  std::filesystem::create_symlink(h.path("SMALL/PLOVAFIL.NTX"), ntx());
  drive.fill();
  std::string cards;
  for (int i = 0; i < 2000; ++i) {
    cards +=
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Person" + std::to_string(i) + ";Ann;;;\r\nEND:VCARD\r\n";
  }
  h.dir.write("cards.vcf", cards);
  const VcardRun run = vcard({"import", "cards.vcf"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  const std::size_t stored = records().size();
  ASSERT_GT(stored, 0u);
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "2000 cards read: " + std::to_string(stored) + " added, 0 duplicates skipped.");
}

TEST_F(VcardCompanionTest, ExportOfOneBookOrOfTheEntriesInNoBookToStandardOutput) {
  add({{.last = "Zeta", .book = "W"},
       {.last = "Alpha", .book = "W"},
       {.last = "Beta", .book = "F"},
       {.last = "Gamma"}});
  const VcardRun work = vcard({"export", "--book", "w"});
  ASSERT_EQ(work.exit_code, 0) << work.err;
  const std::string head = "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//PLOVA//plova-vcard//EN\r\n";
  EXPECT_EQ(masked_ids(work.out),
            head +
                "UID;VALUE=text:<uuid>\r\nFN:Alpha\r\nN:Alpha;;;;\r\nCATEGORIES:Work\r\n"
                "END:VCARD\r\n" +
                head +
                "UID;VALUE=text:<uuid>\r\nFN:Zeta\r\nN:Zeta;;;;\r\nCATEGORIES:Work\r\n"
                "END:VCARD\r\n");
  const VcardRun none = vcard({"export", "--version=3.0", "--book=!"});
  ASSERT_EQ(none.exit_code, 0) << none.err;
  EXPECT_EQ(masked_ids(none.out),
            "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//PLOVA//plova-vcard//EN\r\nUID:<uuid>\r\n"
            "FN:Gamma\r\nN:Gamma;;;;\r\nEND:VCARD\r\n");
}

// A named pipe given as the file (to hand the cards to another program) gets the cards and stays
// a pipe. The pipe is held open here, so that the export neither waits for a reader nor for room.
TEST_F(VcardCompanionTest, ExportIntoANamedPipeWritesThroughIt) {
  add({{.last = "Piper", .first = "Pat"}});
  const std::string pipe = h.path("pipe.vcf");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int reader = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const VcardRun run = vcard({"export", "pipe.vcf"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::string got(4096, '\0');
  const ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_EQ(masked_ids(got),
            "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//PLOVA//plova-vcard//EN\r\n"
            "UID;VALUE=text:<uuid>\r\nFN:Pat Piper\r\nN:Piper;Pat;;;\r\nEND:VCARD\r\n");
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

TEST_F(VcardCompanionTest, LongLinesAreFoldedAt75OctetsWithoutSplittingACharacter) {
  add({{.last = "Ööööööööööööööööööööööö",
        .first = "Ääääääääääääää",
        .addr1 = "Üüüüüüüüüüüüüüüüüüüüüüüüüüüüüü"}});
  const VcardRun run = vcard({"export"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::size_t start = 0;
  for (std::size_t end = run.out.find("\r\n"); end != std::string::npos;
       start = end + 2, end = run.out.find("\r\n", start)) {
    const std::string line = run.out.substr(start, end - start);
    EXPECT_LE(line.size(), 75u) << line;
    EXPECT_NE(static_cast<unsigned char>(line.back()) & 0xC0, 0xC0) << line;
  }
  EXPECT_NE(run.out.find("\r\n "), std::string::npos) << run.out;
}

TEST_F(VcardCompanionTest, NeedsTheSettingsFileAndAnIndexedAddressFile) {
  std::filesystem::remove(ntx());
  VcardRun run = vcard({"export"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "plova-vcard: the index C:\\DATA\\PLOVAFIL.NTX is missing: rebuild it with Reindex N & "
            "A Database in plova's utility menu\n");
  std::filesystem::remove(h.path("PLOVAFIL.MEM"));
  run = vcard({"import", "cards.vcf"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "plova-vcard: there is no settings file PLOVAFIL.MEM here: run plova-vcard in the "
            "directory where plova keeps its settings\n");
  run = vcard({"import"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "plova-vcard: import needs a file");
}

}  // namespace
}  // namespace plova::testing
