// The sync of the address file with a real Radicale (and Xandikos) started by the test: changes
// on each side reach the other, both sides hold the same entries after every run, an entry
// changed on both sides is merged, and a run that would empty a side stops.

#include "sync/address_sync.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sync/sync_fixture.h"
#include "sync/whole_upload.h"

namespace plova::testing {
namespace {

const std::vector<std::string> kPeople = {
    "Smith|John|Q|Dr.|12 Main Street|Apt 4|Springfield|IL|62704|1234|217|5550101|312|5550202|"
    "Met at the fair|F",
    "Lee|Ann|||3 Elm Road||Salem|OR|97301||503|5550111||||W",
    "Olsen|Kari||||||||||||||",
    "M\xC3\xBCller|J\xC3\xBCrgen|||||||||||||caf\xC3\xA9 au lait|",
};

// A card as a phone writes it, with what the address file has no field for.
std::string phone_card(const std::string& uid, const std::string& family, const std::string& given,
                       const std::string& note = "") {
  std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Phone//EN\r\n";
  if (!uid.empty()) card += "UID:" + uid + "\r\n";
  card += "N:" + family + ";" + given + ";;;\r\nFN:" + given + " " + family +
          "\r\nEMAIL;TYPE=home:" + given + "@example.org\r\nTEL;TYPE=cell:+45 33 12 34 56\r\n";
  if (!note.empty()) card += "NOTE:" + note + "\r\n";
  return card + "END:VCARD\r\n";
}

// Entries enough for the first sync to upload them as a whole.
std::vector<std::string> many_people(int n) {
  std::vector<std::string> people;
  for (int i = 0; i < n; ++i) {
    people.push_back("Walker" + std::to_string(i) + "|Sam|||" + std::to_string(i) +
                     " Oak Lane||Salem|OR|97301||503|555" + std::to_string(2000 + i) + "|||" +
                     (i % 5 == 0 ? "caf\xC3\xA9 " + std::to_string(i) : "") + "|" +
                     (i % 2 ? "F" : "W"));
  }
  return people;
}

const std::string kDescription = "{urn:ietf:params:xml:ns:carddav}addressbook-description";
const std::string kColour = "{http://example.org/ns/}colour";

class RadicaleSync : public SyncTest {};

TEST_F(RadicaleSync, ManyEntriesIntoAnEmptyBookGoInOneUploadThatKeepsTheBooksProperties) {
  ASSERT_TRUE(
      dav.set_properties(book, {{kDescription, "Family & friends"}, {kColour, "#3366ff"}}).is_ok());
  add(many_people(40));
  const SyncSummary first = sync();
  EXPECT_EQ(first.there.added, 40u) << sync_summary_text(first);
  EXPECT_TRUE(first.notes.empty()) << sync_summary_text(first);
  // One PUT, of the whole book, and no card on its own.
  const std::string log = server.log();
  EXPECT_EQ(occurrences(log, "PUT request for '/alice/book/'"), 1u) << log;
  EXPECT_EQ(occurrences(log, "PUT request for"), 1u);
  EXPECT_EQ(server_entries(), entries());
  EXPECT_EQ(entries().size(), 40u);
  // The book's name, description and a property another client gave it are set back.
  const std::string properties = book_properties();
  EXPECT_NE(properties.find("\"D:displayname\": \"Book\""), std::string::npos) << properties;
  EXPECT_NE(properties.find("\"CR:addressbook-description\": \"Family & friends\""),
            std::string::npos)
      << properties;
  EXPECT_NE(properties.find("\"{http://example.org/ns/}colour\": \"#3366ff\""), std::string::npos)
      << properties;
  // Every entry is synced with its card: the next run finds nothing to do, with one listing.
  const std::size_t before = dav.requests_sent();
  EXPECT_EQ(changes(sync()), 0u);
  EXPECT_LE(dav.requests_sent() - before, 2u);
  // And a change on either side goes on as ever.
  edit("Walker3", "Walker3|Sam|||3 Oak Lane||Bend|OR|97701||503|5552003||||F");
  EXPECT_EQ(sync().there.changed, 1u);
  EXPECT_EQ(server_entries(), entries());
}

TEST_F(RadicaleSync, ADryRunOfManyEntriesSendsNothingAndAFewGoCardByCard) {
  add(many_people(40));
  SyncOptions dry = options;
  dry.dry_run = true;
  EXPECT_EQ(sync(dry).there.added, 40u);
  EXPECT_EQ(occurrences(server.log(), "PUT request for"), 0u);
  EXPECT_TRUE(server_cards().empty());

  std::filesystem::remove(dbf());
  std::filesystem::remove(ntx());
  ASSERT_EQ(create_address_file(h.app), "");
  add(many_people(static_cast<int>(kWholeUploadLeast) - 1));
  EXPECT_EQ(sync().there.added, kWholeUploadLeast - 1);
  EXPECT_EQ(occurrences(server.log(), "PUT request for '/alice/book/'"), 0u);
  EXPECT_EQ(server_entries(), entries());
}

TEST_F(RadicaleSync, FirstSyncPutsEveryEntryOnTheServerAndASecondFindsNothingToDo) {
  add(kPeople);
  const SyncSummary first = sync();
  EXPECT_EQ(first.there.added, kPeople.size()) << sync_summary_text(first);
  EXPECT_EQ(first.here.added + first.here.changed + first.here.deleted, 0u);
  EXPECT_EQ(server_entries(), entries());
  EXPECT_EQ(entries().size(), kPeople.size());

  const std::size_t before = dav.requests_sent();
  const SyncSummary second = sync();
  EXPECT_EQ(second.there.added + second.there.changed + second.there.deleted, 0u)
      << sync_summary_text(second);
  EXPECT_EQ(second.here.added + second.here.changed + second.here.deleted, 0u);
  // One listing of what changed: the server re-serialised every card, but they say what we
  // wrote, so nothing is fetched or written again.
  EXPECT_LE(dav.requests_sent() - before, 2u);
  EXPECT_TRUE(second.conflicts.empty());
}

TEST_F(RadicaleSync, ChangesOnEachSideReachTheOther) {
  add(kPeople);
  sync();
  // The phone: a new card, a changed one (its note), a deleted one.
  put_card("phone-1.vcf", phone_card("phone-1", "Berg", "Liv"));
  const std::string lee = href_holding("Lee");
  std::string lee_card = server_cards().at(lee).text;
  lee_card.replace(lee_card.find("END:VCARD"), 9, "NOTE:call after six\r\nEND:VCARD");
  put_card(lee.substr(lee.rfind('/') + 1), lee_card);
  delete_card(href_holding("Olsen"));
  // plova: a changed entry, a new one, a deleted one.
  edit("Smith",
       "Smith|John|Q|Dr.|40 Oak Avenue||Springfield|IL|62704||217|5550101|||Met at the fair|F");
  add({"Novak|Eva|||||Brno|||||||||"});
  remove("M\xC3\xBCller");

  const SyncSummary summary = sync();
  EXPECT_EQ(summary.here.added, 1u) << sync_summary_text(summary);
  EXPECT_EQ(summary.here.changed, 1u);
  EXPECT_EQ(summary.here.deleted, 1u);
  EXPECT_EQ(summary.there.added, 1u);
  EXPECT_EQ(summary.there.changed, 1u);
  EXPECT_EQ(summary.there.deleted, 1u);
  EXPECT_TRUE(summary.conflicts.empty()) << sync_summary_text(summary);
  EXPECT_EQ(server_entries(), entries());
  const std::vector<std::string> here = entries();
  EXPECT_NE(std::find(here.begin(), here.end(),
                      "Lee|Ann|||3 Elm Road||Salem|OR|97301||503|5550111|||call after six|W"),
            here.end())
      << ::testing::PrintToString(here);
  // The entry deleted on the server is deleted here, for recall to bring back.
  EXPECT_EQ(deleted_entries(), 2u);
  // What the phone keeps that no field holds is still on its card after plova's change.
  EXPECT_EQ(sync().here.changed, 0u);
}

TEST_F(RadicaleSync, AnEntryChangedOnBothSidesIsMergedAndAClashKeepsTheLoser) {
  add(kPeople);
  sync();
  const std::string lee = href_holding("Lee");
  std::string card = server_cards().at(lee).text;
  // The server changes the note and the work number; plova the address and the work number.
  card.replace(card.find("END:VCARD"), 9,
               "NOTE:new note\r\nTEL;TYPE=work:(503) 555-0999\r\nEND:VCARD");
  put_card(lee.substr(lee.rfind('/') + 1), card);
  edit("Lee", "Lee|Ann|||9 Pine Way||Salem|OR|97301||503|5550111|503|5550777||W");

  const SyncSummary summary = sync();
  ASSERT_EQ(summary.conflicts.size(), 1u) << sync_summary_text(summary);
  EXPECT_NE(summary.conflicts[0].find("work telephone"), std::string::npos) << summary.conflicts[0];
  const std::vector<std::string> here = entries();
  // Different units merge; the same unit keeps the address file's version.
  EXPECT_NE(std::find(here.begin(), here.end(),
                      "Lee|Ann|||9 Pine Way||Salem|OR|97301||503|5550111|503|5550777|new note|W"),
            here.end())
      << ::testing::PrintToString(here);
  EXPECT_EQ(server_entries(), here);
  // The server's losing version is in the conflicts folder.
  std::size_t kept = 0;
  for (const auto& file : std::filesystem::directory_iterator(h.path("conflicts"))) {
    ++kept;
    EXPECT_NE(read_file(file.path()).find("555-0999"), std::string::npos);
  }
  EXPECT_EQ(kept, 1u);
}

TEST_F(RadicaleSync, PreferServerGivesTheClashToTheServer) {
  add(kPeople);
  sync();
  const std::string lee = href_holding("Lee");
  std::string card = server_cards().at(lee).text;
  card.replace(card.find("END:VCARD"), 9, "NOTE:server note\r\nEND:VCARD");
  put_card(lee.substr(lee.rfind('/') + 1), card);
  edit("Lee", "Lee|Ann|||3 Elm Road||Salem|OR|97301||503|5550111|||plova note|W");
  SyncOptions prefer = options;
  prefer.prefer = Prefer::kServer;
  const SyncSummary summary = sync(prefer);
  EXPECT_EQ(summary.conflicts.size(), 1u);
  const std::vector<std::string> here = entries();
  EXPECT_NE(std::find(here.begin(), here.end(),
                      "Lee|Ann|||3 Elm Road||Salem|OR|97301||503|5550111|||server note|W"),
            here.end())
      << ::testing::PrintToString(here);
  EXPECT_EQ(server_entries(), here);
}

TEST_F(RadicaleSync, AnEmptiedCollectionOrAddressFileStopsTheRunAndChangesNothing) {
  add(kPeople);
  sync();
  for (const auto& [href, card] : server_cards()) delete_card(href);
  const std::string before = read_file(dbf());
  const SyncSummary emptied = sync();
  EXPECT_NE(emptied.stopped.find("is empty"), std::string::npos) << emptied.stopped;
  EXPECT_EQ(read_file(dbf()), before);
  EXPECT_EQ(entries().size(), kPeople.size());
}

TEST_F(RadicaleSync, AnAddressFileReplacedByAnEmptyOneStopsTheRun) {
  add(kPeople);
  sync();
  std::filesystem::remove(dbf());
  std::filesystem::remove(ntx());
  ASSERT_EQ(create_address_file(h.app), "");
  const SyncSummary summary = sync();
  EXPECT_NE(summary.stopped.find("more than half"), std::string::npos) << summary.stopped;
  EXPECT_EQ(server_cards().size(), kPeople.size());
  SyncOptions force = options;
  force.force = true;
  EXPECT_EQ(sync(force).there.deleted, kPeople.size());
  EXPECT_TRUE(server_cards().empty());
}

TEST_F(RadicaleSync, ADryRunTellsWhatItWouldDoAndChangesNothing) {
  add(kPeople);
  put_card("phone-1.vcf", phone_card("phone-1", "Berg", "Liv"));
  SyncOptions dry = options;
  dry.dry_run = true;
  const std::string before = read_file(dbf());
  const SyncSummary summary = sync(dry);
  EXPECT_EQ(summary.there.added, kPeople.size());
  EXPECT_EQ(summary.here.added, 1u);
  EXPECT_EQ(read_file(dbf()), before);
  EXPECT_EQ(server_cards().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(options.state_path));
}

class XandikosSync : public SyncTest {
 protected:
  XandikosSync() : SyncTest(DavServer::Kind::kXandikos) {}
};

// Xandikos answers a PUT on the collection 405: the cards go one by one, and all arrive.
TEST_F(XandikosSync, ManyEntriesIntoAnEmptyBookGoCardByCardWhenTheWholeUploadIsRefused) {
  FaultProxy proxy(server, h.dir.path() / "proxy");
  ASSERT_TRUE(proxy.running());
  book.url = proxy.through(book.url);
  add(many_people(30));
  const SyncSummary first = sync();
  EXPECT_EQ(first.there.added, 30u) << sync_summary_text(first);
  EXPECT_TRUE(first.notes.empty()) << sync_summary_text(first);
  const std::string log = proxy.log();
  EXPECT_EQ(occurrences(log, "PUT /user/contacts/addressbook/ 405"), 1u) << log;
  EXPECT_EQ(occurrences(log, " 201"), 30u) << log;
  EXPECT_EQ(server_entries(), entries());
  EXPECT_EQ(entries().size(), 30u);
  EXPECT_EQ(changes(sync()), 0u);
}

TEST_F(XandikosSync, ChangesOnEachSideReachTheOther) {
  add(kPeople);
  EXPECT_EQ(sync().there.added, kPeople.size());
  put_card("phone-1.vcf", phone_card("phone-1", "Berg", "Liv"));
  delete_card(href_holding("Olsen"));
  edit("Smith",
       "Smith|John|Q|Dr.|40 Oak Avenue||Springfield|IL|62704||217|5550101|||Met at the fair|F");
  const SyncSummary summary = sync();
  EXPECT_EQ(summary.here.added, 1u) << sync_summary_text(summary);
  EXPECT_EQ(summary.here.deleted, 1u);
  EXPECT_EQ(summary.there.changed, 1u);
  EXPECT_EQ(server_entries(), entries());
}

// Radicale refuses a card without a UID; Xandikos takes it, as some servers do.
TEST_F(XandikosSync, ACardWithoutAUidIsTakenAndKeepsItsPlaceAndWhatNoFieldHolds) {
  sync();
  put_card("no-uid.vcf", phone_card("", "Berg", "Liv", "first"));
  EXPECT_EQ(sync().here.added, 1u);
  // The phone's mobile number came in as the note; the user changes the city only.
  edit("Berg", "Berg|Liv|||||Oslo||||||||Mobile +45 33 12 34 56|");
  const SyncSummary summary = sync();
  EXPECT_EQ(summary.there.changed, 1u) << sync_summary_text(summary);
  const auto cards = server_cards();
  ASSERT_EQ(cards.size(), 1u);
  const std::string& text = cards.begin()->second.text;
  EXPECT_EQ(cards.begin()->first, *rt::decoded_path(book.url) + "no-uid.vcf");
  EXPECT_NE(text.find("UID:"), std::string::npos) << text;
  EXPECT_NE(text.find("Liv@example.org"), std::string::npos) << text;
  EXPECT_NE(text.find("+45 33 12 34 56"), std::string::npos) << text;
  EXPECT_NE(text.find("Oslo"), std::string::npos) << text;
  EXPECT_EQ(server_entries(), entries());
}

}  // namespace
}  // namespace plova::testing
