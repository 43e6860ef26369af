// Cards into address records and records into cards: which property fills which field, what a
// card without a family name is filed under, which numbers are telephone numbers and which go
// into the note, how categories find a book, and what is named as left out.
#include "fileutil/vcard_mapping.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/address_file.h"

namespace plova {
namespace {

struct CardCase {
  const char* label;
  std::string lines;                          // the card's content lines, after VERSION:4.0
  std::map<std::string, std::string> fields;  // the fields not left blank, trimmed
  std::vector<std::string> left_out;
};

SharedState books() {
  SharedState vars;
  vars.PER_BOOK1 = "Friends";
  vars.PER_BOOK3 = "Work";
  return vars;
}

CardRecord read_card(const std::string& bytes) {
  auto cards = rt::parse_vcards(bytes);
  EXPECT_TRUE(cards) << cards.message();
  auto to_cp437 = rt::Cp437Converter::open(rt::TextEncoding::kUtf8);
  EXPECT_TRUE(to_cp437);
  if (!cards || !to_cp437) return {};
  return record_of_card(books(), cards->front(), *to_cp437);
}

std::map<std::string, std::string> filled(const RecordFields& fields) {
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string value = fields[i];
    EXPECT_EQ(value.size(), address_fields()[i].length) << address_fields()[i].name;
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (!value.empty()) out[address_fields()[i].name] = value;
  }
  return out;
}

TEST(RecordOfCard, FillsTheFieldsTheMappingNamesAndListsTheRest) {
  const CardCase cases[] = {
      {"company card files under its ORG",
       "FN:Acme\r\nN:;;;;\r\nORG:Acme Widgets Inc.;Sales\r\n",
       {{"LASTNAME", "Acme Widgets Inc."}},
       {"ORG unit Sales"}},
      {"card with only FN files under it", "FN:Cher\r\n", {{"LASTNAME", "Cher"}}, {}},
      {"family name wins over ORG",
       "N:Doe;Jane;;;\r\nORG:Acme\r\n",
       {{"LASTNAME", "Doe"}, {"FIRSTNAME", "Jane"}},
       {"ORG Acme"}},
      {"name lists: first initial and prefix kept, the rest named",
       "N:van Gogh,Bentega;Vincent,Willem;quincy,Adams;Dr.,Prof.;Jr.\r\n",
       {{"LASTNAME", "van Gogh Bentega"},
        {"FIRSTNAME", "Vincent Willem"},
        {"MIDINIT", "q"},
        {"TITLE", "Dr."}},
       {"N additional name Adams", "N honorific prefix Prof.", "N honorific suffix Jr."}},
      {"numbers with punctuation and a country code",
       "N:A;;;;\r\nTEL;TYPE=home:+1 (617) 555-1234\r\nTEL;TYPE=work;VALUE=uri:tel:555.9876\r\n",
       {{"LASTNAME", "A"}, {"ACDE", "617"}, {"PHONE", "5551234"}, {"WPHONE", "5559876"}},
       {}},
      {"a number with letters goes into the note, after the card's note",
       "N:A;;;;\r\nNOTE:Call\\, maybe\r\nTEL;TYPE=work:tel:800-FLOWERS\r\n",
       {{"LASTNAME", "A"}, {"NOTE", "Call, maybe; Work 800-FLOWERS"}},
       {}},
      {"a foreign number goes into the note",
       "N:A;;;;\r\nTEL;TYPE=home:+44 20 7946 0958\r\n",
       {{"LASTNAME", "A"}, {"NOTE", "Home +44 20 7946 0958"}},
       {}},
      {"fax, cell and a second home number are left out",
       "N:A;;;;\r\nTEL;TYPE=home,fax:111-1111\r\nTEL;TYPE=cell:222-2222\r\n"
       "TEL;TYPE=home:333-3333\r\nTEL;TYPE=home:444-4444\r\n",
       {{"LASTNAME", "A"}, {"PHONE", "3333333"}},
       {"TEL (home, fax) 111-1111", "TEL (cell) 222-2222", "TEL (home) 444-4444"}},
      {"the home address is taken, a work address left out",
       "N:A;;;;\r\nADR;TYPE=work:;;1 Corp Way;Boston;MA;02110;\r\n"
       "ADR;TYPE=home:PO Box 7;;12 Main St\\nApt 4\\nRear;Salem;MA;01970-1234;USA\r\n",
       {{"LASTNAME", "A"},
        {"ADDR1", "12 Main St"},
        {"ADDR2", "Apt 4"},
        {"CITY", "Salem"},
        {"STATE", "MA"},
        {"ZIP", "01970"},
        {"ZIP2", "1234"}},
       {"ADR street line Rear", "ADR post office box PO Box 7", "ADR country USA",
        "ADR (work) 1 Corp Way, Boston, MA, 02110"}},
      {"an untyped address, its extended address as the second line",
       "N:A;;;;\r\nADR:;Suite 5;1 Elm St;Troy;NY;12180;\r\n",
       {{"LASTNAME", "A"},
        {"ADDR1", "1 Elm St"},
        {"ADDR2", "Suite 5"},
        {"CITY", "Troy"},
        {"STATE", "NY"},
        {"ZIP", "12180"}},
       {}},
      {"categories find a book by name in any letter case",
       "N:A;;;;\r\nCATEGORIES:Chess,work,Friends\r\nUID:123\r\nEMAIL:a@example.com\r\n",
       {{"LASTNAME", "A"}, {"BOOK", "W"}},
       {"CATEGORIES Chess (no book of that name)", "CATEGORIES Friends (the entry goes into Work)",
        "UID 123", "EMAIL a@example.com"}},
      {"pictures are named, not shown",
       "N:A;;;;\r\nPHOTO:data:image/png;base64,iVBORw0KGgo=\r\n",
       {{"LASTNAME", "A"}},
       {"PHOTO (binary data)"}},
  };
  for (const CardCase& c : cases) {
    const CardRecord record =
        read_card("BEGIN:VCARD\r\nVERSION:4.0\r\n" + c.lines + "END:VCARD\r\n");
    EXPECT_TRUE(record.named) << c.label;
    EXPECT_EQ(filled(record.fields), c.fields) << c.label;
    EXPECT_EQ(record.left_out, c.left_out) << c.label;
  }
}

TEST(RecordOfCard, ACardWithNothingToFileItUnderIsNotNamed) {
  const CardRecord record =
      read_card("BEGIN:VCARD\r\nVERSION:3.0\r\nN:;Jane;;;\r\nFN: \r\nEND:VCARD\r\n");
  EXPECT_FALSE(record.named);
  EXPECT_EQ(record.name, "Jane");
}

TEST(CardOfRecord, WritesTheNameAddressNumbersNoteAndBook) {
  const RecordFields fields = {
      "Smith", "John", "Q",   "Dr.",     "12 Main St", "Apt 4",   "Springfield",        "IL",
      "62704", "1234", "217", "5550101", "",           "5550202", "Note\x81, 1\\2; ok", "W"};
  EXPECT_EQ(card_of_record(books(), fields, VcardVersion::k30),
            "BEGIN:VCARD\r\n"
            "VERSION:3.0\r\n"
            "FN:Dr. John Q. Smith\r\n"
            "N:Smith;John;Q;Dr.;\r\n"
            "ADR;TYPE=home:;;12 Main St\\nApt 4;Springfield;IL;62704-1234;\r\n"
            "TEL;TYPE=home:(217) 555-0101\r\n"
            "TEL;TYPE=work:555-0202\r\n"
            "NOTE:Noteü\\, 1\\\\2\\; ok\r\n"
            "CATEGORIES:Work\r\n"
            "END:VCARD\r\n");
  // A code that no book name begins with (a book renamed since) names no category.
  RecordFields stale = fields;
  stale[15] = "X";
  EXPECT_EQ(card_of_record(books(), stale, VcardVersion::k40).find("CATEGORIES"),
            std::string::npos);
}

}  // namespace
}  // namespace plova
