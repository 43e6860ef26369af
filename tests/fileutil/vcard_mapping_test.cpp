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
  std::vector<std::string> in_note = {};  // numbers the note keeps whole
  bool company = false;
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
       {"ORG unit Sales"},
       {},
       true},
      {"a company's work address and main number fill the entry's",
       "FN:Acme\r\nORG:Acme Widgets\r\nADR;TYPE=work:;;1 Industry Rd;Dayton;OH;45402;\r\n"
       "TEL;TYPE=main:(937) 555-0100\r\nTEL;TYPE=work,voice:937-555-0111\r\nKIND:org\r\n",
       {{"LASTNAME", "Acme Widgets"},
        {"ADDR1", "1 Industry Rd"},
        {"CITY", "Dayton"},
        {"STATE", "OH"},
        {"ZIP", "45402"},
        {"ACDE", "937"},
        {"PHONE", "5550100"},
        {"WACDE", "937"},
        {"WPHONE", "5550111"}},
       {},
       {},
       true},
      {"KIND:org with the company's name in N is a company",
       "KIND:org\r\nN:Acme;;;;\r\nORG:Acme\r\n",
       {{"LASTNAME", "Acme"}},
       {},
       {},
       true},
      {"a company's contact person is a person",
       "N:Doe;Jane;;;\r\nORG:Acme\r\nX-ABShowAs:COMPANY\r\n",
       {{"LASTNAME", "Doe"}, {"FIRSTNAME", "Jane"}},
       {"ORG Acme"}},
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
       {},
       {"Work 800-FLOWERS"}},
      {"numbers from abroad are never split into an area code: the note keeps them whole",
       "N:A;;;;\r\nTEL;TYPE=home:+45 33 12 34 56\r\nTEL;TYPE=work:+354 555 1234\r\n",
       {{"LASTNAME", "A"}, {"NOTE", "Home +45 33 12 34 56"}},
       {"Work +354 555 1234 (no room left in the note)"},
       {"Home +45 33 12 34 56"}},
      {"an international prefix dials abroad too",
       "N:A;;;;\r\nTEL;TYPE=cell:0047 22 33 44 55\r\n",
       {{"LASTNAME", "A"}, {"NOTE", "Mobile 0047 22 33 44 55"}},
       {},
       {"Mobile 0047 22 33 44 55"}},
      {"mobile, untyped and main numbers fill the home fields while they are empty",
       "N:A;;;;\r\nTEL;TYPE=cell:+1 212 555 0101\r\nTEL:555-0102\r\nTEL;TYPE=work:555-0103\r\n",
       {{"LASTNAME", "A"},
        {"ACDE", "212"},
        {"PHONE", "5550101"},
        {"WPHONE", "5550103"},
        {"NOTE", "Phone 555-0102"}},
       {},
       {"Phone 555-0102"}},
      {"iPhone's grouped numbers are named by their label",
       "N:A;;;;\r\nitem1.TEL:+45 33 12 34 56\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\n"
       "item2.TEL:555 0199\r\nitem2.X-ABLabel:Boat\r\n",
       {{"LASTNAME", "A"}, {"PHONE", "5550199"}, {"NOTE", "Mobile +45 33 12 34 56"}},
       {},
       {"Mobile +45 33 12 34 56"}},
      {"the note takes the numbers first, each whole, then the card's note where it fits",
       "N:A;;;;\r\nNOTE:Met at the fair in 1999\r\nTEL;TYPE=fax:111-1111\r\n"
       "TEL;TYPE=cell:222-2222\r\nTEL;TYPE=home:333-3333\r\nTEL;TYPE=home:444-4444\r\n",
       {{"LASTNAME", "A"}, {"PHONE", "3333333"}, {"NOTE", "Fax 111-1111; Mobile 222-2222"}},
       {"Home 444-4444 (no room left in the note)",
        "NOTE Met at the fair in 1999 (no room left in the note)"},
       {"Fax 111-1111", "Mobile 222-2222"}},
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
      {"without a home address the first of another type is taken",
       "N:A;;;;\r\nADR;TYPE=work:;;1 Corp Way;Boston;MA;02110;\r\n"
       "ADR;TYPE=postal:;;PO Box 9;Boston;MA;02111;\r\n",
       {{"LASTNAME", "A"},
        {"ADDR1", "1 Corp Way"},
        {"CITY", "Boston"},
        {"STATE", "MA"},
        {"ZIP", "02110"}},
       {"ADR (postal) PO Box 9, Boston, MA, 02111"}},
      {"an untyped address, its extended address as the second line",
       "N:A;;;;\r\nADR:;Suite 5;1 Elm St;Troy;NY;12180;\r\n",
       {{"LASTNAME", "A"},
        {"ADDR1", "1 Elm St"},
        {"ADDR2", "Suite 5"},
        {"CITY", "Troy"},
        {"STATE", "NY"},
        {"ZIP", "12180"}},
       {}},
      {"categories find a book by name in any letter case; UID, REV and PRODID are no loss",
       "N:A;;;;\r\nCATEGORIES:Chess,work,Friends\r\nUID:123\r\nREV:2024-01-05T10:11:12Z\r\n"
       "PRODID:-//Example//EN\r\nEMAIL:a@example.com\r\n",
       {{"LASTNAME", "A"}, {"BOOK", "W"}},
       {"CATEGORIES Chess (no book of that name)", "CATEGORIES Friends (the entry goes into Work)",
        "EMAIL a@example.com"}},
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
    EXPECT_EQ(record.in_note, c.in_note) << c.label;
    EXPECT_EQ(record.company, c.company) << c.label;
  }
}

TEST(RecordOfCard, KeepsTheUidAndTheRevInTheStoresForm) {
  const struct {
    const char* rev;
    const char* stored;
  } revs[] = {{"20240105T101112Z", "20240105T101112Z"},
              {"2024-01-05T10:11:12Z", "20240105T101112Z"},
              {"2024-01-05T12:11:12+02:00", "20240105T101112Z"},
              {"2024-01-05T10:11:12.345Z", "20240105T101112Z"},
              {"2024-01-05", "20240105T000000Z"},
              {"yesterday", ""}};
  for (const auto& r : revs) {
    const CardRecord record = read_card(std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nN:A;;;;\r\n") +
                                        "UID:urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6\r\n"
                                        "REV:" +
                                        r.rev + "\r\nEND:VCARD\r\n");
    EXPECT_EQ(record.uid, "urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6") << r.rev;
    EXPECT_EQ(record.rev, r.stored) << r.rev;
  }
}

TEST(RecordOfCard, ANoteOfTheCardsAloneIsCutToTheField) {
  const CardRecord record = read_card(
      "BEGIN:VCARD\r\nVERSION:4.0\r\nN:A;;;;\r\nNOTE:A note much longer than the thirty-one "
      "characters\r\nEND:VCARD\r\n");
  EXPECT_EQ(filled(record.fields).at("NOTE"), "A note much longer than the thi");
  ASSERT_EQ(record.cut.size(), 1u);
  EXPECT_TRUE(record.left_out.empty());
}

TEST(RecordOfCard, ACardWithNothingToFileItUnderIsNotNamed) {
  const CardRecord record =
      read_card("BEGIN:VCARD\r\nVERSION:3.0\r\nN:;Jane;;;\r\nFN: \r\nEND:VCARD\r\n");
  EXPECT_FALSE(record.named);
  EXPECT_EQ(record.name, "Jane");
}

TEST(CardOfRecord, WritesTheNameAddressNumbersNoteBookUidAndRev) {
  const RecordFields fields = {
      "Smith", "John", "Q",   "Dr.",     "12 Main St", "Apt 4",   "Springfield",        "IL",
      "62704", "1234", "217", "5550101", "",           "5550202", "Note\x81, 1\\2; ok", "W"};
  const CardIdentity identity{"9b2c5c2e-1f0e-4c39-8a51-2f7d8e0e6c11", "20240105T101112Z", false};
  // 3.0 escapes ; in every text and puts the second address line in the extended address.
  EXPECT_EQ(card_of_record(books(), fields, VcardVersion::k30, identity),
            "BEGIN:VCARD\r\n"
            "VERSION:3.0\r\n"
            "PRODID:-//PLOVA//plova-vcard//EN\r\n"
            "UID:9b2c5c2e-1f0e-4c39-8a51-2f7d8e0e6c11\r\n"
            "FN:Dr. John Q. Smith\r\n"
            "N:Smith;John;Q;Dr.;\r\n"
            "ADR;TYPE=home:;Apt 4;12 Main St;Springfield;IL;62704-1234;\r\n"
            "TEL;TYPE=home:(217) 555-0101\r\n"
            "TEL;TYPE=work:555-0202\r\n"
            "NOTE:Noteü\\, 1\\\\2\\; ok\r\n"
            "CATEGORIES:Work\r\n"
            "REV:20240105T101112Z\r\n"
            "END:VCARD\r\n");
  // 4.0 leaves ; of a text value alone, keeps the street's two lines together, and says that a
  // UID that is no URI is text.
  EXPECT_EQ(card_of_record(books(), fields, VcardVersion::k40, identity),
            "BEGIN:VCARD\r\n"
            "VERSION:4.0\r\n"
            "PRODID:-//PLOVA//plova-vcard//EN\r\n"
            "UID;VALUE=text:9b2c5c2e-1f0e-4c39-8a51-2f7d8e0e6c11\r\n"
            "FN:Dr. John Q. Smith\r\n"
            "N:Smith;John;Q;Dr.;\r\n"
            "ADR;TYPE=home:;;12 Main St\\nApt 4;Springfield;IL;62704-1234;\r\n"
            "TEL;TYPE=home:(217) 555-0101\r\n"
            "TEL;TYPE=work:555-0202\r\n"
            "NOTE:Noteü\\, 1\\\\2; ok\r\n"
            "CATEGORIES:Work\r\n"
            "REV:20240105T101112Z\r\n"
            "END:VCARD\r\n");
  EXPECT_NE(card_of_record(books(), fields, VcardVersion::k40, {"urn:uuid:x-1", "", false})
                .find("\r\nUID:urn:uuid:x-1\r\n"),
            std::string::npos);
  // A code that no book name begins with (a book renamed since) names no category.
  RecordFields stale = fields;
  stale[15] = "X";
  EXPECT_EQ(card_of_record(books(), stale, VcardVersion::k40).find("CATEGORIES"),
            std::string::npos);
}

TEST(CardOfRecord, ACompanyGoesOutWithOrgAndItsKind) {
  const RecordFields acme = {"Acme Widgets", "",        "",      "", "1 Industry Rd", "",
                             "Dayton",       "OH",      "45402", "", "937",           "5550100",
                             "937",          "5550111", "",      ""};
  const std::string body =
      "FN:Acme Widgets\r\n"
      "N:;;;;\r\n"
      "ORG:Acme Widgets\r\n"
      "ADR;TYPE=work:;;1 Industry Rd;Dayton;OH;45402;\r\n"
      "TEL:(937) 555-0100\r\n"
      "TEL;TYPE=work:(937) 555-0111\r\n";
  EXPECT_EQ(card_of_record(books(), acme, VcardVersion::k40, {"u1", "", true}),
            "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//PLOVA//plova-vcard//EN\r\nKIND:org\r\n"
            "UID;VALUE=text:u1\r\n" +
                body + "END:VCARD\r\n");
  EXPECT_EQ(card_of_record(books(), acme, VcardVersion::k30, {"u1", "", true}),
            "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//PLOVA//plova-vcard//EN\r\nUID:u1\r\n" + body +
                "X-ABShowAs:COMPANY\r\nEND:VCARD\r\n");
  // Not from a company's card: a company only in a book of businesses, and only without a
  // first name, initial or title.
  SharedState vars = books();
  vars.PER_BOOK2 = "Business contacts";
  RecordFields in_business = acme;
  in_business[15] = "B";
  const struct {
    const char* label;
    RecordFields fields;
    bool company;
  } cases[] = {{"no book", acme, false},
               {"a book of businesses", in_business, true},
               {"a first name",
                [&] {
                  RecordFields f = in_business;
                  f[1] = "Al";
                  return f;
                }(),
                false},
               {"a title",
                [&] {
                  RecordFields f = in_business;
                  f[3] = "Dr.";
                  return f;
                }(),
                false}};
  for (const auto& c : cases)
    EXPECT_EQ(is_company_record(vars, c.fields, false), c.company) << c.label;
}

}  // namespace
}  // namespace plova
