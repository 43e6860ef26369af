// The merge of an entry changed on both sides, the content hash that sees through a server's
// re-serialising, and the card written back with only what changed put anew.

#include "sync/card_merge.h"

#include <gtest/gtest.h>

#include <string>

namespace plova {
namespace {

RecordFields fields(std::string last, std::string addr1, std::string city, std::string acde,
                    std::string phone, std::string note) {
  RecordFields f(16, "");
  f[0] = std::move(last);
  f[4] = std::move(addr1);
  f[6] = std::move(city);
  f[10] = std::move(acde);
  f[11] = std::move(phone);
  f[14] = std::move(note);
  return f;
}

TEST(MergeFields, UnitsChangedOnOneSideMergeAndAUnitChangedOnBothIsAConflict) {
  const RecordFields base = fields("Lee", "3 Elm Road", "Salem", "503", "5550111", "");
  const struct {
    const char* name;
    RecordFields local, remote;
    Prefer prefer;
    RecordFields merged;
    std::vector<std::string> conflicts;
  } cases[] = {
      {"different units",
       fields("Lee", "9 Pine Way", "Salem", "503", "5550111", ""),
       fields("Lee", "3 Elm Road", "Salem", "503", "5550111", "new note"),
       Prefer::kAddressFile,
       fields("Lee", "9 Pine Way", "Salem", "503", "5550111", "new note"),
       {}},
      {"the same change on both",
       fields("Lee", "9 Pine Way", "Salem", "503", "5550111", ""),
       fields("Lee", "9 Pine Way", "Salem", "503", "5550111", ""),
       Prefer::kAddressFile,
       fields("Lee", "9 Pine Way", "Salem", "503", "5550111", ""),
       {}},
      // One address: the street from one side and the city from the other never mix.
      {"street here, city there",
       fields("Lee", "9 Pine Way", "Salem", "503", "5550111", ""),
       fields("Lee", "3 Elm Road", "Eugene", "503", "5550111", ""),
       Prefer::kAddressFile,
       fields("Lee", "9 Pine Way", "Salem", "503", "5550111", ""),
       {"address"}},
      {"a clash won by the server",
       fields("Lee", "3 Elm Road", "Salem", "503", "5550111", "mine"),
       fields("Lee", "3 Elm Road", "Salem", "541", "5550999", "theirs"),
       Prefer::kServer,
       fields("Lee", "3 Elm Road", "Salem", "541", "5550999", "theirs"),
       {"note"}},
      {"trailing blanks are no change",
       fields("Lee   ", "3 Elm Road ", "Salem", "503", "5550111", ""),
       fields("Lee", "3 Elm Road", "Salem", "503", "5550111", "x"),
       Prefer::kAddressFile,
       fields("Lee   ", "3 Elm Road ", "Salem", "503", "5550111", "x"),
       {}},
  };
  for (const auto& c : cases) {
    const MergedFields merged = merge_fields(base, c.local, c.remote, c.prefer);
    EXPECT_TRUE(same_fields(merged.fields, c.merged)) << c.name;
    EXPECT_EQ(merged.conflicts, c.conflicts) << c.name;
  }
  // Without a base every difference is a conflict.
  EXPECT_EQ(
      merge_fields(std::nullopt, cases[0].local, cases[0].remote, Prefer::kAddressFile).conflicts,
      (std::vector<std::string>{"address", "note"}));
}

TEST(ContentHash, ASerialisingServerChangesNothingButAValueDoes) {
  const std::string ours =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//PLOVA//plova-vcard//EN\r\nUID:a-1\r\n"
      "N:Lee;Ann;;;\r\nFN:Ann Lee\r\nTEL;TYPE=home,voice:(503) 555-0111\r\nNOTE:a long note that "
      "a server folds\r\nREV:20270101T000000Z\r\nEND:VCARD\r\n";
  const std::string reserialised =
      "BEGIN:VCARD\nVERSION:3.0\nUID:a-1\nFN:Ann Lee\nN:Lee;Ann;;;\nnote:a long note th\n at a "
      "server folds\nTEL;type=VOICE;type=HOME:(503) 555-0111\nEND:VCARD\n";
  EXPECT_EQ(content_hash(ours), content_hash(reserialised));
  std::string changed = reserialised;
  changed.replace(changed.find("0111"), 4, "0112");
  EXPECT_NE(content_hash(ours), content_hash(changed));
}

TEST(PatchedCard, OnlyWhatChangedIsPutAnewAndTheRestOfTheServersCardStays) {
  const std::string server =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-1\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\n"
      "item1.EMAIL;TYPE=INTERNET:ann@example.org\r\nitem1.X-ABLabel:private\r\n"
      "TEL;TYPE=home:503-555-0111\r\nTEL;TYPE=cell:+45 33 12 34 56\r\n"
      "ADR;TYPE=home:;;3 Elm Road;Salem;OR;97301;\r\nPHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\n"
      "END:VCARD\r\n";
  const std::string before =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-1\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\n"
      "ADR;TYPE=home:;;3 Elm Road;Salem;OR;97301;\r\nTEL;TYPE=home:(503) 555-0111\r\nEND:VCARD\r\n";
  const std::string after =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-1\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\n"
      "ADR;TYPE=home:;;3 Elm Road;Salem;OR;97301;\r\nTEL;TYPE=home:(503) 555-0999\r\n"
      "NOTE:call after six\r\nEND:VCARD\r\n";
  const std::string patched = patched_card(server, before, after, "phone-1");
  EXPECT_NE(patched.find("TEL;TYPE=home:(503) 555-0999\r\n"), std::string::npos) << patched;
  EXPECT_EQ(patched.find("503-555-0111"), std::string::npos) << patched;
  EXPECT_NE(patched.find("NOTE:call after six\r\n"), std::string::npos) << patched;
  for (const char* kept :
       {"item1.EMAIL;TYPE=INTERNET:ann@example.org\r\n", "item1.X-ABLabel:private\r\n",
        "TEL;TYPE=cell:+45 33 12 34 56\r\n", "ADR;TYPE=home:;;3 Elm Road;Salem;OR;97301;\r\n",
        "PHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\n", "UID:phone-1\r\n"}) {
    EXPECT_NE(patched.find(kept), std::string::npos) << kept << "\n" << patched;
  }
  EXPECT_TRUE(patched.ends_with("END:VCARD\r\n"));
  // A card without a UID gets the entry's.
  const std::string no_uid = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:X\r\nEND:VCARD\r\n";
  EXPECT_NE(patched_card(no_uid, before, after, "entry-7").find("UID:entry-7\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace plova
