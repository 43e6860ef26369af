// The cards people bring along, as the programs that made them write them: Android 2.1 with
// quoted-printable, an iPhone's 3.0 with its grouped labels, Google's 3.0, a company's card, and
// what khard, vobject and abook write themselves. Each imports with every number kept somewhere
// (its fields, or whole in the note), none from abroad stored as a number of this country, and a
// summary that names what it left out, one line an item.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/vcard_fixture.h"

namespace plova::testing {
namespace {

const char* const kAndroid =
    "BEGIN:VCARD\r\nVERSION:2.1\r\n"
    "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=85berg;Ingrid;;;\r\n"
    "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Ingrid =C3=85berg\r\n"
    "TEL;CELL:+47 22 33 44 55\r\n"
    "TEL;HOME:+1 212 555 0142\r\n"
    "TEL;WORK:(212) 555-0143\r\n"
    "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;Storgata 1;Oslo;;0155;Norge\r\n"
    "END:VCARD\r\n";

const char* const kIphone =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.0//EN\r\n"
    "N:J\xC3\xB3nsd\xC3\xB3ttir;Gu\xC3\xB0r\xC3\xBAn;;;\r\n"
    "FN:Gu\xC3\xB0r\xC3\xBAn J\xC3\xB3nsd\xC3\xB3ttir\r\n"
    "item1.TEL;type=pref:+354 555 1234\r\n"
    "item1.X-ABLabel:_$!<Mobile>!$_\r\n"
    "TEL;type=HOME;type=VOICE:(617) 555-0199\r\n"
    "item2.ADR;type=HOME;type=pref:;;Laugavegur 1;Reykjav\xC3\xADk;;101;Iceland\r\n"
    "item2.X-ABADR:is\r\n"
    "UID:8C2E4A9B-6F1D-4E3A-9B7C-2D5E8F1A3C6B\r\n"
    "REV:2024-02-03T04:05:06Z\r\n"
    "END:VCARD\r\n";

const char* const kGoogle =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Lars Eriksen\r\nN:Eriksen;Lars;;;\r\n"
    "EMAIL;TYPE=INTERNET;TYPE=HOME:lars@example.dk\r\n"
    "TEL;TYPE=CELL:+45 33 12 34 56\r\n"
    "TEL;TYPE=HOME:(212) 555-0177\r\n"
    "ADR;TYPE=HOME:;;N\xC3\xB8rregade 1;K\xC3\xB8"
    "benhavn;;1165;Denmark\r\n"
    "CATEGORIES:myContacts,Friends\r\n"
    "END:VCARD\r\n";

const char* const kCompany =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:Nordic Widgets A/S\r\n"
    "ORG:Nordic Widgets A/S;\r\nX-ABShowAs:COMPANY\r\n"
    "item1.TEL:+45 70 10 20 30\r\nitem1.X-ABLabel:_$!<Main>!$_\r\n"
    "TEL;TYPE=WORK,VOICE:(800) 555-0110\r\n"
    "ADR;TYPE=WORK:;;Industrivej 5;Aarhus;;8000;Denmark\r\n"
    "END:VCARD\r\n";

TEST_F(VcardCompanionTest, CardsPeopleBringImportWithEveryNumberKeptSomewhere) {
  // khard's own card, made from its YAML form.
  const std::string book = h.path("khard/book");
  std::filesystem::create_directories(book);
  h.dir.write("khard/khard.conf", "[addressbooks]\n[[book]]\npath = " + book +
                                      "\n[general]\ndefault_action = list\neditor = /bin/false\n"
                                      "merge_editor = /bin/false\n[vcard]\npreferred_version = "
                                      "3.0\n");
  h.dir.write("person.yaml",
              "Prefix     : Dr.\nFirst name : Jürgen\nLast name  : Müller\n"
              "Phone :\n    home : (217) 555-0101\n    work : +1 217 555 0202\n"
              "    cell : +49 30 1234567\n"
              "Address :\n    home :\n        Street   : Hauptstr. 1\n        Code     : 10115\n"
              "        City     : Berlin\n        Country  : Germany\n"
              "Note : Met at the fair, 1999\n");
  const CommandResult made =
      run_command("khard -c " + shell_quote(h.path("khard/khard.conf")) + " new -a book -i " +
                  shell_quote(h.path("person.yaml")) + " 2>&1");
  ASSERT_EQ(made.exit_code, 0) << made.output;
  std::string khard;
  for (const auto& file : std::filesystem::directory_iterator(book)) {
    khard += read_file(file.path().string());
  }
  // vobject's card, its address and number without a type.
  const CommandResult vobject = run_command(
      "/usr/bin/python3 -c " +
      shell_quote("import vobject\n"
                  "c = vobject.vCard()\n"
                  "c.add('n').value = vobject.vcard.Name(family='Nguyen', given='Anh')\n"
                  "c.add('fn').value = 'Anh Nguyen'\n"
                  "c.add('tel').value = '+84 24 3826 1234'\n"
                  "c.add('tel').value = '(206) 555-0161'\n"
                  "c.add('adr').value = vobject.vcard.Address(street='5 Pine St', city='Seattle', "
                  "region='WA', code='98101')\n"
                  "print(c.serialize(), end='')\n") +
      " 2>&1");
  ASSERT_EQ(vobject.exit_code, 0) << vobject.output;
  // abook's card, converted from its own file.
  h.dir.write("addressbook",
              "# abook addressbook file\n\n[format]\nprogram=abook\nversion=0.6.1\n\n"
              "[0]\nname=Jane Doe\nemail=jane@example.com\naddress=12 Main Street\n"
              "address2=Apt 4\ncity=Springfield\nstate=IL\nzip=62704-1234\ncountry=USA\n"
              "phone=(217) 555-0111\nworkphone=217-555-0222\nmobile=+44 7700 900123\n"
              "notes=Neighbour\n");
  const CommandResult abook =
      run_command("cd " + shell_quote(h.dir.str()) +
                  " && abook --convert --informat abook --infile addressbook --outformat vcard "
                  "--outfile abook.vcf 2>&1");
  ASSERT_EQ(abook.exit_code, 0) << abook.output;

  h.dir.write("cards.vcf", std::string(kAndroid) + kIphone + kGoogle + kCompany + khard +
                               vobject.output + read_file(h.path("abook.vcf")));
  const VcardRun imported = vcard({"import", "cards.vcf"});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_EQ(records(),
            (std::vector<std::string>{
                "Doe|Jane|||12 Main Street|Apt 4|Springfield|IL|62704|1234|217|5550111|217|"
                "5550222|Mobile +44 7700 900123|",
                "Eriksen|Lars|||Norregade 1||Kobenhavn||1165||212|5550177|||Mobile +45 33 12 34 "
                "56|F",
                "Jónsdóttir|Gudrún|||Laugavegur 1||Reykjavík||101||617|5550199|||Mobile +354 555 "
                "1234|",
                "Müller|Jürgen||Dr.|Hauptstr. 1||Berlin||10115||217|5550101|217|5550202|Mobile "
                "+49 30 1234567|",
                "Nguyen|Anh|||5 Pine St||Seattle|WA|98101||206|5550161|||Phone +84 24 3826 1234|",
                "Nordic Widgets A/S||||Industrivej 5||Aarhus||8000||||800|5550110|Main +45 70 10 "
                "20 30|",
                "Åberg|Ingrid|||Storgata 1||Oslo||0155||212|5550142|212|5550143|Mobile +47 22 33 "
                "44 55|",
            }))
      << imported.out;
  // Every number from abroad is named as kept in the note, each on a line of its own; no UID,
  // REV or PRODID is named as left out.
  for (const char* kept :
       {"    Mobile +47 22 33 44 55\n", "    Mobile +354 555 1234\n",
        "    Mobile +45 33 12 34 56\n", "    Main +45 70 10 20 30\n", "    Mobile +49 30 1234567\n",
        "    Phone +84 24 3826 1234\n", "    Mobile +44 7700 900123\n"}) {
    EXPECT_NE(imported.out.find(kept), std::string::npos) << kept << imported.out;
  }
  for (const char* noise : {"UID", "REV", "PRODID", "X-ABLabel", "X-ABLABEL", "X-ABADR"}) {
    EXPECT_EQ(imported.out.find(noise), std::string::npos) << noise << "\n" << imported.out;
  }
  EXPECT_NE(imported.out.find("Left out (no field holds them):\n"), std::string::npos);
  EXPECT_NE(imported.out.find("    NOTE Met at the fair, 1999 (no room left in the note)\n"),
            std::string::npos)
      << imported.out;
  EXPECT_NE(imported.out.find("    NOTE Neighbour (no room left in the note)\n"), std::string::npos)
      << imported.out;
  EXPECT_NE(imported.out.find("    EMAIL (internet, home) lars@example.dk\n"), std::string::npos)
      << imported.out;
  EXPECT_NE(imported.out.find("    CATEGORIES myContacts (no book of that name)\n"),
            std::string::npos)
      << imported.out;
  EXPECT_EQ(imported.out.substr(0, imported.out.find('\n')),
            "7 cards read: 7 added, 0 duplicates skipped.");

  // The company's card exports as a company's again, the iPhone's with its UID and REV.
  const VcardRun exported = vcard({"export", "--version", "4.0"});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  Cards cards = cards_of(exported.out);
  EXPECT_NE(cards.text["Nordic Widgets A/S"].find("\r\nKIND:org\r\n"), std::string::npos);
  EXPECT_NE(cards.text["Nordic Widgets A/S"].find("\r\nORG:Nordic Widgets A/S\r\n"),
            std::string::npos);
  EXPECT_EQ(cards.uid["Gudrún Jónsdóttir"], "8C2E4A9B-6F1D-4E3A-9B7C-2D5E8F1A3C6B");
  EXPECT_EQ(cards.rev["Gudrún Jónsdóttir"], "20240203T040506Z");
}

}  // namespace
}  // namespace plova::testing
