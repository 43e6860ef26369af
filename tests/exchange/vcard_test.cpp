#include "exchange/vcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"

namespace plova::rt {
namespace {

using namespace std::string_literals;

// The one card of a file's bytes; fails the test when there is not exactly one.
Vcard only_card(const std::string& bytes) {
  auto cards = parse_vcards(bytes);
  EXPECT_TRUE(cards) << cards.message();
  if (!cards || cards->size() != 1) {
    ADD_FAILURE() << "not one card";
    return {};
  }
  return cards->front();
}

const VcardProperty* find(const Vcard& card, const std::string& name) {
  for (const VcardProperty& p : card.properties) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// What an old phone writes: 2.1, bare types, quoted-printable with soft line breaks, named
// character sets, folds that keep their blank, a group before the name.
TEST(ParseVcards, ReadsVersion21AsPhonesWroteIt) {
  const Vcard card = only_card(
      "BEGIN:VCARD\r\nVERSION:2.1\r\n"
      "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;\r\n"
      "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BC=\r\nller\r\n"
      "TEL;HOME;VOICE:555-1234\r\n"
      "ADR;HOME;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:;;Stra=DFe 1=0D=0AHof;K=F6ln;;50667;\r\n"
      "NOTE:one\r\n two\r\n"
      "item1.EMAIL;INTERNET:a@example.com\r\n"
      "PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQ\r\n SkZJRg==\r\n\r\n"
      "END:VCARD\r\n");
  EXPECT_EQ(card.version, "2.1");
  ASSERT_EQ(card.properties.size(), 7u);
  EXPECT_EQ(find(card, "N")->value, "Müller;Jürgen;;;");
  EXPECT_EQ(find(card, "FN")->value, "Jürgen Müller");
  EXPECT_TRUE(find(card, "TEL")->has_type("home"));
  EXPECT_TRUE(find(card, "TEL")->has_type("Voice"));
  EXPECT_EQ(find(card, "ADR")->value, ";;Straße 1\r\nHof;Köln;;50667;");
  EXPECT_TRUE(find(card, "ADR")->has_type("HOME"));
  EXPECT_EQ(find(card, "NOTE")->value, "one two");
  EXPECT_TRUE(find(card, "EMAIL")->has_type("internet"));
  EXPECT_TRUE(find(card, "PHOTO")->inline_binary);
  EXPECT_FALSE(find(card, "NOTE")->inline_binary);
  EXPECT_EQ(vcard_components(find(card, "ADR")->value, card.version),
            (std::vector<std::vector<std::string>>{
                {""}, {""}, {"Straße 1\nHof"}, {"Köln"}, {""}, {"50667"}, {""}}));
}

TEST(ParseVcards, ReadsParametersFoldsAndCharacterSetsOfLaterVersions) {
  const std::vector<Vcard> cards = parse_vcards(
                                       "\xEF\xBB\xBF"
                                       "BEGIN:VCARD\nVERSION:4.0\n"
                                       "TEL;TYPE=\"home,voice\";PREF=1;VALUE=uri:tel:+1-555-555-"
                                       "1234\n"
                                       "NOTE;LANGUAGE=de:Zeile eins\n  und\n\t zwei\n"
                                       "X-LABEL;LABEL=\"a^nb^'c^^:d\":v\n"
                                       "END:VCARD\n\n"
                                       "begin:vcard\rversion:3.0\rtel;type=HOME;type=WORK:5\r"
                                       "note:Caf\xE9\rend:vcard\r\x1A")
                                       .value();
  ASSERT_EQ(cards.size(), 2u);
  const VcardProperty& tel = cards[0].properties[0];
  EXPECT_EQ(tel.parameter("TYPE"), (std::vector<std::string>{"home", "voice"}));
  EXPECT_EQ(tel.parameter("pref"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(tel.value, "tel:+1-555-555-1234");
  EXPECT_EQ(cards[0].properties[1].value, "Zeile eins und zwei");
  EXPECT_EQ(cards[0].properties[2].parameter("LABEL"), (std::vector<std::string>{"a\nb\"c^:d"}));
  EXPECT_EQ(cards[0].properties[2].value, "v");
  EXPECT_EQ(cards[1].version, "3.0");
  EXPECT_TRUE(cards[1].properties[0].has_type("home"));
  EXPECT_TRUE(cards[1].properties[0].has_type("work"));
  // A value that is no UTF-8 and names no character set is taken as Windows-1252.
  EXPECT_EQ(cards[1].properties[1].value, "Café");
}

TEST(ParseVcards, ReadsUtf16AndPassesOverACardInsideACard) {
  const std::string text =
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;Jane\r\nAGENT:\r\nBEGIN:VCARD\r\nN:Assistant;Al\r\n"
      "END:VCARD\r\nNOTE:after\r\nEND:VCARD\r\n";
  std::u16string wide(text.begin(), text.end());
  const Vcard card = only_card("\xFF\xFE" + testing::utf16_bytes(wide, true));
  ASSERT_EQ(card.properties.size(), 3u);
  EXPECT_EQ(card.properties[0].value, "Doe;Jane");
  EXPECT_EQ(card.properties[1].name, "AGENT");
  EXPECT_EQ(card.properties[2].value, "after");
}

struct BadFile {
  const char* label;
  std::string bytes;
  std::string message;
};

TEST(ParseVcards, RefusesWhatIsNoVcardNamingTheLine) {
  const BadFile cases[] = {
      {"empty", "", "the file holds no vCard"},
      {"blank lines only", "\r\n \r\n", "the file holds no vCard"},
      {"comma-separated text", "Smith,John\n",
       "line 1: not a vCard file: it does not begin with BEGIN:VCARD"},
      {"text after the last card", "BEGIN:VCARD\nN:A\nEND:VCARD\njunk\n",
       "line 4: text after the last card's END:VCARD"},
      {"end without begin", "END:VCARD\n",
       "line 1: not a vCard file: it does not begin with BEGIN:VCARD"},
      {"no end", "BEGIN:VCARD\nN:A\nEND:VCARD\nBEGIN:VCARD\nN:B\n",
       "line 4: the card begun here has no END:VCARD line: the file is cut short"},
      {"last line cut off", "BEGIN:VCARD\nN:A\nTEL;TYPE=ho",
       "line 1: the card begun here has no END:VCARD line: the file is cut short"},
      {"line without colon", "BEGIN:VCARD\nN:A\nsomething\nEND:VCARD\n",
       "line 3: no vCard content line (it has no colon)"},
      {"no property name", "BEGIN:VCARD\n;TYPE=x:A\nEND:VCARD\n",
       "line 2: no vCard content line (no property name before its colon)"},
      {"NUL byte", "BEGIN:VCARD\nN:A\0B\nEND:VCARD\n"s,
       "line 2: binary data (a byte 0x00), not vCard text"},
      {"escape byte", "BEGIN:VCARD\nN:A\nNOTE:\x1B[0m\nEND:VCARD\n",
       "line 3: binary data (a byte 0x1B), not vCard text"},
      {"bad UTF-16", "\xFF\xFE\x00\xD8"s, "the file is no valid UTF-16 text"},
  };
  for (const BadFile& c : cases) {
    auto cards = parse_vcards(c.bytes);
    ASSERT_FALSE(cards) << c.label;
    EXPECT_EQ(cards.message(), c.message) << c.label;
  }
}

TEST(VcardValues, UnescapeByTheRulesOfTheVersion) {
  EXPECT_EQ(vcard_text("a\\,b\\;c\\\\d\\ne\\Nf\\:g\\x", "4.0"), "a,b;c\\d\ne\nf:g\\x");
  EXPECT_EQ(vcard_text("a\\,b\\;c\\nd\r\ne", "2.1"), "a\\,b;c\\nd\ne");
  EXPECT_EQ(vcard_list("Friends,Work\\, paid,", "3.0"),
            (std::vector<std::string>{"Friends", "Work, paid", ""}));
  EXPECT_EQ(vcard_list("Friends,Work", "2.1"), (std::vector<std::string>{"Friends,Work"}));
  EXPECT_EQ(vcard_components("Doe\\;Smith;Jane,Ann;;", "4.0"),
            (std::vector<std::vector<std::string>>{{"Doe;Smith"}, {"Jane", "Ann"}, {""}, {""}}));
  EXPECT_EQ(vcard_text(vcard_escape("a\\b,c;d\ne"), "4.0"), "a\\b,c;d\ne");
  EXPECT_EQ(vcard_escape("a\\b,c;d\ne"), "a\\\\b\\,c\\;d\\ne");
}

TEST(VcardFoldedLine, FoldsAt75OctetsAndKeepsCharactersWhole) {
  EXPECT_EQ(vcard_folded_line("NOTE:short"), "NOTE:short\r\n");
  const std::string long_line(75 + 74 + 3, 'a');
  EXPECT_EQ(vcard_folded_line(long_line), std::string(75, 'a') + "\r\n " + std::string(74, 'a') +
                                              "\r\n " + std::string(3, 'a') + "\r\n");
  // "é" is two octets: it would straddle the 75th, so the first piece ends before it.
  EXPECT_EQ(vcard_folded_line(std::string(74, 'a') + "ébc"), std::string(74, 'a') + "\r\n ébc\r\n");
  const std::string folded = vcard_folded_line("NOTE:" + std::string(200, 'x'));
  const Vcard card = only_card("BEGIN:VCARD\r\nVERSION:4.0\r\n" + folded + "END:VCARD\r\n");
  EXPECT_EQ(card.properties[0].value, std::string(200, 'x'));
}

}  // namespace
}  // namespace plova::rt
